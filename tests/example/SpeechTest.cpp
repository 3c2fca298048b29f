// The synthesised speech: the same samples and WAV bytes on every run,
// shaped like speech (voiced syllables at a speaking pitch, pauses of exact
// silence), and the frame arithmetic that ties the clip to it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ExampleFixture.h"
#include "HostSpeech.h"
#include "ZTWave.h"

namespace {

using jtphost::kSpeechRate;

TEST(SpeechSynthesis, TheSameSeedGivesTheSameSamplesAndWavBytes)
{
    const std::vector<int16_t> a = jtphost::SynthesiseSpeech(4.0), b = jtphost::SynthesiseSpeech(4.0);
    ASSERT_EQ(a.size(), 4u * kSpeechRate);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, jtphost::SynthesiseSpeech(4.0, kSpeechRate, jtphost::kSpeechSeed + 1));

    hosttest::ScratchFolder scratch;
    std::string bytes[2];
    for (int run = 0; run < 2; ++run) {
        CZTWave wave;
        ASSERT_TRUE(jtphost::MakeSpeechWave(jtphost::SynthesiseSpeech(4.0), kSpeechRate, wave).Ok());
        const std::string path = scratch / ("speech" + std::to_string(run) + ".wav");
        ASSERT_EQ(wave.Save(std::wstring(path.begin(), path.end()).c_str(), 0, nullptr), 1);
        bytes[run] = hosttest::ReadBytes(path);
    }
    // 44-byte header and 16-bit mono samples.
    ASSERT_EQ(bytes[0].size(), 44u + 2 * a.size());
    EXPECT_EQ(bytes[0], bytes[1]);
    for (size_t i = 0; i < a.size(); i += 997) {
        const int16_t v = static_cast<int16_t>(static_cast<uint8_t>(bytes[0][44 + 2 * i])
                                               | static_cast<uint8_t>(bytes[0][45 + 2 * i]) << 8);
        ASSERT_EQ(v, a[i]) << i;
    }

    // Loaded back as the program loads a given WAV: the same samples.
    CZTWave loaded;
    jtphost::Speech speech;
    ASSERT_TRUE(jtphost::LoadSpeechFile(scratch / "speech0.wav", loaded, speech).Ok());
    EXPECT_EQ(speech.rate, kSpeechRate);
    EXPECT_EQ(speech.ms, 4000u);
    EXPECT_EQ(speech.mono, a);
}

// Runs of exact zeros of at least `minSamples`.
std::vector<std::pair<size_t, size_t>> SilentRuns(const std::vector<int16_t>& s, size_t minSamples)
{
    std::vector<std::pair<size_t, size_t>> runs;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] != 0) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < s.size() && s[j] == 0) ++j;
        if (j - i >= minSamples) runs.push_back({i, j});
        i = j;
    }
    return runs;
}

TEST(SpeechSynthesis, PausesAreSilentAndSyllablesAreVoicedAtASpeakingPitch)
{
    const std::vector<int16_t> s = jtphost::SynthesiseSpeech(10.0);
    const size_t ms = kSpeechRate / 1000;
    // Lead-in and tail of silence.
    for (size_t i = 0; i < 300 * ms; ++i) ASSERT_EQ(s[i], 0) << i;
    for (size_t i = s.size() - 400 * ms; i < s.size(); ++i) ASSERT_EQ(s[i], 0) << i;
    // Pauses between words (90 ms or more) besides the two ends, and sound
    // for between a third and most of the time.
    const auto runs = SilentRuns(s, 90 * ms);
    EXPECT_GE(runs.size(), 8u);
    size_t silent = 0;
    for (const auto& [a, b] : runs) silent += b - a;
    const double voiced = 1.0 - static_cast<double>(silent) / s.size();
    EXPECT_GT(voiced, 0.35);
    EXPECT_LT(voiced, 0.85);
    // Loud but not clipped.
    int peak = 0;
    size_t clipped = 0;
    for (int16_t v : s) {
        peak = std::max(peak, std::abs(static_cast<int>(v)));
        if (std::abs(static_cast<int>(v)) >= 32767) ++clipped;
    }
    EXPECT_GT(peak, 8000);
    EXPECT_LT(clipped, s.size() / 1000);

    // The pitch of the loudest 60 ms window: the autocorrelation's strongest
    // lag between 2.5 ms (400 Hz) and 16 ms (62 Hz).
    const size_t w = 60 * ms;
    size_t best = 0;
    double bestEnergy = 0;
    for (size_t at = 0; at + w < s.size(); at += w / 2) {
        double e = 0;
        for (size_t i = at; i < at + w; ++i) e += static_cast<double>(s[i]) * s[i];
        if (e > bestEnergy) bestEnergy = e, best = at;
    }
    size_t lag = 0;
    double bestCorr = -1e300;
    for (size_t l = static_cast<size_t>(2.5 * ms); l <= 16 * ms; ++l) {
        double c = 0;
        for (size_t i = best; i + l < best + w; ++i) c += static_cast<double>(s[i]) * s[i + l];
        if (c > bestCorr) bestCorr = c, lag = l;
    }
    const double hz = static_cast<double>(kSpeechRate) / lag;
    EXPECT_GT(hz, 80.0);
    EXPECT_LT(hz, 140.0);
}

TEST(SpeechSynthesis, FrameCountAndFrameTimes)
{
    struct Case {
        uint32_t ms;
        int fps;
        uint32_t frames;  // ceil(ms x fps / 1000)
    } const cases[] = {{6000, 30, 180}, {1001, 30, 31}, {33, 30, 1},         {34, 30, 2},
                       {0, 30, 0},      {999, 1, 1},    {600000, 30, 18000}, {4000000000u, 120, 480000000u}};
    for (const Case& c : cases) EXPECT_EQ(jtphost::FrameCountFor(c.ms, c.fps), c.frames) << c.ms << " " << c.fps;
    // k x 1000 / fps from k, never a sum of rounded steps.
    EXPECT_EQ(jtphost::FrameTimeMs(1, 30), 33u);
    EXPECT_EQ(jtphost::FrameTimeMs(3, 30), 100u);
    EXPECT_EQ(jtphost::FrameTimeMs(299, 30), 9966u);
    EXPECT_EQ(jtphost::FrameTimeMs(999999, 120), 8333325u);
}

}  // namespace
