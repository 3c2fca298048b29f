// Geometry of the built-in face model at rest: winding, folds, the face box,
// eyes, mouth, teeth, surround, construction rows and mirror symmetry.
#include <gtest/gtest.h>

#include "FaceModelTestUtil.h"
#include "model/JTPCControlPoint.h"
#include "model/JTPCCoreAPI.h"
#include "fit/JTPCFit.h"

namespace {

using namespace fmtest;
const JTPCFaceModel& M = JTPCGetBuiltInFaceModel();
const std::vector<P2> V = Positions(M.defaultVertices);
const std::vector<P2> S = Positions(M.defaultSurround);

std::vector<int> Ints(std::span<const uint16_t> s) { return {s.begin(), s.end()}; }

std::vector<P2> Mapped(const std::vector<P2>& pts, std::span<const uint16_t> map)
{
    std::vector<P2> out;
    for (uint16_t v : map) out.push_back(pts[v]);
    return out;
}

// Every triangle counter-clockwise with area, and the areas add up to the
// region's area (so no two triangles overlap).
void ExpectTiling(const char* name, const std::vector<P2>& pts, const std::vector<Tri>& tris, double region)
{
    double sum = 0;
    for (const Tri& t : tris) {
        double a = Area2(pts[t[0]], pts[t[1]], pts[t[2]]) / 2;
        EXPECT_GT(a, 0.5) << name << " triangle " << t[0] << "," << t[1] << "," << t[2];
        sum += a;
    }
    if (region > 0) {
        EXPECT_NEAR(sum, region, 1e-6 * region + 1e-3) << name;
    }
}

TEST(FaceModelGeometry, FaceTilesTheOutlineMinusItsHoles)
{
    double region = PolygonArea(V, kOutlineRing) - PolygonArea(V, Ints(M.featureGroups[2]))
                    - PolygonArea(V, Ints(M.featureGroups[3])) - PolygonArea(V, Ints(M.mouthOutline));
    ExpectTiling("face", V, Triangles(M.faceTriangles, 508), region);
    auto all = Triangles(M.faceTriangles);
    std::vector<Tri> closing(all.begin() + 508, all.end());
    ExpectTiling("eye closing", V, closing,
                 PolygonArea(V, Ints(M.featureGroups[2])) + PolygonArea(V, Ints(M.featureGroups[3])));
}

TEST(FaceModelGeometry, SurroundAndOuterMeshTile)
{
    // The rectangle's area less the face.
    double w = S[3].x - S[0].x, h = S[0].y - S[1].y;
    ExpectTiling("surround", S, Triangles(M.surroundTriangles), w * h - PolygonArea(V, kOutlineRing));
    ExpectTiling("outer", Mapped(V, M.outerCopyMap), Triangles(M.outerTriangles), 0);
}

TEST(FaceModelGeometry, SmallPartsWindCounterClockwise)
{
    ExpectTiling("eyeball A", Mapped(V, M.eyeballA), Triangles(M.eyeballTriangles), 0);
    ExpectTiling("eyeball B", Mapped(V, M.eyeballB), Triangles(M.eyeballTriangles), 0);
    ExpectTiling("mouth interior", Mapped(V, M.mouthInterior), Triangles(M.mouthInteriorTriangles), 0);
    ExpectTiling("lower teeth", Positions(M.defaultTeethLower), Triangles(M.teethTriangles), 0);
    ExpectTiling("upper teeth", Positions(M.defaultTeethUpper), Triangles(M.teethTriangles), 0);
    std::vector<P2> quad = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};   // TL, TR, BL, BR
    ExpectTiling("quad", quad, Triangles(M.quadTriangles), 4.0);
    // Lash quads: the front winding is counter-clockwise at rest.
    struct Strip {
        std::span<const JTPCModelPoint> table;
        std::span<const JTPCContourQuad> quads;
    } strips[] = {{M.lashTableA, M.contourQuadsA}, {M.lashTableB, M.contourQuadsB}};
    for (const Strip& s : strips) {
        auto p = Positions(s.table);
        for (const JTPCContourQuad& q : s.quads) {
            EXPECT_GT(Area2(p[q.a], p[q.b], p[q.c]), 0.0);
            EXPECT_GT(Area2(p[q.c], p[q.d], p[q.a]), 0.0);
        }
    }
}

TEST(FaceModelGeometry, FaceBoxIsSetByItsFourPoints)
{
    for (std::size_t i = 0; i < V.size(); ++i) {
        EXPECT_GE(V[i].x, V[19].x) << i;
        EXPECT_LE(V[i].x, V[21].x) << i;
        EXPECT_GE(V[i].y, V[18].y) << i;
        EXPECT_LE(V[i].y, V[17].y) << i;
    }
}

TEST(FaceModelGeometry, EyesOpenWithLidsPairedVertically)
{
    struct Eye {
        std::span<const uint16_t> upper, lower, ball, brow, rest;
    } eyes[] = {{M.upperLidA, M.lowerLidA, M.eyeballA, M.browPointsA, M.restOpeningA},
                {M.upperLidB, M.lowerLidB, M.eyeballB, M.browPointsB, M.restOpeningB}};
    for (const Eye& e : eyes) {
        for (int i = 0; i < 13; ++i) {
            EXPECT_GT(V[e.upper[i]].y, V[e.lower[i]].y) << e.upper[i];
            EXPECT_LT(std::fabs(V[e.upper[i]].x - V[e.lower[i]].x), 2.0) << e.upper[i];
            if (i > 0) {
                EXPECT_GT(V[e.upper[i]].x, V[e.upper[i - 1]].x);
            }
        }
        EXPECT_GT(V[e.ball[14]].y, V[e.ball[13]].y);
        EXPECT_GT(V[e.rest[0]].y - V[e.rest[1]].y, 10.0);
        for (uint16_t b : e.brow) {
            for (uint16_t l : e.lower) EXPECT_GT(V[b].y, V[l].y) << b;
        }
    }
}

TEST(FaceModelGeometry, MouthSlightlyOpenWithPairedLips)
{
    EXPECT_LT(V[3].x, V[2].x);
    const int pairs[7][2] = {{100, 160}, {34, 37}, {57, 67}, {35, 14}, {159, 155}, {36, 38}, {162, 156}};
    for (auto [u, l] : pairs) {
        EXPECT_NEAR(V[u].x, V[l].x, 1.0) << u;
        EXPECT_GT(V[u].y, V[l].y) << u;
    }
    // The outer lips above and below their inner partners (the player's
    // mouth closing moves them together).
    const int above[][2] = {{86, 100}, {246, 34}, {157, 57}, {32, 35}, {158, 159}, {247, 36}, {161, 162}};
    const int below[][2] = {{182, 160}, {64, 67}, {33, 14}, {150, 155}, {152, 156}};
    for (auto [o, i] : above) EXPECT_GT(V[o].y, V[i].y + 3.0) << o;
    for (auto [o, i] : below) EXPECT_LT(V[o].y, V[i].y - 3.0) << o;
}

TEST(FaceModelGeometry, TeethStripsStandInTheMouth)
{
    for (auto strip : {M.defaultTeethLower, M.defaultTeethUpper}) {
        for (int k = 0; k < 9; ++k) {
            EXPECT_GT(strip[2 * k].y, strip[2 * k + 1].y);
            if (k > 0) {
                EXPECT_GT(strip[2 * k].x, strip[2 * k - 2].x);
            }
        }
        EXPECT_NE(strip[8].z, strip[0].z);
        EXPECT_NEAR(Unfix(strip[8].x), (V[2].x + V[3].x) / 2, 2.0);
    }
    EXPECT_GT(M.defaultTeethUpper[0].y, M.defaultTeethLower[0].y);
}

TEST(FaceModelGeometry, ComicMeasuresArePositive)
{
    const int h[][2] = {{16, 15}, {8, 0}, {1, 11}, {2, 3}, {21, 19}, {1, 0}};
    const int v[][2] = {{168, 32}, {9, 10}, {12, 13}, {32, 33}, {17, 18}};
    for (auto [a, b] : h) EXPECT_GT(V[a].x - V[b].x, 0.0) << a;
    for (auto [a, b] : v) EXPECT_GT(V[a].y - V[b].y, 0.0) << a;
}

TEST(FaceModelGeometry, SurroundLandmarks)
{
    for (const JTPCSurroundPin& p : M.surroundPins) {
        EXPECT_EQ(M.defaultSurround[p.point].x, M.defaultVertices[p.vertex].x);
        EXPECT_EQ(M.defaultSurround[p.point].y, M.defaultVertices[p.vertex].y);
    }
    for (std::size_t i = 4; i < S.size(); ++i) {
        EXPECT_GT(S[i].x, S[0].x - 1e-9);
        EXPECT_LT(S[i].x, S[3].x + 1e-9);
        EXPECT_GT(S[i].y, S[1].y - 1e-9);
        EXPECT_LT(S[i].y, S[0].y + 1e-9);
    }
    EXPECT_LT(S[18].x, V[19].x);       // head box: left, right, top, bottom
    EXPECT_GT(S[20].x, V[21].x);
    EXPECT_GT(S[14].y, V[17].y);
    EXPECT_LT(S[54].y, V[18].y);
    EXPECT_LT(S[66].x, 0.0);           // shoulders
    EXPECT_GT(S[73].x, 0.0);
    for (uint16_t c : {69, 79, 78}) EXPECT_GT(S[74].y, S[c].y);
}

TEST(FaceModelGeometry, DepthRisesFromTheOutlineToTheNose)
{
    double top = 0;
    for (std::size_t i = 0; i < 315; ++i) {
        double d = Unfix(M.styleDepth[i]);
        EXPECT_GE(d, 0.0);
        EXPECT_LE(d, 1.0);
        top = std::max(top, d);
    }
    EXPECT_EQ(Unfix(M.styleDepth[31]), top);
    for (int v : kOutlineRing) EXPECT_EQ(M.styleDepth[v], 0) << v;
    // Eyelids and brow points of an eye lie at one depth (the closure sets the
    // lower lid just in front of the brow points).
    for (auto [lids, brow] : {std::pair{M.featureGroups[3], M.browPointsA}, std::pair{M.featureGroups[2], M.browPointsB}}) {
        for (uint16_t v : lids) EXPECT_EQ(M.styleDepth[v], M.styleDepth[lids[0]]);
        for (uint16_t b : brow) EXPECT_NEAR(Unfix(M.styleDepth[b]), Unfix(M.styleDepth[lids[0]]), 0.01);
    }
}

// The vertices that the mesh build's curve passes overwrite.
std::set<int> CurveOutputs()
{
    std::set<int> out;
    for (auto curves : {M.lipAndEyeCurves, M.mouthContourCurves}) {
        for (const JTPCCurve& c : curves) {
            for (const JTPCCurveSpan& s : c.spans) out.insert(s.outputs.begin(), s.outputs.end());
        }
    }
    for (const JTPCMidpointOfPair& p : M.mouthContourMidpoints) out.insert(p.target);
    for (const JTPCMidpointPass& p : M.outlineMidpointPasses) {
        for (int16_t v : p.outputs) {
            if (v >= 0) out.insert(v);
        }
    }
    return out;
}

// The construction of fitting: three feet, two lines, their intersection.
P2 Construct(const std::vector<P2>& pts, const JTPCConstructionRow& r, int pair)
{
    const P2 a = pts[r.anchors[0]], b = pts[r.anchors[1]], c = pts[r.anchors[2]];
    const double r1 = r.ratios[0], r2 = r.ratios[2], r3 = r.ratios[4];
    const P2 P3{a.x + r3 * (b.x - a.x), a.y + r3 * (b.y - a.y)};
    const P2 P2_{a.x + r2 * (c.x - a.x), a.y + r2 * (c.y - a.y)};
    const P2 P1{b.x + r1 * (c.x - b.x), b.y + r1 * (c.y - b.y)};
    const P2 lines[3][4] = {{a, P1, b, P2_}, {b, P2_, c, P3}, {a, P1, c, P3}};
    const P2* l = lines[pair];
    const double dx1 = l[1].x - l[0].x, dy1 = l[1].y - l[0].y, dx2 = l[3].x - l[2].x, dy2 = l[3].y - l[2].y;
    const double den = dx1 * dy2 - dy1 * dx2;
    if (den == 0) return {(l[1].x + l[3].x) / 2, (l[1].y + l[3].y) / 2};
    const double t = ((l[2].x - l[0].x) * dy2 - (l[2].y - l[0].y) * dx2) / den;
    return {l[0].x + t * dx1, l[0].y + t * dy1};
}

void ExpectRowsRebuild(const char* name, std::span<const JTPCConstructionRow> rows, const std::vector<P2>& pts,
                       int first, const std::set<int>& mayUseLater, const std::set<int>& skip)
{
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const JTPCConstructionRow& r = rows[k];
        ASSERT_EQ(r.target, first + static_cast<int>(k)) << name;
        if (r.anchors[0] < 0 || skip.count(r.target)) continue;
        for (int16_t a : r.anchors) {
            EXPECT_TRUE(a < r.target || mayUseLater.count(a)) << name << " row " << k << " anchor " << a;
        }
        const P2 A = pts[r.anchors[0]], B = pts[r.anchors[1]], C = pts[r.anchors[2]];
        EXPECT_GT(std::fabs(Area2(A, B, C)), 1.0) << name << " row " << k << ": collinear anchors";
        const double r1 = r.ratios[0], r2 = r.ratios[2], r3 = r.ratios[4];
        EXPECT_NEAR((r3 / (1 - r3)) * (r1 / (1 - r1)) * ((1 - r2) / r2), 1.0, 1e-5) << name << " row " << k;
        for (int pair = 0; pair < 3; ++pair) {
            P2 got = Construct(pts, r, pair);
            EXPECT_NEAR(got.x, pts[r.target].x, 0.001) << name << " row " << k << " pair " << pair;
            EXPECT_NEAR(got.y, pts[r.target].y, 0.001) << name << " row " << k << " pair " << pair;
        }
    }
}

TEST(FaceModelConstruction, FaceRowsRebuildTheTemplateFromEarlierAnchors)
{
    std::set<int> outputs = CurveOutputs();
    // Every vertex above 50 that no build curve rewrites is constructed.
    for (int v = 51; v < 315; ++v) {
        if (!outputs.count(v)) {
            EXPECT_GE(M.vertexConstruction[v - 51].anchors[0], 0) << v;
        }
    }
    // Anchors are given points or constructed vertices, never curve outputs
    // still at their template position.
    for (const JTPCConstructionRow& r : M.vertexConstruction) {
        if (r.anchors[0] < 0 || outputs.count(r.target)) continue;
        for (int16_t a : r.anchors) EXPECT_TRUE(a < 51 || !outputs.count(a)) << r.target;
    }
    ExpectRowsRebuild("face", M.vertexConstruction, V, 51, {}, outputs);
}

TEST(FaceModelConstruction, SurroundRowsRebuildTheDefaults)
{
    std::set<int> early = {0, 1, 2, 3};
    std::set<int> pinned;
    for (const JTPCSurroundPin& p : M.surroundPins) {
        early.insert(p.point);
        pinned.insert(p.point);
    }
    for (const JTPCConstructionRow& r : M.surroundConstruction) {
        if (pinned.count(r.target)) continue;
        EXPECT_GE(r.anchors[0], 0) << r.target;
        // Points 14 to 22 are built before any of them is known from the host.
        if (r.target <= 22) {
            for (int16_t a : r.anchors) EXPECT_TRUE(early.count(a) || a < r.target) << r.target;
        }
    }
    ExpectRowsRebuild("surround", M.surroundConstruction, S, 14, early, pinned);
}

TEST(FaceModelSymmetry, LeftAndRightMirrorWithinOneUnit)
{
    std::set<int> ring = OutlinePassOutputs(M);
    auto byPosition = MirrorByPosition(V, 1.0);
    for (std::size_t i = 0; i < byPosition.size(); ++i) {
        if (ring.count(static_cast<int>(i))) continue;
        EXPECT_GE(byPosition[i], 0) << "vertex " << i << " has no mirror image";
    }
    auto m = FaceMirror(V);
    // The lists agree with the positions: eye A's loop mirrors eye B's.
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(m[M.upperLidA[i]], M.upperLidB[12 - i]);
        EXPECT_EQ(m[M.lowerLidA[i]], M.lowerLidB[12 - i]);
    }
    for (std::size_t k = 0; k < M.featureGroups[6].size(); ++k) EXPECT_EQ(m[M.featureGroups[7][k]], M.featureGroups[6][k]);
    // The face triangles come in mirror pairs.
    std::set<std::array<int, 3>> tris;
    auto norm = [](Tri t) {
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        return t;
    };
    for (const Tri& t : Triangles(M.faceTriangles, 508)) tris.insert(norm(t));
    for (const Tri& t : Triangles(M.faceTriangles, 508)) {
        EXPECT_TRUE(tris.count(norm({m[t[0]], m[t[2]], m[t[1]]}))) << t[0] << "," << t[1] << "," << t[2];
    }
}

TEST(FaceModelSymmetry, SurroundMirrorsApartFromTheRectangle)
{
    // The rectangle is 3 units off centre; the points pinned to the outline
    // follow the face. Everything else mirrors.
    std::vector<P2> inner(S.begin(), S.end());
    for (P2& p : inner) {
        if (p.x >= 709.0) p.x = -S[0].x;
    }
    std::set<int> ring = OutlinePassOutputs(M), skip;
    for (const JTPCSurroundPin& p : M.surroundPins) {
        if (ring.count(p.vertex)) skip.insert(p.point);
    }
    auto m = MirrorByPosition(inner, 1.0);
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (skip.count(static_cast<int>(i))) continue;
        EXPECT_GE(m[i], 0) << "surround point " << i;
    }
}

TEST(FaceModelCurves, PerFramePassesKeepTheTemplate)
{
    std::vector<P2> W = V;
    RunCurves(W, M.eyeCurves);
    ChannelCurves(M, W);
    for (std::size_t i = 0; i < W.size(); ++i) {
        EXPECT_NEAR(W[i].x, V[i].x, 1.0) << i;
        EXPECT_NEAR(W[i].y, V[i].y, 1.0) << i;
    }
    // The build's five-point passes reproduce their outputs closely (the
    // generator ran them in the core's single precision).
    W = V;
    RunCurves(W, M.lipAndEyeCurves);
    for (std::size_t i = 0; i < W.size(); ++i) {
        EXPECT_NEAR(W[i].x, V[i].x, 0.05) << i;
        EXPECT_NEAR(W[i].y, V[i].y, 0.05) << i;
    }
}

TEST(FaceModelFitting, TemplateRoundTrip)
{
    // A picture the template fills as it fills the mesh square: its first 51
    // vertices in pixels, fitted as a type-2 record, must give back the
    // template's other 264, built by the construction rows and the curves.
    constexpr int w = 400, h = 480;
    auto pixel = [&](const JTPCModelPoint& p) {
        return _JTPCPoint2{static_cast<ZTFixed>(std::lround((p.x / 65536.0 + 256.0) / 512.0 * (w - 1) * 65536.0)),
                           static_cast<ZTFixed>(std::lround((256.0 - p.y / 65536.0) / 512.0 * (h - 1) * 65536.0))};
    };
    std::vector<unsigned char> block(CJTPlayerCoreAPI::JTPCFGetWorkingMemorySize(), 0xFF);
    _JTPCWorkingArea* area = CJTPlayerCoreAPI::JTPCTFInitWorkingMemory(block.data());
    ASSERT_EQ(CJTPlayerCoreAPI::JTPCInit(area), 0);
    _JTPCControlPoint points{};
    CJTPlayerCoreAPI::JTPCTFInitCtlPts(&points);
    points.type = JTPC_POINTS_TYPE2;
    for (int i = 0; i < 51; ++i) points.points[i] = pixel(M.defaultVertices[i]);
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    QD2Image picture{};
    ASSERT_EQ(QD2ImageInit(&picture, w, h, 0, pixels.data()), 1);
    ASSERT_EQ(JTPCDetectQD(area, &points, &picture), 0);
    ASSERT_EQ(points.type, JTPC_POINTS_FITTED);
    for (int i = 0; i < 315; ++i) {
        const _JTPCPoint2 expected = pixel(M.defaultVertices[i]);
        EXPECT_NEAR(points.points[i].x / 65536.0, expected.x / 65536.0, 0.02) << "point " << i;
        EXPECT_NEAR(points.points[i].y / 65536.0, expected.y / 65536.0, 0.02) << "point " << i;
    }
}

}  // namespace
