#pragma once

#include "traffic_counters.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

// The statistics API on the document's API inbound. The real engine speaks gRPC there; the stand-in
// speaks a private line protocol with its own "api statsquery" command instead:
//   request:  one JSON object and "\n": {"command":"statsquery","pattern":"...","reset":false}
//   response: one JSON object and "\n": {"stat":[{"name":"...","value":N},...]} (every matching
//             counter, zeros included, sorted by name), or {"error":"..."}; then the server closes.
class StatsApiServer : public QObject {
    Q_OBJECT
public:
    StatsApiServer(TrafficCounters &counters, QHostAddress listen, quint16 port, QObject *parent = nullptr);

    bool open(QString *error);

    // One request line in, one response line out (both without the line end).
    static QByteArray answer(TrafficCounters &counters, const QByteArray &requestLine);

private:
    void onConnection();

    TrafficCounters &_counters;
    QHostAddress _listen;
    quint16 _port;
    QTcpServer _server;
};
