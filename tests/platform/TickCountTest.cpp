// The millisecond tick: the high-resolution counter's time in whole
// milliseconds, truncated to 32 bits.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ZTPlatformTimer.h"

namespace {

TEST(TickCount, IsTheCountersTimeInMillisecondsModulo2To32)
{
    const uint64_t before = ZT::platform::PerformanceCounter() / 1000000u;
    const uint32_t tick = ZT::platform::TickCount();
    const uint64_t after = ZT::platform::PerformanceCounter() / 1000000u;
    // The tick lies between the two readings, taken modulo 2^32.
    EXPECT_LE(static_cast<uint32_t>(tick - static_cast<uint32_t>(before)), static_cast<uint32_t>(after - before));
}

TEST(TickCount, DifferencesMeasureElapsedTime)
{
    const uint32_t start = ZT::platform::TickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint32_t elapsed = ZT::platform::TickCount() - start;
    EXPECT_GE(elapsed, 20u);
    EXPECT_LT(elapsed, 5000u);
}

}  // namespace
