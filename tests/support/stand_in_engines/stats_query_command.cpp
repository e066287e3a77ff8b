/*
 * Asks a running statistics server for its counters and prints them in the layout of the real
 * command. runStatsQueryCommand() parses the flags, dials, sends one JSON line and waits for one
 * line back, using blocking socket calls, so it needs no event loop. formatStatsForOutput() then
 * rebuilds the answer for printing. Failures go through fatal(), which prints the message and
 * yields exit code 1.
 */
#include "stats_query_command.h"

#include "command_flags.h"
#include "destination.h"
#include "engine_output.h"
#include "http_proxy_request.h"

#include <QTcpSocket>
#include <QThread>

#include <nlohmann/json.hpp>

namespace {

// Works on finished JSON text. There these three characters can occur only inside strings, so
// replacing them can't damage the structure, and the bytes of multi-byte UTF-8 characters never
// match them.
QByteArray escapeLikeGo(const std::string &json) {
    QByteArray escaped;
    for (const char c : json) {
        switch (c) {
        case '<':
            escaped += "\\u003c";
            break;
        case '>':
            escaped += "\\u003e";
            break;
        case '&':
            escaped += "\\u0026";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

int fatal(const QString &message) {
    engine_output::err(message);
    return 1;
}

} // namespace

// An empty result means failure, with *error set. Success can't be empty, because even without
// counters the text is "{}".
QByteArray formatStatsForOutput(const QByteArray &answerLine, QString *error) {
    try {
        const nlohmann::json answer = nlohmann::json::parse(answerLine.toStdString());
        if (!answer.is_object()) {
            *error = QStringLiteral("answer is not an object");
            return {};
        }
        // An "error" that isn't a string throws in get() and is reported through the catch below.
        if (answer.contains("error")) {
            *error = QString::fromStdString(answer["error"].get<std::string>());
            return {};
        }
        // Starts as an object rather than null, so that an answer with no counters prints "{}".
        // The "stat" array comes into being with the first push_back below.
        nlohmann::ordered_json printed = nlohmann::ordered_json::object();
        for (const nlohmann::json &counter : answer.at("stat")) {
            nlohmann::ordered_json entry = {{"name", counter.at("name").get<std::string>()}};
            // A counter of 0 prints its name alone; one of 1200 prints "value": 1200 as well.
            if (const qint64 value = counter.at("value").get<qint64>(); value != 0)
                entry["value"] = value;
            printed["stat"].push_back(entry);
        }
        return escapeLikeGo(printed.dump(2));
    } catch (const std::exception &e) {
        *error = QString::fromUtf8(e.what());
        return {};
    }
}

int runStatsQueryCommand(const QStringList &arguments, int delayMs) {
    QString error;
    const std::optional<CommandFlags> flags =
        CommandFlags::parse(arguments, {QStringLiteral("reset"), QStringLiteral("json")},
                            {QStringLiteral("s"), QStringLiteral("server"), QStringLiteral("t"),
                             QStringLiteral("timeout"), QStringLiteral("pattern")},
                            &error);
    if (!flags)
        return fatal(error);
    const QString server =
        flags->last({QStringLiteral("s"), QStringLiteral("server")}, QStringLiteral("127.0.0.1:8080"));
    bool ok = false;
    const int timeoutSeconds =
        flags->last({QStringLiteral("t"), QStringLiteral("timeout")}, QStringLiteral("3")).toInt(&ok);
    // "7" gives 7000 ms, while "0", "-5" or "abc" fall back to 3000 ms.
    const int timeoutMs = ok && timeoutSeconds > 0 ? timeoutSeconds * 1000 : 3000;

    // The delay comes after flag parsing and before dialling, so bad flags fail at once and the
    // server sees nothing until it is over.
    if (delayMs > 0)
        QThread::msleep(static_cast<unsigned long>(delayMs));

    const std::optional<Destination> address = parseAuthority(server.toUtf8(), 0);
    // An address that doesn't resolve to loopback is reported as a dial failure without opening a
    // socket.
    const std::optional<QHostAddress> host = address ? loopbackAddressOf(address->host) : std::nullopt;
    if (!host)
        return fatal(QStringLiteral("failed to dial %1").arg(server));

    QTcpSocket socket;
    socket.connectToHost(*host, address->port);
    if (!socket.waitForConnected(timeoutMs))
        return fatal(QStringLiteral("failed to dial %1").arg(server));
    const nlohmann::json request = {{"command", "statsquery"},
                                    {"pattern", flags->last({QStringLiteral("pattern")}).toStdString()},
                                    {"reset", flags->flag(QStringLiteral("reset"))}};
    socket.write(QByteArray::fromStdString(request.dump()) + '\n');
    // A read may bring only part of the line. The timeout applies to each wait, not to the whole
    // answer. If the server closes before sending a line end, the wait fails and ends the loop.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return fatal(QStringLiteral("failed to query stats: %1").arg(socket.errorString()));
    }
    const QByteArray printed = formatStatsForOutput(socket.readLine().trimmed(), &error);
    if (printed.isEmpty())
        return fatal(QStringLiteral("failed to query stats: %1").arg(error));
    engine_output::writeRaw(OutputStream::standardOutput, printed + '\n');
    return 0;
}
