// Inside the counter layer: the readers of the /proc texts, and the test
// sources through which tests feed a query scripted samples. Not for the
// library's own callers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ZTPlatformCounters.h"

namespace ZT::platform::internal {

// Takes one raw sample; false when the source cannot be read.
using CounterSampler = std::function<bool(RawCounterSample& sample)>;

// Makes `path` (compared as AddCounter compares paths) a counter of the given
// kind for every AddCounter from now on, before the built-in paths; each
// counter added keeps a copy of the sampler and calls it once per
// collection. Replaces an earlier test source of the same path. Threads: any.
void SetTestCounterSource(std::string_view path, CounterKind kind, CounterSampler sampler);
// Forgets every test source; counters already added keep theirs.
void ClearTestCounterSources();

// The readers behind the built-in sources, each over the whole text of its
// file. False when the text does not hold what they need, or a number does
// not fit in int64_t.
//
// /proc/stat: the first line, "cpu" and at least four numbers (of user,
// nice, system, idle, iowait, irq, softirq, steal; guest time is already in
// user and nice). busy = all but idle and iowait, total = all eight.
bool ParseAllProcessorTicks(std::string_view text, int64_t& busy, int64_t& total);
// /proc/<pid>/stat: utime + stime in clock ticks. The command name is read
// past its last ')', since it may hold spaces and parentheses itself.
bool ParseProcessTicks(std::string_view text, int64_t& ticks);
// /proc/<pid>/statm: the resident size in pages (the second number).
bool ParseResidentPages(std::string_view text, int64_t& pages);
// /proc/meminfo: the "MemAvailable:" line in bytes (the file counts kB).
bool ParseAvailableBytes(std::string_view text, int64_t& bytes);

}  // namespace ZT::platform::internal
