#pragma once

#include "ui/widgets/painted_button.h"

#include <functional>

// The full-width accent button of the sign-in pages: the label centred and, when asked, an arrow
// in a white circle at the trailing end. While busy it is dimmed, shows only a spinner and
// ignores presses.
class AuthPrimaryButton : public PaintedButton {
    Q_OBJECT
public:
    AuthPrimaryButton(std::function<void()> action, bool showArrow, QWidget *parent = nullptr);

    bool showArrow() const { return _showArrow; }
    // The arrow points forward (right) under a left-to-right layout, backward otherwise.
    bool arrowPointsRight() const { return layoutDirection() == Qt::LeftToRight; }
    QColor fillColour() const;

    QSize sizeHint() const override { return {360, kHeight}; }
    static constexpr int kHeight = 50;

protected:
    Look look() const override;

private:
    std::function<void()> _action;
    bool _showArrow;
};
