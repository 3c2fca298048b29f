// The frame driver: the player's clock turned into pictures. One frame is
// Render -> MultiTrackRender -> DoRender (tiles) -> DoParallelDraw, which
// prepares and morphs every character on the task scheduler and then, on
// the calling thread, draws them with OpenGL, last character first, because
// the last one clears the frame and draws the backdrop.
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

#include "JTPlayerFrameTables.h"
#include "JTPlayerObject.h"
#include "JTPlayerTaskArena.h"
#include "SoundView.h"
#include "ZTImage.h"
#include "ZTParallel.h"
#include "anim/JTPCAnimPresets.h"
#include "anim/JTPCAnimRecords.h"
#include "anim/JTPCCamera.h"
#include "anim/JTPCComicRecords.h"
#include "anim/JTPCExpression.h"
#include "gl/JTPCGLFrame.h"
#include "model/JTPCCoreAPI.h"

using namespace ZT::internal;

namespace {

// The frame code tests a status only against 0, so this value reaches its callers as a plain
// failure, whichever step failed.
constexpr uint32_t kFailed = 0x80000000u;
// Written to global->status again after each unproject and each read-back in DoRender, so a
// drawing call that follows finds this value there.
constexpr int16_t kStatusGLFrame = 701;
constexpr int kNeutralPreset = 1;

// The pointer loses its const just to fit the signatures that take a template. A preset is shared
// by all the characters, so a write through it would change each face that uses it.
_JTPCExpressionTemplateEx* Preset(int preset)
{
    // The presets are the face core's constant data: handed on, never
    // written (the mouth pair goes into each character's own copy).
    return const_cast<_JTPCExpressionTemplateEx*>(JTPCGetPresetTemplate(preset));
}

_JTPCExpressionTemplateEx* NeutralPreset() { return Preset(kNeutralPreset); }

// The preset of a preview mode: 0, 3 and 5 neutral, 1, 2 and 4 their own;
// null for any other mode.
_JTPCExpressionTemplateEx* PreviewPreset(int mode)
{
    // A mode is not a preset number: mode 1 takes preset 0 and mode 4 takes preset 3.
    // MultiTrackRender turns the null of an unknown mode into a failure before anything is drawn.
    switch (mode) {
    case 0:
    case 3:
    case 5:
        return NeutralPreset();
    case 1:
        return Preset(0);
    case 2:
        return Preset(2);
    case 4:
        return Preset(3);
    default:
        return nullptr;
    }
}

// A player without a sound view reads as state 0, which is neither playing (1) nor paused (3), so
// it is handled as an idle player.
int ViewState(CSoundView* view) { return view != nullptr ? view->GetState() : 0; }

void ResetCamera(_tmpJTPCCameraDataf& camera)
{
    camera.x = camera.y = camera.z = 0.0;
    camera.zoom = 1.0f;
    camera.angle = 0.0;
}

// Copies a stamp picture into `out` as the drawing accepts it: BGRA (or the
// RGB565 the drawing takes as it is), converted from the other types that
// have a converter; the 1 x 1 zero picture when the source is empty or
// cannot be made into one.
_ZTImage* CopyStamp(const _ZTImage* source, _ZTImage* out)
{
    // Starts as a failure, so that a null or empty source, which skips both branches below, ends
    // at the 1 x 1 picture.
    ZT::Result r = ZT::ZT_E_FAIL;
    if (source != nullptr && ZTImageHasPixels(source) && source->width > 0 && source->height > 0) {
        if (source->type == ZT_PIXEL_BGRA32 || source->type == ZT_PIXEL_RGB565)
            r = ZTImageCopy(out, source);
        else
            r = ZTImageConvert(source, ZT_PIXEL_BGRA32, out);
    }
    // The size and pixels are tested as well as the status, since the drawing needs a picture with
    // at least one pixel.
    if (r.IsFailed() || !ZTImageHasPixels(out) || out->width <= 0 || out->height <= 0)
        ZTImageCreate(out, 1, 1, ZT_PIXEL_BGRA32);
    // The result is `out` even when the source was unusable. GatherStamps stores it as a non-null
    // mark that the slot was filled, and DropStamps relies on that mark.
    return out;
}

}  // namespace

// The body of the frame's parallel loop, and the frame driver's helpers
// that reach into the player's record.
class CParallelPrepareFrame {
public:
    // Holds borrowed pointers only. The player, the target and the `saved` bytes must outlive the
    // parallel loop that runs this body.
    CParallelPrepareFrame(CJTPlayerObject* player, uint32_t time, int preview, int direct, _ZTImage* target,
                          _JTPCExpressionTemplateEx* frameTemplate, int viewState, uint8_t* saved)
        : m_pPlayer(player),
          m_nTime(time),
          m_bPreview(preview),
          m_bDirect(direct),
          m_pTarget(target),
          m_pTemplate(frameTemplate),
          m_nViewState(viewState),
          m_pSaved(saved)
    {}

    // Runs on a worker thread, once per character. The status of Prepare is not kept; the loop
    // hands back only whether there are control points to restore.
    void operator()(int index) const
    {
        bool saved = false;
        Prepare(m_pPlayer, index, m_nTime, m_pTemplate, m_pTarget, m_bPreview, m_bDirect, m_nViewState, &saved);
        // Each task writes its own byte. A std::vector<bool> would pack several flags into one
        // word, and tasks would then race on it.
        m_pSaved[index] = saved ? 1 : 0;
    }

    // One character's preparation and morph for a frame; *saved tells
    // whether the host's control points were saved (and so must be put
    // back after drawing).
    static uint32_t Prepare(CJTPlayerObject* p, int index, uint32_t time, _JTPCExpressionTemplateEx* frameTemplate,
                            _ZTImage* target, int preview, int direct, int viewState, bool* saved);
    // The clip content of a clip id, or null when the id names none.
    static const _tmpJTPClipContent* Content(const CJTPlayerDataMember* m, int clipId);
    // The clip entry current at `time`, or null.
    static const JTPOClipRef* CurrentClip(const CJTPlayerDataMember* m, uint32_t time);
    // The frame's stamp pictures of one character into images[0..7].
    static void GatherStamps(CJTPlayerDataMember* m, _ZTImage images[8]);
    // Destroys the pictures GatherStamps made and clears their pointers, so the next character can
    // use the same eight images.
    static void DropStamps(CJTPlayerDataMember* m, _ZTImage images[8]);

private:
    CJTPlayerObject* m_pPlayer;
    uint32_t m_nTime;
    int m_bPreview;
    int m_bDirect;
    _ZTImage* m_pTarget;
    _JTPCExpressionTemplateEx* m_pTemplate;
    // Read once before the loop starts, so that a state change in mid-frame cannot split the
    // characters between two states.
    int m_nViewState;
    // One byte per character, owned by DoParallelDraw, which reads them after the loop.
    uint8_t* m_pSaved;
};

const _tmpJTPClipContent* CParallelPrepareFrame::Content(const CJTPlayerDataMember* m, int clipId)
{
    // An id beyond the contents the host made room for names no content.
    if (clipId < 0 || static_cast<size_t>(clipId) >= m->m_ClipContents.size()) return nullptr;
    // Points into the player's own vector, so it stays valid only until m_ClipContents is resized.
    return &m->m_ClipContents[static_cast<size_t>(clipId)];
}

const JTPOClipRef* CParallelPrepareFrame::CurrentClip(const CJTPlayerDataMember* m, uint32_t time)
{
    // The lookup gives an id, while callers need the entry with its times, so the index is
    // searched again for that id.
    const int id = JTPOFindClip(m->m_ClipIndex, time);
    if (id < 0) return nullptr;
    // Entries without a clip record are passed over, which is why callers may use clip->first
    // without testing it.
    for (const JTPOClipRef& entry : m->m_ClipIndex)
        if (entry.second == id && entry.first != nullptr) return &entry;
    return nullptr;
}

// Picks the character's clip or calibration data, runs the idle and clip passes on its working
// area, then morphs. It changes the character's own record and working area, which is what lets
// the characters run in parallel; the player's shared fields are only read.
uint32_t CParallelPrepareFrame::Prepare(CJTPlayerObject* p, int index, uint32_t time,
                                        _JTPCExpressionTemplateEx* frameTemplate, _ZTImage* target, int preview,
                                        int direct, int viewState, bool* saved)
{
    *saved = false;
    CJTPlayerDataMember* m = p->Character(index);
    // Leaves before the control points are touched, so *saved stays false and nothing is put back
    // later.
    if (m == nullptr || m->m_pWorkingArea == nullptr) return kFailed;
    _JTPCWorkingArea* area = m->m_pWorkingArea;
    const bool playing = viewState == 1;
    const bool paused = viewState == 3;

    // Each character keeps its own idle clock, so no task writes another's.
    uint32_t life = JTPOIdleTime(p->m_nLifeClockMode, direct != 0, time, m->m_nLifePeriod, JTPOTickCount(),
                                 &m->m_dwLifeStartTick);
    // A preview frame holds the idle motion at time 0, so the picture does not depend on when it
    // was asked for. Mode 5 and direct frames keep the running idle time.
    if (preview && !direct && p->m_nPreviewMode != 5) life = 0;

    // Must come before the morph below, which may use this copy as its template.
    JTPOApplyInitMouth(&m->m_NeutralTemplate, m->m_nInitMouthA, m->m_nInitMouthB);

    _JTPCControlPoint* points = m->m_pControlPoint;
    if (points != nullptr) {
        // The copy has to be taken before the mouth is closed, because JTPOCloseMouthLine is given
        // the host's own points. Reversing the two would make the closed mouth permanent.
        std::memcpy(&m->m_CtrlPointCopy, points, sizeof m->m_CtrlPointCopy);
        *saved = true;
        if (m->m_bCloseMouth) JTPOCloseMouthLine(points);
    }

    // Last frame's choices are cleared first. When no clip is current, the passes, the stamps and
    // the drawing would otherwise go on using the previous clip's data.
    m->m_nCurrentClip = -1;
    m->m_nClipLength = 0;
    m->m_pCurAnimation = nullptr;
    m->m_pCurExpressionsA = m->m_pCurExpressionsB = nullptr;
    m->m_pCurComicA = m->m_pCurComicB = nullptr;
    m->m_pCurLiveMorph = nullptr;
    const JTPOClipRef* clip = CurrentClip(m, time);
    if (clip != nullptr) m->m_nCurrentClip = clip->second;
    area->suppressStamps = 0;

    // These values stand when no clip is used: the raw time, a length of 0, start and end both 0,
    // and nearStart true.
    uint32_t clipTime = time;
    bool nearStart = true;
    uint32_t start = 0, end = 0;
    // While calibrating, no character takes its clip's data, not just the one being calibrated.
    if (clip != nullptr && !p->m_bCalibrating) {
        m->m_nClipLength = clip->first->length;
        const JTPOClipTime at = JTPOClipTimeAt(*clip->first, time);
        start = at.start;
        end = at.end;
        clipTime = at.clipTime;
        if (const _tmpJTPClipContent* content = Content(m, clip->second)) {
            m->m_pCurAnimation = content->animation;
            m->m_pCurExpressionsA = content->expressionsA;
            m->m_pCurExpressionsB = content->expressionsB;
            m->m_pCurComicA = content->comicEffectsA;
            m->m_pCurComicB = content->comicEffectsB;
        }
        // The bounds are exclusive. With start 1000 and end 3000, times 1000 and 3000 leave
        // nearStart true, while 1001 to 2999 take the value from JTPOClipTimeAt. A preview takes
        // that value at any time.
        if ((start < time && time < end) || preview) {
            nearStart = at.nearStart;
            // Previews other than mode 3 drop the clip's animation but keep its expressions and
            // comic effects.
            if (preview && p->m_nPreviewMode != 3) m->m_pCurAnimation = nullptr;
        }
    }
    // Live morph data names one character, and the others keep the null set above.
    if (p->m_pLiveMorphData != nullptr && p->m_pLiveMorphData->characterIndex == index)
        m->m_pCurLiveMorph = p->m_pLiveMorphData;
    // Comes after the clip and live morph choices so that it overrides both. The clip block was
    // skipped, so m_nClipLength is still 0 and the calibration data runs on the raw time.
    if (p->m_bCalibrating && index == p->m_nCalibrationChar) {
        // The calibration track's full weight is set on the host's thread
        // before the frame's tasks start (DoParallelDraw).
        clipTime = time;
        m->m_pCurAnimation = m->m_Calibration.animation;
        m->m_pCurExpressionsA = m->m_Calibration.expressionsA;
        m->m_pCurExpressionsB = m->m_Calibration.expressionsB;
        m->m_pCurComicA = m->m_Calibration.comicEffectsA;
        m->m_pCurComicB = m->m_Calibration.comicEffectsB;
        m->m_pCurLiveMorph = nullptr;
    }

    // Must come before the idle and clip passes, which then work on the freshly initialised area.
    // GetCurrentFrameState keeps the same order.
    CJTPlayerCoreAPI::JTPCInitializeHSEData(area);
    // Decides from the view state, the direct flag and the idle mode which of the two passes run.
    // A pass that is off is skipped without counting as a failure.
    const JTPOPasses passes = JTPOFramePasses(playing, paused, direct != 0, p->m_nLifeClockMode);
    if (passes.idle
        && CJTPlayerCoreAPI::JTPCApplyLifeModeAnimation(area, points, m->m_nLifePeriod, life, m->m_pLifeAnimation,
                                                        nullptr, nullptr, &m->m_Stamps)
               != 0)
        return kFailed;
    if (passes.clip) {
        if (CJTPlayerCoreAPI::JTPCPrepareFrameMT(area, points, m->m_nClipLength, clipTime, m->m_pCurAnimation,
                                                 m->m_pCurComicA, m->m_pCurComicB, &m->m_Stamps, 0)
            != 0)
            return kFailed;
        // nearStart is also true when no clip is current, so this step runs then too, with start
        // and end both 0. Calibration leaves it out, so that the calibrated data is not mixed with
        // idle motion.
        if (!p->m_bCalibrating && nearStart
            && CJTPlayerCoreAPI::JTPCApplyEndJTSLifeModeAnimation(
                   area, points, start, end, time, m->m_pCurAnimation, m->m_nLifePeriod, life, m->m_pLifeAnimation,
                   &m->m_Stamps, static_cast<uint16_t>(playing ? 1 : 0), static_cast<uint16_t>(direct ? 1 : 0))
                   != 0)
            return kFailed;
    }

    // Works on a local copy: the pictures belong to the player and are shared, while the remaining
    // settings are the character's own. DoParallelDraw builds the same mix for drawing.
    _JTPCImageSetting setting = m->m_ImageSetting;
    setting.mainImage = p->m_ImageSetting.mainImage;
    setting.secondImage = p->m_ImageSetting.secondImage;

    // The character the host is editing takes the frame's template; every
    // other character, and the neutral preset wherever it is the template,
    // is this character's own neutral copy with its mouth pair.
    CJTPOEventInterface* events = p->m_pEventInterface;
    // Without an event interface, character 0 counts as the one being edited.
    const int man = events != nullptr ? events->GetCurrentMan() : 0;
    _JTPCExpressionTemplateEx* tmpl = &m->m_NeutralTemplate;
    // For example, a mode 2 preview passes preset 2: if the host is editing character 1, that
    // character takes it and character 0 keeps its neutral copy. An ordinary frame passes the
    // neutral preset, so the test fails for all characters.
    if (index == man && frameTemplate != nullptr && frameTemplate != NeutralPreset()) tmpl = frameTemplate;

    if (CJTPlayerCoreAPI::JTPCParallelMorphFrameMTGL(area, &setting, m->m_pCurExpressionsA, tmpl, target,
                                                     m->m_pLifeExpressions, m->m_pCurLiveMorph, m->m_pCurExpressionsB)
        != 0)
        return kFailed;
    return 0;
}

// Must run after Prepare, which sets m_nCurrentClip, the comic effects and the stamp slots. It
// fills pictures shared between characters, so DropStamps has to follow before the next
// character's turn.
void CParallelPrepareFrame::GatherStamps(CJTPlayerDataMember* m, _ZTImage images[8])
{
    const _tmpJTPClipContent* content = m->m_nCurrentClip == -1 ? nullptr : Content(m, m->m_nCurrentClip);
    for (int e = 0; e < 8; ++e) {
        // A negative index marks a slot without a stamp this frame.
        const int index = m->m_Stamps.index[e];
        if (index < 0 || content == nullptr) continue;
        const bool setA = m->m_Stamps.useSetB[e] == 0;
        const _ZTImage* set = setA ? content->stampImagesA : content->stampImagesB;
        if (set == nullptr) continue;
        // Only the pictures the collection's effects name can be in the
        // set; any other index shows nothing rather than read past it.
        const int count = JTPOStampPictureCount(setA ? m->m_pCurComicA : m->m_pCurComicB);
        // With 3 pictures in the set, indexes 0 to 2 are copied, while index 3 passes null and
        // yields the 1 x 1 picture.
        m->m_Stamps.image[e] = CopyStamp(index < count ? &set[index] : nullptr, &images[e]);
    }
}

void CParallelPrepareFrame::DropStamps(CJTPlayerDataMember* m, _ZTImage images[8])
{
    for (int e = 0; e < 8; ++e) {
        // The pointer tells which images were filled, so slots that GatherStamps skipped are not
        // destroyed.
        if (m->m_Stamps.image[e] != nullptr) ZTImageDestroy(&images[e]);
        m->m_Stamps.image[e] = nullptr;
    }
}

// ---- Pacing and the public frames ------------------------------------------

int CJTPlayerObject::ProcessRender(uint32_t& wait)
{
    const bool playing = ViewState(m_pSoundView) == 1;
    const double startMs = JTPOClockMs();
    // Outside playback the wait does not depend on how long the frame took: it is worked out
    // before drawing, with an elapsed time of 0.
    if (!playing) {
        wait = JTPOFrameWait(false, m_nFps, 0.0);
        MultiTrackRender(0);
        return 1;
    }
    const uint32_t r = MultiTrackRender(0);
    if (r != 0 && m_pEventInterface != nullptr) {
        wchar_t text[260];
        // The status is shown as a signed number, so 0x80000000 appears as -2147483648.
        std::swprintf(text, 260, L"%d", static_cast<int>(r));
        m_pEventInterface->showFPS(text);
    }
    // Measured after drawing, so the time spent on this frame, callbacks included, enters the
    // wait.
    wait = JTPOFrameWait(true, m_nFps, JTPOClockMs() - startMs);
    return 1;
}

// The time given here has no effect: the frame is drawn at m_nRenderTime. The overload with a
// picture does use its time.
uint32_t CJTPlayerObject::Render(int time) { return MultiTrackRender(time); }

uint32_t CJTPlayerObject::Render(int time, _ZTImage* image) { return MultiTrackRender(time, image); }

uint32_t CJTPlayerObject::MultiTrackRender(int /*time*/)
{
    // Returns before BeforeUpdate, so a suspended player makes no callbacks and leaves a pending
    // preview pending.
    if (m_bRenderSuspended) return 0;
    if (m_pEventInterface != nullptr) m_pEventInterface->BeforeUpdate();
    const bool playing = ViewState(m_pSoundView) == 1;
    // Read after BeforeUpdate, so a time the host sets in that callback already counts for this
    // frame.
    const uint32_t time = m_nRenderTime;
    uint32_t r;
    // A preview is drawn only while not playing. One asked for during playback is dropped, because
    // the flag is cleared after the ordinary frame as well.
    if (!playing && m_bPreviewPending) {
        _JTPCExpressionTemplateEx* preset = PreviewPreset(m_nPreviewMode);
        if (preset == nullptr) return kFailed;
        r = DoRender(time, preset, m_pTargetImage, 1, 0);
    } else {
        r = DoRender(time, NeutralPreset(), m_pTargetImage, 0, 0);
    }
    m_bPreviewPending = 0;
    if (m_pEventInterface != nullptr) {
        // The host hears of a finished picture only when drawing succeeded. The play state below
        // is updated either way.
        if (r == 0) m_pEventInterface->AfterUpdate(m_pTargetImage, nullptr);
        // The state is read again because it may have changed while the frame was drawn or in the
        // callback.
        const int state = ViewState(m_pSoundView);
        if (state == 1) {
            m_nPlayState = 1;
        } else if (m_nPlayState != 2) {
            // The rewind happens once, on entering state 2. With m_nStartMs 5000, the first frame
            // that sees state 2 sets the render time to 5000; later ones skip this branch, so a
            // time the host sets afterwards is kept.
            if (state == 2) {
                m_nPlayState = 2;
                m_nRenderTime = m_nStartMs;
            } else if (m_nPlayState == 1 && state == 3) {
                m_nPlayState = 3;
            }
        }
    }
    return 0;
}

uint32_t CJTPlayerObject::MultiTrackRender(int time, _ZTImage* image)
{
    if (image == nullptr || !ZTImageHasPixels(image)) return kFailed;
    // Lets DoRender draw while the player is not playing; without it a still picture would be
    // skipped there.
    m_bForceRender = 1;
    return DoRender(static_cast<uint32_t>(time), NeutralPreset(), image, 0, 1) != 0 ? kFailed : 0;
}

// ---- One frame: tiles, then the characters --------------------------------

uint32_t CJTPlayerObject::DoRender(uint32_t time, _JTPCExpressionTemplateEx* frameTemplate, _ZTImage* target,
                                   int preview, int direct)
{
    _JTPCGlobalArea* global = m_pGlobalArea;
    if (global == nullptr) return kFailed;
    global->animationStrength = 255;
    // With viewFlag 0 the characters are drawn once, straight away: no tiles, no read-back and no
    // mirroring.
    if (global->viewFlag == 0)
        return DoParallelDraw(time, frameTemplate, target, preview, direct, 0) != 0 ? kFailed : 0;

    // Outside playback an unforced frame counts as success without drawing anything.
    if (!m_bForceRender && ViewState(m_pSoundView) != 1) return 0;
    // Whatever happens from here, the host's viewport and the force flag
    // come back: a frame left at the target's size would corrupt every
    // later one.
    const int vw = global->viewWidth, vh = global->viewHeight;
    struct Restore {
        CJTPlayerObject* p;
        _JTPCGlobalArea* g;
        int vw, vh;
        ~Restore()
        {
            g->viewWidth = vw;
            g->viewHeight = vh;
            p->m_bForceRender = 0;
        }
    } restore{this, global, vw, vh};

    // Tested after `restore` exists, so the force flag is cleared on this failure too.
    if (target == nullptr || !ZTImageHasPixels(target)) return kFailed;
    JTPOTilePlan plan{};
    if (!JTPOPlanTiles(target->width, target->height, vw, vh, m_nTextureSize, &plan)) return kFailed;
    global->viewX = 0;
    global->viewY = 0;
    global->viewWidth = target->width;
    global->viewHeight = target->height;

    JTPCInitCamera(global);
    if (!preview || m_nPreviewMode == 3)
        CJTPlayerCoreAPI::JTPCUpdateGlobalCamera(global, m_pGlobalCameraTrack, m_nTotalMs, time, nullptr, target);
    // Only the position is zeroed; the other fields keep what the camera calls gave them.
    // DoParallelDraw initialises the camera and applies the track again for each tile.
    global->cameraA.x = global->cameraA.y = global->cameraA.z = 0.0;
    const bool gl = (global->flags & JTPC_GLOBAL_GL_READBACK) != 0;
    double x0 = 0, y0 = 0, z = 0;
    if (gl) {
        // Gives the scene point under the target's pixel (0, 0), from which the tile offsets below
        // are measured.
        JTPCUnProjectGL(0, 0, &x0, &y0, &z, global, target, target);
        global->status = kStatusGLFrame;
    }

    for (int j = 0; j < plan.rows; ++j) {
        for (int i = 0; i < plan.columns; ++i) {
            const JTPOTileRect tile = JTPOTileAt(plan, i, j, target->width, target->height);
            ResetCamera(global->cameraB);
            // The tile before left its own camera in both records, so they are reset before this
            // tile's corner is unprojected. Otherwise the offsets would add up from tile to tile.
            global->cameraA.x = global->cameraA.y = global->cameraA.z = 0.0;
            double x = 0, y = 0;
            if (gl) {
                JTPCUnProjectGL(tile.x, tile.y, &x, &y, &z, global, target, target);
                global->status = kStatusGLFrame;
            }
            // The camera offset that brings this tile to the origin; y runs the other way, hence
            // the swapped terms. With the origin at (-2, 1.5) and the tile's corner at (1, -0.5),
            // the offset is (3, 2). The first tile, at the corner, gets (0, 0).
            m_PreviewCamera.x = x - x0;
            m_PreviewCamera.y = y0 - y;
            m_PreviewCamera.z = 0.0;
            m_PreviewCamera.zoom = 1.0f;

            // The last argument marks a tiled draw, which makes DoParallelDraw use the offset just
            // set even in preview modes that otherwise ignore it.
            if (DoParallelDraw(time, frameTemplate, target, preview, direct, 1) != 0) return kFailed;

            // A frame of one tile is read straight into the target: the same
            // pixels without a copy.
            const bool whole = plan.columns == 1 && plan.rows == 1 && tile.width == target->width
                               && tile.height == target->height
                               && (target->bytesPerPixel == 3 || target->bytesPerPixel == 4);
            if (whole) {
                if (gl) {
                    JTPCReadPixels(global, target, 0, 0, tile.width, tile.height);
                    global->status = kStatusGLFrame;
                }
                continue;
            }
            // Packed rows: the read-back writes them without padding.
            _ZTImage part{};
            ZTImageReset(&part, ZT_MEMORY_HEAP, false, 96, 96);
            // The part has the target's pixel type, so the pixels can be copied across as they
            // are.
            if (ZTImageCreate(&part, tile.width, tile.height, static_cast<ZTPixelType>(target->type)).IsFailed()) {
                ZTImageDestroy(&part);
                return kFailed;
            }
            if (gl) {
                // Each tile is drawn at the origin of the frame buffer, so it is read from (0, 0)
                // whatever its place. A tile at x 512 is read from 0, and the blit puts it at 512.
                JTPCReadPixels(global, &part, 0, 0, tile.width, tile.height);
                global->status = kStatusGLFrame;
            }
            ZTImageBlit(target, tile.x, tile.y, &part, 0, 0, tile.width, tile.height);
            ZTImageDestroy(&part);
        }
    }
    // Done once, on the assembled picture. Inside the loop it would turn the tiles already placed
    // over again.
    ZTImageMirror(target, true);
    return 0;
}

uint32_t CJTPlayerObject::DoParallelDraw(uint32_t time, _JTPCExpressionTemplateEx* frameTemplate, _ZTImage* target,
                                         int preview, int direct, int tiled)
{
    _JTPCGlobalArea* global = m_pGlobalArea;
    if (global == nullptr) return kFailed;
    _ZTImage stampImages[8];
    std::memset(stampImages, 0, sizeof stampImages);
    JTPCInitCamera(global);
    // Previews in modes other than 3 and 5 keep the initial camera, unless the frame is tiled and
    // needs its tile offset.
    if (!preview || tiled || m_nPreviewMode == 3 || m_nPreviewMode == 5) {
        global->cameraB.x = m_PreviewCamera.x;
        global->cameraB.y = m_PreviewCamera.y;
        global->cameraB.z = m_PreviewCamera.z;
        global->cameraB.zoom = 1.0f * m_PreviewCamera.zoom;
        global->cameraB.angle = m_PreviewCamera.angle;
        // Narrower than the test above: a mode 5 preview gets the preview camera but not the
        // camera track, and calibration leaves the track out as well.
        if ((!preview || m_nPreviewMode == 3) && !m_bCalibrating)
            CJTPlayerCoreAPI::JTPCUpdateGlobalCamera(global, m_pGlobalCameraTrack, m_nTotalMs, time, m_pLiveMorphData,
                                                     target);
    }

    // Read once, here: every character of the frame sees the same state.
    m_nFrameViewState = ViewState(m_pSoundView);
    // A host record, so written here and not from a worker.
    if (m_bCalibrating) {
        if (CJTPlayerDataMember* c = Character(m_nCalibrationChar))
            if (c->m_Calibration.animation != nullptr && c->m_Calibration.animation->expressionTrack != nullptr)
                const_cast<_JTPCTrack*>(c->m_Calibration.animation->expressionTrack)->weight = 255;
    }

    const int n = static_cast<int>(m_Characters.size());
    // A player without characters has nothing to draw, which counts as success.
    if (n <= 0) return 0;
    // Starts at 0, so a character whose preparation stopped before the save is not restored from
    // an old copy.
    std::vector<uint8_t> saved(static_cast<size_t>(n), 0);
    const CParallelPrepareFrame body(this, time, preview, direct, target, frameTemplate, m_nFrameViewState,
                                     saved.data());
    // One task per character (grain 1, the automatic partitioner, a context
    // of its own) in the player's arena.
    ZT::platform::ParallelForRange(m_pTaskScheduler != nullptr ? &m_pTaskScheduler->arena : nullptr, n,
                                   [&body](int i) { body(i); });

    const bool stamps = (!preview || m_nPreviewMode == 3) && !m_bCalibrating;
    for (int i = n - 1; i >= 0; --i) {
        CJTPlayerDataMember* m = m_Characters[static_cast<size_t>(i)];
        if (stamps) CParallelPrepareFrame::GatherStamps(m, stampImages);
        _JTPCImageSetting setting = m->m_ImageSetting;
        setting.mainImage = m_ImageSetting.mainImage;
        setting.secondImage = m_ImageSetting.secondImage;
        int16_t r = 0;
        // Without the read-back flag nothing is drawn and r stays 0, yet the control points are
        // still restored and the stamps dropped.
        if ((global->flags & JTPC_GLOBAL_GL_READBACK) != 0)
            r = CJTPlayerCoreAPI::JTPCParallelRenderFrameMTGL(m->m_pWorkingArea, &setting, &m->m_Stamps,
                                                              m->m_pCurComicA, m->m_pCurComicB, target);
        // Comes after drawing, which may still need the closed mouth, and before the status is
        // tested, so a character that failed to draw is restored as well.
        if (saved[static_cast<size_t>(i)] && m->m_pControlPoint != nullptr)
            std::memcpy(m->m_pControlPoint, &m->m_CtrlPointCopy, sizeof m->m_CtrlPointCopy);
        CParallelPrepareFrame::DropStamps(m, stampImages);
        if (r != 0) {
            // The characters not drawn get their host records back too: the
            // next frame would otherwise save the closed mouth as the host's.
            for (int k = i - 1; k >= 0; --k) {
                CJTPlayerDataMember* rest = m_Characters[static_cast<size_t>(k)];
                if (saved[static_cast<size_t>(k)] && rest->m_pControlPoint != nullptr)
                    std::memcpy(rest->m_pControlPoint, &rest->m_CtrlPointCopy, sizeof rest->m_CtrlPointCopy);
            }
            return kFailed;
        }
    }
    return 0;
}

uint32_t CJTPlayerObject::DoParallelPrepareFrame(int index, uint32_t time, _JTPCExpressionTemplateEx* frameTemplate,
                                                 _ZTImage* target, int preview, int direct)
{
    // This entry does not pass through DoParallelDraw, so it sets the calibration weight itself
    // before preparing the character.
    if (m_bCalibrating && index == m_nCalibrationChar) {
        CJTPlayerDataMember* c = Character(index);
        if (c != nullptr && c->m_Calibration.animation != nullptr && c->m_Calibration.animation->expressionTrack)
            const_cast<_JTPCTrack*>(c->m_Calibration.animation->expressionTrack)->weight = 255;
    }
    bool saved = false;
    return CParallelPrepareFrame::Prepare(this, index, time, frameTemplate, target, preview, direct,
                                          ViewState(m_pSoundView), &saved);
}

// ---- Clips, stamps and mouth ------------------------------------------------

int CJTPlayerObject::GetCurrentJTSClipID(CJTPlayerDataMember* member, uint32_t time)
{
    if (member == nullptr) return -1;
    return JTPOFindClip(member->m_ClipIndex, time);
}

_ZTImage* CJTPlayerObject::GetStampFromClip(CJTPlayerDataMember* member, int clipId, uint32_t stampIndex, _ZTImage* out,
                                            int setB)
{
    if (member == nullptr || clipId == -1 || out == nullptr) return nullptr;
    const _tmpJTPClipContent* content = CParallelPrepareFrame::Content(member, clipId);
    if (content == nullptr) return nullptr;
    const _ZTImage* set = setB == 0 ? content->stampImagesA : content->stampImagesB;
    if (set == nullptr) return nullptr;
    // Counted from the clip asked for, not from the member's current effects, because clipId need
    // not be the clip now playing.
    const int count = JTPOStampPictureCount(setB == 0 ? content->comicEffectsA : content->comicEffectsB);
    // An index past the count still returns `out`, holding the 1 x 1 picture; null is kept for a
    // missing member, clip, set or output.
    return CopyStamp(stampIndex < static_cast<uint32_t>(count) ? &set[stampIndex] : nullptr, out);
}

void CJTPlayerObject::CloseMouthLineCtrlPt(_JTPCControlPoint* controlPoint) { JTPOCloseMouthLine(controlPoint); }

void CJTPlayerObject::UpdateInitMouthExpression(_JTPCExpressionTemplateEx* expression, int mouthA, int mouthB)
{
    JTPOApplyInitMouth(expression, mouthA, mouthB);
}

// ---- State queries ----------------------------------------------------------

uint32_t CJTPlayerObject::UpdateCharCurrentState(int index, uint32_t time)
{
    CJTPlayerDataMember* m = Character(index);
    if (m == nullptr || m->m_pWorkingArea == nullptr) return kFailed;
    uint32_t length = 0, clipTime = time;
    const _JTPCAnimationData* animation = nullptr;
    const _JTPCComicEffectTrackDataCollection *comicA = nullptr, *comicB = nullptr;
    if (const JTPOClipRef* clip = CParallelPrepareFrame::CurrentClip(m, time)) {
        length = clip->first->length;
        clipTime = JTPOClipTimeAt(*clip->first, time).clipTime;
        if (const _tmpJTPClipContent* content = CParallelPrepareFrame::Content(m, clip->second)) {
            animation = content->animation;
            comicA = content->comicEffectsA;
            comicB = content->comicEffectsB;
        }
    }
    // A throwaway collection, so that a query does not disturb the stamps gathered for a frame.
    _tmpJTPCStampCollect stamps{};
    return CJTPlayerCoreAPI::JTPCPrepareFrameMT(m->m_pWorkingArea, m->m_pControlPoint, length, clipTime, animation,
                                                comicA, comicB, &stamps, 0)
                   != 0
               ? kFailed
               : 0;
}

uint32_t CJTPlayerObject::GetCurrentFrameState(int index, uint32_t time, _JTPCWUMorphData* out)
{
    if (out == nullptr) return kFailed;
    // A negative index asks for the global camera instead of a character, and only out->camera is
    // passed on to be filled.
    if (index < 0) {
        CJTPlayerCoreAPI::JTPCGetCurrentGlobalCamera(m_pGlobalArea, m_pGlobalCameraTrack, m_nTotalMs, time,
                                                     &out->camera);
        return 0;
    }
    CJTPlayerDataMember* m = Character(index);
    if (m == nullptr || m->m_pWorkingArea == nullptr) return kFailed;
    _JTPCWorkingArea* area = m->m_pWorkingArea;
    CJTPlayerCoreAPI::JTPCInitializeHSEData(area);
    UpdateCharCurrentState(index, time);
    // With no clip current, `out` is left as the caller passed it and the call still succeeds.
    if (const JTPOClipRef* clip = CParallelPrepareFrame::CurrentClip(m, time)) {
        const _tmpJTPClipContent* content = CParallelPrepareFrame::Content(m, clip->second);
        JTPCGetCurrentExpression(area, out, content ? content->expressionsA : nullptr,
                                 content ? content->expressionsB : nullptr);
        CJTPlayerCoreAPI::JTPCGetCurrentHSE(area, out);
        // Copied after JTPCGetCurrentHSE, so these four fields end up with the working area's
        // values whatever that call wrote.
        out->liveMoveX = area->headTransform[0];
        out->liveMoveY = area->headTransform[1];
        out->liveScale = area->headTransform[2];
        out->liveRoll = area->headTransform[3];
    }
    return 0;
}
