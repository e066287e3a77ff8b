/*
 * Turns a transfer's size and duration into a megabit rate.
 */
#include "core/vpn/speed_test_result.h"

std::optional<SpeedTestResult> SpeedTestResult::fromTransfer(qint64 bytes,
                                                             std::chrono::microseconds elapsed) {
    const qint64 milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    if (bytes < 1 || milliseconds <= 0)
        return std::nullopt;
    // 1,250,000 bytes in 1,000,900 microseconds count as 1000 ms, giving 10.0.
    const double seconds = double(milliseconds) / 1000.0;
    return SpeedTestResult{double(bytes) * 8.0 / seconds / 1000000.0, elapsed};
}
