// Performance counters of the system and of this process, read from the
// kernel's /proc files: a query that counters are added to by path, sampled
// together by one collection, read as formatted 32-bit values or as raw
// samples, and summarised (minimum, maximum, mean) over a caller's ring of
// raw samples.
//
// Counter paths (ASCII letters match in either case; nothing else is
// folded, and the locale is never read):
//   kCounterAllProcessorTime  "\Processor(_Total)\% Processor Time"
//       rate: the time all CPUs spent outside idle and I/O wait, in percent
//       of the time all CPUs had (0-100), from /proc/stat.
//   kCounterProcessTime       "\Process(self)\% Processor Time"
//       rate: this process's CPU time (user and system, every thread), in
//       percent of one CPU's time, from /proc/self/stat; above 100 when
//       several threads run at once.
//   kCounterWorkingSet        "\Process(self)\Working Set"
//       instantaneous: this process's resident bytes, from /proc/self/statm.
//   kCounterAvailableBytes    "\Memory\Available Bytes"
//       instantaneous: the bytes available to new work without swapping
//       (MemAvailable), from /proc/meminfo.
//
// A raw sample is {value, timestamp}. An instantaneous counter's value is
// the sample's value. A rate counter's value is formed from two successive
// samples a, b as 100 x (b.value - a.value) / (b.timestamp - a.timestamp),
// the timestamp being the base the rate is taken against: monotonic
// nanoseconds for this process's CPU time (value: CPU nanoseconds), and the
// clock ticks of every CPU in every state for the all-CPU time (value: the
// ticks outside idle and I/O wait). A pair whose timestamp does not advance
// or whose value falls (a counter reset) forms no value.
//
// Formatted values are int32_t: a fraction is truncated toward zero, and a
// value beyond the range saturates at INT32_MIN or INT32_MAX (byte counts
// above 2 GiB read as INT32_MAX), never wrapping.
//
// Threads: a query is used by one thread at a time; separate queries are
// independent of each other.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace ZT::platform {

inline constexpr char kCounterAllProcessorTime[] = "\\Processor(_Total)\\% Processor Time";
inline constexpr char kCounterProcessTime[] = "\\Process(self)\\% Processor Time";
inline constexpr char kCounterWorkingSet[] = "\\Process(self)\\Working Set";
inline constexpr char kCounterAvailableBytes[] = "\\Memory\\Available Bytes";

enum class CounterKind { Instantaneous, Rate };

struct RawCounterSample {
    int64_t value = 0;
    int64_t timestamp = 0;
};

struct CounterStatistics {
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t mean = 0;
};

// Names one counter of one query. Handles are unique in the process and never
// reused, so a removed counter's handle, or one of another query, names
// nothing here. 0 names no counter.
using CounterHandle = uint32_t;
inline constexpr CounterHandle kNoCounter = 0;

class CCounterQuery {
public:
    CCounterQuery();
    ~CCounterQuery();
    CCounterQuery(const CCounterQuery&) = delete;
    CCounterQuery& operator=(const CCounterQuery&) = delete;

    // Adds the counter a path names (UTF-8). kNoCounter for a path this layer
    // does not know, or when memory runs out; the query is then unchanged.
    CounterHandle AddCounter(std::string_view path) noexcept;
    // Takes the counter out of the query. False for a handle that names no
    // counter of this query (one already removed included).
    bool RemoveCounter(CounterHandle counter) noexcept;
    // Takes one raw sample of every counter; a rate counter keeps the one
    // before as well. A source that cannot be read leaves its counter without
    // a current sample until a later collection succeeds. False only when the
    // query has no counter, so nothing was collected.
    bool Collect() noexcept;

    // The counter's value from the last collection (a rate counter: from the
    // last two). False, with value untouched, when the handle names no
    // counter, the collections needed have not succeeded or the pair forms
    // no value.
    bool GetFormattedValue(CounterHandle counter, int32_t& value) const noexcept;
    // The counter's raw sample from the last collection. False, with sample
    // untouched, when the handle names no counter or the last collection
    // could not read it.
    bool GetRawValue(CounterHandle counter, RawCounterSample& sample) const noexcept;
    // Summarises `count` raw samples of a ring, taken in ring order from
    // samples[first] and wrapping at samples[count - 1]: instantaneous
    // counters over the samples' values, rate counters over the values formed
    // from successive pairs (pairs that form no value are left out). The
    // minimum and maximum are the least and greatest values, the mean their
    // average, each in the formatted form. False, with statistics untouched,
    // when the handle names no counter, samples is null, first is not below
    // count, or no value can be formed (count 0, or a rate counter without a
    // pair that forms one).
    bool ComputeStatistics(CounterHandle counter, uint32_t first, uint32_t count, const RawCounterSample* samples,
                           CounterStatistics& statistics) const noexcept;

private:
    struct Counter;
    const Counter* Find(CounterHandle counter) const noexcept;

    std::vector<std::unique_ptr<Counter>> m_counters;
};

}  // namespace ZT::platform
