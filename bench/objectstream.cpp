// Saving and loading object-stream documents through a byte stream in
// memory, beside memcpy of the same bytes in the same run: six tracks over
// 50 MB of samples (the samples go through one Read or Write each), and a
// graph of 10,000 nodes and instances.
//
// Two counters compare with memcpy. vs_memcpy_paired: every iteration also
// copies the document's own bytes, timed the same way right beside the save
// or load, so both see the same caches and the same machine; it is the
// total memcpy time over the total save or load time. vs_memcpy_warm: the
// mean rate over the best of five copies of a separate buffer already in
// the cache, the most a copy can do, which a save or load that builds or
// walks megabytes of objects around its bytes does not start from.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "ZTAudioData.h"
#include "ZTAudioInstance.h"
#include "ZTNode.h"
#include "BenchMemoryBytes.h"
#include "ZTStream.h"

namespace {

using ztbench::CMemoryBytes;

ZT::CPointer<ZT::CNode> SixTracks()
{
    ZT::CPointer<ZT::CNode> root(new ZT::CNode);
    const int32_t perTrack = 50'000'000 / 6;
    std::vector<unsigned char> samples(static_cast<size_t>(perTrack));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<unsigned char>(i * 31);
    for (int t = 0; t < 6; ++t) {
        auto* track = new ZT::CNode;
        root->AttachChild(track);
        auto* data = new ZT::CAudioData;
        data->SetRawData(perTrack, samples.data());
        auto* instance = new ZT::CAudioInstance;
        instance->SetAudioData(data);
        track->AttachChild(instance);
    }
    return root;
}

// 5,000 nodes under the root, each with one instance; the instances share
// one short sound.
ZT::CPointer<ZT::CNode> ManyObjects()
{
    ZT::CPointer<ZT::CNode> root(new ZT::CNode);
    ZT::CPointer<ZT::CAudioData> data(new ZT::CAudioData);
    const unsigned char samples[64] = {};
    data->SetRawData(sizeof samples, samples);
    for (int i = 0; i < 5000; ++i) {
        auto* node = new ZT::CNode;
        root->AttachChild(node);
        auto* instance = new ZT::CAudioInstance;
        instance->SetAudioData(data);
        node->AttachChild(instance);
    }
    return root;
}

// The copy of `bytes` into `to` an iteration pairs with its save or load.
double TimedCopy(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes)
{
    to.resize(bytes.size());
    const auto start = std::chrono::steady_clock::now();
    std::memcpy(to.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(to.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// memcpy's bytes per second over `size` bytes, best of a few runs.
double MemcpyRate(size_t size)
{
    const std::vector<uint8_t> from(size, 1);
    std::vector<uint8_t> to(size);
    double best = 0;
    for (int i = 0; i < 5; ++i) {
        const double s = TimedCopy(to, from);
        if (s > 0) best = std::max(best, static_cast<double>(size) / s);
    }
    return best;
}

void Report(benchmark::State& state, size_t bytes, double seconds, int64_t objects)
{
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
    state.SetItemsProcessed(state.iterations() * objects);
    const double rate = seconds > 0 ? static_cast<double>(bytes) * static_cast<double>(state.iterations()) / seconds
                                    : 0;
    state.counters["vs_memcpy_warm"] = rate / MemcpyRate(bytes);
}

void ReportPaired(benchmark::State& state, double copySeconds, double seconds)
{
    state.counters["vs_memcpy_paired"] = seconds > 0 ? copySeconds / seconds : 0;
}

void BM_Save(benchmark::State& state, ZT::CPointer<ZT::CNode> (*make)(), int64_t objects)
{
    const ZT::CPointer<ZT::CNode> root = make();
    ZT::CStream stream;
    stream.AddRoot(root);
    size_t bytes = 0;
    double seconds = 0;
    // The sink keeps its memory from one save to the next, as a caller's
    // buffer would; memcpy below also writes into memory it has touched.
    CMemoryBytes sink;
    std::vector<uint8_t> copy;
    double copySeconds = 0;
    for (auto _ : state) {
        sink.bytes.clear();
        const auto start = std::chrono::steady_clock::now();
        if (stream.Save(&sink, nullptr).IsFailed()) state.SkipWithError("save failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bytes = sink.bytes.size();
        benchmark::DoNotOptimize(sink.bytes.data());
        copySeconds += TimedCopy(copy, sink.bytes);
    }
    Report(state, bytes, seconds, objects);
    ReportPaired(state, copySeconds, seconds);
}

void BM_Load(benchmark::State& state, ZT::CPointer<ZT::CNode> (*make)(), int64_t objects)
{
    ZT::RegisterBuiltInClassFactories();
    CMemoryBytes source;
    {
        const ZT::CPointer<ZT::CNode> root = make();
        ZT::CStream out;
        out.AddRoot(root);
        out.Save(&source, nullptr);
    }
    double seconds = 0;
    std::vector<uint8_t> copy;
    double copySeconds = 0;
    for (auto _ : state) {
        source.Rewind();
        copySeconds += TimedCopy(copy, source.bytes);
        ZT::CStream in;
        const auto start = std::chrono::steady_clock::now();
        if (in.Load(&source, 15, 0, nullptr).IsFailed()) state.SkipWithError("load failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(in.GetRoot(0));
        // The loaded graph is let go outside the timed part.
        state.PauseTiming();
        in.Load(&source, 0, 0, nullptr);
        state.ResumeTiming();
    }
    Report(state, source.bytes.size(), seconds, objects);
    ReportPaired(state, copySeconds, seconds);
}

BENCHMARK_CAPTURE(BM_Save, SixTracks50MB, SixTracks, 13)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Load, SixTracks50MB, SixTracks, 13)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Save, TenThousandObjects, ManyObjects, 10002)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Load, TenThousandObjects, ManyObjects, 10002)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
