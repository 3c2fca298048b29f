// The bone skin's pass over a 10,000-vertex geometry, four bones a vertex out
// of 64, on the later-pass path (the inverse world matrix in front): the
// listed pass (one weight record per vertex, as the lists and records stand)
// beside the packed pass that BuildIndex prepares, in one run, and the
// bone-matrix stage alone at 255 bones. Positions compound from pass to
// pass without a refill; the matrices keep them finite and of modest size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "ZTBoneSkinControl.h"
#include "ZTGeometry.h"
#include "ZTNode.h"

namespace {

constexpr int kVertices = 10000;

class BenchGeometry : public ZT::CGeometry {
public:
    ZT::Result CollectRtsUpdateObjs(std::vector<ZT::CSpatial*>& list) override
    {
        return ZT::CSpatial::CollectRtsUpdateObjs(list);
    }
    ZT::Result GetDepth(float time, int& depth) override { return ZT::CSpatial::GetDepth(time, depth); }
    void SetWorld(const ZT::CMatrix4<float>& m) { m_mWorld = m; }
};

class BenchBone : public ZT::CNode {
public:
    void SetWorld(const ZT::CMatrix4<float>& m) { m_mWorld = m; }
};

ZT::CMatrix4<float> Translation(float x, float y, float z)
{
    ZT::CMatrix4<float> m = ZT::CMatrix4<float>::Identity;
    m(3, 0) = x;
    m(3, 1) = y;
    m(3, 2) = z;
    return m;
}

struct Scene {
    ZT::CPointer<BenchGeometry> geometry = new BenchGeometry();
    std::vector<ZT::CPointer<BenchBone>> bones;
    ZT::CBoneSkinControl* skin = new ZT::CBoneSkinControl();

    Scene(int boneCount, int vertices)
    {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> small(-0.001f, 0.001f);
        std::uniform_real_distribution<float> weight(0.1f, 1.0f);
        std::uniform_int_distribution<int> pick(0, boneCount - 1);
        for (int b = 0; b < boneCount; ++b) {
            bones.push_back(new BenchBone());
            bones.back()->SetWorld(Translation(small(rng), small(rng), small(rng)));
            skin->AddReferenceBone(bones.back().Get(), ZT::CMatrix4<float>::Identity);
        }
        for (int v = 0; v < vertices; ++v) {
            for (int j = 0; j < 4; ++j)
                skin->AddSkinWeight(v, bones[static_cast<size_t>(pick(rng))].Get(), weight(rng));
        }
        skin->BuildIndex();
        if (vertices > 0) {
            geometry->CreateXYZBuffer(static_cast<uint32_t>(vertices));
            ZT::CVector3<float>* p = geometry->GetWorldXYZBuffer().GetData();
            for (int v = 0; v < vertices; ++v) p[v] = ZT::CVector3<float>(float(v % 100), float(v / 100), 1.0f);
        }
        geometry->SetWorld(Translation(1.0f, 2.0f, 3.0f));
        geometry->AttachControl(skin);
        // The first pass; every timed one is a later pass.
        skin->SkinPass(true);
    }
};

void SkinPass(benchmark::State& state, bool packed)
{
    Scene scene(64, kVertices);
    for (auto _ : state) {
        if (scene.skin->SkinPass(packed).IsFailed()) state.SkipWithError("pass failed");
        benchmark::DoNotOptimize(scene.geometry->GetWorldXYZBuffer().GetData());
        benchmark::ClobberMemory();
    }
    state.counters["per_vertex"] = benchmark::Counter(
        double(kVertices), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SkinPassListed(benchmark::State& state) { SkinPass(state, false); }
void BM_SkinPassPacked(benchmark::State& state) { SkinPass(state, true); }

// No vertex lists: the pass is the inverse and two products per bone.
void BM_BoneMatrices255(benchmark::State& state)
{
    Scene scene(255, 0);
    for (auto _ : state) {
        if (scene.skin->SkinPass(true).IsFailed()) state.SkipWithError("pass failed");
        benchmark::DoNotOptimize(scene.skin->GetBoneMatrices().data());
        benchmark::ClobberMemory();
    }
    state.counters["per_bone"] = benchmark::Counter(
        255.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_SkinPassListed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkinPassPacked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoneMatrices255)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
