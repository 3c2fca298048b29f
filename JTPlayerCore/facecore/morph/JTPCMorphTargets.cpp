/*
 * Deforms the face mesh and the two mouth strips in two layers, blended offset targets and
 * weighted bone movements. An apply call takes the stored deltas back out of the points, zeroes
 * them, gathers the new displacements in them and leaves the points moved by the result. The face
 * has a separate delta array per layer, but both layers share the strip deltas and store them with
 * opposite signs. A caller that goes from one layer to the other must clear the deltas in between,
 * or the second undo moves the strips the wrong way.
 */
#include "morph/JTPCMorphTargets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "model/JTPCMeshSpace.h"

using ZT::internal::WrapAddFix;
using ZT::internal::WrapSubFix;

namespace {

constexpr int kWholeFace = 8;
// Also the highest table index TurnOf asks for: with |n| at most 127, both |n| and 127 - |n| stay
// within 0 to 127.
constexpr int kStepLimit = 127;
// Equal to kStepLimit, so a value of 0 means -127 steps and 254 means +127.
constexpr int kNeutral = 127;
constexpr int kBoneParts = 2;
constexpr int kFirstLidTarget = 32;
constexpr int kLastLidTarget = 34;
// Divisor that makes a weight word of 256 count as 1.0; a word of 128 gives 128.0 / 256.0 = 0.5.
constexpr ZTFixed kBy256 = ZTIntToFix(256);
// Starting values for a box search. They give a true box only while coordinates lie within -1000
// to 1000, since the first point has to replace both ends.
constexpr ZTFixed kBoxStartMax = ZTDoubleToFix(-1000.0);
constexpr ZTFixed kBoxStartMin = ZTDoubleToFix(1000.0);

// A 16-bit word as 16.16, shifted in unsigned arithmetic.
constexpr ZTFixed WordToFix(uint32_t w) noexcept { return static_cast<ZTFixed>(w << 16); }

ZTFixed Twice(ZTFixed v) noexcept { return WrapAddFix(v, v); }

// ZTFixMul(v, w), which is v itself when w is 1.0 (most list weights and
// template weights are), at the cost of a compare.
ZTFixed MulWeight(ZTFixed v, ZTFixed w) noexcept { return w == ZTFIX_ONE ? v : ZTFixMul(v, w); }

void AddXY(_JTPCPoint3& p, const _JTPCPoint3& d) noexcept
{
    p.x = WrapAddFix(p.x, d.x);
    p.y = WrapAddFix(p.y, d.y);
}
void SubXY(_JTPCPoint3& p, const _JTPCPoint3& d) noexcept
{
    p.x = WrapSubFix(p.x, d.x);
    p.y = WrapSubFix(p.y, d.y);
}
void Add3(_JTPCPoint3& p, const _JTPCPoint3& d) noexcept
{
    p.x = WrapAddFix(p.x, d.x);
    p.y = WrapAddFix(p.y, d.y);
    p.z = WrapAddFix(p.z, d.z);
}
void Sub3(_JTPCPoint3& p, const _JTPCPoint3& d) noexcept
{
    p.x = WrapSubFix(p.x, d.x);
    p.y = WrapSubFix(p.y, d.y);
    p.z = WrapSubFix(p.z, d.z);
}

int ClampStep(int n) noexcept { return std::clamp(n, -kStepLimit, kStepLimit); }

// The cast turns a negative index into a very large one, so the single compare rejects both ends.
// An index past a short table reads as 0.
ZTFixed TableEntry(const JTPCFaceModel& model, int i) noexcept
{
    return static_cast<std::size_t>(i) < model.boneStepTable.size() ? model.boneStepTable[i] : 0;
}

struct StepTurn {
    ZTFixed cosine;
    ZTFixed sine;
};

// One table serves both functions: the cosine is read from the front and the sine from the back.
// For n = -27 the cosine is entry 27 and the sine is minus entry 100.
StepTurn TurnOf(const JTPCFaceModel& model, int n) noexcept
{
    n = ClampStep(n);
    const int m = n < 0 ? -n : n;
    const ZTFixed s = TableEntry(model, kStepLimit - m);
    return {TableEntry(model, m), n < 0 ? WrapSubFix(0, s) : s};
}

// The double modulo maps negative t into 0 to 2 as well, and lets callers pass a bone value index
// directly: 7 gives 1, the X axis. With a positive sine, x swings towards z about Y, y towards z
// about X, and x towards y about Z.
_JTPCPoint3 Turn(const _JTPCPoint3& r, int t, StepTurn k) noexcept
{
    const ZTFixed c = k.cosine, s = k.sine;
    switch (((t % 3) + 3) % 3) {
    case 0:  // Y
        return {WrapSubFix(ZTFixMul(r.x, c), ZTFixMul(r.z, s)), r.y, WrapAddFix(ZTFixMul(r.z, c), ZTFixMul(r.x, s))};
    case 1:  // X
        return {r.x, WrapSubFix(ZTFixMul(r.y, c), ZTFixMul(r.z, s)), WrapAddFix(ZTFixMul(r.z, c), ZTFixMul(r.y, s))};
    default:  // Z
        return {WrapSubFix(ZTFixMul(r.x, c), ZTFixMul(r.y, s)), WrapAddFix(ZTFixMul(r.y, c), ZTFixMul(r.x, s)), r.z};
    }
}

// The pivot the bones turn about: the head pivot set back by the depth
// offset.
_JTPCPoint3 Pivot(const _JTPCWorkingArea* area, ZTFixed depthOffset) noexcept
{
    return {area->headPivotX, area->headPivotY, WrapAddFix(depthOffset, area->headPivotZ)};
}

// (turned rest - rest) of one point about the pivot.
_JTPCPoint3 TurnDisplacement(const _JTPCPoint3& rest, const _JTPCPoint3& pivot, int t, StepTurn k) noexcept
{
    const _JTPCPoint3 r = {WrapSubFix(rest.x, pivot.x), WrapSubFix(rest.y, pivot.y), WrapSubFix(rest.z, pivot.z)};
    const _JTPCPoint3 q = Turn(r, t, k);
    // Taking the rest point off again leaves a pure displacement, which can be weighted and summed
    // with those of other turns.
    return {WrapSubFix(WrapAddFix(pivot.x, q.x), rest.x), WrapSubFix(WrapAddFix(pivot.y, q.y), rest.y),
            WrapSubFix(WrapAddFix(pivot.z, q.z), rest.z)};
}

// Writes to delta alone; the strip's points stay put until the caller adds the delta to them.
// Turning starts from the rest points, so the current pose has no influence.
void RotateStrip(_JTPCWorkingArea* area, const _JTPCPoint3* rest, _JTPCPoint3* delta, int t, int n, ZTFixed depthOffset,
                 ZTFixed weight, const JTPCFaceModel& model) noexcept
{
    const StepTurn k = TurnOf(model, n);
    const _JTPCPoint3 pivot = Pivot(area, depthOffset);
    for (int j = 0; j < kJTPCTeethPointCount; ++j) {
        const _JTPCPoint3 d = TurnDisplacement(rest[j], pivot, t, k);
        Add3(delta[j], {ZTFixMul(d.x, weight), ZTFixMul(d.y, weight), ZTFixMul(d.z, weight)});
    }
}

// Marks the 52 eyelid vertices, which targets 32 to 34 leave alone.
std::array<bool, kJTPCFaceVertexCount> LidVertices(const JTPCFaceModel& model) noexcept
{
    std::array<bool, kJTPCFaceVertexCount> lid{};
    for (const auto& list : {model.upperLidA, model.lowerLidA, model.upperLidB, model.lowerLidB}) {
        for (uint16_t v : list) {
            if (v < kJTPCFaceVertexCount) lid[v] = true;
        }
    }
    return lid;
}

// Moves a strip by its records: the point goes back by the displacement,
// which its delta keeps for the undo.
void ApplyStrip(_JTPCPoint3* points, _JTPCPoint3* delta, std::span<const JTPCStripTargetEntry> table, int count,
                const uint16_t* weights, ZTFixed weight, int mute) noexcept
{
    // The box is measured before the first record moves a point, so that each target is scaled by
    // the same strip size, whatever its place in the table.
    ZTFixed maxX = kBoxStartMax, maxY = kBoxStartMax, minX = kBoxStartMin, minY = kBoxStartMin;
    for (int j = 0; j < kJTPCTeethPointCount; ++j) {
        maxX = std::max(maxX, points[j].x);
        maxY = std::max(maxY, points[j].y);
        minX = std::min(minX, points[j].x);
        minY = std::min(minY, points[j].y);
    }
    const ZTFixed width = WrapSubFix(maxX, minX);
    const ZTFixed height = WrapSubFix(maxY, minY);
    // The strip table may be shorter than the face table that limited count, so it needs its own
    // cut.
    const int n = std::min(count, static_cast<int>(table.size()));
    for (int i = 0; i < n; ++i) {
        if (weights[i] == 0 || (mute && JTPCIsMutedTarget(i))) continue;
        const JTPCStripTargetEntry& e = table[i];
        if (!e.records || !e.points) continue;
        // Example: a template weight of 1.0 and a word of 128 give v = 0.5. A record x of 0.25 on
        // a strip 40 wide then gives dx = 0.5 x 10 = 5, so the point goes 5 back and its delta
        // grows by 5.
        const ZTFixed v = ZTFixDiv(ZTFixMul(weight, WordToFix(weights[i])), kBy256);
        for (int j = 0; j < e.count; ++j) {
            const uint16_t p = e.points[j];
            if (p >= kJTPCTeethPointCount) continue;
            const ZTFixed dx = ZTFixMul(v, ZTFixMul(e.records[j].x, width));
            const ZTFixed dy = ZTFixMul(v, ZTFixMul(e.records[j].y, height));
            points[p].x = WrapSubFix(points[p].x, dx);
            points[p].y = WrapSubFix(points[p].y, dy);
            // Kept under the point it moved, and added, so that the undo
            // restores every point even when two targets move the same one.
            delta[p].x = WrapAddFix(delta[p].x, dx);
            delta[p].y = WrapAddFix(delta[p].y, dy);
        }
    }
}

// The depth offset of the bones' pivot: half the rest mesh's depth range
// (both ends starting at 0), towards the back, as floats.
ZTFixed DepthOffset(const _JTPCPoint3* rest) noexcept
{
    // Because both ends start at 0, a mesh with z from 10 to 60 has a range of 60, not 50, and an
    // offset of -30.
    float zmin = 0.0f, zmax = 0.0f;
    for (int i = 0; i < kJTPCFaceVertexCount; ++i) {
        const float z = static_cast<float>(rest[i].z) / 65536.0f;
        zmin = std::min(zmin, z);
        zmax = std::max(zmax, z);
    }
    const float u = -(zmax - zmin) / 2.0f;
    const float scaled = u * 65536.0f;
    // Rounds to the nearest unit with halves going away from zero. Negative values are rounded by
    // magnitude, since floor alone would treat the two signs differently: -2.5 becomes -3, just as
    // 2.5 becomes 3.
    return static_cast<ZTFixed>(scaled >= 0.0f ? std::floor(scaled + 0.5f) : -std::floor(-scaled + 0.5f));
}

// A borrowed view of one bone's vertex list: indices and weights run in parallel and belong to the
// area.
struct BonePart {
    const uint16_t* indices;
    const ZTFixed* weights;
    int count;
};

BonePart PartOf(_JTPCWorkingArea* area, int k) noexcept
{
    _JTPCAreaArrays& a = area->arrays;
    // The area's own arrays, whatever the list pointers hold; a count the
    // player wrote directly is cut to the arrays' capacity.
    if (k == 0)
        return {a.styleList1Index, a.styleList1Value, std::min<int>(area->styleList1.count, kJTPCStyleList1Capacity)};
    // Any k other than 0 lands here, so callers must keep k to 0 or 1, as JTPCApplyBones does with
    // kBoneParts.
    return {a.styleList2Index, a.styleList2Value, std::min<int>(area->styleList2.count, kJTPCStyleList2Capacity)};
}

}  // namespace

int JTPCIsMutedTarget(int index)
{
    for (int m : kJTPCMutedTargets) {
        if (m == index) return 1;
    }
    return 0;
}

// Leaves the points where they are, so a displacement already applied stays in the mesh and can no
// longer be taken back by the next apply call.
void JTPCClearTargetDeltas(_JTPCWorkingArea* area)
{
    _JTPCAreaArrays& a = area->arrays;
    std::memset(a.faceTargetDelta, 0, sizeof a.faceTargetDelta);
    std::memset(a.mouthStripADelta, 0, sizeof a.mouthStripADelta);
    std::memset(a.mouthStripBDelta, 0, sizeof a.mouthStripBDelta);
}

int JTPCApplyMorphTargets(_JTPCWorkingArea* area, std::span<const JTPCFaceTargetEntry> faceTable,
                          std::span<const JTPCStripTargetEntry> stripATable,
                          std::span<const JTPCStripTargetEntry> stripBTable, int count, const uint16_t* weights,
                          ZTFixed weight, int mute, const JTPCFaceModel& model)
{
    _JTPCAreaArrays& a = area->arrays;
    _JTPCPoint3* delta = a.faceTargetDelta;
    // The undo needs the old deltas, so it must come before the clear below. Target deltas have no
    // z part, hence the x and y forms.
    for (int i = 0; i < kJTPCFaceVertexCount; ++i) SubXY(a.vertices[i], delta[i]);
    for (int j = 0; j < kJTPCTeethPointCount; ++j) {
        // Added rather than subtracted, because ApplyStrip moves the points by the negative of
        // what it stores.
        AddXY(a.mouthStripAPoints[j], a.mouthStripADelta[j]);
        AddXY(a.mouthStripBPoints[j], a.mouthStripBDelta[j]);
    }
    JTPCClearTargetDeltas(area);
    if (!weights) return 1;
    count = std::clamp(count, 0, static_cast<int>(faceTable.size()));

    // The sizes as they stand now, one pair per group.
    ZTFixed groupWidth[kJTPCFeatureGroupCount], groupHeight[kJTPCFeatureGroupCount];
    // The template weight is folded into the sizes once here, so the record loop need not apply it
    // again. A half width of 50 at weight 0.5 gives 0.5 x 100 = 50. The feature group boxes are
    // used as stored; nothing here recomputes them after the undo.
    for (int g = 0; g < kJTPCFeatureGroupCount; ++g) {
        groupWidth[g] = ZTFixMul(weight, Twice(a.featureGroups[g].halfWidth));
        groupHeight[g] = ZTFixMul(weight, Twice(a.featureGroups[g].halfHeight));
    }
    const ZTFixed M = groupWidth[kWholeFace];
    const ZTFixed O = groupHeight[kWholeFace];

    // The lid table is built only when one of these targets has a weight, which spares the common
    // case the walk through four lists.
    bool needLids = false;
    for (int i = kFirstLidTarget; i <= kLastLidTarget && i < count; ++i) needLids = needLids || weights[i] != 0;
    std::array<bool, kJTPCFaceVertexCount> lid{};
    if (needLids) lid = LidVertices(model);

    for (int i = 0; i < count; ++i) {
        if (weights[i] == 0 || (mute && JTPCIsMutedTarget(i))) continue;
        const JTPCFaceTargetEntry& e = faceTable[i];
        if (!e.records || !e.points) continue;
        // A word of 64 gives 0.25 and one of 384 gives 1.5, so weights above 256 exaggerate a
        // target instead of being cut.
        const ZTFixed u = ZTFixDiv(WordToFix(weights[i]), kBy256);
        const bool skipLids = i >= kFirstLidTarget && i <= kLastLidTarget;
        for (int j = 0; j < e.count; ++j) {
            const uint16_t v = e.points[j];
            if (v >= kJTPCFaceVertexCount || (skipLids && lid[v])) continue;
            const JTPCFaceOffsetRecord& r = e.records[j];
            // A group number out of range falls back to the whole face, which keeps the size
            // lookup inside its arrays.
            const int g = r.group < kJTPCFeatureGroupCount ? r.group : kWholeFace;
            // Example: with u = 0.5, xFace 0.25 on a scaled face width of 100 gives 12.5, and
            // xGroup 0.5 on a scaled group width of 40 gives 10, so x grows by 22.5. Sums gather
            // in the delta, so several targets may move the same vertex.
            delta[v].x = WrapAddFix(delta[v].x, WrapAddFix(ZTFixMul(ZTFixMul(u, r.xFace), M),
                                                           ZTFixMul(ZTFixMul(u, r.xGroup), groupWidth[g])));
            delta[v].y = WrapAddFix(delta[v].y, WrapAddFix(ZTFixMul(ZTFixMul(u, r.yFace), O),
                                                           ZTFixMul(ZTFixMul(u, r.yGroup), groupHeight[g])));
        }
    }
    for (int i = 0; i < kJTPCFaceVertexCount; ++i) AddXY(a.vertices[i], delta[i]);

    // ApplyStrip moves the points and records the deltas in one go, so no adding pass follows for
    // the strips. Their boxes are measured on points already freed of the last displacement by the
    // undo above.
    ApplyStrip(a.mouthStripAPoints, a.mouthStripADelta, stripATable, count, weights, weight, mute);
    ApplyStrip(a.mouthStripBPoints, a.mouthStripBDelta, stripBTable, count, weights, weight, mute);
    return 1;
}

// As with the target deltas, the points keep their present displacement. Zeroing the strip arrays
// also ends the other layer's claim on them.
void JTPCClearBoneDeltas(_JTPCWorkingArea* area)
{
    _JTPCAreaArrays& a = area->arrays;
    std::memset(a.boneDelta, 0, sizeof a.boneDelta);
    std::memset(a.mouthStripADelta, 0, sizeof a.mouthStripADelta);
    std::memset(a.mouthStripBDelta, 0, sizeof a.mouthStripBDelta);
}

int JTPCApplyBones(_JTPCWorkingArea* area, const void* /*unused*/, int partCount, const uint16_t* values,
                   ZTFixed weight, const JTPCFaceModel& model)
{
    _JTPCAreaArrays& a = area->arrays;
    // Bone deltas carry the same sign as the movement and include z, so the undo is a full
    // subtraction, and it must run before the deltas are cleared.
    for (int i = 0; i < kJTPCFaceVertexCount; ++i) Sub3(a.vertices[i], a.boneDelta[i]);
    for (int j = 0; j < kJTPCTeethPointCount; ++j) {
        Sub3(a.mouthStripAPoints[j], a.mouthStripADelta[j]);
        Sub3(a.mouthStripBPoints[j], a.mouthStripBDelta[j]);
    }
    const _JTPCPoint3* rest = a.baseVertices;
    const ZTFixed depthOffset = DepthOffset(rest);
    JTPCClearBoneDeltas(area);

    // A null values pointer gives no parts, so the call only undoes the last pose. Otherwise
    // values must hold six words for each part used.
    const int parts = values ? std::clamp(partCount, 0, kBoneParts) : 0;
    for (int k = 0; k < parts; ++k) {
        const BonePart part = PartOf(area, k);
        // t is both the index of the value and the axis: 0 to 2 for part 0, and 6 to 8 for part 1,
        // which Turn reduces modulo 3 to the same Y, X, Z order.
        for (int t = 6 * k; t < 6 * k + 3; ++t) {
            int n = values[t];
            // Skipping neutral is more than a saving: step 0 would read its cosine and sine from
            // the table's two ends instead of using a fixed 1 and 0.
            if (n == kNeutral) continue;
            // Only the upper end needs a cut, since an unsigned word cannot give less than -127. A
            // value of 255 would be 128 steps and becomes 127.
            n = std::min(n - kNeutral, kStepLimit);
            const StepTurn turn = TurnOf(model, n);
            const _JTPCPoint3 pivot = Pivot(area, depthOffset);
            for (int e = 0; e < part.count; ++e) {
                const uint16_t p = part.indices[e];
                const ZTFixed w = part.weights[e];
                // A weight of 0 would add 0.
                if (p >= kJTPCFaceVertexCount || w == 0) continue;
                // Each axis turns the rest position, not the result of the axis before it. The
                // three displacements are summed, so this is not a chained rotation.
                const _JTPCPoint3 d = TurnDisplacement(rest[p], pivot, t, turn);
                // A displacement of 8 with list weight 0.5 and overall weight 0.5 adds 2.
                Add3(a.boneDelta[p], {MulWeight(MulWeight(d.x, w), weight), MulWeight(MulWeight(d.y, w), weight),
                                      MulWeight(MulWeight(d.z, w), weight)});
            }
            if (k == 1) {
                JTPCRotateStripA(area, t, n, depthOffset, weight, model);
            } else {
                JTPCRotateStripB(area, t, n, depthOffset, weight, model);
            }
        }
        // A value below neutral survives the unsigned shift: 126 - 127 wraps to 0xFFFFFFFF, which
        // shifts to 0xFFFF0000, or -1.0 in 16.16.
        const ZTFixed dx = WordToFix(values[6 * k + 3] - kNeutral);
        const ZTFixed dy = WordToFix(values[6 * k + 4] - kNeutral);
        const ZTFixed dz = WordToFix(values[6 * k + 5] - kNeutral);
        // Values at rest would add 0 everywhere.
        if (dx == 0 && dy == 0 && dz == 0) continue;
        for (int e = 0; e < part.count; ++e) {
            const uint16_t p = part.indices[e];
            if (p >= kJTPCFaceVertexCount) continue;
            const ZTFixed w = part.weights[e];
            Add3(a.boneDelta[p], {ZTFixMul(ZTFixMul(dx, w), weight), ZTFixMul(ZTFixMul(dy, w), weight),
                                  ZTFixMul(ZTFixMul(dz, w), weight)});
        }
        _JTPCPoint3* riding = k == 1 ? a.mouthStripADelta : a.mouthStripBDelta;
        const _JTPCPoint3 move = {ZTFixMul(dx, weight), ZTFixMul(dy, weight), ZTFixMul(dz, weight)};
        for (int j = 0; j < kJTPCTeethPointCount; ++j) Add3(riding[j], move);
    }

    // Added once after both parts, because a vertex may be in both lists and its delta then holds
    // the sum of the two.
    for (int i = 0; i < kJTPCFaceVertexCount; ++i) Add3(a.vertices[i], a.boneDelta[i]);
    for (int j = 0; j < kJTPCTeethPointCount; ++j) {
        Add3(a.mouthStripAPoints[j], a.mouthStripADelta[j]);
        Add3(a.mouthStripBPoints[j], a.mouthStripBDelta[j]);
    }
    return 1;
}

ZTFixed JTPCStepCos(int n, const JTPCFaceModel& model) { return TurnOf(model, n).cosine; }

ZTFixed JTPCStepSin(int n, const JTPCFaceModel& model) { return TurnOf(model, n).sine; }

// Turn returns a new point by value before anything is stored, which is why source and destination
// may be the same. The turn is about the origin, so the caller removes any pivot first.
void JTPCRotateStep(const _JTPCPoint3* source, _JTPCPoint3* destination, int t, int n, const JTPCFaceModel& model)
{
    *destination = Turn(*source, t, TurnOf(model, n));
}

// Only the delta changes here. The strip's points follow when JTPCApplyBones adds the deltas at
// its end, so a direct caller has to add them itself.
void JTPCRotateStripA(_JTPCWorkingArea* area, int t, int n, ZTFixed depthOffset, ZTFixed weight,
                      const JTPCFaceModel& model)
{
    RotateStrip(area, area->arrays.mouthStripABase, area->arrays.mouthStripADelta, t, n, depthOffset, weight, model);
}

void JTPCRotateStripB(_JTPCWorkingArea* area, int t, int n, ZTFixed depthOffset, ZTFixed weight,
                      const JTPCFaceModel& model)
{
    RotateStrip(area, area->arrays.mouthStripBBase, area->arrays.mouthStripBDelta, t, n, depthOffset, weight, model);
}
