// Where a comic-effect layer's box lies on the face: face measures, the
// picture frame, anchors and alignment.
//
// A layer key sizes its box and offsets it in 1/256 of face measures
// (lengths between face vertices, or of the frame), puts one of nine points
// of the box on an anchor (a face vertex or a point of the frame) and says
// whether the quad turns with the head and the face roll. Everything is in
// mesh units (ZTFixed, y up).
//
// The frame is the global area's clip rectangle when one is set, else the
// whole face picture. Both routines read only the working area, its global
// area and the key: the area's thread.
#pragma once

#include <cstdint>

#include "anim/JTPCComicRecords.h"
#include "model/JTPCFaceModel.h"
#include "model/JTPCRecords.h"

// Measures 0 to 14 of JTPCEffectMeasure.
inline constexpr int kJTPCEffectMeasureCount = 15;
// The vertex reported for frame anchors and for the point between the eyes.
inline constexpr uint16_t kJTPCComicFrameVertex = 52;
inline constexpr uint16_t kJTPCComicMidVertex = 133;

// value/256 of face measure `measure` into *out:
//   0 x16-x15, 1 y168-y32, 2 x8-x0, 3 y9-y10, 4 x1-x11, 5 y12-y13, 6 x2-x3,
//   7 y32-y33, 8 x21-x19, 9 y17-y18, 10 frame width, 11 frame height,
//   12 x1-x0, 13 y10 + frame y offset (even measures horizontal, odd
//   vertical), 14 the frame height when `ratio` (a box's width/height) is at
//   least the frame's width/height, both rounded half up to 1/64, else the
//   frame width.
// A measure of the other kind than `horizontal` asks for is scaled by the
// face picture's aspect, so the same picture length results. A value of 0
// gives 0 and 1 before anything is checked. Returns 1, or 0 leaving *out
// as it was: null area, out or global area, a measure outside 0-14, an
// unfitted area (face size 0).
int JTPCEffectMeasure(const _JTPCWorkingArea* area, int measure, int horizontal, int value, ZTFixed ratio,
                      ZTFixed* out);

// The box of one layer key: left, top, right, bottom in mesh units (top above
// bottom) and the face vertex that gives the quad its depth (52 for frame
// points, 133 for the point between vertices 8 and 11). Returns 1, or 0 and
// writes nothing: a null argument, width or height above 1,023, an offset
// outside -1,023..1,023, a measure that fails, an unfitted area, an anchor
// the model's table cannot place.
int JTPCEffectKeyBox(const _JTPCWorkingArea* area, const _JTPCComicLayerKey* key, ZTFixed* left, ZTFixed* top,
                     ZTFixed* right, ZTFixed* bottom, uint16_t* vertex,
                     const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// Whether a quad anchored by `anchor` turns with the head (not for anchors
// 50-58 nor for any from 100 up) and with the face roll (not for 180-239).
// So the face points of the family 0-59 follow both and its frame points only
// the roll; the family 100-159 follows only the roll, 180-239 neither.
struct JTPCAnchorFollow {
    uint8_t head;
    uint8_t roll;
};
JTPCAnchorFollow JTPCEffectAnchorFollow(int anchor) noexcept;
