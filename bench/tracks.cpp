// The track evaluation of one frame on 65,535-key tracks: the bracketing
// search beside std::upper_bound over the same key times and query times
// (one by one, and alternating batch by batch with their ratio), one pass of
// every track step (expression, head, shoulder, eyeball, viseme, head
// transform) plus the global camera update at scattered times and at
// playback times, and each step alone. A frame runs up to three passes per
// character. Times per call; the scattered passes go to memory for most of
// their keys, so they depend on what else the machine is doing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "model/JTPCCoreAPI.h"
#include "ZTImage.h"
#include "anim/JTPCAnimRecords.h"
#include "anim/JTPCExpression.h"
#include "anim/JTPCMoves.h"
#include "anim/JTPCTrackSearch.h"

using namespace ZT::internal;

namespace {

constexpr uint32_t kKeys = 65535;
constexpr uint32_t kDuration = 1800000;
constexpr int kQueries = 4096;

// Key k at 27 k ms plus a small jitter: sorted, with a few equal neighbours.
uint32_t KeyTime(uint32_t k) { return 27 * k + (k % 5 == 4 ? 0 : k % 3); }

std::vector<uint32_t> QueryTimes()
{
    std::vector<uint32_t> times(kQueries);
    uint32_t s = 12345;
    for (uint32_t& t : times) {
        s = s * 1664525u + 1013904223u;
        t = s % (27 * kKeys + 100);
    }
    return times;
}

struct Tracks {
    std::vector<_JTPCExpressionKey> expression;
    std::vector<_JTPCHeadMoveKey> head;
    std::vector<_JTPCShoulderMoveKey> shoulder;
    std::vector<_JTPCEyeballMoveKey> eyeball;
    std::vector<_JTPCVisemeKey> viseme;
    std::vector<_JTPCHeadTransformKey> transform;
    std::vector<_tmpJTPCCameraDataf> camera;
    _JTPCTrack tracks[6]{};
    _JTPCAnimationData animation{};
    _JTPCGlobalCameraTrack cameraTrack{};

    Tracks()
    {
        for (uint32_t k = 0; k < kKeys; ++k) {
            const uint32_t t = KeyTime(k);
            const auto v = static_cast<int16_t>(static_cast<int>(k % 511) - 255);
            expression.push_back({t, static_cast<int16_t>(k % 8), static_cast<uint16_t>(k % 256), k & 2u});
            head.push_back({t, v, static_cast<int16_t>(-v), static_cast<int16_t>(v / 2), 0});
            shoulder.push_back({t, {v, static_cast<int16_t>(-v)}});
            eyeball.push_back({t, {v, static_cast<int16_t>(-v), static_cast<int16_t>(v / 3), 7}});
            viseme.push_back({t, static_cast<int16_t>(k % 16), static_cast<uint16_t>(k % 256)});
            _JTPCHeadTransformKey h{};
            h.time = t;
            h.transform[0] = v * 0.5;
            h.transform[1] = -v * 0.25;
            h.transform[2] = 1.0 + (k % 7) * 0.01;
            h.transform[3] = v * 0.1;
            transform.push_back(h);
            camera.push_back({t, 0, v * 0.01, -v * 0.02, 1.0, 1.0f + (k % 9) * 0.05f, 0, v * 0.3});
        }
        tracks[0] = {kKeys, expression.data(), 200, 0};
        tracks[1] = {kKeys, head.data(), 180, 0};
        tracks[2] = {kKeys, shoulder.data(), 127, 0};
        tracks[3] = {kKeys, eyeball.data(), 170, 0};
        tracks[4] = {kKeys, viseme.data(), 255, 0};
        tracks[5] = {kKeys, transform.data(), 255, 0};
        animation.expressionTrack = &tracks[0];
        animation.headMoveTrack = &tracks[1];
        animation.shoulderMoveTrack = &tracks[2];
        animation.eyeballMoveTrack = &tracks[3];
        animation.visemeTrack = &tracks[4];
        animation.headTransformTrack = &tracks[5];
        cameraTrack = {kKeys, camera.data()};
    }
};

const Tracks& SharedTracks()
{
    static const Tracks tracks;
    return tracks;
}

void BM_TrackSearch(benchmark::State& state)
{
    const Tracks& T = SharedTracks();
    const std::vector<uint32_t> times = QueryTimes();
    std::size_t i = 0;
    for (auto _ : state) {
        const JTPCBracket b = JTPCFindKeys(T.expression.data(), T.expression.size(), times[i], JTPCBeforeFirst::Before);
        benchmark::DoNotOptimize(b);
        i = (i + 1) % kQueries;
    }
}
BENCHMARK(BM_TrackSearch);

// The same question answered with std::upper_bound: the previous key is
// the one before the first key after t.
void BM_UpperBound(benchmark::State& state)
{
    const Tracks& T = SharedTracks();
    const std::vector<uint32_t> times = QueryTimes();
    std::size_t i = 0;
    for (auto _ : state) {
        const uint32_t t = times[i];
        const auto it = std::upper_bound(T.expression.begin(), T.expression.end(), t,
                                         [](uint32_t v, const _JTPCExpressionKey& k) { return v < k.time; });
        const std::ptrdiff_t next = it - T.expression.begin();
        const JTPCBracket b = {next - 1, next < static_cast<std::ptrdiff_t>(kKeys) ? next : -1};
        benchmark::DoNotOptimize(b);
        i = (i + 1) % kQueries;
    }
}
BENCHMARK(BM_UpperBound);

// Both searches over the same query times, alternating batch by batch so
// that the machine's load falls on both alike; reports the search's time
// over std::upper_bound's as "ratio" and each one's time per search.
void BM_SearchOverUpperBound(benchmark::State& state)
{
    const Tracks& T = SharedTracks();
    const std::vector<uint32_t> times = QueryTimes();
    const auto& keys = T.expression;
    double searchNs = 0;
    double upperNs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (uint32_t t : times) {
            const JTPCBracket b = JTPCFindKeys(keys.data(), keys.size(), t, JTPCBeforeFirst::Before);
            benchmark::DoNotOptimize(b);
        }
        auto mid = std::chrono::steady_clock::now();
        for (uint32_t t : times) {
            const auto it = std::upper_bound(keys.begin(), keys.end(), t,
                                             [](uint32_t v, const _JTPCExpressionKey& k) { return v < k.time; });
            const std::ptrdiff_t next = it - keys.begin();
            const JTPCBracket b = {next - 1, next < static_cast<std::ptrdiff_t>(kKeys) ? next : -1};
            benchmark::DoNotOptimize(b);
        }
        auto end = std::chrono::steady_clock::now();
        searchNs += std::chrono::duration<double, std::nano>(mid - start).count();
        upperNs += std::chrono::duration<double, std::nano>(end - mid).count();
    }
    const double n = static_cast<double>(state.iterations()) * kQueries;
    state.counters["search_ns"] = searchNs / n;
    state.counters["upper_bound_ns"] = upperNs / n;
    state.counters["ratio"] = searchNs / upperNs;
}
BENCHMARK(BM_SearchOverUpperBound);

struct Area {
    std::vector<unsigned char> block;
    _JTPCWorkingArea* area = nullptr;
    _JTPCGlobalArea global{};
    _ZTImage target{};

    Area() : block(CJTPlayerCoreAPI::JTPCFGetWorkingMemorySize(), 0xFF)
    {
        area = CJTPlayerCoreAPI::JTPCTFInitWorkingMemory(block.data());
        CJTPlayerCoreAPI::JTPCInit(area);
        area->flags |= JTPC_AREA_HEAD_TRANSFORM_TRACK;
        global.cameraB.zoom = 1.0f;
        global.viewWidth = 1280;
        global.viewHeight = 720;
        target.width = 1920;
        target.height = 1080;
    }
};

// One pass of every track step and the camera at one time, as a frame
// preparation runs them (after the per-frame reset, which is not timed).
void Pass(const Tracks& T, Area& A, uint32_t t)
{
    _JTPCWorkingArea* area = A.area;
    area->earliestKeyTime = kDuration;
    JTPCPrepareExpression(area, kDuration, t, &T.animation);
    JTPCPrepareHeadMove(area, kDuration, t, &T.animation);
    JTPCPrepareShoulderMove(area, kDuration, t, &T.animation);
    JTPCPrepareEyeballMove(area, kDuration, t, &T.animation);
    JTPCPrepareViseme(area, kDuration, t, &T.animation);
    JTPCPrepareHeadtransform(area, kDuration, t, &T.animation);
    CJTPlayerCoreAPI::JTPCUpdateGlobalCamera(&A.global, &T.cameraTrack, kDuration, t, nullptr, &A.target);
    benchmark::DoNotOptimize(area->headAxis0);
    benchmark::DoNotOptimize(A.global.cameraA.x);
}

// Passes at scattered times: every search runs through tracks (about 10 MB
// of keys) that the previous pass left out of cache. The worst case.
void BM_TrackPassScattered(benchmark::State& state)
{
    const Tracks& T = SharedTracks();
    const std::vector<uint32_t> times = QueryTimes();
    Area A;
    std::size_t i = 0;
    for (auto _ : state) {
        Pass(T, A, times[i]);
        i = (i + 1) % kQueries;
    }
}
BENCHMARK(BM_TrackPassScattered);

// Each step alone at scattered times, to see where a scattered pass goes.
template <int Step>
void BM_StepScattered(benchmark::State& state)
{
    const Tracks& T = SharedTracks();
    const std::vector<uint32_t> times = QueryTimes();
    Area A;
    std::size_t i = 0;
    for (auto _ : state) {
        const uint32_t t = times[i];
        _JTPCWorkingArea* area = A.area;
        if constexpr (Step == 0) JTPCPrepareExpression(area, kDuration, t, &T.animation);
        if constexpr (Step == 1) JTPCPrepareHeadMove(area, kDuration, t, &T.animation);
        if constexpr (Step == 2) JTPCPrepareShoulderMove(area, kDuration, t, &T.animation);
        if constexpr (Step == 3) JTPCPrepareEyeballMove(area, kDuration, t, &T.animation);
        if constexpr (Step == 4) JTPCPrepareViseme(area, kDuration, t, &T.animation);
        if constexpr (Step == 5) JTPCPrepareHeadtransform(area, kDuration, t, &T.animation);
        if constexpr (Step == 6)
            CJTPlayerCoreAPI::JTPCUpdateGlobalCamera(&A.global, &T.cameraTrack, kDuration, t, nullptr, &A.target);
        benchmark::DoNotOptimize(area->headAxis0);
        i = (i + 1) % kQueries;
    }
}
BENCHMARK(BM_StepScattered<0>)->Name("BM_StepScattered/expression");
BENCHMARK(BM_StepScattered<1>)->Name("BM_StepScattered/head");
BENCHMARK(BM_StepScattered<2>)->Name("BM_StepScattered/shoulder");
BENCHMARK(BM_StepScattered<3>)->Name("BM_StepScattered/eyeball");
BENCHMARK(BM_StepScattered<4>)->Name("BM_StepScattered/viseme");
BENCHMARK(BM_StepScattered<5>)->Name("BM_StepScattered/headtransform");
BENCHMARK(BM_StepScattered<6>)->Name("BM_StepScattered/camera");

// Passes as playback makes them: the time advances by one frame at 60 fps.
void BM_TrackPassPlayback(benchmark::State& state)
{
    const Tracks& T = SharedTracks();
    Area A;
    uint32_t frame = 0;
    for (auto _ : state) {
        Pass(T, A, frame * 1000u / 60u);
        frame = (frame + 1) % (kDuration * 60u / 1000u);
    }
}
BENCHMARK(BM_TrackPassPlayback);

}  // namespace

BENCHMARK_MAIN();
