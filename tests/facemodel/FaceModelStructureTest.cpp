// Counts, fixed rows and lists, and the topology of every mesh of the
// built-in face model.
#include <gtest/gtest.h>

#include <numeric>

#include "FaceModelTestUtil.h"

namespace {

using namespace fmtest;
const JTPCFaceModel& M = JTPCGetBuiltInFaceModel();

std::vector<int> Ints(std::span<const uint16_t> s) { return {s.begin(), s.end()}; }

TEST(FaceModelCounts, EveryTableHasItsLength)
{
    EXPECT_EQ(JTPCCheckFaceModelCounts(M), 1);
    struct Case {
        const char* name;
        std::size_t got, want;
    } cases[] = {
        {"vertices", M.defaultVertices.size(), 315},
        {"face triangles", M.faceTriangles.size() / 3, 560},
        {"surround points", M.defaultSurround.size(), 136},
        {"surround triangles", M.surroundTriangles.size() / 3, 203},
        {"teeth", M.defaultTeethLower.size() + M.defaultTeethUpper.size(), 36},
        {"teeth triangles", M.teethTriangles.size() / 3, 16},
        {"eyeball triangles", M.eyeballTriangles.size() / 3, 26},
        {"outer triangles", M.outerTriangles.size() / 3, 212},
        {"outer coordinates", M.outerCoords.size(), 151},
        {"frame triangles", M.frameTriangles.size() / 3, 36},
        {"quad triangles", M.quadTriangles.size() / 3, 2},
        {"construction rows", M.vertexConstruction.size(), 264},
        {"surround construction rows", M.surroundConstruction.size(), 122},
        {"style depth", M.styleDepth.size(), 315},
        {"style list 1", M.styleList1.size(), 315},
        {"style list 2", M.styleList2.size(), 161},
        {"lash tables", M.lashTableA.size() + M.lashTableB.size(), 60},
        {"viseme records", M.visemeTable.size(), 16},
        {"presets", M.presets.size(), 4},
        {"life intervals", M.lifeIntervals.size(), 401},
        {"mouth shade map", M.mouthShadeMap.size(), 1024},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(FaceModelCounts, MorphTargetsHoldTheRecordCountsOfTheCore)
{
    const std::vector<int> expr = {25, 25, 24, 24, 39, 39, 35, 35, 36, 36, 58, 169, 56, 56, 61, 53, 90, 90,
                                   56, 62, 37, 38, 63, 68, 65, 95, 34, 56, 94, 93, 60, 68, 45, 123, 123, 82};
    const std::vector<int> vis = {92, 92, 92, 91, 91, 90, 49, 90, 54, 90, 98, 67, 102, 49, 100};
    ASSERT_EQ(M.expressionTargets.size(), expr.size());
    ASSERT_EQ(M.visemeTargets.size(), vis.size());
    int sum = 0;
    for (std::size_t t = 0; t < expr.size(); ++t) {
        EXPECT_EQ(M.expressionTargets[t].count, expr[t]) << "expression " << t;
        EXPECT_EQ(M.expressionStripA[t].count, 0);
        EXPECT_EQ(M.expressionStripB[t].count, 0);
        sum += M.expressionTargets[t].count;
    }
    EXPECT_EQ(sum, 2213);
    sum = 0;
    for (std::size_t t = 0; t < vis.size(); ++t) {
        EXPECT_EQ(M.visemeTargets[t].count, vis[t]) << "viseme " << t;
        const bool strip = t == 6 || t == 8 || t == 11 || t == 13;
        EXPECT_EQ(M.visemeStripA[t].count, strip ? 18 : 0) << "viseme " << t;
        EXPECT_EQ(M.visemeStripB[t].count, 0);
        // The core undoes strip offsets point by point: record j must be point j.
        for (uint16_t j = 0; j < M.visemeStripA[t].count; ++j) EXPECT_EQ(M.visemeStripA[t].points[j], j);
        sum += M.visemeTargets[t].count;
    }
    EXPECT_EQ(sum, 1247);
}

TEST(FaceModelGivenData, FixedTemplateRows)
{
    struct Row {
        int v;
        double x, y;
    } rows[] = {{0, -170.0, 39.2}, {1, 169.1, 39.4}, {2, 98.4, -143.3}, {3, -98.8, -143.3}, {14, 0, -144.2},
                {17, 0, 255.0},    {18, 0, -256.0},  {19, -255.3, 56.7}, {21, 254.3, 56.7}, {31, 0, -91.1}};
    for (const Row& r : rows) {
        EXPECT_NEAR(Unfix(M.defaultVertices[r.v].x), r.x, 0.05) << r.v;
        EXPECT_NEAR(Unfix(M.defaultVertices[r.v].y), r.y, 0.05) << r.v;
    }
    const double corners[4][2] = {{-713.5, 550.3}, {-713.5, -527.7}, {710.5, -527.7}, {710.5, 550.3}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(Unfix(M.defaultSurround[i].x), corners[i][0], 0.01);
        EXPECT_NEAR(Unfix(M.defaultSurround[i].y), corners[i][1], 0.01);
    }
    EXPECT_NEAR(Unfix(M.styleDepth[0]), 0.568, 1e-4);
    EXPECT_NEAR(Unfix(M.styleDepth[14]), 0.732, 1e-4);
    for (int v = 17; v <= 22; ++v) EXPECT_EQ(M.styleDepth[v], 0) << v;
}

TEST(FaceModelGivenData, GivenConstructionRows)
{
    struct Row {
        int k, target, a, b, c;
        float r1, r2, r3;
    } rows[] = {{0, 51, 15, 26, 47, 0.067453f, 0.057291f, 0.456577f},
                {1, 52, 31, 47, 49, 0.471317f, 0.197602f, 0.216447f},
                {6, 57, 35, 34, 32, 0.0f, 0.000001f, 0.484949f},
                {16, 67, -1, -1, -1, 0.0f, 0.0f, 0.0f},
                {263, 314, 38, 33, 44, 0.572363f, 0.28178f, 0.226681f}};
    for (const Row& r : rows) {
        const JTPCConstructionRow& row = M.vertexConstruction[r.k];
        EXPECT_EQ(row.target, r.target);
        EXPECT_EQ(row.anchors[0], r.a);
        EXPECT_EQ(row.anchors[1], r.b);
        EXPECT_EQ(row.anchors[2], r.c);
        if (r.a >= 0) {
            EXPECT_EQ(row.ratios[0], r.r1) << r.k;
            EXPECT_EQ(row.ratios[2], r.r2) << r.k;
            EXPECT_EQ(row.ratios[4], r.r3) << r.k;
            EXPECT_NEAR(row.ratios[1], 1.0f - r.r1, 1e-6);
        }
    }
}

TEST(FaceModelGivenData, FirstRecordOfExpressionTarget0)
{
    const JTPCFaceTargetEntry& t = M.expressionTargets[0];
    ASSERT_GT(t.count, 0);
    EXPECT_EQ(t.points[0], 7);
    EXPECT_NEAR(Unfix(t.records[0].xFace), -0.0089, 1e-5);
    EXPECT_NEAR(Unfix(t.records[0].yFace), 0.0459, 1e-5);
    EXPECT_EQ(t.records[0].xGroup, 0);
    EXPECT_EQ(t.records[0].yGroup, 0);
    EXPECT_EQ(t.records[0].group, 0);
}

TEST(FaceModelGivenData, VisemesAndPresets)
{
    for (int k = 0; k < 16; ++k) {
        const _JTPCExpressionTemplate& v = M.visemeTable[k];
        for (int t = 0; t < 36; ++t) EXPECT_EQ(v.targetWeights[t], (k > 0 && t == k - 1) ? 256 : 0) << k;
        int jaw = 127;
        if (k == 1 || k == 3 || k == 8 || k == 10 || k == 11 || k == 13 || k == 15) jaw = 130;
        if (k == 2 || k == 4 || k == 6) jaw = 132;
        if (k == 5) jaw = 135;
        for (int b = 0; b < 12; ++b) EXPECT_EQ(v.boneValues[b], b == 7 ? jaw : 127) << k;
        EXPECT_EQ(v.channelCount, 1);
        ASSERT_NE(v.channels, nullptr);
    }
    for (int p = 0; p < 4; ++p) {
        const _JTPCExpressionTemplate& t = M.presets[p].expression;
        EXPECT_EQ(t.channelCount, 2);
        ASSERT_NE(t.channels, nullptr);
        EXPECT_EQ(t.channels[0].type, 5);
        EXPECT_EQ(t.channels[1].type, 6);
        for (int w = 0; w < 36; ++w) {
            int want = 0;
            if (p == 2 && w == 35) want = 255;
            if (p == 3 && (w == 33 || w == 34)) want = 255;
            EXPECT_EQ(t.targetWeights[w], want) << p;
        }
        for (int b = 0; b < 12; ++b) {
            int want = 127;
            if (p == 0 && b == 7) want = 145;
            if (p == 0 && b == 10) want = 115;
            EXPECT_EQ(t.boneValues[b], want) << p;
        }
    }
}

TEST(FaceModelGivenData, StepAndEaseTables)
{
    for (int i = 0; i < 127; ++i) {
        EXPECT_NEAR(M.boneStepTable[i], 65536.0 * std::cos(i * M_PI / 256.0), 0.51) << i;
    }
    EXPECT_EQ(M.boneStepTable[0], 65536);
    EXPECT_EQ(M.boneStepTable[64], 46341);
    EXPECT_EQ(M.boneStepTable[127], 806);
    for (int i = 0; i < 128; ++i) EXPECT_NEAR(M.quarterWaveTable[i], 65536.0 * std::cos(i * M_PI / 256.0), 3.0);
    for (int i = 0; i <= 254; ++i) {
        double a = (i - 127) * 8.0 / 127.0 * M_PI / 180.0;
        EXPECT_NEAR(M.headStepTable[i], 65536.0 * std::sin(a), 0.51) << i;
        EXPECT_NEAR(M.headStepTable[256 + i], 65536.0 * std::cos(a), 0.51) << i;
    }
    EXPECT_EQ(M.headStepTable[127], 0);
    EXPECT_EQ(M.headStepTable[256 + 127], 65536);
    EXPECT_EQ(M.easeTable[0], 0);
    EXPECT_EQ(M.easeTable[255], 255);
    EXPECT_EQ(M.easeTable[176], 125);
    for (int i = 1; i < 256; ++i) EXPECT_GE(M.easeTable[i], M.easeTable[i - 1]) << i;
}

TEST(FaceModelGivenData, LifeIntervalsAndShadeMap)
{
    EXPECT_EQ(M.lifeIntervals[0], 9880);
    EXPECT_EQ(M.lifeIntervals[1], 8778);
    EXPECT_EQ(M.lifeIntervals[2], 5585);
    EXPECT_EQ(*std::min_element(M.lifeIntervals.begin(), M.lifeIntervals.end()), 3003);
    EXPECT_EQ(*std::max_element(M.lifeIntervals.begin(), M.lifeIntervals.end()), 9980);
    auto at = [](int r, int c) { return M.mouthShadeMap[r * 32 + c]; };
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 32; ++c) EXPECT_EQ(at(r, c), (r == 1 && c == 18) ? 14 : 15) << r << "," << c;
    }
    const int row4[] = {18, 21, 23, 23, 23, 19, 16};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(at(4, 13 + k), row4[k]);
    const int row29[] = {232, 248, 253, 240, 223};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(at(29, 14 + k), row29[k]);
    for (int r = 0; r < 32; ++r) {
        for (int c : {0, 1, 2, 29, 30, 31}) EXPECT_EQ(at(r, c), 15);
    }
    EXPECT_EQ(*std::max_element(M.mouthShadeMap.begin(), M.mouthShadeMap.end()), 253);
}

// The lists are tied to one another: each is checked against the others.
TEST(FaceModelLists, EyeListsAgree)
{
    struct Eye {
        std::span<const uint16_t> ball, upper, lower, outline, group;
    } eyes[] = {{M.eyeballA, M.upperLidA, M.lowerLidA, M.outlineA, M.featureGroups[3]},
                {M.eyeballB, M.upperLidB, M.lowerLidB, M.outlineB, M.featureGroups[2]}};
    for (const Eye& e : eyes) {
        EXPECT_EQ(e.outline.front(), e.ball[0]);
        EXPECT_EQ(e.outline.back(), e.ball[27]);
        for (int i = 0; i < 13; ++i) {
            EXPECT_EQ(e.ball[2 * i + 1], e.lower[i]);
            EXPECT_EQ(e.ball[2 * i + 2], e.upper[i]);
            EXPECT_EQ(e.outline[i + 1], e.upper[i]);
        }
        std::set<int> a(e.ball.begin(), e.ball.end()), b(e.group.begin(), e.group.end());
        EXPECT_EQ(a, b);
    }
}

TEST(FaceModelLists, LashTablesAgree)
{
    struct Strip {
        std::span<const JTPCLashPin> pins;
        std::span<const uint16_t> roots, tips, outline;
        std::span<const JTPCContourQuad> quads;
    } strips[] = {{M.lashPinsB, M.lashRootsB, M.lashTipsB, M.outlineA, M.contourQuadsB},
                  {M.lashPinsA, M.lashRootsA, M.lashTipsA, M.outlineB, M.contourQuadsA}};
    for (const Strip& s : strips) {
        std::set<int> all;
        for (int e = 0; e < 15; ++e) {
            EXPECT_EQ(s.pins[e].vertex, s.outline[e]);
            EXPECT_EQ(s.pins[e].pinned, s.roots[e]);
            EXPECT_EQ(s.pins[e].outer, s.tips[e]);
            all.insert(s.roots[e]);
            all.insert(s.tips[e]);
        }
        EXPECT_EQ(all.size(), 30u);
        // Every quad joins entries e and e + 1: (tip, root, root, tip).
        std::set<int> entries;
        for (const JTPCContourQuad& q : s.quads) {
            int e = static_cast<int>(std::find(s.roots.begin(), s.roots.end(), q.b) - s.roots.begin());
            ASSERT_LT(e, 14);
            EXPECT_EQ(q.a, s.tips[e]);
            EXPECT_EQ(q.c, s.roots[e + 1]);
            EXPECT_EQ(q.d, s.tips[e + 1]);
            entries.insert(e);
        }
        EXPECT_EQ(entries.size(), 14u);
    }
}

TEST(FaceModelLists, SurroundPinsAndWeights)
{
    std::set<int> pinned;
    for (std::size_t k = 0; k < M.surroundPins.size(); ++k) {
        EXPECT_EQ(M.surroundPins[k].point, M.surroundFullWeight[k]);
        pinned.insert(M.surroundPins[k].point);
    }
    EXPECT_EQ(pinned.size(), 38u);
    for (const JTPCWeightedIndex& g : M.surroundGraded) EXPECT_FALSE(pinned.count(g.index)) << g.index;
    // The graded path is symmetric in its weights.
    for (std::size_t k = 0; k < M.surroundGraded.size(); ++k) {
        EXPECT_EQ(M.surroundGraded[k].weight, M.surroundGraded[28 - k].weight);
    }
}

TEST(FaceModelLists, MouthTablesAgree)
{
    std::set<int> interior(M.mouthInterior.begin(), M.mouthInterior.end());
    std::set<int> outline(M.mouthOutline.begin(), M.mouthOutline.end());
    EXPECT_EQ(interior, outline);
    EXPECT_EQ(M.mouthInterior.front(), 3);
    EXPECT_EQ(M.mouthInterior.back(), 2);
    std::set<int> group4(M.featureGroups[4].begin(), M.featureGroups[4].end());
    for (int v : interior) EXPECT_TRUE(group4.count(v)) << v;
}

TEST(FaceModelLists, OuterCopyMapHoldsTheUpperFace)
{
    std::set<int> outer(M.outerCopyMap.begin(), M.outerCopyMap.end());
    EXPECT_EQ(outer.size(), 151u);
    for (int g : {0, 1, 2, 3, 6, 7, 9}) {
        for (uint16_t v : M.featureGroups[g]) EXPECT_TRUE(outer.count(v)) << "group " << g << " vertex " << v;
    }
}

TEST(FaceModelLists, FeatureGroup8IsEveryVertexInOrder)
{
    std::vector<int> want(315);
    std::iota(want.begin(), want.end(), 0);
    EXPECT_EQ(Ints(M.featureGroups[8]), want);
}

// Topology: the triangle counts force a disc with holes; the boundary loops
// must be exactly the loops the core's lists name.
TEST(FaceModelTopology, FaceIsADiscWithEyeAndMouthHoles)
{
    auto tris = Triangles(M.faceTriangles, 508);
    Topology t = Analyse(tris);
    EXPECT_TRUE(t.manifold);
    EXPECT_TRUE(t.simpleBoundary);
    EXPECT_EQ(t.used.size(), 315u);
    // V - E + F = 1 - holes.
    EXPECT_EQ(315 - static_cast<int>(t.edges) + 508, -2);
    auto cycles = Cycles(t);
    ASSERT_EQ(cycles.size(), 4u);
    std::vector<std::vector<int>> want = {kOutlineRing, Ints(M.featureGroups[3]), Ints(M.featureGroups[2]),
                                          Ints(M.mouthOutline)};
    for (const auto& w : want) {
        bool found = false;
        for (const auto& c : cycles) found = found || SameCycle(c, w);
        EXPECT_TRUE(found) << "boundary loop starting at vertex " << w[0];
    }
}

TEST(FaceModelTopology, ClosingTrianglesFillTheEyesLikeTheEyeballs)
{
    auto all = Triangles(M.faceTriangles);
    Topology t = Analyse(all);
    EXPECT_TRUE(t.manifold);
    auto cycles = Cycles(t);
    ASSERT_EQ(cycles.size(), 2u);
    auto ball = Triangles(M.eyeballTriangles);
    for (int eye = 0; eye < 2; ++eye) {
        std::span<const uint16_t> list = eye == 0 ? M.eyeballA : M.eyeballB;
        std::set<std::array<int, 3>> mapped, closing;
        for (const Tri& b : ball) mapped.insert({list[b[0]], list[b[1]], list[b[2]]});
        for (int k = 0; k < 26; ++k) closing.insert(all[508 + 26 * eye + k]);
        EXPECT_EQ(mapped, closing) << "eye " << eye;
    }
}

TEST(FaceModelTopology, SurroundRingsTheFace)
{
    auto tris = Triangles(M.surroundTriangles);
    Topology t = Analyse(tris);
    EXPECT_TRUE(t.manifold);
    EXPECT_TRUE(t.simpleBoundary);
    EXPECT_EQ(t.used.size(), 136u);
    auto cycles = Cycles(t);
    ASSERT_EQ(cycles.size(), 2u);
    std::vector<int> pinned;
    for (const JTPCSurroundPin& p : M.surroundPins) pinned.push_back(p.point);
    const std::vector<int>& inner = SameCycle(cycles[0], pinned) ? cycles[0] : cycles[1];
    const std::vector<int>& outer = &inner == &cycles[0] ? cycles[1] : cycles[0];
    EXPECT_TRUE(SameCycle(inner, pinned));
    EXPECT_EQ(outer.size(), 31u);
    for (int c = 0; c < 4; ++c) EXPECT_NE(std::find(outer.begin(), outer.end(), c), outer.end()) << c;
}

TEST(FaceModelTopology, OuterMeshHasTheEyesAsHoles)
{
    auto tris = Triangles(M.outerTriangles);
    Topology t = Analyse(tris);
    EXPECT_TRUE(t.manifold);
    EXPECT_TRUE(t.simpleBoundary);
    EXPECT_EQ(t.used.size(), 151u);
    auto cycles = Cycles(t);
    ASSERT_EQ(cycles.size(), 3u);
    std::vector<std::size_t> sizes;
    for (auto& c : cycles) {
        for (int& v : c) v = M.outerCopyMap[v];
        sizes.push_back(c.size());
    }
    int eyes = 0;
    for (const auto& c : cycles) eyes += SameCycle(c, Ints(M.featureGroups[2])) + SameCycle(c, Ints(M.featureGroups[3]));
    EXPECT_EQ(eyes, 2);
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{28, 28, 36}));
}

TEST(FaceModelTopology, SmallPartsAreDiscs)
{
    struct Case {
        const char* name;
        std::span<const uint16_t> tris;
        std::size_t points;
    } cases[] = {{"eyeball", M.eyeballTriangles, 28}, {"teeth", M.teethTriangles, 18}, {"quad", M.quadTriangles, 4},
                 {"mouth interior", M.mouthInteriorTriangles, 32}};
    for (const Case& c : cases) {
        Topology t = Analyse(Triangles(c.tris));
        EXPECT_TRUE(t.manifold) << c.name;
        EXPECT_EQ(t.used.size(), c.points) << c.name;
        EXPECT_EQ(Cycles(t).size(), 1u) << c.name;
        EXPECT_EQ(Cycles(t)[0].size(), c.points) << c.name;
    }
}

TEST(FaceModelTopology, FrameIsAnAnnulusInIndexSpace)
{
    Topology t = Analyse(Triangles(M.frameTriangles));
    EXPECT_TRUE(t.manifold);
    EXPECT_EQ(t.used.size(), 36u);
    auto cycles = Cycles(t);
    ASSERT_EQ(cycles.size(), 2u);
    std::vector<std::size_t> sizes = {cycles[0].size(), cycles[1].size()};
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{4, 32}));
}

}  // namespace
