#pragma once

// A tunnel service with the stand-in engines installed, a VLESS server played by the test and the
// local service as the IP-echo service that the readiness probe reaches through the tunnel.
#include "core/vpn/windows_vpn_service.h"
#include "local_service/ip_echo_routes.h"
#include "local_service/local_service.h"
#include "support/vless_relay.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

struct ServiceEvent {
    enum class Kind { status, stats, progress };
    Kind kind = Kind::status;
    VpnStatus status = VpnStatus::disconnected;
    VpnStats stats;
    SingboxProgress progress;

    // "connecting", "zero", "stats 10/20", "progress downloading".
    QString describe() const;
};

struct EnginePids {
    std::optional<qint64> xray;
    std::optional<qint64> singbox;
};

class TunnelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The endpoint of the test's VLESS server.
    VlessConfig endpoint() const;
    // Sets a variable for the engines started from now on; removed after the test.
    void setEnv(const QByteArray &name, const QByteArray &value);
    void unsetEnv(const QByteArray &name);
    // A fresh service (the old one disposed) with the fast readiness poll.
    void recreateService();

    // Every event so far, described, in arrival order.
    QStringList described() const;
    QList<VpnStatus> statuses() const;
    QList<VpnStats> samples() const;
    int progressCount() const;
    // Spins the event loop until `status` has arrived `times` times; false after timeoutMs.
    bool waitForStatus(VpnStatus status, int times = 1, int timeoutMs = 20000);

    // Connects and waits for "connected"; fails the test otherwise.
    void connectAndWait();

    static EnginePids pidFiles();
    static bool isAlive(qint64 pid);
    static bool isListening(quint16 port);
    // Both pid files gone, the given engines ended, nothing listening on 2080 and 2081.
    static void expectNothingLeft(const EnginePids &engines);

    static constexpr std::chrono::milliseconds kFastPoll{300};

    // The user id the test's VLESS servers know.
    static constexpr const char *kUserId = "b831381d-6324-4d53-ad4f-8cda48b30811";

    LocalService local;
    VlessRelay vless{QString::fromLatin1(kUserId)};
    std::unique_ptr<WindowsVpnService> service;
    QList<ServiceEvent> events;

private:
    QList<QByteArray> _variables;
};
