// The life pass and the clip-edge blending on a fitted character, driven as
// the player drives them. The clip runs from 10,000 to 12,000 ms (2,000 ms,
// once); its head-move track holds (40, 0, 0) from its first key, the life
// animation's (10, 0, 0), each read unweighted before its first key. Before
// its first key an expression track names its template as the next one
// (slot 1). H and 1 - H are doubles: 100 ms into the fade-out H = 1 - 0.2 =
// 0.8000000000000000444 and 1 - H = 0.19999999999999996, so the life part
// of 10 truncates to 1 and the head is 32 + 1 = 33.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "PrepareFixture.h"
#include "model/JTPCStatus.h"

namespace {

using zttest::Character;

constexpr uint32_t kClipStart = 10000;
constexpr uint32_t kClipLength = 2000;
constexpr uint32_t kClipEnd = kClipStart + kClipLength;
constexpr uint32_t kPeriod = 5000;

// The clip-local time the player passes: 0 before the clip, unreduced after
// its one run.
uint32_t ClipTime(uint32_t render) { return render < kClipStart ? 0 : render - kClipStart; }

struct Clip {
    zttest::Animation anim;
    explicit Clip(uint32_t firstKey)
    {
        anim.head = {{firstKey, 40, 0, 0, 0}, {firstKey + 100, 40, 0, 0, 0}};
        anim.expression = {{firstKey, 1, 255, 0}};
    }
};

struct Life {
    zttest::Animation anim;
    explicit Life(int16_t x = 10, int16_t y = 0)
    {
        anim.head = {{4900, x, y, 0, 0}};
        anim.expression = {{4900, 2, 255, 0}};
        anim.Build();
    }
};

// Playing: reset, the clip's pass, the blending with its life pass.
int16_t PlayFrame(Character& c, Clip& clip, Life& life, uint32_t render, uint16_t playing = 1)
{
    CJTPlayerCoreAPI::JTPCInitializeHSEData(c.area.Get());
    c.Prepare(kClipLength, ClipTime(render), clip.anim.Build());
    return CJTPlayerCoreAPI::JTPCApplyEndJTSLifeModeAnimation(c.area.Get(), c.record.get(), kClipStart, kClipEnd,
                                                              render, &clip.anim.data, kPeriod, render % kPeriod,
                                                              &life.anim.data, &c.stamps, playing, 0);
}

Character& Fitted(Character& c)
{
    c.Fit();
    c.area->flags |= JTPC_AREA_TIMED | JTPC_AREA_LIFE_MODE;
    return c;
}

struct BlendRow {
    const char* name;
    uint32_t firstKey;
    uint32_t render;
    int16_t head;
    uint16_t suppress;
    double h;  // -1: life alone (no clip template)
};

TEST(ClipEdgeBlend, WindowsOfAClip)
{
    const std::vector<BlendRow> rows = {
        {"before the clip: life alone", 800, 9000, 10, 1, -1},
        {"fade-in halfway", 800, 10250, 25, 0, 0.5},  // 20 + 5
        {"fade-in at the start", 800, 10000, 10, 0, 0.0},
        {"inside", 800, 11000, 40, 0, 1.0},
        {"fade-out 100 ms after the end", 800, 12100, 33, 1, 0.8},  // 32 + 1
        {"600 ms after the end: life alone", 800, 12600, 10, 1, -1},
        {"first key at 100: no fade-in", 100, 10250, 40, 0, 1.0},
    };
    for (const BlendRow& row : rows) {
        SCOPED_TRACE(row.name);
        Character c;
        Fitted(c);
        Clip clip(row.firstKey);
        Life life;
        // The clip's weights alone, to compare the blend with.
        Character alone;
        Fitted(alone);
        alone.Prepare(kClipLength, ClipTime(row.render), clip.anim.Build());
        // At the clip's end its last template has faded out (weight 0).
        if (row.render > kClipStart && row.render < kClipEnd) {
            ASSERT_NE(alone.area->exprValue0 | alone.area->exprValue1, 0);
        }

        EXPECT_EQ(PlayFrame(c, clip, life, row.render), 0);
        EXPECT_EQ(c.area->status, 501);
        EXPECT_EQ(c.area->headAxis0, row.head);
        EXPECT_EQ(c.area->suppressStamps, row.suppress);
        EXPECT_EQ(c.area->lifeTemplateIndex1, 2);
        if (row.h < 0) {
            EXPECT_EQ(c.area->templateIndex0, -1);
            EXPECT_EQ(c.area->templateIndex1, -1);
            EXPECT_EQ(c.area->exprValue0, 0);
            EXPECT_EQ(c.area->exprValue1, 0);
        } else {
            EXPECT_EQ(c.area->templateIndex0, alone.area->templateIndex0);
            EXPECT_EQ(c.area->templateIndex1, alone.area->templateIndex1);
            EXPECT_EQ(c.area->exprValue0, ZTFixMul(alone.area->exprValue0, ZTDoubleToFix(row.h)));
            EXPECT_EQ(c.area->exprValue1, ZTFixMul(alone.area->exprValue1, ZTDoubleToFix(row.h)));
        }
        EXPECT_EQ(c.area->flags & JTPC_AREA_NO_COMIC, 0u);
    }
}

TEST(ClipEdgeBlend, LifeWeightsFadeAgainstTheClip)
{
    Character c;
    Fitted(c);
    Clip clip(800);
    Life life;
    Character lifeOnly;
    Fitted(lifeOnly);
    CJTPlayerCoreAPI::JTPCApplyLifeModeAnimation(lifeOnly.area.Get(), lifeOnly.record.get(), kPeriod, 10250 % kPeriod,
                                                 &life.anim.data, nullptr, nullptr, &lifeOnly.stamps);
    const ZTFixed lifeWeight = lifeOnly.area->exprValue3;
    ASSERT_NE(lifeWeight, 0);
    PlayFrame(c, clip, life, 10250);
    EXPECT_EQ(c.area->exprValue3, ZTFixMul(lifeWeight, ZTDoubleToFix(0.5)));
}

TEST(ClipEdgeBlend, StoppedRestoresInsideAndTakesTheSavedLifeOutside)
{
    Character c;
    Fitted(c);
    Clip clip(800);
    Life life;
    // Stopped inside the clip: reset, life pass, clip pass, then the clip's
    // results come back exactly.
    CJTPlayerCoreAPI::JTPCInitializeHSEData(c.area.Get());
    CJTPlayerCoreAPI::JTPCApplyLifeModeAnimation(c.area.Get(), c.record.get(), kPeriod, 1000, &life.anim.data, nullptr,
                                                 nullptr, &c.stamps);
    c.Prepare(kClipLength, 1000, clip.anim.Build());
    const int16_t head = c.area->headAxis0;
    const int16_t index = c.area->templateIndex0;
    const ZTFixed weight = c.area->exprValue0;
    ASSERT_EQ(index, 1);  // after the clip's one key
    EXPECT_EQ(head, 50);  // life 10 under the clip's 40
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCApplyEndJTSLifeModeAnimation(c.area.Get(), c.record.get(), kClipStart, kClipEnd,
                                                                 11000, &clip.anim.data, kPeriod, 1000, &life.anim.data,
                                                                 &c.stamps, 0, 0),
              0);
    EXPECT_EQ(c.area->headAxis0, head);
    EXPECT_EQ(c.area->templateIndex0, index);
    EXPECT_EQ(c.area->exprValue0, weight);

    // Stopped outside: the moves are the last life pass's, no template.
    c.area->savedHSE[0] = 13;
    c.area->savedHSE[8] = -2;
    c.area->suppressStamps = 0;
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCApplyEndJTSLifeModeAnimation(c.area.Get(), c.record.get(), kClipStart, kClipEnd,
                                                                 13000, &clip.anim.data, kPeriod, 1000, &life.anim.data,
                                                                 &c.stamps, 0, 0),
              0);
    EXPECT_EQ(c.area->headAxis0, 13);
    EXPECT_EQ(c.area->eyeball[3], -2);
    EXPECT_EQ(c.area->templateIndex0, -1);
    EXPECT_EQ(c.area->templateIndex1, -1);
    EXPECT_EQ(c.area->visemeIndex0, -1);
    EXPECT_EQ(c.area->exprValue0, 0);
    EXPECT_EQ(c.area->suppressStamps, 1);
}

TEST(LifePass, IntensityRoundsDownAndParksTheTemplates)
{
    Character c;
    Fitted(c);
    c.area->intensity = 0x8000;  // 0.5
    Life life(7, -7);
    CJTPlayerCoreAPI::JTPCInitializeHSEData(c.area.Get());
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCApplyLifeModeAnimation(c.area.Get(), c.record.get(), kPeriod, 1000, &life.anim.data,
                                                           nullptr, nullptr, &c.stamps),
              0);
    EXPECT_EQ(c.area->headAxis0, 3);
    EXPECT_EQ(c.area->headAxis1, -4);
    EXPECT_EQ(c.area->savedHSE[0], 3);
    EXPECT_EQ(c.area->savedHSE[1], -4);
    EXPECT_EQ(c.area->status, 501);
    EXPECT_NE(c.area->flags & JTPC_AREA_HEAD_TRANSFORM_TRACK, 0u);
    EXPECT_EQ(c.area->lifeTemplateIndex1, 2);
    EXPECT_EQ(c.area->templateIndex0, -1);
    EXPECT_EQ(c.area->templateIndex1, -1);
    EXPECT_EQ(c.area->exprValue0, 0);
    EXPECT_EQ(c.area->exprValue1, 0);
    // The life weight at intensity 0.5: the template's own weight halved.
    Character full;
    Fitted(full);
    CJTPlayerCoreAPI::JTPCInitializeHSEData(full.area.Get());
    full.Prepare(kPeriod, 1000, &life.anim.data, nullptr, nullptr, 1);
    ASSERT_NE(full.area->exprValue1, 0);
    EXPECT_EQ(c.area->exprValue3, ZTFixMul(full.area->exprValue1, 0x8000));
}

TEST(LifePass, LifeModeOffOrNoAnimation)
{
    Character c;
    Fitted(c);
    Life life;
    c.area->flags &= ~(JTPC_AREA_LIFE_MODE | JTPC_AREA_HEAD_TRANSFORM_TRACK);
    c.area->status = 0;
    c.area->headAxis0 = 9;
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCApplyLifeModeAnimation(c.area.Get(), c.record.get(), kPeriod, 1000, &life.anim.data,
                                                           nullptr, nullptr, &c.stamps),
              0);
    EXPECT_EQ(c.area->status, 501);
    EXPECT_NE(c.area->flags & JTPC_AREA_HEAD_TRANSFORM_TRACK, 0u);
    EXPECT_EQ(c.area->headAxis0, 9);

    for (uint16_t& w : c.area->lifeDefaultTemplate.targetWeights) w = 77;
    const uint32_t flags = c.area->flags;
    c.area->status = 5;
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCApplyLifeModeAnimation(c.area.Get(), c.record.get(), kPeriod, 1000, nullptr,
                                                           nullptr, nullptr, &c.stamps),
              0);
    for (uint16_t w : c.area->lifeDefaultTemplate.targetWeights) EXPECT_EQ(w, 0);
    EXPECT_EQ(c.area->flags, flags);
    EXPECT_EQ(c.area->status, 5);
}

// A character with a fixed effect and no collection B, and life comic
// tracks without collection A: the life passes the player gives no
// collections still move the character.
TEST(LifePass, MissingCollectionsDoNotStopTheLifeAnimation)
{
    Character c;
    Fitted(c);
    c.area->fixedEffectCount = 1;
    c.area->fixedEffects[0] = {0, 1, {}};
    Clip clip(800);
    Life life;
    const _JTPCComicKey key = {0, 0, 0};
    life.anim.comic = {{1, 0, &key, 1, 0}};
    life.anim.Build();

    // The player's own life pass while stopped.
    CJTPlayerCoreAPI::JTPCInitializeHSEData(c.area.Get());
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCApplyLifeModeAnimation(c.area.Get(), c.record.get(), kPeriod, 1000, &life.anim.data,
                                                           nullptr, nullptr, &c.stamps),
              0);
    EXPECT_EQ(c.area->headAxis0, 10);
    for (int k = 0; k < kJTPCComicSlotCount; ++k) {
        EXPECT_EQ(c.area->comicSlots[k].effect, -1) << k;
        EXPECT_EQ(c.stamps.index[k], -1) << k;
    }

    // The blending's life pass in the fade-out: 32 of the clip, 1 of life.
    EXPECT_EQ(PlayFrame(c, clip, life, 12100), 0);
    EXPECT_EQ(c.area->headAxis0, 33);
    EXPECT_EQ(c.area->savedHSE[0], 10);
}

}  // namespace
