/*
 * Shows the server drawer: search, two actions, the progress of a check, tabs and a virtual list.
 * The owner's state arrives through setInput, which picks the cheapest way to show it: repaint
 * changed rows, move a few rows by latency, or rebuild the list. The search text, the tab and the
 * sort switch are the drawer's own, while taps on servers and actions go out as callbacks. _shown
 * maps rows to places in the servers input, and _positionOfId with _rowOfPosition lead back; they
 * must change together. ServerRows reads rows through these maps when the list asks.
 */
#include "features/home/widgets/locations_view.h"

#include "core/common/bidi_text.h"
#include "features/home/widgets/server_list_item.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/locations_texts.h"
#include "ui/theme_scope.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/hover_animation.h"
#include "ui/widgets/selection_fade.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/square_close_button.h"
#include "ui/widgets/text_block.h"
#include "ui/widgets/virtual_list.h"
#include "ui/widgets/window_chrome.h"

#include <QDateTime>
#include <QEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <limits>

using namespace locations_texts;

namespace {

constexpr int kPad = 22;

// Falls back to English when no locale controller is found for the widget.
QString languageOf(const QWidget *w) {
    const LocaleController *locale = ThemeScope::localeOf(w);
    return locale ? locale->locale() : QStringLiteral("en");
}

QLocale localeFor(const QString &languageCode) {
    return QLocale(languageCode == QLatin1String("fa") ? QStringLiteral("fa_IR") : QStringLiteral("en_US"));
}

// The progress of a running check: label, Cancel and a thin bar.
class ProgressPanel : public QWidget {
public:
    // The panel keeps no copy of the input: it reads the view's current one whenever it paints or
    // compares.
    ProgressPanel(LocationsView *view, QWidget *parent) : QWidget(parent), _view(view) {
        _sweep.setStartValue(0.0);
        _sweep.setEndValue(1.0);
        _sweep.setDuration(1300);
        _sweep.setLoopCount(-1);
        // Only the indeterminate bar moves with it; a counted bar moves with the results.
        connect(&_sweep, &QVariantAnimation::valueChanged, this, [this] {
            // The band is one pixel larger than the bar on each side, to take in its antialiased
            // edges.
            if (_view->input().checkTotal < 1)
                update(barBox().toAlignedRect().adjusted(-1, -1, 1, 1));
        });
        setFixedHeight(58);
        setObjectName(QStringLiteral("locations-progress"));
    }

    // Repaints what it shows when that has changed since it was painted: the label, the bar, or
    // both, and never Cancel beside them, whose icon is dear to paint on every result of a sweep.
    void refresh() {
        // Compares with what was last painted, not with the last input, so inputs that come and go
        // between two paints cost nothing extra.
        const auto now = shown();
        if (now.first != _painted.first)
            update(labelBox().toAlignedRect());
        if (now.second != _painted.second)
            update(barBox().toAlignedRect().adjusted(-1, -1, 1, 1));
    }

protected:
    // The indeterminate bar moves only while the panel is shown: the drawer stays open for long.
    void showEvent(QShowEvent *) override { _sweep.start(); }
    void hideEvent(QHideEvent *) override { _sweep.stop(); }
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = AppPalette::current();
        const LocationsInput &in = _view->input();
        // Recorded on painting, because refresh relies on it to know what is on the screen.
        _painted = shown();
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(box, palette.surface);
        painter.setPen(QPen(palette.outline, 1));
        painter.drawPath(box);
        const QString label = LocationsView::progressLabel(in, languageOf(this));
        TextBlock text{label, AppFonts::font(12.5, QFont::Medium), 1, hasArabicScript(label)};
        text.paint(painter, labelBox(), palette.secondaryText);
        const QRectF bar = barBox();
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(palette.mutedText, 0.2));
        painter.drawRoundedRect(bar, 2, 2);
        painter.setBrush(accentRed());
        if (in.checkTotal < 1) {
            const double t = _sweep.currentValue().toDouble();
            const double w = bar.width() * 0.3;
            // The piece starts just outside the left end and leaves at the right. For a bar of 100
            // it is 30 wide and runs from -30 to 100, standing at 35 halfway; the intersection
            // cuts off what lies outside the bar.
            const double x = bar.left() - w + (bar.width() + w) * t;
            const QRectF piece = QRectF(x, bar.top(), w, bar.height()).intersected(bar);
            painter.drawRoundedRect(piece, 2, 2);
        } else {
            // The total is at least 1 in this branch, so the range is valid and the division has
            // no zero. A position beyond the total fills the bar and no more: 7 of 20 fills 0.35
            // of it, 25 of 20 all of it.
            const double fraction = std::clamp(in.progressPosition, 0, in.checkTotal) / double(in.checkTotal);
            painter.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * fraction, bar.height()), 2,
                                    2);
        }
    }

private:
    // The 130 pixels left free belong to the Cancel button at the right end of the panel.
    QRectF labelBox() const { return {14, 10, double(width() - 130), 20}; }
    QRectF barBox() const { return {14, double(height() - 16), double(width() - 28), 4}; }
    // The label and how far the bar reaches.
    std::pair<QString, std::pair<int, int>> shown() const {
        // The two halves are compared separately in refresh: the first stands for the label's
        // area, the second for the bar's.
        const LocationsInput &in = _view->input();
        return {LocationsView::progressLabel(in, languageOf(this)), {in.progressPosition, in.checkTotal}};
    }

    LocationsView *_view;
    QVariantAnimation _sweep;
    std::pair<QString, std::pair<int, int>> _painted;
};

// The times of the last services update and ping check.
class ActivityPanel : public QWidget {
public:
    ActivityPanel(LocationsView *view, QWidget *parent) : QWidget(parent), _view(view) { setFixedHeight(60); }

    // Repaints when one of the two times reads otherwise than when it was painted (a new check,
    // or the day has turned).
    void refresh() {
        if (_painted != shown(QDateTime::currentDateTime()))
            update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = AppPalette::current();
        const AppLocalizations &l = AppLocalizations::of(this);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(box, palette.surface);
        painter.setPen(QPen(palette.outline, 1));
        painter.drawPath(box);
        painter.drawLine(QPointF(width() / 2.0, 12), QPointF(width() / 2.0, height() - 12));
        // One reading of the clock serves both halves and the remembered texts, so midnight
        // passing during a paint cannot make them disagree.
        const QDateTime now = QDateTime::currentDateTime();
        _painted = shown(now);
        const auto half = [&](double left, const QString &icon, const QString &label,
                              const std::optional<DateTime> &time) {
            // Draws one half, starting at left. The text begins 38 in, after the icon, and stops
            // 10 before the end of its half.
            const double w = width() / 2.0;
            AppIcon::paint(painter, QRectF(left + 12, height() / 2.0 - 9, 18, 18), icon, accentRed());
            TextBlock title{label, AppFonts::font(11.5), 1, hasArabicScript(label)};
            title.paint(painter, QRectF(left + 38, 12, w - 48, 17), palette.mutedText);
            const QString when = LocationsView::formatActivityTime(time, languageOf(this), now);
            TextBlock value{when, AppFonts::font(13, QFont::DemiBold), 1, hasArabicScript(when)};
            value.paint(painter, QRectF(left + 38, 30, w - 48, 19), palette.primaryText);
        };
        half(0, QStringLiteral("refresh"), l.pick(kLastServicesUpdate), _view->input().lastServicesUpdate);
        half(width() / 2.0, QStringLiteral("speedometer"), l.pick(kLastPingCheck),
             _view->input().lastPingCheck);
    }

private:
    // The formatted texts are compared instead of the times, since the same time reads differently
    // once its day is over.
    std::pair<QString, QString> shown(const QDateTime &now) const {
        const QString language = languageOf(this);
        return {LocationsView::formatActivityTime(_view->input().lastServicesUpdate, language, now),
                LocationsView::formatActivityTime(_view->input().lastPingCheck, language, now)};
    }

    LocationsView *_view;
    std::pair<QString, QString> _painted;
};

// The tab row: "All Locations", "Favorites", then the fastest-first switch at the end.
class TabRow : public QWidget, public AccessibleControl {
public:
    TabRow(LocationsView *view, QWidget *parent)
        : QWidget(parent), AccessibleControl(this, QAccessible::PageTabList), _view(view),
          _anim(new QVariantAnimation(this)) {
        setObjectName(QStringLiteral("locations-tabs"));
        setFixedHeight(36);
        setCursor(Qt::PointingHandCursor);
        _anim->setObjectName(QStringLiteral("locations-tabs-animation"));
        _anim->setDuration(140);
        _anim->setStartValue(0.0);
        _anim->setEndValue(1.0);
        connect(_anim, &QVariantAnimation::valueChanged, this, [this] { update(); });
        // Both looks start equal, so the first paint shows the current choice without a glide.
        _to = _targets();
        _from = _to;
    }
    // The one source for a tab's box: painting, taps and assistive technology all use it. The
    // width comes from a fixed DemiBold measure although the painted weight varies, so the tabs do
    // not shift when the selection moves.
    QRect tab(int index) const {
        const AppLocalizations &l = AppLocalizations::of(this);
        const QFontMetrics m(AppFonts::font(13, QFont::DemiBold));
        const int w0 = m.horizontalAdvance(l.pick(kAllLocations)) + 28;
        const int w1 = m.horizontalAdvance(l.pick(kFavorites)) + 28;
        return index == 0 ? QRect(0, 0, w0, height()) : QRect(w0 + 8, 0, w1, height());
    }
    // A square at the right end, as wide as the row is high.
    QRect sortButton() const { return {width() - height(), 0, height(), height()}; }
    // A tab or the switch changed: each glides from how it looks now to its new look.
    void changed() {
        // The present look has to be taken first: _amount reads the old target and the running
        // animation, and treats a stopped one as finished. Changed back when a tab is at 0.5, it
        // glides from 0.5 instead of jumping.
        for (size_t i = 0; i < _from.size(); ++i)
            _from[i] = _amount(i);
        _to = _targets();
        _anim->stop();
        _anim->start();
        accessibleChanged();
    }
    // The row as a whole has nothing to press; its three items are pressed through
    // accessiblePressItem.
    bool accessiblePress() override { return false; }
    // The two tabs, then the sort switch.
    QList<AccessibleItem> accessibleItems() const override {
        const AppLocalizations &l = AppLocalizations::of(this);
        QList<AccessibleItem> items;
        for (int i = 0; i < 2; ++i) {
            AccessibleItem item{
                QAccessible::PageTab, l.pick(i == 0 ? kAllLocations : kFavorites), {}, tab(i)};
            item.state.selectable = true;
            // One comparison serves both tabs: the second is selected while only favourites are
            // shown, the first while they are not.
            item.state.selected = (i == 1) == _view->favouritesOnly();
            items.append(item);
        }
        AccessibleItem sort{QAccessible::CheckBox, l.pick(kFastestFirst), {}, sortButton()};
        sort.state.checkable = true;
        sort.state.checked = _view->fastestFirst();
        items.append(sort);
        return items;
    }
    // The indices follow the order of accessibleItems: two tabs, then the switch. Any other index
    // does nothing and returns false.
    bool accessiblePressItem(int index) override {
        if (index == 0 || index == 1)
            _view->setFavouritesOnly(index == 1);
        else if (index == 2)
            _view->setFastestFirst(!_view->fastestFirst());
        return index >= 0 && index <= 2;
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = AppPalette::current();
        const AppLocalizations &l = AppLocalizations::of(this);
        // on: 0 for the plain look, 1 for the selected one, between while the change animates.
        const auto chip = [&](QRectF box, double on) {
            painter.setPen(QPen(blend(palette.outline, accentRed(), on), 1));
            painter.setBrush(withAlpha(accentSoft(), accentSoft().alphaF() * on));
            painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        };
        for (int i = 0; i < 2; ++i) {
            const double on = _amount(static_cast<size_t>(i));
            chip(tab(i), on);
            // The weight cannot be blended like the colours, so it changes over halfway through
            // the glide.
            painter.setFont(AppFonts::font(13, on >= 0.5 ? QFont::Bold : QFont::Medium));
            painter.setPen(blend(palette.secondaryText, accentRed(), on));
            painter.drawText(tab(i), Qt::AlignCenter, l.pick(i == 0 ? kAllLocations : kFavorites));
        }
        const double sortOn = _amount(2);
        chip(sortButton(), sortOn);
        AppIcon::paint(painter, QRectF(sortButton()).adjusted(9, 9, -9, -9), QStringLiteral("sort"),
                       blend(palette.mutedText, accentRed(), sortOn));
    }
    // Acts on where the button is let go. The gap of 8 between the tabs and the free space before
    // the sort button do nothing.
    void mouseReleaseEvent(QMouseEvent *event) override {
        const QPoint p = event->position().toPoint();
        if (tab(0).contains(p))
            _view->setFavouritesOnly(false);
        else if (tab(1).contains(p))
            _view->setFavouritesOnly(true);
        else if (sortButton().contains(p))
            _view->setFastestFirst(!_view->fastestFirst());
    }
    // The tooltip is set just before the base class handles the event, so it fits the place under
    // the pointer. Outside the sort button it is emptied, or the last text would show over the
    // tabs too.
    bool event(QEvent *event) override {
        if (event->type() == QEvent::ToolTip) {
            if (sortButton().contains(mapFromGlobal(QCursor::pos())))
                setToolTip(AppLocalizations::of(this).pick(kFastestFirst));
            else
                setToolTip(QString());
        }
        return QWidget::event(event);
    }

private:
    // The "All Locations" tab, the "Favorites" tab and the fastest-first switch, 1 when selected.
    using Looks = std::array<double, 3>;
    // The order of the three values is the index used by _amount and by paintEvent.
    Looks _targets() const {
        const bool favourites = _view->favouritesOnly();
        return {favourites ? 0.0 : 1.0, favourites ? 1.0 : 0.0, _view->fastestFirst() ? 1.0 : 0.0};
    }
    double _amount(size_t index) const {
        // A stopped animation counts as complete, which covers both the time before the first
        // change and the time after a glide.
        const double t =
            _anim->state() == QAbstractAnimation::Stopped ? 1.0 : _anim->currentValue().toDouble();
        return _from[index] + (_to[index] - _from[index]) * t;
    }

    LocationsView *_view;
    QVariantAnimation *_anim;
    Looks _from{};
    Looks _to{};
};

// The search field's frame with the magnifier.
class SearchFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = AppPalette::current();
        painter.setPen(QPen(palette.outline, 1));
        painter.setBrush(palette.surface);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        // The magnifier ends at 32, and _layout starts the text field at 40 in this frame.
        AppIcon::paint(painter, QRectF(14, height() / 2.0 - 9, 18, 18), QStringLiteral("magnify"),
                       palette.mutedText);
    }
};

// Its name is its tooltip.
class ClearButton : public QWidget, public AccessibleControl {
public:
    ClearButton(std::function<void()> action, QWidget *parent)
        : QWidget(parent), AccessibleControl(this, QAccessible::Button), _action(std::move(action)) {
        setFixedSize(26, 26);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        AppIcon::paint(painter, QRectF(rect()).adjusted(5, 5, -5, -5), QStringLiteral("close"),
                       AppPalette::current().mutedText);
    }
    // The action is called without a check, so it must not be empty.
    void mouseReleaseEvent(QMouseEvent *) override { _action(); }
    bool accessiblePress() override {
        _action();
        return true;
    }

private:
    std::function<void()> _action;
};

// The drawer's rows, read from the drawer's input at the moment they are painted or asked about.
class ServerRows : public VirtualListDelegate {
public:
    explicit ServerRows(LocationsView *view) : _view(view) {}
    // The list takes ownership of this delegate when it is constructed, so the pointer back can be
    // set only afterwards. It has to be set before the first paint or refreshChanged, as both use
    // it.
    void setList(VirtualList *list) { _list = list; }

    int count() const override { return _view->rowCount(); }
    int height(int, int) const override { return ServerListItem::kHeight; }
    bool paint(QPainter &painter, int index, const QRect &box, const ItemState &state) const override {
        ServerListItem::Look look;
        look.hover = state.hover;
        // Part 0 is the row itself and part 1 its star, here and in the methods below.
        look.rowFocused = state.focusedPart == 0;
        look.starFocused = state.focusedPart == 1;
        look.clockMs = state.clockMs;
        ServerListItem::Input row = _view->rowInput(index);
        look.selection = _view->selectionAmount(row.server.id);
        const bool moves = ServerListItem::paint(painter, box, row, look, _list->viewport());
        // Kept only after painting, because the row is moved into the store. refreshChanged
        // compares against this copy.
        _painted.insert(index, std::move(row));
        return moves;
    }
    // The rows were replaced: what was painted says nothing about them.
    void forgetPainted() { _painted.clear(); }
    // Repaints the rows in view that the drawer's input now shows otherwise than when they were
    // painted, and nothing else: a sweep's result changes one row, a tick of the clock none.
    void refreshChanged() {
        const auto [first, last] = _list->visibleRange();
        for (auto it = _painted.begin(); it != _painted.end();) {
            // Rows scrolled out of view are dropped from the store, which therefore stays about as
            // large as the view.
            if (it.key() < first || it.key() > last)
                it = _painted.erase(it);
            else
                ++it;
        }
        // The check on row keeps a negative start from being used as an index.
        for (int row = first; row >= 0 && row <= last; ++row) {
            // A row in view with no record has not been painted since the last rebuild, so it is
            // refreshed as well.
            const auto painted = _painted.constFind(row);
            if (painted == _painted.cend() || !(*painted == _view->rowInput(row)))
                _list->refreshItem(row);
        }
    }
    // Counts the star alone; the row itself is part 0.
    int partCount(int) const override { return 1; }
    QRect partRect(int, int, const QRect &box) const override { return ServerListItem::starRect(box); }
    // A row is its server: the keyboard's place and a screen reader's stay on it as rows move.
    bool keyed() const override { return true; }
    // The server's id, and -1 for a row that does not exist. indexOfKey is the way back and gives
    // -1 for a server that is not shown.
    qint64 key(int index) const override { return _view->serverIdAt(index); }
    int indexOfKey(qint64 key) const override { return _view->rowOf(key); }
    // Both paths only ask the view, which calls the owner. The row changes when the new input
    // arrives.
    void press(int index, int part) override {
        if (part == 1)
            _view->toggleRowFavourite(index);
        else
            _view->selectRow(index);
    }
    QAccessible::Role role(int part) const override {
        return part == 1 ? QAccessible::CheckBox : QAccessible::ListItem;
    }
    // The star is named by what it does and the row by its country, which is cleaned to one line
    // before it is spoken.
    QString name(int index, int part) const override {
        if (part == 1)
            return AppLocalizations::of(_view).pick(kFavourite);
        return BidiText::oneLine(_view->rowInput(index).server.country);
    }
    // The spoken description is the same ping text the row item provides; the star has none.
    QString description(int index, int part) const override {
        return part == 0 ? ServerListItem::pingText(_view->rowInput(index)) : QString();
    }
    QAccessible::State state(int index, int part) const override {
        const ServerListItem::Input row = _view->rowInput(index);
        QAccessible::State s;
        if (part == 1) {
            s.checkable = true;
            s.checked = row.favourite;
        } else {
            s.selected = row.selected;
            s.busy = row.measuring;
        }
        return s;
    }

private:
    LocationsView *_view;
    VirtualList *_list = nullptr;
    mutable QHash<int, ServerListItem::Input> _painted;
};

// The cast holds because the constructor gives this list a ServerRows. It would not be valid for a
// list with another delegate.
ServerRows &rowsOf(VirtualList *list) {
    return static_cast<ServerRows &>(list->delegate());
}

} // namespace

DrawerAction::DrawerAction(QString icon, QWidget *parent)
    : HoverRow(QAccessible::Button, 0, parent), _icon(std::move(icon)) {
    setFixedHeight(42);
    // The spinner's turn runs from 0 to 1 and repeats until setState stops it.
    _spin.setStartValue(0.0);
    _spin.setEndValue(1.0);
    _spin.setDuration(1400);
    _spin.setLoopCount(-1);
    connect(&_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void DrawerAction::setLabel(QString label) {
    _label = std::move(label);
    update();
    accessibleChanged();
}

// ownRunning means this button's own job is running, otherRunning that of the button beside it.
void DrawerAction::setState(bool ownRunning, bool otherRunning) {
    // The drawer hands its state on at every change of the home screen (each second while
    // connected): only a new state repaints.
    if (ownRunning == _own && otherRunning == _other)
        return;
    _own = ownRunning;
    _other = otherRunning;
    // Asked once both flags are stored, so the cursor follows the new state.
    setCursor(acceptsTaps() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The animation runs only while the button's own job does; otherwise it would repaint an idle
    // button without end.
    _own ? _spin.start() : _spin.stop();
    update();
    accessibleChanged();
}

QAccessible::State DrawerAction::accessibleState() const {
    QAccessible::State state;
    state.busy = _own;
    state.disabled = greyed();
    return state;
}

void DrawerAction::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    const bool grey = greyed();
    const QColor ink = grey ? palette.mutedText : accentRed();
    painter.setPen(QPen(grey ? palette.outline : withAlpha(accentRed(), 0.55), 1));
    painter.setBrush(grey ? withAlpha(palette.mutedText, 0.08) : accentSoft());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
    const QFont font = AppFonts::font(13, QFont::DemiBold);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(_label);
    // Icon (18), gap (8) and label are centred as one group. In a button of 200 with a label of
    // 100, the icon starts at 37 and the text at 63.
    const double x = (width() - textWidth - 26) / 2;
    const QRectF iconBox(x, height() / 2.0 - 9, 18, 18);
    // The running job's arc takes the icon's place, drawn slightly smaller to leave room for its
    // stroke, so the label does not move.
    if (_own)
        paintSpinnerArc(painter, iconBox.adjusted(1.5, 1.5, -1.5, -1.5), ink, 2,
                        _spin.currentValue().toDouble());
    else
        AppIcon::paint(painter, iconBox, _icon, ink);
    painter.setFont(font);
    painter.setPen(grey ? palette.mutedText : palette.primaryText);
    painter.drawText(QRectF(x + 26, 0, textWidth + 2, height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::AlignAbsolute, _label);
}

namespace {

// The largest int, so that servers without a latency sort behind all those that have a smaller
// one.
constexpr int kUnknownLatency = std::numeric_limits<int>::max();

// An entry that holds no number gets the same key as a server with no entry at all.
int keyOf(const std::optional<int> &latency) {
    return latency.value_or(kUnknownLatency);
}

// Fastest first sorts by this, servers without a latency last; equal ones keep their order.
int sortKey(const LocationsInput &input, int position) {
    const auto it = input.latencies().find(input.servers[position].id);
    return it == input.latencies().end() ? kUnknownLatency : keyOf(it->second);
}

// More latencies changed at once than this (stored results replaced, say): a new sort is cheaper
// than moving each row.
constexpr size_t kMostMoves = 32;

} // namespace

// The servers themselves, in the order filteredPositions gives; the drawer works with the
// positions instead.
QList<Server> LocationsView::filtered(const LocationsInput &input, const QString &query, bool favouritesOnly,
                                      bool fastestFirst) {
    QList<Server> result;
    for (const int position : filteredPositions(input, query, favouritesOnly, fastestFirst))
        result.append(input.servers[position]);
    return result;
}

// Returns places in input.servers, not copies, in the order the rows are to appear. An empty query
// lets all servers through; otherwise the country must contain it, whatever the case of the
// letters.
std::vector<int> LocationsView::filteredPositions(const LocationsInput &input, const QString &query,
                                                  bool favouritesOnly, bool fastestFirst) {
    std::vector<int> result;
    result.reserve(size_t(input.servers.size()));
    const QString needle = query.toLower();
    for (qsizetype i = 0; i < input.servers.size(); ++i) {
        const Server &server = input.servers[i];
        if (favouritesOnly && !input.favourites.contains(server.id))
            continue;
        if (!needle.isEmpty() && !server.country.toLower().contains(needle))
            continue;
        result.push_back(int(i));
    }
    if (fastestFirst) {
        // One look-up per server, then a sort of plain numbers: servers without a latency last.
        std::vector<std::pair<int, int>> keyed;
        keyed.reserve(result.size());
        for (const int position : result)
            keyed.emplace_back(sortKey(input, position), position);
        // Stable, so servers with equal latency stay in input order. With latencies 80, none and
        // 30 the result is positions 2, 0, 1. _moveChangedRows relies on exactly this order.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (size_t i = 0; i < keyed.size(); ++i)
            result[i] = keyed[i].second;
    }
    return result;
}

// The caller passes the present moment, so both halves of a paint can share one and the result
// depends on the arguments alone.
QString LocationsView::formatActivityTime(const std::optional<DateTime> &time, const QString &languageCode,
                                          const QDateTime &now) {
    if (!time)
        return QString::fromUtf16(languageCode == QLatin1String("fa") ? kNever.fa : kNever.en);
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(time->millisecondsSinceEpoch()).toLocalTime();
    // Both dates are taken in local time, so today means the user's day. A time of today shows
    // hours and minutes; any other day, earlier or later, gets its date in front.
    const bool today = local.date() == now.toLocalTime().date();
    return localeFor(languageCode)
        .toString(local, today ? QStringLiteral("HH:mm") : QStringLiteral("yyyy/MM/dd HH:mm"));
}

QString LocationsView::progressLabel(const LocationsInput &input, const QString &languageCode) {
    const bool fa = languageCode == QLatin1String("fa");
    const auto pick = [fa](const L10nText &t) { return QString::fromUtf16(fa ? t.fa : t.en); };
    // Stopping goes before the count: once Cancel has been accepted, the label no longer reports
    // numbers even if the total is known.
    if (input.stopping)
        return pick(kStopping);
    // A total of 0 means it is not known yet. The position is held within the total, so 23 of 20
    // reads as 20.
    if (input.checkTotal != 0)
        return QString::number(std::clamp(input.progressPosition, 0, input.checkTotal)) + pick(kOf) +
               QString::number(input.checkTotal) + pick(kServers);
    return pick(kPreparing);
}

LocationsView::LocationsView(LocationsInput input, LocationsActions actions, QWidget *parent)
    : SlideOverLayer(kDrawerWidth, 0.45, actions.close, parent), _input(std::move(input)),
      _actions(std::move(actions)) {
    setObjectName(QStringLiteral("locations-view"));
    // Repaints a server's row while its selection fades in or out.
    _selectionFade = new SelectionFade(
        150, QStringLiteral("locations-selection-fade"),
        [this](qint64 id) {
            // Both checks are needed: moveTo is called below before the list exists, and a fading
            // server may be hidden by the filter, in which case rowOf gives -1.
            if (_list && rowOf(id) >= 0)
                _list->refreshItem(rowOf(id));
        },
        this);
    _selectionFade->moveTo(_input.selected ? std::optional(_input.selected->id) : std::nullopt);
    auto *drawer = new SlideOverSurface([this](QPainter &painter) {
        const AppPalette &palette = AppPalette::current();
        const AppLocalizations &l = AppLocalizations::of(this);
        const QRectF globe(kPad, 22, 34, 34);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accentSoft());
        painter.drawRoundedRect(globe, 10, 10);
        AppIcon::paint(painter, globe.adjusted(8, 8, -8, -8), QStringLiteral("earth"), accentRed());
        const QString title = l.pick(kTitle);
        TextBlock heading{title, AppFonts::font(20, QFont::Bold), 1, hasArabicScript(title)};
        heading.paint(painter, QRectF(globe.right() + 12, 24, 300, 30), palette.primaryText);
        // The empty message is painted on the drawer in the place of the list, which _rebuildList
        // hides whenever there is such a message.
        if (!_emptyText.isEmpty() && !_input.loading) {
            painter.setFont(AppFonts::font(14, QFont::Medium));
            painter.setPen(palette.mutedText);
            painter.drawText(_list->geometry(), Qt::AlignCenter, _emptyText);
        }
    });
    // The children below are placed in _layout, which runs only once the panel is set.
    QWidget *surface = drawer;
    _closeButton = new SquareCloseButton(surface);
    connect(_closeButton, &SquareCloseButton::clicked, this, &LocationsView::_close);

    auto *searchFrame = new SearchFrame(surface);
    searchFrame->setObjectName(QStringLiteral("locations-search"));
    _search = new QLineEdit(searchFrame);
    _search->setFrame(false);
    _search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    _clear = new ClearButton([this] { _search->clear(); }, searchFrame);
    _clear->hide();
    // Typing and the clear button both end here, because clearing the field also changes its text.
    // The query must be stored before the list is rebuilt with it.
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        _query = text;
        _clear->setVisible(!text.isEmpty());
        _rebuildList();
    });

    _update = new DrawerAction(QStringLiteral("refresh"), surface);
    _ping = new DrawerAction(QStringLiteral("speedometer"), surface);
    connect(_update, &DrawerAction::clicked, this, [this] {
        if (_actions.updateServices)
            _actions.updateServices();
    });
    connect(_ping, &DrawerAction::clicked, this, [this] {
        if (_actions.checkPing)
            _actions.checkPing();
    });
    _progress = new ProgressPanel(this, surface);
    // A child of the progress panel, so it appears and disappears with it.
    _cancel = new ActionButton(QStringLiteral("close"), QString(), ActionButton::Style::text, _progress);
    connect(_cancel, &ActionButton::clicked, this, [this] {
        if (_actions.cancelCheck)
            _actions.cancelCheck();
    });
    _activity = new ActivityPanel(this, surface);
    _tabs = new TabRow(this, surface);

    // The raw pointer is taken before ownership passes to the list, since the delegate still has
    // to be told its list afterwards.
    auto rows = std::make_unique<ServerRows>(this);
    ServerRows *rowsDelegate = rows.get();
    _list = new VirtualList(std::move(rows), 2, surface);
    _list->setObjectName(QStringLiteral("locations-list"));
    // The panel shows only its own colour under the rows.
    _list->setBackground([] { return AppPalette::current().windowBackground; });
    rowsDelegate->setList(_list);
    _spinner = new Spinner([] { return accentRed(); }, 3, surface);
    _spinner->setFixedSize(32, 32);
    _quick =
        new ActionButton(QStringLiteral("lightning-bolt"), QString(), ActionButton::Style::filled, surface);
    connect(_quick, &ActionButton::clicked, this, [this] {
        if (_actions.quickConnect)
            _actions.quickConnect();
    });

    // Comes after all children are made, because the layout touches each of them. _refresh then
    // fills in labels, state and rows and places everything.
    setPanel(drawer);
    _refresh();
}

LocationsView::~LocationsView() = default;

double LocationsView::selectionAmount(qint64 serverId) const {
    return _selectionFade->amount(serverId);
}

// Gathers all that a row shows from the current input. A row out of range gives a default item, so
// a late question from the list does no harm.
ServerListItem::Input LocationsView::rowInput(int row) const {
    ServerListItem::Input item;
    if (row < 0 || row >= rowCount())
        return item;
    const Server &server = _input.servers[_shown[size_t(row)]];
    item.server = server;
    item.selected = _input.selected && _input.selected->id == server.id;
    item.favourite = _input.favourites.contains(server.id);
    const auto ping = _input.latencies().find(server.id);
    // Measured says there is an entry for the server; the entry may still hold no latency. The two
    // fields together tell a server not checked yet from one checked without a number.
    item.measured = ping != _input.latencies().end();
    item.latency = item.measured ? ping->second : std::nullopt;
    item.measuring = _input.measuringId && *_input.measuringId == server.id;
    return item;
}

// -1 stands for no server, for a row out of range.
qint64 LocationsView::serverIdAt(int row) const {
    return row >= 0 && row < rowCount() ? _input.servers[_shown[size_t(row)]].id : -1;
}

// Goes from id to place in the input and from there to the row. -1 covers both an unknown server
// and one the filter hides.
int LocationsView::rowOf(qint64 serverId) const {
    const int position = _positionOfId.value(serverId, -1);
    return position < 0 ? -1 : _rowOfPosition[size_t(position)];
}

// The row is turned into its server at the moment of the tap. The selection itself changes when
// the owner sends a new input.
void LocationsView::selectRow(int row) {
    if (row >= 0 && row < rowCount() && _actions.selectServer)
        _actions.selectServer(_input.servers[_shown[size_t(row)]]);
}

void LocationsView::toggleRowFavourite(int row) {
    if (row >= 0 && row < rowCount() && _actions.toggleFavourite)
        _actions.toggleFavourite(_input.servers[_shown[size_t(row)]].id);
}

// Only what the input changes is redone: a new latency, a tick of the home screen's clock or a
// step of a sweep repaints the rows in view; the rows are filtered again only when what they are
// filtered and sorted by has changed.
void LocationsView::setInput(LocationsInput input) {
    // The old input is kept for the comparisons below, while all methods called from here on read
    // the new one.
    LocationsInput before = std::exchange(_input, std::move(input));
    _selectionFade->moveTo(_input.selected ? std::optional(_input.selected->id) : std::nullopt);
    // Lists that share their data are equal without looking, which spares comparing all servers on
    // inputs that did not touch them.
    const bool serversChanged =
        !_input.servers.isSharedWith(before.servers) && _input.servers != before.servers;
    // Favourites count only while the list is limited to them, and latencies only while the
    // fastest are first. In other cases they change how a row looks but not which rows there are
    // or their order.
    const bool refilter =
        serversChanged || _input.loading != before.loading ||
        (_favouritesOnly && _input.favourites != before.favourites) ||
        (_fastestFirst && (_input.livePings != before.livePings ||
                           _input.pingsRevision != before.pingsRevision || _input.pings != before.pings));
    // Only latencies changed while the fastest are first: the servers whose latency changed move.
    const bool onlyResorted = refilter && _fastestFirst && !serversChanged &&
                              _input.loading == before.loading &&
                              !(_favouritesOnly && _input.favourites != before.favourites);
    // Runs before the list is touched, because it may show or hide the progress panel and so move
    // the list.
    _applyState();
    // The servers are the same in this case, so the id and position maps are still valid for
    // moving rows. When too many have changed the call returns false, and the next branch rebuilds
    // the list.
    if (onlyResorted && _moveChangedRows()) {
        rowsOf(_list).refreshChanged();
        _announceChanges(before);
    } else if (refilter) {
        _rebuildList();
    } else {
        rowsOf(_list).refreshChanged();
        _announceChanges(before);
    }
}

// Tells assistive technology what changed in rows that stay in place; skipped at once when none is
// listening. After a rebuild it is not called, as the list has been reset.
void LocationsView::_announceChanges(const LocationsInput &before) {
    if (!QAccessible::isActive())
        return;
    const auto selectedId = [](const LocationsInput &in) {
        return in.selected ? std::optional<qint64>(in.selected->id) : std::nullopt;
    };
    // Both rows are reported, the one that lost the selection and the one that gained it. A row
    // hidden by the filter is passed over.
    if (selectedId(before) != selectedId(_input)) {
        QAccessible::State selected;
        selected.selected = true;
        for (const std::optional<qint64> &id : {selectedId(before), selectedId(_input)})
            if (id && rowOf(*id) >= 0)
                _list->notifyStateChanged(rowOf(*id), 0, selected);
    }
    if (_input.favourites != before.favourites) {
        QAccessible::State checked;
        checked.checked = true;
        // Reports the servers in one set that are missing from the other, on the star's part.
        // Called both ways round, it covers additions and removals: from {1, 2} to {2, 3} it
        // reports 3, then 1.
        const auto announce = [&](const QSet<qint64> &from, const QSet<qint64> &without) {
            for (const qint64 id : from)
                if (!without.contains(id) && rowOf(id) >= 0)
                    _list->notifyStateChanged(rowOf(id), 1, checked);
        };
        announce(_input.favourites, before.favourites);
        announce(before.favourites, _input.favourites);
    }
}

void LocationsView::setFavouritesOnly(bool on) {
    // The flag has to be set before the tabs are told, since they read their new look from the
    // view.
    _favouritesOnly = on;
    static_cast<TabRow *>(_tabs)->changed();
    _rebuildList();
}

void LocationsView::setFastestFirst(bool on) {
    // As with the favourites, stored first because the tab row and the rebuild both read it.
    _fastestFirst = on;
    static_cast<TabRow *>(_tabs)->changed();
    _rebuildList();
}

// Renews all that depends on language or palette, then state, rows and places. The labels come
// before the layout because the Cancel button's width is taken from its size hint.
void LocationsView::_refresh() {
    const AppLocalizations &l = AppLocalizations::of(this);
    _search->setPlaceholderText(l.pick(kSearchHint));
    _search->setAccessibleName(l.pick(kSearchHint));
    _search->setFont(AppFonts::font(14));
    _search->setLayoutDirection(l.isPersian() ? Qt::RightToLeft : Qt::LeftToRight);
    // Without AlignAbsolute the right-to-left direction set for Persian would mirror this to the
    // right edge.
    _search->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    // The field's colours are set by hand, so they must be set again whenever the theme changes.
    QPalette p = _search->palette();
    p.setColor(QPalette::Text, AppPalette::current().primaryText);
    p.setColor(QPalette::PlaceholderText, AppPalette::current().mutedText);
    _search->setPalette(p);
    _clear->setToolTip(l.pick(kClear));
    _closeButton->setToolTip(l.pick(kClose));
    _update->setLabel(l.pick(kUpdateServices));
    _update->setToolTip(l.pick(kUpdateServicesTip));
    _ping->setLabel(l.pick(kCheckPing));
    _ping->setToolTip(l.pick(kCheckPingTip));
    _cancel->setLabel(l.pick(kCancel));
    _quick->setLabel(l.pick(kQuickConnect));
    _list->setLayoutDirection(l.isPersian() ? Qt::RightToLeft : Qt::LeftToRight);
    _applyState();
    _rebuildList();
    _layout();
    _tabs->update();
}

// The parts above the list, which follow every input.
void LocationsView::_applyState() {
    // Each button gets its own job first and the other's second, hence the swapped arguments.
    _update->setState(_input.updatingServices, _input.checking);
    _ping->setState(_input.checking, _input.updatingServices);
    _cancel->setEnabled(!_input.stopping);
    // True when the panel's visibility and the input disagree, so the layout is redone only when
    // the panel comes or goes. isHidden is used because isVisible would also be false while the
    // drawer itself is not on the screen.
    if (_progress->isHidden() == _input.checking) {
        _progress->setVisible(_input.checking);
        _layout();
    }
    static_cast<ActivityPanel *>(_activity)->refresh();
    if (_input.checking)
        static_cast<ProgressPanel *>(_progress)->refresh();
}

// Each row whose latency changed is taken out and put back where a new sort would place it (by
// latency, then by place in the servers input), so a sweep's result costs a pass over the rows
// instead of a sort of them. False, with nothing changed, when too many changed for that.
bool LocationsView::_moveChangedRows() {
    // The latencies now and those the rows were sorted by, side by side in the order of the ids:
    // one pass, no look-up per server.
    std::vector<size_t> changed;
    // Takes down the row of a server whose latency changed. A server hidden by the filter has no
    // row to move, but its new latency is still recorded below.
    const auto note = [&](qint64 id) {
        const int row = rowOf(id);
        if (row >= 0)
            changed.push_back(size_t(row));
    };
    // A spare buffer kept between calls, so its memory is used again; it trades places with
    // _sortedBy once the move is certain.
    _sortedByNext.clear();
    auto old = _sortedBy.cbegin();
    const auto oldEnd = _sortedBy.cend();
    // Both sequences must run in rising order of ids for this merge. _sortedBy is filled by
    // walking the same kind of map, here or in _rebuildList. From {1: 50, 2: 80, 3: 30} to {1: 50,
    // 2: 20}, server 2 is noted in this loop and server 3 by the loop after it.
    for (const auto &[id, latency] : _input.latencies()) {
        // Ids that are gone from the new latencies. They count as changed only if they had a known
        // one, since unknown to missing sorts the same.
        for (; old != oldEnd && old->first < id; ++old) {
            if (old->second != kUnknownLatency)
                note(old->first);
        }
        // A server not seen before counts as unknown, so a new entry without a number moves
        // nothing.
        int before = kUnknownLatency;
        if (old != oldEnd && old->first == id)
            before = (old++)->second;
        const int key = keyOf(latency);
        if (key != before)
            note(id);
        // Giving up here is free of side effects: only the spare buffer has been written, and the
        // rows and _sortedBy are as they were.
        if (changed.size() > kMostMoves)
            return false;
        _sortedByNext.emplace_back(id, key);
    }
    for (; old != oldEnd; ++old) {
        if (old->second != kUnknownLatency)
            note(old->first);
    }
    // The loop over the remaining old entries may have passed the limit too. This is the last
    // point at which the method can return false.
    if (changed.size() > kMostMoves)
        return false;
    std::swap(_sortedBy, _sortedByNext);
    // No row moves, but the latencies just swapped in are kept for the next comparison.
    if (changed.empty())
        return true;
    // Rising order gives the first and last row touched, and lets the loop below take rows out
    // from the end.
    std::sort(changed.begin(), changed.end());
    size_t low = changed.front();
    size_t high = changed.back();
    std::vector<int> moving; // places in the servers input
    // From the back, because erasing a row shifts those after it and would make their noted
    // numbers wrong.
    for (auto row = changed.rbegin(); row != changed.rend(); ++row) {
        moving.push_back(_shown[*row]);
        _shown.erase(_shown.begin() + std::ptrdiff_t(*row));
    }
    // The rows left keep the latencies they were sorted by, so the input's are theirs.
    const auto before = [this](int a, int b) {
        return std::pair(sortKey(_input, a), a) < std::pair(sortKey(_input, b), b);
    };
    for (const int position : moving) {
        // The search needs a sorted list, which holds because all changed rows were taken out
        // before the first one is put back. With latencies 10, 20, 30, 40 and the last falling to
        // 15, position 3 goes to row 1 and the rows read 0, 3, 1, 2.
        const auto at = std::lower_bound(_shown.begin(), _shown.end(), position, before);
        const size_t first = size_t(at - _shown.begin());
        _shown.insert(at, position);
        // The range grows to take in both the old and the new place of each moved row.
        low = std::min(low, first);
        high = std::max(high, first);
    }
    // A later insertion may have pushed an earlier one on by a place.
    high = std::min(_shown.size() - 1, high + moving.size());
    // Rows outside the range hold the same servers as before, so only the numbers within it are
    // written again.
    for (size_t row = low; row <= high; ++row)
        _rowOfPosition[size_t(_shown[row])] = int(row);
    // The number of rows is unchanged and rows are known by their server, so the list is told of a
    // new order instead of being reset.
    _list->reorder();
    return true;
}

// Filters and sorts afresh and renews all the maps. Needed whenever the servers, the query, the
// tab or the sort switch change.
void LocationsView::_rebuildList() {
    const AppLocalizations &l = AppLocalizations::of(this);
    _shown = filteredPositions(_input, _query, _favouritesOnly, _fastestFirst);
    _sortedBy.clear();
    // The latencies the rows were sorted by, for _moveChangedRows to compare with. Left empty in
    // input order, where no row moves by latency.
    if (_fastestFirst) {
        for (const auto &[id, latency] : _input.latencies())
            _sortedBy.emplace_back(id, keyOf(latency));
    }
    _positionOfId.clear();
    _positionOfId.reserve(_input.servers.size());
    for (qsizetype position = 0; position < _input.servers.size(); ++position)
        _positionOfId.insert(_input.servers[position].id, int(position));
    // -1 marks servers the filter hides; the loop after it gives the shown ones their rows.
    _rowOfPosition.assign(size_t(_input.servers.size()), -1);
    for (size_t row = 0; row < _shown.size(); ++row)
        _rowOfPosition[size_t(_shown[row])] = int(row);
    // Row numbers now mean other servers, so the painted copies must go before the list asks for
    // rows again.
    rowsOf(_list).forgetPainted();
    _list->reset();
    // While loading there is no message, as the spinner stands there instead. An empty result on
    // the favourites tab has its own text, also when the search caused it.
    _emptyText =
        _shown.empty() && !_input.loading ? l.pick(_favouritesOnly ? kNoFavorites : kNoServers) : QString();
    _spinner->setVisible(_input.loading);
    _list->setVisible(!_input.loading && !_shown.empty());
    // The message is painted by the panel itself, not by a child, so the panel has to repaint.
    if (panel())
        panel()->update();
}

void LocationsView::_layout() {
    // The panel moves before its children exist; they are placed once they do.
    if (!_quick)
        return;
    // Stacks the parts from the top and gives the list what is left above the quick button. The
    // list starts at 302, or 68 lower while the progress panel shows; at a height of 800 it gets
    // 418 or 350 pixels.
    const int w = kDrawerWidth - 2 * kPad;
    int y = 22;
    _closeButton->move(kDrawerWidth - kPad - _closeButton->width(), y);
    y += 50;
    QWidget *searchFrame = _search->parentWidget();
    searchFrame->setGeometry(kPad, y, w, 44);
    // Leaves 40 at the left for the magnifier and 34 at the right for the clear button.
    _search->setGeometry(40, 0, w - 40 - 34, 44);
    _clear->move(w - 34, 9);
    y += 44 + 12;
    _update->setGeometry(kPad, y, (w - 10) / 2, 42);
    _ping->setGeometry(kPad + (w - 10) / 2 + 10, y, (w - 10) / 2, 42);
    y += 42 + 12;
    // Asks isHidden, so that the place is kept for the panel even if the drawer is laid out before
    // it is shown.
    if (!_progress->isHidden()) {
        _progress->setGeometry(kPad, y, w, 58);
        const QSize hint = _cancel->sizeHint();
        _cancel->setGeometry(w - hint.width() - 6, 6, hint.width(), 30);
        y += 58 + 10;
    }
    _activity->setGeometry(kPad, y, w, 60);
    y += 60 + 14;
    _tabs->setGeometry(kPad, y, w, 36);
    y += 36 + 10;
    const int quickTop = height() - 22 - 46;
    // Two pixels wider than the other parts on each side, and ending 12 above the quick button.
    _list->setGeometry(kPad - 2, y, w + 4, quickTop - 12 - y);
    // The 16 is half the spinner's fixed size and centres it in the space where the list would be.
    _spinner->move(kPad + w / 2 - 16, y + (quickTop - y) / 2 - 16);
    _quick->setGeometry(kPad, quickTop, w, 46);
}

// Palette changes matter too, since the search field carries its own colours. _refresh sets that
// palette on the child, so it does not bring the event back here.
void LocationsView::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        _refresh();
    QWidget::changeEvent(event);
}
