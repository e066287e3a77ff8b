#pragma once

#include <QtGlobal>

#include <chrono>
#include <optional>

// The outcome of one download speed test.
struct SpeedTestResult {
    double mbps = 0;                     // megabits (10^6 bits) per second
    std::chrono::microseconds elapsed{}; // from the start of the request to the end of the transfer

    // The rate of `bytes` received in `elapsed`, computed over the whole milliseconds of it; none
    // when nothing arrived or less than a millisecond passed.
    static std::optional<SpeedTestResult> fromTransfer(qint64 bytes, std::chrono::microseconds elapsed);

    friend bool operator==(const SpeedTestResult &, const SpeedTestResult &) = default;
};
