#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

#include <memory>

// Clients of SOCKS5 and HTTP proxies on loopback for tests. Every wait spins the event loop, so an
// in-process server (TestHttpServer) keeps answering meanwhile.
namespace proxy_test_client {

// True once a TCP connection to 127.0.0.1:port succeeds (tried every 50 ms), false after timeoutMs.
bool waitUntilListening(quint16 port, int timeoutMs = 10000);

// Connects to 127.0.0.1:proxyPort and asks SOCKS5 CONNECT (no authentication) for host:port (host as
// a domain name unless it is an IP literal). *replyCode gets the server's reply code (0 success), or
// -1 when no reply came. The socket is returned in any case.
std::unique_ptr<QTcpSocket> socks5Connect(quint16 proxyPort, const QString &host, quint16 port,
                                          int *replyCode, int timeoutMs = 5000);

// Connects to 127.0.0.1:proxyPort and sends "CONNECT authority HTTP/1.1"; *statusLine gets the
// answer's first line (empty when none came).
std::unique_ptr<QTcpSocket> httpConnect(quint16 proxyPort, const QString &authority, QByteArray *statusLine,
                                        int timeoutMs = 5000);

// Writes request (may be empty) and reads until the peer closes; returns what arrived.
QByteArray exchange(QTcpSocket &socket, const QByteArray &request, int timeoutMs = 5000);

// A plain HTTP proxy request ("GET http://... HTTP/1.1") through 127.0.0.1:proxyPort; the whole
// answer as received.
QByteArray httpGetThroughProxy(quint16 proxyPort, const QString &url, int timeoutMs = 5000);

// A minimal GET request for path with Host and "Connection: close".
QByteArray getRequest(const QString &host, const QString &path = QStringLiteral("/"));

// The body of a complete HTTP answer (after the blank line).
QByteArray bodyOf(const QByteArray &answer);

} // namespace proxy_test_client
