// The parallel morph driver of one character on a busy frame (two
// expression templates, two visemes, a live record, life mode on), alone and
// after the frame preparation of a small clip, and eight characters prepared
// and morphed through the parallel helper. Times in microseconds.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ZTImage.h"
#include "ZTParallel.h"
#include "anim/JTPCAnimPresets.h"
#include "anim/JTPCAnimRecords.h"
#include "anim/JTPCComicRecords.h"
#include "fit/JTPCFit.h"
#include "model/JTPCControlPoint.h"
#include "model/JTPCCore.h"
#include "model/JTPCCoreAPI.h"
#include "raster/QD2Image.h"

namespace {

// Side of the square picture in pixels. The control points set in Character run up to x 250 and y
// 236, so a smaller side must still contain them.
constexpr int kSide = 400;
const _JTPCChannelRecord kTargetsAndBones[2] = {{5, 0, 0}, {6, 0, 0}};

// Builds a template whose numbers depend on the seed alone, so every run morphs the same data. The
// channel list is the file-level array, so a copied template still points at valid records.
_JTPCExpressionTemplate MakeTemplate(int seed)
{
    _JTPCExpressionTemplate t{};
    t.channelCount = 2;
    t.channels = kTargetsAndBones;
    for (uint16_t& b : t.boneValues) b = 127;
    // Weights run from 20 to 219. With seed 1, channel 0 gets 20 + 1 = 21 and channel 1 gets 20 +
    // 8 = 28.
    for (int i = 0; i < kJTPCChannelCount; ++i) t.targetWeights[i] = static_cast<uint16_t>(20 + (i * 7 + seed) % 200);
    // One bone value leaves the common 127: seeds 1 and 5 both give 134, seed 2 gives 135.
    t.boneValues[7] = static_cast<uint16_t>(133 + seed % 4);
    return t;
}

// The tracks point at the key arrays beside them and data points at the tracks, so a copied Clip
// would still refer to the original. The count of 2 in each track must follow its array.
struct Clip {
    _JTPCExpressionKey expression[2] = {{0, 0, 255, 0}, {800, 1, 200, 0}};
    _JTPCHeadMoveKey head[2] = {{0, 0, 0, 0, 0}, {1000, 40, -30, 10, 0}};
    _JTPCVisemeKey viseme[2] = {{100, 3, 255}, {600, 9, 200}};
    _JTPCTrack tracks[3] = {};
    _JTPCAnimationData data{};
    Clip()
    {
        tracks[0] = {2, expression, 255, 0};
        tracks[1] = {2, head, 255, 0};
        tracks[2] = {2, viseme, 255, 0};
        data.expressionTrack = &tracks[0];
        data.headMoveTrack = &tracks[1];
        data.visemeTrack = &tracks[2];
    }
};

// Holds pointers into itself: the picture uses pixels, and the area uses block and global. Keep it
// in place once built; the parallel run therefore holds it by unique_ptr.
struct Character {
    std::vector<unsigned char> block;
    _JTPCWorkingArea* area = nullptr;
    _JTPCControlPoint points{};
    std::vector<unsigned char> pixels = std::vector<unsigned char>(kSide * kSide * 4);
    QD2Image picture{};
    _JTPCGlobalArea global{};
    _tmpJTPCStampCollect stamps{};

    Character() : block(CJTPlayerCoreAPI::JTPCFGetWorkingMemorySize(), 0xFF)
    {
        area = CJTPlayerCoreAPI::JTPCTFInitWorkingMemory(block.data());
        CJTPlayerCoreAPI::JTPCInit(area);
        CJTPlayerCoreAPI::JTPCSetState(&global, 0, 0);
        global.animationStrength = 255;
        area->globalArea = &global;
        QD2ImageInit(&picture, kSide, kSide, 0, pixels.data());
        std::memset(&points, 0, sizeof points);
        CJTPlayerCoreAPI::JTPCTFInitCtlPts(&points);
        points.type = JTPC_POINTS_TYPE0;
        const double p[4][2] = {{150, 150}, {250, 158}, {230, 236}, {170, 230}};
        // Coordinates become 16.16 fixed point: 150 is stored as 150 * 65536 = 9830400.
        for (int i = 0; i < 4; ++i)
            points.points[i] = {static_cast<ZTFixed>(p[i][0] * 65536), static_cast<ZTFixed>(p[i][1] * 65536)};
        JTPCDetectQD(area, &points, &picture);
        // Or-ed in after the fitting, so flags already set on the area stay.
        area->flags |= JTPC_AREA_LIFE_MODE;
    }
};

struct Frame {
    _JTPCExpressionTemplate templates[2] = {MakeTemplate(1), MakeTemplate(2)};
    // The two entries match the template indices 0 and 1 that State sets.
    _JTPCExpressionTemplateCollection collection{2, templates};
    _JTPCWUMorphData live{};
    Clip clip;
    _ZTImage target{};
    Frame()
    {
        live.liveTemplate = MakeTemplate(5);
        live.liveStrength = 200;
        live.liveHeadY = 20;
        live.liveScale = 1.0;
    }
    // What the preparation leaves for a busy frame, set directly.
    void State(_JTPCWorkingArea* a) const
    {
        // The reset has to come before the assignments, or it could undo them.
        CJTPlayerCoreAPI::JTPCInitializeHSEData(a);
        a->templateIndex0 = 0;
        a->templateIndex1 = 1;
        a->exprValue0 = a->exprValue1 = 52428;  // 0.8
        a->visemeIndex0 = 5;
        a->visemeIndex1 = 9;
        // The two viseme values add up to 65536, a whole in the scale where 52428 is 0.8.
        a->visemeValue0 = 40000;
        a->visemeValue1 = 25536;
        a->headAxis1 = 30;
    }
    int16_t Morph(_JTPCWorkingArea* a)
    {
        return CJTPlayerCoreAPI::JTPCParallelMorphFrameMTGL(a, nullptr, &collection, JTPCGetPresetTemplate(1), &target,
                                                            nullptr, &live, nullptr);
    }
    // One whole frame: reset, preparation at `time` in the 1200 long clip, then the morph, whose
    // result is returned.
    int16_t PrepareAndMorph(Character& c, uint32_t time)
    {
        CJTPlayerCoreAPI::JTPCInitializeHSEData(c.area);
        CJTPlayerCoreAPI::JTPCPrepareFrameMT(c.area, &c.points, 1200, time, &clip.data, nullptr, nullptr, &c.stamps, 0);
        return Morph(c.area);
    }
};

// The morph alone; each iteration first rebuilds the mesh at rest through
// the preparation's state setter, as every frame does.
void BM_MorphDriver(benchmark::State& state)
{
    Character c;
    Frame f;
    uint32_t time = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CJTPlayerCoreAPI::JTPCPrepareFrameMT(c.area, &c.points, 1200, time, &f.clip.data, nullptr, nullptr, &c.stamps,
                                             0);
        // Runs after the preparation so that its fixed values replace those the clip gave for this
        // time.
        f.State(c.area);
        // Steps of 40 visit 30 different times, 0 to 1160, before starting again at 0.
        time = (time + 40) % 1200;
        state.ResumeTiming();
        if (f.Morph(c.area) != 0) state.SkipWithError("morph failed");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MorphDriver)->Unit(benchmark::kMicrosecond);

void BM_PrepareAndMorph(benchmark::State& state)
{
    Character c;
    Frame f;
    uint32_t time = 0;
    for (auto _ : state) {
        if (f.PrepareAndMorph(c, time) != 0) state.SkipWithError("morph failed");
        time = (time + 40) % 1200;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PrepareAndMorph)->Unit(benchmark::kMicrosecond);

// Characters prepared and morphed one task each.
void BM_PrepareAndMorphParallel(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<Character>> cast;
    std::vector<std::unique_ptr<Frame>> frames;
    for (int i = 0; i < n; ++i) {
        cast.push_back(std::make_unique<Character>());
        frames.push_back(std::make_unique<Frame>());
    }
    uint32_t time = 0;
    for (auto _ : state) {
        // Each task works on its own Character and Frame. The lambda reads `time` by reference, so
        // all tasks must be done before the next line changes it.
        ZT::platform::ParallelFor(n, [&](int i) { frames[i]->PrepareAndMorph(*cast[i], time); });
        time = (time + 40) % 1200;
        benchmark::ClobberMemory();
    }
}
// Wall time is used because CPU time of the calling thread would leave out work done on other
// threads.
BENCHMARK(BM_PrepareAndMorphParallel)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
