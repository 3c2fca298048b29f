// The player's road, as a host drives it.
#include <GL/osmesa.h>

#include <cstdio>
#include <vector>

#include "HostClip.h"
#include "HostPlayerSetup.h"
#include "ZTWave.h"

namespace jtphost {

namespace {

// An OSMesa context current on this thread for its lifetime.
class OffscreenContext {
public:
    // OSMesa draws into memory the caller supplies, here m_Buffer with 4 bytes per pixel. The
    // buffer must keep its size and place while the context is current. False means that the
    // context was not created or not made current.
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
        // The members go after this body has run, so the context is destroyed while its buffer
        // still exists.
        if (m_Context) OSMesaDestroyContext(m_Context);
    }

private:
    OSMesaContext m_Context = nullptr;
    std::vector<unsigned char> m_Buffer;
};

void Warn(const char* text) { std::fprintf(stderr, "talkinghead: %s\n", text); }

}  // namespace

// Runs the whole clip: context, player set-up, soundtrack, then the frames in order. `s` keeps the
// first failure, and the later steps are skipped once it is set. The sink gets Begin once before
// its first frame.
Status RenderClip(const ClipJob& job, ClipSink& sink)
{
    OffscreenContext context;
    if (!context.Make(job.width, job.height))
        return Status::Failed("cannot make an off-screen OpenGL context (OSMesa)");

    // The records the player keeps pointers to live until Finalize.
    OwnedImage frame;
    PlayerModel model;
    if (ZTImageCreate(&frame.image, job.width, job.height, ZT_PIXEL_BGRA32) != ZT::ZT_OK)
        return Status::Failed("no memory for the frame image");

    // Declared after the context, the frame and the model, so it is destroyed before them on the
    // way out.
    CJTPlayerObject player;
    bool audio = false;
    Status s = SetUpPlayer(player, job, 1, model, audio);
    // Without an audio engine the speech itself stands for the player's mix.
    if (s.Ok() && !audio) Warn("the player's audio engine did not start; the soundtrack is the speech as given");

    // The soundtrack: the player's offline mix of its timeline.
    CZTWave soundtrack;
    Speech mixed;
    uint32_t frames = 0;
    if (s.Ok() && audio) {
        // 16-bit mono PCM: one sample is 2 bytes, which gives the block size of 2 and the byte
        // rate of twice the sample rate.
        WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, kSpeechRate, kSpeechRate * 2, 2, 16, 0};
        s = CheckPlayer(player.GetPlayerWave(soundtrack, 0.0f, 1.0f, &format, nullptr), "GetPlayerWave");
    }
    if (s.Ok() && !audio && !soundtrack.CopyFrom(*job.speech)) s = Status::Failed("no memory for the soundtrack");
    // The frame count comes from the length of this soundtrack, not of the speech passed in, so
    // picture and sound share one duration.
    if (s.Ok()) s = DescribeSpeech(soundtrack, mixed);
    if (s.Ok()) {
        frames = FrameCountFor(mixed.ms, job.fps);
        // The limit can only shorten the clip: 50 cuts 180 frames to 50, while 500 leaves 180.
        if (job.frameLimit >= 0 && static_cast<uint64_t>(job.frameLimit) < frames)
            frames = static_cast<uint32_t>(job.frameLimit);
        s = sink.Begin(soundtrack, frames);
    }
    std::vector<int32_t> facePoints(315 * 3);
    for (uint32_t k = 0; s.Ok() && k < frames; ++k) {
        // The time is worked out from the frame number instead of being added up, so rounding does
        // not build up over a long clip.
        const uint32_t t = FrameTimeMs(k, job.fps);
        s = CheckPlayer(player.Render(static_cast<int>(t), &frame.image), "a frame (Render)");
        if (s.Ok()) s = CheckPlayer(player.GetFacePoint(0, facePoints.data()), "GetFacePoint");
        if (s.Ok()) s = sink.Frame(k, t, frame.image, facePoints.data());
    }
    // Textures go with the context still current.
    const uint32_t finalized = player.Finalize();
    // Finalize has run even after a failure, but its own result counts only when nothing failed
    // earlier, so the first cause is the one reported.
    if (s.Ok()) s = CheckPlayer(finalized, "Finalize");
    return s;
}

}  // namespace jtphost
