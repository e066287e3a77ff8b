#include "core/system/loopback_ports.h"

#include "core/common/app_error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSet>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

int openFiles() {
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// A soft limit on open files for the length of a test; the old one comes back at the end.
class OpenFileLimit {
public:
    explicit OpenFileLimit(rlim_t soft) {
        _active = getrlimit(RLIMIT_NOFILE, &_old) == 0 && soft <= _old.rlim_max;
        if (!_active)
            return;
        rlimit limit = _old;
        limit.rlim_cur = soft;
        _active = setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    ~OpenFileLimit() {
        if (_active)
            setrlimit(RLIMIT_NOFILE, &_old);
    }
    OpenFileLimit(const OpenFileLimit &) = delete;
    OpenFileLimit &operator=(const OpenFileLimit &) = delete;

    bool active() const { return _active; }

private:
    rlimit _old{};
    bool _active = false;
};

// A loopback TCP socket bound to a port of the system's choosing, listening or not; -1 if none.
int takePort(bool listening, int &port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (socket < 0 || ::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0 ||
        (listening && ::listen(socket, 1) != 0) ||
        ::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (socket >= 0)
            ::close(socket);
        return -1;
    }
    port = ntohs(address.sin_port);
    return socket;
}

} // namespace

TEST(LoopbackPorts, DistinctAndFreeAcrossEveryWayTheSearchIsSplit) {
    // Large searches run on several threads at once; the ports are distinct across all of them.
    const OpenFileLimit limit(8192);
    if (!limit.active())
        GTEST_SKIP() << "this machine allows fewer than 8192 open files";
    // Ports that others hold, listening or only bound, are never handed out. (Whether the ports
    // handed out can still be listened on afterwards is not asked here: other tests running
    // beside this one take loopback ports of the same range all the time.)
    std::vector<int> others;
    QSet<int> taken;
    for (int i = 0; i < 200; ++i) {
        int port = 0;
        const int socket = takePort(i % 2 == 0, port);
        ASSERT_GE(socket, 0);
        others.push_back(socket);
        taken.insert(port);
    }
    const int before = openFiles();
    for (const int count : {0, 1, 511, 512, 1024, 1537, 3000}) {
        const QList<int> ports = loopbackPorts::findFree(count);
        ASSERT_EQ(ports.size(), count);
        EXPECT_EQ(QSet<int>(ports.cbegin(), ports.cend()).size(), count) << count;
        for (const int port : ports) {
            ASSERT_TRUE(port > 0 && port < 65536) << port;
            ASSERT_FALSE(taken.contains(port)) << port;
        }
        // Every socket of the search is let go.
        EXPECT_EQ(openFiles(), before) << count;
    }
    for (const int socket : others)
        ::close(socket);
}

TEST(LoopbackPorts, AFailedBindLetsEverySocketGoAndSaysWhy) {
    const int before = openFiles();
    {
        // Room for a few hundred sockets only, while the search wants many more, on several threads.
        const OpenFileLimit limit(rlim_t(before + 300));
        if (!limit.active())
            GTEST_SKIP() << "the limit on open files cannot be set";
        try {
            (void)loopbackPorts::findFree(2000);
            FAIL() << "the search cannot have succeeded";
        } catch (const AppError &error) {
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("Cannot bind a loopback port: ")))
                << error.what();
        }
        EXPECT_EQ(openFiles(), before);
    }
    // Nothing is left behind that a later search trips over.
    EXPECT_EQ(loopbackPorts::findFree(100).size(), 100);
    EXPECT_EQ(openFiles(), before);
}
