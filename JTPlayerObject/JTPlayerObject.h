// CJTPlayerObject: the object a host drives, one per host window. It owns the
// characters (one face-core working area each), the task scheduler that
// prepares them in parallel and the audio engine that plays the soundtrack,
// kept as six tracks of sounds; it takes the host's pictures, control points,
// clips and settings and turns its clock into frames drawn with OpenGL into
// the host's current context or into an image.
//
// Status codes: every method that returns a uint32_t status gives 0 for
// success, 0x80000000 for a generic failure or a bad character index, and the
// codes from 0x80000001 up that its comment names.
//
// Times and ticks are milliseconds in 32 bits: a play range whose end lies
// before its start, and tick differences, wrap as 32-bit values do.
//
// Set-up: construct, `Initialize`, then `SetNumOfChar` with the number of
// characters. `Initialize` leaves its one character without the base-layer
// mark, so nothing would clear the frame or draw the backdrop; `SetNumOfChar`
// marks the last character (which is drawn first) as the one that does.
// Tear down with `Finalize` while the OpenGL context that holds the textures
// is still current, then destroy the object. A player destroyed without
// `Finalize` still stops its audio and frees its memory, but cannot delete
// textures.
//
// Threads: every method runs on the host's thread, one at a time, without
// locking. Methods that touch textures or draw need the host's OpenGL context
// current on that thread. During a frame the characters are prepared on the
// scheduler's worker threads, which call the event interface's
// `GetCurrentMan` (see CJTPOEventInterface).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "JTPlayerExport.h"
#include "ZTImage.h"
#include "ZTPointer.h"
#include "ZTWave.h"
#include "anim/JTPCComicRecords.h"
#include "model/JTPCControlPoint.h"
#include "model/JTPCRecords.h"

namespace ZT {
class CNode;
class CAudioInstance;
class CProgress;
template <class T>
class CVector3;
}  // namespace ZT

class CSoundManager;
class CSoundView;
class CJTPOSoundEvent;
class CJTPTaskArena;
class CJTPlayerObject;
class CParallelPrepareFrame;

struct _JTPCAnimationData;
struct _JTPCComicEffectTrackDataCollection;
struct _JTPCExpressionTemplateCollection;
struct _JTPCGlobalCameraTrack;
struct _JTPCMeshStyle;
struct _JTPCWUMorphData;
struct _tmpJTPTrackJTSClipData;

// A rectangle in pixels: left, top, right, bottom. The viewport takes its
// right and bottom as its width and height.
struct CRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
static_assert(sizeof(CRect) == 16);

// The content of one script clip; every pointer is the host's. The stamp
// image sets are arrays of pictures indexed by the stamp index the clip's
// comic-effect collection produces.
struct _tmpJTPClipContent {
    _JTPCAnimationData* animation;
    _ZTImage* stampImagesA;
    _ZTImage* stampImagesB;
    _JTPCExpressionTemplateCollection* expressionsA;
    _JTPCExpressionTemplateCollection* expressionsB;
    _JTPCComicEffectTrackDataCollection* comicEffectsA;  // drawn before the face
    _JTPCComicEffectTrackDataCollection* comicEffectsB;  // drawn after the face
};

// The preview camera: an offset of the scene, a zoom factor and an angle.
struct _tmpJTPPreviewCamera {
    int32_t flag;  // set to 0 by SetPreviewCamera; not read
    double x;
    double y;
    double z;
    float zoom;    // the factor the scene is scaled by: 1 / the zoom the host gave
    double angle;  // degrees
};

// The host's callback object. The host derives from it, overrides what it
// needs and registers it with CJTPlayerObject::RegistEventInterface; the
// player never creates, copies or deletes it. The seven data fields are the
// host's; the player neither reads nor writes them.
class JTP_EXPORT CJTPOEventInterface {
public:
    // Leaves the seven host fields unset.
    CJTPOEventInterface();
    CJTPOEventInterface(const CJTPOEventInterface& other);
    CJTPOEventInterface& operator=(const CJTPOEventInterface& other);
    virtual ~CJTPOEventInterface();

    // At the start of every frame that is not suspended, on the host's
    // thread, before the frame is computed. The result is not used (a 0 does
    // not keep the frame from being drawn). Default: 1.
    virtual int BeforeUpdate();
    // At the end of a frame that succeeded, on the host's thread, with the
    // player's target image (may be null) and a null text. With the viewport
    // flag set, the image holds the finished frame. Default: nothing.
    virtual void AfterUpdate(_ZTImage* image, const wchar_t* text);
    // While playing, when a frame's result is not 0: that result as decimal
    // text. Default: nothing.
    virtual void showFPS(const wchar_t* text);
    // The index of the character the host is editing: that character is
    // morphed with the frame's template, every other one with the neutral
    // preset (an index outside the characters gives everyone the neutral
    // preset). Called once per character and frame FROM THE SCHEDULER'S
    // WORKER THREADS, possibly several at once: it must be safe to call
    // concurrently and should only return a stored index. Default: 0.
    virtual int GetCurrentMan();

    uint16_t m_wHostValue1;
    uint16_t m_wHostValue2;
    uint32_t m_dwHostValue3;
    uint32_t m_dwHostValue4;
    uint16_t m_wHostValue5;
    uint16_t m_wHostValue6;
    uint16_t m_wHostValue7;
};

// One character: its working area, the host's control points and a private
// copy of them, its model pictures, its idle animation, its clips and what
// the frame driver works out for it per frame. Owned by the player; exported
// because a host deriving from the player reaches its characters' records.
class JTP_EXPORT CJTPlayerDataMember {
public:
    // Empty clip lists, no working area or control points, zeroed pictures,
    // idle-animation fields, mouth image, stamps and mouth fields; the
    // character's neutral template is a copy of the built-in neutral preset.
    CJTPlayerDataMember();
    // Frees the working area (its OpenGL textures must already be released)
    // and the clip lists; the host's records they point to are not touched.
    ~CJTPlayerDataMember();
    // A copy would free the same working area twice.
    CJTPlayerDataMember(const CJTPlayerDataMember&) = delete;
    CJTPlayerDataMember& operator=(const CJTPlayerDataMember&) = delete;

    // Makes the working area when there is none (JTPCFGetWorkingMemorySize()
    // bytes), fills it with 0xFF, lays it out and gives it every default.
    // 0, or 0x80000000 when the block cannot be allocated (no area is kept)
    // or the face core's set-up fails (the area stays allocated).
    uint32_t InitWorkingMemory();

    _JTPCWorkingArea* m_pWorkingArea;
    _JTPCControlPoint* m_pControlPoint;  // the host's; not owned
    // Saved before each frame and written back after drawing; also the keep
    // of the type-dependent point part.
    _JTPCControlPoint m_CtrlPointCopy;
    _JTPCImageSetting m_ImageSetting;  // slots 2 to 8 (slot 4 the mouth image)
    _JTPCAnimationData* m_pLifeAnimation;
    uint32_t m_nLifePeriod;  // ms
    _JTPCExpressionTemplateCollection* m_pLifeExpressions;
    _ZTImage m_MouthImage;  // 32 x 32 BGR around m_MouthPixels once made
    uint8_t m_MouthPixels[32 * 32 * 3];
    // (clip, clip id) in start-time order.
    std::vector<std::pair<const _tmpJTPTrackJTSClipData*, int>> m_ClipIndex;
    std::vector<_tmpJTPClipContent> m_ClipContents;  // indexed by clip id
    _tmpJTPClipContent m_Calibration;
    // The frame being prepared: written at the start of each of its frames.
    int m_nCurrentClip;  // -1 none
    uint32_t m_nClipLength;
    _JTPCAnimationData* m_pCurAnimation;
    _JTPCExpressionTemplateCollection* m_pCurExpressionsA;
    _JTPCExpressionTemplateCollection* m_pCurExpressionsB;
    _JTPCComicEffectTrackDataCollection* m_pCurComicA;
    _JTPCComicEffectTrackDataCollection* m_pCurComicB;
    _JTPCWUMorphData* m_pCurLiveMorph;
    _tmpJTPCStampCollect m_Stamps;
    int m_nInitMouthA;
    int m_nInitMouthB;
    int m_bCloseMouth;
    // The character's own copy of the neutral preset, carrying its initial
    // mouth pair from frame to frame.
    _JTPCExpressionTemplateEx m_NeutralTemplate;
    // Tick at which this character's idle-animation clock started: each
    // character restarts only its own, so one with a short period does not
    // cut a longer one short.
    uint32_t m_dwLifeStartTick;
};

class JTP_EXPORT CJTPlayerObject {
public:
    // ---- Lifecycle ------------------------------------------------------

    // The defaults: no characters, global area, sound objects or scheduler;
    // 30 fps, texture size 4096, slow-down 1. Allocates nothing.
    CJTPlayerObject();
    // Stops and frees the audio engine and frees the characters, the global
    // area, the scheduler and the own wave when Finalize has not; OpenGL
    // textures are left to Finalize, which needs the context current.
    ~CJTPlayerObject();
    // A copy would share, and then free twice, every owned object.
    CJTPlayerObject(const CJTPlayerObject&) = delete;
    CJTPlayerObject& operator=(const CJTPlayerObject&) = delete;

    // Creates the task scheduler and the zeroed global area, appends one
    // character (left without the base-layer mark: call SetNumOfChar next)
    // and starts the audio engine. The result of InitAudioEngine, or
    // 0x80000000 when the scheduler or the global area cannot be made (then
    // nothing else is done).
    uint32_t Initialize();
    // Creates the sound manager (PCM 22,050 Hz mono 16-bit), the sound view,
    // the player's sound sink and the audio root with its six tracks.
    // 0x80000000 at the first failing step; what was made stays until
    // Finalize.
    uint32_t InitAudioEngine();
    // Appends one new character without the base-layer mark. 0, or
    // 0x80000000 with nothing appended when its working area cannot be made.
    uint32_t NewWorkArea();
    // Replaces every character (textures released, OpenGL context current)
    // by n new ones, even when n is the current count, and marks the last as
    // the base layer. 0 (also for 0: no characters), or 0x80000000 when a
    // character cannot be made (those made so far stay, unmarked).
    uint32_t SetNumOfChar(unsigned int n);
    unsigned int GetNumberOfChar();
    // Stores the host's callback object; null turns every callback off.
    uint32_t RegistEventInterface(CJTPOEventInterface* eventInterface);
    CJTPOEventInterface* GetEventInterface();
    // Suspends rendering, releases the characters (textures too: context
    // current), the global area, the audio engine and the scheduler. 0, or
    // 0x80000000 when the view refuses to drop its sink or close (the view,
    // sink, audio root and scheduler then remain).
    uint32_t Finalize();
    // Hooks a host may call; they do nothing.
    void DebugString(const wchar_t* text);
    void PlaybackProcess(unsigned int a, unsigned int b, int32_t c);

    // ---- Frames ---------------------------------------------------------

    // One tick of the host's loop: renders the frame at the render time
    // (property 20) and stores in `wait` the ms to wait before the next tick.
    // Always 1.
    int ProcessRender(uint32_t& wait);
    // Renders the frame at the render time (property 20) into the target
    // image (property 13), with callbacks; `time` does not select the time.
    // 0, or 0x80000000 for a preview mode above 5.
    uint32_t Render(int time);
    // Renders the frame at `time` into `image` with no callback but
    // GetCurrentMan. 0, or 0x80000000 when the image or its pixels are
    // missing or the frame fails.
    uint32_t Render(int time, _ZTImage* image);
    // Prepares and morphs one character for a frame (a worker's task).
    uint32_t DoParallelPrepareFrame(int index, uint32_t time, _JTPCExpressionTemplateEx* frameTemplate,
                                    _ZTImage* target, int preview, int direct);
    // Prepares the character's working area for `time` without idle
    // animation, morph or drawing.
    uint32_t UpdateCharCurrentState(int index, uint32_t time);
    // Fills `out` with the character's state at `time` (a negative index:
    // only the global camera). 0.
    uint32_t GetCurrentFrameState(int index, uint32_t time, _JTPCWUMorphData* out);

    // ---- Soundtrack and playback ----------------------------------------

    // Places a wave on track 0 to 5 at `startMs`, `repeat` times one after
    // the other, at `volume`; the position is not used. A negative start is
    // cut at 0 as a head trim would. 0x80000000 for a null wave, no audio
    // root, a track outside 0 to 5 or a start or volume that is not finite
    // (nothing created), or a failure on the way (the instances made so far
    // stay). The wave's bytes are copied; call ProcessAudio after changes.
    uint32_t AddAudio(int track, float startMs, CZTWave* wave, float volume, int repeat,
                      const ZT::CVector3<float>& position);
    // ClearAudio, then the wave alone on track 0 with the total length set
    // to its duration. 0.
    uint32_t SetAudio(CZTWave* wave);
    // Empties the six tracks and the sound manager; total length 0.
    // 0x80000000 without an audio root.
    uint32_t ClearAudio();
    // Hands the tracks to the sound manager again (after every change).
    uint32_t ProcessAudio();
    uint32_t SetTotalMilliSec(uint32_t ms);
    uint32_t GetTotalMillisec();
    // Sets the tail trims of the track's sounds so that each ends where the
    // next (by start time) begins; the children keep their order. 0.
    uint32_t AudioArrange(ZT::CNode* track);
    // The ordering of AudioArrange: a starts before b.
    static bool IsInstanceEarlier(ZT::CAudioInstance* a, ZT::CAudioInstance* b);
    // Plays the range from property 56 to property 58; an equal start and
    // end stops, an end before the start plays to the end of the timeline.
    // Without a sound view nothing happens.
    uint32_t Play();
    uint32_t Pause();
    // Stops and returns to normal speed (slow-down 1).
    uint32_t Stop();
    bool IsPlaying();
    bool IsPausing();
    // The play position in ms; 0 without a view or when the view fails.
    uint32_t GetPosition();
    // Closes the device and reopens it with the current slow-down factor.
    // 0x80000000 without a view or when a step fails.
    uint32_t RestartAudioEngine();
    // Mixes [startFraction, endFraction) of the timeline into `wave` in
    // `format`. 0x80000000, with nothing changed, for fractions outside
    // 0 <= start <= end <= 1 or NaN, no manager, view or format; on a later
    // failure the sound manager returns to its own format. Stops any
    // playback.
    uint32_t GetPlayerWave(CZTWave& wave, float startFraction, float endFraction, WAVEFORMATEX* format,
                           ZT::CProgress* progress);
    // A silent wave as long as the longest idle period, in the manager's
    // format. 0x80000000 without a view or when it cannot be allocated.
    uint32_t CreateLifeAnimationWave();

    // ---- Properties -----------------------------------------------------

    // Sets property `id` for character `index` with the values `value` and
    // `value2`; properties taking a pointer read it from `value2`. 0,
    // 0x80000001 for an unknown id (nothing changed), 0x80000000 for a bad
    // index, or the property's own code.
    uint32_t SetPlayerProperty(unsigned int id, int index, unsigned int value, intptr_t value2);
    // Writes property `id` to `out`: a 32-bit value, or a whole _ZTImage
    // (sizeof(_ZTImage) bytes) for 52. 0; 0x80000000 for a null out or a bad
    // index; 0x8000000E for an unknown id (out untouched).
    uint32_t GetPlayerProperty(unsigned int id, int index, void* out);

    // ---- Pictures and textures (OpenGL context current) -----------------

    uint32_t SetMainImage(_ZTImage* mainImage, _ZTImage* secondImage);
    uint32_t SetModel(unsigned int index, _ZTImage* m1, _ZTImage* m2, _ZTImage* m3, _ZTImage* m4, _ZTImage* m5,
                      _ZTImage* m6, _ZTImage* m7, _JTPCControlPoint* controlPoint);
    uint32_t SetFaceImg(unsigned int index, int imageType, _ZTImage* image);
    int isSupportNPOTTexture();
    uint32_t SetOGLTextureSize(int size);
    void StretchImage2Power(_ZTImage* image);
    uint32_t SetOGLModelTexture();
    uint32_t SetOGLForegroundTex();
    uint32_t SetOGLBackgroundTex();
    uint32_t ReleaseOpenGLTexture();
    uint32_t GetBackgroundImage(_ZTImage* source, _ZTImage* target);
    uint32_t UpdateTongueImage(unsigned int index);

    // ---- Control points and face queries --------------------------------

    uint32_t InitControlPoint(_JTPCControlPoint* controlPoint);
    uint32_t SetControlPoint(unsigned int index, _JTPCControlPoint* controlPoint);
    _JTPCControlPoint* GetCtrlPoint(unsigned int index);
    uint32_t UpdatePlayerCtrlPoint(unsigned int index, _JTPCControlPoint* points, int keep);
    uint32_t OffsetCtrlPoint(unsigned int index, int oldWidth, int oldHeight, int newWidth, int newHeight);
    uint32_t ScalePelgarCtrlPoint(unsigned int index, _JTPCControlPoint* out);
    // The 315 fitted mesh vertices, x, y, z each: 945 values.
    uint32_t GetFacePoint(int index, int32_t* out);
    uint32_t GetCharHeadPostion(int index, uint32_t time, double& x, double& y, double& left, double& right,
                                double& top, double& bottom);
    uint32_t GetOpenGLPos(int x, int y, double* X, double* Y, double* Z, _ZTImage* image);

    // ---- Animation, clips, camera and calibration -----------------------

    // Clips are added in ascending order of start time: a clip's id is its
    // position then, and the content slot of that id is read with it.
    uint32_t SetJTSClipInfo(unsigned int index, unsigned int unused, _tmpJTPTrackJTSClipData* clip);
    uint32_t ClearJTSClipInfo(unsigned int index);
    uint32_t CreateJTSClipData(unsigned int index, unsigned int count);
    uint32_t SetAnimation(unsigned int index, unsigned int clipId, _JTPCAnimationData* animation);
    // Every stamp index the clip's comic-effect collections produce must
    // name a picture of the stamp image set it selects. The player reads a
    // set only below the number of pictures its collection names (one more
    // than the largest picture index of its effects; set A with collection
    // A, set B with B): a negative index, or one at or beyond that, draws an
    // empty stamp. Within that bound the set must hold every picture.
    uint32_t SetContent(unsigned int index, unsigned int clipId, _ZTImage* stampImagesA,
                        _JTPCComicEffectTrackDataCollection* comicEffectsA,
                        _JTPCExpressionTemplateCollection* expressionsA, _ZTImage* stampImagesB,
                        _JTPCComicEffectTrackDataCollection* comicEffectsB,
                        _JTPCExpressionTemplateCollection* expressionsB);
    uint32_t SetLifeAnimation(unsigned int index, _JTPCAnimationData* animation,
                              _JTPCExpressionTemplateCollection* expressions, uint32_t periodMs);
    uint32_t SetMeshStyle(int index, _JTPCMeshStyle* style, int strength);
    uint32_t SetSideFaceRot(int index, int32_t rotationA, int32_t rotationB);
    uint32_t SetWULiveMorphData(_JTPCWUMorphData* liveMorph);
    uint32_t SetGlobalCameraTrack(_JTPCGlobalCameraTrack* track);
    uint32_t GetGlobalCameraOffset(double& x, double& y);
    uint32_t SetPreviewCamera(double x, double y, double z, float zoom);
    uint32_t SetOpenGLViewport(CRect rect, int flag);
    uint32_t SetCalibration(unsigned int index, _ZTImage* stampImages, _JTPCAnimationData* animation,
                            _JTPCComicEffectTrackDataCollection* comicEffects,
                            _JTPCExpressionTemplateCollection* expressionsA,
                            _JTPCExpressionTemplateCollection* expressionsB);
    uint32_t PlayCalibration(int on);

protected:
    friend class CParallelPrepareFrame;

    // ---- Frame driver ---------------------------------------------------

    // Render(int): the frame at m_nRenderTime into m_pTargetImage.
    uint32_t MultiTrackRender(int time);
    uint32_t MultiTrackRender(int time, _ZTImage* image);
    uint32_t DoRender(uint32_t time, _JTPCExpressionTemplateEx* frameTemplate, _ZTImage* target, int preview,
                      int direct);
    uint32_t DoParallelDraw(uint32_t time, _JTPCExpressionTemplateEx* frameTemplate, _ZTImage* target, int preview,
                            int direct, int tiled);
    int GetCurrentJTSClipID(CJTPlayerDataMember* member, uint32_t time);
    _ZTImage* GetStampFromClip(CJTPlayerDataMember* member, int clipId, uint32_t stampIndex, _ZTImage* out, int setB);
    void CloseMouthLineCtrlPt(_JTPCControlPoint* controlPoint);
    // Applies an initial mouth pair to a character's neutral template.
    void UpdateInitMouthExpression(_JTPCExpressionTemplateEx* expression, int mouthA, int mouthB);

    // ---- Control points -------------------------------------------------

    void StoreCtrlPoint(_JTPCControlPoint* source, _JTPCControlPoint* keep, int flag);
    void RestoreCtrlPoint(_JTPCControlPoint* target, _JTPCControlPoint* keep, int flag);

    // ---- Internal -------------------------------------------------------

    // The character at `index`, or null when it is not one.
    CJTPlayerDataMember* Character(int64_t index) const;
    // Releases the character's textures and deletes it.
    static void ReleaseCharacter(CJTPlayerDataMember* member);
    // The audio half of Finalize: manager, view, sink and root; 0x80000000
    // when the view refuses to drop its sink or to close.
    uint32_t ReleaseAudioEngine();
    // Restarts the idle-animation clocks of the player and every character.
    void ResetLifeClocks();

    // ---- The player record ----------------------------------------------

    int m_nProp34;
    _JTPCImageSetting m_ImageSetting;  // slot 0 the main image, slot 1 the second
    CZTWave* m_pLifeWave;              // owned
    _JTPCWUMorphData* m_pLiveMorphData;
    _tmpJTPPreviewCamera m_PreviewCamera;
    _JTPCGlobalCameraTrack* m_pGlobalCameraTrack;
    int m_nPlayState;  // at the last frame: 1 playing, 2 stopped, 3 paused
    int m_nSlowDown;
    int m_nReserved1;
    CSoundManager* m_pSoundManager;        // owned
    CSoundView* m_pSoundView;              // owned
    ZT::CPointer<ZT::CNode> m_pAudioRoot;  // six track nodes below it
    uint32_t m_nTotalMs;
    CJTPOSoundEvent* m_pSoundEvent;  // owned
    int m_bRenderSuspended;
    uint32_t m_dwLifeStartTick;
    int m_nReserved2;
    int m_bCalibrating;
    int m_nCalibrationChar;
    unsigned int m_nFps;
    int m_bPreviewPending;
    int m_nPreviewMode;
    int m_nProp25;
    uint32_t m_nEndMs;
    uint32_t m_nStartMs;
    uint32_t m_nRenderTime;
    uint32_t m_nCalibrationLength;
    int m_bForceRender;
    int m_nReserved3;
    int m_nTextureSize;
    int m_nLifeClockMode;
    _JTPCGlobalArea* m_pGlobalArea;                  // owned
    std::vector<CJTPlayerDataMember*> m_Characters;  // owned
    CJTPOEventInterface* m_pEventInterface;
    _ZTImage* m_pTargetImage;
    int m_nReserved4;
    double m_dReserved5;
    CJTPTaskArena* m_pTaskScheduler;  // owned
    // The view's state read once per frame on the host's thread, so that the
    // characters of one frame agree on it (0 without a view).
    int m_nFrameViewState;
};
