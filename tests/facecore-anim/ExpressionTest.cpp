// Expression and viseme weights and the export of the current expression.
// Expected raw values are worked by hand from the ease table (table[1] = 2,
// table[100] = 63, table[127] = 81) and w/255 fractions: 200/255 is 51,400,
// 2/255 is 514, 192/255 is 49,344, 81/255 is 20,817 (truncated 16.16).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "AnimFixture.h"
#include "anim/JTPCAnimPresets.h"
#include "anim/JTPCExpression.h"

namespace {

// Mode -1 returns the falling weight read from the table and mode 1 returns 255 minus it: at
// elapsed 50 of span 100 they give 81 and 174. The result lies in 0..255.
struct EaseCase {
    int32_t elapsed;
    int8_t mode;
    int32_t span;
    int expected;
};

TEST(EaseWeight, FollowsTheTable)
{
    // The table index comes from the time left, span - elapsed. With span 1000 the index is the
    // remaining milliseconds, held at 255: elapsed 744 leaves 256 and still gives 255, elapsed 999
    // leaves 1 and gives table[1] = 2. With span 100 the whole gap is stretched over the table: 50
    // x 255 / 100 = 127 gives 81. Two edges ignore the mode: elapsed 0 of a zero span gives 255,
    // and elapsed beyond the span gives 0.
    const EaseCase cases[] = {
        {0, -1, 0, 255},      {0, 1, 0, 255},     {5, -1, 4, 0},      {5, 1, 4, 0},
        {0, -1, 1000, 255},   {744, -1, 1000, 255}, {999, -1, 1000, 2}, {1000, -1, 1000, 0},
        {50, -1, 100, 81},    {50, 1, 100, 174},  {0, 1, 50, 0},      {999, 1, 1000, 253},
        {0, -1, 255, 255},    {0, -1, -1000, 0},  // a negative span after a negative elapsed
    };
    for (const EaseCase& c : cases) {
        // An int8_t would be streamed as a character, so the mode is widened to int to be readable
        // in a failure message.
        EXPECT_EQ(JTPCEaseWeight(c.elapsed, c.mode, c.span), c.expected)
            << "(" << c.elapsed << ", " << int{c.mode} << ", " << c.span << ")";
    }
}

TEST(EaseWeight, NegativeElapsedReadsTheTableEnd)
{
    // c = 150 over s = 100 would index past the table: its last entry holds.
    EXPECT_EQ(JTPCEaseWeight(-50, -1, 100), 255);
    // Mode 1 is still the complement at the clamped end: 255 - 255 = 0.
    EXPECT_EQ(JTPCEaseWeight(-50, 1, 100), 0);
    // The time left is INT32_MAX - INT32_MIN = 4,294,967,295, which does not fit in 32 signed
    // bits. A wrapped difference would be -1 and would not reach the end of the table.
    EXPECT_EQ(JTPCEaseWeight(INT32_MIN, -1, INT32_MAX), 255);
}

// Slot 0 belongs to the previous key and slot 1 to the next one. An index of -1 means that the
// side has no key, and the values are 16.16 weights with 65,536 as 1.0.
struct ExprState {
    int16_t index0, index1;
    ZTFixed value0, value1;
};

// The caller owns the area, so a test can preset fields before the step and read flags or
// earliestKeyTime after it. The track is only pointed to and must outlive the call.
ExprState Prepare(AnimArea& area, const _JTPCTrack& track, uint32_t duration, uint32_t t)
{
    // Value initialization leaves the other track pointers null, so the expression track is the
    // only input.
    _JTPCAnimationData anim{};
    anim.expressionTrack = &track;
    JTPCPrepareExpression(area.Get(), duration, t, &anim);
    return {area->templateIndex0, area->templateIndex1, area->exprValue0, area->exprValue1};
}

// With no next key the duration closes the gap: the fade runs against 3000 ms instead of a key
// time. At 2745 exactly 255 ms are left, so the weight is still full, and it reaches 0 at 3000.
TEST(ExpressionStep, OneKeyFadesOutBeforeTheDuration)
{
    // Fields are time, template index, weight and flag word. Weight 200 rather than 255 makes the
    // key's own weight visible in the results, as 51,400 instead of 65,536.
    const std::vector<_JTPCExpressionKey> keys = {{1000, 7, 200, 0}};
    const _JTPCTrack track = TrackOf(keys, 255);
    const struct {
        uint32_t t;
        ExprState want;
    } cases[] = {
        {0, {-1, 7, 0, 51400}},     // before the key: only the next template
        {1000, {7, -1, 51400, 0}},  // at the only key: it is the previous one
        {2745, {7, -1, 51400, 0}},  // held until 255 ms before the end
        {2999, {7, -1, 403, 0}},    // table[1]: 514 x 51,400 / 65,536
        {3000, {7, -1, 0, 0}},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh area, because the step leaves some fields as they were and an
        // earlier case could otherwise show through.
        AnimArea area;
        const ExprState got = Prepare(area, track, 3000, c.t);
        EXPECT_EQ(got.index0, c.want.index0) << c.t;
        EXPECT_EQ(got.index1, c.want.index1) << c.t;
        EXPECT_EQ(got.value0, c.want.value0) << c.t;
        EXPECT_EQ(got.value1, c.want.value1) << c.t;
    }
}

// The next key's weight is the exact complement of the previous one's, 65,536 - 514 = 65,022, so
// the two sides add up to 1.0. A gap shorter than 255 ms is blended over its whole length.
TEST(ExpressionStep, BlendsOverTheLast255MsOfAGap)
{
    // Full key weights and the default track weight keep other factors out, so the expected values
    // show the blend alone.
    const std::vector<_JTPCExpressionKey> apart2000 = {{1000, 3, 255, 0}, {3000, 5, 255, 0}};
    const std::vector<_JTPCExpressionKey> apart100 = {{1000, 3, 255, 0}, {1100, 5, 255, 0}};
    // A key at exactly t counts as the previous key when it lies inside the track, but as the next
    // key when it is the first of several. The lone key of the test before this one is the
    // previous key at its own time.
    const std::vector<_JTPCExpressionKey> three = {{1000, 3, 255, 0}, {2000, 4, 255, 0}, {3000, 5, 255, 0}};
    const _JTPCTrack far = TrackOf(apart2000);
    const _JTPCTrack near = TrackOf(apart100);
    const _JTPCTrack inside = TrackOf(three);
    const struct {
        const char* name;
        const _JTPCTrack* track;
        uint32_t t;
        ExprState want;
    } cases[] = {
        {"held", &far, 2000, {3, 5, 65536, 0}},
        {"255 ms before", &far, 2745, {3, 5, 65536, 0}},
        {"1 ms before", &far, 2999, {3, 5, 514, 65022}},  // the next takes 1.0 - w0
        {"at the next key", &far, 3000, {5, -1, 65536, 0}},
        {"100 ms apart", &near, 1050, {3, 5, 20817, 44719}},  // table[50 x 255 / 100]
        {"at the first key", &near, 1000, {-1, 3, 0, 65536}},  // t <= key 0 comes before it
        {"key at t inside", &inside, 2000, {4, 5, 65536, 0}},
    };
    for (const auto& c : cases) {
        AnimArea area;
        // The duration of 5000 leaves 2000 ms after the last key at 3000, so the fade toward the
        // end does not touch these cases.
        const ExprState got = Prepare(area, *c.track, 5000, c.t);
        EXPECT_EQ(got.index0, c.want.index0) << c.name;
        EXPECT_EQ(got.index1, c.want.index1) << c.name;
        EXPECT_EQ(got.value0, c.want.value0) << c.name;
        EXPECT_EQ(got.value1, c.want.value1) << c.name;
    }
}

// A track weight of 0 clears the values but not the indexes, so an index other than -1 does not
// prove that the template has any weight.
TEST(ExpressionStep, TrackWeightScalesBothAndKeepsIndexes)
{
    const std::vector<_JTPCExpressionKey> keys = {{1000, 3, 255, 0}, {1100, 5, 255, 0}};
    const _JTPCTrack silent = TrackOf(keys, 0);
    AnimArea area;
    const ExprState got = Prepare(area, silent, 5000, 1050);
    EXPECT_EQ(got.index0, 3);
    EXPECT_EQ(got.index1, 5);
    EXPECT_EQ(got.value0, 0);
    EXPECT_EQ(got.value1, 0);

    // 128/255 of (20,817, 44,719): 128/255 is 32,896.
    const _JTPCTrack half = TrackOf(keys, 128);
    // A second area keeps the zeros of the silent run from standing in for a result of this one.
    AnimArea area2;
    const ExprState halfGot = Prepare(area2, half, 5000, 1050);
    // The track weight is applied after the blend, to each side on its own. This one comes to
    // about 10,449, half of 20,817.
    EXPECT_EQ(halfGot.value0, ZTFixMul(20817, 32896));
    EXPECT_EQ(halfGot.value1, ZTFixMul(44719, 32896));
}

// The fourth key field is copied to the flag word of the slot that takes the key. A slot without a
// key gets index -1 and value 0 but keeps its old flag word, so flags mean something only beside a
// valid index.
TEST(ExpressionStep, SideWithoutKeyKeepsItsFlagWord)
{
    const std::vector<_JTPCExpressionKey> keys = {{1000, 3, 255, 0x2}, {2000, 4, 255, 0x10}};
    const _JTPCTrack track = TrackOf(keys);
    {
        AnimArea area;
        // Marker values that no key carries, so an untouched word can be told from one that was
        // written.
        area->templateFlag0 = 0xDEAD;
        area->templateFlag1 = 0xBEEF;
        Prepare(area, track, 5000, 500);  // before the first key
        EXPECT_EQ(area->templateFlag0, 0xDEADu);
        EXPECT_EQ(area->templateFlag1, 0x2u);
    }
    {
        AnimArea area;
        area->templateFlag0 = 0xDEAD;
        area->templateFlag1 = 0xBEEF;
        Prepare(area, track, 5000, 2500);  // after the last key
        EXPECT_EQ(area->templateFlag0, 0x10u);
        EXPECT_EQ(area->templateFlag1, 0xBEEFu);
    }
    {
        // Between the two keys both slots have a key, so both flag words are replaced.
        AnimArea area;
        Prepare(area, track, 5000, 1500);
        EXPECT_EQ(area->templateFlag0, 0x2u);
        EXPECT_EQ(area->templateFlag1, 0x10u);
    }
}

TEST(ExpressionStep, NoTrackNoKeysAndEarliestKeyTime)
{
    AnimArea area;
    // Stale values from an earlier step: a missing track must actively reset indexes and values,
    // not just return.
    area->templateIndex0 = area->templateIndex1 = 9;
    area->exprValue0 = area->exprValue1 = 1234;
    _JTPCAnimationData none{};
    JTPCPrepareExpression(area.Get(), 5000, 100, &none);
    EXPECT_EQ(area->templateIndex0, -1);
    EXPECT_EQ(area->templateIndex1, -1);
    EXPECT_EQ(area->exprValue0, 0);
    EXPECT_EQ(area->exprValue1, 0);
    // Without a key there is no time to report, so the field still holds its "none" value.
    EXPECT_EQ(area->earliestKeyTime, AnimArea::kNoEarliest);

    // A count without a key array has no keys: nothing is read.
    const _JTPCTrack claimed = CountWithoutKeys(40);
    AnimArea area2;
    const ExprState got = Prepare(area2, claimed, 5000, 100);
    EXPECT_EQ(got.index0, -1);
    EXPECT_EQ(got.index1, -1);
    EXPECT_EQ(got.value1, 0);

    // At 3500 the previous key is the one at 3000, and its time is the earliest still in use. The
    // key at 1000 has been passed and must not pull the minimum down to 1000.
    const std::vector<_JTPCExpressionKey> keys = {{1000, 3, 255, 0}, {3000, 5, 255, 0}, {4000, 6, 255, 0}};
    const _JTPCTrack track = TrackOf(keys);
    AnimArea area3;
    // The field is a running minimum, so it starts above the key times here to let the step lower
    // it.
    area3->earliestKeyTime = 5000;
    Prepare(area3, track, 5000, 3500);
    EXPECT_EQ(area3->earliestKeyTime, 3000u);
}

// The empty animation must end like a missing track, with no template named and no weight left, so
// callers need no special case for it.
TEST(ExpressionStep, EmptyAnimationLeavesNothingWeighted)
{
    AnimArea area;
    JTPCPrepareExpression(area.Get(), 1000, 300, &JTPCGetEmptyAnimation());
    EXPECT_EQ(area->templateIndex0, -1);
    EXPECT_EQ(area->templateIndex1, -1);
    EXPECT_EQ(area->exprValue0, 0);
    EXPECT_EQ(area->exprValue1, 0);
}

// Same slot layout as ExprState, for the viseme fields. Viseme keys have no flag word.
struct VisemeState {
    int16_t index0, index1;
    ZTFixed value0, value1;
};

// The track comes as a pointer, unlike in Prepare, so that a test can pass null for an animation
// without visemes.
VisemeState PrepareVis(AnimArea& area, const _JTPCTrack* track, uint32_t duration, uint32_t t)
{
    _JTPCAnimationData anim{};
    anim.visemeTrack = track;
    JTPCPrepareViseme(area.Get(), duration, t, &anim);
    return {area->visemeIndex0, area->visemeIndex1, area->visemeValue0, area->visemeValue1};
}

// Unlike expressions, visemes rise from 0 over the 255 ms before the first key, and a first key at
// exactly t is already the previous one even when others follow. Each side takes its weight from
// its own ease call, which is why the two sums can fall one short of 1.0.
TEST(VisemeStep, FadesInBeforeTheFirstKeyAndBlendsWithTheEase)
{
    const std::vector<_JTPCVisemeKey> keys = {{1000, 4, 255}, {2000, 9, 255}};
    // The first key lies closer to 0 than 255 ms, so the fade-in is squeezed into the 50 ms there
    // are: at t 0 the index is 50 x 255 / 50 = 255 and the rising weight is 255 - 255 = 0. Using
    // the 50 ms directly as the index would start the viseme part way up.
    const std::vector<_JTPCVisemeKey> early = {{50, 2, 255}};
    const _JTPCTrack track = TrackOf(keys, 0);  // the viseme track's weight is not read
    const _JTPCTrack earlyTrack = TrackOf(early, 0);
    const struct {
        const char* name;
        const _JTPCTrack* track;
        uint32_t t;
        VisemeState want;
    } cases[] = {
        {"745 ms", &track, 745, {-1, 4, 0, 0}},
        {"900 ms", &track, 900, {-1, 4, 0, 49344}},  // 255 - table[100] = 192
        {"at the first key", &track, 1000, {4, 9, 65536, 0}},
        // Ease 2 and 253: 253/255 truncates to 65,021, one below 1.0 - 2/255.
        {"1 ms before the next", &track, 1999, {4, 9, 514, 65021}},
        {"early key, t 0", &earlyTrack, 0, {-1, 2, 0, 0}},
        {"early key, at it", &earlyTrack, 50, {2, -1, 65536, 0}},
    };
    for (const auto& c : cases) {
        AnimArea area;
        const VisemeState got = PrepareVis(area, c.track, 3000, c.t);
        EXPECT_EQ(got.index0, c.want.index0) << c.name;
        EXPECT_EQ(got.index1, c.want.index1) << c.name;
        EXPECT_EQ(got.value0, c.want.value0) << c.name;
        EXPECT_EQ(got.value1, c.want.value1) << c.name;
    }
}

// Valid viseme numbers are 0 to 15. A key outside that range still takes its place in time but
// gives index -1 and value 0, and its neighbour is not raised to make up for it.
TEST(VisemeStep, VisemeOutsideTheTableNamesNone)
{
    // The numbers are the first one past the range, the largest int16_t, a negative one and the
    // last valid one.
    const std::vector<_JTPCVisemeKey> keys = {{1000, 16, 255}, {2000, 32767, 255}, {3000, -5, 255}, {4000, 15, 255}};
    const _JTPCTrack track = TrackOf(keys);
    const struct {
        uint32_t t;
        VisemeState want;
    } cases[] = {
        {1500, {-1, -1, 0, 0}},     // 16 and 32,767
        {3999, {-1, 15, 0, 65021}},  // -5 gone, 15 kept with its weight
        {4000, {15, -1, 65536, 0}},
    };
    for (const auto& c : cases) {
        AnimArea area;
        const VisemeState got = PrepareVis(area, &track, 5000, c.t);
        EXPECT_EQ(got.index0, c.want.index0) << c.t;
        EXPECT_EQ(got.index1, c.want.index1) << c.t;
        EXPECT_EQ(got.value0, c.want.value0) << c.t;
        EXPECT_EQ(got.value1, c.want.value1) << c.t;
    }
}

TEST(VisemeStep, NoTrackClearsActiveAndNullKeysAreNoKeys)
{
    AnimArea area;
    // Set beforehand so that the clearing can be seen. The second half sets it too and expects it
    // to survive.
    area->visemeActive = 1;
    const VisemeState got = PrepareVis(area, nullptr, 1000, 10);
    EXPECT_EQ(got.index0, -1);
    EXPECT_EQ(got.index1, -1);
    EXPECT_EQ(area->visemeActive, 0);

    // The track exists and claims 65,535 keys but has no key array. Trusting the count would read
    // through a null pointer.
    const _JTPCTrack claimed = CountWithoutKeys(65535);
    AnimArea area2;
    area2->visemeActive = 1;
    const VisemeState got2 = PrepareVis(area2, &claimed, 1000, 10);
    EXPECT_EQ(got2.index0, -1);
    EXPECT_EQ(got2.index1, -1);
    EXPECT_EQ(got2.value0, 0);
    EXPECT_EQ(got2.value1, 0);
    EXPECT_EQ(area2->visemeActive, 1);  // only a missing track clears it here
    EXPECT_EQ(area2->earliestKeyTime, AnimArea::kNoEarliest);
}

// Templates the export reads, with their own channel lists.
struct Templates {
    _JTPCChannelRecord both[2] = {{5, 0, 0}, {6, 0, 0}};
    // The first field is the channel type. This list lacks types 5 and 6, so a template that uses
    // it must be skipped by the export however large its weights are.
    _JTPCChannelRecord other[3] = {{0, 1, 50}, {2, 1, 50}, {4, 1, 50}};
    std::vector<_JTPCExpressionTemplate> a;
    std::vector<_JTPCExpressionTemplate> b;
    _JTPCExpressionTemplateCollection collectionA{};
    _JTPCExpressionTemplateCollection collectionB{};

    // Bone values are offsets around 127, so a template filled with 127 moves nothing, and its
    // target weights are 0 from the value initialization. Tests then change single entries and can
    // tell where a result came from.
    static _JTPCExpressionTemplate Neutral(const _JTPCChannelRecord* channels, uint16_t count)
    {
        _JTPCExpressionTemplate t{};
        t.channelCount = count;
        for (uint16_t& v : t.boneValues) v = 127;
        // Only the pointer is kept, so the channel list must outlive the template.
        t.channels = channels;
        return t;
    }
    // Call this after the last change to the vectors: the collections hold raw data() pointers and
    // counts, and a later assignment or growth could leave them stale. A vector left empty gives a
    // count of 0.
    void Seal()
    {
        collectionA = {static_cast<uint32_t>(a.size()), a.data()};
        collectionB = {static_cast<uint32_t>(b.size()), b.data()};
    }
};

// Fills the record with values that the export would not produce in these tests, so a field it
// skips or writes by mistake stands out: 999 in the arrays, strength 7 and head 55.
_JTPCWUMorphData FilledRecord()
{
    _JTPCWUMorphData out{};
    for (uint16_t& w : out.liveTemplate.targetWeights) w = 999;
    for (uint16_t& v : out.liveTemplate.boneValues) v = 999;
    out.liveStrength = 7;
    out.liveHeadX = 55;
    return out;
}

// Writes both slots directly instead of running JTPCPrepareExpression, so tests can use states
// that it would not give, such as a weight of 2.0 or index -2.
void SetPair(AnimArea& area, int16_t i0, ZTFixed v0, uint32_t f0, int16_t i1, ZTFixed v1, uint32_t f1)
{
    area->templateIndex0 = i0;
    area->exprValue0 = v0;
    area->templateFlag0 = f0;
    area->templateIndex1 = i1;
    area->exprValue1 = v1;
    area->templateFlag1 = f1;
}

// Target weights are summed as value x weight from 0, bone values as (value - 127) x weight from
// 127. Each product is truncated before it is added, so bone 3 becomes 127 - 13 = 114.
TEST(CurrentExpression, WeighsTemplatesFromTheirCollections)
{
    Templates T;
    _JTPCExpressionTemplate a0 = Templates::Neutral(T.both, 2);
    a0.boneValues[3] = 100;     // -27 x 0.5 = -13.5, toward zero -13
    a0.targetWeights[4] = 201;  // 201 x 0.5 = 100.5 -> 100
    _JTPCExpressionTemplate b0 = Templates::Neutral(T.both, 2);
    b0.targetWeights[9] = 255;
    _JTPCExpressionTemplate a1 = Templates::Neutral(T.other, 3);  // no type 5 or 6: adds nothing
    a1.targetWeights[0] = 255;
    a1.boneValues[0] = 200;
    T.a = {a0, a1};
    T.b = {b0};
    T.Seal();

    {
        AnimArea area;
        // Slot 1 has full weight on the template without type 5 or 6. If it were not skipped,
        // target 0 would read 255 and bone 0 would read 200.
        SetPair(area, 0, 32768, 0, 1, 65536, 0);
        _JTPCWUMorphData out = FilledRecord();
        JTPCGetCurrentExpression(area.Get(), &out, &T.collectionA, &T.collectionB);
        for (int j = 0; j < 36; ++j) EXPECT_EQ(out.liveTemplate.targetWeights[j], j == 4 ? 100 : 0) << j;
        for (int j = 0; j < 12; ++j) EXPECT_EQ(out.liveTemplate.boneValues[j], j == 3 ? 114 : 127) << j;
        EXPECT_EQ(out.liveStrength, 255);
        EXPECT_EQ(out.liveHeadX, 55);  // nothing else of the record is written
    }
    {
        // Bit 0x2 takes index 0 from B although A has an index 0.
        AnimArea area;
        // 49,152 is 0.75, and 255 x 0.75 = 191.25 is cut to 191. The flag is looked at per slot,
        // and slot 1 adds nothing at index -1 in spite of its full weight.
        SetPair(area, 0, 49152, 0x2, -1, 65536, 0);
        _JTPCWUMorphData out = FilledRecord();
        JTPCGetCurrentExpression(area.Get(), &out, &T.collectionA, &T.collectionB);
        for (int j = 0; j < 36; ++j) EXPECT_EQ(out.liveTemplate.targetWeights[j], j == 9 ? 191 : 0) << j;
        // A's template 0 has 100 here and would have given 127 - 20 = 107.
        EXPECT_EQ(out.liveTemplate.boneValues[3], 127);
    }
    {
        // Both indexes -1: zero weights, bones 127, strength 255.
        AnimArea area;
        // Full weights on both sides show that the index alone decides whether a slot counts.
        SetPair(area, -1, 65536, 0, -1, 65536, 0);
        _JTPCWUMorphData out = FilledRecord();
        JTPCGetCurrentExpression(area.Get(), &out, &T.collectionA, &T.collectionB);
        for (uint16_t w : out.liveTemplate.targetWeights) EXPECT_EQ(w, 0);
        for (uint16_t v : out.liveTemplate.boneValues) EXPECT_EQ(v, 127);
        EXPECT_EQ(out.liveStrength, 255);
    }
}

// Nothing is clamped. Targets reach 2 x 80,000 = 160,000, stored as 28,928, and the bone sum -381
// is stored as 65,155.
TEST(CurrentExpression, SumsWrapAt16Bits)
{
    Templates T;
    _JTPCExpressionTemplate big = Templates::Neutral(T.both, 2);
    big.targetWeights[0] = 40000;
    big.boneValues[0] = 0;  // -127 at weight 2.0 twice: 127 - 508 wraps
    T.a = {big};
    T.Seal();
    AnimArea area;
    // Both slots may name the same template, which is then added twice.
    SetPair(area, 0, 2 * 65536, 0, 0, 2 * 65536, 0);
    _JTPCWUMorphData out = FilledRecord();
    JTPCGetCurrentExpression(area.Get(), &out, &T.collectionA, &T.collectionB);
    EXPECT_EQ(out.liveTemplate.targetWeights[0], static_cast<uint16_t>(160000 % 65536));
    EXPECT_EQ(out.liveTemplate.boneValues[0], static_cast<uint16_t>(127 - 508));
}

TEST(CurrentExpression, IndexesOutsideTheCollectionAreNotRead)
{
    Templates T;
    _JTPCExpressionTemplate a0 = Templates::Neutral(T.both, 2);
    a0.targetWeights[0] = 255;
    T.a = {a0};
    // B holds the same weighted template, so falling back to the other collection when one is null
    // would also show up as a nonzero target.
    T.b = {a0};
    T.Seal();
    // The template claims two channels but has no list, so the type check has nothing to walk and
    // must not follow the pointer.
    const _JTPCExpressionTemplate noChannels = Templates::Neutral(nullptr, 2);
    const _JTPCExpressionTemplateCollection nullChannels = {1, &noChannels};
    const _JTPCExpressionTemplateCollection countNoArray = {5, nullptr};
    const struct {
        const char* name;
        int16_t index;
        uint32_t flags;
        const _JTPCExpressionTemplateCollection* a;
        const _JTPCExpressionTemplateCollection* b;
    } cases[] = {
        {"index = count", 1, 0, &T.collectionA, &T.collectionB},
        {"index = count in B", 1, 0x2, &T.collectionA, &T.collectionB},
        {"index 32767", 32767, 0, &T.collectionA, &T.collectionB},
        {"negative index", -2, 0, &T.collectionA, &T.collectionB},
        {"null collection A", 0, 0, nullptr, &T.collectionB},
        {"null collection B", 0, 0x2, &T.collectionA, nullptr},
        {"count without templates", 0, 0, &countNoArray, nullptr},
        {"null channel list", 0, 0, &nullChannels, nullptr},
    };
    for (const auto& c : cases) {
        AnimArea area;
        // Both slots get the same bad index and flags, so the bounds check is exercised on each
        // side.
        SetPair(area, c.index, 65536, c.flags, c.index, 65536, c.flags);
        _JTPCWUMorphData out = FilledRecord();
        JTPCGetCurrentExpression(area.Get(), &out, c.a, c.b);
        EXPECT_EQ(out.liveTemplate.targetWeights[0], 0) << c.name;
        // A refused template does not stop the export: the rest of the record is still written,
        // strength included.
        EXPECT_EQ(out.liveStrength, 255) << c.name;
    }
    // A null record or area is refused without a write.
    AnimArea area;
    JTPCGetCurrentExpression(area.Get(), nullptr, &T.collectionA, &T.collectionB);
    _JTPCWUMorphData out = FilledRecord();
    JTPCGetCurrentExpression(nullptr, &out, &T.collectionA, &T.collectionB);
    // 7 is the value from FilledRecord, so the call returned before touching the record.
    EXPECT_EQ(out.liveStrength, 7);
}

}  // namespace
