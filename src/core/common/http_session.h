#pragma once

#include "core/common/http_client.h"

#include <chrono>
#include <memory>
#include <optional>

// A client that keeps its connections open between calls: a request to a host that an earlier
// call of this session reached goes over the same connection, so only the first one pays for
// connecting and the TLS handshake. Every call behaves as HttpClient's otherwise, with the trust
// settings read once, when the session is made. A session that has been idle for its idle limit
// closes its connections; the next call connects afresh.
class HttpSession {
public:
    explicit HttpSession(std::optional<std::chrono::milliseconds> idleTimeout = std::nullopt);
    // Closes, as close() does.
    ~HttpSession();
    HttpSession(const HttpSession &) = delete;
    HttpSession &operator=(const HttpSession &) = delete;

    QCoro::Task<HttpResponse> send(HttpRequest request);
    QCoro::Task<HttpHead> stream(HttpRequest request, HttpClient::ChunkHandler onChunk,
                                 HttpClient::HeadHandler onHead = nullptr);

    // Drops every connection at once; calls under way fail with HttpError. The session stays
    // usable: its next call connects afresh.
    void close();

private:
    struct Shared;
    // Calls under way hold it too, so a session may go while they finish.
    std::shared_ptr<Shared> _shared;
};
