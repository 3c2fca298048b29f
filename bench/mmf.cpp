// Pooled shared memory beside its peers: a whole block life (allocate, lock,
// fill, unlock, free) for image-sized blocks, and the lock/unlock cycle that
// every pixel operation on a pooled image pays.
//
// A pooled block always comes zeroed, so its peers are measured doing the
// same: fresh pages the kernel zeroes (anonymous mmap, touched by the fill)
// and a reused buffer zeroed before the fill. The plain heap cycle, which
// gets warm pages back from glibc and zeroes nothing, is kept beside them
// for reference. The ratios printed at the end name what each side did.
#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "ZTMMF.h"

namespace {

constexpr int kRepetitions = 5;
const uint32_t kSizes[] = {64u << 10, 8u << 20, 32u << 20};

long MinorFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Page faults per cycle, shown beside each time: they tell which side got
// fresh pages and which reused mapped ones.
class FaultCounter {
public:
    explicit FaultCounter(benchmark::State& state) : m_state(state), m_start(MinorFaults()) {}
    ~FaultCounter()
    {
        if (m_state.iterations() > 0) {
            m_state.counters["faults"] =
                static_cast<double>(MinorFaults() - m_start) / static_cast<double>(m_state.iterations());
        }
    }

private:
    benchmark::State& m_state;
    long m_start;
};

bool AllZero(const void* data, size_t size)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        if (p[i]) return false;
    }
    return true;
}

// Whether a block allocated over a freed, dirtied one reads as zeros, and a
// fresh one too: a store that skipped its zeroing would look fast.
bool PooledBlocksComeZeroed(uint32_t size)
{
    bool zeroed = true;
    for (int round = 0; round < 2; ++round) {
        ZTMMFHandle h = 0;
        if (!ZTMMFAlloc(size, &h)) return false;
        void* p = ZTMMFLock(h);
        zeroed = zeroed && p && AllZero(p, size);
        if (p) std::memset(p, 0x5A, size);
        ZTMMFUnlock(h);
        ZTMMFFree(&h);
    }
    return zeroed;
}

// "Warm": another block keeps the shared file alive, as images do in a
// running player, so each block reuses units the last one dirtied and the
// store zeroes them (by write, without mapping) before handing them out.
// "Cold": the pool is empty, so every cycle makes, reserves and deletes its
// file (and folder), whose pages start zeroed.
void BM_Pooled(benchmark::State& state, uint32_t size, bool warm)
{
    ZTMMFHandle anchor = 0;
    if (warm && !ZTMMFAlloc(1, &anchor)) {
        state.SkipWithError("no pooled memory");
        return;
    }
    if (!PooledBlocksComeZeroed(size)) {
        state.SkipWithError("a pooled block did not read as zeros");
        ZTMMFFree(&anchor);
        return;
    }
    FaultCounter faults(state);
    for (auto _ : state) {
        ZTMMFHandle h = 0;
        if (!ZTMMFAlloc(size, &h)) {
            state.SkipWithError("allocation failed");
            break;
        }
        void* p = ZTMMFLock(h);
        std::memset(p, 0x5A, size);
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
        ZTMMFUnlock(h);
        ZTMMFFree(&h);
    }
    ZTMMFFree(&anchor);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

// malloc, fill, free. Above glibc's mmap threshold the first free raises the
// threshold, so from then on 8 MiB comes back as the same warm heap pages;
// 32 MiB stays above it and gets fresh pages each time. Nothing is zeroed.
void BM_Heap(benchmark::State& state, uint32_t size)
{
    FaultCounter faults(state);
    for (auto _ : state) {
        void* p = std::malloc(size);
        if (!p) {
            state.SkipWithError("allocation failed");
            break;
        }
        std::memset(p, 0x5A, size);
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
        std::free(p);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

// Fresh anonymous pages: mapped, zeroed by the kernel as the fill first
// touches each one, filled, unmapped. The same page work as a pooled block
// in a new file, and as the faults of a pooled block's new view.
void BM_FreshZeroed(benchmark::State& state, uint32_t size)
{
    FaultCounter faults(state);
    for (auto _ : state) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            state.SkipWithError("mapping failed");
            break;
        }
        std::memset(p, 0x5A, size);
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
        munmap(p, size);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

// One buffer, kept for the whole run: zeroed, then filled. The same byte work
// as a warm pooled block (reused units zeroed, then filled), without the
// store's mapping and unmapping.
void BM_ReusedZeroed(benchmark::State& state, uint32_t size)
{
    void* p = std::malloc(size);
    if (!p) {
        state.SkipWithError("allocation failed");
        return;
    }
    std::memset(p, 0, size);
    FaultCounter faults(state);
    for (auto _ : state) {
        std::memset(p, 0, size);
        benchmark::ClobberMemory();
        std::memset(p, 0x5A, size);
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
    }
    std::free(p);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

// Lock and unlock alone (the view is mapped and unmapped each time), and with
// every page touched while locked, which is what a pixel pass adds on top.
void BM_LockCycle(benchmark::State& state, bool touch)
{
    const uint32_t size = 8u << 20;
    ZTMMFHandle anchor = 0, h = 0;
    if (!ZTMMFAlloc(1, &anchor) || !ZTMMFAlloc(size, &h)) {
        state.SkipWithError("no pooled memory");
        ZTMMFFree(&anchor);
        return;
    }
    FaultCounter faults(state);
    for (auto _ : state) {
        auto* p = static_cast<volatile unsigned char*>(ZTMMFLock(h));
        if (touch) {
            for (uint32_t i = 0; i < size; i += 4096) p[i];
        }
        benchmark::DoNotOptimize(p);
        ZTMMFUnlock(h);
    }
    ZTMMFFree(&h);
    ZTMMFFree(&anchor);
}

// Keeps each run's real time per cycle, in microseconds, by name: the median
// of the repetitions (the machine is shared: single runs scatter).
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    CollectingReporter() : ConsoleReporter(OO_Tabular) {}

    std::map<std::string, double> microseconds;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration && microseconds.count(name) != 0) continue;
            microseconds[name] = run.GetAdjustedRealTime() * 1e6 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }
};

std::string SizeName(uint32_t size)
{
    return size >= (1u << 20) ? std::to_string(size >> 20) + "MiB" : std::to_string(size >> 10) + "KiB";
}

void Register(const std::string& name, void (*fn)(benchmark::State&, uint32_t), uint32_t size)
{
    benchmark::RegisterBenchmark(name.c_str(), fn, size)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true);
}

const char* const kPooledWarm =
    "ZTMMFAlloc in a live shared file (reused units zeroed by write), lock (maps; the fill faults pages in), fill, "
    "unlock, free";
const char* const kPooledCold =
    "ZTMMFAlloc making and reserving a new 64 MiB file (fresh zero pages), lock, fill, unlock, free (deletes it)";
const char* const kHeap =
    "malloc, fill, free: glibc's pages, warm and reused at 64 KiB and 8 MiB, fresh at 32 MiB; nothing zeroed "
    "(less work)";
const char* const kFresh = "anonymous mmap, fill (the kernel zeroes each fresh page as it is touched), munmap";
const char* const kReused = "one buffer kept warm: zeroed, then filled; nothing mapped";

void PrintRatio(const std::map<std::string, double>& us, const std::string& size, const char* oursName,
                const char* oursWork, const char* peerName, const char* peerWork)
{
    const auto ours = us.find(std::string(oursName) + "/" + size);
    const auto peer = us.find(std::string(peerName) + "/" + size);
    if (ours == us.end() || peer == us.end() || peer->second <= 0) return;
    std::printf("%s %s / %s: %.2f (%.1f us against %.1f us)\n", size.c_str(), oursName, peerName,
                ours->second / peer->second, ours->second, peer->second);
    std::printf("    %-13s %s\n", oursName, oursWork);
    std::printf("    %-13s %s\n", peerName, peerWork);
}

}  // namespace

int main(int argc, char** argv)
{
    for (uint32_t size : kSizes) {
        const std::string s = SizeName(size);
        Register("heap/" + s, BM_Heap, size);
        Register("fresh_zeroed/" + s, BM_FreshZeroed, size);
        Register("reused_zeroed/" + s, BM_ReusedZeroed, size);
        Register("pooled_warm/" + s, [](benchmark::State& st, uint32_t n) { BM_Pooled(st, n, true); }, size);
        Register("pooled_cold/" + s, [](benchmark::State& st, uint32_t n) { BM_Pooled(st, n, false); }, size);
    }
    benchmark::RegisterBenchmark("lock_unlock/8MiB", BM_LockCycle, false)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("lock_touch_unlock/8MiB", BM_LockCycle, true)->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nRatios of real time per cycle, median of %d repetitions each, same run (above 1: pooled "
                "slower):\n",
                kRepetitions);
    for (uint32_t size : kSizes) {
        const std::string s = SizeName(size);
        PrintRatio(reporter.microseconds, s, "pooled_warm", kPooledWarm, "reused_zeroed", kReused);
        PrintRatio(reporter.microseconds, s, "pooled_warm", kPooledWarm, "fresh_zeroed", kFresh);
        PrintRatio(reporter.microseconds, s, "pooled_cold", kPooledCold, "fresh_zeroed", kFresh);
        PrintRatio(reporter.microseconds, s, "pooled_warm", kPooledWarm, "heap", kHeap);
    }
    return 0;
}
