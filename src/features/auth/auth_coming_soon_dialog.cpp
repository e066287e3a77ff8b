/*
 * Builds a dialog whose texts and size are settled in the constructor, from the language flag
 * passed in; neither is worked out again later. A column holds the title, message and button, and
 * its margins, gaps and measured text heights are then added up to fix the size. paintEvent
 * supplies the rounded panel behind them.
 */
#include "features/auth/auth_coming_soon_dialog.h"

#include "features/auth/auth_palette.h"
#include "features/auth/auth_text_button.h"
#include "features/auth/auth_text_label.h"
#include "ui/app_fonts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/login_texts.h"
#include "ui/widgets/overlay_host.h"

#include <QPainter>
#include <QVBoxLayout>

AuthComingSoonDialog::AuthComingSoonDialog(bool persian, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("auth-coming-soon-dialog"));
    // Leaves the corners outside the rounded panel see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    const AppLocalizations &texts =
        lookupAppLocalizations(persian ? QStringLiteral("fa") : QStringLiteral("en"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(26, 24, 18, 14);
    column->setSpacing(0);
    _title = new AuthTextLabel(auth_palette::primaryText, this);
    _title->setTextFont(AppFonts::font(18, QFont::DemiBold, tracking(-0.2)));
    _title->setLineHeight(leading(1.3));
    _title->setRightToLeft(persian);
    _title->setText(texts.pick(kComingSoonTitle));
    _message = new AuthTextLabel(auth_palette::secondaryText, this);
    _message->setTextFont(AppFonts::font(14));
    _message->setLineHeight(leading(1.5));
    _message->setMaxLines(4);
    _message->setRightToLeft(persian);
    _message->setText(texts.pick(kComingSoonText));
    _ok = new AuthTextButton(Qt::AlignCenter, this);
    _ok->setLabel(texts.pick(kComingSoonAction));
    // Adds 14 on each side of the label, with a minimum of 64: a hint of 30 gives 58 and so
    // becomes 64, a hint of 50 gives 78.
    _ok->setFixedSize(std::max(64, _ok->sizeHint().width() + 28), 36);
    connect(_ok, &QAbstractButton::clicked, this, [this] { AppDialog::close(this); });
    column->addWidget(_title);
    column->addSpacing(10);
    column->addWidget(_message);
    column->addSpacing(16);
    column->addWidget(_ok, 0, Qt::AlignRight);
    // These sums repeat the margins and spacings set above, so a change there must be made here
    // too. inner is 380 - 26 - 18 = 336; the message is measured at 328, so its height errs on the
    // tall side.
    const int inner = kWidth - 26 - 18;
    setFixedSize(kWidth, 24 + _title->heightForWidth(inner) + 10 + _message->heightForWidth(inner - 8) + 16 +
                             36 + 14);
}

void AuthComingSoonDialog::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(auth_palette::neutralBorder(), 1));
    painter.setBrush(auth_palette::dialogBackground());
    // The half-pixel inset keeps the one-pixel border sharp and wholly inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}
