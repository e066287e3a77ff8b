#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class HttpSession;

// The real delay of a path: how long a real HTTPS request to an endpoint that answers 204 takes to
// be answered through it. Through a local proxy port of the latency engine the exchange is spoken
// over a raw socket (HTTP CONNECT, TLS, the request) so that every step stays inside one budget;
// without a port it goes directly through the ordinary HTTP client (through the tunnel while one
// is up). Each measurement takes two samples over one connection, the second without the cost of
// connecting, and reports the smaller. Nothing here fails: a path that does not answer gives none.
class RealDelayTest {
public:
    RealDelayTest() = delete;

    static constexpr const char *userAgent = "ZelmoVPN";
    // How long a direct measurement's client keeps an unused connection.
    static constexpr std::chrono::milliseconds directIdleTimeout{20'000};
    // Everything one measurement may take.
    static constexpr std::chrono::microseconds budget{9'000'000};

    // The endpoint asked: the HTTP-204 service's "/generate_204".
    static QString targetUrl();
    // The candidates tried in order until one gives a result (there is one, targetUrl()).
    static QStringList targetUrls();

    // Milliseconds, or none: through 127.0.0.1:proxyPort when given, else directly. A caller that
    // measures directly again and again (each second while a tunnel is up) may keep the client
    // between measurements: see _measureDirect.
    static QCoro::Task<std::optional<int>> measureWithFallback(std::optional<int> proxyPort = std::nullopt,
                                                               std::shared_ptr<HttpSession> kept = nullptr);

    static QCoro::Task<std::optional<int>> _measureThroughProxy(int proxyPort, QUrl url);
    // With a client of its own, closed at the end: the first sample pays for connecting and the
    // TLS handshake, and the smaller one, which is reported, is the second. With a kept client the
    // connection stays open for the next measurement (unless this one failed), so both samples go
    // over an open connection: the same figure, without a new thread, connection and handshake
    // every second.
    static QCoro::Task<std::optional<int>> _measureDirect(QUrl url,
                                                          std::shared_ptr<HttpSession> kept = nullptr);

    // The span of one measurement, started when it begins.
    class Budget {
    public:
        Budget();
        // What is left of the budget, never below zero.
        std::chrono::microseconds remaining() const;

    private:
        std::chrono::steady_clock::time_point _start;
        std::chrono::microseconds _total;
    };

    // The pause between the two samples: 100 ms, or what remains when that is less. True when
    // something of the budget remains afterwards.
    static QCoro::Task<bool> _waitGap(const Budget &total);

    // The status of an answer's head: the second word of its first line; 0 when missing or not a
    // number.
    static int _statusOf(const QString &head);
    // The value of the first Content-Length line; none when there is none or it is not a number.
    static std::optional<qint64> _contentLengthOf(const QString &head);
    // The smallest sample.
    static std::optional<int> _best(QList<int> samples);

#ifndef ZELMO_PRODUCTION
    // Test-only: a shorter budget for every measurement that starts from now on; none brings back
    // the real one.
    static void setBudgetForTesting(std::optional<std::chrono::microseconds> budget);
#endif
};
