/*
 * Draws a card's frame and title and works out the room left for its content. heightForWidth() and
 * contentBox() use the same padding, title height and gap, so a card given its computed height has
 * a content box at least as tall as contentHeight() asked for. A change to one sum must be made in
 * the other.
 */
#include "features/account/account_panel.h"

#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/widgets/text_block.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
constexpr double kTitleGap = 18;

QFont titleFont() {
    return AppFonts::font(15, QFont::DemiBold, tracking(-0.1));
}
} // namespace

AccountPanel::AccountPanel(QWidget *parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AccountPanel::setTitle(const QString &title) {
    _title = title;
    // The title takes one line whatever its text, so the height stays the same and a repaint is
    // enough.
    update();
}

double AccountPanel::_titleHeight() {
    return std::ceil(QFontMetricsF(titleFont()).height());
}

int AccountPanel::heightForWidth(int width) const {
    // A card 420 wide asks contentHeight() about 420 - 2 * 22 = 376.
    const double inner = width - 2 * kPadding;
    return static_cast<int>(std::ceil(2 * kPadding + _titleHeight() + kTitleGap + contentHeight(inner)));
}

QRectF AccountPanel::contentBox() const {
    const double top = kPadding + _titleHeight() + kTitleGap;
    return QRectF(kPadding, top, width() - 2 * kPadding, height() - top - kPadding);
}

void AccountPanel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    painter.setPen(QPen(palette.outline, 1));
    painter.setBrush(palette.surface);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    const TextBlock title{_title, titleFont(), 1, hasArabicScript(_title)};
    title.paint(painter, QRectF(kPadding, kPadding, width() - 2 * kPadding, _titleHeight()),
                palette.primaryText);
}
