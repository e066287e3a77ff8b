/*
 * Times one streamed GET-style exchange on a session that is created on first use and kept between
 * samples, so its connection can be reused until a failure or close() discards it.
 */
#include "core/vpn/warm_delay_probe.h"

using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kConnectTimeout = 2500ms;
constexpr std::chrono::milliseconds kIdleTimeout = 30s;

} // namespace

WarmDelayProbe::WarmDelayProbe(QString url, std::chrono::milliseconds timeout)
    : _url(std::move(url)), _timeout(timeout) {}

HttpSession &WarmDelayProbe::_ensureClient() {
    if (!_client)
        _client = std::make_unique<HttpSession>(kIdleTimeout);
    return *_client;
}

QCoro::Task<std::optional<int>> WarmDelayProbe::sample() {
    const LifetimeGuard self(_life);
    HttpSession &client = _ensureClient();
    HttpRequest request;
    request.url = QUrl(_url);
    request.headers = {{"User-Agent", RealDelayTest::userAgent}};
    request.connectTimeout = kConnectTimeout;
    request.totalTimeout = _timeout;
    const auto start = std::chrono::steady_clock::now();
    try {
        // The body is discarded chunk by chunk, but the exchange is awaited to its end, so the
        // time covers the whole answer.
        QCoro::Task<HttpHead> exchange =
            client.stream(std::move(request), [](const QByteArray &) { return true; });
        co_await std::move(exchange);
    } catch (const std::exception &) {
        // The probe may have been destroyed during the wait; its members are touched only if it
        // still exists.
        if (self)
            close();
        co_return std::nullopt;
    }
    // The cast drops fractions: 84.9 ms gives 84.
    co_return int(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
}

void WarmDelayProbe::close() {
    if (_client)
        _client->close();
    // An empty pointer makes _ensureClient build a new session, and a repeated close does nothing.
    _client.reset();
}
