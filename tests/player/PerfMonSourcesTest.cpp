// The real sources behind the counter paths, checked for plausibility
// against what the kernel reports through other calls. Every wait is bounded
// by work done (CPU time spent, bytes touched), not by the wall clock, so a
// loaded machine or a sanitizer build only makes them slower.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <time.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ZTPlatformCounters.h"
#include "perfmon.h"

namespace {

constexpr int32_t kNoValue = -999;

class PerfMonProbe : public CPerfMon {
public:
    using CPerfMon::GetCounterStruct;
};

// The raw sample the counter's last successful read kept.
ZT::platform::RawCounterSample LastRaw(PerfMonProbe& perf, int index)
{
    const _tag_PDHCounterStruct* record = perf.GetCounterStruct(index);
    if (!record || record->sampleCount == 0) return {-1, -1};
    const int slot = (record->nextSlot + JTP_PERFMON_RAW_SAMPLES - 1) % JTP_PERFMON_RAW_SAMPLES;
    return record->rawSamples[slot];
}

int64_t ThreadCpuNanoseconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

TEST(PerfMonSources, MemoryCountersMatchTheKernelsOtherFigures)
{
    PerfMonProbe perf;
    ASSERT_EQ(perf.Initialize(), 1);
    const int workingSet = perf.AddCounter(ZT::platform::kCounterWorkingSet);
    const int available = perf.AddCounter(ZT::platform::kCounterAvailableBytes);
    ASSERT_EQ(workingSet, 0);
    ASSERT_EQ(available, 1);
    ASSERT_EQ(perf.CollectQueryData(), 1);
    const int32_t resident = perf.GetCounterValue(workingSet);
    const int32_t free = perf.GetCounterValue(available);
    rusage usage {};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
    struct sysinfo system {};
    ASSERT_EQ(sysinfo(&system), 0);

    const int64_t residentRaw = LastRaw(perf, workingSet).value;
    const int64_t freeRaw = LastRaw(perf, available).value;
    EXPECT_GT(residentRaw, 0);
    // No more than the peak so far (with room for the kernel's batched
    // counts), and a multiple of the page size.
    EXPECT_LE(residentRaw, int64_t(usage.ru_maxrss) * 1024 + (4 << 20));
    EXPECT_EQ(residentRaw % sysconf(_SC_PAGESIZE), 0);
    EXPECT_GT(freeRaw, 0);
    EXPECT_LE(freeRaw, int64_t(system.totalram) * system.mem_unit);
    // Formatted, both saturate at INT32_MAX.
    EXPECT_EQ(resident, residentRaw > INT32_MAX ? INT32_MAX : int32_t(residentRaw));
    EXPECT_EQ(free, freeRaw > INT32_MAX ? INT32_MAX : int32_t(freeRaw));
}

TEST(PerfMonSources, TouchingSixtyFourMebibytesRaisesTheWorkingSet)
{
    PerfMonProbe perf;
    ASSERT_EQ(perf.Initialize(), 1);
    ASSERT_EQ(perf.AddCounter(ZT::platform::kCounterWorkingSet), 0);
    ASSERT_EQ(perf.CollectQueryData(), 1);
    const int32_t before = perf.GetCounterValue(0);
    ASSERT_GT(before, 0);
    ASSERT_LT(before, INT32_MAX - (64 << 20)) << "the formatted value would saturate";

    constexpr size_t kBytes = size_t(64) << 20;
    auto* block = static_cast<unsigned char*>(std::malloc(kBytes));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xA5, kBytes);
    // The writes must really happen before the next collection.
    asm volatile("" : : "r"(block) : "memory");
    ASSERT_EQ(perf.CollectQueryData(), 1);
    const int32_t after = perf.GetCounterValue(0);
    std::free(block);

    EXPECT_GE(int64_t(after) - before, int64_t(60) << 20);
}

TEST(PerfMonSources, ABusyThreadShowsInThisProcesssProcessorTime)
{
    PerfMonProbe perf;
    ASSERT_EQ(perf.Initialize(), 1);
    const int process = perf.AddCounter(ZT::platform::kCounterProcessTime);
    const int all = perf.AddCounter(ZT::platform::kCounterAllProcessorTime);
    ASSERT_EQ(process, 0);
    ASSERT_EQ(all, 1);
    ASSERT_EQ(perf.CollectQueryData(), 1);
    // A rate needs a second collection.
    EXPECT_EQ(perf.GetCounterValue(process), kNoValue);
    EXPECT_EQ(perf.GetCounterValue(all), kNoValue);

    // 200 ms of its own CPU time is twenty clock ticks at least, however
    // long the machine makes the thread wait for them; the wall-clock limit
    // only keeps a stalled machine from hanging the test.
    std::thread busy([] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const int64_t start = ThreadCpuNanoseconds();
        volatile uint64_t spin = 0;
        while (ThreadCpuNanoseconds() - start < 200000000 && std::chrono::steady_clock::now() < giveUp) {
            for (int i = 0; i < 10000; ++i) spin = spin + 1;
        }
    });
    busy.join();
    ASSERT_EQ(perf.CollectQueryData(), 1);

    const int32_t processPercent = perf.GetCounterValue(process);
    const int32_t allPercent = perf.GetCounterValue(all);
    EXPECT_GT(processPercent, 0);
    // At most every CPU at once, give or take a clock tick at each end.
    EXPECT_LE(processPercent, 100 * int32_t(std::thread::hardware_concurrency()) + 10);
    EXPECT_GE(allPercent, 0);
    EXPECT_LE(allPercent, 100);
    // The raw sample is this process's CPU time in nanoseconds: the busy
    // thread's 200 ms at least (less a clock tick lost in each of user and
    // system time), and no more than the process's exact CPU time now.
    const int64_t cpuNow = [] {
        timespec t {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    }();
    const int64_t cpuCounted = LastRaw(perf, process).value;
    EXPECT_GE(cpuCounted, 180000000);
    EXPECT_LE(cpuCounted, cpuNow);
}

}  // namespace
