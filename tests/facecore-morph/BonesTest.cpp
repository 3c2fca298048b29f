// The bone step against an independent model (reference/bones_reference.py):
// four vertices and both mouth strips on an otherwise empty mesh, short
// style lists, a pivot off the origin and a rest depth range that sets the
// pivot back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "InitialisedArea.h"
#include "ZTTestFix.h"
#include "model/JTPCFaceModel.h"
#include "model/JTPCRecords.h"
#include "morph/JTPCMorphTargets.h"

namespace {

// Compares raw units with no tolerance: a change in rounding by a single unit is a failure.
bool Same(const _JTPCPoint3& p, const _JTPCPoint3& q) { return p.x == q.x && p.y == q.y && p.z == q.z; }

// The order matches the vertices column of BoneCase. 20 and 10 are in the first style list only,
// 100 in the second only and 200 in both.
constexpr int kVertex[4] = {20, 10, 100, 200};

// Holds a mesh small enough for the reference model to reproduce. Its SetUp can be run again
// within a test to return to the rest pose.
class BoneFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(area.Result(), 0);
        _JTPCAreaArrays& a = area->arrays;
        // Vertices outside the style lists are left at exactly zero, which lets a test detect any
        // stray movement by comparing with the origin.
        std::memset(a.baseVertices, 0, sizeof a.baseVertices);
        a.baseVertices[20] = {FixTrunc(12.5), FixTrunc(-3.25), FixTrunc(5.5)};
        a.baseVertices[10] = {FixTrunc(-7.0), FixTrunc(15.0), FixTrunc(-20.0)};
        a.baseVertices[100] = {FixTrunc(40.0), FixTrunc(-60.0), FixTrunc(2.0)};
        a.baseVertices[200] = {FixTrunc(-33.3), FixTrunc(22.2), FixTrunc(0.0)};
        std::memcpy(a.vertices, a.baseVertices, sizeof a.vertices);
        for (int j = 0; j < kJTPCTeethPointCount; ++j) {
            // Point 0 of strip A is (-20.0, -50.0, 3.0) and point 17 is (22.5, -67.0, 7.25). Those
            // are the values the head cases expect to find unchanged.
            a.mouthStripABase[j] = {FixTrunc(j * 2.5 - 20.0), FixTrunc(-50.0 - j), FixTrunc(3.0 + 0.25 * j)};
            a.mouthStripBBase[j] = {FixTrunc(j * 2.5 - 20.0), FixTrunc(-30.0 + 0.5 * j), FixTrunc(4.0)};
        }
        std::memcpy(a.mouthStripAPoints, a.mouthStripABase, sizeof a.mouthStripAPoints);
        std::memcpy(a.mouthStripBPoints, a.mouthStripBBase, sizeof a.mouthStripBPoints);
        area->headPivotX = FixTrunc(3.0);
        area->headPivotY = FixTrunc(-40.0);
        area->headPivotZ = FixTrunc(1.5);
        // The style lists written directly, as the player may.
        const uint16_t list1[3] = {20, 10, 200};
        // Weights in 16.16: 1.0, 0.5 and about 0.3. The first list says how far a vertex follows
        // the head.
        const ZTFixed weights1[3] = {0x10000, 0x8000, 19661};
        for (int e = 0; e < 3; ++e) {
            a.styleList1Index[e] = list1[e];
            a.styleList1Value[e] = weights1[e];
        }
        area->styleList1.count = 3;
        a.styleList2Index[0] = 100;
        a.styleList2Value[0] = 0x10000;
        // Vertex 200 follows the jaw at 49152, which is 0.75, besides its share of the head. With
        // the jaw down 3.0 its y rises by 2.25, from 1454899 to 1602355 raw.
        a.styleList2Index[1] = 200;
        a.styleList2Value[1] = 49152;
        area->styleList2.count = 2;
        // Applying bones first takes back the stored deltas. Left over from an earlier run, they
        // would be subtracted from vertices that have just been put back to rest, so both sets are
        // cleared after the copy.
        JTPCClearBoneDeltas(area.Get());
        JTPCClearTargetDeltas(area.Get());
    }

    InitialisedArea area;
};

// One input with its expected mesh in raw 16.16 units. Strip A moves with the jaw and strip B with
// the head, so one of them stays at rest when only the other bone is driven.
struct BoneCase {
    const char* name;
    // 127 is neutral and each count away from it is one step. The first six values drive the head
    // and the last six the jaw. Value 10, for example, moves the jaw in y, and 130 there adds 3.0.
    uint16_t values[12];
    ZTFixed weight;
    _JTPCPoint3 vertices[4];  // 20, 10, 100, 200
    _JTPCPoint3 strips[4];    // mouthStripA 0 and 17, mouthStripB 0 and 17
};

// Printed by reference/bones_reference.py.
// clang-format off
const BoneCase kBoneCases[] = {
    {"head X one step", {127, 128, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127}, 65536,
     {{819200, -240110, 419458}, {-458752, 989937, -1266478}, {2621440, -3932160, 131072}, {-2182348, 1449379, 29988}},
     {{-1310720, -3276800, 196608}, {1474560, -4390912, 475136}, {-1310720, -1990652, 278147}, {1474560, -1433639, 291815}}},
    {"head Y 127 steps", {255, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127}, 65536,
     {{-893463, -212992, -101188}, {151618, 983040, -1355206}, {2621440, -3932160, 131072}, {-1698618, 1454899, -932160}},
     {{-1310720, -3276800, 196608}, {1474560, -4390912, 475136}, {-821354, -1966080, -2232317}, {-787099, -1409024, 552963}}},
    {"head Z -127 steps at 0.6", {127, 127, 0, 127, 127, 127, 127, 127, 127, 127, 127, 127}, 39321,
     {{1895291, -2013816, 360448}, {816762, 111617, -1310720}, {2621440, -3932160, 131072}, {-1025668, 1158396, 0}},
     {{-1310720, -3276800, 196608}, {1474560, -4390912, 475136}, {-24250, -1450072, 262144}, {1444670, -2894275, 262144}}},
    {"jaw down 3", {127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 130, 127}, 65536,
     {{819200, -212992, 360448}, {-458752, 983040, -1310720}, {2621440, -3735552, 131072}, {-2182348, 1602355, 0}},
     {{-1310720, -3080192, 196608}, {1474560, -4194304, 475136}, {-1310720, -1966080, 262144}, {1474560, -1409024, 262144}}},
    {"jaw open, turn, shift at 0.6", {127, 127, 127, 127, 127, 127, 100, 135, 127, 120, 127, 127}, 39321,
     {{819200, -212992, 360448}, {-458752, 983040, -1310720}, {2442568, -3985797, -476591}, {-2218782, 1409484, 543186}},
     {{-1348008, -3336668, 424754}, {1402664, -4465978, 56723}, {-1310720, -1966080, 262144}, {1474560, -1409024, 262144}}},
    {"head all axes and moves", {140, 110, 131, 129, 120, 133, 127, 127, 127, 127, 127, 127}, 65536,
     {{606252, -448177, 294671}, {-450166, 629499, -1555147}, {2621440, -3932160, 131072}, {-2245913, 1293976, -279591}},
     {{-1310720, -3276800, 196608}, {1474560, -4390912, 475136}, {-1369746, -2313295, 219719}, {1342655, -1598183, 573838}}},
};
// clang-format on

void ExpectCase(const _JTPCWorkingArea* area, const BoneCase& c, const char* when)
{
    // Checks the four listed vertices and the end points of both strips. The label tells a failure
    // of the first application from one of the second.
    const _JTPCAreaArrays& a = area->arrays;
    for (int k = 0; k < 4; ++k) {
        const _JTPCPoint3& p = a.vertices[kVertex[k]];
        EXPECT_TRUE(Same(p, c.vertices[k]))
            << c.name << " " << when << ", vertex " << kVertex[k] << ": " << p.x << ", " << p.y << ", " << p.z;
    }
    const _JTPCPoint3 strips[4] = {a.mouthStripAPoints[0], a.mouthStripAPoints[17], a.mouthStripBPoints[0],
                                   a.mouthStripBPoints[17]};
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(Same(strips[k], c.strips[k])) << c.name << " " << when << ", strip point " << k << ": "
                                                  << strips[k].x << ", " << strips[k].y << ", " << strips[k].z;
    }
}

TEST_F(BoneFixture, MatchTheIndependentModel)
{
    for (const BoneCase& c : kBoneCases) {
        // The framework has already run this once, but each case needs the rest pose and empty
        // deltas again so that nothing carries over from the case before.
        SetUp();
        EXPECT_EQ(JTPCApplyBones(area.Get(), nullptr, 2, c.values, c.weight), 1);
        ExpectCase(area.Get(), c, "once");
        // A second application takes the first back before it adds itself.
        EXPECT_EQ(JTPCApplyBones(area.Get(), nullptr, 2, c.values, c.weight), 1);
        ExpectCase(area.Get(), c, "twice");
        // Every vertex off the style lists stays where it was.
        for (int v = 0; v < kJTPCFaceVertexCount; ++v) {
            if (v == 20 || v == 10 || v == 100 || v == 200) continue;
            EXPECT_TRUE(Same(area->arrays.vertices[v], {0, 0, 0})) << c.name << ", vertex " << v;
        }
    }
}

TEST_F(BoneFixture, NeutralValuesMoveNothing)
{
    // Step 0 has a sine of 806 rather than 0, so turning by it would still shift points slightly.
    // The byte comparison below requires neutral values to leave the vertices exactly alone.
    const uint16_t neutral[12] = {127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127};
    _JTPCPoint3 before[kJTPCFaceVertexCount];
    std::memcpy(before, area->arrays.vertices, sizeof before);
    EXPECT_EQ(JTPCApplyBones(area.Get(), nullptr, 2, neutral, 0x10000), 1);
    EXPECT_EQ(std::memcmp(before, area->arrays.vertices, sizeof before), 0);
    EXPECT_TRUE(Same(area->arrays.mouthStripAPoints[5], area->arrays.mouthStripABase[5]));
    EXPECT_TRUE(Same(area->arrays.mouthStripBPoints[5], area->arrays.mouthStripBBase[5]));
}

TEST_F(BoneFixture, ValuesBeyondTheQuarterTurnStopThere)
{
    // 254 and 255 (and any word above) all turn by 127 steps.
    uint16_t values[12] = {127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127};
    _JTPCPoint3 at254[kJTPCFaceVertexCount];
    // 254 - 127 = 127, the last step the table has. Value 1 is the head's turn about Y.
    values[1] = 254;
    JTPCApplyBones(area.Get(), nullptr, 2, values, 0x10000);
    std::memcpy(at254, area->arrays.vertices, sizeof at254);
    for (uint16_t v : {uint16_t{255}, uint16_t{1000}, uint16_t{65535}}) {
        values[1] = v;
        // No reset is needed between values: each application takes the previous one back, so the
        // meshes can be compared directly.
        JTPCApplyBones(area.Get(), nullptr, 2, values, 0x10000);
        EXPECT_EQ(std::memcmp(at254, area->arrays.vertices, sizeof at254), 0) << "value " << v;
    }
}

TEST_F(BoneFixture, PartCountAndListsAreBounded)
{
    // Part count 1 leaves the jaw; counts above 2 act as 2; list entries
    // past capacity or naming vertex 315 and up are passed over.
    uint16_t values[12] = {127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 130, 127};
    // Vertex 100 is in the jaw's list alone, so with the head as the only part it keeps its rest
    // height even though the jaw value asks for 3.0.
    JTPCApplyBones(area.Get(), nullptr, 1, values, 0x10000);
    EXPECT_EQ(area->arrays.vertices[100].y, FixTrunc(-60.0));
    JTPCApplyBones(area.Get(), nullptr, 65535, values, 0x10000);
    EXPECT_EQ(area->arrays.vertices[100].y, FixTrunc(-57.0));

    // 315 is the first index past the mesh. These two entries replace vertices 100 and 200, so the
    // jaw's list no longer names a vertex that exists.
    area->arrays.styleList2Index[0] = 315;
    area->arrays.styleList2Index[1] = 65535;
    area->styleList2.count = 65535;
    area->styleList1.count = 65535;
    for (int e = 0; e < kJTPCStyleList2Capacity; ++e) {
        // The count now claims more entries than the list can hold, so the slots not set before
        // get an index outside the mesh to keep them from moving anything.
        if (e > 1) area->arrays.styleList2Index[e] = 400;
    }
    JTPCApplyBones(area.Get(), nullptr, 2, values, 0x10000);
    // Back at -60.0 although the list has dropped vertex 100: the earlier 3.0 is undone from the
    // stored deltas, not by walking the current list.
    EXPECT_EQ(area->arrays.vertices[100].y, FixTrunc(-60.0));
    // Weights and values of 65,535 wrap without undefined behaviour.
    area->arrays.styleList1Value[0] = static_cast<ZTFixed>(0xFFFF0000u);
    uint16_t wild[12];
    for (uint16_t& v : wild) v = 65535;
    EXPECT_EQ(JTPCApplyBones(area.Get(), nullptr, 2, wild, static_cast<ZTFixed>(0xFFFF0000u)), 1);
    // A null value array is accepted too and still gives 1.
    EXPECT_EQ(JTPCApplyBones(area.Get(), nullptr, 2, nullptr, 0x10000), 1);
}

TEST(StepRotation, TableEntriesAndTheSineOfStepZero)
{
    const JTPCFaceModel& m = JTPCGetBuiltInFaceModel();
    // The checks below read both ends of the table, so a wrong size ends the test here.
    ASSERT_EQ(m.boneStepTable.size(), 128u);
    EXPECT_EQ(JTPCStepCos(0), 65536);
    // The sine of step 0 is the table's last entry, 806, not 0.
    EXPECT_EQ(JTPCStepSin(0), 806);
    // Sine and cosine share one table read from opposite ends: the sine of step s is the cosine of
    // step 127 - s. That is why cosine 127 equals sine 0, and sine 127 is exactly 1.0.
    EXPECT_EQ(JTPCStepCos(127), 806);
    EXPECT_EQ(JTPCStepSin(127), 65536);
    EXPECT_EQ(JTPCStepSin(-127), -65536);
    // round(65,536 cos(pi/256)) = 65531 and round(65,536 cos(126 pi/256)) = 1608.
    EXPECT_EQ(JTPCStepCos(1), 65531);
    EXPECT_EQ(JTPCStepSin(1), 1608);
    // A negative step uses the entry of its positive twin and changes the sign of the sine.
    EXPECT_EQ(JTPCStepSin(-1), -1608);
    // Steps past the end are held at 127 instead of reading beyond the table.
    EXPECT_EQ(JTPCStepCos(500), JTPCStepCos(127));

    // Step 0 about Y of (0, 0, 100): x' = -100 x 806 / 65,536 = -80,600 raw.
    const _JTPCPoint3 p = {0, 0, FixTrunc(100)};
    _JTPCPoint3 q;
    JTPCRotateStep(&p, &q, 0, 0);
    EXPECT_TRUE(Same(q, {-80600, 0, FixTrunc(100)}));
    // Axis t mod 3: 4 is X, 5 is Z. A quarter-ish turn about X takes y into z.
    const _JTPCPoint3 y = {0, FixTrunc(100), 0};
    // y' = 100 x 806 = 80,600 raw, and z' = 100 x 65,536 / 65,536 = 100.0, because the sine of
    // step 127 is a full 1.0.
    JTPCRotateStep(&y, &q, 4, 127);
    EXPECT_TRUE(Same(q, {0, 80600, FixTrunc(100)}));
    JTPCRotateStep(&y, &q, 5, 127);
    EXPECT_TRUE(Same(q, {-FixTrunc(100), 80600, 0}));
}

}  // namespace
