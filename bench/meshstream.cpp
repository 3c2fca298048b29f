// Loading large meshes and skins from object-stream documents in memory,
// beside memcpy of the same bytes in the same run: a hit-test mesh of
// 1,000,000 triangles (its arrays go through one Read each), and a skin of
// 1,000,000 vertices with two weights each (three small reads per vertex,
// then the index build). The counter vs_memcpy is this run's throughput
// over memcpy's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "ZTBoneSkinControl.h"
#include "ZTBoundingMesh.h"
#include "ZTNode.h"
#include "BenchMemoryBytes.h"
#include "ZTStream.h"

namespace {

using ztbench::CMemoryBytes;

ZT::CPointer<ZT::CNode> BigMesh()
{
    ZT::CPointer<ZT::CNode> root(new ZT::CNode);
    ZT::CPointer<ZT::CBoundingMesh> mesh(new ZT::CBoundingMesh);
    constexpr uint32_t kTriangles = 1'000'000;
    mesh->CreateXYZBuffer(kTriangles / 2 + 2);
    mesh->CreateTriIndexBuffer(kTriangles);
    uint32_t* corners = mesh->GetTriIndexBuffer().GetData();
    for (uint32_t t = 0; t < kTriangles; ++t) {
        corners[3 * t] = t / 2;
        corners[3 * t + 1] = t / 2 + 1;
        corners[3 * t + 2] = t / 2 + 2;
    }
    mesh->SetSpatial(root);
    root->AttachBoundingMesh(mesh);
    return root;
}

ZT::CPointer<ZT::CNode> BigSkin()
{
    ZT::CPointer<ZT::CNode> root(new ZT::CNode);
    ZT::CPointer<ZT::CBoneSkinControl> skin(new ZT::CBoneSkinControl);
    ZT::CPointer<ZT::CNode> bones[2] = {new ZT::CNode, new ZT::CNode};
    for (auto& bone : bones) {
        root->AttachChild(bone);
        skin->AddReferenceBone(bone, ZT::CMatrix4<float>::Identity);
    }
    for (int32_t v = 0; v < 1'000'000; ++v) {
        skin->AddSkinWeight(v, bones[0], 0.75f);
        skin->AddSkinWeight(v, bones[1], 0.25f);
    }
    skin->BuildIndex();
    root->AttachControl(skin);
    return root;
}

void LoadBeside(benchmark::State& state, ZT::CPointer<ZT::CNode> root)
{
    ZT::RegisterBuiltInClassFactories();
    CMemoryBytes bytes;
    {
        ZT::CStream out;
        out.AddRoot(root);
        if (out.Save(&bytes, nullptr).IsFailed()) state.SkipWithError("save failed");
    }
    root = nullptr;
    std::vector<uint8_t> copy(bytes.bytes.size());
    double oursSeconds = 0;
    double memcpySeconds = 0;
    for (auto _ : state) {
        const auto a = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), bytes.bytes.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        const auto b = std::chrono::steady_clock::now();
        bytes.Rewind();
        ZT::CStream in;
        if (in.Load(&bytes, 15, 0, nullptr).IsFailed()) state.SkipWithError("load failed");
        const auto c = std::chrono::steady_clock::now();
        memcpySeconds += std::chrono::duration<double>(b - a).count();
        oursSeconds += std::chrono::duration<double>(c - b).count();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.bytes.size()));
    state.counters["vs_memcpy"] = memcpySeconds / oursSeconds;
    state.counters["MB"] = static_cast<double>(bytes.bytes.size()) / 1e6;
}

void BM_LoadMeshOfAMillionTriangles(benchmark::State& state) { LoadBeside(state, BigMesh()); }
void BM_LoadSkinOfAMillionVertices(benchmark::State& state) { LoadBeside(state, BigSkin()); }

BENCHMARK(BM_LoadMeshOfAMillionTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadSkinOfAMillionVertices)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
