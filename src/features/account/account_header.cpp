/*
 * Builds the account page's header row and passes the close button's click on as closeRequested(),
 * leaving the closing to the owner. The labels start empty and get their words from setTexts,
 * which can be called again after a language change.
 */
#include "features/account/account_header.h"

#include "features/account/account_button.h"
#include "features/account/text_label.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"

#include <QBoxLayout>

AccountHeader::AccountHeader(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("account-header"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    // Font and colour are given as functions rather than values, so the label can ask for the
    // current ones. The labels have no parent here; the layouts hand them to this widget.
    _title = new TextLabel([] { return AppFonts::font(26, QFont::Bold, tracking(-0.5)); },
                           [] { return AppPalette::current().primaryText; });
    _subtitle = new TextLabel([] { return AppFonts::font(14, QFont::Normal, tracking(0)); },
                              [] { return AppPalette::current().secondaryText; });
    _title->setLineHeight([] { return leading(1.2); });
    _subtitle->setLineHeight([] { return leading(1.4); });
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    // The stretch of 1 gives the texts all spare width and keeps the button at the end.
    row->addLayout(texts, 1);
    _close = new AccountButton(AccountButton::Kind::icon, QString(), [] { return accentRed(); });
    _close->setObjectName(QStringLiteral("account-close"));
    _close->setIcon(QStringLiteral("close"));
    // The fixed size overrides the 36 by 36 hint of an icon button.
    _close->setFixedSize(38, 38);
    row->addWidget(_close, 0, Qt::AlignVCenter);
    connect(_close, &AccountButton::clicked, this, &AccountHeader::closeRequested);
}

void AccountHeader::setTexts(const QString &title, const QString &subtitle, const QString &closeTooltip) {
    _title->setText(title);
    _subtitle->setText(subtitle);
    _close->setToolTip(closeTooltip);
}
