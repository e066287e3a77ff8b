#pragma once

#include "core/common/date_time.h"
#include "core/vpn/speed_test_result.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// The user-facing tools beside the tunnel: a log export for support with every secret masked,
// the masking itself, showing a file in Explorer, opening a web page in the default browser and
// a download speed test. No state; several calls may run at once. Nothing here throws to its
// caller and nothing is logged: the export and the speed test give none, the browser opening
// false, and the reveal does nothing when they fail.
class DiagnosticsService {
public:
    // Reads the speed test's time; the steady clock unless a test gives another.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::milliseconds speedTestConnectTimeout{8000};
    static constexpr std::chrono::milliseconds speedTestHeadTimeout{10000};
    static constexpr std::chrono::milliseconds speedTestTransferLimit{8000};

    DiagnosticsService() = delete;

    // Writes "zelmo-logs-<local date and time>.txt" into the logs folder: a section for the Xray
    // log, one for the sing-box log and one for each daily log ("app-*.log", in name order; earlier
    // exports are left out), each redacted; blank sources give no section. Gives the written
    // file's full path, or none when there is nothing to write or anything fails (a folder that
    // cannot be listed, a file that cannot be read or is not valid UTF-8, a failed write); a
    // failed write leaves no partial file behind.
    static QCoro::Task<std::optional<QString>> exportLogs();

    // The masking of diagnostics text (see diagnostics_redaction.h).
    static QString redactDiagnostics(const QString &text);

    // Starts Explorer with "/select," and the path, waits for it to end and ignores how it ended.
    // On Windows the desktop's shell starts it, as the signed-in user, when there is one to ask.
    static QCoro::Task<> revealInExplorer(QString path);

    // Hands an "http" or "https" address, whole and unchanged, to the process's browser opener
    // (browser_opener.h); true when the browser was started. Any other address is refused with
    // false before anything runs.
    static QCoro::Task<bool> openInBrowser(QString url);

    // Downloads from the speed-test service for at most 8 s after the answer's head and counts
    // the bytes without keeping them. None when the request fails, the status is not 200 or
    // nothing arrived.
    static QCoro::Task<std::optional<SpeedTestResult>> measureDownload();

    // measureDownload reading its time from `now` (read once before the request and once when
    // the transfer has stopped).
    static QCoro::Task<std::optional<SpeedTestResult>> _measureDownload(Clock now);

    // The engines' installation folders: LOCALAPPDATA (else the system temporary folder) with
    // "ZelmoVPN/xray" and "ZelmoVPN/bin". Laid out as the engine managers lay them out; the export
    // reads "xray.log" and "box.log" there.
    static QString _xrayEngineFolder();
    static QString _singboxEngineFolder();

    // "zelmo-logs-2026-03-07T09-05-41.txt" for a local time of 2026-03-07 09:05:41.123.
    static QString _exportFileName(const DateTime &localTime);
    // Whether a file of the logs folder is a daily log that the export takes ("app-*.log").
    static bool _isDailyLogName(const QString &fileName);
    // Whether an address may be handed to the browser: scheme "http" or "https" and a host.
    static bool _isWebAddress(const QString &url);
};
