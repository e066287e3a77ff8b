/*
 * Shows a painted icon beside a wrapping message. The message is a child label that draws itself,
 * so paintEvent handles only the icon. heightForWidth and resizeEvent must subtract the same icon
 * and gap widths, or the text would wrap differently from the height reserved for it.
 */
#include "features/auth/password_reset_confirmation.h"

#include "features/auth/auth_palette.h"
#include "features/auth/auth_text_label.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/text_block.h"

#include <QPainter>

#include <algorithm>

PasswordResetConfirmation::PasswordResetConfirmation(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("auth-reset-confirmation"));
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _message = new AuthTextLabel(auth_palette::primaryText, this);
    _message->setMaxLines(4);
}

void PasswordResetConfirmation::setMessage(const QString &message) {
    _message->setTextFont(AppFonts::font(14.5, QFont::Medium));
    _message->setLineHeight(leading(1.45));
    // A backend's own English confirmation stays left to right in Persian, or its full stop
    // would stand at its front.
    _message->setRightToLeft(auth::isPersian(this) && hasArabicScript(message));
    _message->setText(message);
    updateGeometry();
    // A new text need not change the widget's size, and then Qt sends no resize event. The direct
    // call places the label anyway; the handler ignores its argument.
    resizeEvent(nullptr);
}

QColor PasswordResetConfirmation::iconColour() const {
    return AppPalette::current().success;
}

int PasswordResetConfirmation::heightForWidth(int width) const {
    // At width 356 the text gets 356 - 22 - 12 = 322. The result never drops below the icon's 22.
    return std::max(kIconSize, _message->heightForWidth(std::max(0, width - kIconSize - kGap)));
}

QSize PasswordResetConfirmation::sizeHint() const {
    return {356, heightForWidth(356)};
}

void PasswordResetConfirmation::resizeEvent(QResizeEvent *) {
    const int textWidth = std::max(0, width() - kIconSize - kGap);
    const int textHeight = _message->heightForWidth(textWidth);
    // Centred vertically; text taller than the widget starts at the top instead of above it.
    _message->setGeometry(kIconSize + kGap, std::max(0, (height() - textHeight) / 2), textWidth, textHeight);
}

void PasswordResetConfirmation::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF icon(0, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    AppIcon::paint(painter, icon, QStringLiteral("check-circle"), iconColour());
}
