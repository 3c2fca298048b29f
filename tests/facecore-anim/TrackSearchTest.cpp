// The bracketing search shared by every keyed track, and the records' own
// constant data: the empty animation and the presets.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model/JTPCFaceModel.h"
#include "anim/JTPCAnimPresets.h"
#include "anim/JTPCAnimRecords.h"
#include "anim/JTPCTrackSearch.h"

using namespace ZT::internal;

namespace {

struct TimeKey {
    uint32_t time;
};

TEST(TrackSearch, BracketsByEachRule)
{
    const std::vector<TimeKey> keys = {{100}, {400}, {400}, {900}};
    const std::vector<TimeKey> one = {{1000}};
    const std::vector<TimeKey> allAt = {{300}, {300}, {300}};
    const std::vector<TimeKey> zeroes = {{0}, {0}, {0}, {50}};
    using R = JTPCBeforeFirst;
    const struct {
        const char* name;
        const std::vector<TimeKey>* keys;
        uint32_t t;
        R rule;
        std::ptrdiff_t previous, next;
    } cases[] = {
        {"before, <=", &keys, 50, R::AtOrBefore, -1, 0},
        {"at key 0, <=", &keys, 100, R::AtOrBefore, -1, 0},
        {"at key 0, <", &keys, 100, R::Before, 0, 1},
        {"between", &keys, 250, R::Before, 0, 1},
        {"first of two equal keys", &keys, 400, R::Before, 1, 2},
        {"after the equal keys", &keys, 401, R::Before, 2, 3},
        {"at the last key", &keys, 900, R::AtOrBefore, 3, -1},
        {"after the last key", &keys, 0xFFFFFFFFu, R::Before, 3, -1},
        // Both before-first and at the last key: the last key wins.
        {"one key, at it, <=", &one, 1000, R::AtOrBefore, 0, -1},
        {"one key, before it", &one, 999, R::Before, -1, 0},
        {"every key at t, <=", &allAt, 300, R::AtOrBefore, 2, -1},
        {"keys at 0, t 0, <", &zeroes, 0, R::Before, 1, 2},
    };
    for (const auto& c : cases) {
        const JTPCBracket b = JTPCFindKeys(c.keys->data(), c.keys->size(), c.t, c.rule);
        EXPECT_EQ(b.previous, c.previous) << c.name;
        EXPECT_EQ(b.next, c.next) << c.name;
    }
}

TEST(TrackSearch, MatchesALinearScanOnEveryTime)
{
    // Keys with runs of equal times; every t from before the first to after
    // the last key, against a scan that follows the halving rule's outcome:
    // between keys the previous key is the last one at or before t, except
    // that a run of keys equal to t is entered where the halving lands.
    std::vector<TimeKey> keys;
    for (uint32_t k = 0; k < 300; ++k) keys.push_back({10 + 7 * (k / 3) + (k % 3 == 2 ? 3 : 0)});
    for (uint32_t t = 0; t < 10 + 7 * 100 + 10; ++t) {
        const JTPCBracket b = JTPCFindKeys(keys.data(), keys.size(), t, JTPCBeforeFirst::Before);
        if (t < keys.front().time) {
            EXPECT_TRUE(b.BeforeFirst()) << t;
            continue;
        }
        if (t >= keys.back().time) {
            EXPECT_EQ(b.previous, static_cast<std::ptrdiff_t>(keys.size() - 1)) << t;
            EXPECT_EQ(b.next, -1) << t;
            continue;
        }
        ASSERT_GE(b.previous, 0) << t;
        ASSERT_EQ(b.next, b.previous + 1) << t;
        EXPECT_LE(keys[b.previous].time, t) << t;
        // The next key lies after t, or is equal to it when the halving
        // stopped on a key at t.
        if (keys[b.next].time <= t) {
            EXPECT_EQ(keys[b.previous].time, t) << t;
        }
    }
}

TEST(TrackSearch, NoKeysAndNullArrays)
{
    const TimeKey* none = nullptr;
    const JTPCBracket b = JTPCFindKeys(none, 65535, 10, JTPCBeforeFirst::Before);
    EXPECT_EQ(b.previous, -1);
    EXPECT_EQ(b.next, -1);
    const _JTPCTrack claimed = {40, nullptr, 255, 0};
    EXPECT_EQ(JTPCTrackKeyCount(&claimed), 0u);
    EXPECT_EQ(JTPCTrackKeyCount(nullptr), 0u);
}

TEST(AnimationRecords, EmptyAnimationHasAKeylessSilentExpressionTrack)
{
    const _JTPCAnimationData& a = JTPCGetEmptyAnimation();
    EXPECT_EQ(a.comicTrackCount, 0);
    ASSERT_NE(a.expressionTrack, nullptr);
    EXPECT_EQ(a.expressionTrack->keyCount, 0u);
    EXPECT_EQ(a.expressionTrack->weight, 0);
    EXPECT_EQ(a.headMoveTrack, nullptr);
    EXPECT_EQ(a.shoulderMoveTrack, nullptr);
    EXPECT_EQ(a.eyeballMoveTrack, nullptr);
    EXPECT_EQ(a.comicTracks, nullptr);
    EXPECT_EQ(a.visemeTrack, nullptr);
    EXPECT_EQ(a.headTransformTrack, nullptr);
}

TEST(AnimationRecords, PresetsDifferFromNeutralAsListed)
{
    struct Diff {
        int preset;
        bool bone;
        int index;
        uint16_t value;
    };
    const Diff diffs[] = {{0, true, 7, 145}, {0, true, 10, 115}, {2, false, 35, 255}, {3, false, 33, 255},
                          {3, false, 34, 255}};
    for (int p = 0; p < 4; ++p) {
        const _JTPCExpressionTemplateEx* ex = JTPCGetPresetTemplate(p);
        ASSERT_NE(ex, nullptr) << p;
        const _JTPCExpressionTemplate& t = ex->expression;
        EXPECT_EQ(t.channelCount, 2) << p;
        ASSERT_NE(t.channels, nullptr) << p;
        EXPECT_EQ(t.channels[0].type, 5);
        EXPECT_EQ(t.channels[1].type, 6);
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(t.channels[c].target, 0);
            EXPECT_EQ(t.channels[c].value, 0);
        }
        for (int w = 0; w < 36; ++w) {
            uint16_t want = 0;
            for (const Diff& d : diffs)
                if (d.preset == p && !d.bone && d.index == w) want = d.value;
            EXPECT_EQ(t.targetWeights[w], want) << p << " weight " << w;
        }
        for (int b = 0; b < 12; ++b) {
            uint16_t want = 127;
            for (const Diff& d : diffs)
                if (d.preset == p && d.bone && d.index == b) want = d.value;
            EXPECT_EQ(t.boneValues[b], want) << p << " bone " << b;
        }
    }
    EXPECT_EQ(JTPCGetPresetTemplate(-1), nullptr);
    EXPECT_EQ(JTPCGetPresetTemplate(4), nullptr);
    // The presets are the model's, stepping by the record's own size.
    EXPECT_EQ(JTPCGetPresetTemplate(1), &JTPCGetBuiltInFaceModel().presets[1]);
    EXPECT_EQ(reinterpret_cast<const char*>(JTPCGetPresetTemplate(3)) - reinterpret_cast<const char*>(JTPCGetPresetTemplate(0)),
              static_cast<std::ptrdiff_t>(3 * sizeof(_JTPCExpressionTemplateEx)));
}

}  // namespace
