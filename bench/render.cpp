// The offline soundtrack render: six overlapping 10-minute voices (22,050 Hz
// mono 16-bit, 100 ms fades, voice v starting v seconds in) rendered by a
// sound view over a waveform manager, beside SoX mixing the same waves
// (saved by CZTWave, each with its v seconds of lead-in silence so that the
// mix covers the same timeline) to its null output, in the same run. Both
// report the timeline frames they produce per second.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SoundView.h"
#include "ZTAudioData.h"
#include "ZTAudioInstance.h"
#include "ZTNode.h"
#include "ZTPlatformFS.h"
#include "ZTWave.h"
#include "ZTWaveAudioData.h"

namespace {

// Both benchmarks synthesise their voices before the timed loop and credit each pass with the same
// kTimelineFrames, so their rates compare directly. The render side gives the instances start
// times, while the SoX side bakes the same offsets into wave files. Voice 5 ends last, so the
// timeline is 13,230,000 + 5 * 22,050 = 13,340,250 frames.
constexpr uint32_t kRate = 22050;
constexpr uint32_t kVoiceFrames = 10 * 60 * kRate;
constexpr int kVoices = 6;
constexpr uint32_t kTimelineFrames = kVoiceFrames + (kVoices - 1) * kRate;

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

// Voice v: a tone of its own after `leadFrames` frames of silence.
std::unique_ptr<CZTWave> MakeWave(int v, uint32_t leadFrames)
{
    auto wave = std::make_unique<CZTWave>();
    const WAVEFORMATEX format = Mono16();
    wave->SetFormat(&format);
    const uint32_t frames = leadFrames + kVoiceFrames;
    // Two bytes per mono frame: the longest wave, with 110,250 lead frames, takes 26,680,500
    // bytes.
    wave->Allocate(frames * 2);
    wave->SetDataLength(frames * 2);
    unsigned char* p = wave->Lock();
    std::memset(p, 0, size_t{frames} * 2);
    for (uint32_t i = 0; i < kVoiceFrames; ++i) {
        // The leading double factor keeps the whole product in floating point; 495 * i for voice 5
        // would not fit 32 bits near the end of the wave.
        const auto s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * (220 + 55 * v) * i / kRate));
        std::memcpy(p + 2 * size_t{leadFrames + i}, &s, 2);
    }
    wave->Unlock(p);
    return wave;
}

std::string TempPath(int v)
{
    // The process id keeps simultaneous runs apart, and v keeps the voices of one run apart.
    return ZT::platform::TempDirectory() + "/ztrenderbench-" + std::to_string(getpid()) + "-" + std::to_string(v)
           + ".wav";
}

void BM_Render(benchmark::State& state)
{
    if (InitSoundEngine(0).IsFailed()) {
        state.SkipWithError("the sound engine did not start");
        return;
    }
    // Declared before the view, which is later given its raw pointer, so the view is destroyed
    // first.
    std::unique_ptr<CSoundManager> manager(CreateSoundManager());
    std::unique_ptr<CSoundView> view(CreateSoundView());
    const WAVEFORMATEX format = Mono16();
    manager->SetFormat(&format);
    ZT::CPointer<ZT::CNode> node = new ZT::CNode();
    std::vector<ZT::CPointer<ZT::CAudioInstance>> instances;
    for (int v = 0; v < kVoices; ++v) {
        // No lead-in here, because m_fStart places the voice. The wave is freed at the end of each
        // pass; only the audio data goes on to the instance.
        std::unique_ptr<CZTWave> wave = MakeWave(v, 0);
        ZT::CPointer<ZT::CAudioData> data = new ZT::CAudioData();
        if (WaveToAudioData(wave.get(), data.Get()).IsFailed()) {
            state.SkipWithError("cannot make the audio data");
            return;
        }
        ZT::CPointer<ZT::CAudioInstance> instance = new ZT::CAudioInstance();
        instance->SetAudioData(data.Get());
        // Milliseconds: voice 5 starts at 5,000 and ends at 605,000, the end of the timeline.
        instance->m_fStart = 1000.0f * v;
        instance->m_fFadeIn = 100.0f;
        instance->m_fFadeOut = 100.0f;
        instance->m_nID = v;
        node->AttachChild(instance.Get());
        instances.push_back(instance);
    }
    if (manager->AddObject(node.Get()).IsFailed() || view->SetManager(manager.get()).IsFailed()) {
        state.SkipWithError("cannot set up the manager");
        return;
    }
    const float lengthMs = 1000.0f * kTimelineFrames / kRate;
    std::vector<unsigned char> out(view->GetRenderSize(lengthMs));
    // For 605,000 ms this must be 26,680,500 bytes; another size would mean that the frame count
    // reported below does not match the work done.
    if (out.size() != size_t{kTimelineFrames} * 2) {
        state.SkipWithError("unexpected render size");
        return;
    }
    for (auto _ : state) {
        std::memset(out.data(), 0, out.size());
        // Set again on each pass, since the render call receives its address and may change it.
        unsigned long bytes = static_cast<unsigned long>(out.size());
        if (view->RenderToBuffer(out.data(), &bytes, 0.0f, lengthMs, nullptr).IsFailed()) {
            state.SkipWithError("render failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    view->Close();
    // The library multiplies this by the iterations and divides by the elapsed time, so a pass of
    // 0.5 s reports 26,680,500 frames per second.
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(kTimelineFrames),
                                                        benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Render)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// sox -D -m of the six waves to its null output.
void BM_SoxMix(benchmark::State& state)
{
    std::string command = "sox -D -m";
    std::vector<std::string> paths;
    for (int v = 0; v < kVoices; ++v) {
        // Recorded before saving, so that the cleanup also removes a file left half written by a
        // failed save.
        paths.push_back(TempPath(v));
        if (MakeWave(v, static_cast<uint32_t>(v) * kRate)->Save(ZT::platform::Utf8ToWide(paths.back()).c_str()) != 1) {
            state.SkipWithError("cannot write the waves");
            for (const auto& p : paths) unlink(p.c_str());
            return;
        }
        command += " " + paths.back();
    }
    // SoX's messages are discarded, leaving the exit status as the only sign of failure.
    command += " -n 2>/dev/null";
    for (auto _ : state) {
        // The timing includes starting the shell and SoX and reading the six files.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sox failed (is it installed?)");
            break;
        }
    }
    // Reached after a failed run too, so the files do not outlive the benchmark.
    for (const auto& p : paths) unlink(p.c_str());
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(kTimelineFrames),
                                                        benchmark::Counter::kIsIterationInvariantRate);
}
// Wall time is needed here: SoX works in a child process, whose processor time is not counted as
// this process's own.
BENCHMARK(BM_SoxMix)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
