#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

// An indeterminate circular progress indicator: an arc that turns and breathes. Its colour is
// read while it paints (for example accentRed), so it follows a theme change.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(std::function<QColor()> colour, double strokeWidth = 3, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::function<QColor()> _colour;
    double _strokeWidth;
    QVariantAnimation _turn;
};

// The same arc drawn into a given box, for views that paint a spinner inside a button. The turn
// is shown in kSpinnerFrames steps a cycle, each a picture made once for its box, place on the
// device's pixels, stroke, colour and pixel ratio and then kept in Qt's pixmap cache: a spinner
// turns sixty times a second, and stroking its arc anew each time cost more than all else its
// frames paint.
void paintSpinnerArc(QPainter &painter, const QRectF &box, const QColor &colour, double strokeWidth,
                     double phase);
constexpr int kSpinnerFrames = 90;
