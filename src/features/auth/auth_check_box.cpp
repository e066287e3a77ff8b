/*
 * Draws a checkable button by hand: QAbstractButton keeps the checked state and handles mouse and
 * keys, while paintEvent turns that state, the label and the hover value into a box with text
 * beside it. Measuring and drawing share labelFont(), so the hinted width suits the painted label.
 */
#include "features/auth/auth_check_box.h"

#include "features/auth/auth_palette.h"
#include "ui/app_fonts.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/hover_animation.h"
#include "ui/widgets/text_block.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
constexpr int kGap = 10;
QFont labelFont() {
    return AppFonts::font(13.5, QFont::Medium);
}
} // namespace

AuthCheckBox::AuthCheckBox(QWidget *parent) : QAbstractButton(parent), _hover(new HoverAnimation(this, 120)) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(24);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void AuthCheckBox::setLabel(const QString &label) {
    _label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

QSize AuthCheckBox::sizeHint() const {
    // The label's width is rounded up and given 2 to spare, so a fraction of a pixel does not
    // bring on the ellipsis. A label 100.3 wide asks for 18 + 10 + 101 + 2 = 131.
    return {kBox + kGap + static_cast<int>(std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(_label))) +
                2,
            24};
}

void AuthCheckBox::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Half of the 1.5 pen lies outside the path; the inset keeps the outline from being clipped at
    // the widget's left edge.
    const QRectF box = QRectF(boxRect()).adjusted(0.75, 0.75, -0.75, -0.75);
    const QColor accent = auth_palette::accentRed();
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawRoundedRect(box, 5, 5);
        AppIcon::paint(painter, box.adjusted(2, 2, -2, -2), QStringLiteral("check"), QColor(255, 255, 255));
    } else {
        // The hover value affects this outline alone; a ticked box looks the same under the
        // pointer.
        painter.setPen(
            QPen(blend(auth_palette::neutralBorder(), auth_palette::mutedText(), _hover->value()), 1.5));
        painter.setBrush(auth_palette::fieldFill());
        painter.drawRoundedRect(box, 5, 5);
    }
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const QRectF text(kBox + kGap, 0, width() - kBox - kGap, height());
    painter.setFont(font);
    painter.setPen(auth_palette::secondaryText());
    // The direction orders mixed text within the label. AlignAbsolute is needed with it, since Qt
    // would otherwise mirror AlignLeft and move the label away from the box.
    painter.setLayoutDirection(hasArabicScript(_label) ? Qt::RightToLeft : Qt::LeftToRight);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(_label, Qt::ElideRight, text.width()));
}
