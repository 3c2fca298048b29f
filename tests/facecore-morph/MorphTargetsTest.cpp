// Morph targets on small fixture tables (expected values by hand) and on a
// really fitted face with the built-in model's targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "FittedFace.h"
#include "InitialisedArea.h"
#include "ZTTestFix.h"
#include "model/JTPCFaceModel.h"
#include "model/JTPCRecords.h"
#include "morph/JTPCMorphTargets.h"

namespace {

// Compares raw fixed-point values without a tolerance, so a difference of 1/65536 in one
// coordinate already counts as a move.
bool Same(const _JTPCPoint3& p, const _JTPCPoint3& q) { return p.x == q.x && p.y == q.y && p.z == q.z; }

constexpr ZTFixed kOne = 0x10000;

// One target moving vertex 50 by a face and a group fraction (group 2), and
// strip A's 18 points by half the box width and a quarter of its height.
struct FixtureTables {
    // The fractions stand in the order face x, face y, group x, group y, in 16.16: 6553/65536 is
    // just under 0.1, -3276/65536 just above -0.05, 16384 is 0.25 and 32768 is 0.5. The 2 picks
    // the group whose box the second pair is measured against.
    JTPCFaceOffsetRecord face[1] = {{6553, -3276, 16384, 32768, 2, 0}};
    uint16_t facePoints[1] = {50};
    JTPCStripOffsetRecord strip[18];
    uint16_t stripPoints[18];
    JTPCFaceTargetEntry faceTable[1];
    JTPCStripTargetEntry stripTable[1];
    // Null lists go with a count of 0, so there is no record to read through them. Apply passes
    // this entry for strip B.
    JTPCStripTargetEntry noStrip[1] = {{nullptr, nullptr, 0}};

    // The table entries point into this object's own arrays. A copy would still point into the
    // object it was copied from, so the tables have to stay where they were built.
    FixtureTables()
    {
        for (int j = 0; j < 18; ++j) {
            strip[j] = {kOne / 2, -kOne / 4};
            stripPoints[j] = static_cast<uint16_t>(j);
        }
        faceTable[0] = {face, facePoints, 1};
        stripTable[0] = {strip, stripPoints, 18};
    }
};

class TargetFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // When the framework calls SetUp, a failure here keeps the test body from running. When a
        // test calls it again itself, a failure only leaves SetUp.
        ASSERT_EQ(area.Result(), 0);
        _JTPCAreaArrays& a = area->arrays;
        // Whole-number sizes: face 200 x 240, group 2 20 x 10.
        a.featureGroups[8].halfWidth = FixTrunc(100);
        // The boxes hold half sizes, so 120 gives the height of 240. They are written by hand and
        // do not match the vertices; recomputing them after this point would spoil the expected
        // values.
        a.featureGroups[8].halfHeight = FixTrunc(120);
        a.featureGroups[2].halfWidth = FixTrunc(10);
        a.featureGroups[2].halfHeight = FixTrunc(5);
        // Over the 18 points x runs from -20 to 17 x 2.5 - 20 = 22.5 and y from -50 down to -67,
        // which gives a box of 42.5 x 17.
        for (int j = 0; j < kJTPCTeethPointCount; ++j) {
            a.mouthStripAPoints[j] = {FixTrunc(j * 2.5 - 20.0), FixTrunc(-50.0 - j), FixTrunc(3.0)};
        }
        // Clearing forgets the displacements of the last application but leaves the points where
        // they are. Tests call SetUp again between cases, and without this the next application
        // would first take off moves that the new snapshot already contains.
        JTPCClearTargetDeltas(area.Get());
        JTPCClearBoneDeltas(area.Get());
        // Taken after the clearing, so the baseline is wherever the vertices are now, including
        // moves left by an earlier case. The strip has just been rewritten and starts from the
        // same points each time.
        std::memcpy(vertices, a.vertices, sizeof vertices);
        std::memcpy(stripA, a.mouthStripAPoints, sizeof stripA);
    }
    // Applies the single fixture target with muting off. The two weights multiply: targetWeight
    // counts 256 as 1.0, while weight is 16.16.
    int Apply(uint16_t targetWeight, ZTFixed weight)
    {
        const uint16_t w[1] = {targetWeight};
        return JTPCApplyMorphTargets(area.Get(), t.faceTable, t.stripTable, t.noStrip, 1, w, weight, 0);
    }

    InitialisedArea area;
    FixtureTables t;
    _JTPCPoint3 vertices[kJTPCFaceVertexCount];
    _JTPCPoint3 stripA[kJTPCTeethPointCount];
};

TEST_F(TargetFixture, MovesByFractionsOfTheSizes)
{
    // The partial weight pins rounding as well as order. In y, u x -3276 is -985.36 and has to
    // become -985; rounding down to -986 would give -138080 instead of -137840.
    const struct {
        const char* name;
        uint16_t targetWeight;
        ZTFixed dx, dy;
    } cases[] = {
        // 0.1 x 200 + 0.25 x 20 and -0.05 x 240 + 0.5 x 10, raw: 6553 x 200 +
        // 16384 x 20, -3276 x 240 + 32768 x 10.
        {"full weight", 256, 1638280, -458560},
        // u = 77/256 = 19712 raw: (u x 6553) = 1971 raw, x 200 = 394200, plus
        // (u x 16384) x 20 = 98560; the other order, u x (6553 x 200), gives
        // 394204 and so 492763. In y -985 x 240 + 98560 (the other order
        // -137926).
        {"77 of 256", 77, 492760, -137840},
    };
    for (const auto& c : cases) {
        SetUp();
        EXPECT_EQ(Apply(c.targetWeight, kOne), 1);
        const _JTPCPoint3& v = area->arrays.vertices[50];
        EXPECT_EQ(v.x - vertices[50].x, c.dx) << c.name;
        EXPECT_EQ(v.y - vertices[50].y, c.dy) << c.name;
        EXPECT_EQ(v.z, vertices[50].z) << c.name;
        // The other vertices must not change by even one raw unit, which would show a wrong index
        // or a leftover from the case before.
        for (int i = 0; i < kJTPCFaceVertexCount; ++i) {
            if (i == 50) continue;
            EXPECT_TRUE(Same(area->arrays.vertices[i], vertices[i])) << c.name << ", vertex " << i;
        }
    }
    // The strip at full weight: box 42.5 x 17, so each point goes by
    // -(0.5 x 42.5, -0.25 x 17) = (-21.25, +4.25).
    SetUp();
    Apply(256, kOne);
    for (int j = 0; j < kJTPCTeethPointCount; ++j) {
        EXPECT_EQ(area->arrays.mouthStripAPoints[j].x, stripA[j].x - FixTrunc(21.25)) << j;
        EXPECT_EQ(area->arrays.mouthStripAPoints[j].y, stripA[j].y + FixTrunc(4.25)) << j;
    }
}

TEST_F(TargetFixture, WeightZeroMovesNothingAndAnApplicationReplacesTheLast)
{
    Apply(0, kOne);
    EXPECT_EQ(std::memcmp(vertices, area->arrays.vertices, sizeof vertices), 0);
    EXPECT_EQ(std::memcmp(stripA, area->arrays.mouthStripAPoints, sizeof stripA), 0);
    // The second call has a full target weight but an overall weight of 0. It must take back the
    // move made at 200 and add nothing.
    Apply(200, kOne);
    Apply(256, 0);
    EXPECT_EQ(std::memcmp(vertices, area->arrays.vertices, sizeof vertices), 0);
    EXPECT_EQ(std::memcmp(stripA, area->arrays.mouthStripAPoints, sizeof stripA), 0);

    // Twice directly is once; clearing in between adds a second time.
    Apply(256, kOne);
    _JTPCPoint3 once[kJTPCFaceVertexCount], onceStrip[kJTPCTeethPointCount];
    std::memcpy(once, area->arrays.vertices, sizeof once);
    std::memcpy(onceStrip, area->arrays.mouthStripAPoints, sizeof onceStrip);
    Apply(256, kOne);
    EXPECT_EQ(std::memcmp(once, area->arrays.vertices, sizeof once), 0);
    EXPECT_EQ(std::memcmp(onceStrip, area->arrays.mouthStripAPoints, sizeof onceStrip), 0);
    // The first move is now part of the points and can no longer be undone, so the next
    // application comes on top: 2 x 1638280 for the vertex and 2 x 4.25 = 8.5 for the strip.
    JTPCClearTargetDeltas(area.Get());
    Apply(256, kOne);
    EXPECT_EQ(area->arrays.vertices[50].x - vertices[50].x, 2 * 1638280);
    EXPECT_EQ(area->arrays.mouthStripAPoints[3].y, stripA[3].y + FixTrunc(8.5));
}

// One record per target, on the target's own vertex (targets 32 to 34 also
// on a lid vertex each), 0.1 of the face width.
struct PerTargetTables {
    // Group 8 is named, but both group fractions are 0, so the move comes from the face width
    // alone: 6553 x 200 = 1310600 raw, just under 20 units.
    JTPCFaceOffsetRecord records[36][2];
    uint16_t points[36][2];
    JTPCFaceTargetEntry table[36];
    JTPCStripTargetEntry strips[36];

    explicit PerTargetTables(const JTPCFaceModel& m)
    {
        for (int i = 0; i < 36; ++i) {
            records[i][0] = records[i][1] = {6553, 0, 0, 0, 8, 0};
            points[i][0] = static_cast<uint16_t>(140 + i);
            // Targets other than 32 and 33 get lowerLidA[0] in the second slot, but outside 32 to
            // 34 the count of 1 leaves that slot unread. The three lid vertices must lie outside
            // 140 to 175, or the test would expect the same vertex both to move and to stay.
            points[i][1] = i == 32 ? m.upperLidA[3] : i == 33 ? m.lowerLidB[12] : m.lowerLidA[0];
            table[i] = {records[i], points[i], static_cast<uint16_t>(i >= 32 && i <= 34 ? 2 : 1)};
            strips[i] = {nullptr, nullptr, 0};
        }
    }
};

TEST_F(TargetFixture, MuteSilencesExactlyTheMouthTargetsAndLidsAreSpared)
{
    const JTPCFaceModel& m = JTPCGetBuiltInFaceModel();
    PerTargetTables p(m);
    uint16_t w[36];
    for (uint16_t& x : w) x = 256;
    // Written out by hand, so that a change to the muted targets fails here. Both the effect of
    // muting and JTPCIsMutedTarget are held against this one list.
    const std::set<int> muted = {10, 15, 16, 17, 18, 19, 20, 21, 25, 28, 29, 30};
    for (int mute : {0, 1}) {
        // A fresh baseline for each mute value; otherwise the moves of the unmuted pass would be
        // taken back in the muted one and the differences would be wrong.
        SetUp();
        JTPCApplyMorphTargets(area.Get(), p.table, p.strips, p.strips, 36, w, kOne, mute);
        for (int i = 0; i < 36; ++i) {
            const bool still = mute && muted.count(i);
            EXPECT_EQ(area->arrays.vertices[140 + i].x - vertices[140 + i].x, still ? 0 : 6553 * 200)
                << "target " << i << ", mute " << mute;
            EXPECT_EQ(JTPCIsMutedTarget(i), muted.count(i) ? 1 : 0) << i;
        }
        for (uint16_t lid : {m.upperLidA[3], m.lowerLidB[12], m.lowerLidA[0]}) {
            EXPECT_TRUE(Same(area->arrays.vertices[lid], vertices[lid])) << "lid vertex " << lid;
        }
    }
    // A count above the table's is cut; a null weight list only undoes.
    uint16_t many[65535] = {};
    // The weight list is as long as the count passed, while the tables have 36 entries. Only the
    // first 36 weights are set.
    for (int i = 0; i < 36; ++i) many[i] = 256;
    SetUp();
    EXPECT_EQ(JTPCApplyMorphTargets(area.Get(), p.table, p.strips, p.strips, 65535, many, kOne, 0), 1);
    EXPECT_EQ(area->arrays.vertices[140].x - vertices[140].x, 6553 * 200);
    EXPECT_EQ(JTPCApplyMorphTargets(area.Get(), p.table, p.strips, p.strips, 36, nullptr, kOne, 0), 1);
    EXPECT_EQ(std::memcmp(vertices, area->arrays.vertices, sizeof vertices), 0);
    // Weights of 65,535 wrap, without undefined behaviour.
    for (uint16_t& x : w) x = 65535;
    // The overall weight is -1.0 in 16.16. Only the return value is checked, not where the points
    // end up.
    EXPECT_EQ(
        JTPCApplyMorphTargets(area.Get(), p.table, p.strips, p.strips, 36, w, static_cast<ZTFixed>(0xFFFF0000u), 0), 1);
}

// ---------------------------------------------------------------- fitted face

class FittedFace : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(area.Ok());
        // The rest position is taken once per test, before any target is applied. Later checks
        // compare against it and not against the previous step.
        std::memcpy(rest, area->arrays.vertices, sizeof rest);
        std::memcpy(restStripA, area->arrays.mouthStripAPoints, sizeof restStripA);
    }

    // The displacement the records of one target at full weight give each
    // vertex: fraction x size, summed over the vertex's records.
    std::vector<_JTPCPoint3> Expected(const JTPCFaceTargetEntry& e, bool spareLids) const
    {
        // The four lid lists are merged into one set, since sparing depends only on whether a
        // vertex is on a lid, not on which list names it.
        const JTPCFaceModel& m = JTPCGetBuiltInFaceModel();
        std::set<int> lids;
        for (const auto& l : {m.upperLidA, m.lowerLidA, m.upperLidB, m.lowerLidB}) lids.insert(l.begin(), l.end());
        std::vector<_JTPCPoint3> d(kJTPCFaceVertexCount, {0, 0, 0});
        // The sizes are read when Expected is called, which the tests do after applying the
        // targets. The match therefore relies on an application leaving the boxes alone.
        const _JTPCFeatureGroup* g = area->arrays.featureGroups;
        for (int j = 0; j < e.count; ++j) {
            const int v = e.points[j];
            if (spareLids && lids.count(v)) continue;
            const JTPCFaceOffsetRecord& r = e.records[j];
            // A vertex may occur in several records, hence the sum. Each product is rounded on its
            // own before adding, since the comparison is exact to the raw unit.
            d[v].x += ZTFixMul(r.xFace, 2 * g[8].halfWidth) + ZTFixMul(r.xGroup, 2 * g[r.group].halfWidth);
            d[v].y += ZTFixMul(r.yFace, 2 * g[8].halfHeight) + ZTFixMul(r.yGroup, 2 * g[r.group].halfHeight);
        }
        return d;
    }
    // Goes through all vertices, not just those with records, so a stray move fails too. Targets
    // never change z, which is held to its rest value.
    void ExpectMoved(const std::vector<_JTPCPoint3>& d, const char* what, int target) const
    {
        for (int v = 0; v < kJTPCFaceVertexCount; ++v) {
            const _JTPCPoint3& p = area->arrays.vertices[v];
            EXPECT_TRUE(Same(p, {rest[v].x + d[v].x, rest[v].y + d[v].y, rest[v].z}))
                << what << " " << target << ", vertex " << v;
        }
    }

    FittedFaceArea area;
    _JTPCPoint3 rest[kJTPCFaceVertexCount];
    _JTPCPoint3 restStripA[kJTPCTeethPointCount];
};

TEST_F(FittedFace, EveryTargetMovesItsRecordsVerticesByTheirOffsets)
{
    const JTPCFaceModel& m = JTPCGetBuiltInFaceModel();
    // The record counts of the built-in model are fixed here, so a lost or added record shows up
    // even if the movement would still agree with the table.
    const int expressionCounts[36] = {25, 25, 24, 24, 39, 39, 35, 35, 36, 36, 58, 169, 56, 56, 61, 53,  90,  90,
                                      56, 62, 37, 38, 63, 68, 65, 95, 34, 56, 94, 93,  60, 68, 45, 123, 123, 82};
    const int visemeCounts[15] = {92, 92, 92, 91, 91, 90, 49, 90, 54, 90, 98, 67, 102, 49, 100};
    ASSERT_EQ(m.expressionTargets.size(), 36u);
    ASSERT_EQ(m.visemeTargets.size(), 15u);
    const uint16_t zero[36] = {};
    for (int set = 0; set < 2; ++set) {
        const auto faces = set == 0 ? m.expressionTargets : m.visemeTargets;
        const auto stripsA = set == 0 ? m.expressionStripA : m.visemeStripA;
        const auto stripsB = set == 0 ? m.expressionStripB : m.visemeStripB;
        const int n = static_cast<int>(faces.size());
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(faces[i].count, set == 0 ? expressionCounts[i] : visemeCounts[i]) << set << " " << i;
            // Sized for the larger set; with the visemes only the first 15 weights are passed on
            // as counted.
            uint16_t w[36] = {};
            w[i] = 256;
            JTPCApplyMorphTargets(area.Get(), faces, stripsA, stripsB, n, w, kOne, 0);
            // Lids are spared for expression targets 32 to 34 only. A viseme with the same index
            // has no such exception.
            ExpectMoved(Expected(faces[i], set == 0 && i >= 32 && i <= 34), set == 0 ? "expression" : "viseme", i);
            // Strip A moves under visemes 6, 8, 11 and 13 only, every point.
            const bool stripMoves = set == 1 && (i == 6 || i == 8 || i == 11 || i == 13);
            int moved = 0;
            for (int j = 0; j < kJTPCTeethPointCount; ++j) {
                moved += !Same(area->arrays.mouthStripAPoints[j], restStripA[j]);
            }
            EXPECT_EQ(moved, stripMoves ? 18 : 0) << "strip A, set " << set << ", target " << i;
            if (stripMoves) {
                // Each point goes back by its fractions of the strip's box.
                ZTFixed maxX = restStripA[0].x, minX = maxX, maxY = restStripA[0].y, minY = maxY;
                for (const _JTPCPoint3& q : restStripA) {
                    maxX = std::max(maxX, q.x);
                    minX = std::min(minX, q.x);
                    maxY = std::max(maxY, q.y);
                    minY = std::min(minY, q.y);
                }
                const JTPCStripTargetEntry& e = stripsA[i];
                ASSERT_EQ(e.count, 18);
                for (int j = 0; j < e.count; ++j) {
                    // Records are matched to strip points through the index list, so their order
                    // need not be that of the strip.
                    const int p = e.points[j];
                    EXPECT_EQ(area->arrays.mouthStripAPoints[p].x,
                              restStripA[p].x - ZTFixMul(e.records[j].x, maxX - minX))
                        << "viseme target " << i << ", strip point " << p;
                    EXPECT_EQ(area->arrays.mouthStripAPoints[p].y,
                              restStripA[p].y - ZTFixMul(e.records[j].y, maxY - minY))
                        << "viseme target " << i << ", strip point " << p;
                }
            }
            // The zero application takes it all back.
            JTPCApplyMorphTargets(area.Get(), faces, stripsA, stripsB, n, zero, kOne, 0);
            EXPECT_EQ(std::memcmp(rest, area->arrays.vertices, sizeof rest), 0) << set << " " << i;
            EXPECT_EQ(std::memcmp(restStripA, area->arrays.mouthStripAPoints, sizeof restStripA), 0);
        }
    }
}

TEST_F(FittedFace, TargetsAdd)
{
    const JTPCFaceModel& m = JTPCGetBuiltInFaceModel();
    // In the last pair one target spares the lids and the other does not, so sparing has to be
    // decided target by target and not once for the whole application.
    const int pairs[][2] = {{0, 1}, {11, 24}, {16, 17}, {32, 35}};
    for (const auto& pr : pairs) {
        uint16_t w[36] = {};
        w[pr[0]] = w[pr[1]] = 256;
        JTPCApplyMorphTargets(area.Get(), m.expressionTargets, m.expressionStripA, m.expressionStripB, 36, w, kOne, 0);
        auto d = Expected(m.expressionTargets[pr[0]], pr[0] >= 32 && pr[0] <= 34);
        const auto e = Expected(m.expressionTargets[pr[1]], pr[1] >= 32 && pr[1] <= 34);
        // Raw sums can be compared exactly because each target's offsets are rounded before they
        // are added together.
        for (int v = 0; v < kJTPCFaceVertexCount; ++v) {
            d[v].x += e[v].x;
            d[v].y += e[v].y;
        }
        ExpectMoved(d, "pair with", pr[1]);
    }
}

}  // namespace
