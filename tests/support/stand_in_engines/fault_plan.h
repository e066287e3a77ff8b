#pragma once

#include "engine_output.h"

#include <QString>

#include <optional>

// Faults a test asks of a stand-in engine through environment variables sharing one prefix
// ("ZELMO_STANDIN_XRAY_" or "ZELMO_STANDIN_SINGBOX_"):
//
//   VALIDATE_FAIL=text        validation fails; the text (may be empty) goes to VALIDATE_FAIL_STREAM
//   VALIDATE_FAIL_STREAM=s    stderr (default), stdout or none
//   VALIDATE_EXIT_CODE=n      exit code of that failure (default: the engine's own, 23 or 1)
//   PRINT_LINE=text           printed once at start, before listening, on PRINT_STREAM
//   PRINT_STREAM=s            stderr (default) or stdout
//   FLOOD_LINES=n             n filler lines printed at start on FLOOD_STREAM
//   FLOOD_STREAM=s            stdout (default), stderr or both
//   INVALID_UTF8=s            one line that is not valid UTF-8 on stdout, stderr or both
//   EXIT_CODE=n               the running engine exits with n ...
//   EXIT_AFTER_MS=ms          ... this long after it started (default 0)
//   LISTEN_DELAY_MS=ms        the inbounds open this late
//   NEVER_LISTEN=1            the inbounds never open (the engine keeps running)
//   STATSQUERY_DELAY_MS=ms    (Xray) "api statsquery" waits this long before it queries
//   FAULT_CONFIG=name         the faults apply only when the configuration file is named so
//                             (STATSQUERY_DELAY_MS applies regardless)
struct FaultPlan {
    enum class Streams { none, standardOutput, standardError, both };

    std::optional<QString> validateFail;
    Streams validateFailStreams = Streams::standardError;
    std::optional<int> validateExitCode;
    std::optional<QString> printLine;
    Streams printStreams = Streams::standardError;
    int floodLines = 0;
    Streams floodStreams = Streams::standardOutput;
    Streams invalidUtf8Streams = Streams::none;
    std::optional<int> exitCode;
    int exitAfterMs = 0;
    int listenDelayMs = 0;
    bool neverListen = false;
    int statsQueryDelayMs = 0;

    // Reads the variables of the prefix. configPath is the document the engine was given (empty for
    // commands without one); when FAULT_CONFIG names another file, the plan is empty.
    static FaultPlan fromEnvironment(const QString &prefix, const QString &configPath);

    // Writes text followed by a line end to each of the streams; an empty text writes nothing.
    static void print(Streams streams, const QByteArray &text);

    // The start-up output faults: the given line, the flood, the invalid bytes, in that order.
    void printStartupOutput() const;
};
