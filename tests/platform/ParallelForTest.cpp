// The per-index parallel helper: every index once, whichever thread runs it.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "ZTParallel.h"

namespace {

TEST(ParallelFor, EveryIndexRunsOnce)
{
    for (int count : {1, 2, 8, 33}) {
        std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
        std::vector<long> results(static_cast<size_t>(count), 0);
        ZT::platform::ParallelFor(count, [&](int i) {
            runs[static_cast<size_t>(i)].fetch_add(1);
            long sum = 0;
            for (int k = 0; k <= 1000 * (i + 1); ++k) sum += k;
            results[static_cast<size_t>(i)] = sum;  // each task its own element
        });
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1) << count << " " << i;
            const long n = 1000L * (i + 1);
            EXPECT_EQ(results[static_cast<size_t>(i)], n * (n + 1) / 2) << count << " " << i;
        }
    }
}

TEST(ParallelFor, NothingForNoIndex)
{
    int calls = 0;
    ZT::platform::ParallelFor(0, [&](int) { ++calls; });
    ZT::platform::ParallelFor(-3, [&](int) { ++calls; });
    EXPECT_EQ(calls, 0);
}

}  // namespace
