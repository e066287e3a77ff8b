#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

// The control interface's port (nothing in the app calls it): every HTTP request without
// "Authorization: Bearer <secret>" gets 401; with it, 200 and {"hello":"clash"}, as the real root
// endpoint answers. One request per connection.
class ClashApiStub : public QObject {
    Q_OBJECT
public:
    ClashApiStub(QHostAddress listen, quint16 port, QString secret, QObject *parent = nullptr);

    bool open(QString *error);

private:
    void onConnection();

    QHostAddress _listen;
    quint16 _port;
    QByteArray _secret;
    QTcpServer _server;
};
