/*
 * Asks Xray for its traffic counters by running its command-line client once and turning the
 * printed JSON into an upload and download pair. readXrayTraffic runs the process and hands its
 * output to parseXrayStats only after a normal exit with code 0; counterValue then reads the
 * numbers. Both entry points catch whatever is thrown, so a caller gets a reading or nullopt.
 * Nothing is kept between calls.
 */
#include "core/vpn/xray_traffic.h"

#include "core/common/json.h"
#include "core/system/process_runner.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace {

constexpr std::chrono::seconds kStatsClientLimit{3};

// A number counts with its integer part, a text with its decimal value, anything else as 0.
qint64 counterValue(const Json &value) {
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_unsigned()) {
        const auto v = value.get<quint64>();
        return v > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                               : qint64(v);
    }
    if (value.is_number_float()) {
        const double v = std::trunc(value.get<double>());
        // 9.2e18 lies just below 2^63, about 9.223e18, so a larger double is clamped before the
        // cast, whose result would otherwise be undefined. The fraction was dropped towards zero:
        // -3.7 gives -3.
        if (v >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (v <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return qint64(v);
    }
    if (value.is_string()) {
        bool ok = false;
        // The whole text must be a decimal integer in range: "1500" gives 1500, while "12.5" or an
        // overflowing number gives 0.
        const qint64 parsed = json::fromStd(value.get<std::string>()).toLongLong(&ok, 10);
        return ok ? parsed : 0;
    }
    return 0;
}

} // namespace

std::optional<XrayTrafficReading> parseXrayStats(const QString &output) {
    const qsizetype start = output.indexOf(QLatin1Char('{'));
    if (start < 0)
        return std::nullopt;
    try {
        const Json document = json::parse(output.mid(start));
        if (!document.is_object())
            return std::nullopt;
        const auto stat = document.find("stat");
        if (stat == document.end() || !stat->is_array())
            return std::nullopt;
        XrayTrafficReading reading;
        // An empty array still yields a reading, with both counters at 0, which differs from
        // nullopt.
        for (const Json &element : *stat) {
            if (!element.is_object())
                continue;
            const auto name = element.find("name");
            const std::string text =
                name != element.end() && name->is_string() ? name->get<std::string>() : "";
            const auto value = element.find("value");
            const qint64 count = value != element.end() ? counterValue(*value) : 0;
            // "downlink" does not end in "uplink", so the order of these two tests cannot mix up
            // the directions.
            if (text.ends_with("uplink"))
                reading.upload = count;
            else if (text.ends_with("downlink"))
                reading.download = count;
        }
        return reading;
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<XrayTrafficReading>> readXrayTraffic(QString xrayPath, int statsPort) {
    try {
        const QStringList arguments{QStringLiteral("api"), QStringLiteral("statsquery"),
                                    QStringLiteral("--server=127.0.0.1:") + QString::number(statsPort),
                                    QStringLiteral("-pattern"), QStringLiteral("outbound>>>proxy>>>traffic")};
        ProcessOptions options;
        options.timeout = kStatsClientLimit;
        options.killOnTimeout = true;
        const ProcessResult result = co_await ProcessRunner::run(xrayPath, arguments, options);
        if (result.crashed || result.exitCode != 0)
            co_return std::nullopt;
        co_return parseXrayStats(result.outputText());
    } catch (...) {
        co_return std::nullopt;
    }
}
