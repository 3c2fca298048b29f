#include "ZTPlatformTimer.h"

#include <time.h>

namespace ZT::platform {

namespace {
constexpr uint64_t kNanosecondsPerSecond = 1000000000u;
}  // namespace

uint64_t PerformanceCounter()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * kNanosecondsPerSecond + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t PerformanceFrequency()
{
    return kNanosecondsPerSecond;
}

uint32_t TickCount()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

}  // namespace ZT::platform
