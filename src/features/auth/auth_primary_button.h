#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>

#include <functional>

class HoverAnimation;

// The full-width accent button of the sign-in pages: the label centred and, when asked, an arrow
// in a white circle at the trailing end. While busy it is dimmed, shows only a spinner and
// ignores presses.
class AuthPrimaryButton : public QAbstractButton {
    Q_OBJECT
public:
    AuthPrimaryButton(std::function<void()> action, bool showArrow, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    const QString &label() const { return _label; }
    void setBusy(bool busy);
    bool busy() const { return _busy; }
    bool showArrow() const { return _showArrow; }
    // The arrow points forward (right) under a left-to-right layout, backward otherwise.
    bool arrowPointsRight() const { return layoutDirection() == Qt::LeftToRight; }
    QColor fillColour() const;

    QSize sizeHint() const override { return {360, kHeight}; }
    static constexpr int kHeight = 50;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    std::function<void()> _action;
    bool _showArrow;
    bool _busy = false;
    QString _label;
    HoverAnimation *_hover;
    QVariantAnimation _spin;
};
