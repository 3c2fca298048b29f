/*
 * Checks the routines that move, scale and turn either a numbered point part or a feature group of
 * a working area. The fixture puts simple coordinates into every point array and then computes the
 * group boxes, which give the group routines their centres. Each group test takes a snapshot,
 * calls one routine and works out the expected points from the snapshot, comparing raw values
 * exactly. What must stay put is checked as well: other parts, other vertices, the strips or the
 * surround. Refused ids are tested by comparing the whole area byte for byte.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "InitialisedArea.h"
#include "model/JTPCCore.h"
#include "model/JTPCRecords.h"
#include "morph/JTPCTransform.h"
#include "ZTTestFix.h"

namespace {

// An initialised area whose points sit on whole mesh units, so that moves,
// scales by 2 or 1/2 and quarter turns are exact and can be worked out here.
class TransformFixture : public ::testing::Test {
protected:
    // Starts every test from the same known points, written over those of the initialised area.
    void SetUp() override
    {
        ASSERT_EQ(area.Result(), 0);
        _JTPCAreaArrays& a = area->arrays;
        // The vertices form a grid 17 wide, x from -8 to 8 and y from -9 to 9, with the index as
        // z. Vertex 20, for example, is at (3 - 8, 1 - 9, 20) = (-5, -8, 20), so a z that was
        // changed or mixed up is noticed.
        for (int i = 0; i < 315; ++i) a.vertices[i] = {FixTrunc(i % 17 - 8), FixTrunc(i / 17 - 9), FixTrunc(i)};
        for (int i = 0; i < 136; ++i) a.surroundPoints[i] = {FixTrunc(i % 5), FixTrunc(-i), FixTrunc(1)};
        for (int i = 0; i < 18; ++i) {
            a.mouthStripAPoints[i] = {FixTrunc(i), FixTrunc(2), FixTrunc(3)};
            a.mouthStripBPoints[i] = {FixTrunc(-i), FixTrunc(4), FixTrunc(5)};
        }
        for (int i = 0; i < 30; ++i) {
            a.lashAPoints[i] = {FixTrunc(i), FixTrunc(6), 0};
            a.lashBPoints[i] = {FixTrunc(6), FixTrunc(i), 0};
        }
        // The points were overwritten directly, so the boxes still describe the old ones. Without
        // this call the group routines would work about stale centres.
        ZT::internal::JTPCComputeGroupBoxes(area.Get());
    }

    // A copy of the vertices, strips and surround as they are now.
    struct Snapshot {
        // The vectors own their copies, so a snapshot keeps its values while the routines under
        // test change the area.
        std::vector<_JTPCPoint3> vertices, surround, stripA, stripB;
        std::vector<_JTPCFeatureGroup> groups;
    };
    // The braces fill the members in their order of declaration: vertices, surround, strip A,
    // strip B, groups. The lash points are not part of it.
    Snapshot Take() const
    {
        const _JTPCAreaArrays& a = area->arrays;
        return {{a.vertices, a.vertices + 315},
                {a.surroundPoints, a.surroundPoints + 136},
                {a.mouthStripAPoints, a.mouthStripAPoints + 18},
                {a.mouthStripBPoints, a.mouthStripBPoints + 18},
                {a.featureGroups, a.featureGroups + 11}};
    }
    // Refers to the live group, so it shows the state after the latest call. Values from before a
    // call have to come from a Snapshot.
    const _JTPCFeatureGroup& Group(int g) const { return area->arrays.featureGroups[g]; }
    // Turns the group's index list into one flag per vertex, so that a test can walk all 315
    // vertices and decide for each whether it should have changed.
    std::vector<bool> InGroup(int g) const
    {
        std::vector<bool> in(315, false);
        const _JTPCFeatureGroup& group = Group(g);
        for (int i = 0; i < group.count; ++i) in[group.indices[i]] = true;
        return in;
    }

    InitialisedArea area;
};

bool Same(const _JTPCPoint3& p, const _JTPCPoint3& q) { return p.x == q.x && p.y == q.y && p.z == q.z; }

// The length comes from a alone, so b must point to at least as many points. An empty a counts as
// equal.
bool AllSame(const std::vector<_JTPCPoint3>& a, const _JTPCPoint3* b)
{
    for (size_t i = 0; i < a.size(); ++i) {
        if (!Same(a[i], b[i])) return false;
    }
    return true;
}

TEST_F(TransformFixture, PartRoutinesRefuseIdsOutside101To105)
{
    // Copies the whole area, not just the points, so that a refused call which touched a box or
    // other state would fail too.
    const std::vector<unsigned char> before(area.Bytes(), area.Bytes() + area.Size());
    // Includes the neighbours of the valid range, 100 and 106, besides zero, a negative and a
    // large id. The arguments below would visibly change a part if an id were let through.
    for (int id : {100, 106, 107, 109, 0, -1, 1000}) {
        JTPCMovePointPart(area.Get(), id, FixTrunc(1), FixTrunc(1));
        JTPCMovePointPart3D(area.Get(), id, FixTrunc(1), FixTrunc(1), FixTrunc(1));
        JTPCScalePointPart(area.Get(), id, FixTrunc(2), FixTrunc(2), 0, 0);
        JTPCScalePointPart3D(area.Get(), id, FixTrunc(2), FixTrunc(2), FixTrunc(2), 0, 0, 0);
        JTPCRotatePointPart(area.Get(), id, 64, 0, 0);
    }
    EXPECT_TRUE(std::equal(before.begin(), before.end(), area.Bytes()));
}

TEST_F(TransformFixture, PartRoutinesMoveScaleAndTurnEveryPointOfThePart)
{
    const struct {
        int id;
        _JTPCPoint3* points;
        int count;
    } parts[] = {
        {101, area->arrays.surroundPoints, 136}, {102, area->arrays.mouthStripAPoints, 18},
        {103, area->arrays.mouthStripBPoints, 18}, {104, area->arrays.lashAPoints, 30},
        {105, area->arrays.lashBPoints, 30},
    };
    // Putting every point of every part at (10, 20, 30) lets one expected point serve a whole
    // part.
    for (const auto& part : parts) {
        for (int i = 0; i < part.count; ++i) part.points[i] = {FixTrunc(10), FixTrunc(20), FixTrunc(30)};
    }
    // Scaling keeps the centre: about (4, 8) the offset (6, 12) times (2, 0.5) is (12, 6), which
    // gives (16, 14). In z, -1 about 10 turns 30 into 10 - 20 = -10. A full turn has 256 steps, so
    // 64 is a quarter and 64 + 5 x 256 ends in the same place. The lambdas capture nothing, which
    // lets them convert to the plain function pointer.
    const struct {
        const char* name;
        void (*apply)(_JTPCWorkingArea*, int);
        _JTPCPoint3 expected;
    } cases[] = {
        {"move (1.5, -2)", [](_JTPCWorkingArea* a, int id) { JTPCMovePointPart(a, id, FixTrunc(1.5), FixTrunc(-2)); },
         {FixTrunc(11.5), FixTrunc(18), FixTrunc(30)}},
        {"move (1, 2, -3)",
         [](_JTPCWorkingArea* a, int id) { JTPCMovePointPart3D(a, id, FixTrunc(1), FixTrunc(2), FixTrunc(-3)); },
         {FixTrunc(11), FixTrunc(22), FixTrunc(27)}},
        {"scale (2, 0.5) about (4, 8)",
         [](_JTPCWorkingArea* a, int id) { JTPCScalePointPart(a, id, FixTrunc(2), FixTrunc(0.5), FixTrunc(4), FixTrunc(8)); },
         {FixTrunc(16), FixTrunc(14), FixTrunc(30)}},
        {"scale (2, 0.5, -1) about (4, 8, 10)",
         [](_JTPCWorkingArea* a, int id) {
             JTPCScalePointPart3D(a, id, FixTrunc(2), FixTrunc(0.5), FixTrunc(-1), FixTrunc(4), FixTrunc(8), FixTrunc(10));
         },
         {FixTrunc(16), FixTrunc(14), FixTrunc(-10)}},
        // (6, 12) from the centre turns clockwise to (12, -6).
        {"turn by 64 steps about (4, 8)",
         [](_JTPCWorkingArea* a, int id) { JTPCRotatePointPart(a, id, 64, FixTrunc(4), FixTrunc(8)); },
         {FixTrunc(16), FixTrunc(2), FixTrunc(30)}},
        {"turn by -64 steps", [](_JTPCWorkingArea* a, int id) { JTPCRotatePointPart(a, id, -64, FixTrunc(4), FixTrunc(8)); },
         {FixTrunc(-8), FixTrunc(14), FixTrunc(30)}},
        {"turn by 64 + 5 x 256 steps",
         [](_JTPCWorkingArea* a, int id) { JTPCRotatePointPart(a, id, 64 + 5 * 256, FixTrunc(4), FixTrunc(8)); },
         {FixTrunc(16), FixTrunc(2), FixTrunc(30)}},
        {"turn by 128 steps", [](_JTPCWorkingArea* a, int id) { JTPCRotatePointPart(a, id, 128, FixTrunc(4), FixTrunc(8)); },
         {FixTrunc(-2), FixTrunc(-4), FixTrunc(30)}},
    };
    for (const auto& c : cases) {
        for (const auto& part : parts) {
            // Copied before the call for all five parts; the one being changed is left out of the
            // comparison further down.
            std::vector<std::vector<_JTPCPoint3>> others;
            for (const auto& other : parts) others.emplace_back(other.points, other.points + other.count);
            c.apply(area.Get(), part.id);
            for (int i = 0; i < part.count; ++i) {
                EXPECT_TRUE(Same(part.points[i], c.expected)) << c.name << ", part " << part.id << ", point " << i;
            }
            for (size_t k = 0; k < 5; ++k) {
                if (parts[k].id != part.id) {
                    EXPECT_TRUE(AllSame(others[k], parts[k].points)) << c.name;
                }
            }
            // Puts the part back to its starting point, since the next case expects (10, 20, 30)
            // again.
            for (int i = 0; i < part.count; ++i) part.points[i] = {FixTrunc(10), FixTrunc(20), FixTrunc(30)};
        }
    }
}

TEST_F(TransformFixture, GroupRoutinesRefuseGroupsOutside0To10)
{
    const std::vector<unsigned char> before(area.Bytes(), area.Bytes() + area.Size());
    // 101 is a valid part id but not a group, so the group routines must refuse it instead of
    // passing it on to a part.
    for (int g : {11, -1, 101, 1000}) {
        JTPCMoveGroup(area.Get(), g, FixTrunc(1), FixTrunc(1), 0);
        JTPCScaleGroup(area.Get(), g, FixTrunc(2), FixTrunc(2));
        JTPCRotateGroup(area.Get(), g, 64);
    }
    EXPECT_TRUE(std::equal(before.begin(), before.end(), area.Bytes()));
}

TEST_F(TransformFixture, MovingAGroupMovesItsVerticesAndCentre)
{
    const Snapshot before = Take();
    const std::vector<bool> in = InGroup(3);
    // The last argument 0 makes the move absolute, in mesh units; with 1 it is measured against
    // the reference face.
    JTPCMoveGroup(area.Get(), 3, FixTrunc(1.5), FixTrunc(-2), 0);
    for (int i = 0; i < 315; ++i) {
        const _JTPCPoint3 expected = in[i] ? _JTPCPoint3{before.vertices[i].x + FixTrunc(1.5),
                                                         before.vertices[i].y + FixTrunc(-2), before.vertices[i].z}
                                           : before.vertices[i];
        EXPECT_TRUE(Same(area->arrays.vertices[i], expected)) << "vertex " << i;
    }
    // The box is carried along with the vertices: its centre shifts by the same amount while its
    // half sizes stay.
    EXPECT_EQ(Group(3).centreX, before.groups[3].centreX + FixTrunc(1.5));
    EXPECT_EQ(Group(3).centreY, before.groups[3].centreY + FixTrunc(-2));
    EXPECT_EQ(Group(3).halfWidth, before.groups[3].halfWidth);
    EXPECT_EQ(Group(3).halfHeight, before.groups[3].halfHeight);
    EXPECT_EQ(Group(8).centreX, before.groups[8].centreX) << "only the group's own box moves";
    EXPECT_TRUE(AllSame(before.stripA, area->arrays.mouthStripAPoints));
    EXPECT_TRUE(AllSame(before.stripB, area->arrays.mouthStripBPoints));
}

// On a face exactly as wide and high as the reference face a relative move
// of 1.0 is exactly 1.0; on one twice as wide it is 2.0 in x.
TEST_F(TransformFixture, RelativeMovesAreMeasuredAgainstTheReferenceFace)
{
    // The moved distance is the given one times the face's size over the reference size. Twice the
    // width turns 1 into 2 in x, and half the height turns 1 into 0.5 in y.
    const struct {
        const char* name;
        ZTFixed width, height;
        ZTFixed dx, dy;
        ZTFixed movedX, movedY;
    } cases[] = {
        {"reference face", 23970297, 27132920, FixTrunc(1), 0, FixTrunc(1), 0},
        {"reference face, y", 23970297, 27132920, 0, FixTrunc(-1), 0, FixTrunc(-1)},
        {"twice as wide, half as high", 2 * 23970297, 27132920 / 2, FixTrunc(1), FixTrunc(1), FixTrunc(2), FixTrunc(0.5)},
    };
    for (const auto& c : cases) {
        _JTPCAreaArrays& a = area->arrays;
        // The width is laid out between vertices 19 and 21 and the height between 18 and 17. These
        // four coordinates are set anew for each case because the case before has moved them; the
        // other vertices keep their earlier moves.
        a.vertices[19].x = 0;
        a.vertices[21].x = c.width;
        a.vertices[18].y = 0;
        a.vertices[17].y = c.height;
        ZT::internal::JTPCComputeGroupBoxes(area.Get());
        // Taken after the sizes are set and the boxes recomputed, so that the differences below
        // come from the move alone.
        const Snapshot before = Take();
        JTPCMoveGroup(area.Get(), 8, c.dx, c.dy, 1);
        // Group 8 is the whole face, so all 315 vertices are expected to move, without a
        // membership test.
        for (int i = 0; i < 315; ++i) {
            EXPECT_EQ(a.vertices[i].x, before.vertices[i].x + c.movedX) << c.name << ", vertex " << i;
            EXPECT_EQ(a.vertices[i].y, before.vertices[i].y + c.movedY) << c.name << ", vertex " << i;
        }
        for (int i = 0; i < 18; ++i) {
            EXPECT_EQ(a.mouthStripAPoints[i].x, before.stripA[i].x + c.movedX) << c.name << ", lower teeth " << i;
            EXPECT_EQ(a.mouthStripBPoints[i].y, before.stripB[i].y + c.movedY) << c.name << ", upper teeth " << i;
        }
        EXPECT_TRUE(AllSame(before.surround, a.surroundPoints)) << c.name << ": the surround stays";
        // Group 8 recomputes every box, so every group's centre follows.
        EXPECT_EQ(Group(3).centreX, before.groups[3].centreX + c.movedX) << c.name;
        EXPECT_EQ(Group(5).centreY, before.groups[5].centreY + c.movedY) << c.name;
    }
}

TEST_F(TransformFixture, MovingTheMouthDragsBothStrips)
{
    const Snapshot before = Take();
    // Group 4 takes the strips along although their points are not vertices. A move of group 3
    // leaves them where they are.
    JTPCMoveGroup(area.Get(), 4, FixTrunc(3), FixTrunc(1), 0);
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(area->arrays.mouthStripAPoints[i].x, before.stripA[i].x + FixTrunc(3)) << i;
        EXPECT_EQ(area->arrays.mouthStripBPoints[i].y, before.stripB[i].y + FixTrunc(1)) << i;
    }
    EXPECT_EQ(Group(4).centreX, before.groups[4].centreX + FixTrunc(3));
}

TEST_F(TransformFixture, ScalingAGroupScalesAboutItsCentre)
{
    const Snapshot before = Take();
    const std::vector<bool> in = InGroup(3);
    const ZTFixed cx = before.groups[3].centreX;
    JTPCScaleGroup(area.Get(), 3, FixTrunc(2), FixTrunc(1));
    for (int i = 0; i < 315; ++i) {
        // Only x is scaled, so a vertex at cx + 3 goes to cx + 6 and one at cx stays. Vertices
        // outside the group keep their place.
        const ZTFixed x = in[i] ? cx + 2 * (before.vertices[i].x - cx) : before.vertices[i].x;
        EXPECT_EQ(area->arrays.vertices[i].x, x) << "vertex " << i;
        EXPECT_EQ(area->arrays.vertices[i].y, before.vertices[i].y) << "vertex " << i;
    }
    EXPECT_EQ(Group(3).halfWidth, 2 * before.groups[3].halfWidth) << "the half width doubles";
    EXPECT_EQ(Group(3).halfHeight, before.groups[3].halfHeight);
    EXPECT_EQ(Group(3).centreX, cx) << "the centre stays";
    EXPECT_EQ(Group(3).centreY, before.groups[3].centreY);
    EXPECT_TRUE(AllSame(before.stripA, area->arrays.mouthStripAPoints)) << "the strips stay";
    EXPECT_TRUE(AllSame(before.stripB, area->arrays.mouthStripBPoints));
    EXPECT_TRUE(AllSame(before.surround, area->arrays.surroundPoints));
}

TEST_F(TransformFixture, ScalingTheWholeFaceTakesTheSurroundAndTheStrips)
{
    const Snapshot before = Take();
    JTPCScaleGroup(area.Get(), 8, FixTrunc(2), FixTrunc(0.5));
    // The whole face, scaled about its own centre, keeps that centre.
    const ZTFixed cx = before.groups[8].centreX, cy = before.groups[8].centreY;
    // Read after the call, so these show that recomputing the boxes gives back the old centre. The
    // points below are then worked out about it.
    EXPECT_EQ(Group(8).centreX, cx);
    EXPECT_EQ(Group(8).centreY, cy);
    for (int i = 0; i < 315; ++i) {
        EXPECT_EQ(area->arrays.vertices[i].x, cx + 2 * (before.vertices[i].x - cx)) << i;
        // The halving is exact: the points are on whole units, so the offsets are far coarser than
        // one raw unit and leave no remainder.
        EXPECT_EQ(area->arrays.vertices[i].y, cy + (before.vertices[i].y - cy) / 2) << i;
    }
    // The surround belongs to no group's vertices, but it scales about the same face centre as
    // they do.
    for (int i = 0; i < 136; ++i) {
        EXPECT_EQ(area->arrays.surroundPoints[i].x, cx + 2 * (before.surround[i].x - cx)) << i;
        EXPECT_EQ(area->arrays.surroundPoints[i].y, cy + (before.surround[i].y - cy) / 2) << i;
    }
    // The strips scale about the mouth's recomputed centre.
    const ZTFixed mx = Group(4).centreX, my = Group(4).centreY;
    // mx and my come from the live group, not from the snapshot. The mouth's centre has itself
    // moved with the face, and the strips are scaled about its new place.
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(area->arrays.mouthStripAPoints[i].x, mx + 2 * (before.stripA[i].x - mx)) << i;
        EXPECT_EQ(area->arrays.mouthStripBPoints[i].y, my + (before.stripB[i].y - my) / 2) << i;
    }
}

// A quarter turn: an offset (dx, dy) from the centre becomes (dy, -dx).
TEST_F(TransformFixture, TurningTheMouthTurnsItAndBothStripsAboutItsCentre)
{
    const Snapshot before = Take();
    const std::vector<bool> in = InGroup(4);
    const ZTFixed cx = before.groups[4].centreX, cy = before.groups[4].centreY;
    JTPCRotateGroup(area.Get(), 4, 64);
    // These collect the largest turned offsets in the positive direction. Starting from 0, they
    // ignore the negative ones.
    ZTFixed reachX = 0, reachY = 0;
    for (int i = 0; i < 315; ++i) {
        _JTPCPoint3 expected = before.vertices[i];
        if (in[i]) {
            const ZTFixed dx = before.vertices[i].x - cx, dy = before.vertices[i].y - cy;
            // With cx = cy = 0, a vertex at (3, 1) goes to (1, -3), a clockwise quarter turn.
            expected.x = cx + dy;
            expected.y = cy - dx;
            reachX = std::max(reachX, dy);
            reachY = std::max(reachY, -dx);
        }
        EXPECT_TRUE(Same(area->arrays.vertices[i], expected)) << "vertex " << i;
    }
    // Both strips turn about the mouth's centre from before the call, the same one as the
    // vertices, so the teeth keep their place within the mouth.
    for (int i = 0; i < 18; ++i) {
        const ZTFixed dx = before.stripA[i].x - cx, dy = before.stripA[i].y - cy;
        EXPECT_EQ(area->arrays.mouthStripAPoints[i].x, cx + dy) << i;
        EXPECT_EQ(area->arrays.mouthStripAPoints[i].y, cy - dx) << i;
        const ZTFixed ux = before.stripB[i].x - cx, uy = before.stripB[i].y - cy;
        EXPECT_EQ(area->arrays.mouthStripBPoints[i].x, cx + uy) << i;
        EXPECT_EQ(area->arrays.mouthStripBPoints[i].y, cy - ux) << i;
    }
    // The turn leaves the centre alone, while the half sizes are measured again from the turned
    // vertices.
    EXPECT_EQ(Group(4).centreX, cx);
    EXPECT_EQ(Group(4).centreY, cy);
    EXPECT_EQ(Group(4).halfWidth, reachX) << "the largest turned x offset";
    EXPECT_EQ(Group(4).halfHeight, reachY) << "the largest turned y offset";
    EXPECT_TRUE(AllSame(before.surround, area->arrays.surroundPoints));
}

TEST_F(TransformFixture, TurningTheWholeFaceTurnsTheSurroundAboutItsCentre)
{
    const Snapshot before = Take();
    JTPCRotateGroup(area.Get(), 8, 64);
    // The centre is taken from the snapshot, since the boxes have been recomputed by now.
    const ZTFixed cx = before.groups[8].centreX, cy = before.groups[8].centreY;
    for (int i = 0; i < 136; ++i) {
        const ZTFixed dx = before.surround[i].x - cx, dy = before.surround[i].y - cy;
        EXPECT_EQ(area->arrays.surroundPoints[i].x, cx + dy) << i;
        EXPECT_EQ(area->arrays.surroundPoints[i].y, cy - dx) << i;
    }
    // The boxes are recomputed: the face's box turns with it.
    EXPECT_EQ(Group(8).halfWidth, before.groups[8].halfHeight);
    EXPECT_EQ(Group(8).halfHeight, before.groups[8].halfWidth);
}

// A turn by a step count past two whole turns (a channel value of several
// hundred) turns by its angle instead of collapsing the group on its centre.
TEST_F(TransformFixture, LongStepCountsTurnByTheirAngle)
{
    InitialisedArea other;
    // Only the vertices are copied, which is all the boxes and the comparison need here. With the
    // boxes recomputed from them, group 2 has the same centre in both areas.
    std::memcpy(other->arrays.vertices, area->arrays.vertices, sizeof area->arrays.vertices);
    ZT::internal::JTPCComputeGroupBoxes(other.Get());
    // 3 x 256 + 7 = 775 steps are three whole turns and 7 steps, so both areas must end up the
    // same to the raw unit.
    JTPCRotateGroup(area.Get(), 2, 3 * 256 + 7);
    JTPCRotateGroup(other.Get(), 2, 7);
    for (int i = 0; i < 315; ++i) EXPECT_TRUE(Same(area->arrays.vertices[i], other->arrays.vertices[i])) << i;
    // The negative direction: -1000 + 4 x 256 = 24 steps. Both areas already carry the first turn,
    // so this comparison builds on the one above.
    JTPCRotateGroup(area.Get(), 2, -1000);
    JTPCRotateGroup(other.Get(), 2, -1000 + 4 * 256);
    for (int i = 0; i < 315; ++i) EXPECT_TRUE(Same(area->arrays.vertices[i], other->arrays.vertices[i])) << i;
}

}  // namespace
