#include "engine_output.h"

#include <cerrno>
#include <unistd.h>

namespace engine_output {

void writeRaw(OutputStream stream, const QByteArray &bytes) {
    const int fd = stream == OutputStream::standardOutput ? STDOUT_FILENO : STDERR_FILENO;
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return; // the reader went away; the engine keeps running without its output
        }
        data += written;
        left -= written;
    }
}

void line(OutputStream stream, const QString &text) {
    writeRaw(stream, text.toUtf8() + '\n');
}

} // namespace engine_output
