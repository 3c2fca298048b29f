// Head, shoulder and eyeball moves and the head transform. Weighted values
// are worked by hand: 128/255 is 32,896, 127/255 is 32,639 and 170/255 is
// 43,690 in 16.16, and v x w/255 rounds toward negative infinity.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "AnimFixture.h"
#include "anim/JTPCMoves.h"

namespace {

// axis holds the accumulators that successive passes add to, with the track weight applied. live
// holds headMoveLive, the key result before weighting.
struct Head {
    int16_t axis[3];
    int16_t live[3];
};

// Runs the head step alone with duration 0, so the expected values depend only on t, the keys and
// what the caller put in the area.
Head RunHead(AnimArea& area, const _JTPCTrack* track, uint32_t t)
{
    _JTPCAnimationData anim{};
    anim.headMoveTrack = track;
    JTPCPrepareHeadMove(area.Get(), 0, t, &anim);
    return {{area->headAxis0, area->headAxis1, area->headAxis2},
            {area->headMoveLive[0], area->headMoveLive[1], area->headMoveLive[2]}};
}

void ExpectHead(const Head& got, const Head& want, const char* name)
{
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(got.axis[k], want.axis[k]) << name << " axis " << k;
        EXPECT_EQ(got.live[k], want.live[k]) << name << " live " << k;
    }
}

// Three paths differ in what they write. Before the first key, the key is added unweighted and
// headMoveLive is left alone. After it, the interpolated value goes to headMoveLive as it is and
// to the axes weighted. Where two keys share the time t, the first is added unweighted.
TEST(HeadMove, BeforeTheFirstKeyUnweightedAfterItWeighted)
{
    // Fields are the time, the three axis values and a last one that is 0 throughout these tests.
    // A lone key counts as passed at its own time, so at 500 the weight already applies.
    const std::vector<_JTPCHeadMoveKey> one = {{500, 0, 10, -10, 0}};
    const std::vector<_JTPCHeadMoveKey> ramp = {{0, 3, -3, 0, 0}, {1000, 3, -3, 300, 0}};
    // At 400 the two keys have a zero time difference, which could not serve as a divisor. The
    // result is the first one's 8, 9, 10, not 50.
    const std::vector<_JTPCHeadMoveKey> same = {{0, 1, 1, 1, 0}, {400, 8, 9, 10, 0}, {400, 50, 50, 50, 0},
                                               {900, 0, 0, 0, 0}};
    const _JTPCTrack oneFull = TrackOf(one, 255);
    const _JTPCTrack oneHalf = TrackOf(one, 128);
    const _JTPCTrack rampHalf = TrackOf(ramp, 128);
    const _JTPCTrack sameHalf = TrackOf(same, 128);
    constexpr int16_t S = 77;  // headMoveLive before the step
    const struct {
        const char* name;
        const _JTPCTrack* track;
        uint32_t t;
        Head want;
    } cases[] = {
        {"before the key", &oneFull, 0, {{0, 10, -10}, {S, S, S}}},
        {"after the key", &oneFull, 800, {{0, 10, -10}, {0, 10, -10}}},
        {"before, half weight", &oneHalf, 0, {{0, 10, -10}, {S, S, S}}},
        {"at the only key, half weight", &oneHalf, 500, {{0, 5, -6}, {0, 10, -10}}},  // -5.02 -> -6
        // 3 x 128/255 = 1.5 -> 1; -3 -> -2; 150 -> 75.
        {"interpolated, half weight", &rampHalf, 500, {{1, -2, 75}, {3, -3, 150}}},
        // Two keys at 400: the first is added as it stands, live not touched.
        {"two keys at one time", &sameHalf, 400, {{8, 9, 10}, {S, S, S}}},
    };
    for (const auto& c : cases) {
        AnimArea area;
        // The marker value tells a path that leaves headMoveLive alone from one that writes it.
        for (int16_t& v : area->headMoveLive) v = S;
        ExpectHead(RunHead(area, c.track, c.t), c.want, c.name);
    }
}

// Sums wrap at 16 bits instead of saturating: 32,767 + 1 becomes -32,768 and -32,768 - 1 becomes
// 32,767.
TEST(HeadMove, AddsToWhatEarlierPassesLeftAndWraps)
{
    const std::vector<_JTPCHeadMoveKey> one = {{500, 1, -1, 2, 0}};
    const _JTPCTrack track = TrackOf(one, 0);  // weight 0: the unweighted path still adds
    AnimArea area;
    area->headAxis0 = 32767;
    area->headAxis1 = -32768;
    area->headAxis2 = 5;
    const Head got = RunHead(area, &track, 100);
    EXPECT_EQ(got.axis[0], -32768);
    EXPECT_EQ(got.axis[1], 32767);
    EXPECT_EQ(got.axis[2], 7);
}

// The offsets are added to the axes and to headMoveLive alike, giving 11, 22 and 33 from 10, 20
// and 30.
TEST(HeadMove, LiveOffsetsOnlyWhenEnabled)
{
    const std::vector<_JTPCHeadMoveKey> one = {{0, 10, 20, 30, 0}};
    const _JTPCTrack track = TrackOf(one, 255);
    for (int16_t on : {0, 1}) {
        AnimArea area;
        // The switch comes first, then three head, two shoulder and four eyeball offsets. They are
        // nonzero even when the switch is 0, so a step that ignored it would fail.
        area->liveValues = {on, {1, 2, 3}, {4, 5}, {6, 7, 8, 9}};
        const Head got = RunHead(area, &track, 100);
        const int16_t d = on ? 1 : 0;
        // The casts are required: the sums are int, and narrowing them to int16_t inside braces
        // does not compile.
        const Head want = {{int16_t(10 + d), int16_t(20 + 2 * d), int16_t(30 + 3 * d)},
                           {int16_t(10 + d), int16_t(20 + 2 * d), int16_t(30 + 3 * d)}};
        ExpectHead(got, want, on ? "on" : "off");
    }
    // Without a track the offsets still arrive.
    AnimArea area;
    area->liveValues = {1, {1, 2, 3}, {4, 5}, {6, 7, 8, 9}};
    const Head got = RunHead(area, nullptr, 100);
    EXPECT_EQ(got.axis[2], 3);
}

// The earliest time is taken from the previous key if there is one and otherwise from the next.
// Counting a missing previous key as time 0 would pull the minimum down to 0.
TEST(HeadMove, EarliestKeyTimeSkipsTheMissingPreviousKey)
{
    const std::vector<_JTPCHeadMoveKey> one = {{500, 0, 0, 0, 0}};
    const _JTPCTrack track = TrackOf(one);
    AnimArea area;
    // The field only moves down, so it starts above the key times.
    area->earliestKeyTime = 5000;
    RunHead(area, &track, 0);
    EXPECT_EQ(area->earliestKeyTime, 500u);  // not 0: no previous key

    const std::vector<_JTPCHeadMoveKey> two = {{300, 0, 0, 0, 0}, {700, 0, 0, 0, 0}};
    const _JTPCTrack track2 = TrackOf(two);
    AnimArea area2;
    area2->earliestKeyTime = 5000;
    RunHead(area2, &track2, 400);
    EXPECT_EQ(area2->earliestKeyTime, 300u);
}

// acc holds the accumulators that the next pass builds on. extra holds the sums as they stood
// before the weight and the live offsets were applied.
struct Shoulder {
    int16_t acc[2];
    int16_t extra[2];
};

Shoulder RunShoulder(AnimArea& area, const _JTPCTrack* track, uint32_t t)
{
    _JTPCAnimationData anim{};
    anim.shoulderMoveTrack = track;
    JTPCPrepareShoulderMove(area.Get(), 0, t, &anim);
    return {{area->shoulder0, area->shoulder1}, {area->shoulderExtra[0], area->shoulderExtra[1]}};
}

// The step adds the key to the accumulator and then weights the sum, so a weight below 255 also
// shrinks what earlier passes left. The order of passes therefore matters.
TEST(ShoulderMove, WeightScalesEarlierPassesToo)
{
    const std::vector<_JTPCShoulderMoveKey> one = {{0, {20, -20}}};
    const std::vector<_JTPCShoulderMoveKey> later = {{500, {20, -20}}, {1000, {0, 0}}};
    // With two keys at t the shoulder step writes nothing at all: accumulators stay at 40 and the
    // extras at their marker. The head step adds the first of such keys instead.
    const std::vector<_JTPCShoulderMoveKey> same = {{100, {1, 1}}, {400, {9, 9}}, {400, {50, 50}}, {900, {0, 0}}};
    const _JTPCTrack one127 = TrackOf(one, 127);
    const _JTPCTrack later127 = TrackOf(later, 127);
    const _JTPCTrack same127 = TrackOf(same, 127);
    const struct {
        const char* name;
        const _JTPCTrack* track;
        uint32_t t;
        Shoulder want;
    } cases[] = {
        // 40 from an earlier pass + 20 = 60, x 127/255 = 29.9 -> 29; 40 - 20 = 20 -> 9.96 -> 9.
        {"after the key", &one127, 100, {{29, 9}, {60, 20}}},
        // Before the first key: unweighted, sums copied.
        {"before the first key", &later127, 100, {{60, 20}, {60, 20}}},
        // At key 0's time the shoulder interpolates (the key is the previous key).
        {"at the first key", &later127, 500, {{29, 9}, {60, 20}}},
        {"two keys at one time", &same127, 400, {{40, 40}, {-1, -1}}},
    };
    for (const auto& c : cases) {
        AnimArea area;
        // Stands for the result of an earlier pass, and is nonzero so that the scaling of old
        // content can be seen.
        area->shoulder0 = 40;
        area->shoulder1 = 40;
        area->shoulderExtra[0] = area->shoulderExtra[1] = -1;
        const Shoulder got = RunShoulder(area, c.track, c.t);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(got.acc[k], c.want.acc[k]) << c.name << " " << k;
            EXPECT_EQ(got.extra[k], c.want.extra[k]) << c.name << " " << k;
        }
    }
}

// The two steps treat t equal to the first key's time differently. The shoulder takes the key as
// previous and weights it, the head is still before it and adds it unweighted, so the same key
// value 100 gives 50 and 100.
TEST(ShoulderMove, AtTheFirstKeyTimeShoulderInterpolatesWhileHeadTakesTheKey)
{
    const std::vector<_JTPCShoulderMoveKey> shoulder = {{500, {100, 100}}, {1000, {0, 0}}};
    const std::vector<_JTPCHeadMoveKey> head = {{500, 100, 100, 100, 0}, {1000, 0, 0, 0, 0}};
    const _JTPCTrack s = TrackOf(shoulder, 128);
    const _JTPCTrack h = TrackOf(head, 128);
    // One area serves both steps, since they write to different accumulators.
    AnimArea area;
    EXPECT_EQ(RunShoulder(area, &s, 500).acc[0], 50);  // 100 x 128/255 = 50.2
    EXPECT_EQ(RunHead(area, &h, 500).axis[0], 100);    // unweighted before-first path
}

// The offsets are added after the weighting and after the sums were copied: 10 + 4 = 14 and 10 - 5
// = 5, while the extras stay at 10.
TEST(ShoulderMove, LiveOffsetsGoToTheAccumulatorsOnly)
{
    const std::vector<_JTPCShoulderMoveKey> one = {{0, {10, 10}}};
    const _JTPCTrack track = TrackOf(one, 255);
    AnimArea area;
    area->liveValues = {1, {0, 0, 0}, {4, -5}, {0, 0, 0, 0}};
    const Shoulder got = RunShoulder(area, &track, 100);
    EXPECT_EQ(got.acc[0], 14);
    EXPECT_EQ(got.acc[1], 5);
    EXPECT_EQ(got.extra[0], 10);
    EXPECT_EQ(got.extra[1], 10);
}

// Returns the four accumulators as a vector so that a test can compare them in one expression.
std::vector<int16_t> RunEyes(AnimArea& area, const _JTPCTrack* track, uint32_t t)
{
    _JTPCAnimationData anim{};
    anim.eyeballMoveTrack = track;
    JTPCPrepareEyeballMove(area.Get(), 0, t, &anim);
    return {area->eyeball[0], area->eyeball[1], area->eyeball[2], area->eyeball[3]};
}

// 170/255 as 43,690 lies just below two thirds, so weighting rounds down even where the exact
// product is whole: 3 gives 1, 30 gives 19, 255 gives 169 and -3 gives -2. The interpolation
// afterwards truncates toward zero instead. Swapping the two steps or their rounding would change
// the results.
TEST(EyeballMove, WeightsKeysBeforeInterpolating)
{
    const std::vector<_JTPCEyeballMoveKey> keys = {{0, {0, 0, 0, 0}}, {3, {3, 3, -3, 30}}};
    // At the first key's time the weight applies here too, unlike the unweighted path of the head
    // and shoulder before their first key.
    const std::vector<_JTPCEyeballMoveKey> late = {{10, {3, -3, 255, 0}}, {20, {0, 0, 0, 0}}};
    const _JTPCTrack t170 = TrackOf(keys, 170);
    const _JTPCTrack late170 = TrackOf(late, 170);
    const struct {
        const char* name;
        const _JTPCTrack* track;
        uint32_t t;
        std::vector<int16_t> want;
    } cases[] = {
        // 3 -> 1 and -3 -> -2 first; then 0 + 1 x 2/3 = 0 (after would be 1), -2 x 2/3 = -1;
        // 30 -> 19, 19 x 2/3 = 12.
        {"between", &t170, 2, {0, 0, -1, 12}},
        {"after the last", &t170, 9, {1, 1, -2, 19}},
        {"at the first key time: before it", &late170, 10, {1, -2, 169, 0}},
    };
    for (const auto& c : cases) {
        AnimArea area;
        EXPECT_EQ(RunEyes(area, c.track, c.t), c.want) << c.name;
    }
}

// A track without usable keys must neither clear the accumulators nor report a key time. The 5
// from an earlier pass stays, and becomes 6 when the live offsets are on.
TEST(EyeballMove, PresentTrackWithoutKeysAddsOnlyLiveOffsets)
{
    const std::vector<_JTPCEyeballMoveKey> none;
    const _JTPCTrack empty = TrackOf(none);
    const _JTPCTrack claimed = CountWithoutKeys(12);
    // One track has a count of 0, the other claims 12 keys without an array. Both must behave the
    // same.
    for (const _JTPCTrack* track : {&empty, &claimed}) {
        for (int16_t on : {0, 1}) {
            AnimArea area;
            area->eyeball[0] = 5;
            area->liveValues = {on, {0, 0, 0}, {0, 0}, {1, 2, 3, 4}};
            const std::vector<int16_t> want =
                on ? std::vector<int16_t>{6, 2, 3, 4} : std::vector<int16_t>{5, 0, 0, 0};
            EXPECT_EQ(RunEyes(area, track, 50), want);
            EXPECT_EQ(area->earliestKeyTime, AnimArea::kNoEarliest);
        }
    }
}

// The difference of two int16_t values can reach 65,535, so it needs more than 16 bits, and its
// product with the elapsed time needs 64.
TEST(Moves, WideValueAndTimeProductsDoNotOverflow)
{
    // (N - P) x (t - pT) = 60,000 x 900,000 is beyond 32 bits.
    const std::vector<_JTPCEyeballMoveKey> eyes = {{0, {-30000, 30000, 0, -30000}},
                                                   {1800000, {30000, -30000, 0, 30000}}};
    const std::vector<_JTPCHeadMoveKey> head = {{0, -30000, 30000, 100, 0}, {1800000, 30000, -30000, 100, 0}};
    const std::vector<_JTPCShoulderMoveKey> shoulder = {{0, {-30000, 30000}}, {1800000, {30000, -30000}}};
    const _JTPCTrack e = TrackOf(eyes);
    const _JTPCTrack h = TrackOf(head);
    const _JTPCTrack s = TrackOf(shoulder);
    AnimArea area;
    // Three quarters of the way: -30,000 + 60,000 x 1,350,000 / 1,800,000 = 15,000. The head is
    // checked at one quarter and the shoulder at one half, where the sum is 0.
    EXPECT_EQ(RunEyes(area, &e, 1350000), (std::vector<int16_t>{15000, -15000, 0, 15000}));
    const Head got = RunHead(area, &h, 450000);
    EXPECT_EQ(got.axis[0], -15000);
    EXPECT_EQ(got.axis[1], 15000);
    // Equal values in both keys have a zero difference and must come through unchanged.
    EXPECT_EQ(got.axis[2], 100);
    const Shoulder sh = RunShoulder(area, &s, 900000);
    EXPECT_EQ(sh.acc[0], 0);
    EXPECT_EQ(sh.acc[1], 0);
}

// The caller sets or clears JTPC_AREA_HEAD_TRANSFORM_TRACK in the area first, since without that
// flag the step gives the reset transform. The doubles are returned as they are, for exact
// comparison.
std::vector<double> RunTransform(AnimArea& area, const _JTPCTrack* track, uint32_t t)
{
    _JTPCAnimationData anim{};
    anim.headTransformTrack = track;
    JTPCPrepareHeadtransform(area.Get(), 0, t, &anim);
    return {area->headTransform[0], area->headTransform[1], area->headTransform[2], area->headTransform[3]};
}

_JTPCHeadTransformKey TransformKey(uint32_t time, double x, double y, double s, double r)
{
    _JTPCHeadTransformKey k{};
    k.time = time;
    k.transform[0] = x;
    k.transform[1] = y;
    k.transform[2] = s;
    k.transform[3] = r;
    // A nonzero pattern in the trailing bytes, so that a step that read them would not find
    // harmless zeros.
    for (uint8_t& b : k.unused40) b = 0xA5;
    return k;
}

// This step assigns where the other moves add. Outside the keys the nearest key is used whole, and
// of two keys at t the first wins, so the 99s do not appear.
TEST(HeadTransform, OverwritesWithKeysOrTheirInterpolation)
{
    const std::vector<_JTPCHeadTransformKey> keys = {
        TransformKey(100, 1, 2, 1.25, 10), TransformKey(400, -3, 4, 1.5, 20),
        TransformKey(400, 99, 99, 9, 99), TransformKey(900, 7, 8, 0.5, 30)};
    const _JTPCTrack track = TrackOf(keys, 0);  // neither weighted nor accumulated
    const struct {
        const char* name;
        uint32_t t;
        // The comparison is exact, so the expected values are written in the order difference x
        // elapsed / span. Dividing first could differ in the last bit.
        std::vector<double> want;
    } cases[] = {
        {"before the first key", 50, {1, 2, 1.25, 10}},
        {"at the first key", 100, {1, 2, 1.25, 10}},
        {"between", 200, {1 + (-4.0 * 100) / 300, 2 + (2.0 * 100) / 300, 1.25 + (0.25 * 100) / 300,
                          10 + (10.0 * 100) / 300}},
        {"first of two keys at t", 400, {-3, 4, 1.5, 20}},
        {"after the last key", 2000, {7, 8, 0.5, 30}},
    };
    for (const auto& c : cases) {
        AnimArea area;
        area->flags |= JTPC_AREA_HEAD_TRANSFORM_TRACK;
        // Stays at 5000 in each case, although keys lie before it: transform keys do not lower the
        // earliest key time as the other tracks' keys do.
        area->earliestKeyTime = 5000;
        EXPECT_EQ(RunTransform(area, &track, c.t), c.want) << c.name;
        EXPECT_EQ(area->earliestKeyTime, 5000u) << c.name;
    }
}

TEST(HeadTransform, LastEightBytesOfAKeyAreNeverRead)
{
    std::vector<_JTPCHeadTransformKey> zeroed = {TransformKey(100, 1, 2, 1.25, 10), TransformKey(300, 3, 6, 0.75, -10)};
    std::vector<_JTPCHeadTransformKey> filled = zeroed;
    // The two tracks differ in these bytes alone, so a different result could only come from
    // reading them.
    for (auto& k : zeroed) std::memset(k.unused40, 0x00, sizeof k.unused40);
    for (auto& k : filled) std::memset(k.unused40, 0xFF, sizeof k.unused40);
    const _JTPCTrack a = TrackOf(zeroed);
    const _JTPCTrack b = TrackOf(filled);
    // The times cover each path: before the first key, at it, between the keys, at the last key
    // and after it.
    for (uint32_t t : {0u, 100u, 170u, 300u, 999u}) {
        AnimArea areaA;
        AnimArea areaB;
        areaA->flags |= JTPC_AREA_HEAD_TRANSFORM_TRACK;
        areaB->flags |= JTPC_AREA_HEAD_TRANSFORM_TRACK;
        EXPECT_EQ(RunTransform(areaA, &a, t), RunTransform(areaB, &b, t)) << t;
    }
}

// Flag, track and key array must all be there. If one is missing, the step writes the reset
// transform.
TEST(HeadTransform, NeedsTheFlagATrackAndKeys)
{
    const std::vector<_JTPCHeadTransformKey> keys = {TransformKey(0, 5, 5, 2, 5)};
    const _JTPCTrack track = TrackOf(keys);
    const _JTPCTrack claimed = CountWithoutKeys(3);
    // The third entry rests at 1.0, not 0, so clearing the array to zeros would not be a valid
    // reset.
    const std::vector<double> reset = {0, 0, 1.0, 0};
    {
        AnimArea area;
        // The track is valid here, which leaves the flag as the sole reason for the reset.
        area->flags &= ~JTPC_AREA_HEAD_TRANSFORM_TRACK;
        EXPECT_EQ(RunTransform(area, &track, 10), reset);
    }
    // The cast gives both list entries one type. A bare nullptr beside a pointer would leave the
    // element type of the list undeduced.
    for (const _JTPCTrack* t : {static_cast<const _JTPCTrack*>(nullptr), &claimed}) {
        AnimArea area;
        area->flags |= JTPC_AREA_HEAD_TRANSFORM_TRACK;
        EXPECT_EQ(RunTransform(area, t, 10), reset);
    }
}

}  // namespace
