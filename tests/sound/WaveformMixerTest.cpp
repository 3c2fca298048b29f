// The voice walk and the offline render over a manager's voices. Expected
// values are worked by hand, come from reference/voice_walk_reference.py,
// or compare two placements that must sound alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "SoundSceneSupport.h"
#include "ZTWaveformManager.h"
#include "ZTWaveformMixer.h"

using namespace soundtest;
using wavetest::Pcm;
using ZT::sound::CWaveformManager;
using ZT::sound::CWaveformMixer;

namespace {

const WAVEFORMATEX kMix = Pcm(22050, 16, 1);

std::vector<int16_t> Samples16(const std::vector<unsigned char>& bytes, size_t from = 0, size_t count = SIZE_MAX)
{
    std::vector<int16_t> out;
    for (size_t i = from; i < bytes.size() / 2 && out.size() < count; ++i)
        out.push_back(static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    return out;
}

// A manager in one format over one scene, and a mixer configured from it.
struct Mix {
    explicit Mix(const WAVEFORMATEX& format, std::vector<ZT::CPointer<ZT::CAudioInstance>> list)
        : instances(std::move(list)), node(MakeNode(instances))
    {
        manager.SetFormat(&format);
        result = manager.AddObject(node);
        mixer.Configure(manager);
    }
    // `frames` frames rendered from `start` into silence.
    std::vector<unsigned char> Render(uint64_t start, uint64_t frames)
    {
        const WAVEFORMATEX& f = mixer.Format();
        std::vector<unsigned char> out(frames * f.nBlockAlign, f.wBitsPerSample == 8 ? 128 : 0);
        unsigned long bytes = static_cast<unsigned long>(out.size());
        renderResult = mixer.Render(out.data(), &bytes, start, frames, nullptr);
        return out;
    }

    std::vector<ZT::CPointer<ZT::CAudioInstance>> instances;
    ZT::CPointer<ZT::CNode> node;
    CWaveformManager manager;
    CWaveformMixer mixer;
    ZT::Result result, renderResult;
};

TEST(WaveformMixer, TwoFullScaleVoicesClipPerWidth)
{
    // Two instances of one sound of two samples, the largest and the
    // smallest of each width, in that width's own format (no conversion).
    const struct {
        uint16_t bits;
        std::vector<uint8_t> sound;  // max, min
        std::vector<uint8_t> one;    // one voice (limit 1)
        std::vector<uint8_t> two;    // both voices
    } cases[] = {
        // 8-bit around 128: 127 x 0.7f -> 88, -128 x 0.7f -> -89; sums clip to -128..127.
        {8, {255, 0}, {216, 39}, {255, 0}},
        // 32767 x 0.7f -> 22,936 each: 32,767, not 45,872.
        {16, {0xFF, 0x7F, 0x00, 0x80}, {0x98, 0x59, 0x67, 0xA6}, {0xFF, 0x7F, 0x00, 0x80}},
        {24, {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80}, {}, {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80}},
        // 32-bit sums clip to -0x40000000..0x3FFFFFFF, even for one voice.
        {32,
         {0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x80},
         {0xFF, 0xFF, 0xFF, 0x3F, 0x00, 0x00, 0x00, 0xC0},
         {0xFF, 0xFF, 0xFF, 0x3F, 0x00, 0x00, 0x00, 0xC0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        const WAVEFORMATEX format = Pcm(22050, c.bits, 1);
        auto data = MakeData(format, c.sound);
        Mix mix(format, {MakeInstance(data), MakeInstance(data)});
        ASSERT_EQ(mix.result, ZT::Result{});
        ASSERT_EQ(mix.manager.ConvertedData().at(data.Get()).Get(), data.Get());
        const uint8_t silence = c.bits == 8 ? 128 : 0;
        std::vector<uint8_t> buffer(c.sound.size(), silence);
        ASSERT_EQ(mix.mixer.MixVoices(buffer.data(), buffer.size(), 0, 2, 4), ZT::Result{});
        EXPECT_EQ(buffer, c.two);
        if (!c.one.empty()) {
            std::fill(buffer.begin(), buffer.end(), silence);
            ASSERT_EQ(mix.mixer.MixVoices(buffer.data(), buffer.size(), 0, 2, 1), ZT::Result{});
            EXPECT_EQ(buffer, c.one);
        }
    }
}

TEST(WaveformMixer, TheVoiceLimitHearsTheLowestInstanceAddresses)
{
    // Six voices of 100 at volumes 1, 2, 4 ... 32 add 70 x their bit each,
    // so the sum names the voices heard. A seventh starts after the window:
    // not heard, it does not count against the limit.
    auto data = MakeData(kMix, Constant16(100, 100));
    std::vector<ZT::CPointer<ZT::CAudioInstance>> list;
    list.push_back(MakeInstance(data, {.start = 1000.0f, .id = 99}));
    for (int k = 0; k < 6; ++k) list.push_back(MakeInstance(data, {.volume = static_cast<float>(1 << k), .id = k}));
    Mix mix(kMix, list);
    ASSERT_EQ(mix.result, ZT::Result{});

    std::vector<std::pair<ZT::CAudioInstance*, int>> byAddress;
    for (int k = 0; k < 6; ++k) byAddress.push_back({list[k + 1].Get(), 1 << k});
    std::sort(byAddress.begin(), byAddress.end());
    for (uint32_t limit : {0u, 1u, 4u, 6u, 256u}) {
        int expected = 0;
        for (uint32_t i = 0; i < std::min<uint32_t>(limit, 6); ++i) expected |= byAddress[i].second;
        std::vector<unsigned char> buffer(100 * 2, 0);
        ASSERT_EQ(mix.mixer.MixVoices(buffer.data(), buffer.size(), 0, 100, limit), ZT::Result{});
        const std::vector<int16_t> s = Samples16(buffer);
        EXPECT_EQ(s.front(), 70 * expected) << "limit " << limit;
        EXPECT_EQ(s.back(), 70 * expected) << "limit " << limit;
    }
}

TEST(WaveformMixer, GainsComeFromTheMapByUnsignedId)
{
    auto data = MakeData(kMix, Constant16(10, 1000));
    Mix mix(kMix, {MakeInstance(data, {.id = -1})});
    ASSERT_TRUE(mix.manager.HasVolume(0xFFFFFFFFu));
    EXPECT_EQ(Samples16(mix.Render(0, 10)), std::vector<int16_t>(10, 700));
    // The gain is read on every window, so a change is heard at once.
    mix.manager.SetVolume(0xFFFFFFFFu, 0.5f);
    EXPECT_EQ(Samples16(mix.Render(0, 10)), std::vector<int16_t>(10, 350));
}

class Recorder : public ZT::CProgress {
public:
    void SetPercent(float percent) override { percents.push_back(percent); }
    ZT::Result QueryCancel() override { return ZT::Result{}; }
    std::vector<float> percents;
};

TEST(WaveformMixer, RenderMixesPiecesAndReportsEach)
{
    // 25,000 frames: pieces of 11,025, 11,025 and 2,950 frames, 44, 88 and
    // 100 percent. A sound spanning them all is heard on every frame once.
    // 33,075 frames: exactly 1,500 ms, so its end falls on a whole frame.
    auto data = MakeData(kMix, Constant16(33075, 1000));
    Mix mix(kMix, {MakeInstance(data)});
    std::vector<unsigned char> out(50000, 0);
    unsigned long bytes = 50000;
    Recorder progress;
    ASSERT_EQ(mix.mixer.Render(out.data(), &bytes, 0, 25000, &progress), ZT::Result{});
    EXPECT_EQ(progress.percents, (std::vector<float>{44.0f, 88.0f, 100.0f}));
    EXPECT_EQ(Samples16(out), std::vector<int16_t>(25000, 700));
    EXPECT_EQ(bytes, 50000u);

    // From a later start the window moves with it: frames 32,075..33,074
    // of the sound, then silence.
    std::vector<unsigned char> late(4000, 0);
    unsigned long lateBytes = 4000;
    ASSERT_EQ(mix.mixer.Render(late.data(), &lateBytes, 32075, 2000, nullptr), ZT::Result{});
    const std::vector<int16_t> s = Samples16(late);
    EXPECT_EQ(std::vector<int16_t>(s.begin(), s.begin() + 1000), std::vector<int16_t>(1000, 700));
    EXPECT_EQ(std::vector<int16_t>(s.begin() + 1000, s.end()), std::vector<int16_t>(1000, 0));
}

TEST(WaveformMixer, RenderRefusesShortBuffersAndMissingArguments)
{
    auto data = MakeData(kMix, Constant16(100, 1000));
    Mix mix(kMix, {MakeInstance(data)});
    std::vector<unsigned char> out(200, 0x55);
    unsigned long bytes = 199;
    EXPECT_EQ(mix.mixer.Render(out.data(), &bytes, 0, 100, nullptr), SOUND_E_INVALIDARG);
    EXPECT_EQ(bytes, 199u);
    EXPECT_EQ(out, std::vector<unsigned char>(200, 0x55));
    EXPECT_EQ(mix.mixer.Render(nullptr, &bytes, 0, 100, nullptr), SOUND_E_INVALIDARG);
    EXPECT_EQ(mix.mixer.Render(out.data(), nullptr, 0, 100, nullptr), SOUND_E_INVALIDARG);
    EXPECT_EQ(mix.mixer.MixVoices(nullptr, 200, 0, 100, 4), SOUND_E_INVALIDARG);
    CWaveformMixer unconfigured;
    bytes = 200;
    EXPECT_EQ(unconfigured.MixVoices(out.data(), 200, 0, 100, 4), SOUND_E_NOMANAGER);
    // A window longer than the buffer would mix past it: refused.
    std::vector<unsigned char> small(20, 0);
    EXPECT_EQ(mix.mixer.MixVoices(small.data(), small.size(), 0, 100, 4), SOUND_E_NODATA);
    // Ranges past the 32-bit frame positions hear nothing and do not wrap.
    std::vector<unsigned char> far(200, 0);
    bytes = 200;
    EXPECT_EQ(mix.mixer.Render(far.data(), &bytes, 0xFFFFFFFFull - 50, 100, nullptr), ZT::Result{});
    EXPECT_EQ(far, std::vector<unsigned char>(200, 0));
}

TEST(WaveformMixer, SlowDownStretchesByItsFactorAndRenderNever)
{
    // Sound 100 x i: mixed 70 x i. Each of the first floor(13 / k) frames is
    // repeated k times; the last frame keeps its own mix.
    std::vector<int16_t> ramp(13);
    for (int i = 0; i < 13; ++i) ramp[i] = static_cast<int16_t>(100 * i);
    auto data = MakeData(kMix, wavetest::Le16(ramp));
    Mix mix(kMix, {MakeInstance(data)});
    const struct {
        uint32_t factor;
        std::vector<int16_t> mixed;
    } cases[] = {
        {1, {0, 70, 140, 210, 280, 350, 420, 490, 560, 630, 700, 770, 840}},
        {2, {0, 0, 70, 70, 140, 140, 210, 210, 280, 280, 350, 350, 840}},
        {3, {0, 0, 0, 70, 70, 70, 140, 140, 140, 210, 210, 210, 840}},
        {4, {0, 0, 0, 0, 70, 70, 70, 70, 140, 140, 140, 140, 840}},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> buffer(26, 0);
        ASSERT_EQ(mix.mixer.MixVoices(buffer.data(), buffer.size(), 0, 13, 4, c.factor), ZT::Result{});
        EXPECT_EQ(Samples16(buffer), c.mixed) << "factor " << c.factor;
    }
    // The offline soundtrack keeps every frame.
    EXPECT_EQ(Samples16(mix.Render(0, 13)), cases[0].mixed);
}

TEST(WaveformMixer, ANegativeStartIsCutLikeAHeadTrim)
{
    // One second of distinct samples. Placed at -500 ms (with trims), the
    // first 11,025 frames of the timeline must sound like the same sound
    // placed at 0 with at least 500 ms of head trim, shifted back by 11,025
    // frames;
    // nothing is heard where the sound has ended.
    std::vector<int16_t> sound(22050);
    for (int i = 0; i < 22050; ++i) sound[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
    auto data = MakeData(kMix, wavetest::Le16(sound));
    const struct {
        float head, tail;
    } cases[] = {{0, 0}, {200, 0}, {0, 300}, {700, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "head " << c.head << " tail " << c.tail);
        Mix early(kMix, {MakeInstance(data, {.start = -500.0f, .headTrim = c.head, .tailTrim = c.tail})});
        Mix atZero(kMix,
                   {MakeInstance(data, {.start = 0.0f, .headTrim = std::max(c.head, 500.0f), .tailTrim = c.tail})});
        const std::vector<int16_t> a = Samples16(early.Render(0, 22050));
        const std::vector<int16_t> b = Samples16(atZero.Render(0, 22050));
        EXPECT_EQ(std::vector<int16_t>(a.begin(), a.begin() + 11025), std::vector<int16_t>(b.begin() + 11025, b.end()));
        EXPECT_EQ(std::vector<int16_t>(a.begin() + 11025, a.end()), std::vector<int16_t>(11025, 0));
        EXPECT_NE(a[11024 - static_cast<int>(c.tail * 22.05f)], 0);
    }
    const ZT::CWaveformAudioInstance* voice = nullptr;
    Mix early(kMix, {MakeInstance(data, {.start = -500.0f})});
    voice = early.manager.Voices().begin()->second.Get();
    EXPECT_EQ(voice->m_nOrigin, 0u);
    EXPECT_EQ(voice->m_nBegin, 0u);
    EXPECT_EQ(voice->m_nEnd, 11025u);
    EXPECT_EQ(voice->m_nSkip, 11025u);
    // Wholly before 0: nothing is heard, nothing read outside the sound.
    Mix gone(kMix, {MakeInstance(data, {.start = -2000.0f})});
    EXPECT_EQ(Samples16(gone.Render(0, 100)), std::vector<int16_t>(100, 0));
}

TEST(WaveformMixer, WindowsAroundTheSoundStayInsideBufferAndData)
{
    // A short sound (100 frames, its bytes allocated exactly so that the
    // sanitizer build sees any read past them) placed at frame 441 (20 ms),
    // with fades that overlap (each 3 ms = 66 frames of the 4.5 ms heard)
    // and without. Every window from before its begin to past its end is
    // mixed into a buffer of exactly its length between guard bytes.
    std::vector<int16_t> sound(100, 20000);
    auto data = MakeData(kMix, wavetest::Le16(sound));
    for (float fade : {0.0f, 3.0f}) {
        SCOPED_TRACE(fade);
        Mix mix(kMix, {MakeInstance(data, {.start = 20.0f, .fadeIn = fade, .fadeOut = fade})});
        ASSERT_EQ(mix.result, ZT::Result{});
        for (uint32_t ws : {0u, 300u, 440u, 441u, 480u, 540u, 541u, 600u}) {
            for (uint32_t n : {1u, 50u, 141u, 300u}) {
                constexpr size_t guard = 16;
                std::vector<unsigned char> buffer(2 * n + 2 * guard, 0xA5);
                std::memset(buffer.data() + guard, 0, 2 * n);
                ASSERT_EQ(mix.mixer.MixVoices(buffer.data() + guard, 2 * n, ws, ws + n, 4), ZT::Result{})
                    << ws << "+" << n;
                for (size_t g = 0; g < guard; ++g) {
                    ASSERT_EQ(buffer[g], 0xA5);
                    ASSERT_EQ(buffer[guard + 2 * n + g], 0xA5);
                }
                const std::vector<int16_t> s = Samples16(buffer, guard / 2, n);
                for (uint32_t i = 0; i < n; ++i) {
                    const uint32_t f = ws + i;
                    if (f < 441 || f >= 541)
                        ASSERT_EQ(s[i], 0) << "frame " << f;
                    else if (fade == 0.0f)
                        ASSERT_EQ(s[i], 14000) << "frame " << f;
                    else  // where the fades overlap both ramps are heard
                        ASSERT_LE(s[i], 28000) << "frame " << f;
                }
            }
        }
    }
}

TEST(WaveformMixer, FieldsOutOfRangeStillGiveAVoiceInOrder)
{
    // Instances read from files may carry negative trims or fades, or NaN:
    // the voice keeps its marks in order and the window is mixed.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto data = MakeData(kMix, Constant16(441, 1000));
    const struct {
        const char* what;
        Placement p;
        int16_t first;  // the mix at frame 441 (the sound's first frame at 20 ms)
    } cases[] = {
        {"negative head trim", {.start = 20.0f, .headTrim = -10.0f}, 700},
        {"negative tail trim", {.start = 20.0f, .tailTrim = -10.0f}, 700},
        {"negative fades", {.start = 20.0f, .fadeIn = -5.0f, .fadeOut = -5.0f}, 700},
        {"NaN start", {.start = nan}, 0},
        {"NaN trims", {.start = 20.0f, .headTrim = nan, .tailTrim = nan}, 0},
        {"NaN fades", {.start = 20.0f, .fadeIn = nan, .fadeOut = nan}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Mix mix(kMix, {MakeInstance(data, c.p)});
        ASSERT_EQ(mix.result, ZT::Result{});
        const ZT::CWaveformAudioInstance& v = *mix.manager.Voices().begin()->second;
        EXPECT_LE(v.m_nOrigin, v.m_nBegin);
        EXPECT_LE(v.m_nBegin, v.m_nEnd);
        EXPECT_LE(v.m_nBegin, v.m_nFadeInEnd);
        EXPECT_LE(v.m_nFadeInEnd, v.m_nEnd);
        EXPECT_LE(v.m_nBegin, v.m_nFadeOutStart);
        EXPECT_LE(v.m_nFadeOutStart, v.m_nEnd);
        const std::vector<unsigned char> out = mix.Render(0, 1000);
        EXPECT_EQ(mix.renderResult, ZT::Result{});
        if (c.first != 0) {
            EXPECT_EQ(Samples16(out, 441, 1).front(), c.first);
        }
    }
}

TEST(WaveformMixer, VoicesFollowTheirInstancesOnUpdate)
{
    auto data = MakeData(kMix, Constant16(100, 1000));
    auto instance = MakeInstance(data);
    Mix mix(kMix, {instance});
    instance->m_fStart = 10.0f;  // 220.5 -> frame 220
    ASSERT_EQ(mix.manager.UpdateInstances(0), ZT::Result{});
    const ZT::CWaveformAudioInstance& voice = *mix.manager.Voices().at(instance.Get());
    EXPECT_EQ(voice.m_nOrigin, 220u);
    EXPECT_EQ(voice.m_nBegin, 220u);
    EXPECT_EQ(voice.m_nEnd, 320u);
    // A copy keeps the positions but not the sound.
    ZT::CPointer<ZT::CWaveformAudioInstance> copy = new ZT::CWaveformAudioInstance(voice);
    EXPECT_EQ(copy->m_nEnd, 320u);
    EXPECT_EQ(copy->GetConvertedData(), nullptr);
    EXPECT_EQ(copy->Update(0), SOUND_E_NODATA);
}

}  // namespace

namespace {

// The gain map is written on the host's thread while a player's callback
// thread mixes: the manager's lock must keep every access apart (run in the
// ThreadSanitizer tree).
TEST(WaveformMixerThreads, GainsChangeWhileVoicesAreMixed)
{
    auto data = MakeData(kMix, Constant16(2000, 1000));
    Mix mix(kMix, {MakeInstance(data, {.id = 1}), MakeInstance(data, {.id = 2})});
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; !done.load(); ++i) {
            mix.manager.SetVolume(1, (i % 2) ? 0.5f : 1.0f);
            mix.manager.SetVolume(static_cast<uint32_t>(100 + i % 50), 1.0f);
        }
    });
    for (int round = 0; round < 200; ++round) {
        const std::vector<int16_t> s = Samples16(mix.Render(0, 2000));
        // Voice 2 adds 700; voice 1 adds 700 or 350, one gain per window.
        ASSERT_TRUE(s.front() == 1400 || s.front() == 1050) << s.front();
    }
    done = true;
    writer.join();
}

}  // namespace
