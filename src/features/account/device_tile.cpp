/*
 * Paints one device row by hand and lays a real button over it for revoking. The constructor
 * decides from revokedAt whether that button exists; resizeEvent keeps it at the right edge, and
 * paintEvent reads its position to know where the text must end. A click becomes revokeRequested
 * with the device's id, so the tile calls no backend itself.
 */
#include "features/account/device_tile.h"

#include "core/common/bidi_text.h"
#include "features/account/account_button.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/text_block.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

DeviceTile::DeviceTile(AccountDevice device, const Texts &texts, QWidget *parent)
    : QWidget(parent), _device(std::move(device)), _texts(texts) {
    setObjectName(QStringLiteral("device-tile"));
    setFixedHeight(64);
    // The tile has no setter for its device, so a button made or left out here keeps matching
    // active(). A changed device needs a new tile.
    if (active()) {
        _revoke = new AccountButton(
            AccountButton::Kind::text, _texts.revoke, [] { return accentRed(); }, this);
        _revoke->setObjectName(QStringLiteral("device-revoke"));
        connect(_revoke, &AccountButton::clicked, this, [this] { emit revokeRequested(_device.id); });
    }
}

QString DeviceTile::name() const {
    // The name is the backend's: shown cleaned and isolated.
    const QString shown = BidiText::isolated(_device.name);
    // The cleaned text is tested rather than the raw name, so a name that cleaning leaves empty
    // also becomes the unnamed text.
    return shown.isEmpty() ? _texts.unnamed : shown;
}

QColor DeviceTile::iconColour() const {
    return active() ? AppPalette::current().success : AppPalette::current().mutedText;
}

void DeviceTile::resizeEvent(QResizeEvent *) {
    if (_revoke) {
        const QSize size = _revoke->sizeHint();
        // At the height of 64 the 36-pixel button starts at y 14, which centres it.
        _revoke->setGeometry(width() - 10 - size.width(), (height() - 36) / 2, size.width(), 36);
    }
}

void DeviceTile::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    painter.setPen(QPen(palette.outline, 1));
    painter.setBrush(AppColors::isDark() ? withAlpha(Qt::white, 0.02) : withAlpha(Qt::white, 0.6));
    // The half-pixel inset centres the 1-pixel outline on whole pixels, so it stays sharp and is
    // not cut at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    const QColor colour = iconColour();
    const QRectF tile(12, (height() - 40) / 2.0, 40, 40);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(colour, 0.13));
    painter.drawRoundedRect(tile, 10, 10);
    AppIcon::paint(painter, tile.adjusted(10, 10, -10, -10), QStringLiteral("laptop"), colour);

    // The icon box ends at 12 + 40 = 52, so the text starts at 66. In a tile 380 wide without a
    // button it may run to 366; with one it stops 8 pixels before the button.
    const double left = tile.right() + 14;
    const double right = _revoke ? _revoke->x() - 8 : width() - 14;
    const QFont nameFont = AppFonts::font(14, QFont::DemiBold);
    const QFont stateFont = AppFonts::font(12, QFont::Medium);
    const double nameHeight = std::ceil(QFontMetricsF(nameFont).height());
    const double stateHeight = std::ceil(QFontMetricsF(stateFont).height());
    const double top = (height() - nameHeight - 2 - stateHeight) / 2;
    const QString shown = name();
    const TextBlock nameText{shown, nameFont, 1, hasArabicScript(shown)};
    nameText.paint(painter, QRectF(left, top, right - left, nameHeight),
                   active() ? palette.primaryText : palette.secondaryText);
    const QString state = stateText();
    const TextBlock stateText{state, stateFont, 1, hasArabicScript(state)};
    stateText.paint(painter, QRectF(left, top + nameHeight + 2, right - left, stateHeight),
                    active() ? palette.success : palette.mutedText);
}
