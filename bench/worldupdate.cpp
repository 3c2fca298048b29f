// The world update (no synchronisation passes) of a 10,000-node tree, a root
// with 100 groups of 99 nodes, with every hardware thread and with one
// (tbb::global_control), side by side in one run: bare nodes, and nodes that
// each carry a control transforming 1,000 points by its owner's world
// matrix. Time per update; the speed-up is the one-thread time over the
// all-thread time of the same tree.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <memory>
#include <thread>
#include <vector>

#include "ZTControl.h"
#include "ZTNode.h"

namespace {

constexpr int kGroups = 100;
constexpr int kPerGroup = 99;
constexpr int kPoints = 1000;

class PointsControl : public ZT::CControl {
public:
    PointsControl() : m_In(kPoints), m_Out(kPoints)
    {
        for (int i = 0; i < kPoints; ++i) m_In[static_cast<size_t>(i)] = {float(i), float(i % 7), float(i % 13)};
    }
    ZT::Result UpdateWorldData(float) override
    {
        const ZT::CMatrix4<float>& m = static_cast<ZT::CSpatial*>(m_pObject)->GetWorldMatrix();
        for (size_t i = 0; i < m_In.size(); ++i) {
            const ZT::CVector3<float>& p = m_In[i];
            const float w = p.x * m(0, 3) + p.y * m(1, 3) + p.z * m(2, 3) + m(3, 3);
            m_Out[i] = {(p.x * m(0, 0) + p.y * m(1, 0) + p.z * m(2, 0) + m(3, 0)) / w,
                        (p.x * m(0, 1) + p.y * m(1, 1) + p.z * m(2, 1) + m(3, 1)) / w,
                        (p.x * m(0, 2) + p.y * m(1, 2) + p.z * m(2, 2) + m(3, 2)) / w};
        }
        benchmark::DoNotOptimize(m_Out.data());
        return ZT::ZT_OK;
    }
    ZT::Result UpdateWorldRTS(float) override { return ZT::ZT_OK; }
    float MaxControlTime() const override { return 1.0f; }
    ZT::Result DoRTSUpdate() override { return ZT::ZT_OK; }
    ZT::Result DoDataUpdate() override { return ZT::ZT_OK; }

private:
    std::vector<ZT::CVector3<float>> m_In, m_Out;
};

ZT::CPointer<ZT::CNode> BuildTree(bool withControls)
{
    ZT::CPointer<ZT::CNode> root = new ZT::CNode();
    if (withControls) root->AttachControl(new PointsControl());
    for (int g = 0; g < kGroups; ++g) {
        ZT::CPointer<ZT::CNode> group = new ZT::CNode();
        if (withControls) group->AttachControl(new PointsControl());
        root->AttachChild(group);
        for (int n = 0; n < kPerGroup; ++n) {
            ZT::CPointer<ZT::CNode> node = new ZT::CNode();
            if (withControls) node->AttachControl(new PointsControl());
            group->AttachChild(node);
        }
    }
    return root;
}

// range(0): 0 bare nodes, 1 with the point controls; range(1): 0 every
// thread, 1 one thread.
void BM_UpdateGS(benchmark::State& state)
{
    const bool controls = state.range(0) != 0;
    const bool one = state.range(1) != 0;
    std::unique_ptr<tbb::global_control> limit;
    if (one) limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, 1);
    ZT::CPointer<ZT::CNode> root = BuildTree(controls);
    for (auto _ : state) {
        const ZT::Result r = root->UpdateGS(0.0f, 1.0f, 0.0f, false);
        if (r.IsFailed()) state.SkipWithError("update failed");
    }
    state.counters["threads"] = one ? 1 : std::thread::hardware_concurrency();
}

BENCHMARK(BM_UpdateGS)
    ->ArgNames({"controls", "one_thread"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
