// The mixer's core: six overlapping 10-minute voices (22,050 Hz mono 16-bit,
// 100 ms fades) mixed window after window of 11,025 frames, as an offline
// render walks them, and the per-sample operations alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ZTWaveformMix.h"

namespace {

using namespace ZT::sound;

constexpr uint32_t kRate = 22050;
constexpr uint32_t kVoiceFrames = 10 * 60 * kRate;
constexpr uint32_t kWindow = 11025;
constexpr int kVoices = 6;

WAVEFORMATEX Mono16()
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = kRate;
    f.nAvgBytesPerSec = kRate * 2;
    f.nBlockAlign = 2;
    f.wBitsPerSample = 16;
    f.cbSize = 18;
    return f;
}

const std::vector<unsigned char>& Voice(int index)
{
    static std::vector<std::vector<unsigned char>> voices = [] {
        std::vector<std::vector<unsigned char>> all(kVoices);
        for (int v = 0; v < kVoices; ++v) {
            all[v].resize(size_t{kVoiceFrames} * 2);
            for (uint32_t i = 0; i < kVoiceFrames; ++i) {
                const auto s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * (220 + 55 * v) * i / kRate));
                std::memcpy(&all[v][2 * size_t{i}], &s, 2);
            }
        }
        return all;
    }();
    return voices[index];
}

// Voice v starts v seconds in; the timeline runs to the last voice's end.
void MixSixVoices(benchmark::State& state)
{
    const WAVEFORMATEX format = Mono16();
    const uint32_t fade = MsToFrames(format, 100.0f);
    std::vector<VoiceSpan> spans(kVoices);
    for (int v = 0; v < kVoices; ++v) {
        VoiceSpan& s = spans[v];
        s.origin = s.begin = static_cast<uint32_t>(v) * kRate;
        s.end = s.origin + kVoiceFrames;
        s.fadeInEnd = s.begin + fade;
        s.fadeOutStart = s.end - fade;
        s.volume = 1.0f;
        s.dataFrames = kVoiceFrames;
        Voice(v);
    }
    const uint32_t total = spans.back().end;
    std::vector<unsigned char> out(size_t{total} * 2);
    for (auto _ : state) {
        std::memset(out.data(), 0, out.size());
        for (uint32_t p = 0; p < total; p += kWindow) {
            const uint32_t piece = std::min(kWindow, total - p);
            for (int v = 0; v < kVoices; ++v) {
                bool mixed = false;
                MixVoiceWindow(format, out.data() + size_t{p} * 2, piece, p, piece, spans[v], Voice(v).data(), 1.0f,
                               mixed);
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["timeline_frames_per_s"] = benchmark::Counter(static_cast<double>(total),
                                                                 benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(MixSixVoices)->Unit(benchmark::kMillisecond)->Iterations(3);

void MixAddSamples(benchmark::State& state)
{
    const WAVEFORMATEX format = Mono16();
    const std::vector<unsigned char>& source = Voice(0);
    std::vector<unsigned char> out(source.size());
    for (auto _ : state) {
        std::memset(out.data(), 0, out.size());
        if (state.range(0))
            MixAddRamp(format, out.data(), source.data(), 0.0f, 1.0f, kVoiceFrames);
        else
            MixAdd(format, out.data(), source.data(), 1.0f, kVoiceFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["samples_per_s"] = benchmark::Counter(static_cast<double>(kVoiceFrames),
                                                         benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(MixAddSamples)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
