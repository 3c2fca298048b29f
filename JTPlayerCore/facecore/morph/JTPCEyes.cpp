/*
 * Closes the eyelids of the face mesh and makes the lash strips follow, and computes texture
 * coordinates for lashes and eyeballs. Data runs from lid vertices to lash roots, from the roots'
 * displacement to the tips, and then through a curl that is gathered in a delta array and added to
 * the tips. Lids must be closed before the lashes follow, because the curl in JTPCFollowEyelids is
 * measured from how far the roots still have to travel. Vertices, lash points and deltas in the
 * working area are changed in place, so repeated calls build on each other unless the deltas are
 * cleared and the points restored. Small line and rotation helpers complete the set.
 */
#include "morph/JTPCEyes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "model/JTPCMeshSpace.h"

using ZT::internal::WrapAddFix;
using ZT::internal::WrapSubFix;

namespace {

constexpr int kLidPairs = 13;
constexpr int kOutline = 15;
constexpr int kUpperLidMiddle = 8;  // the outline entry in the middle of the upper lid
constexpr int kGroupsPerStrip = 3;
constexpr float kFullCurl = 139.0f;  // degrees at full closure
constexpr float kBrowStart = -9999.9f;
constexpr ZTFixed kBy255 = ZTIntToFix(255);
constexpr ZTFixed kHalf = 0x8000;
constexpr ZTFixed kLayerSpan = ZTDoubleToFix(0.15);  // 9830
constexpr float kPi = 3.14159265358979323846f;

// A float holds 24 significant bits, so values beyond 256.0 in size can lose their lowest
// fixed-point bits.
float ToFloat(ZTFixed v) noexcept { return static_cast<float>(v) / 65536.0f; }

// A float in mesh units back to 16.16, halves away from zero; a value that
// is not finite, or beyond the 16.16 range, becomes 0 rather than undefined.
ZTFixed FromFloat(float v) noexcept
{
    const float scaled = v * 65536.0f;
    // 2147483520 is the largest float below 2^31; the limit 2147483647 would itself round up to
    // 2^31, which no longer fits the cast.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 2147483520.0f) return 0;
    return static_cast<ZTFixed>(scaled >= 0.0f ? std::floor(scaled + 0.5f) : -std::floor(-scaled + 0.5f));
}

_JTPCPoint3 Diff(const _JTPCPoint3& a, const _JTPCPoint3& b) noexcept
{
    return {WrapSubFix(a.x, b.x), WrapSubFix(a.y, b.y), WrapSubFix(a.z, b.z)};
}

// One eye with its lash strip.
struct Eye {
    // Entries match by position: upper[i] closes onto lower[i], and outline[i] carries roots[i]
    // and tips[i]. The spans and pointers refer to the model and the area, so an Eye must not
    // outlive them.
    std::span<const uint16_t> upper, lower, outline, opening, brow, roots, tips;
    _JTPCPoint3* lash;
    _JTPCPoint3* lashDelta;
    // Copied when the Eye is built; a later change of the channel sum does not reach it.
    ZTFixed closure;
    int firstCurlGroup;
};

// Eye A works with lash strip B and the first three curl groups. JTPCClearContourDeltas and
// JTPCContourCoords use the same crossed pairing, so it has to change in all of them or in none.
Eye EyeA(_JTPCWorkingArea* area, const JTPCFaceModel& m) noexcept
{
    return {m.upperLidA,
            m.lowerLidA,
            m.outlineA,
            m.restOpeningA,
            m.browPointsA,
            m.lashRootsB,
            m.lashTipsB,
            area->arrays.lashBPoints,
            area->arrays.lashBDelta,
            area->channelSum0,
            0};
}

// The counterpart: lash strip A and curl groups 3 to 5.
Eye EyeB(_JTPCWorkingArea* area, const JTPCFaceModel& m) noexcept
{
    return {m.upperLidB,
            m.lowerLidB,
            m.outlineB,
            m.restOpeningB,
            m.browPointsB,
            m.lashRootsA,
            m.lashTipsA,
            area->arrays.lashAPoints,
            area->arrays.lashADelta,
            area->channelSum1,
            kGroupsPerStrip};
}

// Indices from the model are tested with these two before they address an array; a bad one is
// skipped and the rest of its list still counts.
bool InFace(uint16_t v) noexcept { return v < kJTPCFaceVertexCount; }
bool InLash(uint16_t p) noexcept { return p < kJTPCLashPointCount; }

// Moves each upper lid vertex towards its lower partner by closure / 255. With closure 127.5, an
// upper y of 10 and a lower y of 4 give 7. The share is not limited here, so a closure above 255
// would carry the upper lid past the lower one.
void CloseEye(_JTPCWorkingArea* area, const Eye& e) noexcept
{
    _JTPCPoint3* v = area->arrays.vertices;
    const ZTFixed f = ZTFixDiv(e.closure, kBy255);
    // The search looks for the greatest y and the greatest z separately, so they may come from
    // different brow vertices. Without a usable brow vertex browY stays at -9999.9 and lower lids
    // above that keep their depth.
    float browY = kBrowStart, browZ = kBrowStart;
    for (uint16_t b : e.brow) {
        if (!InFace(b)) continue;
        browY = std::max(browY, ToFloat(v[b].y));
        browZ = std::max(browZ, ToFloat(v[b].z));
    }
    const int n = static_cast<int>(std::min({e.upper.size(), e.lower.size(), std::size_t{kLidPairs}}));
    for (int i = 0; i < n; ++i) {
        const uint16_t ui = e.upper[i], li = e.lower[i];
        if (!InFace(ui) || !InFace(li)) continue;
        _JTPCPoint3& U = v[ui];
        _JTPCPoint3& L = v[li];
        // The lower lid is set one unit beyond the greatest brow depth, 12 becoming 13, before the
        // gap is taken, so the upper lid heads for the new depth. This happens even at closure 0.
        if (browY > ToFloat(L.y)) L.z = FromFloat(browZ + 1.0f);
        const _JTPCPoint3 gap = Diff(L, U);
        U = {WrapAddFix(U.x, ZTFixMul(gap.x, f)), WrapAddFix(U.y, ZTFixMul(gap.y, f)),
             WrapAddFix(U.z, ZTFixMul(gap.z, f))};
    }
}

// Puts the strip's roots on the outline and moves the tips as far; returns
// the displacement of the middle of the upper lid (entry 8) and, through
// keep, every displacement (x, y, z).
_JTPCPoint3 Attach(_JTPCWorkingArea* area, const Eye& e, bool withDepth, ZTFixed* keep) noexcept
{
    const _JTPCPoint3* v = area->arrays.vertices;
    // Stays zero if entry 8 is absent or skipped, which leaves JTPCFollowEyelids with a curl angle
    // of 0.
    _JTPCPoint3 middle = {0, 0, 0};
    const int n = static_cast<int>(std::min({e.outline.size(), e.roots.size(), e.tips.size(), std::size_t{kOutline}}));
    for (int i = 0; i < n; ++i) {
        const uint16_t o = e.outline[i], r = e.roots[i], t = e.tips[i];
        if (!InFace(o) || !InLash(r) || !InLash(t)) continue;
        // Has to be taken before the root is overwritten. Giving the tip the same displacement
        // keeps the lash's length and direction. On a second call with unmoved lids it is zero.
        _JTPCPoint3 d = Diff(v[o], e.lash[r]);
        // Without depth, root and tip both keep their own z.
        if (!withDepth) d.z = 0;
        e.lash[t] = {WrapAddFix(e.lash[t].x, d.x), WrapAddFix(e.lash[t].y, d.y), WrapAddFix(e.lash[t].z, d.z)};
        e.lash[r].x = v[o].x;
        e.lash[r].y = v[o].y;
        if (withDepth) e.lash[r].z = v[o].z;
        // Up to 15 entries of three values, so keep needs room for 45. Skipped entries leave their
        // three slots as they were.
        if (keep) {
            keep[3 * i] = d.x;
            keep[3 * i + 1] = d.y;
            keep[3 * i + 2] = d.z;
        }
        if (i == kUpperLidMiddle) middle = d;
    }
    return middle;
}

// The curl of one strip by its three groups, into its contour delta.
void Curl(const Eye& e, float degrees, const JTPCFaceModel& m) noexcept
{
    // Only the deltas change here, not the strip, so all groups rotate the same uncurled points
    // and their order does not matter. A point in several groups collects the sum of its weighted
    // moves.
    for (int g = e.firstCurlGroup; g < e.firstCurlGroup + kGroupsPerStrip; ++g) {
        if (static_cast<std::size_t>(g) >= m.curlGroups.size()) break;
        const JTPCCurlGroup& group = m.curlGroups[g];
        if (!InLash(group.pivot)) continue;
        const _JTPCPoint3 P = e.lash[group.pivot];
        for (const JTPCWeightedIndex& w : group.points) {
            if (!InLash(w.index)) continue;
            const _JTPCPoint3& point = e.lash[w.index];
            const _JTPCPoint3 r = Diff(point, P);
            _JTPCPoint3 q;
            // Axis 1 is X. An offset of (0, 1, 0) turned by 90 degrees becomes (0, 0, 1), a move
            // of (0, -1, 1); a weight of 0.5 adds (0, -0.5, 0.5) to the delta.
            JTPCRotateVectorDeg(&r, &q, 1, degrees);
            const _JTPCPoint3 move = Diff(q, r);  // P + r' - point
            _JTPCPoint3& d = e.lashDelta[w.index];
            d = {WrapAddFix(d.x, ZTFixMul(move.x, w.weight)), WrapAddFix(d.y, ZTFixMul(move.y, w.weight)),
                 WrapAddFix(d.z, ZTFixMul(move.z, w.weight))};
        }
    }
}

// Only tips take the delta, so the roots stay on the lid. The deltas are not reset afterwards:
// another curl without JTPCClearContourDeltas in between would add the old curl again.
void AddDeltaToTips(const Eye& e) noexcept
{
    for (uint16_t t : e.tips) {
        if (!InLash(t)) continue;
        e.lash[t] = {WrapAddFix(e.lash[t].x, e.lashDelta[t].x), WrapAddFix(e.lash[t].y, e.lashDelta[t].y),
                     WrapAddFix(e.lash[t].z, e.lashDelta[t].z)};
    }
}

// The curl angle of one eye: 139 degrees at full closure, times how far
// the middle of the upper lid moved against the rest opening. A closed rest
// eye has no opening to measure against and does not curl.
float CurlAngle(const _JTPCWorkingArea* area, const Eye& e, const _JTPCPoint3& middle) noexcept
{
    // The opening is the height between two vertices of the rest mesh, not of the animated one,
    // whose lids may already be closed.
    if (e.opening.size() < 2 || !InFace(e.opening[0]) || !InFace(e.opening[1])) return 0.0f;
    const _JTPCPoint3* rest = area->arrays.baseVertices;
    const float opening = std::fabs(ToFloat(rest[e.opening[0]].y) - ToFloat(rest[e.opening[1]].y));
    if (!(opening > 0.0f)) return 0.0f;
    // At closure 255, with the lid's middle moved by 6 against an opening of 8, this gives 139 x
    // 0.75 = 104.25 degrees.
    const float angle = (static_cast<float>(e.closure) / 65536.0f / 255.0f * kFullCurl)
                        * (std::fabs(ToFloat(middle.y)) / opening);
    return std::isfinite(angle) ? angle : 0.0f;
}

struct LayerFrame {
    ZTFixed offsetU, offsetV, scaleU, scaleV;
};

void LayerCoords(const _JTPCWorkingArea* area, const _JTPCPoint3* points, ZTFixed cx, ZTFixed cy, const LayerFrame& f,
                 _JTPCTexCoord* out) noexcept
{
    // Both radii are divisors, so the eyeball frame must be filled in before any layer coordinates
    // are computed.
    const ZTFixed rX = area->eyeballFrame[0], rY = area->eyeballFrame[1];
    for (int j = 0; j < kJTPCEyeballPointCount; ++j) {
        const ZTFixed du = ZTFixMul(ZTFixDiv(WrapSubFix(points[j].x, cx), rX), f.scaleU);
        // v runs against y, hence the subtraction below. With offsets 0.5 and scales 0.15, a point
        // one radius right of and above the centre gets u = 0.65 and v = 0.35.
        const ZTFixed dv = ZTFixMul(ZTFixDiv(WrapSubFix(points[j].y, cy), rY), f.scaleV);
        out[j] = {WrapAddFix(f.offsetU, du), WrapSubFix(WrapSubFix(ZTFIX_ONE, f.offsetV), dv)};
    }
}

// An eye's layer frame from its four header values (scale u, scale v,
// offset u, offset v).
LayerFrame FrameOf(const ZTFixed* h) noexcept
{
    // The header lists scales first, the struct offsets first. Header values 2.0, 1.0, 0.2 and 0
    // give offsets 0.4 and 0.5 and scales 0.075 and 0.15. A larger header scale thus covers less
    // of the texture; the two scales are divisors and must not be zero.
    return {WrapSubFix(kHalf, ZTFixMul(h[2], kHalf)), WrapSubFix(kHalf, ZTFixMul(h[3], kHalf)),
            ZTFixDiv(kLayerSpan, h[0]), ZTFixDiv(kLayerSpan, h[1])};
}

bool Selects(int mode, int eye) noexcept { return mode == eye || mode == JTPC_EYE_BOTH; }

// Answers 1 for a hit in b and 2 for a hit in a; b is searched first, so a vertex in both lists
// yields 1.
int FindIn(int vertex, std::span<const uint16_t> b, std::span<const uint16_t> a) noexcept
{
    if (std::find(b.begin(), b.end(), vertex) != b.end()) return 1;
    if (std::find(a.begin(), a.end(), vertex) != a.end()) return 2;
    return 0;
}

}  // namespace

// Forgets the lid gaps that JTPCCloseEyelidsLevel has stored, so its next call measures them
// afresh. Only outline vertices are reset, so an upper lid vertex has to be in the outline too for
// its gap to be dropped.
void JTPCClearLidDeltas(_JTPCWorkingArea* area, int mode, const JTPCFaceModel& model)
{
    for (int eye : {JTPC_EYE_A, JTPC_EYE_B}) {
        if (!Selects(mode, eye)) continue;
        for (uint16_t v : eye == JTPC_EYE_A ? model.outlineA : model.outlineB) {
            if (InFace(v)) area->arrays.lidDelta[v] = {0, 0, 0};
        }
    }
}

// Empties the curl that would otherwise pile up from call to call. Eye A clears strip B and eye B
// strip A, as in the pairing above.
void JTPCClearContourDeltas(_JTPCWorkingArea* area, int mode)
{
    if (Selects(mode, JTPC_EYE_A)) std::memset(area->arrays.lashBDelta, 0, sizeof area->arrays.lashBDelta);
    if (Selects(mode, JTPC_EYE_B)) std::memset(area->arrays.lashADelta, 0, sizeof area->arrays.lashADelta);
}

// Takes the closures from channelSum0 and channelSum1. The lids move in place, so two calls at
// half closure leave a quarter of the gap, not half.
void JTPCCloseEyelids(_JTPCWorkingArea* area, const JTPCFaceModel& model)
{
    CloseEye(area, EyeA(area, model));
    CloseEye(area, EyeB(area, model));
}

void JTPCFollowEyelids(_JTPCWorkingArea* area, const JTPCFaceModel& model)
{
    const Eye eyes[2] = {EyeA(area, model), EyeB(area, model)};
    float angle[2];
    // Attach has to run first and only once: its return value is the lid's travel that sets the
    // angle, and a second call would return zero.
    for (int k = 0; k < 2; ++k) angle[k] = CurlAngle(area, eyes[k], Attach(area, eyes[k], false, nullptr));
    // Runs on strips already moved to the lids, so pivots and points are at their new places.
    for (int k = 0; k < 2; ++k) Curl(eyes[k], angle[k], model);
    for (const Eye& e : eyes) AddDeltaToTips(e);
}

// Also matches the depth, unlike JTPCFollowEyelids, and records the displacements: row 0 for eye
// A, row 1 for eye B. No curl is applied.
int JTPCAttachContours(_JTPCWorkingArea* area, const JTPCFaceModel& model)
{
    Attach(area, EyeA(area, model), true, area->arrays.refBlock.lashDisplacement[0]);
    Attach(area, EyeB(area, model), true, area->arrays.refBlock.lashDisplacement[1]);
    return 1;
}

int JTPCContourCoords(_JTPCWorkingArea* area, const JTPCFaceModel& model)
{
    // With fewer than four tables the coordinates stay untouched, and the answer is still 1.
    if (model.lashCoords.size() < 4) return 1;
    // Header values 14 and 15 stretch the tips about the strip's centre by their reciprocals. With
    // 2.0 and a centre u of 0.5, a tip at 0.7 moves to 0.6. Both are divisors and must not be
    // zero.
    const ZTFixed a = ZTFixDiv(ZTFIX_ONE, area->headerValues[14]);
    const ZTFixed b = ZTFixDiv(ZTFIX_ONE, area->headerValues[15]);
    struct Strip {
        int front, back;  // the model's tables and the area's arrays
        int centreV;      // the table entry whose v is the centre's
        std::span<const uint16_t> roots, tips;
    };
    const Strip strips[2] = {{1, 3, 8, model.lashRootsB, model.lashTipsB},
                             {0, 2, 7, model.lashRootsA, model.lashTipsA}};
    for (const Strip& s : strips) {
        for (int side : {s.front, s.back}) {
            const auto table = model.lashCoords[side];
            // A table of full length makes every index that passes InLash readable, as well as the
            // centre entries below.
            if (table.size() < static_cast<std::size_t>(kJTPCLashPointCount)) continue;
            _JTPCTexCoord* out = area->arrays.lashCoords[side];
            const ZTFixed cu = table[1].u, cv = table[s.centreV].v;
            for (uint16_t t : s.tips) {
                if (!InLash(t)) continue;
                out[t] = {WrapAddFix(cu, ZTFixMul(WrapSubFix(table[t].u, cu), a)),
                          WrapAddFix(cv, ZTFixMul(WrapSubFix(table[t].v, cv), b))};
            }
            // Roots keep the model's coordinates unscaled. They come after the tips, so a point in
            // both lists ends up as a root.
            for (uint16_t r : s.roots) {
                if (InLash(r)) out[r] = {table[r].u, table[r].v};
            }
        }
    }
    return 1;
}

int JTPCEyeLayer2Coords(_JTPCWorkingArea* area)
{
    // The third layer's frame with unit scales and no offsets: u = 0.5 - 0
    // x 0.5 + ... x 0.15 / 1.0.
    const ZTFixed unit[4] = {ZTFIX_ONE, ZTFIX_ONE, 0, 0};
    const LayerFrame f = FrameOf(unit);
    // Entries 0 and 1 are the radii both eyeballs share; 2 and 4 are the centre of eyeball A, 3
    // and 5 that of eyeball B.
    const ZTFixed* frame = area->eyeballFrame;
    LayerCoords(area, area->arrays.eyeballBPoints, frame[3], frame[5], f, area->arrays.eyeLayerCoords[1]);
    LayerCoords(area, area->arrays.eyeballAPoints, frame[2], frame[4], f, area->arrays.eyeLayerCoords[0]);
    return 1;
}

int JTPCEyeLayer3Coords(_JTPCWorkingArea* area)
{
    const ZTFixed* frame = area->eyeballFrame;
    const ZTFixed* hv = area->headerValues;
    // Each eye has its own four header values, starting at 26 for A and at 32 for B; otherwise the
    // mapping is that of layer 2.
    LayerCoords(area, area->arrays.eyeballAPoints, frame[2], frame[4], FrameOf(hv + 26),
                area->arrays.eyeLayerCoords[2]);
    LayerCoords(area, area->arrays.eyeballBPoints, frame[3], frame[5], FrameOf(hv + 32),
                area->arrays.eyeLayerCoords[3]);
    return 1;
}

void JTPCCloseEyelidsLevel(_JTPCWorkingArea* area, uint16_t level, ZTFixed amount, int mode, const JTPCFaceModel& model)
{
    if (level == 0 || amount == 0) return;
    // The share of the gap to close, capped at 1 so the upper lid does not overshoot in a single
    // call. Level 51 with amount 0.5 gives 0.1.
    const ZTFixed d = std::min(ZTFIX_ONE, ZTFixDiv(ZTFixMul(ZTIntToFix(level), amount), kBy255));
    _JTPCPoint3* v = area->arrays.vertices;
    _JTPCPoint3* gaps = area->arrays.lidDelta;
    for (int eye : {JTPC_EYE_A, JTPC_EYE_B}) {
        if (!Selects(mode, eye)) continue;
        const Eye e = eye == JTPC_EYE_A ? EyeA(area, model) : EyeB(area, model);
        const int n = static_cast<int>(std::min({e.upper.size(), e.lower.size(), std::size_t{kLidPairs}}));
        for (int i = 0; i < n; ++i) {
            const uint16_t ui = e.upper[i], li = e.lower[i];
            if (!InFace(ui) || !InFace(li)) continue;
            _JTPCPoint3& g = gaps[ui];
            const _JTPCPoint3 gap = Diff(v[li], v[ui]);
            // The gap is kept from the first call, so repeated calls move by equal steps: a gap of
            // 8 at share 0.25 goes 2, 4, 6, 8, where a fresh gap each time would shrink the steps.
            // A zero component counts as not yet measured and is taken again.
            if (g.x == 0) g.x = gap.x;
            if (g.y == 0) g.y = gap.y;
            if (g.z == 0) g.z = gap.z;
            v[ui] = {WrapAddFix(v[ui].x, ZTFixMul(g.x, d)), WrapAddFix(v[ui].y, ZTFixMul(g.y, d)),
                     WrapAddFix(v[ui].z, ZTFixMul(g.z, d))};
        }
    }
}

void JTPCCurlContours(_JTPCWorkingArea* area, uint16_t level, ZTFixed amount, int mode, const JTPCFaceModel& model)
{
    if (mode != JTPC_EYE_A && mode != JTPC_EYE_B && mode != JTPC_EYE_BOTH) return;
    // For both eyes only eye B is examined, and its result decides for the two of them.
    const Eye last = mode == JTPC_EYE_A ? EyeA(area, model) : EyeB(area, model);
    // Entry 14 of the last eye examined already on its root: nothing to do.
    if (last.outline.size() >= kOutline && last.roots.size() >= kOutline) {
        const uint16_t o = last.outline[kOutline - 1], r = last.roots[kOutline - 1];
        // Depth is left out of the comparison because Attach below runs without it, so z may
        // differ even on an attached strip.
        if (InFace(o) && InLash(r) && area->arrays.vertices[o].x == last.lash[r].x
            && area->arrays.vertices[o].y == last.lash[r].y) {
            return;
        }
    }
    // Levels above 255 count as 255. Level 51 with amount 0.5 gives 27.8 x 0.5 = 13.9 degrees.
    const float degrees = static_cast<float>(amount) / 65536.0f
                          * (static_cast<float>(std::min<int>(level, 255)) * kFullCurl / 255.0f);
    for (int eye : {JTPC_EYE_A, JTPC_EYE_B}) {
        if (!Selects(mode, eye)) continue;
        const Eye e = eye == JTPC_EYE_A ? EyeA(area, model) : EyeB(area, model);
        // Needed even at an angle of zero: the roots have to sit on the lid whether or not the
        // tips curl.
        Attach(area, e, false, nullptr);
        if (degrees == 0.0f || !std::isfinite(degrees)) continue;
        Curl(e, degrees, model);
        AddDeltaToTips(e);
    }
}

void JTPCRotateVectorDeg(const _JTPCPoint3* vector, _JTPCPoint3* result, int axis, float degrees)
{
    const float a = degrees * kPi / 180.0f;
    const float s = std::sin(a), c = std::cos(a);
    // All inputs are read before the result is written, so result may point to the same vector.
    const float x = ToFloat(vector->x), y = ToFloat(vector->y), z = ToFloat(vector->z);
    float rx = x, ry = y, rz = z;
    // Adding 3 keeps negative axes in range, since % keeps the sign in C++: -1 becomes 2, which is
    // Z. Positive degrees turn x towards z about Y, y towards z about X, and x towards y about Z.
    switch (((axis % 3) + 3) % 3) {
    case 0:  // Y
        rx = x * c - z * s;
        rz = z * c + x * s;
        break;
    case 1:  // X
        ry = y * c - z * s;
        rz = z * c + y * s;
        break;
    default:  // Z
        rx = x * c - y * s;
        ry = y * c + x * s;
        break;
    }
    *result = {FromFloat(rx), FromFloat(ry), FromFloat(rz)};
}

// 1 means eye B, 2 means eye A and 0 neither.
int JTPCFindUpperLid(int vertex, const JTPCFaceModel& model)
{
    return FindIn(vertex, model.upperLidB, model.upperLidA);
}

int JTPCFindLowerLid(int vertex, const JTPCFaceModel& model)
{
    return FindIn(vertex, model.lowerLidB, model.lowerLidA);
}

int JTPCIsListedVertex(const int16_t* list, int vertex, int maxLength)
{
    if (!list) return 0;
    // The list ends at -1 or at maxLength, whichever comes first, and the length is tested before
    // the entry is read. In 4, 9, -1, 7 the 9 is found and the 7 is not; -1 itself is never found.
    for (int i = 0; i < maxLength && list[i] != -1; ++i) {
        if (list[i] == vertex) return 1;
    }
    return 0;
}

// Treats both pairs as endless lines, so the crossing may lie outside the segments. A (0, 0), B
// (2, 0), C (1, -1) and D (1, 1) give a denominator of 4, t = 0.5 and the point (1, 0).
void JTPCIntersectLines(ZTFixed ax, ZTFixed ay, ZTFixed bx, ZTFixed by, ZTFixed cx, ZTFixed cy, ZTFixed dx, ZTFixed dy,
                        ZTFixed* resultX, ZTFixed* resultY)
{
    const float Ax = ToFloat(ax), Ay = ToFloat(ay), Bx = ToFloat(bx), By = ToFloat(by);
    const float Cx = ToFloat(cx), Cy = ToFloat(cy), Dx = ToFloat(dx), Dy = ToFloat(dy);
    const float ux = Bx - Ax, uy = By - Ay, vx = Dx - Cx, vy = Dy - Cy;
    const float denominator = ux * vy - uy * vx;
    // Parallel lines, or a pair whose two points coincide, have no single crossing; C is the
    // answer then.
    if (denominator == 0.0f) {
        *resultX = cx;
        *resultY = cy;
        return;
    }
    // A + t (B - A) on the line through C and D.
    const float t = ((Cx - Ax) * vy - (Cy - Ay) * vx) / denominator;
    *resultX = FromFloat(Ax + t * ux);
    *resultY = FromFloat(Ay + t * uy);
}

// Turns B about A by the angle between AB and AC, keeping B's distance from A. With A (0, 0), B
// (2, 0) and C (0, 5) the angle is 90 degrees and the result (0, 2).
void JTPCRotateOntoLine(ZTFixed ax, ZTFixed ay, ZTFixed bx, ZTFixed by, ZTFixed cx, ZTFixed cy, ZTFixed* resultX,
                        ZTFixed* resultY)
{
    const float Ax = ToFloat(ax), Ay = ToFloat(ay);
    const float ux = ToFloat(bx) - Ax, uy = ToFloat(by) - Ay;
    const float vx = ToFloat(cx) - Ax, vy = ToFloat(cy) - Ay;
    const float lu = std::sqrt(ux * ux + uy * uy), lv = std::sqrt(vx * vx + vy * vy);
    // If B or C coincides with A there is no angle, and the division below would be by zero; C is
    // returned unchanged.
    if (lu == 0.0f || lv == 0.0f) {
        *resultX = cx;
        *resultY = cy;
        return;
    }
    // Rounding can take the normalised dot product just past 1, where the
    // arc cosine has no value.
    const float cosine = std::clamp((ux * vx + uy * vy) / (lu * lv), -1.0f, 1.0f);
    // The arc cosine lies between 0 and 180 degrees and has no sign; the turn by it runs from x
    // towards y.
    const float angle = std::acos(cosine);
    const float s = std::sin(angle), c = std::cos(angle);
    *resultX = FromFloat(Ax + (ux * c - uy * s));
    *resultY = FromFloat(Ay + (uy * c + ux * s));
}
