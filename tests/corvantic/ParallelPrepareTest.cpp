// Two characters with different clips and strengths prepared as the player
// prepares them, one task per character through the parallel helper, for 100
// frames: each keeps its own strength, the shared global area is only read,
// and every frame equals the same frames prepared one after another. Run
// under ThreadSanitizer in the test command.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "PrepareFixture.h"
#include "ZTParallel.h"

namespace {

using zttest::Character;

constexpr uint32_t kClipStart = 400;
constexpr uint32_t kClipLength = 1500;
constexpr uint32_t kPeriod = 3000;

// What the morph and the drawing read of a prepared character, without the
// area's pointers.
std::vector<unsigned char> PreparedState(const Character& c)
{
    const _JTPCWorkingArea* a = c.area.Get();
    const auto* base = reinterpret_cast<const unsigned char*>(a);
    std::vector<unsigned char> out;
    auto add = [&](const void* p, size_t n) {
        const size_t at = out.size();
        out.resize(at + n);
        std::memcpy(out.data() + at, p, n);
    };
    auto range = [&](size_t from, size_t to) { add(base + from, to - from); };
    range(offsetof(_JTPCWorkingArea, eyeballFrame), offsetof(_JTPCWorkingArea, lifeDefaultTemplate));
    range(offsetof(_JTPCWorkingArea, glDrawing), offsetof(_JTPCWorkingArea, comicSlots));
    for (const _JTPCComicEffectSlot& s : a->comicSlots) add(&s, offsetof(_JTPCComicEffectSlot, quadPoints));
    range(offsetof(_JTPCWorkingArea, unused23108), offsetof(_JTPCWorkingArea, styleList1));
    add(&a->suppressStamps, sizeof a->suppressStamps);
    add(&a->earliestKeyTime, sizeof a->earliestKeyTime);
    add(a->arrays.vertices, sizeof a->arrays.vertices);
    add(a->arrays.surroundPoints, sizeof a->arrays.surroundPoints);
    add(a->arrays.surroundCoords, sizeof a->arrays.surroundCoords);
    add(a->arrays.mouthStripAPoints, sizeof a->arrays.mouthStripAPoints);
    add(a->arrays.lashAPoints, sizeof a->arrays.lashAPoints);
    add(a->arrays.eyeballAPoints, sizeof a->arrays.eyeballAPoints);
    add(c.stamps.index, sizeof c.stamps.index);
    add(c.stamps.useSetB, sizeof c.stamps.useSetB);
    return out;
}

struct Cast {
    std::unique_ptr<Character> characters[2];
    zttest::Animation clips[2];
    zttest::Animation life;
    zttest::Comics comicsA{4};
    zttest::Comics comicsB{9};
    _JTPCGlobalArea global{};
    const _JTPCComicKey comicKey = {100, 0, 0};

    Cast()
    {
        CJTPlayerCoreAPI::JTPCSetState(&global, 0, 0);
        global.animationStrength = 255;
        for (int i = 0; i < 2; ++i) {
            characters[i] = std::make_unique<Character>();
            Character& c = *characters[i];
            c.Fit();
            c.area->globalArea = &global;  // one scene, as the player has it
            c.area->flags |= JTPC_AREA_TIMED | JTPC_AREA_LIFE_MODE | JTPC_AREA_HEAD_TRANSFORM_TRACK;
            zttest::Animation& a = clips[i];
            const int16_t s = static_cast<int16_t>(i == 0 ? 1 : -1);
            a.expression = {{0, static_cast<int16_t>(i), 255, 0}, {900, 3, 200, 0}};
            a.head = {{0, 0, 0, 0, 0}, {1200, static_cast<int16_t>(60 * s), 30, -20, 0}};
            a.shoulder = {{0, {0, 0}}, {1000, {static_cast<int16_t>(25 * s), 5}}};
            a.eyeball = {{300, {1, 2, 3, 4}}, {1400, {-5, 6, -7, 8}}};
            a.viseme = {{200, 2, 255}, {700, static_cast<int16_t>(5 + i), 180}};
            a.comic = {{1, 0, &comicKey, 2, 0}};
            a.Build(i == 0 ? 90 : 210, i == 0 ? 255 : 128);
        }
        characters[1]->area->fixedEffectCount = 1;
        characters[1]->area->fixedEffects[0] = {0, 1, {}};
        life.head = {{0, 0, 0, 0, 0}, {2000, 12, -6, 3, 0}};
        life.expression = {{1500, 2, 255, 0}};
        life.Build();
    }

    // The player's task for one character: reset, life pass, the clip's
    // pass, and the blending in a clip's first 500 ms and outside it.
    void Frame(int i, uint32_t render)
    {
        Character& c = *characters[i];
        const uint32_t lifeTime = render % kPeriod;
        const uint32_t clipTime = render < kClipStart ? 0 : render - kClipStart;
        CJTPlayerCoreAPI::JTPCInitializeHSEData(c.area.Get());
        c.area->suppressStamps = 0;
        CJTPlayerCoreAPI::JTPCApplyLifeModeAnimation(c.area.Get(), c.record.get(), kPeriod, lifeTime, &life.data,
                                                     nullptr, nullptr, &c.stamps);
        c.Prepare(kClipLength, clipTime, &clips[i].data, comicsA.Get(), comicsB.Get());
        if (render >= kClipStart + 500 && render <= kClipStart + kClipLength) return;
        CJTPlayerCoreAPI::JTPCApplyEndJTSLifeModeAnimation(c.area.Get(), c.record.get(), kClipStart,
                                                           kClipStart + kClipLength, render, &clips[i].data, kPeriod,
                                                           lifeTime, &life.data, &c.stamps, 1, 0);
    }
};

TEST(ParallelPrepare, TwoCharactersEqualTheirSequentialFrames)
{
    Cast parallel;
    Cast sequential;
    for (int frame = 0; frame < 100; ++frame) {
        const uint32_t render = static_cast<uint32_t>(frame) * 25;  // 0 to 2,475 ms: before, in and after the clip
        ZT::platform::ParallelFor(2, [&](int i) { parallel.Frame(i, render); });
        for (int i = 0; i < 2; ++i) sequential.Frame(i, render);
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(PreparedState(*parallel.characters[i]) == PreparedState(*sequential.characters[i]))
                << "frame " << frame << " character " << i;
        }
        // Each character its own clip's strength; the scene's stays 255.
        // (In the fade-in the blending's life pass leaves the life track's.)
        if (render >= kClipStart + 500 && render <= kClipStart + kClipLength) {
            EXPECT_EQ(parallel.characters[0]->area->animationStrength, 90) << frame;
            EXPECT_EQ(parallel.characters[1]->area->animationStrength, 210) << frame;
        }
        EXPECT_EQ(parallel.global.animationStrength, 255);
    }
    // The two characters really differ.
    EXPECT_FALSE(PreparedState(*parallel.characters[0]) == PreparedState(*parallel.characters[1]));
}

}  // namespace
