// The software frame path: a character drawn into an image in memory
// through the area's own triangle rasteriser, layer by layer as the OpenGL
// drawing stacks them (surround, mouth interior, eyes, teeth, face, outer
// mesh, lashes), then its mouth and eye seams smoothed on large faces; the
// background a host's picture or colour is fitted into; comic stamps.
//
// Positions: each part's own points (mesh units, y up), moved by the 2-D
// head transform of the OpenGL drawing when the area's flag 0x08 is set (a
// stamp only when its layer follows the head), then mapped onto the target
// as the OpenGL viewport maps the mesh square: X = W (x + 256) / 512 and
// Y = H (256 - y) / 512 pixels, less half a pixel (the rasteriser samples
// pixel corners, OpenGL their centres). The drawing rectangle is the target.
// On a target of the main picture's aspect (and a global camera at rest) the
// frame is the OpenGL frame of the same state, up to edges and filtering.
//
// Results: 1, or -401 with rasterReady the failing step's code (the frame's
// layers and the warp store -401 there); layers drawn before a failure stay
// in the target. Nothing allocates: the rasteriser works inside the area's
// context. One thread per area; a stamp descriptor's colour key is switched
// during its draw, so one stamp is drawn by one thread at a time.
#pragma once

#include <cstdint>

#include "model/JTPCRecords.h"
#include "raster/QD2Image.h"

struct _JTPCComicEffectTrackDataCollection;

// The image set of one character as descriptors, in the order of
// _JTPCImageSetting; each may be null.
struct _JTPCImageSettingQD {
    QD2Image* mainImage;    // the face picture
    QD2Image* secondImage;  // the background picture
    QD2Image* image0;       // eyeball texture
    QD2Image* image1;       // teeth
    QD2Image* mouthImage;   // model image 2: the mouth interior
    QD2Image* image3;       // its presence draws the outer mesh
    QD2Image* image4;       // lashes
    QD2Image* image5;       // further eyeball layers
    QD2Image* image6;
};

// A frame's stamp choices with descriptors.
struct _tmpJTPCStampCollectQD {
    int16_t index[8];
    int16_t useSetB[8];  // left 0 by the front end
    QD2Image* image[8];  // null: no stamp picture
};

// count points moved and mapped onto the target (see above) into out, as
// 16.16 target pixels; z is carried. `follow` applies the head transform
// when the area's flag 0x08 is set. `main` gives the aspect the transform
// is taken in (may be null: square).
void JTPCSoftPartPixels(const _JTPCWorkingArea* area, const _JTPCPoint3* points, int count, const QD2Image* main,
                        const QD2Image* target, bool follow, _JTPCPoint3* out) noexcept;

// Draws the part's triangles with its coordinates and the given texture at
// the given vertex positions (target pixels) within x0..x1, y0..y1, in the
// given mode (2 filtered, 0 wire frame), keeping the triangles OpenGL keeps.
int JTPCSoftDrawPart(_JTPCWorkingArea* area, const _JTPCMeshPart* part, const QD2Image* texture,
                     const _JTPCPoint3* vertices, int x0, int x1, int y0, int y1, QD2Image* target, int mode = 2);

// The mesh square's corners (top-left, bottom-left, bottom-right,
// top-right; z 0) and their coordinates (0, 0), (0, 1), (1, 1), (1, 0).
void JTPCSoftUnitQuad(_JTPCPoint3 corners[4], _JTPCTexCoord coords[4]) noexcept;

// The frame's background in the target: the global background colour
// (0x00BBGGRR), then the picture when given: warped onto the reference
// quadrilateral (area flag 0x20, while the reference points stand in target
// pixels), else copied when of the target's size, else tiled (global
// 0x10000), resized (0x40000) or centred. A picture of another pixel type is
// converted pixel by pixel. A BGRA target gets the colour at alpha 0 and no
// picture, as the OpenGL base layer leaves it; a picture that is the target
// changes nothing. With `onlyBaseLayer` nothing is done (1) unless the
// area's glDrawing is 1. 1; 0 for a null target; -401 when the warp fails.
int JTPCSoftBackground(_JTPCWorkingArea* area, const QD2Image* source, QD2Image* target, bool onlyBaseLayer = false);

// The wire frame (global flag 0x1) or the frame.
int JTPCSoftRender(const _JTPCImageSettingQD* setting, _JTPCWorkingArea* area, QD2Image* target);
// The character's layers and seams (the seams on a large face). A main
// picture of 20 pixels or less on a side is blended into the target pixel
// by pixel instead, as far as both reach (a clear pixel blanks only a BGRA
// target's colour). 1; -401 when a layer fails or without a main picture or
// target; 0 when a smoothing fails.
int JTPCSoftRenderFrame(const _JTPCImageSettingQD* setting, _JTPCWorkingArea* area, QD2Image* target);
// The frame, then the face, surround and teeth as lines. A small main
// picture is copied pixel by pixel (as far as both reach). 1; -401 when a
// wire frame fails; 0 when the frame fails.
int JTPCSoftRenderFrameWire(const _JTPCImageSettingQD* setting, _JTPCWorkingArea* area, QD2Image* target);

// Draws quadPart (a comic slot's quad) with the stamp at the slot's 8-bit
// opacity times comicLevel / 255; an RGB565 stamp keyed on white. The
// stamp's colour key and the mesh's opacity flag are restored on every
// path. 1 (nothing drawn for a small main picture), or -401.
int JTPCSoftDrawStamp(const _JTPCImageSettingQD* setting, QD2Image* stamp, _JTPCWorkingArea* area, QD2Image* target,
                      uint16_t slot, bool follow);

// Every visible layer of comic slot `slot` (0 to 7) as a stamp quad with
// stamps->image[slot], as the OpenGL slot drawing builds them. 1, or 0 at
// the first layer that fails.
int JTPCDrawEffectSlotQD(_JTPCWorkingArea* area, const _JTPCImageSettingQD* setting,
                         const _tmpJTPCStampCollectQD* stamps, const _JTPCComicEffectTrackDataCollection* collection,
                         QD2Image* target, uint16_t slot);
