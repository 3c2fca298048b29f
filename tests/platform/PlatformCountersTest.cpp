#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ZTPlatformCounters.h"
#include "ZTPlatformCountersInternal.h"
#include "ZTScriptedCounter.h"

namespace {

using ZT::platform::CCounterQuery;
using ZT::platform::CounterHandle;
using ZT::platform::CounterKind;
using ZT::platform::CounterStatistics;
using ZT::platform::kNoCounter;
using ZT::platform::RawCounterSample;
using ZT::test::CounterScript;
using ZT::test::ScriptedSampler;

namespace internal = ZT::platform::internal;

constexpr char kRatePath[] = "\\Test\\Rate";
constexpr char kBytesPath[] = "\\Test\\Bytes";

class PlatformCounters : public ::testing::Test {
protected:
    void TearDown() override { internal::ClearTestCounterSources(); }
};

TEST(PlatformCounterTexts, ProcessorTicksFromTheFirstLine)
{
    const struct {
        const char* name;
        std::string text;
        bool ok;
        int64_t busy;
        int64_t total;
    } cases[] = {
        // user nice system idle iowait irq softirq steal guest guest_nice:
        // busy 100+2+30+5+6+7, idle 400+9; guest is already in user.
        {"all fields", "cpu  100 2 30 400 9 5 6 7 50 1\ncpu0 1 2 3 4 5 6 7 8 9 10\n", true, 150, 559},
        {"four fields", "cpu 10 0 5 85\n", true, 15, 100},
        {"tab after the name", "cpu\t1 1 1 1\n", true, 3, 4},
        {"three fields", "cpu 1 2 3\n", false, 0, 0},
        {"a CPU's line first", "cpu0 1 2 3 4 5\n", false, 0, 0},
        {"no numbers", "cpu  x y z w\n", false, 0, 0},
        {"beyond int64", "cpu 9223372036854775807 1 0 0\n", false, 0, 0},
        {"empty", "", false, 0, 0},
    };
    for (const auto& c : cases) {
        int64_t busy = -1;
        int64_t total = -1;
        EXPECT_EQ(internal::ParseAllProcessorTicks(c.text, busy, total), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(busy, c.busy) << c.name;
            EXPECT_EQ(total, c.total) << c.name;
        }
    }
}

TEST(PlatformCounterTexts, ProcessTicksPastTheCommandName)
{
    // pid (comm) state ppid pgrp session tty tpgid flags minflt cminflt
    // majflt cmajflt utime stime cutime ...
    const struct {
        const char* name;
        std::string text;
        bool ok;
        int64_t ticks;
    } cases[] = {
        {"plain", "42 (prog) R 1 42 42 0 -1 4194304 100 0 0 0 250 17 3 4 20 0 1 0\n", true, 267},
        {"spaces and parentheses in the name", "42 (a) b (c) R 1 42 42 0 -1 0 1 2 3 4 1000 2000 0 0 20 0\n", true, 3000},
        {"cut short before stime", "42 (prog) R 1 42 42 0 -1 4194304 100 0 0 0 250\n", false, 0},
        {"stime not a number", "42 (prog) R 1 42 42 0 -1 4194304 100 0 0 0 250 x 0 0\n", false, 0},
        {"no name", "42 prog R 1 42 42 0 -1 4194304 100 0 0 0 250 17\n", false, 0},
    };
    for (const auto& c : cases) {
        int64_t ticks = -1;
        EXPECT_EQ(internal::ParseProcessTicks(c.text, ticks), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(ticks, c.ticks) << c.name;
        }
    }
}

TEST(PlatformCounterTexts, ResidentPagesAndAvailableBytes)
{
    int64_t pages = -1;
    EXPECT_TRUE(internal::ParseResidentPages("5012 1234 300 10 0 900 0\n", pages));
    EXPECT_EQ(pages, 1234);
    EXPECT_FALSE(internal::ParseResidentPages("5012\n", pages));

    const struct {
        const char* name;
        std::string text;
        bool ok;
        int64_t bytes;
    } cases[] = {
        {"third line", "MemTotal:       16000000 kB\nMemFree:         1000 kB\nMemAvailable:    8000000 kB\n", true,
         8192000000},
        {"first line", "MemAvailable: 1 kB\n", true, 1024},
        {"missing", "MemTotal: 16000000 kB\nMemFree: 1000 kB\n", false, 0},
        {"only inside another name", "XMemAvailable: 5 kB\n", false, 0},
        {"other unit", "MemAvailable: 5 MB\n", false, 0},
        {"kB beyond int64 bytes", "MemAvailable: 9223372036854775807 kB\n", false, 0},
    };
    for (const auto& c : cases) {
        int64_t bytes = -1;
        EXPECT_EQ(internal::ParseAvailableBytes(c.text, bytes), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes) << c.name;
        }
    }
}

TEST_F(PlatformCounters, PathsAreOursAndOnlyOurs)
{
    CCounterQuery query;
    const struct {
        std::string path;
        bool known;
    } cases[] = {
        {ZT::platform::kCounterAllProcessorTime, true},
        {ZT::platform::kCounterProcessTime, true},
        {ZT::platform::kCounterWorkingSet, true},
        {ZT::platform::kCounterAvailableBytes, true},
        {"\\process(SELF)\\working set", true},
        {"\\Process(self)\\Working Set ", false},
        {"\\Process(1)\\Working Set", false},
        {"\\Memory\\Available MBytes", false},
        {"", false},
        {std::string("\\Memory\\Available Bytes\0x", 25), false},
    };
    std::vector<CounterHandle> handles;
    for (const auto& c : cases) {
        const CounterHandle handle = query.AddCounter(c.path);
        EXPECT_EQ(handle != kNoCounter, c.known) << c.path;
        if (handle != kNoCounter) handles.push_back(handle);
    }
    for (size_t i = 1; i < handles.size(); ++i) EXPECT_NE(handles[i], handles[i - 1]);
}

TEST_F(PlatformCounters, RateNeedsTwoGoodCollectionsAndTruncates)
{
    // Each case: the script of raw samples {value, timestamp}, and the
    // formatted value expected after each collection (nullopt: no value).
    const struct {
        const char* name;
        CounterScript script;
        std::vector<std::optional<int32_t>> values;
    } cases[] = {
        {"a third, truncated", {RawCounterSample {0, 0}, RawCounterSample {100, 300}}, {std::nullopt, 33}},
        {"two thirds, not rounded", {RawCounterSample {0, 0}, RawCounterSample {2, 3}}, {std::nullopt, 66}},
        {"no change", {RawCounterSample {7, 10}, RawCounterSample {7, 20}}, {std::nullopt, 0}},
        {"timestamp stands", {RawCounterSample {0, 10}, RawCounterSample {5, 10}}, {std::nullopt, std::nullopt}},
        {"value falls", {RawCounterSample {100, 0}, RawCounterSample {50, 100}}, {std::nullopt, std::nullopt}},
        {"saturates", {RawCounterSample {0, 0}, RawCounterSample {30000000, 1}}, {std::nullopt, INT32_MAX}},
        {"full int64 span", {RawCounterSample {INT64_MIN, INT64_MIN}, RawCounterSample {INT64_MAX, INT64_MAX}},
         {std::nullopt, 100}},
        {"an unreadable step breaks the pair",
         {RawCounterSample {0, 0}, std::nullopt, RawCounterSample {50, 100}, RawCounterSample {60, 200}},
         {std::nullopt, std::nullopt, std::nullopt, 10}},
    };
    for (const auto& c : cases) {
        internal::SetTestCounterSource(kRatePath, CounterKind::Rate, ScriptedSampler(c.script));
        CCounterQuery query;
        const CounterHandle handle = query.AddCounter(kRatePath);
        ASSERT_NE(handle, kNoCounter);
        for (size_t i = 0; i < c.values.size(); ++i) {
            ASSERT_TRUE(query.Collect());
            int32_t value = -12345;
            const bool ok = query.GetFormattedValue(handle, value);
            EXPECT_EQ(ok, c.values[i].has_value()) << c.name << " collection " << i;
            EXPECT_EQ(value, c.values[i].value_or(-12345)) << c.name << " collection " << i;
        }
    }
}

TEST_F(PlatformCounters, InstantaneousValuesSaturateAndRawSamplesFollowTheLastCollection)
{
    internal::SetTestCounterSource(kBytesPath, CounterKind::Instantaneous,
                                   ScriptedSampler({RawCounterSample {3221225472, 1}, RawCounterSample {-3221225472, 2},
                                                    std::nullopt, RawCounterSample {12, 4}}));
    CCounterQuery query;
    const CounterHandle handle = query.AddCounter(kBytesPath);
    ASSERT_NE(handle, kNoCounter);
    int32_t value = 0;
    RawCounterSample raw;
    EXPECT_FALSE(query.GetFormattedValue(handle, value));  // nothing collected yet
    EXPECT_FALSE(query.GetRawValue(handle, raw));

    const struct {
        bool ok;
        int32_t value;
        RawCounterSample raw;
    } expected[] = {
        {true, INT32_MAX, {3221225472, 1}},
        {true, INT32_MIN, {-3221225472, 2}},
        {false, 0, {}},
        {true, 12, {12, 4}},
    };
    for (const auto& e : expected) {
        ASSERT_TRUE(query.Collect());
        value = -1;
        raw = RawCounterSample {-1, -1};
        EXPECT_EQ(query.GetFormattedValue(handle, value), e.ok);
        EXPECT_EQ(query.GetRawValue(handle, raw), e.ok);
        if (e.ok) {
            EXPECT_EQ(value, e.value);
            EXPECT_EQ(raw.value, e.raw.value);
            EXPECT_EQ(raw.timestamp, e.raw.timestamp);
        } else {
            EXPECT_EQ(value, -1);
            EXPECT_EQ(raw.value, -1);
        }
    }
}

TEST_F(PlatformCounters, StatisticsTakeTheRingInOrderFromItsFirstSample)
{
    internal::SetTestCounterSource(kRatePath, CounterKind::Rate, ScriptedSampler({}));
    internal::SetTestCounterSource(kBytesPath, CounterKind::Instantaneous, ScriptedSampler({}));
    CCounterQuery query;
    const CounterHandle rate = query.AddCounter(kRatePath);
    const CounterHandle bytes = query.AddCounter(kBytesPath);
    ASSERT_NE(rate, kNoCounter);
    ASSERT_NE(bytes, kNoCounter);

    // A ring of five whose oldest sample sits in slot 3: in time order the
    // samples are slots 3, 4, 0, 1, 2, at timestamps 0, 100, ..., 400.
    const RawCounterSample ring[5] = {
        {70, 200},  // slot 0
        {70, 300},  // slot 1: no change
        {95, 400},  // slot 2
        {0, 0},     // slot 3: oldest
        {40, 100},  // slot 4
    };
    // Rates between neighbours in time: 40, 30, 0, 25.
    const struct {
        const char* name;
        CounterHandle counter;
        uint32_t first;
        uint32_t count;
        CounterStatistics expected;
    } cases[] = {
        {"rate, wrapped ring", rate, 3, 5, {0, 40, 23}},  // mean 95 / 4 = 23.75
        {"instantaneous, wrapped ring", bytes, 3, 5, {0, 95, 55}},  // mean 275 / 5
        // Taken from slot 0 the pair (slot 2, slot 3) runs back in time and
        // forms no value: rates 0, 25, 40.
        {"rate, from slot 0", rate, 0, 5, {0, 40, 21}},
        {"rate, first two slots only", rate, 0, 2, {0, 0, 0}},
        {"instantaneous, one sample", bytes, 0, 1, {70, 70, 70}},
    };
    for (const auto& c : cases) {
        CounterStatistics statistics {-1, -1, -1};
        ASSERT_TRUE(query.ComputeStatistics(c.counter, c.first, c.count, ring, statistics)) << c.name;
        EXPECT_EQ(statistics.minimum, c.expected.minimum) << c.name;
        EXPECT_EQ(statistics.maximum, c.expected.maximum) << c.name;
        EXPECT_EQ(statistics.mean, c.expected.mean) << c.name;
    }

    const RawCounterSample standing[3] = {{1, 50}, {2, 50}, {3, 50}};
    const RawCounterSample beyond[2] = {{3221225472, 0}, {1073741824, 0}};
    const RawCounterSample negative[2] = {{-1, 0}, {-2, 0}};
    CounterStatistics statistics {};
    ASSERT_TRUE(query.ComputeStatistics(bytes, 0, 2, beyond, statistics));
    EXPECT_EQ(statistics.minimum, 1073741824);
    EXPECT_EQ(statistics.maximum, INT32_MAX);
    EXPECT_EQ(statistics.mean, INT32_MAX);  // 2 GiB
    ASSERT_TRUE(query.ComputeStatistics(bytes, 0, 2, negative, statistics));
    EXPECT_EQ(statistics.minimum, -2);
    EXPECT_EQ(statistics.maximum, -1);
    EXPECT_EQ(statistics.mean, -1);  // -1.5 toward zero

    // Nothing to summarise: the statistics stay as they were.
    const struct {
        const char* name;
        CounterHandle counter;
        uint32_t first;
        uint32_t count;
        const RawCounterSample* samples;
    } refused[] = {
        {"no samples", bytes, 0, 0, ring},
        {"first past the count", bytes, 5, 5, ring},
        {"null ring", bytes, 0, 1, nullptr},
        {"rate of one sample", rate, 0, 1, ring},
        {"rate without a forming pair", rate, 0, 3, standing},
        {"no counter", kNoCounter, 0, 5, ring},
    };
    for (const auto& r : refused) {
        CounterStatistics untouched {-7, -8, -9};
        EXPECT_FALSE(query.ComputeStatistics(r.counter, r.first, r.count, r.samples, untouched)) << r.name;
        EXPECT_EQ(untouched.minimum, -7) << r.name;
        EXPECT_EQ(untouched.maximum, -8) << r.name;
        EXPECT_EQ(untouched.mean, -9) << r.name;
    }
}

TEST_F(PlatformCounters, RemovedAndForeignHandlesNameNothing)
{
    internal::SetTestCounterSource(kBytesPath, CounterKind::Instantaneous,
                                   ScriptedSampler({RawCounterSample {5, 1}, RawCounterSample {6, 2}}));
    CCounterQuery query;
    CCounterQuery other;
    EXPECT_FALSE(query.Collect());  // no counters yet
    const CounterHandle kept = query.AddCounter(kBytesPath);
    const CounterHandle removed = query.AddCounter(kBytesPath);
    ASSERT_NE(kept, kNoCounter);
    ASSERT_NE(removed, kNoCounter);
    ASSERT_TRUE(query.Collect());
    EXPECT_TRUE(query.RemoveCounter(removed));
    EXPECT_FALSE(query.RemoveCounter(removed));
    EXPECT_FALSE(other.RemoveCounter(kept));

    const RawCounterSample ring[1] = {{5, 1}};
    int32_t value = -1;
    RawCounterSample raw;
    CounterStatistics statistics;
    EXPECT_FALSE(query.GetFormattedValue(removed, value));
    EXPECT_FALSE(query.GetRawValue(removed, raw));
    EXPECT_FALSE(query.ComputeStatistics(removed, 0, 1, ring, statistics));
    EXPECT_FALSE(other.GetFormattedValue(kept, value));
    EXPECT_EQ(value, -1);
    // The counters of one path share its script: the two took 5 and 6.
    EXPECT_TRUE(query.GetFormattedValue(kept, value));
    EXPECT_EQ(value, 5);
    // A handle is never given again, in this query or another.
    EXPECT_NE(other.AddCounter(kBytesPath), removed);
}

}  // namespace
