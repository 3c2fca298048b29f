// The built-in model under deformation: every morph target and viseme at
// full weight, the jaw wide open, the eyes shut and the head turned must
// fold no triangle. The deformations are modelled here in doubles, after
// the face core's steps (targets, then the mouth curves; eyelid closure and
// the eye curves per frame; bone rotation by the step table).
#include <gtest/gtest.h>

#include <string>

#include "FaceModelTestUtil.h"

namespace {

using namespace fmtest;
const JTPCFaceModel& M = JTPCGetBuiltInFaceModel();
const std::vector<P2> V = Positions(M.defaultVertices);

struct Box {
    double halfWidth, halfHeight;
};

Box GroupBox(const std::vector<P2>& pts, std::span<const uint16_t> group)
{
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (uint16_t v : group) {
        x0 = std::min(x0, pts[v].x);
        x1 = std::max(x1, pts[v].x);
        y0 = std::min(y0, pts[v].y);
        y1 = std::max(y1, pts[v].y);
    }
    return {(x1 - x0) / 2, (y1 - y0) / 2};
}

std::set<int> LidVertices()
{
    std::set<int> s;
    for (auto l : {M.upperLidA, M.lowerLidA, M.upperLidB, M.lowerLidB}) s.insert(l.begin(), l.end());
    return s;
}

// A target at full weight: offsets scaled by the face's and the group's size.
void ApplyTarget(std::vector<P2>& W, const JTPCFaceTargetEntry& t, bool skipLids)
{
    const std::set<int> lids = skipLids ? LidVertices() : std::set<int>{};
    const Box face = GroupBox(W, M.featureGroups[8]);
    std::vector<P2> delta(W.size());
    for (uint16_t j = 0; j < t.count; ++j) {
        const JTPCFaceOffsetRecord& r = t.records[j];
        if (lids.count(t.points[j])) continue;
        const Box g = GroupBox(W, M.featureGroups[r.group]);
        delta[t.points[j]].x += Unfix(r.xFace) * 2 * face.halfWidth + Unfix(r.xGroup) * 2 * g.halfWidth;
        delta[t.points[j]].y += Unfix(r.yFace) * 2 * face.halfHeight + Unfix(r.yGroup) * 2 * g.halfHeight;
    }
    for (std::size_t i = 0; i < W.size(); ++i) {
        W[i].x += delta[i].x;
        W[i].y += delta[i].y;
    }
    ChannelCurves(M, W);
}

void CloseEyes(std::vector<P2>& W, double fA, double fB)
{
    for (auto [f, up, lo] : {std::tuple{fA, M.upperLidA, M.lowerLidA}, std::tuple{fB, M.upperLidB, M.lowerLidB}}) {
        for (int i = 0; i < 13; ++i) {
            W[up[i]].x += (W[lo[i]].x - W[up[i]].x) * f;
            W[up[i]].y += (W[lo[i]].y - W[up[i]].y) * f;
        }
    }
}

// Bone part 1 (the jaw): rotation about X by n steps of the step table about
// the head pivot, then a translation in y, each weighted per vertex.
std::vector<P2> OpenJaw(const std::vector<P2>& W, int bone7, int bone10)
{
    const int n = bone7 - 127;
    const double c = M.boneStepTable[std::abs(n)] / 65536.0;
    const double s = (n >= 0 ? 1 : -1) * M.boneStepTable[127 - std::abs(n)] / 65536.0;
    double zmin = 0, zmax = 0;
    for (const JTPCModelPoint& p : M.defaultVertices) {
        zmin = std::min(zmin, Unfix(p.z));
        zmax = std::max(zmax, Unfix(p.z));
    }
    const double u = -(zmax - zmin) / 2;
    const double py = (V[31].y + V[32].y) / 2;
    std::vector<P2> out = W;
    for (const JTPCWeightedIndex& e : M.styleList2) {
        const double w = Unfix(e.weight);
        const double y = V[e.index].y - py, z = Unfix(M.defaultVertices[e.index].z) - u;
        const double y2 = n == 0 ? y : y * c - z * s;
        out[e.index].y += (y2 - y) * w + (bone10 - 127) * w;
    }
    return out;
}

std::vector<P2> TurnHead(const std::vector<P2>& W, int axis, double degrees)
{
    const double a = degrees * M_PI / 180.0, s = std::sin(a), c = std::cos(a);
    const double cx = V[32].x, cy = V[33].y;
    std::vector<P2> out = W;
    for (std::size_t i = 0; i < W.size(); ++i) {
        const double x = W[i].x - cx, y = W[i].y - cy, z = Unfix(M.defaultVertices[i].z);
        if (axis == 1) out[i].y = cy + y * c - z * s;
        if (axis == 2) out[i].x = cx + x * c - z * s;
        if (axis == 3) {
            out[i].x = cx + x * c - y * s;
            out[i].y = cy + y * c + x * s;
        }
    }
    return out;
}

std::vector<P2> Mapped(const std::vector<P2>& pts, std::span<const uint16_t> map)
{
    std::vector<P2> out;
    for (uint16_t v : map) out.push_back(pts[v]);
    return out;
}

// Folded triangles of the face, the outer mesh, both eyeballs and the mouth
// interior (closed openings may collapse to zero area, not turn over).
std::vector<std::string> Folds(const std::vector<P2>& W)
{
    std::vector<std::string> out;
    auto scan = [&](const char* what, const std::vector<P2>& p, const std::vector<Tri>& tris, double limit) {
        for (const Tri& t : tris) {
            if (Area2(p[t[0]], p[t[1]], p[t[2]]) <= limit) {
                out.push_back(std::string(what) + " " + std::to_string(t[0]) + "," + std::to_string(t[1]) + "," +
                              std::to_string(t[2]));
            }
        }
    };
    scan("face", W, Triangles(M.faceTriangles, 508), 0.0);
    scan("outer", Mapped(W, M.outerCopyMap), Triangles(M.outerTriangles), 0.0);
    scan("eyeball A", Mapped(W, M.eyeballA), Triangles(M.eyeballTriangles), -0.5);
    scan("eyeball B", Mapped(W, M.eyeballB), Triangles(M.eyeballTriangles), -0.5);
    scan("mouth", Mapped(W, M.mouthInterior), Triangles(M.mouthInteriorTriangles), -0.1);
    return out;
}

std::string Join(const std::vector<std::string>& v)
{
    std::string s;
    for (std::size_t i = 0; i < v.size() && i < 8; ++i) s += v[i] + "; ";
    return s;
}

TEST(FaceModelDeformation, ExpressionTargetsAtFullWeightFoldNothing)
{
    for (std::size_t t = 0; t < M.expressionTargets.size(); ++t) {
        std::vector<P2> W = V;
        const bool closes = t == 32 || t == 33 || t == 34;
        ApplyTarget(W, M.expressionTargets[t], closes);
        CloseEyes(W, (t == 32 || t == 34) ? 1.0 : 0.0, (t == 32 || t == 33) ? 1.0 : 0.0);
        RunCurves(W, M.eyeCurves);
        EXPECT_EQ(Join(Folds(W)), "") << "expression target " << t;
    }
}

TEST(FaceModelDeformation, VisemesWithTheirJawFoldNothing)
{
    for (std::size_t k = 1; k < M.visemeTable.size(); ++k) {
        std::vector<P2> W = V;
        ApplyTarget(W, M.visemeTargets[k - 1], false);
        W = OpenJaw(W, M.visemeTable[k].boneValues[7], M.visemeTable[k].boneValues[10]);
        ChannelCurves(M, W);
        EXPECT_EQ(Join(Folds(W)), "") << "viseme " << k;
    }
}

TEST(FaceModelDeformation, WideOpenJawAndTurnedHeadFoldNothing)
{
    const _JTPCExpressionTemplate& open = M.presets[0].expression;
    std::vector<P2> W = OpenJaw(V, open.boneValues[7], open.boneValues[10]);
    ChannelCurves(M, W);
    EXPECT_EQ(Join(Folds(W)), "") << "jaw wide open";
    for (int axis = 1; axis <= 3; ++axis) {
        for (double deg : {-8.0, 8.0}) {
            EXPECT_EQ(Join(Folds(TurnHead(V, axis, deg))), "") << "axis " << axis << " by " << deg;
        }
    }
}

TEST(FaceModelDeformation, TargetsMoveWhatTheyNeed)
{
    // Closing targets leave the lids to the channel sums; brow raises lift
    // the brow; the mouth-corner pair moves opposite corners.
    auto moved = [](int t, int v) {
        std::vector<P2> W = V;
        ApplyTarget(W, M.expressionTargets[t], t >= 32 && t <= 34);
        return P2{W[v].x - V[v].x, W[v].y - V[v].y};
    };
    EXPECT_GT(moved(0, 7).y, 15.0);     // inner brow B up
    EXPECT_GT(moved(1, 5).y, 15.0);     // inner brow A up
    EXPECT_GT(moved(16, 2).y, 5.0);     // right corner up
    EXPECT_GT(moved(17, 3).y, 5.0);     // left corner up
    EXPECT_LT(moved(20, 2).y, -5.0);    // right corner down
    EXPECT_LT(moved(21, 3).y, -5.0);    // left corner down
    EXPECT_EQ(moved(34, 9).y, 0.0);     // the lid itself waits for the closure
    EXPECT_LT(moved(34, 58).y, -1.0);   // the crease of eye A comes down
}

TEST(FaceModelRecords, RecordsSitOnVerticesThatKeepThem)
{
    std::set<int> lost;
    for (auto curves : {M.eyeCurves, M.innerLipCurves, M.mouthContourCurves}) {
        for (const JTPCCurve& c : curves) {
            for (const JTPCCurveSpan& s : c.spans) lost.insert(s.outputs.begin(), s.outputs.end());
        }
    }
    for (const JTPCMidpointOfPair& p : M.mouthContourMidpoints) lost.insert(p.target);
    for (auto targets : {M.expressionTargets, M.visemeTargets}) {
        for (const JTPCFaceTargetEntry& t : targets) {
            std::set<int> seen;
            for (uint16_t j = 0; j < t.count; ++j) {
                const int v = t.points[j];
                EXPECT_FALSE(lost.count(v)) << "record on vertex " << v << ", which a curve pass recomputes";
                EXPECT_TRUE(seen.insert(v).second) << "two records on vertex " << v;
                auto g = M.featureGroups[t.records[j].group];
                EXPECT_NE(std::find(g.begin(), g.end(), v), g.end()) << v;
            }
        }
    }
}

TEST(FaceModelRecords, TwinTargetsMirrorEachOther)
{
    auto m = FaceMirror(V);
    const int twins[][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}, {12, 13}, {16, 17}, {20, 21}, {33, 34}};
    for (auto [a, b] : twins) {
        const JTPCFaceTargetEntry& ta = M.expressionTargets[a];
        const JTPCFaceTargetEntry& tb = M.expressionTargets[b];
        std::map<int, const JTPCFaceOffsetRecord*> rb;
        for (uint16_t j = 0; j < tb.count; ++j) rb[tb.points[j]] = &tb.records[j];
        for (uint16_t j = 0; j < ta.count; ++j) {
            auto it = rb.find(m[ta.points[j]]);
            ASSERT_NE(it, rb.end()) << "targets " << a << "/" << b << " vertex " << ta.points[j];
            EXPECT_NEAR(Unfix(ta.records[j].xFace), -Unfix(it->second->xFace), 2e-5) << a << " " << ta.points[j];
            EXPECT_NEAR(Unfix(ta.records[j].yFace), Unfix(it->second->yFace), 2e-5) << a << " " << ta.points[j];
        }
    }
}

}  // namespace
