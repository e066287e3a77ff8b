/*
 * Lays out the headline, the subtitle and a row of custom-painted tiles, with a drag strip laid
 * over the top. The panel picks the texts and the direction in _retranslate() and hands them to
 * the labels and to FeatureTile::setTexts(). A tile then builds the same text blocks twice, once
 * to measure them in heightForWidth() and once to paint them, so the two methods must keep the
 * same paddings and gaps.
 */
#include "features/auth/auth_hero_panel.h"

#include "features/auth/auth_palette.h"
#include "features/auth/auth_text_label.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/auth_frame_texts.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/text_block.h"
#include "ui/widgets/window_drag_area.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kTilePadding = 18;
constexpr int kTileIconBox = 38;
constexpr int kTileGap = 14;

TextBlock tileTitle(const QString &text, bool rightToLeft) {
    TextBlock block;
    block.text = text;
    block.font = AppFonts::font(14, QFont::DemiBold, tracking(-0.1));
    block.maxLines = 2;
    block.rightToLeft = rightToLeft;
    block.lineHeight = leading(1.3);
    return block;
}

TextBlock tileText(const QString &text, bool rightToLeft) {
    TextBlock block;
    block.text = text;
    block.font = AppFonts::font(12.5);
    block.maxLines = 3;
    block.rightToLeft = rightToLeft;
    block.lineHeight = leading(1.45);
    return block;
}

} // namespace

FeatureTile::FeatureTile(QString icon, QWidget *parent) : QWidget(parent), _icon(std::move(icon)) {
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FeatureTile::setTexts(const QString &title, const QString &text, bool rightToLeft) {
    _title = title;
    _text = text;
    _rightToLeft = rightToLeft;
    // New texts can wrap to another number of lines, so the layout has to ask for the height
    // again; update() alone would repaint in the old size.
    updateGeometry();
    update();
}

int FeatureTile::heightForWidth(int width) const {
    const double inner = width - 2 * kTilePadding;
    // The fixed parts add up to 18 + 38 + 14 + 6 + 18 = 94, and the texts wrap in the width less
    // 36, so a 190 wide tile measures them at 154. The 6 is the gap that paintEvent() leaves
    // between title and text.
    const double height = kTilePadding + kTileIconBox + kTileGap +
                          tileTitle(_title, _rightToLeft).height(inner) + 6 +
                          tileText(_text, _rightToLeft).height(inner) + kTilePadding;
    return static_cast<int>(std::ceil(height));
}

QSize FeatureTile::sizeHint() const {
    return {190, heightForWidth(190)};
}

void FeatureTile::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = auth_palette::tileFill();
    fill.setAlpha(150);
    painter.setPen(QPen(QColor(255, 255, 255, 18), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 18, 18);

    const QColor accent = auth_palette::accentRed();
    const QRectF iconBox(kTilePadding, kTilePadding, kTileIconBox, kTileIconBox);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(accent, 0.14));
    painter.drawRoundedRect(iconBox, 11, 11);
    AppIcon::paint(painter, iconBox.adjusted(9, 9, -9, -9), _icon, accent);

    const double inner = width() - 2 * kTilePadding;
    // Starts at 18 + 38 + 14 = 70. The title's paint() result moves y on, so the text follows
    // directly under a title of one line or two.
    double y = iconBox.bottom() + kTileGap;
    y += tileTitle(_title, _rightToLeft)
             .paint(painter, QRectF(kTilePadding, y, inner, height()), auth_palette::primaryText());
    tileText(_text, _rightToLeft)
        .paint(painter, QRectF(kTilePadding, y + 6, inner, height()), auth_palette::secondaryText());
}

AuthHeroPanel::AuthHeroPanel(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(56, 120, 56, 44);
    column->setSpacing(0);

    _heading = new QWidget(this);
    _heading->setObjectName(QStringLiteral("auth-hero-heading"));
    auto *headingColumn = new QVBoxLayout(_heading);
    headingColumn->setContentsMargins(0, 0, 0, 0);
    headingColumn->setSpacing(0);
    _first = new AuthTextLabel(auth_palette::primaryText, _heading);
    _second = new AuthTextLabel(auth_palette::accentRed, _heading);
    headingColumn->addWidget(_first);
    headingColumn->addWidget(_second);
    column->addWidget(_heading);
    column->addSpacing(18);

    _subtitle = new AuthTextLabel(auth_palette::secondaryText, this);
    _subtitle->setObjectName(QStringLiteral("auth-hero-subtitle"));
    _subtitle->setMaxLines(3);
    column->addWidget(_subtitle);
    // Takes the spare height, which keeps the tiles at the bottom.
    column->addStretch(1);

    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    for (const char *icon : {"shield-check-outline", "earth", "lock-outline"}) {
        auto *tile = new FeatureTile(QString::fromLatin1(icon), this);
        _tiles.append(tile);
        // Equal stretch shares the row: a 728 wide panel leaves 728 - 112 - 28 = 588, or 196 for
        // each tile.
        row->addWidget(tile, 1);
    }
    column->addLayout(row);

    _drag = new WindowDragArea(this);
    _drag->setObjectName(QStringLiteral("auth-hero-drag-area"));
    _retranslate();
}

void AuthHeroPanel::_retranslate() {
    const AppLocalizations &texts = AppLocalizations::of(this);
    const bool rtl = auth::isPersian(this);
    for (AuthTextLabel *line : {_first, _second}) {
        line->setTextFont(AppFonts::font(46, QFont::ExtraBold, tracking(-1.4)));
        line->setLineHeight(leading(1.12));
        line->setRightToLeft(rtl);
    }
    _first->setText(texts.pick(kHeroHeadlineFirst));
    _second->setText(texts.pick(kHeroHeadlineSecond));
    _subtitle->setTextFont(AppFonts::font(17, QFont::Normal, tracking(-0.1)));
    _subtitle->setLineHeight(leading(1.5));
    _subtitle->setRightToLeft(rtl);
    _subtitle->setText(texts.pick(kHeroSubtitle));
    const L10nText titles[] = {kTileProtectionTitle, kTileLocationsTitle, kTileNoLogsTitle};
    const L10nText bodies[] = {kTileProtectionText, kTileLocationsText, kTileNoLogsText};
    // Pairs texts with tiles by position in the icon list. A fourth icon needs a fourth title and
    // text, or the index runs past both arrays.
    for (qsizetype i = 0; i < _tiles.size(); ++i)
        _tiles[i]->setTexts(texts.pick(titles[i]), texts.pick(bodies[i]), rtl);
}

void AuthHeroPanel::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
}

// The constructor's texts were chosen before the panel was shown, so they are picked again for the
// place and language it has now.
void AuthHeroPanel::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _retranslate();
}

void AuthHeroPanel::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A 600 wide panel gets a 480 wide strip, and one narrower than 120 gets an empty strip
    // instead of a negative width. The strip is 56 high and the content starts at 120, so it
    // covers no text even though it is raised on top.
    _drag->setGeometry(0, 0, std::max(0, width() - kCaptionReserve), kDragStripHeight);
    _drag->raise();
}
