// One full frame of 1, 4 and 8 synthetic characters side by side, each
// placed and scaled by its clip's head-transform track: the per-frame reset,
// preparation and morph of every character through the parallel helper,
// then on this thread the base layer, the characters (last first) and the
// read-back of the frame, at 640x480 and 1920x1080 on llvmpipe. llvmpipe
// with one thread (LP_NUM_THREADS=1) runs in a child forked before any GL
// call, then with its default of all threads here. Times in milliseconds;
// the goal is 8 characters at 640x480 within 16.7 ms (60 frames/s).
// The same frames drawn by the software frame path on this thread
// (software_1thread/BM_SoftFrame: prepare and morph still in parallel,
// background and characters into the target), and the software
// background's warp of a picture onto a 1920x1080 target.
// ZT_FRAME_PPM=folder writes each case's last frame there.
//
// The same scenes through the player (BM_PlayerFrame): Render(int) into the
// context (finished with glFinish), and Render(t, &img) tiled and read back
// into an image; the goal is the player within 1.15x of BM_Frame. The
// player's parallel preparation and morph of 8 characters on all threads and
// on one (BM_PlayerPrepare; goal a speed-up of 0.7 x min(8, cores)), beside
// what the scheduler alone allows for tasks of that length
// (BM_SchedulerFloor). And the A/V sync of a 10-minute timeline on the
// virtual device (BM_AVSync, see there).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <tbb/global_control.h>

#include "JTPlayerObject.h"
#include "SoundView.h"
#include "ZTPlatformWaveOut.h"
#include "ZTPlatformWaveOutInternal.h"
#include "ZTWave.h"

#include "SoftScene.h"
#include "SyntheticScene.h"
#include "ZTParallel.h"
#include "anim/JTPCAnimPresets.h"
#include "anim/JTPCAnimRecords.h"
#include "soft/JTPCSoftFrame.h"

using namespace zttest;

namespace {

constexpr int kFace = 240;
constexpr int kFaceHeight = 200;

struct Pictures {
    SyntheticFace face = MakeSyntheticFace(JTPCGetBuiltInFaceModel(), kFace, kFaceHeight);
    ScenePicture picture{kFace, kFaceHeight, ZT_PIXEL_BGRA32};
    ScenePicture background{64, 48, ZT_PIXEL_BGR24};
    ScenePicture eye{32, 32, ZT_PIXEL_BGRA32};
    ScenePicture teeth{32, 16, ZT_PIXEL_BGRA32};
    Pictures()
    {
        std::memcpy(picture.img.data, face.bgra.data(), face.bgra.size());
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                uint8_t* p = background.Px(x, y);
                p[0] = uint8_t(200 - y * 2), p[1] = uint8_t(150 + x), p[2] = uint8_t(90 + y);
            }
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                uint8_t* p = eye.Px(x, y);
                const bool iris = std::hypot(x - 15.5, y - 15.5) < 9;
                p[0] = iris ? 150 : 235, p[1] = iris ? 110 : 240, p[2] = iris ? 60 : 245, p[3] = 255;
            }
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x) {
                uint8_t* p = teeth.Px(x, y);
                p[0] = p[1] = p[2] = 240, p[3] = 255;
            }
    }
};

struct Actor {
    FreshArea block;
    _JTPCControlPoint record{};
    _JTPCImageSetting setting{};
    _tmpJTPCStampCollect stamps{};
    _JTPCExpressionKey expression[2] = {{0, 0, 255, 0}, {800, 1, 200, 0}};
    _JTPCHeadMoveKey head[2] = {{0, 0, 0, 0, 0}, {1000, 40, -30, 10, 0}};
    _JTPCVisemeKey viseme[2] = {{100, 3, 255}, {600, 9, 200}};
    _JTPCHeadTransformKey transform[2] = {};
    _JTPCTrack tracks[4] = {};
    _JTPCAnimationData clip{};
    _JTPCWorkingArea* a() { return block.Get(); }
};

class Stage {
public:
    Stage(int count, int width, int height)
        : m_Frame(width, height), m_Back(width, height, ZT_PIXEL_BGR24), m_Target(width, height, ZT_PIXEL_BGR24)
    {
        if (!m_Frame.ok()) return;
        std::memset(&m_Global, 0, sizeof m_Global);
        m_Global.cameraA.zoom = m_Global.cameraB.zoom = 1.0f;
        m_Global.viewWidth = width;
        m_Global.viewHeight = height;
        m_Global.backgroundColour = 0x00806040;
        m_Global.flags = JTPC_GLOBAL_FIT_RESIZE | JTPC_GLOBAL_GL_READBACK;
        static const _JTPCChannelRecord channels[2] = {{5, 0, 0}, {6, 0, 0}};
        for (int k = 0; k < 2; ++k) {
            m_Templates[k] = {};
            m_Templates[k].channelCount = 2;
            m_Templates[k].channels = channels;
            for (uint16_t& b : m_Templates[k].boneValues) b = 127;
            for (int i = 0; i < kJTPCChannelCount; ++i)
                m_Templates[k].targetWeights[i] = static_cast<uint16_t>((i * 7 + k * 31) % 120);
        }
        m_Collection = {2, m_Templates};
        const double aspect = double(width) / height;
        for (int i = 0; i < count; ++i) {
            auto actor = std::make_unique<Actor>();
            _JTPCWorkingArea* a = actor->a();
            CJTPlayerCoreAPI::JTPCTFInitWorkingMemory(a);
            CJTPlayerCoreAPI::JTPCInit(a);
            a->globalArea = &m_Global;
            a->glDrawing = i == count - 1 ? 1 : 0;  // the last character draws the base layer
            a->flags |= JTPC_AREA_HEAD_TRANSFORM_TRACK;
            CJTPlayerCoreAPI::JTPCTFInitCtlPts(&actor->record);
            actor->record.type = 0;
            for (int p = 0; p < 4; ++p)
                actor->record.points[p] = {m_Pictures.face.points[p][0], m_Pictures.face.points[p][1]};
            if (JTPCDetect(a, &actor->record, &m_Pictures.picture.img) != 0) return;
            const JTPCFaceModel& model = JTPCGetBuiltInFaceModel();
            for (int s = 0; s < 4; ++s)
                for (int k = 0; k < kJTPCLashPointCount; ++k) a->arrays.lashCoords[s][k] = model.lashCoords[s][k];
            actor->setting.mainImage = &m_Pictures.picture.img;
            actor->setting.secondImage = &m_Pictures.background.img;
            actor->setting.image0 = &m_Pictures.eye.img;
            actor->setting.image1 = &m_Pictures.teeth.img;
            CJTPlayerCoreAPI::JTPCInitTexOGL(a, &actor->setting);
            // Side by side across the view, each scaled to its column.
            const double column = 200.0 * aspect / count;
            for (_JTPCHeadTransformKey& key : actor->transform) {
                key.transform[0] = -100.0 * aspect + column * (i + 0.5);
                key.transform[1] = 0;
                key.transform[2] = std::max(1.0, 200.0 / column);  // the drawing divides by it
                key.transform[3] = 0;
            }
            actor->transform[1].time = 2000;  // the same place all clip long
            actor->tracks[0] = {2, actor->expression, 255, 0};
            actor->tracks[1] = {2, actor->head, 255, 0};
            actor->tracks[2] = {2, actor->viseme, 255, 0};
            actor->tracks[3] = {2, actor->transform, 255, 0};
            actor->clip.expressionTrack = &actor->tracks[0];
            actor->clip.headMoveTrack = &actor->tracks[1];
            actor->clip.visemeTrack = &actor->tracks[2];
            actor->clip.headTransformTrack = &actor->tracks[3];
            m_Cast.push_back(std::move(actor));
        }
        QD2ImageInit(&m_TargetQD, width, height, 1, m_Target.img.data);
        QD2ImageInit(&m_BackgroundQD, m_Pictures.background.img.width, m_Pictures.background.img.height, 1,
                     m_Pictures.background.img.data);
        for (auto& actor : m_Cast) m_SoftSettings.push_back(std::make_unique<SoftSetting>(actor->setting));
        CJTPlayerCoreAPI::JTPCSetFGTex2Ogl(&m_Global, &m_Pictures.picture.img);
        CJTPlayerCoreAPI::JTPCSetBGTex2Ogl(&m_Global, &m_Pictures.background.img);
        m_Ready = true;
    }
    bool ready() const { return m_Ready; }

    // The last frame read back, as a PPM file (rows from the top).
    bool Save(const std::string& path)
    {
        const int w = m_Global.viewWidth, h = m_Global.viewHeight;
        std::vector<uint8_t> rgb(size_t(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = m_Back.Px(x, h - 1 - y);
                uint8_t* q = &rgb[(size_t(y) * w + x) * 3];
                q[0] = p[2], q[1] = p[1], q[2] = p[0];
            }
        return WritePpm(path, w, h, rgb);
    }

    // One frame; false when a driver fails. `software`: drawn by the
    // software frame path on this thread into the target (no read-back).
    bool Frame(uint32_t time, bool software = false)
    {
        bool ok = true;
        const int n = static_cast<int>(m_Cast.size());
        ZT::platform::ParallelFor(n, [&](int i) {
            Actor& c = *m_Cast[i];
            CJTPlayerCoreAPI::JTPCInitializeHSEData(c.a());
            CJTPlayerCoreAPI::JTPCPrepareFrameMT(c.a(), &c.record, 1200, time, &c.clip, nullptr, nullptr, &c.stamps, 0);
            if (CJTPlayerCoreAPI::JTPCParallelMorphFrameMTGL(c.a(), &c.setting, &m_Collection, JTPCGetPresetTemplate(1),
                                                             &m_Target.img, nullptr, nullptr, nullptr)
                != 0)
                ok = false;
        });
        if (software) {
            for (int i = n - 1; i >= 0; --i) {
                Actor& c = *m_Cast[i];
                const _JTPCImageSettingQD* s = &m_SoftSettings[static_cast<size_t>(i)]->qd;
                if (JTPCSoftBackground(c.a(), s->secondImage, &m_TargetQD, true) != 1) ok = false;
                if (JTPCSoftRender(s, c.a(), &m_TargetQD) != 1) ok = false;
            }
            return ok;
        }
        for (int i = n - 1; i >= 0; --i) {
            Actor& c = *m_Cast[i];
            if (CJTPlayerCoreAPI::JTPCParallelRenderFrameMTGL(c.a(), &c.setting, &c.stamps, nullptr, nullptr,
                                                              &m_Target.img)
                != 0)
                ok = false;
        }
        CJTPlayerCoreAPI::JTPCGetRenderImageGL(&m_Global, &m_Back.img, 0, 0, m_Global.viewWidth, m_Global.viewHeight);
        return ok;
    }

private:
    OSMesaFrame m_Frame;
    Pictures m_Pictures;
    ScenePicture m_Back;
    ScenePicture m_Target;  // the frame the characters are drawn for
    _JTPCGlobalArea m_Global{};
    _JTPCExpressionTemplate m_Templates[2] = {};
    _JTPCExpressionTemplateCollection m_Collection{};
    std::vector<std::unique_ptr<Actor>> m_Cast;
    std::vector<std::unique_ptr<SoftSetting>> m_SoftSettings;
    QD2Image m_TargetQD{};
    QD2Image m_BackgroundQD{};
    bool m_Ready = false;
};

// The same scene through the player: its characters are the Stage's actors
// (fitted the same way, the same clip as their one JTS clip, the same
// templates as its content), drawn by Render(int) into the context, or by
// Render(t, &img) tiled and read back into an image.
class BenchPlayer : public CJTPlayerObject {
public:
    using CJTPlayerObject::DoParallelDraw;
    using CJTPlayerObject::m_Characters;
    using CJTPlayerObject::m_ImageSetting;
    using CJTPlayerObject::m_nEndMs;
    using CJTPlayerObject::m_nRenderTime;
    using CJTPlayerObject::m_nStartMs;
    using CJTPlayerObject::m_pGlobalArea;
    using CJTPlayerObject::m_pSoundView;
    using CJTPlayerObject::m_pTargetImage;
};

class PlayerStage {
public:
    PlayerStage(int count, int width, int height)
        : m_Frame(width, height), m_Target(width, height, ZT_PIXEL_BGR24), m_Image(width, height, ZT_PIXEL_BGR24)
    {
        if (!m_Frame.ok()) return;
        m_Player.Initialize();  // without a sound device the audio part may fail: frames need none
        if (m_Player.SetNumOfChar(static_cast<unsigned>(count)) != 0 || m_Player.m_pGlobalArea == nullptr) return;
        _JTPCGlobalArea* g = m_Player.m_pGlobalArea;
        g->cameraA.zoom = g->cameraB.zoom = 1.0f;
        g->viewWidth = width;
        g->viewHeight = height;
        g->backgroundColour = 0x00806040;
        g->flags = JTPC_GLOBAL_FIT_RESIZE | JTPC_GLOBAL_GL_READBACK;
        static const _JTPCChannelRecord channels[2] = {{5, 0, 0}, {6, 0, 0}};
        for (int k = 0; k < 2; ++k) {
            m_Templates[k] = {};
            m_Templates[k].channelCount = 2;
            m_Templates[k].channels = channels;
            for (uint16_t& b : m_Templates[k].boneValues) b = 127;
            for (int i = 0; i < kJTPCChannelCount; ++i)
                m_Templates[k].targetWeights[i] = static_cast<uint16_t>((i * 7 + k * 31) % 120);
        }
        m_Collection = {2, m_Templates};
        m_Player.m_ImageSetting.mainImage = &m_Pictures.picture.img;
        m_Player.m_ImageSetting.secondImage = &m_Pictures.background.img;
        m_Player.m_pTargetImage = &m_Target.img;
        const double aspect = double(width) / height;
        m_Cast.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            m_Cast[i] = std::make_unique<Actor>();
            Actor& actor = *m_Cast[i];
            CJTPlayerDataMember* m = m_Player.m_Characters[static_cast<size_t>(i)];
            _JTPCWorkingArea* a = m->m_pWorkingArea;
            a->flags |= JTPC_AREA_HEAD_TRANSFORM_TRACK;
            CJTPlayerCoreAPI::JTPCTFInitCtlPts(&actor.record);
            actor.record.type = 0;
            for (int p = 0; p < 4; ++p)
                actor.record.points[p] = {m_Pictures.face.points[p][0], m_Pictures.face.points[p][1]};
            if (JTPCDetect(a, &actor.record, &m_Pictures.picture.img) != 0) return;
            const JTPCFaceModel& model = JTPCGetBuiltInFaceModel();
            for (int s = 0; s < 4; ++s)
                for (int k = 0; k < kJTPCLashPointCount; ++k) a->arrays.lashCoords[s][k] = model.lashCoords[s][k];
            m->m_pControlPoint = &actor.record;
            m->m_ImageSetting.image0 = &m_Pictures.eye.img;
            m->m_ImageSetting.image1 = &m_Pictures.teeth.img;
            CJTPlayerCoreAPI::JTPCInitTexOGL(a, &m->m_ImageSetting);
            const double column = 200.0 * aspect / count;
            for (_JTPCHeadTransformKey& key : actor.transform) {
                key.transform[0] = -100.0 * aspect + column * (i + 0.5);
                key.transform[1] = 0;
                key.transform[2] = std::max(1.0, 200.0 / column);
                key.transform[3] = 0;
            }
            actor.transform[1].time = 2000;
            actor.tracks[0] = {2, actor.expression, 255, 0};
            actor.tracks[1] = {2, actor.head, 255, 0};
            actor.tracks[2] = {2, actor.viseme, 255, 0};
            actor.tracks[3] = {2, actor.transform, 255, 0};
            actor.clip.expressionTrack = &actor.tracks[0];
            actor.clip.headMoveTrack = &actor.tracks[1];
            actor.clip.visemeTrack = &actor.tracks[2];
            actor.clip.headTransformTrack = &actor.tracks[3];
            m->m_ClipIndex.assign(1, {&m_Clip, 0});
            m->m_ClipContents.assign(
                1, _tmpJTPClipContent{&actor.clip, nullptr, nullptr, &m_Collection, nullptr, nullptr, nullptr});
        }
        CJTPlayerCoreAPI::JTPCSetFGTex2Ogl(g, &m_Pictures.picture.img);
        CJTPlayerCoreAPI::JTPCSetBGTex2Ogl(g, &m_Pictures.background.img);
        m_Ready = true;
    }
    ~PlayerStage()
    {
        if (m_Frame.ok()) m_Player.Finalize();
    }
    bool ready() const { return m_Ready; }
    BenchPlayer& player() { return m_Player; }

    // One frame at `time`: into the context, or tiled into the image.
    bool Frame(uint32_t time, bool tiled)
    {
        m_Player.m_pGlobalArea->viewFlag = tiled ? 1 : 0;
        if (tiled) return m_Player.Render(static_cast<int>(time), &m_Image.img) == 0;
        m_Player.m_nRenderTime = time;
        const bool ok = m_Player.Render(0) == 0;
        glFinish();  // the frame complete, as a host's buffer swap waits for it
        return ok;
    }
    // The parallel section alone: preparation and morph, nothing drawn.
    bool PrepareOnly(uint32_t time)
    {
        m_Player.m_pGlobalArea->viewFlag = 0;
        const uint32_t flags = m_Player.m_pGlobalArea->flags;
        m_Player.m_pGlobalArea->flags = flags & ~JTPC_GLOBAL_GL_READBACK;
        m_Player.m_nRenderTime = time;
        const bool ok = m_Player.Render(0) == 0;
        m_Player.m_pGlobalArea->flags = flags;
        return ok;
    }

private:
    OSMesaFrame m_Frame;
    Pictures m_Pictures;
    ScenePicture m_Target;
    ScenePicture m_Image;
    BenchPlayer m_Player;
    _tmpJTPTrackJTSClipData m_Clip{0, 1200, 100000};
    _JTPCExpressionTemplate m_Templates[2] = {};
    _JTPCExpressionTemplateCollection m_Collection{};
    std::vector<std::unique_ptr<Actor>> m_Cast;
    bool m_Ready = false;
};

void BM_PlayerFrame(benchmark::State& state)
{
    PlayerStage stage(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                      static_cast<int>(state.range(2)));
    if (!stage.ready()) {
        state.SkipWithError("no OSMesa context or fitting failed");
        return;
    }
    const bool tiled = state.range(3) != 0;
    uint32_t time = 0;
    for (auto _ : state) {
        if (!stage.Frame(time, tiled)) {
            state.SkipWithError("the player's frame failed");
            return;
        }
        time = (time + 40) % 1200;
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The player's parallel preparation and morph of eight characters, on all
// of the scheduler's threads (0) or on one (1), nothing drawn. A character's
// work is about 0.1 ms, so the parallel figure is only as good as the free
// cores: a scheduler thread that gives up its core while it waits for work
// comes back after the other processes' time slices, and the frame waits for
// its last character. Measure on an otherwise idle machine.
void BM_PlayerPrepare(benchmark::State& state)
{
    PlayerStage stage(8, 640, 480);
    if (!stage.ready()) {
        state.SkipWithError("no OSMesa context or fitting failed");
        return;
    }
    std::unique_ptr<tbb::global_control> limit;
    if (state.range(0) == 1)
        limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, 1);
    uint32_t time = 0;
    for (auto _ : state) {
        if (!stage.PrepareOnly(time)) {
            state.SkipWithError("the preparation failed");
            return;
        }
        time = (time + 40) % 1200;
    }
}

// What the scheduler alone allows: the same parallel helper in an arena of
// the player's kind, eight tasks that each only spin for about one
// character's preparation and morph (the argument, in microseconds), on all
// threads (second argument 0) and with global_control at one thread (1).
// The parallel speed-up of BM_PlayerPrepare cannot pass this one's.
void BM_SchedulerFloor(benchmark::State& state)
{
    const auto spin = std::chrono::microseconds(state.range(0));
    std::unique_ptr<tbb::global_control> limit;
    if (state.range(1) == 1)
        limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, 1);
    ZT::platform::CTaskArena arena;
    for (auto _ : state)
        ZT::platform::ParallelForRange(&arena, 8, [spin](int) {
            const auto start = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - start < spin) {
            }
        });
}

// A/V sync: a 10-minute silent soundtrack on the virtual device, its clock
// moved by hand, one character at 160x120. Each tick, as a host's loop: the
// render time from the play position (property 20), ProcessRender, then
// the clock moved by the tick's real duration (the frame's time and the
// wait it asked for). Halfway the playback is paused for 30 ticks and then
// resumed. The lag of a frame is how far the audio has moved past the time
// it showed by the next tick; at the drain, the distance in frames between
// the last frame's time and the end of the sound.
void BM_AVSync(benchmark::State& state)
{
    using namespace ZT::platform::internal;
    auto clock = std::make_shared<CManualWaveOutClock>();
    SetVirtualWaveOutClock(clock);
    {
        PlayerStage stage(1, 160, 120);
        BenchPlayer& p = stage.player();
        if (!stage.ready() || p.m_pSoundView == nullptr
            || p.m_pSoundView->SelectDevice(ZT::platform::kVirtualWaveOutName).IsFailed()) {
            state.SkipWithError("no OSMesa context, fitting failed or no virtual device");
            SetVirtualWaveOutClock(nullptr);
            return;
        }
        constexpr uint32_t kLengthMs = 600000;
        auto wave = std::make_unique<CZTWave>(0);
        WAVEFORMATEX format{1, 1, 22050, 44100, 2, 16, 0};
        wave->SetFormat(&format);
        const uint32_t bytes = kLengthMs / 1000 * 44100;
        wave->Allocate(bytes);
        wave->SetDataLength(bytes);
        std::memset(wave->Lock(), 0, bytes);
        wave->Unlock(wave->m_pWaveData);
        p.SetAudio(wave.get());
        p.ProcessAudio();
        p.m_nStartMs = 0;
        p.m_nEndMs = kLengthMs;
        const double frameMs = 1000.0 / 30.0;
        // A frame before playing, as a host shows one before Play: the
        // first frame compiles the drawing's shaders.
        uint32_t warm = 0;
        p.ProcessRender(warm);
        for (auto _ : state) {
            p.Play();
            double worstLag = 0;
            uint32_t lastFrame = 0, drainPosition = 0, ticks = 0;
            int pausedTicks = -1;
            bool resumed = false;
            uint32_t lateTicks = 0;
            double lastTook = 0, slowest = 0;
            for (;;) {
                const int viewState = p.m_pSoundView->GetState();
                const uint32_t position = p.GetPosition();
                if (viewState == 2 && ticks > 0) {
                    // A stopped view may count from 0 again: the drain is
                    // where the playing position ended.
                    drainPosition = std::max(drainPosition, position);
                    break;
                }
                if (viewState == 1) drainPosition = std::max(drainPosition, position);
                if (viewState == 1 && ticks > 0) {
                    const double lag = double(position) - double(lastFrame);
                    worstLag = std::max(worstLag, lag);
                    // Positions are whole ms: a frame 33 or 34 ms back is on time.
                    if (lag > frameMs + 1.0) {
                        ++lateTicks;
                        slowest = std::max(slowest, lastTook);
                    }
                }
                if (pausedTicks < 0 && position >= kLengthMs / 2) {
                    p.Pause();
                    pausedTicks = 0;
                } else if (pausedTicks >= 0 && !resumed && ++pausedTicks > 30) {
                    p.m_pSoundView->Play();  // resume where it paused
                    resumed = true;
                }
                p.SetPlayerProperty(20, 0, position, 0);
                lastFrame = p.m_nRenderTime;
                uint32_t wait = 0;
                const auto start = std::chrono::steady_clock::now();
                p.ProcessRender(wait);
                const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                                        .count();
                clock->AdvanceNs(static_cast<int64_t>((took + wait) * 1e6));
                lastTook = took;
                ++ticks;
                if (ticks > 40000) break;  // a drain that never comes
            }
            state.counters["ticks"] = ticks;
            state.counters["worst_lag_ms"] = worstLag;
            // Ticks more than a frame behind, and the longest frame among
            // the ticks before them (a frame over its budget waits 10 ms).
            state.counters["late_ticks"] = lateTicks;
            state.counters["late_tick_frame_ms"] = slowest;
            state.counters["worst_lag_frames"] = worstLag / frameMs;
            state.counters["drain_gap_frames"] = (double(drainPosition) - double(lastFrame)) / frameMs;
            state.counters["drain_position_ms"] = drainPosition;
            state.counters["last_frame_ms"] = lastFrame;
        }
        p.Stop();
        p.ClearAudio();
    }
    SetVirtualWaveOutClock(nullptr);
}

template <bool Software>
void FrameBenchmark(benchmark::State& state)
{
    Stage stage(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    if (!stage.ready()) {
        state.SkipWithError("no OSMesa context or fitting failed");
        return;
    }
    uint32_t time = 0;
    for (auto _ : state) {
        if (!stage.Frame(time, Software)) {
            state.SkipWithError("a driver failed");
            return;
        }
        time = (time + 40) % 1200;
    }
    // ZT_FRAME_PPM=folder keeps each size's last frame, to look at.
    if (const char* folder = std::getenv("ZT_FRAME_PPM"))
        if (!Software)
            stage.Save(std::string(folder) + "/frame-" + std::to_string(state.range(0)) + "-"
                       + std::to_string(state.range(1)) + ".ppm");
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Frame(benchmark::State& state) { FrameBenchmark<false>(state); }
void BM_SoftFrame(benchmark::State& state) { FrameBenchmark<true>(state); }

// The software background's warp: a 640x480 picture onto the reference
// quadrilateral covering a 1920x1080 target.
void BM_SoftBackgroundWarp(benchmark::State& state)
{
    FreshArea block;
    _JTPCWorkingArea* a = block.Get();
    CJTPlayerCoreAPI::JTPCTFInitWorkingMemory(a);
    CJTPlayerCoreAPI::JTPCInit(a);
    _JTPCGlobalArea global{};
    a->globalArea = &global;
    a->glDrawing = 1;
    a->flags |= JTPC_AREA_TIMED;
    constexpr int W = 1920, H = 1080;
    const ZTFixed corners[4][2] = {{0, 0}, {0, H << 16}, {W << 16, H << 16}, {W << 16, 0}};
    for (int k = 0; k < 4; ++k) a->arrays.refBlock.refPixels[k] = {corners[k][0], corners[k][1]};
    a->arrays.refBlock.refPixelsSet = 1;
    std::vector<uint8_t> picture(640 * 480 * 3), frame(size_t(W) * H * 3);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 13);
    QD2Image source{}, target{};
    QD2ImageInit(&source, 640, 480, 1, picture.data());
    QD2ImageInit(&target, W, H, 1, frame.data());
    for (auto _ : state) {
        if (JTPCSoftBackground(a, &source, &target, true) != 1) {
            state.SkipWithError("the warp failed");
            return;
        }
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["Mpix/s"] = benchmark::Counter(double(state.iterations()) * W * H / 1e6,
                                                  benchmark::Counter::kIsRate);
}

void Register(const char* prefix, bool software = false)
{
    for (int n : {1, 4, 8})
        for (auto [w, h] : {std::pair{640, 480}, std::pair{1920, 1080}}) {
            benchmark::RegisterBenchmark((std::string(prefix) + (software ? "/BM_SoftFrame" : "/BM_Frame")).c_str(),
                                         software ? BM_SoftFrame : BM_Frame)
                ->Args({n, w, h})
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            if (software) continue;
            // Through the player: untiled (0) and tiled into an image (1).
            for (int tiled : {0, 1})
                benchmark::RegisterBenchmark((std::string(prefix) + "/BM_PlayerFrame").c_str(), BM_PlayerFrame)
                    ->Args({n, w, h, tiled})
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
        }
    if (software) return;
    if (std::string(prefix) == "llvmpipe_allthreads")
        benchmark::RegisterBenchmark((std::string(prefix) + "/BM_AVSync").c_str(), BM_AVSync)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::RegisterBenchmark((std::string(prefix) + "/BM_PlayerPrepare").c_str(), BM_PlayerPrepare)
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    if (std::string(prefix) == "llvmpipe_allthreads")
        benchmark::RegisterBenchmark((std::string(prefix) + "/BM_SchedulerFloor").c_str(), BM_SchedulerFloor)
            ->Args({80, 0})
            ->Args({80, 1})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        setenv("LP_NUM_THREADS", "1", 1);
        Register("llvmpipe_1thread");
        benchmark::RunSpecifiedBenchmarks();
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    unsetenv("LP_NUM_THREADS");
    Register("llvmpipe_allthreads");
    // The software frame path draws on this thread alone.
    Register("software_1thread", true);
    benchmark::RegisterBenchmark("software_1thread/BM_SoftBackgroundWarp/1920x1080", BM_SoftBackgroundWarp)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
