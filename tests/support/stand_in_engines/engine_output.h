#pragma once

#include <QByteArray>
#include <QString>

// The engines' standard output and standard error, written unbuffered so that a reader sees every
// line at once and nothing is lost when the process is killed.
enum class OutputStream { standardOutput, standardError };

namespace engine_output {

void writeRaw(OutputStream stream, const QByteArray &bytes);
void line(OutputStream stream, const QString &text);

inline void out(const QString &text) {
    line(OutputStream::standardOutput, text);
}
inline void err(const QString &text) {
    line(OutputStream::standardError, text);
}

} // namespace engine_output
