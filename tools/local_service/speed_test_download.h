#pragma once

#include "local_http.h"

#include <QtGlobal>

#include <optional>

// How the speed-test download ("GET /__down?bytes=N") answers. By default: status 200 and the N
// bytes asked for, as fast as the client reads them. A test changes it through
// LocalService::speedTestDownload(), since the client always asks for the same length.
struct SpeedTestDownload {
    int status = 200;                // 206 also sends a Content-Range for the bytes given
    std::optional<qint64> bytes;     // the body's length whatever was asked; none: the query's N
    std::optional<qint64> dropAfter; // the connection closes after this many bytes of the body
    bool endless = false;            // no Content-Length and no end (bytes and dropAfter unused)
    qint64 chunkBytes = 64 * 1024;   // written at a time
    int intervalMs = 0;              // pause between two pieces; 0: as fast as the client reads

    static SpeedTestDownload asRequested() { return {}; }
    static SpeedTestDownload sized(qint64 bytes);
    static SpeedTestDownload trickle(qint64 bytes, qint64 chunkBytes, int intervalMs);
    static SpeedTestDownload withStatus(int status);
    // Announces `announced` bytes and closes the connection after `sent` of them.
    static SpeedTestDownload dropped(qint64 announced, qint64 sent);
    static SpeedTestDownload endlessBody(qint64 chunkBytes, int intervalMs);

    // The answer to a request that asked for `requested` bytes.
    LocalResponse answer(qint64 requested) const;
};
