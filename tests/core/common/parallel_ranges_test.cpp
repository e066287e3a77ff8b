/*
 * Splits item counts into index ranges run through a callback, and checks coverage, use of threads
 * and failures. rangeCount predicts how many callbacks forEachRange makes, so the tests compare
 * the two. Callbacks may overlap, so what they share is atomic or under a mutex. It is read
 * without the lock after the call, which holds because every range has ended by then.
 */
#include "core/common/parallel_ranges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

TEST(ParallelRanges, EveryItemOnceInConsecutiveRangesInOrderOfTheirIndex) {
    struct Case {
        qsizetype count;
        qsizetype minPerRange;
    };
    const Case cases[] = {{0, 10}, {1, 10}, {9, 10}, {10, 10}, {25, 10}, {1000, 7}, {10007, 100}, {5, 0}};
    for (const Case &c : cases) {
        std::vector<std::atomic<int>> visits(size_t(c.count));
        std::mutex lock;
        std::vector<std::tuple<qsizetype, qsizetype, qsizetype>> ranges;
        forEachRange(c.count, c.minPerRange, [&](qsizetype index, qsizetype begin, qsizetype end) {
            for (qsizetype i = begin; i < end; ++i)
                ++visits[size_t(i)];
            const std::lock_guard<std::mutex> hold(lock);
            ranges.emplace_back(index, begin, end);
        });
        for (qsizetype i = 0; i < c.count; ++i)
            ASSERT_EQ(visits[size_t(i)], 1) << c.count << " item " << i;
        // No items means no callback at all, not one empty range.
        if (c.count == 0) {
            EXPECT_TRUE(ranges.empty());
            continue;
        }
        ASSERT_EQ(qsizetype(ranges.size()), rangeCount(c.count, c.minPerRange)) << c.count;
        // Callbacks record themselves in the order they finish; the index comes first in the
        // tuple, so sorting restores range order.
        std::sort(ranges.begin(), ranges.end());
        qsizetype next = 0;
        for (qsizetype index = 0; index < qsizetype(ranges.size()); ++index) {
            const auto [got, begin, end] = ranges[size_t(index)];
            EXPECT_EQ(got, index);
            EXPECT_EQ(begin, next) << c.count;
            // A remainder must not become a short range: 25 items with a minimum of 10 make at
            // most two ranges. For 9 items the bound drops to 9, and a minimum of 0 counts as 1.
            EXPECT_GE(end - begin, std::min(c.count, std::max<qsizetype>(c.minPerRange, 1))) << c.count;
            next = end;
        }
        EXPECT_EQ(next, c.count);
    }
}

TEST(ParallelRanges, SplitsLargeCountsOverSeveralThreadsAndKeepsSmallOnesHere) {
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core: every range runs on the calling thread";
    EXPECT_EQ(rangeCount(99, 100), 1);
    EXPECT_GE(rangeCount(1000, 100), 2);
    EXPECT_LE(rangeCount(1'000'000, 1), 8);

    const std::thread::id caller = std::this_thread::get_id();
    std::mutex lock;
    std::vector<std::thread::id> threads;
    forEachRange(1000, 100, [&](qsizetype index, qsizetype, qsizetype) {
        const std::lock_guard<std::mutex> hold(lock);
        threads.push_back(std::this_thread::get_id());
        if (index == 0) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
        }
    });
    std::sort(threads.begin(), threads.end());
    // unique needs the sorted ids; as many distinct ids as ranges means no thread ran two.
    EXPECT_EQ(std::unique(threads.begin(), threads.end()) - threads.begin(), rangeCount(1000, 100));
}

TEST(ParallelRanges, AFailureComesBackOnceEveryRangeHasEnded) {
    // The caller lets go of what the ranges share as soon as the call returns: no range may still
    // be running when the failure reaches it.
    std::atomic<int> finished = 0;
    const qsizetype ranges = rangeCount(800, 100);
    try {
        forEachRange(800, 100, [&](qsizetype index, qsizetype, qsizetype) {
            if (index == ranges - 1)
                throw std::runtime_error("the last range fails");
            // The sleep makes the other ranges outlast the throw, so an early return would leave
            // finished below ranges - 1.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++finished;
        });
        FAIL() << "the failure was lost";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "the last range fails");
        EXPECT_EQ(finished, ranges - 1);
    }
}
