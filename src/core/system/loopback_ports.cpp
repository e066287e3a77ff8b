#include "core/system/loopback_ports.h"

#include "core/common/app_error.h"
#include "core/common/parallel_ranges.h"

#include <QString>

#include <atomic>
#include <vector>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// Ten thousand ports take tens of milliseconds of the system's socket work on one thread; spread
// over a few they take a fraction, and below this many a thread costs more than it saves.
constexpr qsizetype kPortsPerThread = 512;

#ifdef Q_OS_WIN
using NativeSocket = SOCKET;
constexpr NativeSocket kNoSocket = INVALID_SOCKET;

void closeSocket(NativeSocket socket) {
    ::closesocket(socket);
}

QString lastError() {
    return QStringLiteral("Windows Sockets error ") + QString::number(::WSAGetLastError());
}

// Windows Sockets count their users; this one is counted for the length of a search.
class SocketsInUse {
public:
    SocketsInUse() {
        WSADATA data{};
        const int failure = ::WSAStartup(MAKEWORD(2, 2), &data);
        if (failure != 0)
            throw AppError(QStringLiteral("Cannot use Windows Sockets: error ") + QString::number(failure));
    }
    ~SocketsInUse() { ::WSACleanup(); }
    SocketsInUse(const SocketsInUse &) = delete;
    SocketsInUse &operator=(const SocketsInUse &) = delete;
};
#else
using NativeSocket = int;
constexpr NativeSocket kNoSocket = -1;

void closeSocket(NativeSocket socket) {
    ::close(socket);
}

QString lastError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

class SocketsInUse {};
#endif

// A socket bound to a port of the system's choosing on the loopback address, without listening:
// the port is as much taken for every other bind, and nothing can connect to it meanwhile.
NativeSocket bindLoopback(int &port) {
#ifdef Q_OS_WIN
    const NativeSocket socket =
        ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
#else
    const NativeSocket socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
#endif
    if (socket == kNoSocket)
        throw AppError(QStringLiteral("Cannot bind a loopback port: ") + lastError());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        const QString error = lastError();
        closeSocket(socket);
        throw AppError(QStringLiteral("Cannot bind a loopback port: ") + error);
    }
    port = ntohs(address.sin_port);
    return socket;
}

// Every socket of the search, let go together whatever way the search ends.
class BoundSockets {
public:
    explicit BoundSockets(qsizetype count) : _sockets(size_t(count), kNoSocket) {}
    ~BoundSockets() {
        forEachRange(qsizetype(_sockets.size()), kPortsPerThread,
                     [this](qsizetype, qsizetype begin, qsizetype end) {
                         for (qsizetype i = begin; i < end; ++i)
                             if (_sockets[size_t(i)] != kNoSocket)
                                 closeSocket(_sockets[size_t(i)]);
                     });
    }
    BoundSockets(const BoundSockets &) = delete;
    BoundSockets &operator=(const BoundSockets &) = delete;

    NativeSocket &operator[](qsizetype index) { return _sockets[size_t(index)]; }

private:
    std::vector<NativeSocket> _sockets;
};

} // namespace

QList<int> loopbackPorts::findFree(int count) {
    if (count <= 0)
        return {};
    [[maybe_unused]] const SocketsInUse sockets;
    QList<int> ports(count, 0);
    // Written by several threads at once, each at its own places; taken before, so that none of
    // them can make the list copy itself.
    int *const portAt = ports.data();
    BoundSockets bound(count);
    // Once one bind has failed the others stop early: the whole search fails anyway.
    std::atomic<bool> failed = false;
    forEachRange(count, kPortsPerThread, [&](qsizetype, qsizetype begin, qsizetype end) {
        try {
            for (qsizetype i = begin; i < end && !failed.load(std::memory_order_relaxed); ++i)
                bound[i] = bindLoopback(portAt[i]);
        } catch (...) {
            failed = true;
            throw;
        }
    });
    return ports;
}
