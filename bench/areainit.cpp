// The per-character steps around one frame on the built-in face model: the
// per-frame reset, the head pose (three axes of head parts and surround, as
// the morph chain runs them), and the companion meshes a mesh build re-places
// each frame (teeth, lashes, eyeballs, frame and outer mesh). Initialisation,
// which runs once per character, is measured beside them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <new>

#include "model/JTPCControlPoint.h"
#include "model/JTPCCoreAPI.h"
#include "fit/JTPCDerived.h"
#include "morph/JTPCHeadRotation.h"
#include "model/JTPCMeshSpace.h"
#include "model/JTPCRecords.h"

namespace {

// Owns one aligned working block and the control points that go with it, set up so that a
// benchmark can call the steps directly. Copying is disabled because two objects would free the
// same block.
class Area {
public:
    Area()
        : m_block(::operator new(CJTPlayerCoreAPI::JTPCFGetWorkingMemorySize(),
                                 std::align_val_t{alignof(_JTPCWorkingArea)}))
    {
        // Starting from non-zero bytes means that a field the set-up leaves alone does not happen
        // to be zero.
        std::memset(m_block, 0xFF, CJTPlayerCoreAPI::JTPCFGetWorkingMemorySize());
        CJTPlayerCoreAPI::JTPCTFInitWorkingMemory(m_block);
        // Must come before the lines below, which read feature groups and vertices from the block.
        CJTPlayerCoreAPI::JTPCInit(Get());
        _JTPCWorkingArea* a = Get();
        a->faceWidth = 400;
        a->faceHeight = 300;
        ZTFixed* m = a->fitMeasures;
        m[2] = m[3] = m[8] = m[9] = 0x10000;
        m[6] = a->arrays.featureGroups[4].centreX;
        m[7] = a->arrays.featureGroups[4].centreY;
        a->headPivotX = a->arrays.vertices[32].x;
        a->sideRotationY = 0x4000;
        CJTPlayerCoreAPI::JTPCTFInitCtlPts(&m_points);
        m_points.type = 3;
        for (int i = 0; i < kJTPCFaceVertexCount; ++i) {
            // The 400 and 300 repeat faceWidth and faceHeight above; change them together, or the
            // points and the area describe different picture sizes.
            m_points.points[i] = {ZT::internal::PixelXFromMesh(a->arrays.vertices[i].x, 400),
                                  ZT::internal::PixelYFromMesh(a->arrays.vertices[i].y, 300)};
        }
    }
    // Memory from the aligned operator new has to go back through the aligned delete with the same
    // alignment.
    ~Area() { ::operator delete(m_block, std::align_val_t{alignof(_JTPCWorkingArea)}); }
    Area(const Area&) = delete;
    Area& operator=(const Area&) = delete;

    _JTPCWorkingArea* Get() const { return static_cast<_JTPCWorkingArea*>(m_block); }
    _JTPCControlPoint* Points() { return &m_points; }

private:
    void* m_block;
    _JTPCControlPoint m_points{};
};

void BM_Init(benchmark::State& state)
{
    // The constructor has already initialised the block once, so the loop times initialisation
    // repeated over a used block, without the allocation.
    Area area;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CJTPlayerCoreAPI::JTPCInit(area.Get()));
    }
}
BENCHMARK(BM_Init);

void BM_FrameReset(benchmark::State& state)
{
    Area area;
    for (auto _ : state) {
        CJTPlayerCoreAPI::JTPCInitializeHSEData(area.Get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameReset);

void BM_HeadPose(benchmark::State& state)
{
    Area area;
    for (auto _ : state) {
        // One iteration makes six rotation calls, head parts and then surround for each axis. The
        // area is not rebuilt between iterations, so each starts from what the last one left.
        for (int axis : {JTPC_AXIS_Z, JTPC_AXIS_Y, JTPC_AXIS_X}) {
            JTPCRotateHeadParts(area.Get(), axis, 40);
            JTPCRotateSurround(area.Get(), axis, 40);
        }
        JTPCLiftShoulders(area.Get(), 30, -30);
        JTPCUpdateOuterMesh(area.Get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HeadPose);

void BM_CompanionMeshes(benchmark::State& state)
{
    Area area;
    _JTPCWorkingArea* a = area.Get();
    for (auto _ : state) {
        JTPCPlaceTeeth(a, area.Points());
        JTPCPlaceLashes(a);
        JTPCHeaderValues(a, area.Points());
        JTPCEyeballPoints(a);
        JTPCEyeballFrame(a);
        JTPCEyeballTexture(a);
        JTPCPinSurround(a);
        JTPCBuildFrameMesh(a);
        JTPCCalcTexCoords(a);
        // Makes the compiler treat the writes to the area as observed, so the work is not
        // optimised away.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CompanionMeshes);

}  // namespace

BENCHMARK_MAIN();
