/*
 * Builds the sign-in frame once and places its parts again whenever the size changes. _layOut sets
 * the geometry of the backdrop, form pane and hero panel by hand, while Qt layouts arrange what is
 * inside the pane. _placeCard moves the card holder between the pane itself and a scroll area.
 * _scrolling records which of the two holds it, so _layOut moves it only when that has to change.
 */
#include "features/auth/auth_shell.h"

#include "features/auth/auth_backdrop.h"
#include "features/auth/auth_glass_card.h"
#include "features/auth/auth_hero_panel.h"
#include "features/auth/auth_palette.h"
#include "ui/app_fonts.h"
#include "ui/widgets/window_drag_area.h"
#include "ui/widgets/zelmo_logo.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kPaneMargin = 40;
constexpr int kCardPadding = 28;
constexpr int kCardHolderBottom = 24;

// Runs again on a language change, so the font is asked for anew then.
void setBrandLook(QLabel *brand) {
    brand->setFont(AppFonts::brand(15, QFont::ExtraBold, 2.4));
    QPalette palette = brand->palette();
    palette.setColor(QPalette::WindowText, auth_palette::primaryText());
    brand->setPalette(palette);
}

} // namespace

AuthShell::AuthShell(QWidget *formColumn, bool compact, QWidget *parent)
    : QWidget(parent), _compact(compact) {
    setAutoFillBackground(false);
    // Tells Qt not to erase the area before painting; the backdrop, kept at the full rectangle,
    // has to cover it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _backdrop = new AuthBackdrop(this);
    _hero = new AuthHeroPanel(this);
    _formPane = new QWidget(this);
    _formPane->setObjectName(QStringLiteral("auth-form-pane"));
    _formPane->setAttribute(Qt::WA_TranslucentBackground);

    auto *pane = new QVBoxLayout(_formPane);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(0);

    _brandStrip = new WindowDragArea(_formPane);
    _brandStrip->setObjectName(QStringLiteral("auth-brand-strip"));
    _brandStrip->setFixedHeight(kBrandStripHeight);
    auto *brandRow = new QHBoxLayout(_brandStrip);
    brandRow->setContentsMargins(kPaneMargin, 14, kPaneMargin, 0);
    brandRow->setSpacing(12);
    _logo = new ZelmoLogo(kLogoSize, _brandStrip);
    _logo->setForceDark(true);
    // The logo and the brand text let the mouse through, so a press on them reaches the drag strip
    // beneath.
    _logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    _brand = new QLabel(QStringLiteral("Zelmo VPN").toUpper(), _brandStrip);
    _brand->setTextFormat(Qt::PlainText);
    _brand->setObjectName(QStringLiteral("auth-brand"));
    _brand->setAttribute(Qt::WA_TransparentForMouseEvents);
    setBrandLook(_brand);
    brandRow->addWidget(_logo);
    brandRow->addWidget(_brand);
    brandRow->addStretch(1);
    pane->addWidget(_brandStrip);

    _card = new AuthGlassCard(_backdrop);
    auto *cardLayout = new QVBoxLayout(_card);
    cardLayout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    cardLayout->setSpacing(0);
    formColumn->setParent(_card);
    cardLayout->addWidget(formColumn);

    // Centres the card in what is left of the pane, vertically while there is room. Sideways
    // the margins leave exactly the card's width (see _layOut): a layout asks a horizontally
    // aligned item for its height at the layout's own width, not at the item's, so a card placed
    // by alignment would get the height of a wider card and clip a subtitle that wraps.
    _cardHolder = new QWidget;
    _cardHolder->setAttribute(Qt::WA_TranslucentBackground);
    auto *holder = new QVBoxLayout(_cardHolder);
    holder->setContentsMargins(kPaneMargin, 0, kPaneMargin, kCardHolderBottom);
    holder->addStretch(1);
    holder->addWidget(_card);
    holder->addStretch(1);

    // Does the first placing. _layOut alone would skip it for a compact frame that is already
    // wide, because _scrolling starts as false and would seem to match.
    _placeCard(!(_compact && wide()));
    _layOut();
}

void AuthShell::_placeCard(bool scrolling) {
    auto *pane = static_cast<QVBoxLayout *>(_formPane->layout());
    if (_scroll != nullptr && !scrolling) {
        // Takes the holder, and the card in it, out of the scroll area; otherwise both would be
        // deleted with it.
        _scroll->takeWidget();
        pane->removeWidget(_scroll);
        _scroll->deleteLater();
        // Cleared at once, since the object itself lives on until the event loop deletes it and
        // scrollArea() has to report null from now on.
        _scroll = nullptr;
    } else if (_scroll == nullptr && scrolling) {
        pane->removeWidget(_cardHolder);
    }
    if (scrolling && _scroll == nullptr) {
        _scroll = new QScrollArea(_formPane);
        _scroll->setObjectName(QStringLiteral("auth-form-scroll"));
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The holder is stretched to the viewport, so the card is still centred while there is
        // room and scrolling starts only when it is too tall.
        _scroll->setWidgetResizable(true);
        _scroll->setAttribute(Qt::WA_TranslucentBackground);
        _scroll->viewport()->setAutoFillBackground(false);
        _scroll->viewport()->setAttribute(Qt::WA_TranslucentBackground);
        _scroll->setWidget(_cardHolder);
        pane->addWidget(_scroll, 1);
        // The card's blurred backdrop depends on where it stands.
        connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, _card,
                qOverload<>(&QWidget::update));
    } else if (!scrolling) {
        _cardHolder->setParent(_formPane);
        pane->addWidget(_cardHolder, 1);
        // A change of parent leaves a widget hidden until it is shown again.
        _cardHolder->show();
    }
    _scrolling = scrolling;
}

void AuthShell::_layOut() {
    _backdrop->setGeometry(rect());
    const bool isWide = wide();
    const bool scrolling = !(_compact && isWide);
    if (scrolling != _scrolling)
        _placeCard(scrolling);
    // On wide windows the brand lines up with the card's left edge.
    auto *brandRow = static_cast<QHBoxLayout *>(_brandStrip->layout());
    // The form gets 5 of 11 parts: at a width of 1100 the pane takes 500 and the panel the
    // remaining 600. The panel's width is found by subtraction, so rounding leaves no gap.
    const int paneWidth = isWide ? width() * 5 / 11 : width();
    const int cardWidth = std::min(AuthGlassCard::kMaxWidth, paneWidth - 2 * kPaneMargin);
    const int brandLeft = isWide ? std::max(kPaneMargin, (paneWidth - cardWidth) / 2) : kPaneMargin;
    brandRow->setContentsMargins(brandLeft, 14, kPaneMargin, 0);
    // The card always takes its full width, so its texts wrap at the same place on every page.
    _card->setFixedWidth(std::max(0, cardWidth));
    const int cardLeft = std::max(0, (paneWidth - cardWidth) / 2);
    // The right margin is what remains after the left one, so a spare width of 101 is split into
    // 50 and 51 and the card keeps its exact width.
    _cardHolder->layout()->setContentsMargins(cardLeft, 0, std::max(0, paneWidth - cardWidth - cardLeft),
                                              kCardHolderBottom);
    if (isWide) {
        _formPane->setGeometry(0, 0, paneWidth, height());
        _hero->setGeometry(paneWidth, 0, width() - paneWidth, height());
        _hero->show();
    } else {
        _formPane->setGeometry(rect());
        _hero->hide();
    }
    // Keeps the order from the bottom up: backdrop, panel, form pane.
    _hero->raise();
    _formPane->raise();
}

void AuthShell::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _layOut();
}

void AuthShell::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        setBrandLook(_brand);
}
