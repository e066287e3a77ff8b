/*
 * Builds a listening loopback port whose accept queue is kept full. The constructor binds, listens
 * and connects to itself until the kernel reports a full queue, so later connects hang. open()
 * then empties that queue and leaves a notifier to accept whatever arrives next, which needs a
 * running event loop. Both ends of the accepted connections stay open until destruction.
 */
#include "support/stalled_port.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Bounds the constructor's loop, so it ends even if the queue never reports itself full.
constexpr int kMostFillers = 8;
constexpr int kFillerConnectMs = 10000;

sockaddr_in loopback(quint16 port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A connection that the listener's queue takes; -1 when it does not get through.
int connectFiller(quint16 port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const sockaddr_in address = loopback(port);
    // On a non-blocking socket EINPROGRESS only means the handshake is under way. The poll below
    // waits for its end, and SO_ERROR tells whether it succeeded.
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    pollfd waited{fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    if (poll(&waited, 1, kFillerConnectMs) != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 ||
        error != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

StalledPort::StalledPort() {
    _listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (_listener < 0)
        return;
    // Port 0 lets the system pick a free port, which getsockname reads back.
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    // A queue of one or two, depending on how the system counts: fillers are added until it is full.
    if (bind(_listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        listen(_listener, 1) != 0 ||
        getsockname(_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return;
    _port = ntohs(address.sin_port);
    while (!stalled() && int(_fillers.size()) < kMostFillers) {
        const int filler = connectFiller(_port);
        if (filler < 0)
            break;
        _fillers.push_back(filler);
    }
}

StalledPort::~StalledPort() {
    // The notifier must go before the listener it watches is closed.
    _notifier.reset();
    for (const int fd : _fillers)
        close(fd);
    for (const int fd : _taken)
        close(fd);
    if (_listener >= 0)
        close(_listener);
}

bool StalledPort::stalled() const {
    if (_listener < 0 || _port == 0)
        return false;
    // For a listening socket the kernel reports its queue's length and limit here.
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(_listener, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
        return false;
    // The limit itself still admits one more connection, hence the strict comparison: with a limit
    // of 1, a length of 1 is not full and 2 is.
    return info.tcpi_unacked > info.tcpi_sacked;
}

void StalledPort::open() {
    if (_listener < 0 || _notifier)
        return;
    takeAll();
    _notifier = std::make_unique<QSocketNotifier>(_listener, QSocketNotifier::Read);
    QObject::connect(_notifier.get(), &QSocketNotifier::activated, [this] { takeAll(); });
}

void StalledPort::takeAll() {
    while (true) {
        const int fd = accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
        // The listener is non-blocking, so accept4 fails once the queue is empty and the loop
        // ends.
        if (fd < 0)
            return;
        _taken.push_back(fd);
    }
}
