#pragma once

#include "ui/widgets/painted_button.h"

#include <functional>

// A painted button with an optional leading icon: filled in the accent, outlined, or plain text.
// While busy it shows a spinner in place of its icon and ignores taps; disabled ones are faded.
class ActionButton : public PaintedButton {
    Q_OBJECT
public:
    enum class Style { filled, outlined, text };

    ActionButton(QString icon, QString label, Style style, QWidget *parent = nullptr);

    // The colour of text buttons and outlined ones; the accent when not set.
    void setColour(std::function<QColor()> colour) { _colour = std::move(colour); }

    QSize sizeHint() const override;

protected:
    Look look() const override;

private:
    QFont _font() const;

    Style _style;
    std::function<QColor()> _colour;
};
