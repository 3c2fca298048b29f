/*
 * Runs the performance monitor on scripted counters, so that every sample, timestamp and result is
 * known in advance. A script is registered under a path, a counter is added for that path on an
 * open query, and each collection then makes the next scripted sample current. Reading the value
 * formats that sample and, if it succeeds, also stores its raw form in the counter's ring of
 * twenty, from which the statistics are computed. Collecting and reading therefore have to
 * alternate for the ring to fill with different samples. The registered sources live outside the
 * monitor and are cleared after each test.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

#include "ZTPlatformCountersInternal.h"
#include "ZTScriptedCounter.h"
#include "perfmon.h"

namespace {

using ZT::platform::CounterKind;
using ZT::platform::RawCounterSample;
using ZT::test::CounterScript;
using ZT::test::ScriptedSampler;

namespace internal = ZT::platform::internal;

// The kind of a counter comes from the registration in Script, not from the wording of its path.
constexpr char kRatePath[] = "\\Test\\Rate";
constexpr char kBytesPath[] = "\\Test\\Bytes";
// What GetCounterValue returns when it has nothing to give: no query, an unknown or removed index,
// or a sample that cannot be read.
constexpr int32_t kNoValue = -999;

// Opens the counter records to the tests.
class PerfMonProbe : public CPerfMon {
public:
    using CPerfMon::GetCounterStruct;
};

class PerfMon : public ::testing::Test {
protected:
    // Without this a script would stay registered for the next test under the same path.
    void TearDown() override { internal::ClearTestCounterSources(); }

    // Has to run before AddCounter, which refuses a path it does not know with -1.
    static void Script(const char* path, CounterKind kind, CounterScript script)
    {
        internal::SetTestCounterSource(path, kind, ScriptedSampler(std::move(script)));
    }
};

// Samples 1, 2, 3, ... of value 1000 x n at timestamp n.
CounterScript Steadily(int n)
{
    // Values and timestamps both rise from sample to sample, so a test can tell from either one
    // which sample it is looking at.
    CounterScript script;
    for (int i = 1; i <= n; ++i) script.push_back(RawCounterSample {1000 * i, i});
    return script;
}

// Indexes come from a counter that only moves forward: removal, refusal and even closing the query
// never bring an old number back. A caller holding a stale index thus gets a failure instead of
// another counter's value.
TEST_F(PerfMon, IndexesAreNeverGivenAgain)
{
    Script(kBytesPath, CounterKind::Instantaneous, Steadily(10));
    PerfMonProbe perf;
    EXPECT_EQ(perf.AddCounter(kBytesPath), -1);  // no query yet
    EXPECT_EQ(perf.CollectQueryData(), 0);
    ASSERT_EQ(perf.Initialize(), 1);
    EXPECT_EQ(perf.CollectQueryData(), 0);  // nothing to collect

    EXPECT_EQ(perf.AddCounter(kBytesPath), 0);
    EXPECT_EQ(perf.AddCounter(kBytesPath), 1);
    EXPECT_EQ(perf.RemoveCounter(0), 1);
    EXPECT_EQ(perf.RemoveCounter(0), 0);  // already removed
    EXPECT_EQ(perf.RemoveCounter(5), 0);  // never added
    EXPECT_EQ(perf.AddCounter(kBytesPath), 2);
    EXPECT_EQ(perf.AddCounter("\\No\\Such Counter"), -1);
    EXPECT_EQ(perf.AddCounter(nullptr), -1);
    EXPECT_EQ(perf.AddCounter(kBytesPath), 3);  // refusals took no index

    // The removed counter keeps its record but reads nothing.
    ASSERT_EQ(perf.CollectQueryData(), 1);
    // Removal leaves the record reachable, so a pointer here does not mean the counter is live;
    // its value and its sample count show that it no longer reads.
    ASSERT_NE(perf.GetCounterStruct(0), nullptr);
    EXPECT_EQ(perf.GetCounterStruct(0)->index, 0);
    EXPECT_EQ(perf.GetCounterValue(0), kNoValue);
    EXPECT_EQ(perf.GetCounterStruct(0)->sampleCount, 0);
    EXPECT_EQ(perf.GetCounterValue(1), 1000);

    // Opening an open query keeps its counters.
    EXPECT_EQ(perf.Initialize(), 1);
    EXPECT_EQ(perf.GetCounterValue(1), 1000);

    // Closing drops the records but not the numbering. Indexes 0 to 3 were used before, so the
    // first counter after reopening gets 4.
    perf.Uninitialize();
    EXPECT_EQ(perf.GetCounterStruct(1), nullptr);
    EXPECT_EQ(perf.GetCounterValue(1), kNoValue);
    EXPECT_EQ(perf.AddCounter(kBytesPath), -1);
    ASSERT_EQ(perf.Initialize(), 1);
    EXPECT_EQ(perf.AddCounter(kBytesPath), 4);
}

TEST_F(PerfMon, TheRingKeepsTheLastTwentySamples)
{
    Script(kBytesPath, CounterKind::Instantaneous, Steadily(25));
    PerfMonProbe perf;
    ASSERT_EQ(perf.Initialize(), 1);
    ASSERT_EQ(perf.AddCounter(kBytesPath), 0);
    // The pointer is kept across all the reads below, which change the record it points to.
    const _tag_PDHCounterStruct* record = perf.GetCounterStruct(0);
    ASSERT_NE(record, nullptr);

    // The next slot wraps to 0 at the twentieth sample while slot 0 is still the oldest. The 21st
    // overwrites slot 0 and moves the oldest to 1. After 25, slots 0 to 4 have been overwritten,
    // so next and oldest are both 5.
    const struct {
        int calls;
        int count;
        int next;
        int oldest;
    } checkpoints[] = {{0, 0, 0, 0}, {1, 1, 1, 0}, {19, 19, 19, 0}, {20, 20, 0, 0}, {21, 20, 1, 1}, {25, 20, 5, 5}};
    int calls = 0;
    for (const auto& point : checkpoints) {
        while (calls < point.calls) {
            ASSERT_EQ(perf.CollectQueryData(), 1);
            ++calls;
            // This read is also what stores the sample; collecting alone leaves the ring as it
            // was.
            ASSERT_EQ(perf.GetCounterValue(0), 1000 * calls);
        }
        EXPECT_EQ(record->sampleCount, point.count) << point.calls << " calls";
        EXPECT_EQ(record->nextSlot, point.next) << point.calls << " calls";
        EXPECT_EQ(record->oldestSlot, point.oldest) << point.calls << " calls";
    }
    // Slot 5 holds the sixth sample, the oldest kept; slot 4 the 25th.
    EXPECT_EQ(record->rawSamples[5].value, 6000);
    EXPECT_EQ(record->rawSamples[5].timestamp, 6);
    EXPECT_EQ(record->rawSamples[4].value, 25000);

    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t mean = 0;
    // Samples 6 to 25 are in the ring: their sum is 310,000, and divided by 20 that is 15,500.
    ASSERT_EQ(perf.GetStatistics(&minimum, &maximum, &mean, 0), 1);
    EXPECT_EQ(minimum, 6000);
    EXPECT_EQ(maximum, 25000);
    EXPECT_EQ(mean, 15500);

    // Reads without a new collection keep the same sample again.
    EXPECT_EQ(perf.GetCounterValue(0), 25000);
    // The repeated read took slot 5, so the 25th sample is now there twice and the sixth is gone.
    EXPECT_EQ(record->nextSlot, 6);
    EXPECT_EQ(record->rawSamples[5].value, 25000);
    // A collection that cannot be read keeps nothing: the script has ended.
    ASSERT_EQ(perf.CollectQueryData(), 1);
    EXPECT_EQ(perf.GetCounterValue(0), kNoValue);
    EXPECT_EQ(record->nextSlot, 6);
    EXPECT_EQ(record->sampleCount, 20);
}

TEST_F(PerfMon, UnknownIndexesAndEmptyRingsGiveTheirFailureValues)
{
    Script(kBytesPath, CounterKind::Instantaneous, Steadily(2));
    PerfMonProbe perf;
    // Three different start values, so that a failed call that writes to an output, or mixes them
    // up, would show.
    int32_t minimum = -1;
    int32_t maximum = -2;
    int32_t mean = -3;
    EXPECT_EQ(perf.GetCounterValue(0), kNoValue);  // no query
    EXPECT_EQ(perf.GetStatistics(&minimum, &maximum, &mean, 0), 0);
    ASSERT_EQ(perf.Initialize(), 1);
    ASSERT_EQ(perf.AddCounter(kBytesPath), 0);

    EXPECT_EQ(perf.GetCounterValue(7), kNoValue);
    EXPECT_EQ(perf.GetCounterValue(-1), kNoValue);
    EXPECT_EQ(perf.GetStatistics(&minimum, &maximum, &mean, 7), 0);
    EXPECT_EQ(perf.GetCounterStruct(7), nullptr);
    // Counter 0 exists, but its ring is empty until a read succeeds.
    EXPECT_EQ(perf.GetCounterValue(0), kNoValue);  // nothing collected
    EXPECT_EQ(perf.GetStatistics(&minimum, &maximum, &mean, 0), 0);
    EXPECT_EQ(minimum, -1);
    EXPECT_EQ(maximum, -2);
    EXPECT_EQ(mean, -3);
    EXPECT_EQ(perf.UpdateValue(nullptr), 0);
    EXPECT_EQ(perf.UpdateRawValue(nullptr), 0);

    // A record whose ring positions are out of range is refused, not written
    // past.
    _tag_PDHCounterStruct* record = perf.GetCounterStruct(0);
    ASSERT_EQ(perf.CollectQueryData(), 1);
    // Equal to the ring's length, so one past the last slot; -1 below tests the other end.
    record->nextSlot = JTP_PERFMON_RAW_SAMPLES;
    EXPECT_EQ(perf.UpdateRawValue(record), 0);
    record->nextSlot = -1;
    EXPECT_EQ(perf.UpdateRawValue(record), 0);
    record->nextSlot = 0;
    EXPECT_EQ(perf.UpdateRawValue(record), 1);
    // One sample after three attempts: the two refused calls stored nothing.
    EXPECT_EQ(record->sampleCount, 1);
}

TEST_F(PerfMon, StatisticsAreExactOverScriptedSamples)
{
    // Each case: a script collected once before each read, the last value
    // read (or -999), and the statistics of what the ring then holds (or
    // none). A rate read needs two collections; only samples of successful
    // reads enter the ring, and the statistics pair up the ring's neighbours.
    struct Expected {
        int32_t minimum, maximum, mean;
    };
    // A rate is 100 x the value difference / the time difference. From sample n to n + 1 the value
    // grows by n in 100 units of time, so the rate is n. The first collection gives no rate and is
    // not stored; of samples 2 to 25 the ring keeps 6 to 25, whose 19 pairs give rates 6 to 24
    // with mean 15.
    CounterScript growing;  // timestamps 100 n; the step from n to n + 1 grows by n
    for (int n = 1; n <= 25; ++n) growing.push_back(RawCounterSample {int64_t(n) * (n - 1) / 2, 100 * n});
    // Saturation comes last, after the mean. 3,221,225,472 and 1,073,741,824 average
    // 2,147,483,648, which is then cut to INT32_MAX; cutting the first sample beforehand would
    // have given 1,610,612,735.
    const struct {
        const char* name;
        CounterKind kind;
        CounterScript script;
        // A read compares the two latest collections, while the statistics compare neighbours in
        // the ring, so they can differ. With the standing timestamp, (60,100) to (70,200) reads
        // 10, but (60,100) was never stored and the statistics see (50,100) to (70,200), which is
        // 20.
        int32_t last;
        // Empty where GetStatistics must return 0. For a rate one stored sample is not enough,
        // since it has no neighbour to pair with.
        std::optional<Expected> statistics;
    } cases[] = {
        {"bytes, fewer than twenty",
         CounterKind::Instantaneous,
         {RawCounterSample {7, 1}, RawCounterSample {3, 2}, RawCounterSample {9, 3}, RawCounterSample {4, 4}},
         4,
         Expected {3, 9, 5}},  // 23 / 4
        {"bytes, mean toward zero",
         CounterKind::Instantaneous,
         {RawCounterSample {-1, 1}, RawCounterSample {-2, 2}},
         -2,
         Expected {-2, -1, -1}},
        {"bytes beyond the range saturate",
         CounterKind::Instantaneous,
         {RawCounterSample {3221225472, 1}, RawCounterSample {1073741824, 2}},
         1073741824,
         Expected {1073741824, INT32_MAX, INT32_MAX}},
        {"bytes below the range saturate", CounterKind::Instantaneous, {RawCounterSample {-3221225472, 1}}, INT32_MIN,
         Expected {INT32_MIN, INT32_MIN, INT32_MIN}},
        {"rate after one collection", CounterKind::Rate, {RawCounterSample {0, 0}}, kNoValue, std::nullopt},
        {"rate of one pair: a single raw sample in the ring",
         CounterKind::Rate,
         {RawCounterSample {0, 0}, RawCounterSample {100, 300}},
         33,
         std::nullopt},
        {"rates 100 and 10",
         CounterKind::Rate,
         {RawCounterSample {0, 0}, RawCounterSample {50, 100}, RawCounterSample {150, 200}, RawCounterSample {160, 300}},
         10,
         Expected {10, 100, 55}},  // ring (50,100), (150,200), (160,300)
        {"a standing timestamp reads nothing and keeps nothing",
         CounterKind::Rate,
         {RawCounterSample {0, 0}, RawCounterSample {50, 100}, RawCounterSample {60, 100}, RawCounterSample {70, 200}},
         10,
         Expected {20, 20, 20}},  // ring (50,100), (70,200)
        {"twenty-four rates, the ring wrapped", CounterKind::Rate, growing, 24,
         Expected {6, 24, 15}},  // ring: samples 6..25, rates 6..24
    };
    for (const auto& c : cases) {
        const char* path = c.kind == CounterKind::Rate ? kRatePath : kBytesPath;
        Script(path, c.kind, c.script);
        PerfMonProbe perf;
        ASSERT_EQ(perf.Initialize(), 1);
        ASSERT_EQ(perf.AddCounter(path), 0);
        int32_t last = 0;
        for (size_t i = 0; i < c.script.size(); ++i) {
            ASSERT_EQ(perf.CollectQueryData(), 1);
            last = perf.GetCounterValue(0);
        }
        EXPECT_EQ(last, c.last) << c.name;
        int32_t minimum = -1;
        int32_t maximum = -1;
        int32_t mean = -1;
        const int ok = perf.GetStatistics(&minimum, &maximum, &mean, 0);
        EXPECT_EQ(ok, c.statistics ? 1 : 0) << c.name;
        if (c.statistics) {
            EXPECT_EQ(minimum, c.statistics->minimum) << c.name;
            EXPECT_EQ(maximum, c.statistics->maximum) << c.name;
            EXPECT_EQ(mean, c.statistics->mean) << c.name;
        }
        // The cases reuse the same two paths, so each registration is dropped before the next case
        // makes its own.
        internal::ClearTestCounterSources();
    }
}

}  // namespace
