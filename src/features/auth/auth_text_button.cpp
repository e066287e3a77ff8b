/*
 * Paints a one-line link whose font shrinks with the widget. sizeHint asks for the width of the
 * label at its natural size; if the layout grants less, fittedSize works out a smaller font during
 * painting, so a resize needs no handling of its own.
 */
#include "features/auth/auth_text_button.h"

#include "features/auth/auth_palette.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/widgets/hover_animation.h"
#include "ui/widgets/text_block.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

AuthTextButton::AuthTextButton(Qt::Alignment alignment, QWidget *parent)
    : QAbstractButton(parent), _alignment(alignment), _hover(new HoverAnimation(this, 120)) {
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(24);
}

void AuthTextButton::setTextStyle(double size, QFont::Weight weight) {
    _size = size;
    _weight = weight;
    updateGeometry();
    update();
}

QFont AuthTextButton::_font(double size) const {
    return AppFonts::font(size, _weight);
}

void AuthTextButton::setLabel(const QString &label) {
    _label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

double AuthTextButton::fittedSize() const {
    const double natural = QFontMetricsF(_font(_size)).horizontalAdvance(_label);
    if (natural <= width() || natural <= 0)
        return _size;
    // Shrinks in proportion: a label 200 wide at size 13.5 gets size 10.125 in a width of 150. The
    // size stops at 8, below which a longer label is cut off.
    return std::max(8.0, _size * width() / natural);
}

QSize AuthTextButton::sizeHint() const {
    // Rounded up with 2 to spare, so at the hinted width fittedSize returns the natural size.
    return {static_cast<int>(std::ceil(QFontMetricsF(_font(_size)).horizontalAdvance(_label))) + 2, 24};
}

void AuthTextButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(_font(fittedSize()));
    const QColor colour = blend(auth_palette::accentRed(), QColor(255, 255, 255), 0.22 * _hover->value());
    painter.setPen(isEnabled() ? colour : withAlpha(auth_palette::accentRed(), 0.45));
    // The direction orders the text by its script; AlignAbsolute keeps it from swapping left and
    // right in _alignment.
    painter.setLayoutDirection(hasArabicScript(_label) ? Qt::RightToLeft : Qt::LeftToRight);
    painter.drawText(rect(), _alignment | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine, _label);
}

void AuthTextButton::changeEvent(QEvent *event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        updateGeometry();
}
