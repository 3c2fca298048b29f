// The player's road, as a host drives it.
#include <GL/osmesa.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "HostAnimation.h"
#include "HostClip.h"
#include "HostModelImages.h"
#include "JTPlayerObject.h"
#include "ZTWave.h"

namespace jtphost {

namespace {

// Player properties the example sets.
constexpr unsigned kPropIdleMode = 2;         // idle (life) mode of a character
constexpr unsigned kPropTimedAnimation = 10;  // tracks follow the clip time
constexpr unsigned kPropOpenGL = 70;          // OpenGL drawing and read-back
constexpr unsigned kPropAnySizeTextures = 71;

// The host's callback object: the one character is the one being edited.
class HostEvents : public CJTPOEventInterface {
public:
    int GetCurrentMan() override { return 0; }
};

// An OSMesa context current on this thread for its lifetime.
class OffscreenContext {
public:
    bool Make(int width, int height)
    {
        const int attribs[] = {OSMESA_FORMAT,
                               OSMESA_BGRA,
                               OSMESA_DEPTH_BITS,
                               24,
                               OSMESA_STENCIL_BITS,
                               0,
                               OSMESA_PROFILE,
                               OSMESA_COMPAT_PROFILE,
                               0};
        m_Context = OSMesaCreateContextAttribs(attribs, nullptr);
        if (!m_Context) return false;
        m_Buffer.assign(static_cast<size_t>(width) * height * 4, 0);
        return OSMesaMakeCurrent(m_Context, m_Buffer.data(), GL_UNSIGNED_BYTE, width, height) != 0;
    }
    ~OffscreenContext()
    {
        if (m_Context) OSMesaDestroyContext(m_Context);
    }

private:
    OSMesaContext m_Context = nullptr;
    std::vector<unsigned char> m_Buffer;
};

// Images released with the scope.
struct OwnedImage {
    _ZTImage image{};
    ~OwnedImage() { ZTImageDestroy(&image); }
};

ZTFixed Fix(double v) { return static_cast<ZTFixed>(std::lround(v * 65536.0)); }

void Warn(const char* text) { std::fprintf(stderr, "talkinghead: %s\n", text); }

Status Check(uint32_t result, const char* step)
{
    if (result == 0) return Status::Success();
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", result);
    return Status::Failed(std::string("the player refused ") + step + " (" + code + ")");
}

}  // namespace

Status RenderClip(const ClipJob& job, ClipSink& sink)
{
    OffscreenContext context;
    if (!context.Make(job.width, job.height))
        return Status::Failed("cannot make an off-screen OpenGL context (OSMesa)");

    // The records the player keeps pointers to live until Finalize.
    OwnedImage eyeball, teeth, frame;
    if (PaintEyeball(eyeball.image) != ZT::ZT_OK || PaintTeeth(teeth.image) != ZT::ZT_OK
        || ZTImageCreate(&frame.image, job.width, job.height, ZT_PIXEL_BGRA32) != ZT::ZT_OK)
        return Status::Failed("no memory for the model images");
    auto points = std::make_unique<_JTPCControlPoint>();
    auto clip = std::make_unique<ClipAnimation>();
    auto idle = std::make_unique<IdleAnimation>();
    HostEvents events;

    Speech speech;
    if (Status s = DescribeSpeech(*job.speech, speech); !s.Ok()) return s;
    const ClipSpan span = SpanOfSpeech(*job.visemes, speech.ms);
    BuildClipAnimation(KeysFrom(*job.visemes, span.startMs), span.lengthMs, *clip);
    clip->clip = {span.startMs, span.lengthMs, 1};
    BuildIdleAnimation(*idle);

    CJTPlayerObject player;
    // Initialize's result is the audio engine's: without one the frames are
    // still drawn, and the speech itself stands for the player's mix.
    const bool audio = player.Initialize() == 0;
    if (!audio) Warn("the player's audio engine did not start; the soundtrack is the speech as given");
    Status s = Check(player.SetNumOfChar(1), "SetNumOfChar");
    if (s.Ok()) s = Check(player.SetPlayerProperty(kPropOpenGL, 0, 1, 0), "OpenGL drawing (property 70)");
    if (s.Ok()) player.SetPlayerProperty(kPropAnySizeTextures, 0, 1, 0);
    if (s.Ok()) s = Check(player.SetOpenGLViewport(CRect{0, 0, job.width, job.height}, 1), "SetOpenGLViewport");
    if (s.Ok()) s = Check(player.RegistEventInterface(&events), "RegistEventInterface");
    if (s.Ok()) s = Check(player.InitControlPoint(points.get()), "InitControlPoint");
    if (s.Ok()) {
        points->type = JTPC_POINTS_TYPE0;
        for (int i = 0; i < 4; ++i) points->points[i] = {Fix(job.face->points[i].x), Fix(job.face->points[i].y)};
        s = Check(
            player.SetModel(0, &eyeball.image, &teeth.image, nullptr, nullptr, nullptr, nullptr, nullptr, points.get()),
            "SetModel");
    }
    if (s.Ok()) s = Check(player.SetMainImage(&job.face->image, nullptr), "SetMainImage");
    if (s.Ok()) s = Check(player.UpdatePlayerCtrlPoint(0, points.get(), 1), "UpdatePlayerCtrlPoint (fitting)");
    // The mouth's inside, made from the fitted face.
    if (s.Ok()) s = Check(player.UpdateTongueImage(0), "UpdateTongueImage");
    if (s.Ok()) s = Check(player.CreateJTSClipData(0, 1), "CreateJTSClipData");
    if (s.Ok()) s = Check(player.SetJTSClipInfo(0, 0, &clip->clip), "SetJTSClipInfo");
    if (s.Ok()) s = Check(player.SetAnimation(0, 0, &clip->data), "SetAnimation");
    if (s.Ok())
        s = Check(player.SetContent(0, 0, nullptr, nullptr, &clip->templates.collection, nullptr, nullptr, nullptr),
                  "SetContent");
    if (s.Ok())
        s = Check(player.SetLifeAnimation(0, &idle->data, &idle->templates.collection, idle->periodMs),
                  "SetLifeAnimation");
    if (s.Ok()) s = Check(player.SetPlayerProperty(kPropIdleMode, 0, 1, 0), "idle mode (property 2)");
    if (s.Ok()) s = Check(player.SetPlayerProperty(kPropTimedAnimation, 0, 1, 0), "timed animation (property 10)");
    if (s.Ok()) s = Check(player.SetOGLModelTexture(), "SetOGLModelTexture");
    if (s.Ok() && audio) s = Check(player.SetAudio(job.speech), "SetAudio");
    if (s.Ok() && audio) s = Check(player.ProcessAudio(), "ProcessAudio");

    // The soundtrack: the player's offline mix of its timeline.
    CZTWave soundtrack;
    Speech mixed;
    uint32_t frames = 0;
    if (s.Ok() && audio) {
        WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, kSpeechRate, kSpeechRate * 2, 2, 16, 0};
        s = Check(player.GetPlayerWave(soundtrack, 0.0f, 1.0f, &format, nullptr), "GetPlayerWave");
    }
    if (s.Ok() && !audio && !soundtrack.CopyFrom(*job.speech)) s = Status::Failed("no memory for the soundtrack");
    if (s.Ok()) s = DescribeSpeech(soundtrack, mixed);
    if (s.Ok()) {
        frames = FrameCountFor(mixed.ms, job.fps);
        if (job.frameLimit >= 0 && static_cast<uint64_t>(job.frameLimit) < frames)
            frames = static_cast<uint32_t>(job.frameLimit);
        s = sink.Begin(soundtrack, frames);
    }
    std::vector<int32_t> facePoints(315 * 3);
    for (uint32_t k = 0; s.Ok() && k < frames; ++k) {
        const uint32_t t = FrameTimeMs(k, job.fps);
        s = Check(player.Render(static_cast<int>(t), &frame.image), "a frame (Render)");
        if (s.Ok()) s = Check(player.GetFacePoint(0, facePoints.data()), "GetFacePoint");
        if (s.Ok()) s = sink.Frame(k, t, frame.image, facePoints.data());
    }
    // Textures go with the context still current.
    const uint32_t finalized = player.Finalize();
    if (s.Ok()) s = Check(finalized, "Finalize");
    return s;
}

}  // namespace jtphost
