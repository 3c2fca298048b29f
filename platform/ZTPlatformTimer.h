// The high-resolution counter: a monotonic clock that only measures
// intervals (its start is arbitrary and never jumps with the wall clock).
// Safe on any thread.
#pragma once

#include <cstdint>

namespace ZT::platform {

// The counter's present value in ticks.
uint64_t PerformanceCounter();
// Ticks per second (fixed for the life of the process).
uint64_t PerformanceFrequency();
// Milliseconds of the same monotonic clock, truncated to 32 bits: it wraps
// after about 49.7 days, so intervals are differences taken modulo 2^32.
uint32_t TickCount();

}  // namespace ZT::platform
