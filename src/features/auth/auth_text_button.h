#pragma once

#include <QAbstractButton>
#include <QFont>

class HoverAnimation;

// A link-like text button in the accent: one line, shrunk to fit its width when it would not;
// dimmed while disabled.
class AuthTextButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit AuthTextButton(Qt::Alignment alignment = Qt::AlignLeft, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    const QString &label() const { return _label; }
    // The natural size and weight of the label (kSize, demi-bold unless set).
    void setTextStyle(double size, QFont::Weight weight);
    // The font size it paints with at its current width.
    double fittedSize() const;
    QSize sizeHint() const override;

    static constexpr double kSize = 13.5;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont _font(double size) const;

    QString _label;
    Qt::Alignment _alignment;
    double _size = kSize;
    QFont::Weight _weight = QFont::DemiBold;
    HoverAnimation *_hover;
};
