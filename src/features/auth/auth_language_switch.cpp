/*
 * Draws the language chip and switches the language through the locale controller. A press only
 * starts setLocale(); the letters and the accessible name follow when the controller emits
 * changed, so the chip shows the controller's state and not a guess. With no controller, or after
 * it is destroyed, the chip reads EN and a press does nothing.
 */
#include "features/auth/auth_language_switch.h"

#include "core/common/detached_task.h"
#include "features/auth/auth_palette.h"
#include "ui/app_fonts.h"
#include "ui/l10n/gen/accessibility_texts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/locale_controller.h"
#include "ui/widgets/hover_animation.h"

#include <QPainter>

AuthLanguageSwitch::AuthLanguageSwitch(LocaleController *locale, QWidget *parent)
    : QAbstractButton(parent), _locale(locale), _hover(new HoverAnimation(this, 120)) {
    setObjectName(QStringLiteral("auth-language-switch"));
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setLayoutDirection(Qt::LeftToRight);
    // The first name is set here, since changed tells of later switches.
    _describe();
    if (_locale)
        connect(_locale, &LocaleController::changed, this, [this] {
            _describe();
            update();
        });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!_locale)
            return;
        // The target is worked out at the press: FA goes to "en" and EN to "fa".
        detached::start(
            _locale->setLocale(_locale->isPersian() ? QStringLiteral("en") : QStringLiteral("fa")));
    });
}

void AuthLanguageSwitch::_describe() {
    const bool persian = _locale && _locale->isPersian();
    const L10nText &text = accessibility_texts::kLanguage;
    // Wording and code come from the same state: in Persian, the Persian text with FA in its place
    // marker.
    setAccessibleName(QString::fromUtf16(persian ? text.fa : text.en).arg(code()));
}

QString AuthLanguageSwitch::code() const {
    return _locale && _locale->isPersian() ? QStringLiteral("FA") : QStringLiteral("EN");
}

void AuthLanguageSwitch::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(blend(auth_palette::neutralBorder(), auth_palette::mutedText(), _hover->value()), 1));
    painter.setBrush(auth_palette::tileFill());
    painter.drawRoundedRect(box, 11, 11);
    painter.setPen(auth_palette::primaryText());
    // Inter in both languages: the chip's letters are Latin.
    painter.setFont(AppFonts::brand(12.5, QFont::Bold, 0.6));
    painter.setLayoutDirection(Qt::LeftToRight);
    painter.drawText(box, Qt::AlignCenter, code());
}
