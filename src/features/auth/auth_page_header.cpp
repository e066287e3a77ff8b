/*
 * Stacks the heading row, the subtitle and a banner that starts hidden, and fills them through two
 * calls. setTexts() sets fonts, direction and wording together, so it has to run again after a
 * language change; setError() opens or closes the banner without touching the heading or subtitle.
 */
#include "features/auth/auth_page_header.h"

#include "features/auth/auth_error_banner.h"
#include "features/auth/auth_language_switch.h"
#include "features/auth/auth_palette.h"
#include "features/auth/auth_text_label.h"
#include "ui/app_fonts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

AuthPageHeader::AuthPageHeader(LocaleController *locale, QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *headingRow = new QHBoxLayout;
    headingRow->setSpacing(12);
    _heading = new AuthTextLabel(auth_palette::primaryText, this);
    _heading->setMaxLines(2);
    _switch = new AuthLanguageSwitch(locale, this);
    headingRow->addWidget(_heading, 1, Qt::AlignVCenter);
    // Top alignment keeps the switch by the first line when the heading wraps to two.
    headingRow->addWidget(_switch, 0, Qt::AlignTop);
    column->addLayout(headingRow);
    column->addSpacing(6);

    _subtitle = new AuthTextLabel(auth_palette::secondaryText, this);
    _subtitle->setMaxLines(3);
    column->addWidget(_subtitle);

    // A widget and not layout spacing, because it has to vanish with the banner: hidden widgets
    // take no room, while fixed spacing would stay.
    _bannerGap = new QWidget(this);
    _bannerGap->setFixedHeight(14);
    _bannerGap->hide();
    column->addWidget(_bannerGap);
    _banner = new AuthErrorBanner(this);
    _banner->hide();
    column->addWidget(_banner);
}

void AuthPageHeader::setTexts(const QString &heading, const QString &subtitle) {
    const bool rtl = auth::isPersian(this);
    _heading->setTextFont(AppFonts::font(30, QFont::Bold, tracking(-0.6)));
    _heading->setLineHeight(leading(1.2));
    _heading->setRightToLeft(rtl);
    _heading->setText(heading);
    _subtitle->setTextFont(AppFonts::font(14.5, QFont::Normal, tracking(-0.05)));
    _subtitle->setLineHeight(leading(1.45));
    _subtitle->setRightToLeft(rtl);
    _subtitle->setText(subtitle);
    _banner->update();
}

void AuthPageHeader::setError(std::optional<QString> message) {
    const bool shown = message.has_value();
    // With no message the banner keeps its old text, unseen while hidden.
    if (shown)
        _banner->setMessage(*message);
    _banner->setVisible(shown);
    _bannerGap->setVisible(shown);
}
