// A fitted character's whole preparation for a frame in the player's two
// flows, with a busy clip (every track kind, 64 keys each, two comic tracks
// and a fixed effect) and a life animation:
//   stopped:  reset, life pass, clip pass;
//   playing at a clip's start: reset, clip pass, blending with its life pass.
// Each flow rebuilds the mesh twice; it is timed beside the two mesh builds
// it contains, in alternation within one run, so the shared machine's load
// weighs on both alike (counter `ratio`, flow over the two builds). Then 8
// characters prepared through the parallel helper against one after another
// (counter `speedup`). Times in microseconds, the medians of the samples.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ZTParallel.h"
#include "anim/JTPCAnimRecords.h"
#include "anim/JTPCComicRecords.h"
#include "fit/JTPCFit.h"
#include "model/JTPCControlPoint.h"
#include "model/JTPCCoreAPI.h"
#include "raster/QD2Image.h"

namespace {

constexpr int kSide = 400;
constexpr int kKeys = 64;
// 64 keys spaced 100 apart fill this length, the last one at 6300. Change it together with kKeys
// or the spacing.
constexpr uint32_t kClipLength = 6400;
constexpr uint32_t kPeriod = 5000;

// The tracks, clip, life and comics all point at members of the same object, so it must not be
// copied, and no vector may grow once its data pointer is taken. The flows take it by const
// reference, which lets all characters share one instance.
struct Records {
    std::vector<_JTPCExpressionKey> expression;
    std::vector<_JTPCHeadMoveKey> head;
    std::vector<_JTPCShoulderMoveKey> shoulder;
    std::vector<_JTPCEyeballMoveKey> eyeball;
    std::vector<_JTPCVisemeKey> viseme;
    std::vector<_JTPCHeadTransformKey> transform;
    std::vector<_JTPCComicKey> comicKeys;
    _JTPCComicTrack comic[2]{};
    _JTPCTrack tracks[6]{};
    _JTPCAnimationData clip{};
    _JTPCAnimationData life{};
    _JTPCTrack lifeTracks[2]{};
    std::vector<_JTPCHeadMoveKey> lifeHead;
    std::vector<_JTPCExpressionKey> lifeExpression;
    _JTPCComicLayerKey layerKeys[2]{};
    _JTPCComicLayerTrack layer{};
    _JTPCComicEffect effect{};
    _JTPCComicEffectTrackDataCollection comics{};

    Records()
    {
        for (int k = 0; k < kKeys; ++k) {
            const uint32_t t = static_cast<uint32_t>(k) * 100;
            // A sawtooth from -60 to 60 in steps of 20: k = 0 gives -60, k = 3 gives 0, k = 6
            // gives 60 and k = 7 starts again at -60. Neighbouring keys therefore differ, so the
            // values keep moving along the clip.
            const int16_t s = static_cast<int16_t>((k % 7) * 20 - 60);
            expression.push_back({t, static_cast<int16_t>(k % 4), 200, 0});
            head.push_back({t, s, static_cast<int16_t>(-s), static_cast<int16_t>(s / 2), 0});
            shoulder.push_back({t, {s, static_cast<int16_t>(s / 3)}});
            eyeball.push_back({t, {s, static_cast<int16_t>(-s), 3, -3}});
            viseme.push_back({t, static_cast<int16_t>(k % 16), 255});
            _JTPCHeadTransformKey h{};
            h.time = t;
            h.transform[0] = s * 0.1;
            h.transform[1] = -s * 0.1;
            // Stays close to 1, from 0.94 at s = -60 to 1.06 at s = 60.
            h.transform[2] = 1.0 + s * 0.001;
            h.transform[3] = s * 0.05;
            transform.push_back(h);
        }
        // Eight keys 800 apart, the last at 5600, inside the clip. Both comic tracks use this one
        // list.
        for (int k = 0; k < 8; ++k) comicKeys.push_back({static_cast<uint32_t>(k) * 800, 0, 0});
        for (int i = 0; i < 6; ++i) tracks[i].weight = 200;
        // Fills in only the count and the pointer, so the weight of 200 set above is kept. It
        // takes the address of the vector's storage and must run after the last push_back.
        auto set = [](_JTPCTrack& tr, const auto& keys) {
            tr.keyCount = static_cast<uint32_t>(keys.size());
            tr.keys = keys.data();
        };
        set(tracks[0], expression);
        set(tracks[1], head);
        set(tracks[2], shoulder);
        set(tracks[3], eyeball);
        set(tracks[4], viseme);
        set(tracks[5], transform);
        for (auto& c : comic) c = {static_cast<uint16_t>(comicKeys.size()), 0, comicKeys.data(), 2, 0};
        // The initialiser is positional: the comic tracks sit between eyeball and viseme, so the
        // order is not simply that of the tracks array. The leading 2 is the number of comic
        // tracks; the life record below has 0 and a null pointer there.
        clip = {2, 0, &tracks[0], &tracks[1], &tracks[2], &tracks[3], comic, &tracks[4], &tracks[5]};

        // The first and last keys hold the same values and the last lies at kPeriod, so the life
        // animation wraps without a jump.
        lifeHead = {{0, 0, 0, 0, 0}, {2500, 12, -6, 3, 0}, {5000, 0, 0, 0, 0}};
        lifeExpression = {{1000, 2, 255, 0}, {3000, 1, 255, 0}};
        lifeTracks[0] = {static_cast<uint32_t>(lifeExpression.size()), lifeExpression.data(), 255, 0};
        lifeTracks[1] = {static_cast<uint32_t>(lifeHead.size()), lifeHead.data(), 255, 0};
        life = {0, 0, &lifeTracks[0], &lifeTracks[1], nullptr, nullptr, nullptr, nullptr, nullptr};

        for (int i = 0; i < 2; ++i) {
            _JTPCComicLayerKey& k = layerKeys[i];
            // Keys at 0 and 400, the second falling on the effect's period set below.
            k.time = static_cast<uint16_t>(400 * i);
            k.opacity = 255;
            k.widthMeasure = 10;
            k.heightMeasure = 11;
            k.anchor = 5;
            k.width = 32;
            k.height = 16;
        }
        layer = {layerKeys, 2, 0};
        effect.period = 400;
        effect.defaultRepeat = 2;
        effect.layerTracks[0] = &layer;
        comics = {1, 0, nullptr, &effect};
    }
};

// Keeps pointers into its own buffers and a pointer to a global area owned by the caller, which
// must outlive it. All passes write to the area and stamps, so one Character must not be used by
// two tasks at once.
struct Character {
    std::vector<unsigned char> block;
    _JTPCWorkingArea* area = nullptr;
    _JTPCControlPoint points{};
    std::vector<unsigned char> pixels = std::vector<unsigned char>(kSide * kSide * 4);
    QD2Image picture{};
    _tmpJTPCStampCollect stamps{};
    // True only when the fitting returned 0; the benchmarks give up if it is false.
    bool fitted = false;

    Character(_JTPCGlobalArea* global, int variant) : block(CJTPlayerCoreAPI::JTPCFGetWorkingMemorySize(), 0xFF)
    {
        area = CJTPlayerCoreAPI::JTPCTFInitWorkingMemory(block.data());
        CJTPlayerCoreAPI::JTPCInit(area);
        area->globalArea = global;
        QD2ImageInit(&picture, kSide, kSide, 0, pixels.data());
        CJTPlayerCoreAPI::JTPCTFInitCtlPts(&points);
        points.type = JTPC_POINTS_TYPE0;
        // Moves the four points right by 2 pixels per variant, so each character has its own fit.
        // Variant 7 shifts by 14 and its largest x is 264, still inside the 400 pixel picture.
        const double d = variant * 2.0;
        const double p[4][2] = {{150 + d, 150}, {250 + d, 158}, {230 + d, 236}, {170 + d, 230}};
        for (int i = 0; i < 4; ++i)
            points.points[i] = {static_cast<ZTFixed>(p[i][0] * 65536), static_cast<ZTFixed>(p[i][1] * 65536)};
        fitted = JTPCDetectQD(area, &points, &picture) == 0;
        area->flags |= JTPC_AREA_TIMED | JTPC_AREA_LIFE_MODE;
        // The count must match the entries filled in: one, at index 0.
        area->fixedEffectCount = 1;
        area->fixedEffects[0] = {0, 1, {}};
    }

    // One render time drives both passes, each wrapped to its own length: render 6600 is 1600 in
    // the life animation and 200 in the clip. The results are or-ed, so zero means both succeeded,
    // while a nonzero value need not be the code of either pass.
    int16_t Stopped(const Records& r, uint32_t render)
    {
        CJTPlayerCoreAPI::JTPCInitializeHSEData(area);
        int16_t e = CJTPlayerCoreAPI::JTPCApplyLifeModeAnimation(area, &points, kPeriod, render % kPeriod, &r.life,
                                                                 nullptr, nullptr, &stamps);
        e |= CJTPlayerCoreAPI::JTPCPrepareFrameMT(area, &points, kClipLength, render % kClipLength, &r.clip, &r.comics,
                                                  &r.comics, &stamps, 0);
        return e;
    }

    // A frame in the first 500 ms of a clip starting at 0.
    int16_t PlayingAtStart(const Records& r, uint32_t render)
    {
        // Keeps the clip time between 0 and 499 while the life time still runs through its full
        // period: render 1650 gives 150 for the clip and 1650 for life.
        const uint32_t t = render % 500;
        CJTPlayerCoreAPI::JTPCInitializeHSEData(area);
        int16_t e = CJTPlayerCoreAPI::JTPCPrepareFrameMT(area, &points, kClipLength, t, &r.clip, &r.comics, &r.comics,
                                                         &stamps, 0);
        // Comes after the clip pass, the reverse of the stopped flow, because it blends the life
        // animation into what that pass prepared.
        e |= CJTPlayerCoreAPI::JTPCApplyEndJTSLifeModeAnimation(area, &points, 0, kClipLength, t, &r.clip, kPeriod,
                                                                render % kPeriod, &r.life, &stamps, 1, 0);
        return e;
    }

    // The yardstick for the flows: the same mesh builds on the same area and points, without the
    // animation work around them.
    void TwoBuilds()
    {
        JTPCBuildMesh(area, &points);
        JTPCBuildMesh(area, &points);
    }
};

// Takes the vector by value, since sorting reorders it. An even count gives the upper of the two
// middle values, so 1, 2, 3, 4 yields 3; an empty vector yields 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double Micros(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Flow 0 stopped, 1 playing at a clip's start.
void BM_PrepareFlowBesideTwoBuilds(benchmark::State& state)
{
    const bool playing = state.range(0) != 0;
    Records records;
    // Declared before the character, which stores its address, so it is also destroyed after it.
    _JTPCGlobalArea global{};
    CJTPlayerCoreAPI::JTPCSetState(&global, 0, 0);
    Character c(&global, 0);
    if (!c.fitted) {
        state.SkipWithError("fitting failed");
        return;
    }
    std::vector<double> flow, builds;
    uint32_t render = 0;
    for (auto _ : state) {
        render += 33;
        const auto t0 = std::chrono::steady_clock::now();
        const int16_t e = playing ? c.PlayingAtStart(records, render) : c.Stopped(records, render);
        const auto t1 = std::chrono::steady_clock::now();
        c.TwoBuilds();
        const auto t2 = std::chrono::steady_clock::now();
        // Checked after the last clock reading, so the check is in neither sample, and a failed
        // frame is never recorded.
        if (e != 0) {
            state.SkipWithError("a preparation failed");
            return;
        }
        flow.push_back(Micros(t1 - t0));
        builds.push_back(Micros(t2 - t1));
    }
    // Medians keep a few samples stretched by other load on the machine from moving the result.
    const double f = Median(flow), b = Median(builds);
    state.counters["us_flow"] = f;
    state.counters["us_two_builds"] = b;
    state.counters["ratio"] = b > 0 ? f / b : 0;
}
// The benchmark's own time column covers the flow and the two builds together; the counters
// separate them. The fixed count gives 2000 samples of each.
BENCHMARK(BM_PrepareFlowBesideTwoBuilds)->Arg(0)->Arg(1)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// 8 characters, stopped flow: one after another, then through the parallel
// helper, in alternating blocks of 20 frames (frames back to back, so the
// scheduler's workers stay awake within a block, as they do while a player
// renders).
void BM_EightCharacters(benchmark::State& state)
{
    constexpr int kCount = 8;
    constexpr int kBlock = 20;
    Records records;
    _JTPCGlobalArea global{};
    CJTPlayerCoreAPI::JTPCSetState(&global, 0, 0);
    std::vector<std::unique_ptr<Character>> cast;
    for (int i = 0; i < kCount; ++i) {
        // The index is the variant, so the eight characters differ in their points but share one
        // global area.
        cast.push_back(std::make_unique<Character>(&global, i));
        if (!cast.back()->fitted) {
            state.SkipWithError("fitting failed");
            return;
        }
    }
    std::vector<double> sequential, parallel;
    uint32_t render = 0;
    for (auto _ : state) {
        for (int f = 0; f < kBlock; ++f) {
            // The time runs on through both blocks: in the first iteration the sequential frames
            // use 33 to 660 and the parallel ones 693 to 1320.
            render += 33;
            const auto t0 = std::chrono::steady_clock::now();
            for (auto& c : cast) c->Stopped(records, render);
            sequential.push_back(Micros(std::chrono::steady_clock::now() - t0));
        }
        for (int f = 0; f < kBlock; ++f) {
            render += 33;
            const auto t0 = std::chrono::steady_clock::now();
            // Tasks share records and render for reading and write to their own Character. Since
            // render is captured by reference, it may change only once every task has finished.
            ZT::platform::ParallelFor(kCount, [&](int i) { cast[static_cast<size_t>(i)]->Stopped(records, render); });
            parallel.push_back(Micros(std::chrono::steady_clock::now() - t0));
        }
    }
    const double s = Median(sequential), p = Median(parallel);
    state.counters["us_per_character_sequential"] = s / kCount;
    state.counters["us_frame_sequential"] = s;
    state.counters["us_frame_parallel"] = p;
    // Sequential over parallel frame time: 400 against 100 microseconds would give 4.
    state.counters["speedup"] = p > 0 ? s / p : 0;
}
// 50 iterations of 20 frames give 1000 samples for each way of running.
BENCHMARK(BM_EightCharacters)->Iterations(50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
