#pragma once

#include "core/models/server.h"
#include "core/models/vpn_status.h"
#include "core/vpn/singbox_progress.h"

#include <QFont>
#include <QWidget>

#include <functional>
#include <optional>

class FlagImage;
class HoverAnimation;
class QMenu;

// What the home screen hands the card on every change.
struct ConnectionCardInput {
    VpnStatus status = VpnStatus::disconnected;
    std::optional<Server> server;
    // "—" while no address is known; an empty text counts the same.
    QString publicIp = QStringLiteral("—");
    std::optional<QString> city;
    std::optional<SingboxProgress> progress;

    friend bool operator==(const ConnectionCardInput &, const ConnectionCardInput &) = default;
};

// The dashboard's top row: the described server with its flag and protection status, the public
// IP, the protocol, the city, the Connect button and the options menu. It keeps no state; its
// button and menu only call the callbacks they are given.
class ConnectionCard : public QWidget {
    Q_OBJECT
public:
    ConnectionCard(ConnectionCardInput input, std::function<void()> connect, std::function<void()> locations,
                   QWidget *parent = nullptr);

    // The same input again changes nothing, so a rebuild of the home screen for another card's
    // sake (a traffic sample, a tick of the clock) repaints no card.
    void setInput(ConnectionCardInput input);
    const ConnectionCardInput &input() const { return _input; }

    static std::optional<QString> _usableCity(const std::optional<QString> &text);
    static QString _cityLabel(const std::optional<Server> &server, const std::optional<QString> &fallback);
    static QString _busyLabel(const std::optional<SingboxProgress> &progress, bool persian);

    // What the card shows, for tests.
    QString countryText() const;
    QString statusText() const;
    QString ipText() const;
    QString cityText() const;
    QString buttonLabel() const;
    bool buttonSpins() const { return _input.status == VpnStatus::connecting; }
    QWidget *connectButton() const { return _button; }
    QWidget *menuButton() const { return _menuButton; }
    // The options menu as it would open now (the caller owns it).
    QMenu *buildMenu();
    void _copyIp();

    QSize sizeHint() const override { return {900, 84}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString _t(const char16_t *en, const char16_t *fa) const;
    // Brings the flag, the button, the texts and the picture to the input.
    void _apply();
    // How wide the name block wants to be for its two lines, measured once per text and font.
    double _wantedNameWidth() const;

    ConnectionCardInput _input;
    std::function<void()> _connect;
    std::function<void()> _locations;
    FlagImage *_flag;
    QWidget *_button;
    QWidget *_menuButton;
    struct NameMeasure {
        QString country;
        QString status;
        QFont countryFont;
        QFont statusFont;
        double width = 0;
    };
    mutable std::optional<NameMeasure> _nameMeasure;
};
