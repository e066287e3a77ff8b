/*
 * Connects a process's two output channels to the log: each ready signal empties its channel,
 * decodes the bytes, splits the text into lines and queues them with the prefix.
 */
#include "core/vpn/engine_output_reader.h"

#include <QProcess>
#include <QStringDecoder>

#include <memory>

namespace {

const QString kInfo = QStringLiteral("INFO");
const QString kWarn = QStringLiteral("WARN");

} // namespace

QStringList EngineOutputReader::splitLines(const QString &chunk) {
    QStringList lines;
    // Trimming also removes the "\r" of Windows line ends: "a\r\n\r\nb" gives "a" and "b".
    for (const QStringView piece : QStringView(chunk).split(QLatin1Char('\n'))) {
        const QStringView line = piece.trimmed();
        if (!line.isEmpty())
            lines.append(line.toString());
    }
    return lines;
}

void EngineOutputReader::attach(QProcess *process, QObject *context, const QString &prefix,
                                EngineLogWriter writer, LineHandler onErrorLine) {
    // A decoder keeps the bytes of an unfinished character until the next read, so each channel
    // needs its own; the connections share ownership and keep them alive after attach returns.
    auto outputDecoder = std::make_shared<QStringDecoder>(QStringDecoder::Utf8);
    auto errorDecoder = std::make_shared<QStringDecoder>(QStringDecoder::Utf8);

    // With context as the receiver, the connection ends when either object is destroyed. The
    // captured writer is a copy that feeds the same queue.
    QObject::connect(process, &QProcess::readyReadStandardOutput, context,
                     [process, prefix, writer, outputDecoder]() mutable {
                         const QString chunk = outputDecoder->decode(process->readAllStandardOutput());
                         for (const QString &line : splitLines(chunk))
                             writer.write(kInfo, prefix + line);
                     });
    QObject::connect(process, &QProcess::readyReadStandardError, context,
                     [process, prefix, writer, errorDecoder, onErrorLine = std::move(onErrorLine)]() mutable {
                         const QString chunk = errorDecoder->decode(process->readAllStandardError());
                         for (const QString &line : splitLines(chunk)) {
                             // The log gets the prefixed line, the handler the bare one.
                             writer.write(kWarn, prefix + line);
                             if (onErrorLine)
                                 onErrorLine(line);
                         }
                     });
}
