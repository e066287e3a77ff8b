#pragma once

#include <QWidget>

class AuthBackdrop;
class AuthGlassCard;
class AuthHeroPanel;
class QLabel;
class QScrollArea;
class WindowDragArea;
class ZelmoLogo;

// The frame of the sign-in pages: the backdrop over the page colour and, above it, the form pane
// (brand row, then the page's form column in a frosted card) alone on narrow windows, or beside
// the marketing panel (5 : 6) from kWideWidth on. The card scrolls (without scroll bars) unless
// the frame is compact and wide. The brand row and the panel's top strip move the window.
class AuthShell : public QWidget {
    Q_OBJECT
public:
    AuthShell(QWidget *formColumn, bool compact, QWidget *parent = nullptr);

    static constexpr int kWideWidth = 980;
    static constexpr int kBrandStripHeight = 72;
    static constexpr int kLogoSize = 38;

    bool wide() const { return width() >= kWideWidth; }
    bool compact() const { return _compact; }
    AuthBackdrop *backdrop() const { return _backdrop; }
    AuthHeroPanel *hero() const { return _hero; }
    AuthGlassCard *card() const { return _card; }
    QWidget *formPane() const { return _formPane; }
    WindowDragArea *brandStrip() const { return _brandStrip; }
    // Null while the card does not scroll.
    QScrollArea *scrollArea() const { return _scroll; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _layOut();
    void _placeCard(bool scrolling);

    bool _compact;
    AuthBackdrop *_backdrop;
    QWidget *_formPane;
    WindowDragArea *_brandStrip;
    ZelmoLogo *_logo;
    QLabel *_brand;
    AuthGlassCard *_card;
    QWidget *_cardHolder;
    QScrollArea *_scroll = nullptr;
    AuthHeroPanel *_hero;
    bool _scrolling = false;
};
