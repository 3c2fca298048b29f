// The per-frame mesh build of a fitted face: the frame preparation rebuilds
// every character's mesh from its type-3 record once per frame (vertices and
// depth, teeth, lashes, surround, eyeballs, header values, the roll back and
// the lip and eye curves). Measured on the worked example's face, with the
// roll correction on (the default) and off, and with the face turned to the
// side (the depth then takes two float rotations per vertex). The first fit
// of a sparse record, which a host does once per character, is measured
// beside it. Times in microseconds per call, the median of 5 runs.
//
// Every face is fitted with no side turn, as a host fits a character once;
// the turn is set afterwards, for the builds only. So the turned and the
// unturned builds start from the same record, checked byte for byte before
// anything is timed. The turn's own cost is measured on two such faces,
// one turned, built in alternation within one run, so that the shared
// machine's load weighs on both alike.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "model/JTPCControlPoint.h"
#include "model/JTPCCoreAPI.h"
#include "fit/JTPCFit.h"
#include "raster/QD2Image.h"

namespace {

constexpr int kSide = 400;
constexpr int kRepetitions = 5;
constexpr int kSideTurn = 20;  // hundredths of a radian

struct Face {
    std::vector<unsigned char> block;
    _JTPCWorkingArea* area = nullptr;
    _JTPCControlPoint points{};
    std::vector<unsigned char> pixels = std::vector<unsigned char>(kSide * kSide * 4);
    QD2Image picture{};
    int16_t fitted = -1;

    explicit Face(bool roll) : block(CJTPlayerCoreAPI::JTPCFGetWorkingMemorySize(), 0xFF)
    {
        area = CJTPlayerCoreAPI::JTPCTFInitWorkingMemory(block.data());
        CJTPlayerCoreAPI::JTPCInit(area);
        if (!roll) area->flags &= ~JTPC_AREA_ROLL_CORRECTION;
        QD2ImageInit(&picture, kSide, kSide, 0, pixels.data());
        Reset();
        fitted = JTPCDetectQD(area, &points, &picture);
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

    void Turn(double radians) { area->sideRotationY = static_cast<ZTFixed>(radians * 65536.0); }
};

// The fitted record that every build of the roll setting starts from: the
// one a face fitted without a turn holds.
bool SameRecord(const Face& face, bool roll)
{
    const Face reference(roll);
    return face.fitted == 0 && reference.fitted == 0 &&
           std::memcmp(&face.points, &reference.points, sizeof face.points) == 0;
}

bool g_failed = false;

void BM_BuildMeshFitted(benchmark::State& state)
{
    const bool roll = state.range(0) != 0;
    Face face(roll);
    face.Turn(static_cast<double>(state.range(1)) / 100.0);
    if (!SameRecord(face, roll)) {
        state.SkipWithError("the face was not fitted as the reference face");
        g_failed = true;
        return;
    }
    for (auto _ : state) {
        JTPCBuildMesh(face.area, &face.points);
        benchmark::DoNotOptimize(face.area->arrays.vertices[0]);
        benchmark::ClobberMemory();
    }
    // A build reads the record and leaves it as it was, so every timed
    // build, turned or not, worked from the same record.
    if (!SameRecord(face, roll)) {
        state.SkipWithError("the builds changed the fitted record");
        g_failed = true;
    }
}
// Arguments: roll correction, side turn in hundredths of a radian.
BENCHMARK(BM_BuildMeshFitted)
    ->ArgNames({"roll", "side"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, kSideTurn})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// The two builds of each iteration, timed apart; which goes first alternates.
void BM_SideTurnCost(benchmark::State& state)
{
    Face plain(true);
    Face turned(true);
    turned.Turn(kSideTurn / 100.0);
    if (!SameRecord(plain, true) || !SameRecord(turned, true)) {
        state.SkipWithError("the faces were not fitted as the reference face");
        g_failed = true;
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration plainTime{};
    Clock::duration turnedTime{};
    bool plainFirst = true;
    for (auto _ : state) {
        Face* order[2] = {&plain, &turned};
        if (!plainFirst) std::swap(order[0], order[1]);
        Clock::duration spent[2];
        for (int k = 0; k < 2; ++k) {
            const auto start = Clock::now();
            JTPCBuildMesh(order[k]->area, &order[k]->points);
            benchmark::DoNotOptimize(order[k]->area->arrays.vertices[0]);
            benchmark::ClobberMemory();
            spent[k] = Clock::now() - start;
        }
        plainTime += plainFirst ? spent[0] : spent[1];
        turnedTime += plainFirst ? spent[1] : spent[0];
        plainFirst = !plainFirst;
    }
    if (!SameRecord(plain, true) || !SameRecord(turned, true)) {
        state.SkipWithError("the builds changed the fitted record");
        g_failed = true;
        return;
    }
    const auto us = [](Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };
    state.counters["unturned_us"] = benchmark::Counter(us(plainTime), benchmark::Counter::kAvgIterations);
    state.counters["turned_us"] = benchmark::Counter(us(turnedTime), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SideTurnCost)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void BM_FitSparseRecord(benchmark::State& state)
{
    Face face(true);
    for (auto _ : state) {
        state.PauseTiming();
        face.Reset();
        state.ResumeTiming();
        benchmark::DoNotOptimize(JTPCDetectQD(face.area, &face.points, &face.picture));
    }
}
BENCHMARK(BM_FitSparseRecord)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// Keeps the median of the side-turn counters, in microseconds per build.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    double unturned = 0;
    double turned = 0;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_name.function_name != "BM_SideTurnCost") continue;
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            const auto a = run.counters.find("unturned_us");
            const auto b = run.counters.find("turned_us");
            if (a != run.counters.end() && b != run.counters.end()) {
                unturned = a->second.value;
                turned = b->second.value;
            }
        }
    }
};

void PrintRatio(double unturned, double turned)
{
    if (unturned <= 0 || turned <= 0) return;
    std::printf("\nThe side turn's cost, median of %d runs (us per build), builds alternating in one run:\n"
                "  unturned: the mesh build from the record fitted without a turn, roll correction on\n"
                "  turned:   the same build from the same record, the area turned by %.2f rad about y\n"
                "  unturned %.2f, turned %.2f, turned / unturned %.2f, the turn %.2f us\n",
                kRepetitions, kSideTurn / 100.0, unturned, turned, turned / unturned, turned - unturned);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatio(reporter.unturned, reporter.turned);
    benchmark::Shutdown();
    if (g_failed) {
        std::fprintf(stderr, "bench_buildmesh: FAILED: a build did not start from the reference record\n");
        return 1;
    }
    return 0;
}
