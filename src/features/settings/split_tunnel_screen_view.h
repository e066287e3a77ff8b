#pragma once

#include "ui/widgets/action_button.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class AppRow;
class HostChip;
class ModeCard;
class QLineEdit;
class QPainter;
class QScrollArea;
class SplitTunnelScreen;

// The widgets of the split-tunnel editor, laid out straight into the screen: the fixed frame is
// built once, the parts that follow the screen's state are filled again whenever it changes. It
// reads the state through the screen's public face and hands every tap back to it.
class SplitTunnelScreenView : public QObject {
    Q_OBJECT
public:
    explicit SplitTunnelScreenView(SplitTunnelScreen &screen);

    // The texts and colours of the fixed frame, then every part that follows the state.
    void retext();
    void refresh();
    void fillBanners();
    void fillApps();
    void paint(QPainter &painter) const;

    QList<AppRow *> appRows() const;
    QList<HostChip *> chips(bool force) const;
    QList<ModeCard *> modeCards() const;
    QStringList shownTexts() const;
    ActionButton *reconnectButton() const { return _reconnectButton; }
    ActionButton *refreshButton() const { return _refreshButton; }
    ActionButton *clearAllButton() const { return _clearAll; }
    ActionButton *addManuallyButton() const { return _addManuallyButton; }
    ActionButton *browseButton() const { return _browseButton; }
    QLineEdit *searchField() const { return _search; }
    QWidget *savingIndicator() const { return _savingIndicator; }
    QLineEdit *hostField(bool force) const { return force ? _forceField : _bypassField; }
    ActionButton *hostAddButton(bool force) const { return force ? _forceAdd : _bypassAdd; }

private:
    void _build();
    void _fillRouting();
    void _fillHosts(bool force);

    SplitTunnelScreen &_screen;
    QScrollArea *_scroll = nullptr;
    QWidget *_banners = nullptr;
    QWidget *_routing = nullptr;
    QWidget *_forceBody = nullptr;
    QWidget *_bypassBody = nullptr;
    QWidget *_appHead = nullptr;
    QWidget *_appList = nullptr;
    QLineEdit *_search = nullptr;
    QLineEdit *_forceField = nullptr;
    QLineEdit *_bypassField = nullptr;
    ActionButton *_forceAdd = nullptr;
    ActionButton *_bypassAdd = nullptr;
    ActionButton *_refreshButton = nullptr;
    QPointer<ActionButton> _reconnectButton;
    QPointer<ActionButton> _clearAll;
    QPointer<QWidget> _savingIndicator;
    ActionButton *_addManuallyButton = nullptr;
    ActionButton *_browseButton = nullptr;
    QList<QWidget *> _titled; // widgets whose texts depend on the language, rebuilt on a change
    QWidget *_header = nullptr;
    QWidget *_footer = nullptr;
};
