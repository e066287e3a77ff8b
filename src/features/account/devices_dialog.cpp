/*
 * Shows the account's devices in a scrolling column that is emptied and refilled when the state
 * changes. reload() puts up the spinner, numbers its request and starts a detached coroutine,
 * which ends in showDevices or showFailed if the dialog still exists and no newer request has
 * begun. A tile's revokeRequested leads to _revoke, which asks the backend and, on success, calls
 * reload() again. The show methods clear the rows first, then set _state and _devices, add their
 * widgets and give the scroll area a height to suit.
 */
#include "features/account/devices_dialog.h"

#include "core/api/device_api.h"
#include "core/common/detached_task.h"
#include "features/account/account_button.h"
#include "features/account/device_tile.h"
#include "features/account/text_label.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/l10n/gen/account_texts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/overlay_host.h"
#include "ui/widgets/spinner.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>

namespace t = account_texts;

namespace {

// Equals the fixed height DeviceTile gives itself. showDevices computes the list's height from it,
// so the two must change together.
constexpr int kTileHeight = 64;
constexpr int kTileGap = 8;
constexpr int kVisibleTiles = 5;
constexpr int kStateHeight = 120;
constexpr int kMessageHeight = 64;

// The round tinted icon beside a failed or empty list's text.
class StateIcon : public QWidget {
public:
    StateIcon(QString icon, std::function<QColor()> colour)
        : _icon(std::move(icon)), _colour(std::move(colour)) {
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = _colour();
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(colour, 0.13));
        painter.drawEllipse(QRectF(rect()));
        AppIcon::paint(painter, QRectF(rect()).adjusted(12, 12, -12, -12), _icon, colour);
    }

private:
    QString _icon;
    // Called at each paint, so a change of palette shows with the next repaint.
    std::function<QColor()> _colour;
};

} // namespace

DevicesDialog::DevicesDialog(const AppLocalizations &l10n, QWidget *parent)
    : DialogCard(l10n.pick(t::kYourDevices), 460, parent), _failedText(l10n.pick(t::kDevicesFailed)),
      _emptyText(l10n.pick(t::kNoDevices)), _unnamedText(l10n.pick(t::kUnnamedDevice)),
      _activeText(l10n.pick(t::kDeviceActive)), _revokedText(l10n.pick(t::kDeviceRevoked)),
      _revokeText(l10n.pick(t::kRevoke)) {
    setObjectName(QStringLiteral("devices-dialog"));
    auto *scroll = _scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("devices-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // This hides the bar only; a list longer than the visible part still scrolls with the wheel.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    _body = new QWidget;
    _rows = new QVBoxLayout(_body);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(kTileGap);
    scroll->setWidget(_body);
    // QScrollArea::setWidget switches this property on, so it has to be switched off after that
    // call for the card's surface to show through.
    _body->setAutoFillBackground(false);
    addContent(scroll);
    auto *close = addAction(
        new AccountButton(AccountButton::Kind::text, l10n.pick(t::kClose), [] { return accentRed(); }));
    connect(close, &AccountButton::clicked, this, [this] { AppDialog::close(this); });
    // Shows the spinner without asking for anything; a request starts with reload().
    showLoading();
}

void DevicesDialog::reload() {
    showLoading();
    // If two reloads overlap, the first holds 1 while _request is already 2, so its answer is
    // dropped even when it arrives last.
    const quint64 request = ++_request;
    QPointer<DevicesDialog> self(this);
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine frame. Captures would live in the closure, a temporary that is gone after this
    // statement while the coroutine still runs.
    detached::start([](QPointer<DevicesDialog> self, quint64 request) -> QCoro::Task<void> {
        // Stays without a value when the request fails, which tells a failure from a successful
        // answer with no devices.
        std::optional<QList<AccountDevice>> devices;
        try {
            devices = co_await DeviceApi::fetchDevices();
        } catch (...) {
            // The dialog says so; nothing else is to be done with it.
        }
        // The dialog may have been deleted, or another reload begun, during the wait, so both are
        // tested before the dialog is touched.
        if (!self || self->_request != request)
            co_return;
        if (devices)
            self->showDevices(*devices);
        else
            self->showFailed();
    }(self, request));
}

void DevicesDialog::_revoke(qint64 id) {
    QPointer<DevicesDialog> self(this);
    detached::start([](QPointer<DevicesDialog> self, qint64 id) -> QCoro::Task<void> {
        // A failure leaves the dialog as it is and goes to the uncaught-error hook.
        co_await DeviceApi::revoke(id);
        // No tile is altered by hand; the list loaded next brings the new state.
        if (self)
            self->reload();
    }(self, id));
}

void DevicesDialog::_clearBody() {
    // takeAt returns null once the layout is empty, which ends the loop. It hands over the item
    // but not the item's widget, so each is disposed of separately.
    while (QLayoutItem *item = _rows->takeAt(0)) {
        // Later, since a tile's own button may be what led here.
        if (QWidget *widget = item->widget()) {
            // Deletion waits for the event loop, so without hiding, the old widget could still
            // show over the new content.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

void DevicesDialog::showLoading() {
    _clearBody();
    _state = State::loading;
    _devices.clear();
    auto *spinner = new Spinner([] { return accentRed(); }, 3);
    spinner->setObjectName(QStringLiteral("devices-spinner"));
    spinner->setFixedSize(36, 36);
    _rows->addStretch(1);
    _rows->addWidget(spinner, 0, Qt::AlignHCenter);
    _rows->addStretch(1);
    _scroll->setFixedHeight(kStateHeight);
}

void DevicesDialog::_showMessage(const QString &text, std::function<QColor()> colour, const QString &icon) {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    // The colour is copied here and moved into the label below, so this use must stay ahead of the
    // move.
    layout->addWidget(new StateIcon(icon, colour), 0, Qt::AlignVCenter);
    auto *label = new TextLabel([] { return AppFonts::font(14, QFont::Medium); }, std::move(colour), 3);
    label->setObjectName(QStringLiteral("devices-message"));
    label->setText(text);
    layout->addWidget(label, 1, Qt::AlignVCenter);
    _rows->addStretch(1);
    _rows->addWidget(row);
    _rows->addStretch(1);
    _scroll->setFixedHeight(kMessageHeight);
}

void DevicesDialog::showFailed() {
    _clearBody();
    _state = State::failed;
    _devices.clear();
    _showMessage(
        _failedText, [] { return accentRed(); }, QStringLiteral("cloud-off-outline"));
}

void DevicesDialog::showDevices(const QList<AccountDevice> &devices) {
    _clearBody();
    _state = State::list;
    _devices = devices;
    if (devices.isEmpty()) {
        _showMessage(
            _emptyText, [] { return AppPalette::current().secondaryText; }, QStringLiteral("laptop"));
        return;
    }
    const DeviceTile::Texts texts{_unnamedText, _activeText, _revokedText, _revokeText};
    for (const AccountDevice &device : devices) {
        auto *tile = new DeviceTile(device, texts);
        connect(tile, &DeviceTile::revokeRequested, this, &DevicesDialog::_revoke);
        _rows->addWidget(tile);
    }
    _rows->addStretch(1);
    // Three devices need 3 * 64 + 2 * 8 = 208 pixels. Seven are capped at five tiles, 5 * 64 + 4 *
    // 8 = 352, and the rest scrolls. An empty list has already returned, so the number of gaps is
    // never negative.
    const int shown = static_cast<int>(std::min<qsizetype>(devices.size(), kVisibleTiles));
    _scroll->setFixedHeight(shown * kTileHeight + (shown - 1) * kTileGap);
}

QList<DeviceTile *> DevicesDialog::tiles() const {
    QList<DeviceTile *> result;
    for (int i = 0; i < _rows->count(); ++i) {
        // A stretch has no widget and the spinner or message row is of another type; the cast
        // gives null for them, so they are skipped.
        if (auto *tile = qobject_cast<DeviceTile *>(_rows->itemAt(i)->widget()))
            result.append(tile);
    }
    return result;
}

QString DevicesDialog::message() const {
    if (_state == State::failed)
        return _failedText;
    // The state is tested too because _devices is also empty while loading, when no message is
    // due.
    if (_state == State::list && _devices.isEmpty())
        return _emptyText;
    return {};
}
