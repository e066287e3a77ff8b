#pragma once

#include "ui/widgets/text_block.h"

#include <QColor>
#include <QWidget>

#include <functional>

// A painted, wrapping text of the sign-in pages that keeps to the left edge even when it runs
// right to left. Its colour is asked for while it paints, so an accent change shows at once.
class AuthTextLabel : public QWidget {
    Q_OBJECT
public:
    explicit AuthTextLabel(std::function<QColor()> colour, QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return _block.text; }
    void setTextFont(const QFont &font);
    void setRightToLeft(bool rightToLeft);
    bool rightToLeft() const { return _block.rightToLeft; }
    void setMaxLines(int lines);
    void setLineHeight(double factor);
    void setAlignRight(bool alignRight);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _changed();

    std::function<QColor()> _colour;
    TextBlock _block;
};
