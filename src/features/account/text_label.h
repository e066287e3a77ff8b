#pragma once

#include "ui/widgets/text_block.h"

#include <QColor>
#include <QFont>
#include <QWidget>

#include <functional>

// A painted text of the account page: its font and colour are read while it paints, so a theme
// or language change shows at once. A text with Arabic-script letters runs right to left and
// stays on the left edge; leftToRight forces the left-to-right run (e-mail addresses).
class TextLabel : public QWidget {
    Q_OBJECT
public:
    TextLabel(std::function<QFont()> font, std::function<QColor()> colour, int maxLines = 1,
              QWidget *parent = nullptr);

    const QString &text() const { return _text; }
    void setText(const QString &text);
    void setColour(std::function<QColor()> colour);
    QColor colour() const { return _colour(); }
    void setLeftToRight(bool leftToRight);
    // Line height as a factor of the font size (0: the font's own).
    void setLineHeight(std::function<double()> lineHeight);
    bool rightToLeft() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TextBlock _block() const;

    std::function<QFont()> _font;
    std::function<QColor()> _colour;
    int _maxLines;
    bool _leftToRight = false;
    std::function<double()> _lineHeight;
    QString _text;
};
