/*
 * Moves, scales and turns pieces of the mesh in place, with no record for an undo, so repeated
 * edits build up. The part routines look up a point array by id and transform it whole, while the
 * group routines pick face vertices through an index list. After its vertices, a group edit
 * updates the stored boxes, and for the face and the mouth it passes the same edit on to the
 * strips through the part routines. Later scales and turns use the stored centres, so the boxes
 * have to keep pace with the vertices.
 */
#include "morph/JTPCTransform.h"

#include <cassert>
#include <cstdint>

#include "model/JTPCCore.h"
#include "model/JTPCMeshSpace.h"
#include "model/JTPCRecords.h"
#include "model/generated/JTPCLandmarks.h"
#include "ZTFixed.h"

using ZT::internal::JTPCTurn;
using ZT::internal::WrapAddFix;
using ZT::internal::WrapSubFix;

namespace {

using JTPCLandmarks::kGroupFace;
using JTPCLandmarks::kGroupMouth;
// The face the relative moves are measured against.
constexpr ZTFixed kReferenceFaceWidth = ZTDoubleToFix(365.7577);   // 23970297
constexpr ZTFixed kReferenceFaceHeight = ZTDoubleToFix(414.0155);  // 27132920
using JTPCLandmarks::kChin;
using JTPCLandmarks::kFaceLeft;
using JTPCLandmarks::kFaceRight;
using JTPCLandmarks::kHeadTop;

// Returns null for an id outside the range or a part without points, and the callers then do
// nothing. The table is indexed from the face's id, although the range check starts at the
// surround mesh.
_JTPCMeshPart* PointPart(_JTPCWorkingArea* area, int id) noexcept
{
    if (id < JTPC_PART_SURROUND || id > JTPC_PART_LASH_B) return nullptr;
    _JTPCMeshPart* part = area->meshPartTable[id - JTPC_PART_FACE];
    return part && part->points ? part : nullptr;
}

// A group without an index list counts as absent, so its box is left untouched as well.
_JTPCFeatureGroup* Group(_JTPCWorkingArea* area, int group) noexcept
{
    if (group < 0 || group >= kJTPCFeatureGroupCount) return nullptr;
    _JTPCFeatureGroup* g = &area->arrays.featureGroups[group];
    return g->indices ? g : nullptr;
}

// Calls f on every face vertex of the group.
template <class F>
void ForEachVertex(_JTPCWorkingArea* area, const _JTPCFeatureGroup& g, F f)
{
    // A vertex listed twice would be edited twice, so a group's list should name each vertex once.
    for (int32_t i = 0; i < g.count; ++i) {
        const uint16_t v = g.indices[i];
        if (v < kJTPCFaceVertexCount) f(area->arrays.vertices[v]);
    }
}

// Example: v = 130 about a centre of 100 at scale 1.5 gives 100 + 30 x 1.5 = 145. The centre
// itself stays fixed at any scale.
ZTFixed ScaleAbout(ZTFixed v, ZTFixed centre, ZTFixed scale) noexcept
{
    return WrapAddFix(centre, ZTFixMul(WrapSubFix(v, centre), scale));
}

// The two mouth strips, upper first, as the mouth drags them along.
constexpr int kStrips[2] = {JTPC_PART_MOUTH_STRIP_B, JTPC_PART_MOUTH_STRIP_A};

bool DragsStrips(int group) noexcept { return group == kGroupFace || group == kGroupMouth; }

}  // namespace

namespace ZT::internal {

// Masking the unsigned form also handles negative counts: -64 becomes 192, the same direction
// reached the other way round, and 300 becomes 44.
JTPCTurn JTPCTurnOf(int steps) noexcept
{
    // A turn repeats every 256 steps; the sine and cosine tables answer only
    // -512 to 512 and would give 0 for both beyond, collapsing every point
    // onto the centre.
    const int n = static_cast<int>(static_cast<uint32_t>(steps) & 0xFFu);
    return {ZTFixCos(ZTIntToFix(n)), ZTFixSin(ZTIntToFix(n))};
}

// Both offsets are taken before x is overwritten, since the new y needs the old x. A quarter turn
// with cosine 0 and sine 1 about the origin takes (10, 0) to (0, -10).
void JTPCTurnPoint(ZTFixed& x, ZTFixed& y, ZTFixed cx, ZTFixed cy, JTPCTurn turn) noexcept
{
    const ZTFixed dx = WrapSubFix(x, cx);
    const ZTFixed dy = WrapSubFix(y, cy);
    x = WrapAddFix(cx, WrapAddFix(ZTFixMul(dx, turn.cosine), ZTFixMul(dy, turn.sine)));
    y = WrapAddFix(WrapSubFix(cy, ZTFixMul(dx, turn.sine)), ZTFixMul(dy, turn.cosine));
}

}  // namespace ZT::internal

void JTPCMovePointPart(_JTPCWorkingArea* area, int id, ZTFixed dx, ZTFixed dy)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    JTPCMovePointPart3D(area, id, dx, dy, 0);
}

void JTPCMovePointPart3D(_JTPCWorkingArea* area, int id, ZTFixed dx, ZTFixed dy, ZTFixed dz)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    _JTPCMeshPart* part = PointPart(area, id);
    if (!part) return;
    for (int i = 0; i < part->pointCount; ++i) {
        _JTPCPoint3& p = part->points[i];
        p.x = WrapAddFix(p.x, dx);
        p.y = WrapAddFix(p.y, dy);
        p.z = WrapAddFix(p.z, dz);
    }
}

void JTPCScalePointPart(_JTPCWorkingArea* area, int id, ZTFixed sx, ZTFixed sy, ZTFixed cx, ZTFixed cy)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    _JTPCMeshPart* part = PointPart(area, id);
    if (!part) return;
    for (int i = 0; i < part->pointCount; ++i) {
        _JTPCPoint3& p = part->points[i];
        p.x = ScaleAbout(p.x, cx, sx);
        p.y = ScaleAbout(p.y, cy, sy);
    }
}

void JTPCScalePointPart3D(_JTPCWorkingArea* area, int id, ZTFixed sx, ZTFixed sy, ZTFixed sz, ZTFixed cx, ZTFixed cy,
                          ZTFixed cz)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    _JTPCMeshPart* part = PointPart(area, id);
    if (!part) return;
    for (int i = 0; i < part->pointCount; ++i) {
        _JTPCPoint3& p = part->points[i];
        p.x = ScaleAbout(p.x, cx, sx);
        p.y = ScaleAbout(p.y, cy, sy);
        p.z = ScaleAbout(p.z, cz, sz);
    }
}

void JTPCRotatePointPart(_JTPCWorkingArea* area, int id, int angle, ZTFixed cx, ZTFixed cy)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    _JTPCMeshPart* part = PointPart(area, id);
    if (!part) return;
    const JTPCTurn turn = ZT::internal::JTPCTurnOf(angle);
    for (int i = 0; i < part->pointCount; ++i) {
        _JTPCPoint3& p = part->points[i];
        ZT::internal::JTPCTurnPoint(p.x, p.y, cx, cy, turn);
    }
}

void JTPCMoveGroup(_JTPCWorkingArea* area, int group, ZTFixed dx, ZTFixed dy, int relative)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    _JTPCFeatureGroup* g = Group(area, group);
    if (!g) return;
    if (relative) {
        const _JTPCPoint3* v = area->arrays.vertices;
        // Measured before any vertex moves, because the group may contain these landmarks.
        const ZTFixed width = WrapSubFix(v[kFaceRight].x, v[kFaceLeft].x);
        const ZTFixed height = WrapSubFix(v[kHeadTop].y, v[kChin].y);
        // A face half as wide as the reference halves dx. The scaled dx and dy replace the
        // arguments, so the vertices, the stored centre and the strips below all get the same
        // step.
        dx = ZTFixMul(dx, ZTFixDiv(width, kReferenceFaceWidth));
        dy = ZTFixMul(dy, ZTFixDiv(height, kReferenceFaceHeight));
    }
    ForEachVertex(area, *g, [&](_JTPCPoint3& p) {
        p.x = WrapAddFix(p.x, dx);
        p.y = WrapAddFix(p.y, dy);
    });
    // Moving the whole face makes the stored boxes of the other groups stale too, hence the full
    // recompute. For a single group the shape is unchanged, so shifting its centre is enough.
    if (group == kGroupFace) {
        ZT::internal::JTPCComputeGroupBoxes(area);
    } else {
        g->centreX = WrapAddFix(g->centreX, dx);
        g->centreY = WrapAddFix(g->centreY, dy);
    }
    if (DragsStrips(group)) {
        for (int id : kStrips) JTPCMovePointPart(area, id, dx, dy);
    }
}

void JTPCScaleGroup(_JTPCWorkingArea* area, int group, ZTFixed sx, ZTFixed sy)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    _JTPCFeatureGroup* g = Group(area, group);
    if (!g) return;
    const ZTFixed cx = g->centreX;
    const ZTFixed cy = g->centreY;
    ForEachVertex(area, *g, [&](_JTPCPoint3& p) {
        p.x = ScaleAbout(p.x, cx, sx);
        p.y = ScaleAbout(p.y, cy, sy);
    });
    if (group == kGroupFace) {
        ZT::internal::JTPCComputeGroupBoxes(area);
        // g points into the area's own group array, so it reads the centre the recompute has just
        // written; the recompute has to come first.
        JTPCScalePointPart(area, JTPC_PART_SURROUND, sx, sy, g->centreX, g->centreY);
    } else {
        // The centre is the fixed point of the scale and needs no update. A half width of 20 at sx
        // = 1.5 becomes 30.
        g->halfWidth = ZTFixMul(g->halfWidth, sx);
        g->halfHeight = ZTFixMul(g->halfHeight, sy);
    }
    if (DragsStrips(group)) {
        // Read after the box update, so a whole-face edit uses the mouth's new centre, while a
        // mouth scale leaves that centre as it was.
        const _JTPCFeatureGroup& mouth = area->arrays.featureGroups[kGroupMouth];
        for (int id : kStrips) JTPCScalePointPart(area, id, sx, sy, mouth.centreX, mouth.centreY);
    }
}

void JTPCRotateGroup(_JTPCWorkingArea* area, int group, int angle)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    _JTPCFeatureGroup* g = Group(area, group);
    if (!g) return;
    const JTPCTurn turn = ZT::internal::JTPCTurnOf(angle);
    const ZTFixed cx = g->centreX;
    const ZTFixed cy = g->centreY;
    // Gathers the largest offsets to the right of and above the centre after the turn. Vertices at
    // (10, 0) and (-10, 0) from the centre go to (0, -10) and (0, 10) in a quarter turn, so the
    // half extents become 0 and 10.
    ZTFixed reachX = 0;
    ZTFixed reachY = 0;
    ForEachVertex(area, *g, [&](_JTPCPoint3& p) {
        ZT::internal::JTPCTurnPoint(p.x, p.y, cx, cy, turn);
        const ZTFixed ox = WrapSubFix(p.x, cx);
        const ZTFixed oy = WrapSubFix(p.y, cy);
        if (ox > reachX) reachX = ox;
        if (oy > reachY) reachY = oy;
    });
    // The whole face does not use the gathered reach, as the recompute renews its box. The
    // surround mesh then turns by the same angle to stay with the face.
    if (group == kGroupFace) {
        ZT::internal::JTPCComputeGroupBoxes(area);
        JTPCRotatePointPart(area, JTPC_PART_SURROUND, angle, g->centreX, g->centreY);
    } else {
        g->halfWidth = reachX;
        g->halfHeight = reachY;
    }
    if (DragsStrips(group)) {
        const _JTPCFeatureGroup& mouth = area->arrays.featureGroups[kGroupMouth];
        for (int id : kStrips) JTPCRotatePointPart(area, id, angle, mouth.centreX, mouth.centreY);
    }
}
