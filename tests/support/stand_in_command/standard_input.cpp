/*
 * Collects standard input into one buffer by alternating poll and read, and ends on end of input,
 * on a quiet spell of quietMs or on an error; only end of input sets closed.
 */
#include "standard_input.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

StandardInput readStandardInput(int quietMs) {
    StandardInput input;
    if (::isatty(STDIN_FILENO))
        return input;
    char buffer[65536];
    for (;;) {
        pollfd watched{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&watched, 1, quietMs);
        if (ready < 0 && errno == EINTR)
            continue;
        // Zero from poll means the quiet time ran out, so closed stays false.
        if (ready <= 0 || (watched.revents & POLLNVAL))
            break;
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count > 0) {
            input.data.append(buffer, static_cast<std::size_t>(count));
            continue;
        }
        if (count == 0) {
            input.closed = true;
            break;
        }
        if (errno != EINTR && errno != EAGAIN)
            break;
    }
    return input;
}
