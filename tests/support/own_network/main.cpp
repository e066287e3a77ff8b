// own_network PROGRAM [ARGUMENT...]: runs PROGRAM in a network namespace of its own, with nothing
// in it but a loopback interface that is up.
//
// Tests run many at a time, and each takes loopback ports the system chooses: a server of one
// test, a port the latency engine was handed, the statistics port of a tunnel. A port that one
// test found free and handed on could be taken by another test in between, and the first test
// then fails for no fault of its own. In a network of its own a test shares its ports with nobody
// but its own child programs.
//
// The namespace needs the right to make one: root has it; another user gets it with a user
// namespace of its own, in which it stays itself (its user and group mapped to themselves, so
// it keeps no special right once PROGRAM starts). Where neither is allowed, PROGRAM runs in the
// machine's network as it would without this program.
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>

namespace {

bool writeFile(const char *path, const std::string &text) {
    const int file = ::open(path, O_WRONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const bool written = ::write(file, text.data(), text.size()) == ssize_t(text.size());
    // The reason of a failed write is what the caller reports, not whatever the close says.
    const int error = errno;
    ::close(file);
    errno = error;
    return written;
}

enum class Network { own, shared, broken };

Network enterOwnNetwork() {
    if (::unshare(CLONE_NEWNET) == 0)
        return Network::own;
    const uid_t user = ::geteuid();
    const gid_t group = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return Network::shared;
    // Once in a user namespace there is no way back: a user left unmapped could not even own
    // the files it makes, so a mapping that cannot be written ends the run.
    const bool mapped =
        writeFile("/proc/self/setgroups", "deny") &&
        writeFile("/proc/self/uid_map", std::to_string(user) + " " + std::to_string(user) + " 1") &&
        writeFile("/proc/self/gid_map", std::to_string(group) + " " + std::to_string(group) + " 1");
    return mapped ? Network::own : Network::broken;
}

bool bringUpLoopback() {
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (control < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(control, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = short(request.ifr_flags | IFF_UP);
        up = ::ioctl(control, SIOCSIFFLAGS, &request) == 0;
    }
    const int error = errno;
    ::close(control);
    errno = error;
    return up;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: own_network PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    switch (enterOwnNetwork()) {
    case Network::own:
        if (!bringUpLoopback()) {
            std::fprintf(stderr, "own_network: cannot bring the loopback interface up: %s\n",
                         std::strerror(errno));
            return 2;
        }
        break;
    case Network::broken:
        std::fprintf(stderr, "own_network: cannot map the user into its namespace: %s\n",
                     std::strerror(errno));
        return 2;
    case Network::shared:
        break;
    }
    ::execv(argv[1], argv + 1);
    std::fprintf(stderr, "own_network: cannot run %s: %s\n", argv[1], std::strerror(errno));
    return 127;
}
