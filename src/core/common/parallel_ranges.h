#pragma once

#include <QtGlobal>

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

// How many consecutive ranges forEachRange splits count items into: each holds at least
// minPerRange items, so small counts stay on the calling thread (starting a thread costs about as
// much as a few hundred small items), and there are never more ranges than cores, nor than eight.
inline qsizetype rangeCount(qsizetype count, qsizetype minPerRange) {
    constexpr qsizetype kMostThreads = 8;
    const qsizetype cores = std::max<qsizetype>(1, qsizetype(std::thread::hardware_concurrency()));
    return std::clamp<qsizetype>(count / std::max<qsizetype>(minPerRange, 1), 1,
                                 std::min(cores, kMostThreads));
}

// Runs work(index, begin, end) over the rangeCount ranges of [0, count) on as many threads at
// once, the calling thread taking the first range, and returns when every range is done. A range
// that no thread can be started for runs on the calling thread. The first failure of any range is
// rethrown once all have ended. The ranges must not write anything another range reads.
template <typename Work> void forEachRange(qsizetype count, qsizetype minPerRange, Work work) {
    if (count <= 0)
        return;
    const qsizetype ranges = rangeCount(count, minPerRange);
    std::vector<std::exception_ptr> failures(size_t(ranges), nullptr);
    const auto runRange = [&](qsizetype index) {
        try {
            work(index, count * index / ranges, count * (index + 1) / ranges);
        } catch (...) {
            failures[size_t(index)] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> others;
        others.reserve(size_t(ranges - 1));
        for (qsizetype index = 1; index < ranges; ++index) {
            try {
                others.emplace_back(runRange, index);
            } catch (const std::system_error &) {
                runRange(index);
            }
        }
        runRange(0);
    }
    for (const std::exception_ptr &failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}
