// The template stage of one busy frame on a fitted face, and the morph
// targets beside a plain loop over the same records.
//
// A frame's template stage applies the frame template, two expression
// templates, two life templates (each with all 36 target weights and four
// bone values off rest), the live template and two visemes, then the eye
// steps. The budget is 150 us a character. Each iteration first puts the
// mesh back at rest, as the frame preparation's mesh build does; that copy
// is measured on its own (BM_RestoreRest) so it can be taken off.
//
// BM_MorphTargets36 applies all 36 expression targets at full weight;
// BM_PlainTargetLoop36 runs the same 2,213 records through the same four
// products into a delta array with nothing else around it. The ratio of the
// two is the cost of the routine's bookkeeping (undo, clear, sizes, lids,
// strips). Times in microseconds.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "fit/JTPCChannels.h"
#include "fit/JTPCFit.h"
#include "model/JTPCControlPoint.h"
#include "model/JTPCCore.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCFaceModel.h"
#include "morph/JTPCEyes.h"
#include "morph/JTPCMorphTargets.h"
#include "raster/QD2Image.h"

namespace {

constexpr int kSide = 400;

struct Face {
    std::vector<unsigned char> block;
    _JTPCWorkingArea* area = nullptr;
    _JTPCControlPoint points{};
    std::vector<unsigned char> pixels = std::vector<unsigned char>(kSide * kSide * 4);
    QD2Image picture{};
    _JTPCAreaArrays rest{};

    Face() : block(CJTPlayerCoreAPI::JTPCFGetWorkingMemorySize(), 0xFF)
    {
        area = CJTPlayerCoreAPI::JTPCTFInitWorkingMemory(block.data());
        CJTPlayerCoreAPI::JTPCInit(area);
        QD2ImageInit(&picture, kSide, kSide, 0, pixels.data());
        std::memset(&points, 0, sizeof points);
        CJTPlayerCoreAPI::JTPCTFInitCtlPts(&points);
        points.type = JTPC_POINTS_TYPE0;
        const double p[4][2] = {{150, 150}, {250, 158}, {230, 236}, {170, 230}};
        for (int i = 0; i < 4; ++i) {
            points.points[i] = {static_cast<ZTFixed>(p[i][0] * 65536), static_cast<ZTFixed>(p[i][1] * 65536)};
        }
        JTPCDetectQD(area, &points, &picture);
        ZT::internal::JTPCComputeGroupBoxes(area);
        JTPCClearTargetDeltas(area);
        JTPCClearBoneDeltas(area);
        JTPCClearContourDeltas(area, JTPC_EYE_BOTH);
        Save();
    }
    void Save() { std::memcpy(&rest, &area->arrays, sizeof rest); }
    // What the mesh build puts back every frame: the meshes the morph moves
    // and their deltas.
    void Restore()
    {
        _JTPCAreaArrays& a = area->arrays;
        std::memcpy(a.vertices, rest.vertices, sizeof a.vertices);
        std::memcpy(a.mouthStripAPoints, rest.mouthStripAPoints, sizeof a.mouthStripAPoints);
        std::memcpy(a.mouthStripBPoints, rest.mouthStripBPoints, sizeof a.mouthStripBPoints);
        std::memcpy(a.lashAPoints, rest.lashAPoints, sizeof a.lashAPoints);
        std::memcpy(a.lashBPoints, rest.lashBPoints, sizeof a.lashBPoints);
        std::memcpy(a.featureGroups, rest.featureGroups, sizeof a.featureGroups);
        JTPCClearTargetDeltas(area);
        JTPCClearBoneDeltas(area);
        JTPCClearContourDeltas(area, JTPC_EYE_BOTH);
        area->channelSum0 = area->channelSum1 = 0;
    }
};

const _JTPCChannelRecord kTargetsAndBones[2] = {{5, 0, 0}, {6, 0, 0}};

_JTPCExpressionTemplate MakeTemplate(int seed, bool busy)
{
    _JTPCExpressionTemplate t{};
    t.channelCount = 2;
    t.channels = kTargetsAndBones;
    for (uint16_t& b : t.boneValues) b = 127;
    if (busy) {
        for (int i = 0; i < kJTPCChannelCount; ++i)
            t.targetWeights[i] = static_cast<uint16_t>(20 + (i * 7 + seed) % 200);
        t.boneValues[1] = static_cast<uint16_t>(131 + seed % 3);
        t.boneValues[2] = 124;
        t.boneValues[7] = static_cast<uint16_t>(133 + seed % 4);
        t.boneValues[10] = 125;
    }
    return t;
}

void BM_TemplateStage(benchmark::State& state)
{
    Face face;
    const _JTPCExpressionTemplate frame = MakeTemplate(0, false);
    const _JTPCExpressionTemplate expression[2] = {MakeTemplate(1, true), MakeTemplate(2, true)};
    const _JTPCExpressionTemplate life[2] = {MakeTemplate(3, true), MakeTemplate(4, true)};
    const _JTPCExpressionTemplate live = MakeTemplate(5, true);
    const ZTFixed w = 52428;  // 0.8
    for (auto _ : state) {
        face.Restore();
        _JTPCWorkingArea* area = face.area;
        JTPCApplyChannelList(area, &frame, ZTFIX_ONE, 0);
        JTPCApplyChannelList(area, &live, w, 0);
        JTPCApplyChannelList(area, &expression[0], w, 1);
        JTPCClearTargetDeltas(area);
        JTPCApplyChannelList(area, &expression[1], w, 1);
        JTPCClearTargetDeltas(area);
        JTPCApplyChannelList(area, &life[0], w, 0);
        JTPCClearTargetDeltas(area);
        JTPCApplyChannelList(area, &life[1], w, 0);
        JTPCApplyViseme(area, 5, w);
        JTPCApplyViseme(area, 9, ZTFIX_ONE - w);
        JTPCCloseEyelids(area);
        JTPCFollowEyelids(area);
        JTPCContourCoords(area);
        JTPCEyeLayer2Coords(area);
        JTPCEyeLayer3Coords(area);
        benchmark::DoNotOptimize(area->arrays.vertices[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TemplateStage)->Unit(benchmark::kMicrosecond);

void BM_RestoreRest(benchmark::State& state)
{
    Face face;
    for (auto _ : state) {
        face.Restore();
        benchmark::DoNotOptimize(face.area->arrays.vertices[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RestoreRest)->Unit(benchmark::kMicrosecond);

void BM_MorphTargets36(benchmark::State& state)
{
    Face face;
    const JTPCFaceModel& m = JTPCGetBuiltInFaceModel();
    uint16_t weights[kJTPCChannelCount];
    for (uint16_t& x : weights) x = 256;
    for (auto _ : state) {
        JTPCApplyMorphTargets(face.area, m.expressionTargets, m.expressionStripA, m.expressionStripB, kJTPCChannelCount,
                              weights, ZTFIX_ONE, 0);
        benchmark::DoNotOptimize(face.area->arrays.vertices[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MorphTargets36)->Unit(benchmark::kMicrosecond);

void BM_PlainTargetLoop36(benchmark::State& state)
{
    Face face;
    const JTPCFaceModel& m = JTPCGetBuiltInFaceModel();
    const _JTPCFeatureGroup* g = face.area->arrays.featureGroups;
    // The weight's fraction as the routine forms it, at run time.
    uint16_t weight = 256;
    benchmark::DoNotOptimize(weight);
    const ZTFixed u = ZTFixDiv(static_cast<ZTFixed>(uint32_t{weight} << 16), ZTIntToFix(256));
    ZTFixed width[kJTPCFeatureGroupCount], height[kJTPCFeatureGroupCount];
    for (int k = 0; k < kJTPCFeatureGroupCount; ++k) {
        width[k] = 2 * g[k].halfWidth;
        height[k] = 2 * g[k].halfHeight;
    }
    const ZTFixed M = width[8], O = height[8];
    _JTPCPoint3 delta[kJTPCFaceVertexCount];
    for (auto _ : state) {
        std::memset(delta, 0, sizeof delta);
        for (const JTPCFaceTargetEntry& e : m.expressionTargets) {
            for (int j = 0; j < e.count; ++j) {
                const JTPCFaceOffsetRecord& r = e.records[j];
                _JTPCPoint3& d = delta[e.points[j]];
                d.x += ZTFixMul(ZTFixMul(u, r.xFace), M) + ZTFixMul(ZTFixMul(u, r.xGroup), width[r.group]);
                d.y += ZTFixMul(ZTFixMul(u, r.yFace), O) + ZTFixMul(ZTFixMul(u, r.yGroup), height[r.group]);
            }
        }
        benchmark::DoNotOptimize(delta[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainTargetLoop36)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
