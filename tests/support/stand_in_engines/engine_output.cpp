#include "engine_output.h"

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace engine_output {

namespace {

// One write of at most `size` bytes: the count written, or a negative value on an error.
long long writeSome(OutputStream stream, const char *data, qsizetype size) {
#ifdef _WIN32
    const int fd = stream == OutputStream::standardOutput ? 1 : 2;
    const unsigned int chunk = size > 0x10000 ? 0x10000u : static_cast<unsigned int>(size);
    return ::_write(fd, data, chunk);
#else
    const int fd = stream == OutputStream::standardOutput ? STDOUT_FILENO : STDERR_FILENO;
    return ::write(fd, data, static_cast<size_t>(size));
#endif
}

} // namespace

void writeRaw(OutputStream stream, const QByteArray &bytes) {
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const long long written = writeSome(stream, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return; // the reader went away; the engine keeps running without its output
        }
        data += written;
        left -= static_cast<qsizetype>(written);
    }
}

void line(OutputStream stream, const QString &text) {
    writeRaw(stream, text.toUtf8() + '\n');
}

} // namespace engine_output
