/*
 * Measures and paints a text through a TextBlock built anew for each use, so both work from the
 * same font, direction and line limit. Setters that can alter the size also tell the parent
 * layout; the others just repaint.
 */
#include "features/account/text_label.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

TextLabel::TextLabel(std::function<QFont()> font, std::function<QColor()> colour, int maxLines,
                     QWidget *parent)
    : QWidget(parent), _font(std::move(font)), _colour(std::move(colour)), _maxLines(maxLines) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TextLabel::setText(const QString &text) {
    if (text == _text)
        return;
    _text = text;
    updateGeometry();
    update();
}

void TextLabel::setColour(std::function<QColor()> colour) {
    _colour = std::move(colour);
    update();
}

void TextLabel::setLeftToRight(bool leftToRight) {
    _leftToRight = leftToRight;
    update();
}

void TextLabel::setLineHeight(std::function<double()> lineHeight) {
    _lineHeight = std::move(lineHeight);
    updateGeometry();
    update();
}

TextBlock TextLabel::_block() const {
    // The font function is called unchecked and must be set, while the line height function may be
    // empty.
    return TextBlock{_text, _font(), _maxLines, rightToLeft(), false, _lineHeight ? _lineHeight() : 0};
}

bool TextLabel::rightToLeft() const {
    return !_leftToRight && hasArabicScript(_text);
}

int TextLabel::heightForWidth(int width) const {
    const TextBlock block = _block();
    // An empty text still takes the height of one line, so the layout holds its place until text
    // arrives.
    const double lines = _text.isEmpty() ? QFontMetricsF(block.font).height() : block.height(width);
    return static_cast<int>(std::ceil(lines));
}

QSize TextLabel::sizeHint() const {
    const QFontMetricsF metrics(_font());
    // The 2 spare pixels keep rounding from making the text too wide for its own hint: 100.3
    // becomes 103.
    const int oneLine = static_cast<int>(std::ceil(metrics.horizontalAdvance(_text))) + 2;
    return {oneLine, heightForWidth(oneLine)};
}

QSize TextLabel::minimumSizeHint() const {
    // A layout may squeeze the width to nothing, but one line of height remains.
    return {0, static_cast<int>(std::ceil(QFontMetricsF(_font()).height()))};
}

void TextLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    _block().paint(painter, QRectF(rect()), _colour());
}
