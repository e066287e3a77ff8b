#pragma once

#include "ui/widgets/painted_button.h"

#include <QColor>
#include <QString>

#include <functional>

// The buttons of the account page and its dialogs: filled in a colour (white label), outlined,
// a plain text button, or a round icon button. A busy button shows a small white spinner in place
// of its label and takes no taps.
class AccountButton : public PaintedButton {
    Q_OBJECT
public:
    enum class Kind { filled, outlined, text, icon };

    AccountButton(Kind kind, QString label, std::function<QColor()> colour, QWidget *parent = nullptr);

    Kind kind() const { return _kind; }
    QColor colour() const { return _colour(); }

    QSize sizeHint() const override;

protected:
    Look look() const override;

private:
    QFont _font() const;

    Kind _kind;
    std::function<QColor()> _colour;
};
