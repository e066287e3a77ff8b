/*
 * Shows a message in a tinted box that grows with its text. heightForWidth and paintEvent both get
 * their text from messageBlock and subtract the same paddings and icon width, so the height
 * reported to the layout suits what is painted. The reading direction is not stored but worked out
 * on demand from the language and the message.
 */
#include "features/auth/auth_error_banner.h"

#include "features/auth/auth_palette.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/text_block.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr int kPadding = 14;
constexpr int kIconSize = 18;
constexpr int kIconGap = 10;

// Font, line height and the limit of six lines are set here for measuring and painting alike;
// setting them in one place only would let the two drift apart.
TextBlock messageBlock(const QString &message, bool rightToLeft) {
    TextBlock block;
    block.text = message;
    block.font = AppFonts::font(13.5, QFont::Medium);
    block.maxLines = 6;
    block.rightToLeft = rightToLeft;
    block.lineHeight = leading(1.45);
    return block;
}

} // namespace

AuthErrorBanner::AuthErrorBanner(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("auth-error-banner"));
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AuthErrorBanner::setMessage(const QString &message) {
    _message = message;
    setAccessibleName(message);
    updateGeometry();
    update();
}

bool AuthErrorBanner::rightToLeft() const {
    // A transport failure's text comes in English whatever the language: set right to left it
    // would put its full stop at the front.
    return auth::isPersian(this) && hasArabicScript(_message);
}

int AuthErrorBanner::heightForWidth(int width) const {
    // The text gets what the paddings, icon and gap leave: at 356 wide that is 356 - 28 - 18 - 10
    // = 300.
    const double text =
        messageBlock(_message, rightToLeft()).height(width - 2 * kPadding - kIconSize - kIconGap);
    // The icon sets the least height. A text 40 high gives 40 + 24 = 64, while one lower than the
    // icon counts as 18 and gives 42.
    return static_cast<int>(std::ceil(std::max<double>(text, kIconSize) + 2 * (kPadding - 2)));
}

QSize AuthErrorBanner::sizeHint() const {
    return {356, heightForWidth(356)};
}

void AuthErrorBanner::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QColor accent = auth_palette::accentRed();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withAlpha(accent, 0.38), 1));
    painter.setBrush(withAlpha(accent, 0.12));
    painter.drawRoundedRect(box, 12, 12);
    const TextBlock block = messageBlock(_message, rightToLeft());
    const double textLeft = kPadding + kIconSize + kIconGap;
    const double textWidth = width() - textLeft - kPadding;
    const double textHeight = block.height(textWidth);
    // Centres the text when the layout grants more height than was asked for.
    const double top = (height() - textHeight) / 2;
    // The icon sits level with the first line.
    const double firstLine = block.font.pixelSize() * block.lineHeight;
    AppIcon::paint(painter, QRectF(kPadding, top + (firstLine - kIconSize) / 2, kIconSize, kIconSize),
                   QStringLiteral("alert-circle-outline"), accent);
    block.paint(painter, QRectF(textLeft, top, textWidth, textHeight + 1), accent);
}

void AuthErrorBanner::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // The direction depends on the language, so the same message may measure differently now. Its
    // words stay as they were set.
    if (event->type() == QEvent::LanguageChange)
        updateGeometry();
}
