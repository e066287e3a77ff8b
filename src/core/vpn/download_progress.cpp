/*
 * Turns a running byte total into progress events by remembering the last percent reported.
 */
#include "core/vpn/download_progress.h"

std::optional<DownloadProgress::Event> DownloadProgress::received(qint64 total) {
    if (_length && *_length > 0) {
        const qint64 length = *_length;
        // Rounded down: 199 of 1000 bytes give 19, while the event's fraction stays 0.199.
        const int percent = int(qBound(qint64(0), total * 100 / length, qint64(100)));
        if (percent == _lastPercent)
            return std::nullopt;
        _lastPercent = percent;
        return Event{qBound(0.0, double(total) / double(length), 1.0)};
    }
    // An announced length of zero gives no event at all.
    if (_length || _reported)
        return std::nullopt;
    _reported = true;
    return Event{std::nullopt};
}
