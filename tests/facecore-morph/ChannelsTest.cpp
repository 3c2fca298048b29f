// Channel lists and visemes: results and stopping, the eye-closure sums, the
// mute flag, the amounts of the geometric channels and their groups, and the
// built-in visemes on a fitted face.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "FittedFace.h"
#include "InitialisedArea.h"
#include "ZTTestFix.h"
#include "anim/JTPCAnimRecords.h"
#include "fit/JTPCChannels.h"
#include "fit/JTPCContour.h"
#include "model/JTPCCore.h"
#include "model/JTPCFaceModel.h"
#include "model/JTPCRecords.h"
#include "morph/JTPCMorphTargets.h"
#include "morph/JTPCTransform.h"

namespace {

// 1.0 in 16.16 fixed point, the full weight of a channel list.
constexpr ZTFixed kOne = 0x10000;

// A template with its own channel list.
struct Template {
    // The record below points into this vector's storage. A copy of a Template would still point
    // at the original's list, so the tests pass it on by pointer.
    std::vector<_JTPCChannelRecord> channels;
    _JTPCExpressionTemplate t{};

    explicit Template(std::vector<_JTPCChannelRecord> list) : channels(std::move(list))
    {
        t.channelCount = static_cast<uint16_t>(channels.size());
        // Zero would mean 127 steps away from neutral, so a template that says nothing about bones
        // has to be filled with 127. Target weights can stay at the zero they start with.
        for (uint16_t& v : t.boneValues) v = 127;
        t.channels = channels.data();
    }
    const _JTPCExpressionTemplate* P() const { return &t; }
};

// Narrows plain integers to the record's field widths, which saves a cast at each call. Targets up
// to 255 survive unchanged.
_JTPCChannelRecord Ch(int type, int target = 0, int value = 0)
{
    return {static_cast<uint8_t>(type), static_cast<uint8_t>(target), static_cast<int16_t>(value)};
}

// Compares the face vertices and both mouth strips byte for byte. Deltas, closure sums and group
// boxes are not covered, so tests that care about those check them separately.
bool SameMesh(const _JTPCWorkingArea* a, const _JTPCWorkingArea* b)
{
    return std::memcmp(a->arrays.vertices, b->arrays.vertices, sizeof a->arrays.vertices) == 0
           && std::memcmp(a->arrays.mouthStripAPoints, b->arrays.mouthStripAPoints, sizeof a->arrays.mouthStripAPoints)
                  == 0
           && std::memcmp(a->arrays.mouthStripBPoints, b->arrays.mouthStripBPoints, sizeof a->arrays.mouthStripBPoints)
                  == 0;
}

TEST(ChannelList, ResultsAndWhereTheListStops)
{
    FittedFaceArea area;
    ASSERT_TRUE(area.Ok());
    Template empty({});
    // Nothing to apply gives 0, and a missing template counts as an empty one.
    EXPECT_EQ(JTPCApplyChannelList(area.Get(), empty.P(), kOne, 0), 0);
    EXPECT_EQ(JTPCApplyChannelList(area.Get(), nullptr, kOne, 0), 0);
    // A count of 65,535 with no list reads nothing.
    _JTPCExpressionTemplate wild{};
    wild.channelCount = 65535;
    wild.channels = nullptr;
    EXPECT_EQ(JTPCApplyChannelList(area.Get(), &wild, kOne, 0), 0);

    // [5, 7, 6]: the targets apply (the sum shows it once), the list stops at
    // 7 and the jaw never opens.
    Template stops({Ch(5), Ch(7), Ch(6)});
    stops.t.targetWeights[32] = 100;
    // Would open the jaw and move strip A if the list ever reached its type 6 entry.
    stops.t.boneValues[7] = 140;
    // The sums accumulate across calls, so they are cleared before one call's share can be read.
    area->channelSum0 = area->channelSum1 = 0;
    _JTPCPoint3 stripA[kJTPCTeethPointCount];
    std::memcpy(stripA, area->arrays.mouthStripAPoints, sizeof stripA);
    // The result is 0 because the list was cut short, yet what ran before the stop stays applied,
    // as the sums show.
    EXPECT_EQ(JTPCApplyChannelList(area.Get(), stops.P(), kOne, 0), 0);
    EXPECT_EQ(area->channelSum0, ZTIntToFix(100));
    EXPECT_EQ(area->channelSum1, ZTIntToFix(100));
    EXPECT_EQ(std::memcmp(stripA, area->arrays.mouthStripAPoints, sizeof stripA), 0);

    const struct {
        const char* name;
        _JTPCChannelRecord channel;
        int result;
    } cases[] = {
        {"target 11", Ch(0, 11, 10), -501},
        {"target 255", Ch(1, 255, 10), -501},
        {"type 4 on target 10", Ch(4, 10, 5), 1},
        {"type 5", Ch(5), 1},
        {"type 6", Ch(6), 1},
        {"type 200", Ch(200), 0},
    };
    for (const auto& c : cases) {
        // A valid channel follows the one under test. It would give 1 by itself, so a result of
        // -501 or 0 shows that the first channel decides the outcome.
        Template one({c.channel, Ch(5)});
        EXPECT_EQ(JTPCApplyChannelList(area.Get(), one.P(), kOne, 0), c.result) << c.name;
    }
    // The geometric shapes refuse a type above 4 themselves.
    const _JTPCChannelRecord bad = Ch(5, 0, 10);
    EXPECT_EQ(JTPCApplyGeometryChannel(area.Get(), &bad, kOne), -501);
    EXPECT_EQ(JTPCApplyFaceChannel(area.Get(), &bad, kOne), -501);
    EXPECT_EQ(JTPCApplyPairChannel(area.Get(), &bad, kOne, 1, 0), -501);
    EXPECT_EQ(JTPCApplyGroupChannel(area.Get(), &bad, kOne, 3), -501);
    EXPECT_EQ(JTPCApplyGeometryChannel(area.Get(), nullptr, kOne), -501);
    EXPECT_EQ(JTPCApplyPairChannel(area.Get(), nullptr, kOne, 1, 0), -501);
}

TEST(ChannelList, TwiceThroughAListAddsTwice)
{
    FittedFaceArea area;
    ASSERT_TRUE(area.Ok());
    _JTPCPoint3 rest[kJTPCFaceVertexCount];
    std::memcpy(rest, area->arrays.vertices, sizeof rest);
    Template brow({Ch(5)});
    // One weighted target keeps the movement simple, and its face vertices are compared before and
    // after the second pass.
    brow.t.targetWeights[0] = 256;
    ASSERT_EQ(JTPCApplyChannelList(area.Get(), brow.P(), kOne, 0), 1);
    _JTPCPoint3 once[kJTPCFaceVertexCount];
    std::memcpy(once, area->arrays.vertices, sizeof once);
    ASSERT_EQ(JTPCApplyChannelList(area.Get(), brow.P(), kOne, 0), 1);
    // Counts vertices that really moved. Without it the test would pass on a target that moves
    // nothing, since twice zero is still zero.
    int moved = 0;
    // Below the mouth's curve outputs every vertex has gone twice as far.
    for (int v = 0; v < 272; ++v) {
        const ZTFixed dx = once[v].x - rest[v].x, dy = once[v].y - rest[v].y;
        moved += dx != 0 || dy != 0;
        EXPECT_EQ(area->arrays.vertices[v].x - rest[v].x, 2 * dx) << v;
        EXPECT_EQ(area->arrays.vertices[v].y - rest[v].y, 2 * dy) << v;
    }
    EXPECT_GT(moved, 0);
}

TEST(ChannelList, EyeClosureSumsAreCappedAt255)
{
    FittedFaceArea area;
    ASSERT_TRUE(area.Ok());
    // Weight 32 feeds both sums, 33 only the second and 34 only the first. In the first row the
    // first sum would be 255 + 255 = 510 and is held at 255. At half weight, 100 adds 50.
    const struct {
        const char* name;
        uint16_t w32, w33, w34;
        ZTFixed weight;
        int times;
        ZTFixed sum0, sum1;
    } cases[] = {
        {"255 on 32 and 34", 255, 0, 255, kOne, 1, ZTIntToFix(255), ZTIntToFix(255)},
        {"one eye", 0, 0, 200, kOne, 1, ZTIntToFix(200), 0},
        {"the other eye at half weight", 0, 100, 0, kOne / 2, 1, 0, ZTIntToFix(50)},
        {"two applications add", 60, 0, 0, kOne, 2, ZTIntToFix(120), ZTIntToFix(120)},
        {"three applications cap", 100, 0, 0, kOne, 3, ZTIntToFix(255), ZTIntToFix(255)},
    };
    for (const auto& c : cases) {
        Template t({Ch(5)});
        t.t.targetWeights[32] = c.w32;
        t.t.targetWeights[33] = c.w33;
        t.t.targetWeights[34] = c.w34;
        area->channelSum0 = area->channelSum1 = 0;
        // The mesh keeps moving from case to case, which does no harm here because only the two
        // sums are read and they have just been cleared.
        for (int k = 0; k < c.times; ++k) JTPCApplyChannelList(area.Get(), t.P(), c.weight, 0);
        EXPECT_EQ(area->channelSum0, c.sum0) << c.name;
        EXPECT_EQ(area->channelSum1, c.sum1) << c.name;
    }
}

TEST(ChannelList, MuteLeavesAMouthTargetOutButTheCurvesRun)
{
    FittedFaceArea muted, plain, rest;
    ASSERT_TRUE(muted.Ok() && plain.Ok() && rest.Ok());
    Template mouth({Ch(5)});
    mouth.t.targetWeights[25] = 256;
    // The baseline also runs a type 5 channel, with zero weights, so that the mouth curves run on
    // it too. An untouched face could differ from the muted one by the curves alone.
    Template nothing({Ch(5)});
    EXPECT_EQ(JTPCApplyChannelList(muted.Get(), mouth.P(), kOne, 1), 1);
    EXPECT_EQ(JTPCApplyChannelList(plain.Get(), mouth.P(), kOne, 0), 1);
    EXPECT_EQ(JTPCApplyChannelList(rest.Get(), nothing.P(), kOne, 0), 1);
    EXPECT_TRUE(SameMesh(muted.Get(), rest.Get()));
    EXPECT_FALSE(SameMesh(plain.Get(), rest.Get()));
}

// A face whose size is the reference face's: 365.7577 x 414.0155.
void MakeReferenceSize(_JTPCWorkingArea* area)
{
    _JTPCPoint3* v = area->arrays.vertices;
    // The span is added in raw units to avoid a second rounding: 23970297 / 65,536 is 365.7577
    // wide and 27132920 / 65,536 is 414.0155 high.
    v[19].x = -FixTrunc(150.0);
    v[21].x = -FixTrunc(150.0) + 23970297;
    v[18].y = -FixTrunc(200.0);
    v[17].y = -FixTrunc(200.0) + 27132920;
    // The boxes are derived from the vertices, so they have to be computed again after these
    // edits.
    ZT::internal::JTPCComputeGroupBoxes(area);
}

TEST(GeometryChannels, AmountsOfTheFiveTypes)
{
    InitialisedArea area;
    ASSERT_EQ(area.Result(), 0);
    MakeReferenceSize(area.Get());
    // Channel target 3 acts on feature group 5. The reference looks into the area itself, so its
    // index list is the one the channel walks.
    const _JTPCFeatureGroup& nose = area->arrays.featureGroups[5];
    // A private copy of the vertices, because the channel changes them in place and only the
    // difference is of interest.
    std::vector<_JTPCPoint3> before(area->arrays.vertices, area->arrays.vertices + kJTPCFaceVertexCount);
    // Value 10 at weight 1.0: (10.0 x 6554) = 65,540 raw, not 65,536.
    Template move({Ch(0, 3, 10)});
    ASSERT_EQ(JTPCApplyChannelList(area.Get(), move.P(), kOne, 0), 1);
    for (int i = 0; i < nose.count; ++i) {
        const int v = nose.indices[i];
        // One unit of value is worth 6554 raw, a tenth of 1.0 rounded up, which is where the four
        // extra raw units come from. The reference size matters here, since the amounts are
        // checked as exact numbers.
        EXPECT_EQ(area->arrays.vertices[v].x - before[v].x, 65540) << v;
        EXPECT_EQ(area->arrays.vertices[v].y, before[v].y) << v;
    }
    // Type 1 value -20 at 0.5: -10.0 x 6554 = -65,540 in y.
    std::copy(area->arrays.vertices, area->arrays.vertices + kJTPCFaceVertexCount, before.begin());
    Template up({Ch(1, 3, -20)});
    ASSERT_EQ(JTPCApplyChannelList(area.Get(), up.P(), kOne / 2, 0), 1);
    for (int i = 0; i < nose.count; ++i) {
        const int v = nose.indices[i];
        EXPECT_EQ(area->arrays.vertices[v].y - before[v].y, -65540) << v;
    }
}

// The list on one area, the named group edits on a twin: equal meshes.
struct GroupEdit {
    // Decides which of the remaining fields count: a rotation uses steps, a scale uses sx and sy,
    // and the others are left at zero.
    enum Kind { kRotate, kScale } kind;
    int group;
    int steps;
    ZTFixed sx, sy;
};

// Proves a channel equal to a list of group edits by running each on its own area. The caller
// gives the edits in the order they are to be applied.
void ExpectChannelIs(const _JTPCChannelRecord& c, ZTFixed weight, const std::vector<GroupEdit>& edits, const char* name)
{
    InitialisedArea listed, edited;
    ASSERT_EQ(listed.Result(), 0);
    ASSERT_EQ(edited.Result(), 0);
    // Both areas start with boxes computed from their own vertices, so the edits begin from the
    // same group centres.
    ZT::internal::JTPCComputeGroupBoxes(listed.Get());
    ZT::internal::JTPCComputeGroupBoxes(edited.Get());
    Template t({c});
    ASSERT_EQ(JTPCApplyChannelList(listed.Get(), t.P(), weight, 0), 1) << name;
    for (const GroupEdit& e : edits) {
        if (e.kind == GroupEdit::kRotate) {
            JTPCRotateGroup(edited.Get(), e.group, e.steps);
        } else {
            JTPCScaleGroup(edited.Get(), e.group, e.sx, e.sy);
        }
    }
    // A channel list finishes with the mouth curves, so the twin needs them as well, in this
    // order, before the meshes can match.
    JTPCMouthContourCurves(edited.Get());
    JTPCInnerLipCurves(edited.Get());
    EXPECT_TRUE(SameMesh(listed.Get(), edited.Get())) << name;
}

// Each expected list spells out the groups one channel reaches. For a pair, the second group's
// step is 256 minus the first's, so a first step of -2 gives 258 for the second.
TEST(GeometryChannels, PairsMirrorAndTheFaceSkipsGroup9WhereItShould)
{
    const GroupEdit::Kind R = GroupEdit::kRotate, S = GroupEdit::kScale;
    // Value 20 at 1.0 is 2 steps; the pair's second group turns 256 - 2; the
    // regions at half weight turn 1 and 255.
    ExpectChannelIs(Ch(2, 1, 20), kOne, {{R, 3, 2, 0, 0}, {R, 2, 254, 0, 0}, {R, 7, 1, 0, 0}, {R, 6, 255, 0, 0}},
                    "eyes turn");
    // -25 / 10 truncates to -2.
    ExpectChannelIs(Ch(2, 2, -25), kOne, {{R, 1, -2, 0, 0}, {R, 0, 258, 0, 0}}, "brows turn back");
    // 1.0 + 10.0 x 0.002 = 1.0 + 1310 raw.
    const ZTFixed s = kOne + 1310;
    // The whole face is groups 0 to 7. Only the y scale adds group 9, so the two lists are built
    // apart.
    std::vector<GroupEdit> sx, sy;
    for (int g = 0; g < 8; ++g) sx.push_back({S, g, 0, s, kOne});
    for (int g = 0; g < 8; ++g) sy.push_back({S, g, 0, kOne, s});
    sy.push_back({S, 9, 0, kOne, s});
    ExpectChannelIs(Ch(3, 0, 10), kOne, sx, "face scale x leaves group 9");
    ExpectChannelIs(Ch(4, 0, 10), kOne, sy, "face scale y takes group 9");
    // Group 10 follows the mouth at half strength: 1310 / 2 = 655 raw above 1.0.
    ExpectChannelIs(Ch(3, 4, 10), kOne, {{S, 4, 0, s, kOne}, {S, 10, 0, kOne + 655, kOne}}, "mouth and group 10");
}

TEST(GeometryChannels, PairMovesGoOppositeWays)
{
    InitialisedArea area;
    ASSERT_EQ(area.Result(), 0);
    MakeReferenceSize(area.Get());
    const _JTPCFeatureGroup* g = area->arrays.featureGroups;
    // Both centres are saved by value, because the channel updates the boxes along with the
    // vertices and the pointer above will then show the new ones.
    const ZTFixed c1 = g[1].centreX, c0 = g[0].centreX;
    Template brows({Ch(0, 2, 10)});
    ASSERT_EQ(JTPCApplyChannelList(area.Get(), brows.P(), kOne, 0), 1);
    // Equal amounts with opposite signs: a positive value takes group 1 toward negative x and
    // group 0 toward positive x.
    EXPECT_EQ(g[1].centreX - c1, -65540);
    EXPECT_EQ(g[0].centreX - c0, 65540);
}

// ---------------------------------------------------------------- visemes

TEST(Visemes, EachSelectsItsTargetAndJawSteps)
{
    const JTPCFaceModel& m = JTPCGetBuiltInFaceModel();
    // The jaw's value 7 of viseme k.
    const int jaw[16] = {127, 130, 132, 130, 132, 135, 132, 127, 130, 127, 130, 130, 127, 130, 127, 130};
    for (int k = 0; k < kJTPCVisemeCount; ++k) {
        // A new pair for each viseme, since applying one adds to the mesh and would otherwise
        // build on the one before.
        FittedFaceArea viseme, built;
        ASSERT_TRUE(viseme.Ok() && built.Ok());
        _JTPCPoint3 stripA[kJTPCTeethPointCount];
        std::memcpy(stripA, viseme->arrays.mouthStripAPoints, sizeof stripA);
        EXPECT_EQ(JTPCApplyViseme(viseme.Get(), k, kOne), 1);

        uint16_t w[15] = {};
        // Viseme 0 has no target of its own, so the 15 targets serve visemes 1 to 15 and the index
        // is one lower.
        if (k > 0) w[k - 1] = 256;
        uint16_t bones[12] = {127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127};
        bones[7] = static_cast<uint16_t>(jaw[k]);
        // Rebuilds the viseme by hand: targets with the mouth strips, then bones, then the two
        // curve passes. The result must match byte for byte, so the order is part of what is
        // tested.
        JTPCApplyMorphTargets(built.Get(), m.visemeTargets, m.visemeStripA, m.visemeStripB, 15, w, kOne, 0);
        JTPCApplyBones(built.Get(), nullptr, 2, bones, kOne);
        JTPCMouthContourCurves(built.Get());
        JTPCInnerLipCurves(built.Get());
        EXPECT_TRUE(SameMesh(viseme.Get(), built.Get())) << "viseme " << k;

        // The closed-mouth visemes move the lower teeth by their strip
        // records alone.
        if (k == 7 || k == 9 || k == 12 || k == 14) {
            EXPECT_NE(std::memcmp(stripA, viseme->arrays.mouthStripAPoints, sizeof stripA), 0) << k;
        }
        // Viseme 0 has neither a target nor a jaw step (its value is 127), so the strip must stay
        // exactly at rest.
        if (k == 0) {
            EXPECT_EQ(std::memcmp(stripA, viseme->arrays.mouthStripAPoints, sizeof stripA), 0);
        }
    }
}

TEST(Visemes, OutsideTheTableNothingIsApplied)
{
    FittedFaceArea area, rest;
    ASSERT_TRUE(area.Ok() && rest.Ok());
    for (int k : {16, -1, 1000, 65535}) {
        // An index outside the table still gives 1, so the result alone does not say whether
        // something was applied. 16 is the first index past the table.
        EXPECT_EQ(JTPCApplyViseme(area.Get(), k, kOne), 1) << k;
        EXPECT_TRUE(SameMesh(area.Get(), rest.Get())) << k;
    }
    // Templates outside their set, and a null set.
    Template t({Ch(5)});
    t.t.targetWeights[11] = 256;
    // The set holds one template, so index 1 is just past its end.
    EXPECT_EQ(JTPCApplyTemplateAt(area.Get(), t.P(), 1, 1, kOne, 0), 1);
    EXPECT_EQ(JTPCApplyTemplateAt(area.Get(), t.P(), 1, -1, kOne, 0), 1);
    EXPECT_EQ(JTPCApplyTemplateAt(area.Get(), nullptr, 5, 0, kOne, 0), 1);
    EXPECT_TRUE(SameMesh(area.Get(), rest.Get()));
    // The same template at a valid index does move the mesh, which shows that the refusals above
    // were not passing merely because it had no effect.
    EXPECT_EQ(JTPCApplyTemplateAt(area.Get(), t.P(), 1, 0, kOne, 0), 1);
    EXPECT_FALSE(SameMesh(area.Get(), rest.Get()));
}

}  // namespace

namespace {

// The host's live record carries a template of its own; the channel list
// applies it like any other.
TEST(ChannelList, TheLiveRecordsTemplateAppliesLikeAnyTemplate)
{
    FittedFaceArea live, plain;
    ASSERT_TRUE(live.Ok() && plain.Ok());
    Template t({Ch(5), Ch(6), Ch(1, 4, 15)});
    t.t.targetWeights[11] = 200;
    t.t.targetWeights[33] = 90;
    t.t.boneValues[7] = 133;
    auto record = std::make_unique<_JTPCWUMorphData>();
    // Clears the whole record first, so that only the template and strength set below differ from
    // zero.
    std::memset(record.get(), 0, sizeof *record);
    // A plain struct copy: the record's channel pointer still leads to the list owned by t, which
    // therefore has to outlive the calls below.
    record->liveTemplate = t.t;
    record->liveStrength = 255;
    // 52428 is 0.8 in 16.16 and is passed explicitly. The plain call gets the same weight and must
    // give an equal mesh, so the record's own strength of 255 plays no part in the channel list.
    EXPECT_EQ(JTPCApplyChannelList(live.Get(), &record->liveTemplate, 52428, 0), 1);
    EXPECT_EQ(JTPCApplyChannelList(plain.Get(), t.P(), 52428, 0), 1);
    EXPECT_TRUE(SameMesh(live.Get(), plain.Get()));
    EXPECT_EQ(live->channelSum1, plain->channelSum1);
    // Weight 33 feeds this sum. Requiring it to be above zero keeps the equality before it from
    // passing on two empty sums.
    EXPECT_GT(live->channelSum1, 0);
}

}  // namespace
