#pragma once

#include "features/account/account_panel.h"

#include <QColor>

// "Traffic Usage": with a limit, a ring filled to the used share with the percentage inside and
// the used and remaining amounts beside it; without one, the unlimited sign.
class TrafficCard : public AccountPanel {
    Q_OBJECT
public:
    struct Content {
        bool limited = false;
        double used = 0;
        double total = 0;
        double remaining = 0;
        double fraction = 0;
        QString usedLabel;
        QString remainingLabel;
        QString unlimitedText;
    };

    explicit TrafficCard(QWidget *parent = nullptr);

    const Content &content() const { return _content; }
    void setContent(Content content);

    // What the card writes: the percentage, the two amount lines.
    QString percentText() const;
    QString usedLine() const;
    QString remainingLine() const;
    // Accent above 0.85 of the limit, else success.
    QColor ringColour() const;

protected:
    double contentHeight(double width) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString _usedAmount() const;
    QString _remainingAmount() const;

    Content _content;
};

// A number with a fixed count of ASCII decimals; "NaN", "Infinity" and "-Infinity" for values
// that are not finite.
QString fixedDecimals(double value, int decimals);
