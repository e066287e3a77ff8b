/*
 * Measures and paints one TextBlock, which holds the text and its settings. Setters that can alter
 * the size go through _changed, which asks for a new layout and a repaint; those for direction and
 * side only repaint. The layout learns the wrapped height from heightForWidth.
 */
#include "features/auth/auth_text_label.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

// colour must hold a function, because paintEvent calls it without a check.
AuthTextLabel::AuthTextLabel(std::function<QColor()> colour, QWidget *parent)
    : QWidget(parent), _colour(std::move(colour)) {
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AuthTextLabel::setText(const QString &text) {
    if (_block.text == text)
        return;
    _block.text = text;
    setAccessibleName(text);
    _changed();
}

void AuthTextLabel::setTextFont(const QFont &font) {
    _block.font = font;
    _changed();
}

void AuthTextLabel::setRightToLeft(bool rightToLeft) {
    _block.rightToLeft = rightToLeft;
    setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    update();
}

void AuthTextLabel::setMaxLines(int lines) {
    _block.maxLines = lines;
    _changed();
}

void AuthTextLabel::setLineHeight(double factor) {
    _block.lineHeight = factor;
    _changed();
}

void AuthTextLabel::setAlignRight(bool alignRight) {
    _block.alignRight = alignRight;
    update();
}

int AuthTextLabel::heightForWidth(int width) const {
    return static_cast<int>(std::ceil(_block.height(width)));
}

QSize AuthTextLabel::sizeHint() const {
    const QFontMetricsF metrics(_block.font);
    // The width of the text as a single line, with 2 to spare so that rounding does not make it
    // wrap at its own hint.
    const int width = static_cast<int>(std::ceil(metrics.horizontalAdvance(_block.text))) + 2;
    return {width, heightForWidth(width)};
}

// A width of 1e6 leaves no need to wrap, and the minimum width of 0 lets a layout narrow the label
// freely.
QSize AuthTextLabel::minimumSizeHint() const {
    // One line: the layout asks heightForWidth for the real height at its width.
    return {0, static_cast<int>(std::ceil(_block.height(1e6)))};
}

void AuthTextLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    _block.paint(painter, QRectF(rect()), _colour());
}

void AuthTextLabel::_changed() {
    updateGeometry();
    update();
}
