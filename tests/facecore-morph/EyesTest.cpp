// Eyelid closure, the lash strips following and curling, the lash and eye
// layer coordinates, and the small helpers of the eye steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

#include "FittedFace.h"
#include "InitialisedArea.h"
#include "ZTTestFix.h"
#include "model/JTPCFaceModel.h"
#include "model/JTPCRecords.h"
#include "morph/JTPCEyes.h"

namespace {

constexpr ZTFixed kOne = 0x10000;
constexpr double kPi = 3.14159265358979323846;

bool Same(const _JTPCPoint3& p, const _JTPCPoint3& q) { return p.x == q.x && p.y == q.y && p.z == q.z; }

const JTPCFaceModel& Model() { return JTPCGetBuiltInFaceModel(); }

TEST(Eyelids, ClosureBySum)
{
    const JTPCFaceModel& m = Model();
    const struct {
        const char* name;
        ZTFixed sum;
    } cases[] = {{"open", 0}, {"half", ZTIntToFix(255) / 2}, {"shut", ZTIntToFix(255)}};
    for (const auto& c : cases) {
        FittedFaceArea area;
        ASSERT_TRUE(area.Ok());
        _JTPCPoint3 before[kJTPCFaceVertexCount];
        std::memcpy(before, area->arrays.vertices, sizeof before);
        area->channelSum0 = c.sum;
        area->channelSum1 = 0;
        JTPCCloseEyelids(area.Get());
        const _JTPCPoint3* v = area->arrays.vertices;
        for (int i = 0; i < 13; ++i) {
            const int u = m.upperLidA[i], l = m.lowerLidA[i];
            // The lower lid keeps x and y; U moves by (L - U) x f, f = 0,
            // exactly 0.5 (each gap halved toward zero) or 1.
            EXPECT_EQ(v[l].x, before[l].x) << c.name << " " << i;
            EXPECT_EQ(v[l].y, before[l].y) << c.name << " " << i;
            const _JTPCPoint3 gap = {v[l].x - before[u].x, v[l].y - before[u].y, v[l].z - before[u].z};
            _JTPCPoint3 want = before[u];
            if (c.sum == ZTIntToFix(255)) want = v[l];
            if (c.sum == ZTIntToFix(255) / 2)
                want = {before[u].x + gap.x / 2, before[u].y + gap.y / 2, before[u].z + gap.z / 2};
            EXPECT_TRUE(Same(v[u], want))
                << c.name << ", upper lid " << i << ": " << v[u].x << ", " << v[u].y << ", " << v[u].z;
            // Eye B stays open.
            EXPECT_EQ(v[m.upperLidB[i]].x, before[m.upperLidB[i]].x) << c.name;
            EXPECT_EQ(v[m.upperLidB[i]].y, before[m.upperLidB[i]].y) << c.name;
        }
    }
}

TEST(Eyelids, LowerLidsBelowTheBrowComeInFrontOfIt)
{
    const JTPCFaceModel& m = Model();
    FittedFaceArea area;
    ASSERT_TRUE(area.Ok());
    _JTPCPoint3* v = area->arrays.vertices;
    for (uint16_t b : m.browPointsA) v[b].z = FixTrunc(1.0);
    v[m.browPointsA[2]].z = FixTrunc(3.25);
    // One lower-lid vertex lifted above the highest brow point keeps its z.
    ZTFixed browTop = v[m.browPointsA[0]].y;
    for (uint16_t b : m.browPointsA) browTop = std::max(browTop, v[b].y);
    const int lifted = m.lowerLidA[6];
    v[lifted].y = browTop + FixTrunc(1.0);
    v[lifted].z = FixTrunc(-2.0);
    area->channelSum0 = area->channelSum1 = 0;
    JTPCCloseEyelids(area.Get());
    for (int i = 0; i < 13; ++i) {
        const int l = m.lowerLidA[i];
        EXPECT_EQ(v[l].z, l == lifted ? FixTrunc(-2.0) : FixTrunc(4.25)) << "lower lid " << i;
    }
}

// The curl of one strip in doubles: every tip of each group of the strip
// goes by weight x (its offset from the pivot turned about X - the offset).
void ExpectedCurl(const _JTPCPoint3* lash, int firstGroup, double degrees, double* dx, double* dy, double* dz)
{
    const JTPCFaceModel& m = Model();
    const double a = degrees * kPi / 180.0, c = std::cos(a), s = std::sin(a);
    for (int g = firstGroup; g < firstGroup + 3; ++g) {
        const _JTPCPoint3& P = lash[m.curlGroups[g].pivot];
        for (const JTPCWeightedIndex& w : m.curlGroups[g].points) {
            const double ry = (lash[w.index].y - P.y) / 65536.0, rz = (lash[w.index].z - P.z) / 65536.0;
            const double weight = w.weight / 65536.0;
            dy[w.index] += weight * (ry * c - rz * s - ry);
            dz[w.index] += weight * (rz * c + ry * s - rz);
            dx[w.index] += 0.0;
        }
    }
}

TEST(Lashes, FollowTheOutlineAndCurlWithTheLid)
{
    const JTPCFaceModel& m = Model();
    FittedFaceArea area;
    ASSERT_TRUE(area.Ok());
    EXPECT_EQ(JTPCAttachContours(area.Get()), 1);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(area->arrays.lashBPoints[m.lashRootsB[i]].x, area->arrays.vertices[m.outlineA[i]].x) << i;
        EXPECT_EQ(area->arrays.lashAPoints[m.lashRootsA[i]].z, area->arrays.vertices[m.outlineB[i]].z) << i;
    }
    _JTPCPoint3 attached[kJTPCLashPointCount], attachedA[kJTPCLashPointCount];
    std::memcpy(attached, area->arrays.lashBPoints, sizeof attached);
    std::memcpy(attachedA, area->arrays.lashAPoints, sizeof attachedA);

    // Still lids: no curl whatever the sums, the strips stay.
    area->channelSum0 = area->channelSum1 = ZTIntToFix(255);
    JTPCClearContourDeltas(area.Get(), JTPC_EYE_BOTH);
    JTPCFollowEyelids(area.Get());
    EXPECT_EQ(std::memcmp(attached, area->arrays.lashBPoints, sizeof attached), 0);
    EXPECT_EQ(std::memcmp(attachedA, area->arrays.lashAPoints, sizeof attachedA), 0);

    // Eye A shuts fully: the middle of the upper lid moves by the whole rest
    // opening, so lashB curls by the full 139 degrees; eye B stays.
    area->channelSum1 = 0;
    JTPCCloseEyelids(area.Get());
    JTPCClearContourDeltas(area.Get(), JTPC_EYE_BOTH);
    _JTPCPoint3 followed[kJTPCLashPointCount];
    std::memcpy(followed, attached, sizeof followed);
    for (int i = 0; i < 15; ++i) {
        const _JTPCPoint3& o = area->arrays.vertices[m.outlineA[i]];
        const _JTPCPoint3& r = attached[m.lashRootsB[i]];
        followed[m.lashTipsB[i]].x += o.x - r.x;
        followed[m.lashTipsB[i]].y += o.y - r.y;
        followed[m.lashRootsB[i]].x = o.x;
        followed[m.lashRootsB[i]].y = o.y;
    }
    // 139 degrees x |move of the lid's middle| / |rest opening|.
    const _JTPCPoint3* rest = area->arrays.baseVertices;
    const double moved = std::fabs((followed[m.lashRootsB[8]].y - attached[m.lashRootsB[8]].y) / 65536.0);
    const double opening = std::fabs((rest[m.restOpeningA[0]].y - rest[m.restOpeningA[1]].y) / 65536.0);
    ASSERT_GT(opening, 1.0);
    EXPECT_NEAR(moved, opening, 0.01);
    double dx[30] = {}, dy[30] = {}, dz[30] = {};
    ExpectedCurl(followed, 0, 139.0 * moved / opening, dx, dy, dz);
    JTPCFollowEyelids(area.Get());
    int curled = 0;
    for (int k = 0; k < kJTPCLashPointCount; ++k) {
        const _JTPCPoint3& p = area->arrays.lashBPoints[k];
        EXPECT_NEAR(p.x, followed[k].x + dx[k] * 65536.0, 3.0) << k;
        EXPECT_NEAR(p.y, followed[k].y + dy[k] * 65536.0, 3.0) << k;
        EXPECT_NEAR(p.z, followed[k].z + dz[k] * 65536.0, 3.0) << k;
        curled += std::fabs(dy[k]) > 0.01;
    }
    EXPECT_GT(curled, 5);
    EXPECT_EQ(std::memcmp(attachedA, area->arrays.lashAPoints, sizeof attachedA), 0);
}

TEST(Lashes, AClosedRestEyeDoesNotCurl)
{
    const JTPCFaceModel& m = Model();
    FittedFaceArea area;
    ASSERT_TRUE(area.Ok());
    JTPCAttachContours(area.Get());
    // A face fitted with its eyes shut: no rest opening to measure against.
    area->arrays.baseVertices[m.restOpeningA[0]].y = area->arrays.baseVertices[m.restOpeningA[1]].y;
    area->channelSum0 = ZTIntToFix(255);
    JTPCCloseEyelids(area.Get());
    _JTPCPoint3 expected[kJTPCLashPointCount];
    std::memcpy(expected, area->arrays.lashBPoints, sizeof expected);
    for (int i = 0; i < 15; ++i) {
        const _JTPCPoint3& o = area->arrays.vertices[m.outlineA[i]];
        const _JTPCPoint3 r = area->arrays.lashBPoints[m.lashRootsB[i]];
        expected[m.lashTipsB[i]].x += o.x - r.x;
        expected[m.lashTipsB[i]].y += o.y - r.y;
        expected[m.lashRootsB[i]].x = o.x;
        expected[m.lashRootsB[i]].y = o.y;
    }
    JTPCClearContourDeltas(area.Get(), JTPC_EYE_BOTH);
    JTPCFollowEyelids(area.Get());
    for (int k = 0; k < kJTPCLashPointCount; ++k) {
        EXPECT_TRUE(Same(area->arrays.lashBPoints[k], expected[k])) << k;
    }
}

TEST(LashCoords, HeaderValuesScaleTheTipsAboutTheCentre)
{
    const JTPCFaceModel& m = Model();
    InitialisedArea area;
    ASSERT_EQ(area.Result(), 0);
    area->headerValues[14] = area->headerValues[15] = kOne;
    EXPECT_EQ(JTPCContourCoords(area.Get()), 1);
    for (int k = 0; k < 4; ++k) {
        for (int j = 0; j < kJTPCLashPointCount; ++j) {
            EXPECT_EQ(area->arrays.lashCoords[k][j].u, m.lashCoords[k][j].u) << k << " " << j;
            EXPECT_EQ(area->arrays.lashCoords[k][j].v, m.lashCoords[k][j].v) << k << " " << j;
        }
    }
    // Header values 2.0: tips come halfway to the centre (entry 1's u and
    // entry 8's v for lashB, entry 7's v for lashA), roots stay.
    area->headerValues[14] = area->headerValues[15] = 2 * kOne;
    JTPCContourCoords(area.Get());
    const struct {
        int table, centreV;
        std::span<const uint16_t> tips, roots;
    } strips[] = {{1, 8, m.lashTipsB, m.lashRootsB},
                  {3, 8, m.lashTipsB, m.lashRootsB},
                  {0, 7, m.lashTipsA, m.lashRootsA},
                  {2, 7, m.lashTipsA, m.lashRootsA}};
    for (const auto& s : strips) {
        const auto& t = m.lashCoords[s.table];
        const ZTFixed cu = t[1].u, cv = t[s.centreV].v;
        for (uint16_t tip : s.tips) {
            EXPECT_EQ(area->arrays.lashCoords[s.table][tip].u, cu + (t[tip].u - cu) / 2) << s.table << " " << tip;
            EXPECT_EQ(area->arrays.lashCoords[s.table][tip].v, cv + (t[tip].v - cv) / 2) << s.table << " " << tip;
        }
        for (uint16_t r : s.roots) EXPECT_EQ(area->arrays.lashCoords[s.table][r].u, t[r].u);
    }
    // Header values 0 divide by nothing: tips on the centre, no fault.
    area->headerValues[14] = area->headerValues[15] = 0;
    JTPCContourCoords(area.Get());
    EXPECT_EQ(area->arrays.lashCoords[1][m.lashTipsB[0]].u, m.lashCoords[1][1].u);
}

TEST(EyeLayers, SecondAndThirdLayerCoordinates)
{
    InitialisedArea area;
    ASSERT_EQ(area.Result(), 0);
    ZTFixed* f = area->eyeballFrame;
    f[0] = FixTrunc(10);  // rX
    f[1] = FixTrunc(8);   // rY
    f[2] = FixTrunc(20);  // centre x of eyeballA
    f[3] = FixTrunc(-20);
    f[4] = FixTrunc(5);  // centre y of eyeballA
    f[5] = FixTrunc(6);
    _JTPCPoint3* a = area->arrays.eyeballAPoints;
    _JTPCPoint3* b = area->arrays.eyeballBPoints;
    a[0] = {FixTrunc(20), FixTrunc(5), 0};
    a[1] = {FixTrunc(30), FixTrunc(5), 0};
    a[2] = {FixTrunc(20), FixTrunc(13), 0};
    b[0] = {FixTrunc(-20), FixTrunc(6), 0};
    b[1] = {FixTrunc(-30), FixTrunc(-2), 0};
    EXPECT_EQ(JTPCEyeLayer2Coords(area.Get()), 1);
    const _JTPCTexCoord* l2a = area->arrays.eyeLayerCoords[0];
    const _JTPCTexCoord* l2b = area->arrays.eyeLayerCoords[1];
    // 0.5 = 32768, 0.15 = 9830.
    EXPECT_EQ(l2a[0].u, 32768);
    EXPECT_EQ(l2a[0].v, 32768);
    EXPECT_EQ(l2a[1].u, 32768 + 9830);
    EXPECT_EQ(l2a[2].v, 32768 - 9830);
    EXPECT_EQ(l2b[0].u, 32768);
    EXPECT_EQ(l2b[1].u, 32768 - 9830);
    EXPECT_EQ(l2b[1].v, 32768 + 9830);

    // Eye A: scales 2.0 and 0.5, offsets 0.2 and -0.4. offset u = 0.5 -
    // 13107 x 0.5 = 26215, offset v = 0.5 + 13107 = 45875, scale u = 9830 /
    // 2.0 = 4915, scale v = 9830 / 0.5 = 19660.
    ZTFixed* h = area->headerValues;
    h[26] = 2 * kOne;
    h[27] = kOne / 2;
    h[28] = 13107;
    h[29] = -26214;
    h[32] = h[33] = kOne;
    h[34] = h[35] = 0;
    EXPECT_EQ(JTPCEyeLayer3Coords(area.Get()), 1);
    const _JTPCTexCoord* l3a = area->arrays.eyeLayerCoords[2];
    const _JTPCTexCoord* l3b = area->arrays.eyeLayerCoords[3];
    EXPECT_EQ(l3a[0].u, 26215);
    EXPECT_EQ(l3a[0].v, 65536 - 45875);
    EXPECT_EQ(l3a[1].u, 26215 + 4915);
    EXPECT_EQ(l3a[2].v, 65536 - 45875 - 19660);
    // Unit scales and no offsets: the third layer is the second.
    EXPECT_EQ(l3b[1].u, l2b[1].u);
    EXPECT_EQ(l3b[1].v, l2b[1].v);

    // A zero iris frame divides by nothing: every point at the centre.
    for (ZTFixed& v : area->eyeballFrame) v = 0;
    JTPCEyeLayer2Coords(area.Get());
    EXPECT_EQ(l2a[1].u, 32768);
    EXPECT_EQ(l2b[1].v, 32768);
}

TEST(EyeHelpers, ListsLinesAndTurns)
{
    const JTPCFaceModel& m = Model();
    EXPECT_EQ(JTPCFindUpperLid(m.upperLidB[4]), 1);
    EXPECT_EQ(JTPCFindUpperLid(m.upperLidA[4]), 2);
    EXPECT_EQ(JTPCFindUpperLid(m.lowerLidA[4]), 0);
    EXPECT_EQ(JTPCFindLowerLid(m.lowerLidB[0]), 1);
    EXPECT_EQ(JTPCFindLowerLid(m.lowerLidA[12]), 2);
    EXPECT_EQ(JTPCFindLowerLid(0), 0);

    const int16_t list[] = {3, 5, 9, -1, 7};
    EXPECT_EQ(JTPCIsListedVertex(list, 5), 1);
    EXPECT_EQ(JTPCIsListedVertex(list, 7), 0);
    EXPECT_EQ(JTPCIsListedVertex(nullptr, 7), 0);

    ZTFixed x = 0, y = 0;
    JTPCIntersectLines(0, 0, FixTrunc(10), FixTrunc(10), 0, FixTrunc(10), FixTrunc(10), 0, &x, &y);
    EXPECT_EQ(x, FixTrunc(5));
    EXPECT_EQ(y, FixTrunc(5));
    JTPCIntersectLines(0, 0, FixTrunc(10), FixTrunc(10), FixTrunc(1), 0, FixTrunc(11), FixTrunc(10), &x, &y);
    EXPECT_EQ(x, FixTrunc(1));
    EXPECT_EQ(y, 0);

    // B - A = (10, 0) turned a quarter onto C - A = (0, 5).
    JTPCRotateOntoLine(0, 0, FixTrunc(10), 0, 0, FixTrunc(5), &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, FixTrunc(10));
    // C on B's own line: the normalised dot product may round past 1; the
    // result is B up to the arc cosine's resolution next to 1 (some 1e-3
    // radians with the truncated inputs), never a value from a NaN.
    for (double t : {0.1, 0.3, 0.7, 3.3, 17.1}) {
        JTPCRotateOntoLine(FixTrunc(1), FixTrunc(2), FixTrunc(1 + 3 * t), FixTrunc(2 + 7 * t),
                           FixTrunc(1 + 3 * t * 2.1), FixTrunc(2 + 7 * t * 2.1), &x, &y);
        const double slack = 2.0 + 65536.0 * std::sqrt(58.0) * t * 1e-3;
        EXPECT_NEAR(x, FixTrunc(1 + 3 * t), slack) << t;
        EXPECT_NEAR(y, FixTrunc(2 + 7 * t), slack) << t;
    }
    // A vector of length 0: C.
    JTPCRotateOntoLine(FixTrunc(1), FixTrunc(1), FixTrunc(1), FixTrunc(1), FixTrunc(4), FixTrunc(6), &x, &y);
    EXPECT_EQ(x, FixTrunc(4));
    EXPECT_EQ(y, FixTrunc(6));

    const _JTPCPoint3 v = {0, FixTrunc(10), 0};
    _JTPCPoint3 r;
    JTPCRotateVectorDeg(&v, &r, 1, 90.0f);
    EXPECT_TRUE(Same(r, {0, 0, FixTrunc(10)})) << r.x << ", " << r.y << ", " << r.z;
    JTPCRotateVectorDeg(&v, &r, 2, 90.0f);
    EXPECT_TRUE(Same(r, {-FixTrunc(10), 0, 0})) << r.x << ", " << r.y << ", " << r.z;
    JTPCRotateVectorDeg(&v, &r, 1, std::nanf(""));
    EXPECT_TRUE(Same(r, {0, 0, 0}));
}

TEST(EyeHelpers, LevelClosureCapturesGapsUntilCleared)
{
    const JTPCFaceModel& m = Model();
    FittedFaceArea area;
    ASSERT_TRUE(area.Ok());
    _JTPCPoint3* v = area->arrays.vertices;
    for (int mode : {JTPC_EYE_A, JTPC_EYE_B, JTPC_EYE_BOTH}) JTPCClearLidDeltas(area.Get(), mode);
    _JTPCPoint3 before[kJTPCFaceVertexCount];
    std::memcpy(before, v, sizeof before);
    JTPCCloseEyelidsLevel(area.Get(), 0, kOne, JTPC_EYE_BOTH);
    JTPCCloseEyelidsLevel(area.Get(), 255, 0, JTPC_EYE_BOTH);
    EXPECT_EQ(std::memcmp(before, v, sizeof before), 0);
    // Level 255 at 1.0 shuts eye B only; eye A is not selected.
    JTPCCloseEyelidsLevel(area.Get(), 255, kOne, JTPC_EYE_B);
    for (int i = 0; i < 13; ++i) {
        EXPECT_TRUE(Same(v[m.upperLidB[i]], v[m.lowerLidB[i]])) << i;
        EXPECT_TRUE(Same(v[m.upperLidA[i]], before[m.upperLidA[i]])) << i;
    }
    // The captured gap stays: a second call goes as far again.
    JTPCCloseEyelidsLevel(area.Get(), 255, kOne, JTPC_EYE_B);
    const int u = m.upperLidB[6], l = m.lowerLidB[6];
    EXPECT_EQ(v[u].y - v[l].y, v[l].y - before[u].y);
    JTPCClearLidDeltas(area.Get(), JTPC_EYE_B);
    for (uint16_t o : m.outlineB) EXPECT_TRUE(Same(area->arrays.lidDelta[o], {0, 0, 0}));

    // The level curl does nothing on attached strips, and follows a moved
    // outline.
    JTPCAttachContours(area.Get());
    _JTPCPoint3 lash[kJTPCLashPointCount];
    std::memcpy(lash, area->arrays.lashAPoints, sizeof lash);
    JTPCCurlContours(area.Get(), 255, kOne, JTPC_EYE_BOTH);
    EXPECT_EQ(std::memcmp(lash, area->arrays.lashAPoints, sizeof lash), 0);
    for (uint16_t o : m.outlineB) v[o].x += FixTrunc(2);
    JTPCClearContourDeltas(area.Get(), JTPC_EYE_BOTH);
    JTPCCurlContours(area.Get(), 0, kOne, JTPC_EYE_B);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(area->arrays.lashAPoints[m.lashRootsA[i]].x, v[m.outlineB[i]].x) << i;
        EXPECT_EQ(area->arrays.lashAPoints[m.lashTipsA[i]].x, lash[m.lashTipsA[i]].x + FixTrunc(2)) << i;
    }
}

}  // namespace
