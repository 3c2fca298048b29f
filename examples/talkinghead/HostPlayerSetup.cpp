// The player's set-up, as a host drives it.
#include "HostPlayerSetup.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "HostModelImages.h"

namespace jtphost {

namespace {

// Player properties the example sets.
constexpr unsigned kPropIdleMode = 2;         // idle (life) mode of a character
constexpr unsigned kPropTimedAnimation = 10;  // tracks follow the clip time
constexpr unsigned kPropOpenGL = 70;          // OpenGL drawing and read-back
constexpr unsigned kPropAnySizeTextures = 71;

// To 16.16 fixed point, rounded to the nearest step: 1.5 becomes 98304.
ZTFixed Fix(double v) { return static_cast<ZTFixed>(std::lround(v * 65536.0)); }

}  // namespace

// Zero is the player's success value; anything else becomes a failure that names the step and
// shows the code as eight hex digits.
Status CheckPlayer(uint32_t result, const char* step)
{
    if (result == 0) return Status::Success();
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", result);
    return Status::Failed(std::string("the player refused ") + step + " (" + code + ")");
}

// Fills `model` and hands the player addresses inside it and inside `job`, so both have to stay in
// place while the player is in use. `audio` tells the caller whether the engine started; it is not
// assigned if the function returns before Initialize.
Status SetUpPlayer(CJTPlayerObject& player, const ClipJob& job, int viewportFlag, PlayerModel& model, bool& audio)
{
    if (PaintEyeball(model.eyeball.image) != ZT::ZT_OK || PaintTeeth(model.teeth.image) != ZT::ZT_OK)
        return Status::Failed("no memory for the model images");

    Speech speech;
    if (Status s = DescribeSpeech(*job.speech, speech); !s.Ok()) return s;
    // The span is settled first because both the animation's keys and the clip record below are
    // built from its start and length.
    const ClipSpan span = SpanOfSpeech(*job.visemes, speech.ms);
    BuildClipAnimation(KeysFrom(*job.visemes, span.startMs), span.lengthMs, *model.clip);
    model.clip->clip = {span.startMs, span.lengthMs, 1};
    BuildIdleAnimation(*model.idle);

    // Initialize's result is the audio engine's: without one the frames are
    // still drawn.
    audio = player.Initialize() == 0;
    // From here on a step runs only while `s` is Ok, so the first refusal is the one returned. The
    // result of Initialize is deliberately kept out of `s`.
    Status s = CheckPlayer(player.SetNumOfChar(1), "SetNumOfChar");
    if (s.Ok()) s = CheckPlayer(player.SetPlayerProperty(kPropOpenGL, 0, 1, 0), "OpenGL drawing (property 70)");
    // The result is not looked at, so a player that refuses this property is still set up further.
    if (s.Ok()) player.SetPlayerProperty(kPropAnySizeTextures, 0, 1, 0);
    if (s.Ok())
        s = CheckPlayer(player.SetOpenGLViewport(CRect{0, 0, job.width, job.height}, viewportFlag),
                        "SetOpenGLViewport");
    if (s.Ok()) s = CheckPlayer(player.RegistEventInterface(&model.events), "RegistEventInterface");
    if (s.Ok()) s = CheckPlayer(player.InitControlPoint(model.points.get()), "InitControlPoint");
    if (s.Ok()) {
        // InitControlPoint has run on this record before its type and points are filled in, so it
        // cannot undo them.
        _JTPCControlPoint& points = *model.points;
        points.type = JTPC_POINTS_TYPE0;
        // Picture pixels become 16.16: an x of 100.5 is stored as 6586368. The order of the four
        // points stays that of the command line.
        for (int i = 0; i < 4; ++i) points.points[i] = {Fix(job.face->points[i].x), Fix(job.face->points[i].y)};
        s = CheckPlayer(player.SetModel(0, &model.eyeball.image, &model.teeth.image, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, &points),
                        "SetModel");
    }
    if (s.Ok()) s = CheckPlayer(player.SetMainImage(&job.face->image, nullptr), "SetMainImage");
    // The fitting follows SetModel and SetMainImage, which have handed over the points and the
    // picture it works with.
    if (s.Ok())
        s = CheckPlayer(player.UpdatePlayerCtrlPoint(0, model.points.get(), 1), "UpdatePlayerCtrlPoint (fitting)");
    // The mouth's inside, made from the fitted face.
    if (s.Ok()) s = CheckPlayer(player.UpdateTongueImage(0), "UpdateTongueImage");
    // The clip is created first; the three calls after it then fill that clip with its time span,
    // its animation and its templates.
    if (s.Ok()) s = CheckPlayer(player.CreateJTSClipData(0, 1), "CreateJTSClipData");
    if (s.Ok()) s = CheckPlayer(player.SetJTSClipInfo(0, 0, &model.clip->clip), "SetJTSClipInfo");
    if (s.Ok()) s = CheckPlayer(player.SetAnimation(0, 0, &model.clip->data), "SetAnimation");
    if (s.Ok())
        s = CheckPlayer(
            player.SetContent(0, 0, nullptr, nullptr, &model.clip->templates.collection, nullptr, nullptr, nullptr),
            "SetContent");
    // The idle movement has its own animation, templates and period, separate from those of the
    // speech clip.
    if (s.Ok())
        s = CheckPlayer(
            player.SetLifeAnimation(0, &model.idle->data, &model.idle->templates.collection, model.idle->periodMs),
            "SetLifeAnimation");
    if (s.Ok()) s = CheckPlayer(player.SetPlayerProperty(kPropIdleMode, 0, 1, 0), "idle mode (property 2)");
    if (s.Ok())
        s = CheckPlayer(player.SetPlayerProperty(kPropTimedAnimation, 0, 1, 0), "timed animation (property 10)");
    if (s.Ok()) s = CheckPlayer(player.SetOGLModelTexture(), "SetOGLModelTexture");
    // Without an engine both audio steps are skipped and the set-up still succeeds; RenderClip
    // then uses the speech itself as the soundtrack. The speech is handed over before it is
    // processed.
    if (s.Ok() && audio) s = CheckPlayer(player.SetAudio(job.speech), "SetAudio");
    if (s.Ok() && audio) s = CheckPlayer(player.ProcessAudio(), "ProcessAudio");
    return s;
}

}  // namespace jtphost
