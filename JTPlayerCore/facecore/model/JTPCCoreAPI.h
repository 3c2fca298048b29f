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

struct _JTPCGlobalCameraTrack;
struct _JTPCWUMorphData;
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
    // viseme indexes -1, headTransform (0, 0, 1.0, 0), both channel sums 0.
    // shoulderExtra is kept. Assumes a laid-out area. The area's thread.
    static void JTPCInitializeHSEData(_JTPCWorkingArea* area);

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
