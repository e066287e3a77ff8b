#include "features/auth/auth_text_button.h"

#include "app/app_fonts.h"
#include "core/widgets/hover_animation.h"
#include "core/widgets/text_block.h"
#include "features/auth/auth_palette.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
QFont labelFont(double size) {
    return AppFonts::font(size, QFont::DemiBold);
}
} // namespace

AuthTextButton::AuthTextButton(Qt::Alignment alignment, QWidget *parent)
    : QAbstractButton(parent), _alignment(alignment), _hover(new HoverAnimation(this, 120)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(24);
}

void AuthTextButton::setLabel(const QString &label) {
    _label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

double AuthTextButton::fittedSize() const {
    const double natural = QFontMetricsF(labelFont(kSize)).horizontalAdvance(_label);
    if (natural <= width() || natural <= 0)
        return kSize;
    return std::max(8.0, kSize * width() / natural);
}

QSize AuthTextButton::sizeHint() const {
    return {static_cast<int>(std::ceil(QFontMetricsF(labelFont(kSize)).horizontalAdvance(_label))) + 2, 24};
}

void AuthTextButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(labelFont(fittedSize()));
    painter.setPen(blend(auth_palette::accentRed(), QColor(255, 255, 255), 0.22 * _hover->value()));
    painter.setLayoutDirection(hasArabicScript(_label) ? Qt::RightToLeft : Qt::LeftToRight);
    painter.drawText(rect(), _alignment | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine, _label);
}

void AuthTextButton::changeEvent(QEvent *event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        updateGeometry();
}
