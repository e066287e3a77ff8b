/*
 * Serves traffic counters over TCP, one JSON line per connection. open() starts listening,
 * onConnection() wires up the accepted sockets, and once a full line is there answer() turns it
 * into the reply, after which the connection is closed. The counters are held by reference, so
 * they must outlive the server, and a request with reset changes them for everyone who reads them.
 */
#include "stats_api_server.h"

#include "listen_error.h"

#include <QTcpSocket>
#include <QTimer>

#include <nlohmann/json.hpp>

namespace {
constexpr int kMaxRequest = 4096;
constexpr int kRequestTimeoutMs = 5000;
} // namespace

// Doesn't listen yet; that waits for open(), which can report an error.
StatsApiServer::StatsApiServer(TrafficCounters &counters, QHostAddress listen, quint16 port, QObject *parent)
    : QObject(parent), _counters(counters), _listen(std::move(listen)), _port(port) {
    connect(&_server, &QTcpServer::newConnection, this, &StatsApiServer::onConnection);
}

bool StatsApiServer::open(QString *error) {
    if (_server.listen(_listen, _port))
        return true;
    *error = listenError(QStringLiteral("tcp"), _listen, _port, _server.serverError(), _server.errorString());
    return false;
}

QByteArray StatsApiServer::answer(TrafficCounters &counters, const QByteArray &requestLine) {
    nlohmann::ordered_json response;
    // Malformed JSON, a wrong command and a field of the wrong type all throw, and all end as an
    // "error" reply. An absent field takes its default instead.
    try {
        const nlohmann::json request = nlohmann::json::parse(requestLine.toStdString());
        if (!request.is_object() || request.value("command", std::string()) != "statsquery")
            throw std::runtime_error("unknown command");
        const QString pattern = QString::fromStdString(request.value("pattern", std::string()));
        const bool reset = request.value("reset", false);
        // Created before the loop so that a query without matches answers "stat":[], which the
        // client requires to be present.
        response["stat"] = nlohmann::ordered_json::array();
        for (const TrafficCounters::Counter &counter : counters.query(pattern, reset))
            response["stat"].push_back({{"name", counter.name.toStdString()}, {"value", counter.value}});
    } catch (const std::exception &e) {
        // Replaces the whole response, so an "error" reply carries no "stat".
        response = {{"error", std::string("bad statistics request: ") + e.what()}};
    }
    return QByteArray::fromStdString(response.dump());
}

void StatsApiServer::onConnection() {
    // One newConnection signal may stand for several waiting connections.
    while (QTcpSocket *socket = _server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Counts from accept and isn't restarted by incoming data. With the socket as context, the
        // timer is dropped if the socket is deleted first.
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // An unfinished line stays in the socket's buffer until more arrives; past kMaxRequest
            // bytes without a line end the connection is aborted.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxRequest)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(kMaxRequest).trimmed();
            socket->write(answer(_counters, line) + '\n');
            // Closes after the queued answer has been sent, whereas abort() would discard it.
            socket->disconnectFromHost();
        });
    }
}
