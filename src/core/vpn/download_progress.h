#pragma once

#include <QtGlobal>

#include <optional>

// Which received chunks of a download are worth a progress event: with a known length, the first
// chunk of every whole percent; without one, only the very first chunk.
class DownloadProgress {
public:
    // `length`: the length the answer announces, none when it announces none.
    explicit DownloadProgress(std::optional<qint64> length) : _length(length) {}

    struct Event {
        std::optional<double> fraction; // none without a known length
    };

    // Called with the total received after each chunk; gives the event to report, if any.
    std::optional<Event> received(qint64 total);

private:
    std::optional<qint64> _length;
    int _lastPercent = -1;
    bool _reported = false;
};
