// The per-frame mesh build of a fitted face: the frame preparation rebuilds
// every character's mesh from its type-3 record once per frame (vertices and
// depth, teeth, lashes, surround, eyeballs, header values, the roll back and
// the lip and eye curves). Measured on the worked example's face, with the
// roll correction on (the default) and off, and with the face turned to the
// side (the depth then takes two float rotations per vertex). The first fit
// of a sparse record, which a host does once per character, is measured
// beside it. Times in microseconds per call.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "model/JTPCControlPoint.h"
#include "model/JTPCCoreAPI.h"
#include "fit/JTPCFit.h"
#include "raster/QD2Image.h"

namespace {

constexpr int kSide = 400;

struct Face {
    std::vector<unsigned char> block;
    _JTPCWorkingArea* area = nullptr;
    _JTPCControlPoint points{};
    std::vector<unsigned char> pixels = std::vector<unsigned char>(kSide * kSide * 4);
    QD2Image picture{};

    explicit Face(bool roll, double sideTurn)
        : block(CJTPlayerCoreAPI::JTPCFGetWorkingMemorySize(), 0xFF)
    {
        area = CJTPlayerCoreAPI::JTPCTFInitWorkingMemory(block.data());
        CJTPlayerCoreAPI::JTPCInit(area);
        if (!roll) area->flags &= ~JTPC_AREA_ROLL_CORRECTION;
        area->sideRotationY = static_cast<ZTFixed>(sideTurn * 65536.0);
        QD2ImageInit(&picture, kSide, kSide, 0, pixels.data());
        Reset();
        JTPCDetectQD(area, &points, &picture);
    }

    // The worked example's eyes and mouth corners, slightly tilted.
    void Reset()
    {
        std::memset(&points, 0, sizeof points);
        CJTPlayerCoreAPI::JTPCTFInitCtlPts(&points);
        points.type = JTPC_POINTS_TYPE0;
        const double p[4][2] = {{150, 150}, {250, 158}, {230, 236}, {170, 230}};
        for (int i = 0; i < 4; ++i) points.points[i] = {static_cast<ZTFixed>(p[i][0] * 65536), static_cast<ZTFixed>(p[i][1] * 65536)};
    }
};

void BM_BuildMeshFitted(benchmark::State& state)
{
    Face face(state.range(0) != 0, state.range(1) / 100.0);
    for (auto _ : state) {
        JTPCBuildMesh(face.area, &face.points);
        benchmark::DoNotOptimize(face.area->arrays.vertices[0]);
        benchmark::ClobberMemory();
    }
}
// Arguments: roll correction, side turn in hundredths of a radian.
BENCHMARK(BM_BuildMeshFitted)->ArgNames({"roll", "side"})->Args({1, 0})->Args({0, 0})->Args({1, 20})->Unit(benchmark::kMicrosecond);

void BM_FitSparseRecord(benchmark::State& state)
{
    Face face(true, 0.0);
    for (auto _ : state) {
        state.PauseTiming();
        face.Reset();
        state.ResumeTiming();
        benchmark::DoNotOptimize(JTPCDetectQD(face.area, &face.points, &face.picture));
    }
}
BENCHMARK(BM_FitSparseRecord)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
