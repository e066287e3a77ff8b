#pragma once

#include "core/common/http_session.h"
#include "core/common/lifetime_guard.h"
#include "core/vpn/real_delay_test.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

// The delay of the live path, sampled again and again over one kept-alive HTTPS connection: after
// the first sample each one measures a single request and its answer, without connecting anew. A
// failed sample drops the connection; the next one opens a fresh one.
class WarmDelayProbe {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{2500};

    explicit WarmDelayProbe(QString url = RealDelayTest::targetUrl(),
                            std::chrono::milliseconds timeout = defaultTimeout);

    // Milliseconds of one request and its whole answer (any status), or none on a failure or
    // after the time-out. Never fails.
    QCoro::Task<std::optional<int>> sample();
    // Drops the connection at once.
    void close();

    const QString &url() const { return _url; }
    std::chrono::milliseconds timeout() const { return _timeout; }

private:
    HttpSession &_ensureClient();

    QString _url;
    std::chrono::milliseconds _timeout;
    std::unique_ptr<HttpSession> _client;
    LifetimeToken _life;
};
