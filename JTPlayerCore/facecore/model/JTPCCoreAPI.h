// CJTPlayerCoreAPI: the face core's interface to the player object.
//
// Its routines are static: each works only on the records it is given, and
// keeps nothing between calls. Routines on one working area run on one thread
// at a time; different areas may be worked on by different threads at once.
// The frame drivers join this class as they are built; their definitions live
// beside the drivers.
#pragma once

#include <cstdint>

#include "model/JTPCControlPoint.h"
#include "model/JTPCRecords.h"
#include "ZTFixed.h"

struct _JTPCAnimationData;
struct _JTPCComicEffectTrackDataCollection;
struct _JTPCGlobalCameraTrack;
struct _JTPCExpressionTemplateCollection;
struct _JTPCWUMorphData;
struct _JTPCImageSettingQD;
struct _tmpJTPCStampCollectQD;
struct _tmpJTPCStampCollect;
struct _ZTImage;
struct _tmpJTPCStampCollect;
struct _JTPCComicEffectTrackDataCollection;

class CJTPlayerCoreAPI {
public:
    // ---- OpenGL textures, drawing and read-back (defined in gl/) ----
    // All of these run on the thread that owns the host's current OpenGL
    // context only.

    // Uploads the setting's model pictures into the area's modelTextures
    // (JTPCGLTextures.h). 0 with status 101; -11 for a null area (no status).
    static int16_t JTPCInitTexOGL(_JTPCWorkingArea* area, const _JTPCImageSetting* setting);
    // The scene's foreground / background picture as the global area's
    // texture (JTPCGLTextures.h). 0 with status 101 in the global area; -11
    // for a null global area.
    static int16_t JTPCSetFGTex2Ogl(_JTPCGlobalArea* global, const _ZTImage* picture);
    static int16_t JTPCSetBGTex2Ogl(_JTPCGlobalArea* global, const _ZTImage* picture);
    // Releases all of the area's textures (and the global ones when its
    // glDrawing is 1), or with a setting only those of its empty slots.
    // 0 with status 101; -11 for a null area.
    static int16_t JTPCReleaseOpenGLTexture(_JTPCWorkingArea* area);
    static int16_t JTPCReleaseOpenGLTexture(_JTPCWorkingArea* area, const _JTPCImageSetting* setting);

    // The base layer drawn for `target` with `picture` as the second image
    // and read back into `readBack` (its width x height from the frame's
    // origin), when the global flag 0x4 is set and picture is given; else
    // nothing is drawn. 0 with status 701. -11 for a null area; -3 with
    // status -1 for a null target, a null read-back image on the OpenGL path
    // or a read-back image the read-back refuses (JTPCReadPixels); -2 with
    // status -701 for an area failing its check on the OpenGL path.
    static int16_t JTPCGetBackgroundImageGL(_JTPCWorkingArea* area, const _ZTImage* picture, const _ZTImage* target,
                                            _ZTImage* readBack);
    // Reads the width x height rectangle at (x, y) of the frame into `image`
    // when the global flag 0x4 is set. 0 with status 701 (in the global
    // area); -11 for a null global area; -3 with status -1 for a null image
    // or one the read-back refuses (nothing written).
    static int16_t JTPCGetRenderImageGL(_JTPCGlobalArea* global, _ZTImage* image, int x, int y, int width,
                                        int height);

    // ---- Pictures without OpenGL (defined in soft/) ----

    // The 32 x 32 mouth-interior picture of the face (JTPCMakeMouthInterior,
    // soft/JTPCSoftImage.h) into `mouth`, which keeps its own pixel type.
    // 0 with status 601; -11 for a null area; -3 with status -1 for a face
    // or mouth missing or not describable or a mouth not 32 x 32; -1 with
    // status -602 when the mouth image is refused.
    static int16_t JTPCGetMouthImage(_JTPCWorkingArea* area, _ZTImage* face, _JTPCControlPoint* points,
                                     _ZTImage* mouth);
    static int16_t JTPCGetMouthImageQD(_JTPCWorkingArea* area, QD2Image* face, _JTPCControlPoint* points,
                                       QD2Image* mouth);
    // The scene's background (colour, then the picture when given, fitted
    // or warped: JTPCSoftBackground, soft/JTPCSoftFrame.h) into `target`,
    // for any character. 0 with status 701; -11 for a null area; -3 with
    // status -1 for a target missing or not describable or a picture not
    // describable; -2 with status -701 for an area failing its check; -1
    // with status -702 when the background fails.
    static int16_t JTPCGetBackgroundImage(_JTPCWorkingArea* area, _ZTImage* picture, _ZTImage* target);
    static int16_t JTPCGetBackgroundImageQD(_JTPCWorkingArea* area, QD2Image* picture, QD2Image* target);

    // Draws one character's frame: the base layer (when its glDrawing is 1),
    // the comic stamps of layer 0, the character, the stamps of layers 1 to
    // 5 (collection B for slots 0 to 3, A for 4 to 7). A frozen character
    // (flag 0x10) draws only the base layer and the stamps; one prepared
    // without animation (noAnimation) the base layer and the character, no
    // stamps, status 401. 0 with status 402 (401); -11 null area; -2 with
    // status -401 for an area failing its check or without its global area;
    // -5 with -405 for a stamp picture not of type 0 or 2 or with a side
    // outside 1 to 1024; -3 with -406 for a slot in use without a stamp
    // picture; -4 with -408 for a null target; -1 with -427 / -436 (base layer), -428 / -437 (character),
    // -429 / -430 (stamps under / over the face). Defined with the render
    // drivers (CorvanticAPI/).
    static int16_t JTPCParallelRenderFrameMTGL(_JTPCWorkingArea* area, const _JTPCImageSetting* setting,
                                               const _tmpJTPCStampCollect* stamps,
                                               const _JTPCComicEffectTrackDataCollection* collectionA,
                                               const _JTPCComicEffectTrackDataCollection* collectionB,
                                               const _ZTImage* target);

    // Morphs one character's prepared state into geometry: the frame
    // template at full weight and the outer-mesh copy, the live record
    // (when given), the expression templates (templateFlag bit 0x2: from
    // collection B), life templates and visemes, then the deformation chain
    // of the eyes, shoulders, head and the derived meshes. A frozen
    // character (0x10) is left as it is; one prepared without animation is
    // morphed once like any other. Template and viseme indexes that name
    // nothing are skipped. The image setting is not read. 0 with status 402;
    // -11 null area; -2 with -401 for an area failing its check; -4 with
    // -408 for a null target; -1 with -409 (frame or live template), -413 to
    // -417 (templates, life, visemes) or -418 to -426 (chain steps). Writes
    // only the area and the live record: one worker per character, no lock.
    static int16_t JTPCParallelMorphFrameMTGL(_JTPCWorkingArea* area, const _JTPCImageSetting* setting,
                                              const _JTPCExpressionTemplateCollection* collectionA,
                                              const _JTPCExpressionTemplateEx* frameTemplate,
                                              const _ZTImage* target,
                                              const _JTPCExpressionTemplateCollection* lifeCollection,
                                              _JTPCWUMorphData* live,
                                              const _JTPCExpressionTemplateCollection* collectionB);

    // The whole frame of one character on the context's thread: the
    // stamps checked (-5 / -405, -3 / -406), the morph as above (a frozen
    // character skips it; one prepared without animation takes the rest-pose
    // chain instead of the templates, statuses -410 to -412, -419, -426, -431
    // to -435), then JTPCParallelRenderFrameMTGL's drawing and statuses.
    static int16_t JTPCMorphFrameMTGL(_JTPCWorkingArea* area, const _JTPCImageSetting* setting,
                                      const _tmpJTPCStampCollect* stamps,
                                      const _JTPCExpressionTemplateCollection* collectionA,
                                      const _JTPCExpressionTemplateEx* frameTemplate,
                                      const _JTPCComicEffectTrackDataCollection* comicA,
                                      const _JTPCComicEffectTrackDataCollection* comicB, const _ZTImage* target,
                                      const _JTPCExpressionTemplateCollection* lifeCollection, _JTPCWUMorphData* live,
                                      const _JTPCExpressionTemplateCollection* collectionB);

    // The whole frame of one character without OpenGL, into a memory
    // image (defined with the morph drivers, CorvanticAPI/): checked in
    // order (-11 null area; -2 / -401 bad area; -13 / -402 null setting;
    // -4 / -403 a main picture missing, invalid or over 2,048 x 2,048; -4 /
    // -404 a second picture invalid or over 4,500 x 4,500; -5 / -405, -3 /
    // -406 the stamps as JTPCMorphFrameMTGL checks them; -4 / -408 null
    // target), then the same morph as JTPCMorphFrameMTGL (its statuses,
    // -409 stopping the frame) and the software drawing: background (the
    // base layer's, glDrawing 1 only; -426, at rest -436), stamps of layer
    // 0 (-429), the character (-428, at rest -437), stamps of layers 1 to 5
    // (-430), the stamps left out while suppressStamps is set. A frozen
    // character gets background and stamps; one prepared without animation
    // background and character, status 401. 0 with status 402 (401); -1 on
    // a failing step.
    static int16_t JTPCMorphFrameMTQD(_JTPCWorkingArea* area, const _JTPCImageSettingQD* setting,
                                      const _tmpJTPCStampCollectQD* stamps,
                                      const _JTPCExpressionTemplateCollection* collectionA,
                                      const _JTPCExpressionTemplateEx* frameTemplate,
                                      const _JTPCComicEffectTrackDataCollection* comicA,
                                      const _JTPCComicEffectTrackDataCollection* comicB, QD2Image* target,
                                      const _JTPCExpressionTemplateCollection* lifeCollection, _JTPCWUMorphData* live,
                                      const _JTPCExpressionTemplateCollection* collectionB);
    // JTPCMorphFrameMTQD on the caller's images: the target, the main and
    // second pictures, model pictures 0 to 2 and the stamp pictures
    // described (model pictures 3 to 6 stay out). -3 with status -1 when
    // the setting, the target or the main picture is null or one of them
    // cannot be described.
    static int16_t JTPCMorphFrameMT(_JTPCWorkingArea* area, const _JTPCImageSetting* setting,
                                    const _tmpJTPCStampCollect* stamps,
                                    const _JTPCExpressionTemplateCollection* collectionA,
                                    const _JTPCExpressionTemplateEx* frameTemplate,
                                    const _JTPCComicEffectTrackDataCollection* comicA,
                                    const _JTPCComicEffectTrackDataCollection* comicB, _ZTImage* target,
                                    const _JTPCExpressionTemplateCollection* lifeCollection, _JTPCWUMorphData* live,
                                    const _JTPCExpressionTemplateCollection* collectionB);

    // The live record alone on a checked area: the reset (mode 1, visemes
    // kept), the live template at (animationStrength / 255) x (liveStrength
    // / 255) with the active templates' weights taken off a copy of its
    // weights (liveStrength clamped to 255 in the record), shoulders and
    // head added to the frame's values (the head's sums stored), eyeballs,
    // head transform. 1, or -1 with status -409.
    static int16_t JTPCWUMorph(_JTPCWorkingArea* area, _JTPCWUMorphData* live,
                               const _JTPCExpressionTemplateCollection* collectionA,
                               const _JTPCExpressionTemplateCollection* collectionB);

    // The size of a working area in bytes. The player allocates every working
    // area by this size (aligned for any object, as operator new is) and
    // fills it with 0xFF before laying it out. Any thread.
    static uint32_t JTPCFGetWorkingMemorySize();

    // Puts a control-point record into the unset state: type 255, every
    // header group (0, 0, 255, 255), all 315 points, both extra points and
    // all 136 surround triples 0, and surroundSet 0, so the next fitting
    // builds the surround afresh. -1 for a null record, else 0. The caller's
    // thread.
    static int16_t JTPCTFInitCtlPts(_JTPCControlPoint* points);

    // Lays out a fresh block of JTPCFGetWorkingMemorySize() bytes: points the
    // area's array table and the comic slots' point and coordinate pointers at
    // the area's own arrays, and writes nothing else. Returns the block as a
    // working area, or null for a null block. The caller's thread.
    static _JTPCWorkingArea* JTPCTFInitWorkingMemory(void* block);

    // Gives a laid-out area every default: the built-in face model at rest,
    // its mesh parts and feature groups, the built-in mesh style, the neutral
    // life template, the animation state, the self pointer and the signature,
    // then sets up the software rasteriser. May be run again on an area: it
    // discards the fitted face and the names of the model textures (the
    // textures stay allocated in OpenGL). 0 with status 101; -11 for a null
    // area (no status); -2 with status -102 when the area fails the validity
    // check after the defaults; -1 with status -103 when the set-up fails.
    // The area's thread.
    static int16_t JTPCInit(_JTPCWorkingArea* area);

    // Restores the built-in mesh style: the depth factors, both style lists
    // (315 and 161 entries, in the area's own arrays) and the lash profile.
    // meshDepthScale is left as it is. Takes effect at the next fitting.
    // Assumes a laid-out area. The area's thread.
    static void SetDefaultMeshStyle(_JTPCWorkingArea* area);

    // The per-frame reset of the animation state, run before each frame is
    // prepared: head, live head, shoulder and eyeball values and their saved
    // copies 0, expression and viseme weights 0, template, life-template and
    // viseme indexes -1, headTransform (0, 0, 1.0, 0), both channel sums 0,
    // animationStrength 255 (full, until the preparation sets the track's).
    // shoulderExtra is kept. Assumes a laid-out area. The area's thread.
    static void JTPCInitializeHSEData(_JTPCWorkingArea* area);

    // One character's animation state for a frame, from `animation` at
    // `time` (ms into the clip, or into the idle period) of a clip `duration`
    // ms long (0: no length): the expression and viseme slots, the moves
    // added to what the area holds, the head transform, the face mesh rebuilt
    // at rest from the type-3 record (surround pinned, group boxes, the roll),
    // the comic slots and the stamps. The expression track's weight becomes
    // the area's animationStrength; the global area is not written. With
    // JTPC_AREA_TIMED clear every track is read at 0; a time past a non-zero
    // duration is read at the duration. Without animation: in life mode the
    // built-in empty animation, else the static pose (status 301). With
    // JTPC_AREA_FROZEN the tracks and the mesh are skipped (status 301);
    // with JTPC_AREA_NO_COMIC the comic step is skipped and nothing comic is
    // checked. `reserved` 1 marks a life pass, in which a missing comic
    // collection leaves its slots empty; fixed effects without comicB show
    // nothing in any pass. Checks, in order, each ending the call: -11 null
    // area (no status); -2/-301 area check; -12/-302 no record; -22/-303 not
    // type 3; -26/-304 duration, -26/-305 time above 1,800,000; -17/-311 no
    // stamps; then earliestKeyTime = duration; a never-fitted face -99/-317
    // before the static pose; noAnimation 0; -23/-307 more than 65,536
    // expression keys; -23/-315 head-move, -23/-316 shoulder keys of 65,536
    // or more; -15/-310 comic tracks without comicA (a clip pass whose comic
    // step runs); -25/-309 viseme keys; -24/-312 more than 4 comic tracks
    // (comic step running); -25/-313 head-transform keys; -99/-317 never
    // fitted. What a failing check leaves is what was written before it.
    // 0 with status 302 (301 as above). The character's worker thread.
    static int16_t JTPCPrepareFrameMT(_JTPCWorkingArea* area, _JTPCControlPoint* controlPoints, uint32_t duration,
                                      uint32_t time, const _JTPCAnimationData* animation,
                                      const _JTPCComicEffectTrackDataCollection* comicA,
                                      const _JTPCComicEffectTrackDataCollection* comicB, _tmpJTPCStampCollect* stamps,
                                      uint16_t reserved);

    // The life pass: without a life animation the 36 target weights of
    // lifeDefaultTemplate become 0 (result 0, nothing else). Otherwise
    // JTPC_AREA_HEAD_TRANSFORM_TRACK is cleared; with life mode off it is set
    // again, status 501, result 0. In life mode the life animation is
    // prepared at lifeTime of `period` (a life pass of JTPCPrepareFrameMT,
    // the head transform not read), its nine moves scaled by intensity
    // (rounded down) into the accumulators and savedHSE, its templates
    // parked in the life slots at intensity and the ordinary slots cleared;
    // then the head-transform bit is set, status 501, and the preparation's
    // result is returned (the scaling runs on what the area holds either
    // way). -11 for a null area. The character's worker thread.
    static int16_t JTPCApplyLifeModeAnimation(_JTPCWorkingArea* area, _JTPCControlPoint* controlPoints,
                                              uint32_t period, uint32_t lifeTime,
                                              const _JTPCAnimationData* lifeAnimation,
                                              const _JTPCComicEffectTrackDataCollection* comicA,
                                              const _JTPCComicEffectTrackDataCollection* comicB,
                                              _tmpJTPCStampCollect* stamps);

    // The clip-edge blending, after the clip's preparation. The clip's
    // expression, viseme and move results are taken out. When playing or
    // force is not 0 in life mode, the moves are zeroed and a life pass runs
    // without comic step; then over the first 500 ms of a clip whose first
    // key in effect is at 500 ms or later the clip fades in (H = elapsed /
    // 500, stamps drawn), over the 500 ms after its end it fades out (H = 1
    // - elapsed / 500, stamps suppressed), outside both the life pass stands
    // alone (stamps suppressed), inside H = 1: templates at H, visemes as
    // they were, life weights at 1 - H, moves trunc(H x clip) + trunc((1 -
    // H) x life); the life pass's result. Without a life pass: inside the
    // clip everything is put back; outside the moves are savedHSE, no
    // template or viseme, stamps suppressed; 0. clipAnimation is not read.
    // -11 for a null area. The character's worker thread.
    static int16_t JTPCApplyEndJTSLifeModeAnimation(_JTPCWorkingArea* area, _JTPCControlPoint* controlPoints,
                                                    uint32_t clipStart, uint32_t clipEnd, uint32_t renderTime,
                                                    const _JTPCAnimationData* clipAnimation, uint32_t period,
                                                    uint32_t lifeTime, const _JTPCAnimationData* lifeAnimation,
                                                    _tmpJTPCStampCollect* stamps, uint16_t playing, uint16_t force);

    // A setting of a character (ids and values in settings/JTPCState.h):
    // 0 puts flags to 0x23; 1, 2, 4 ... 128 set (value not 0) or clear that
    // bit of flags; 0x10000 intensity = value/255 for 0 to 512; 0x20000 copies
    // the _JTPCLiveValues `value` points to (null: their switch off); 0x40000
    // copies three mouthAdjust words (null: nothing); 0x80000 moves one mesh
    // point (JTPCSetMeshPoint; null: nothing; its refusal is not reported);
    // 0x200000 the fixed comic effects of the _JTPCFixedEffectList `value`
    // points to; 0x400000 and 0x800000 are accepted and do nothing. `value`
    // carries a pointer for the pointer ids. 0 with status 501; -11 for a
    // null area (no status); -6 with status -502 for another id; -7 with
    // status -504 for an intensity outside 0 to 512, with status -511 for a
    // null effect list or a count outside 0 to 4. A refused setting changes
    // nothing but the status. The area's thread, between its frames.
    static int16_t JTPCSetState(_JTPCWorkingArea* area, int32_t id, intptr_t value);

    // A setting of the scene: 0 the global defaults (view flag and
    // reserved52 0, flags 0x10000, view (0, 0, 512, 512), no clip
    // rectangle); 1, 4, 8 ... 256 set or clear that bit of flags; 2 the fit
    // mode (0x10000, 0x20000 or 0x40000 becomes the one fit bit set);
    // 0x200000 backgroundColour = value; 0x400000 copies the six clipRect
    // words `value` points to and switches it on (null: off); 0x80000 and
    // 0x100000 are accepted and do nothing. 0 with status 501; -11 for a null
    // global area; -6 with status -502 for another id; -7 with status -503
    // for another fit mode (nothing changed). The host's thread, between
    // frames.
    static int16_t JTPCSetState(_JTPCGlobalArea* global, int32_t id, intptr_t value);

    // A global flag: ids 1, 4 and 8 put 1 into *out when that bit of flags is
    // set, else 0 (a null out is not written); 0x80000 and 0x100000 answer
    // without writing. 0 with status 801; -11 for a null global area; -6 with
    // status -802 for another id.
    static int16_t JTPCGetState(_JTPCGlobalArea* global, int32_t id, int32_t* out);

    // A state query of a character: 0x100000 the three head values into the
    // _JTPCHeadValues `out` points to (valid 1); 0x200000 the fixed effects
    // into the _JTPCFixedEffectList `out` points to (count, and effect and
    // layer of each of count records; the rest untouched); a null out is not
    // written; 0x400000 and 0x800000 answer without writing. 0 with status
    // 801; -11 for a null area; -6 with status -802 for another id. The
    // area's thread.
    static int16_t JTPCGettate(_JTPCWorkingArea* area, int32_t id, void* out);

    // The area's head, shoulder and eyeball values into liveHeadX to Z,
    // liveShoulder0 and 1 and liveEyeball of `out`; nothing else of `out` is
    // written. Nothing for a null area or `out`. The area's thread.
    static void JTPCGetCurrentHSE(const _JTPCWorkingArea* area, _JTPCWUMorphData* out);

    // Adds to *out the value at time t (ms) of an idle event that recurs at
    // the model's life intervals (each scaled by periodScale), visited from
    // seed in a seed-dependent order, and lasts span ms from the start of its
    // interval: the count-point curve `values` followed linearly over the
    // span, scaled by `scale` and rounded down. Outside an event, at the
    // curve's last point, and for a span or count too small to step, nothing
    // is added; `values` is read at indexes below count only. Any thread.
    static void _GetLifeModeValue(uint32_t t, int16_t seed, uint16_t span, ZTFixed scale, int16_t* out,
                                  int16_t count, const int16_t* values, ZTFixed periodScale);

    // The camera of the track at `time` (default camera without a track or
    // keys) into x, y, z, zoom and angle of `out`; its time word and the
    // global area are not written. 0; -11 for a null global area; -26 when
    // `duration` or `time` exceeds 1,800,000; -7 for a null `out`. Nothing is
    // written on failure and no status is stored. The host's thread.
    static int16_t JTPCGetCurrentGlobalCamera(_JTPCGlobalArea* global, const _JTPCGlobalCameraTrack* track,
                                              uint32_t duration, uint32_t time, _tmpJTPCCameraDataf* out);

    // The frame camera: the track's camera at `time`, or the live record's
    // when it drives the camera (characterIndex -1), with x and y scaled from
    // the target picture to the view (viewWidth, viewHeight) and by the
    // preview zoom (cameraB's zoom), stored in x, y, z, zoom and angle of
    // cameraA. 0; -11 for a null global area; -26 when `duration` or `time`
    // exceeds 1,800,000; -3 for a null target or one with a side of 0. On
    // failure cameraA keeps what it held (the player's reset). No status is
    // stored. The host's thread, before the characters are prepared.
    static int16_t JTPCUpdateGlobalCamera(_JTPCGlobalArea* global, const _JTPCGlobalCameraTrack* track,
                                          uint32_t duration, uint32_t time, const _JTPCWUMorphData* live,
                                          const _ZTImage* target);
};
