/*
 * Measures and paints the card from one layout function. _layOut turns a width and the current
 * content into rectangles; heightForWidth takes its height from them and paintEvent draws into
 * them, so measuring and painting stay in step. The layout is not cached but computed at each
 * call, so setContent has only to store the content and ask for a new layout and a repaint.
 */
#include "features/account/profile_card.h"

#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/text_block.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <vector>

namespace {

constexpr double kPadding = 24;
constexpr double kAvatar = 68;
constexpr double kGap = 20;
constexpr double kBadgeHeight = 26;
constexpr double kBadgeGap = 8;
constexpr double kChipHeight = 34;

QFont nameFont() {
    return AppFonts::font(21, QFont::Bold, tracking(-0.3));
}
QFont emailFont() {
    return AppFonts::font(13.5);
}
QFont badgeFont() {
    return AppFonts::font(12, QFont::DemiBold, tracking(0.2));
}
QFont chipFont() {
    return AppFonts::font(12.5, QFont::Medium);
}

double badgeWidth(const QString &text) {
    // Adds 12 pixels of padding on each side of the text.
    return QFontMetricsF(badgeFont()).horizontalAdvance(text) + 24;
}

// A pill tinted and bordered with its colour, the text in the colour.
void paintBadge(QPainter &painter, const QRectF &box, const QString &text, const QColor &colour) {
    painter.setPen(QPen(withAlpha(colour, 0.45), 1));
    painter.setBrush(withAlpha(colour, 0.14));
    // A radius of half the height makes the ends full half circles.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), box.height() / 2, box.height() / 2);
    painter.setPen(colour);
    painter.setFont(badgeFont());
    painter.setLayoutDirection(hasArabicScript(text) ? Qt::RightToLeft : Qt::LeftToRight);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
}

} // namespace

// The rectangles of one layout pass, in widget coordinates. After _layOut badges holds two
// entries, which paintEvent reads by index, and chip has no size when there is no member-since
// text.
struct ProfileCard::Geometry {
    double height = 0;
    QRectF avatar;
    QRectF name;
    QRectF email;
    std::vector<QRectF> badges; // plan, status
    QRectF chip;
};

ProfileCard::ProfileCard(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("account-profile-card"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ProfileCard::setContent(Content content) {
    _content = std::move(content);
    // New content can change the height, for instance when a badge wraps, so the parent layout is
    // told as well.
    updateGeometry();
    update();
}

QColor ProfileCard::statusColour() const {
    const AppPalette &palette = AppPalette::current();
    return _content.active ? palette.success : palette.warning;
}

// Works in two passes: the text column is stacked from y = 0 first, because its height is known
// only once the badges have wrapped, and is then shifted to the vertical centre. The chip is
// measured before the column, since it takes its width from the right.
ProfileCard::Geometry ProfileCard::_layOut(double width) const {
    Geometry g;
    const double left = kPadding + kAvatar + kGap;
    double right = width - kPadding;
    if (_content.memberSince) {
        // Text plus 56 pixels for the icon, the gap after it and the side padding. In a card 800
        // wide, a text of 100 gives a chip of 156 starting at 620, and the column ends at 600.
        const double chipWidth =
            QFontMetricsF(chipFont()).horizontalAdvance(*_content.memberSince) + 16 + 18 + 8 + 14;
        g.chip = QRectF(right - chipWidth, 0, chipWidth, kChipHeight);
        right = g.chip.left() - kGap;
    }
    // The floor of 40 keeps the widths below positive in a very narrow card.
    const double column = std::max(40.0, right - left);
    const double nameHeight = std::ceil(QFontMetricsF(nameFont()).height());
    const double emailHeight = std::ceil(QFontMetricsF(emailFont()).height());
    double y = 0;
    g.name = QRectF(left, y, column, nameHeight);
    y += nameHeight + 2;
    g.email = QRectF(left, y, column, emailHeight);
    y += emailHeight + 10;
    // The badges wrap onto another line when the column is too narrow for both.
    double x = left;
    for (const QString &text : {_content.planBadge, statusText()}) {
        const double w = std::min(badgeWidth(text), column);
        // The first test keeps a badge that starts a line where it is, since wrapping it would
        // gain nothing. In a column of 200, badges of 120 and 90 need 120 + 8 + 90 = 218, so the
        // second moves down by 34.
        if (x > left && x + w > left + column) {
            x = left;
            y += kBadgeHeight + kBadgeGap;
        }
        g.badges.emplace_back(x, y, w, kBadgeHeight);
        x += w + kBadgeGap;
    }
    y += kBadgeHeight;
    // The avatar sets the least height, so the card is never lower than 68 + 48 = 116.
    const double content = std::max(y, kAvatar);
    g.height = content + 2 * kPadding;
    // Everything is centred on the card's height.
    const double shift = kPadding + (content - y) / 2;
    for (QRectF *r : {&g.name, &g.email})
        r->translate(0, shift);
    for (QRectF &r : g.badges)
        r.translate(0, shift);
    g.avatar = QRectF(kPadding, (g.height - kAvatar) / 2, kAvatar, kAvatar);
    g.chip.moveTop((g.height - kChipHeight) / 2);
    return g;
}

int ProfileCard::heightForWidth(int width) const {
    // Rounded up so a fractional height does not cut off the last pixel row.
    return static_cast<int>(std::ceil(_layOut(width).height));
}

void ProfileCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    const QColor accent = accentRed();
    // These rectangles are centred on the height that heightForWidth reports, while the frame
    // fills the widget, so the two line up when the parent grants that height.
    const Geometry g = _layOut(width());
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

    // The card: a diagonal wash from the accent into the card colour, with an accent border.
    painter.setPen(Qt::NoPen);
    // The surface goes down first because the wash over it is translucent and fades out at the
    // bottom right corner.
    painter.setBrush(palette.surface);
    painter.drawRoundedRect(card, 18, 18);
    QLinearGradient wash(card.topLeft(), card.bottomRight());
    wash.setColorAt(0, withAlpha(accent, AppColors::isDark() ? 0.26 : 0.16));
    wash.setColorAt(0.55, withAlpha(accent, AppColors::isDark() ? 0.07 : 0.04));
    wash.setColorAt(1, withAlpha(accent, 0));
    painter.setBrush(wash);
    painter.setPen(QPen(withAlpha(accent, 0.42), 1));
    painter.drawRoundedRect(card, 18, 18);

    // The avatar: a diagonal gradient from the accent to its dark form, the letter in white.
    QLinearGradient disc(g.avatar.topLeft(), g.avatar.bottomRight());
    disc.setColorAt(0, accent);
    disc.setColorAt(1, accentRedDark());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(accent, 0.18));
    // The larger, fainter disc comes first; the avatar then covers its middle and leaves a ring 4
    // pixels wide.
    painter.drawEllipse(g.avatar.adjusted(-4, -4, 4, 4));
    painter.setBrush(disc);
    painter.drawEllipse(g.avatar);
    painter.setPen(Qt::white);
    painter.setFont(AppFonts::font(28, QFont::Bold));
    painter.drawText(g.avatar, Qt::AlignCenter | Qt::TextSingleLine, _content.avatarLetter);

    TextBlock name{_content.displayName, nameFont(), 1, hasArabicScript(_content.displayName)};
    name.paint(painter, g.name, palette.primaryText);
    // An address is always read left to right.
    TextBlock email{_content.email, emailFont(), 1, false};
    email.paint(painter, g.email, palette.secondaryText);

    // The indexes follow the order of the loop in _layOut, plan before status, and the texts must
    // be the ones measured there.
    paintBadge(painter, g.badges[0], _content.planBadge, accent);
    paintBadge(painter, g.badges[1], statusText(), statusColour());

    if (_content.memberSince) {
        painter.setPen(QPen(palette.outline, 1));
        painter.setBrush(AppColors::isDark() ? withAlpha(Qt::black, 0.25) : withAlpha(Qt::white, 0.7));
        painter.drawRoundedRect(g.chip.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        const QRectF icon(g.chip.left() + 14, g.chip.center().y() - 9, 18, 18);
        AppIcon::paint(painter, icon, QStringLiteral("calendar-outline"), palette.secondaryText);
        painter.setPen(palette.secondaryText);
        painter.setFont(chipFont());
        painter.setLayoutDirection(hasArabicScript(*_content.memberSince) ? Qt::RightToLeft
                                                                          : Qt::LeftToRight);
        // The box comes out 3 pixels wider than the measured text, which leaves room for rounding
        // in the text width.
        painter.drawText(QRectF(icon.right() + 8, g.chip.top(), g.chip.right() - icon.right() - 8 - 14 + 1,
                                g.chip.height()),
                         Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine,
                         *_content.memberSince);
    }
}
