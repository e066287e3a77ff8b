#include "core/api/api_client.h"

#include "core/api/api_exception.h"
#include "core/api/service_hosts.h"
#include "core/common/app_error.h"
#include "core/storage/token_storage.h"

#include <QUrl>
#include <QUtf8StringView>

#include "core/common/timed_waiter.h"

#include <chrono>
#include <exception>

using namespace std::chrono_literals;

namespace {

// Only establishing the connection is limited; waiting for the reply and reading it are not.
constexpr std::chrono::milliseconds kConnectTimeout = 12s;
constexpr std::chrono::milliseconds kLookupRetryPause = 600ms;

const QByteArray kPost = QByteArrayLiteral("POST");
const QString kRefreshPath = QStringLiteral("/api/auth/refresh");

const QString kSessionExpired = QStringLiteral("Session expired");
const QString kRequestFailed = QStringLiteral("Request failed");
const QString kLookupFailedMessage =
    QStringLiteral("Could not reach Zelmo VPN. Check your internet connection and try again.");
const QString kNoConnectionMessage =
    QStringLiteral("No connection to Zelmo VPN. Check your internet connection and try again.");
const QString kTlsMessage =
    QStringLiteral("Could not establish a secure connection. Check your network and try again.");
const QString kInterruptedMessage = QStringLiteral("The connection was interrupted. Try again.");
const QString kTimeoutMessage = QStringLiteral("The server took too long to respond. Try again.");
const QString kUnexpectedReplyMessage =
    QStringLiteral("Unexpected response from the network. Check your connection.");

#ifndef ZELMO_PRODUCTION
ApiClient::Transport &transportHook() {
    static ApiClient::Transport transport;
    return transport;
}
#endif

// A reply body that is not UTF-8 or not JSON. Its text names no part of the reply.
class MalformedReply : public AppError {
public:
    MalformedReply() : AppError(QStringLiteral("The reply is not UTF-8 JSON")) {}
};

Json decodeReply(const QByteArray &body, const ApiClient::ReplyParser &parser) {
    // The whole body must be strict UTF-8 before it is read as JSON: checked in place, since a
    // reply of megabytes (a long inbox) need not be converted only to be looked at.
    if (!QUtf8StringView(body).isValidUtf8())
        throw MalformedReply();
    Json reply;
    try {
        if (parser)
            reply = parser(body);
        else
            reply = json::parse(body);
    } catch (const AppError &) {
        throw MalformedReply();
    }
    if (!reply.is_object())
        throw TypeError(QStringLiteral("Expected a JSON object as the reply, got %1")
                            .arg(QLatin1String(reply.type_name())));
    return reply;
}

bool isErrorEnvelope(const Json &reply) {
    const auto it = reply.find("success");
    return it != reply.end() && it->is_boolean() && !it->get<bool>();
}

ApiException mapped(const HttpError &error) {
    switch (error.kind()) {
    case HttpError::Kind::hostLookup:
    case HttpError::Kind::connectionRefused:
    case HttpError::Kind::connectionTimeout:
    case HttpError::Kind::other:
        return ApiException(0, ApiClient::_offlineMessage(error), true);
    case HttpError::Kind::tls:
        return ApiException(0, kTlsMessage, true);
    case HttpError::Kind::remoteClosed:
    case HttpError::Kind::protocol:
    case HttpError::Kind::aborted:
        return ApiException(0, kInterruptedMessage, true);
    case HttpError::Kind::headTimeout:
    case HttpError::Kind::idleTimeout:
    case HttpError::Kind::bodyTimeout:
        return ApiException(0, kTimeoutMessage, true);
    }
    return ApiException(0, ApiClient::_offlineMessage(error), true);
}

} // namespace

#ifndef ZELMO_PRODUCTION
void ApiClient::setTransportForTesting(Transport transport) {
    transportHook() = std::move(transport);
}
#endif

QCoro::Task<Json> ApiClient::get(QString path, bool auth, ReplyParser parser) {
    const QByteArray method = QByteArrayLiteral("GET");
    std::optional<Json> noBody;
    co_return co_await _call(method, std::move(path), auth, std::move(noBody), false, std::move(parser));
}

QCoro::Task<Json> ApiClient::post(QString path, std::optional<Json> body, bool auth) {
    co_return co_await _call(kPost, std::move(path), auth, std::move(body));
}

QCoro::Task<Json> ApiClient::patch(QString path, Json body) {
    const QByteArray method = QByteArrayLiteral("PATCH");
    co_return co_await _call(method, std::move(path), true, std::move(body));
}

QCoro::Task<Json> ApiClient::del(QString path) {
    const QByteArray method = QByteArrayLiteral("DELETE");
    co_return co_await _call(method, std::move(path), true);
}

QString ApiClient::_offlineMessage(const HttpError &error) {
    return _isLookupFailure(error) ? kLookupFailedMessage : kNoConnectionMessage;
}

bool ApiClient::_isLookupFailure(const HttpError &error) {
    // The transport reports every name-resolution failure (the system's "host not found" and "try
    // again" answers alike) as one kind.
    return error.kind() == HttpError::Kind::hostLookup;
}

QCoro::Task<Json> ApiClient::_call(QByteArray method, QString path, bool auth, std::optional<Json> body,
                                   bool retry, ReplyParser parser) {
    bool lookupFailedBefore = false;
    while (true) {
        try {
            co_return co_await _send(method, path, auth, body, retry, parser);
        } catch (const ApiException &) {
            throw;
        } catch (const HttpError &error) {
            if (lookupFailedBefore || !_isLookupFailure(error))
                throw mapped(error);
            lookupFailedBefore = true;
        } catch (const MalformedReply &) {
            throw ApiException(0, kUnexpectedReplyMessage, true);
        }
        // A precise timer: a coarse one may fire a little early.
        co_await TimedWaiter::sleep(kLookupRetryPause);
    }
}

QCoro::Task<Json> ApiClient::_send(QByteArray method, QString path, bool auth, std::optional<Json> body,
                                   bool retry, ReplyParser parser) {
    HttpRequest request;
    request.method = method;
    request.url = QUrl(ServiceHosts::backendBaseUrl() + path);
    request.connectTimeout = kConnectTimeout;
    request.headers = {{"content-type", "application/json"}, {"accept", "application/json"}};
    if (auth) {
        const std::optional<QString> accessToken = co_await TokenStorage::getAccessToken();
        if (accessToken)
            request.headers.append({"authorization", "Bearer " + accessToken->toUtf8()});
    }
    if (body)
        request.body = json::compactUtf8(*body);

    // Each exchange on a connection of its own, closed when it ends. (No co_await inside a
    // conditional expression: GCC 12 miscompiles it.)
    HttpResponse response;
#ifndef ZELMO_PRODUCTION
    if (const Transport &transport = transportHook())
        response = co_await transport(std::move(request));
    else
#endif
        response = co_await HttpClient::send(std::move(request));
    // An error status whose body could not be decompressed has lost only its words: the status
    // still decides, as for a reply that gives no message.
    Json reply;
    if (!response.bodyUnreadable)
        reply = decodeReply(response.body, parser);

    if (response.status == 401 && auth && !retry) {
        const std::optional<QString> refreshToken = co_await TokenStorage::getRefreshToken();
        bool renewed = false;
        if (refreshToken) {
            std::optional<QString> accessToken;
            std::optional<ApiException> unreachable;
            try {
                const Json refreshBody{{"refreshToken", json::toStd(*refreshToken)}};
                const Json refreshed = co_await _call(kPost, kRefreshPath, false, refreshBody, true);
                accessToken = json::requireString(
                    json::requireObject(refreshed.value("data", Json()), "data"), "accessToken");
            } catch (const ApiException &error) {
                if (error.isNetworkError)
                    unreachable = error;
            } catch (const std::exception &) {
            }
            // Only a refusal from the backend ends the session: without an answer nothing is known
            // about it, and the next call tries again.
            if (unreachable)
                throw *unreachable;
            if (accessToken) {
                co_await TokenStorage::saveAccessToken(*accessToken);
                renewed = true;
            }
        }
        if (!renewed) {
            co_await TokenStorage::clear();
            throw ApiException(401, kSessionExpired, false);
        }
        co_return co_await _call(std::move(method), std::move(path), auth, std::move(body), true,
                                 std::move(parser));
    }

    if (response.bodyUnreadable)
        throw ApiException(response.status, kRequestFailed, false);
    if (isErrorEnvelope(reply))
        throw ApiException(response.status, json::optionalString(reply, "message").value_or(kRequestFailed),
                           false);
    co_return reply;
}
