// Converting 5 minutes of 44.1 kHz stereo 16-bit sound to 22,050 Hz mono,
// beside SoX's quick rate conversion of the same file in the same run and a
// plain copy of the source bytes.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ZTPlatformFS.h"
#include "ZTWave.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kFrames = 5 * 60 * kRate;

// Two tones with a slow sweep, so neither channel is constant.
CZTWave& Source()
{
    static CZTWave* wave = [] {
        auto* w = new CZTWave();
        w->SetFormatFlag(0x800);  // 44,100 Hz 16-bit stereo
        w->Allocate(kFrames * 4);
        w->SetDataLength(kFrames * 4);
        unsigned char* p = w->Lock();
        for (uint32_t i = 0; i < kFrames; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const auto l = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440 * t));
            const auto r = static_cast<int16_t>(9000 * std::sin(2 * M_PI * (300 + 50 * std::sin(t)) * t));
            std::memcpy(p + 4 * i, &l, 2);
            std::memcpy(p + 4 * i + 2, &r, 2);
        }
        w->Unlock(p);
        return w;
    }();
    return *wave;
}

std::string TempPath(const char* name)
{
    return ZT::platform::TempDirectory() + "/ztwavebench-" + std::to_string(getpid()) + "-" + name;
}

void BM_Convert(benchmark::State& state)
{
    CZTWave& source = Source();
    for (auto _ : state) {
        std::unique_ptr<CZTWave> out(source.ConvertByFlag(0x40));  // 22,050 Hz 16-bit mono
        if (!out) {
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::DoNotOptimize(out->m_pWaveData);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * source.GetDataLength());
}
BENCHMARK(BM_Convert)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same source saved as a WAV file; SoX reads it, converts it with its
// quick rate filter to 22,050 Hz mono and writes the result.
void BM_SoxRateQuick(benchmark::State& state)
{
    const std::string in = TempPath("in.wav");
    const std::string out = TempPath("out.wav");
    if (Source().Save(ZT::platform::Utf8ToWide(in).c_str()) != 1) {
        state.SkipWithError("cannot write the source file");
        return;
    }
    const std::string command = "sox " + in + " -c 1 " + out + " rate -q 22050 2>/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sox failed (is it installed?)");
            break;
        }
    }
    unlink(in.c_str());
    unlink(out.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Source().GetDataLength());
}
BENCHMARK(BM_SoxRateQuick)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpySource(benchmark::State& state)
{
    CZTWave& source = Source();
    std::vector<unsigned char> copy(source.GetDataLength());
    for (auto _ : state) {
        std::memcpy(copy.data(), source.m_pWaveData, copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * source.GetDataLength());
}
BENCHMARK(BM_MemcpySource)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
