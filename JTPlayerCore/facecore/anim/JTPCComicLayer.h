// The quad of a comic slot's layer for the slot's run time, and the cell of
// the effect's sprite sheet it shows: the geometry both the OpenGL and the
// software stamp drawing take. Positions are mesh units (ZTFixed, y up);
// the host's records (JTPCComicRecords.h) are only read. quadPart is pointed
// at the slot's quad arrays, which are rewritten, with the slot's opacity,
// for each layer prepared.
#pragma once

#include "anim/JTPCComicRecords.h"
#include "model/JTPCRecords.h"

namespace ZT::internal {

// Builds the quad of a slot's layer for the slot's elapsed time and picks
// the sprite cell (phase n = trunc(elapsed / period x frameCount), in
// single precision; its low byte stored in the layer's `frame`). A layer
// whose state is not 1 is passed over first, whatever its track: 1. Then 0
// for a null area, slot or collection, an effect of 256 or more or outside
// the collection, a layer without track, or a quad or cell step that fails.
// *shown (when given) tells whether the layer is to be drawn: false for a
// passed-over or hidden layer. A period of 0 shows the first cell; a phase
// past the list shows its last cell.
int JTPCPrepareEffectLayer(_JTPCWorkingArea* area, const _JTPCComicEffectTrackDataCollection* collection, int effect,
                           int layer, _JTPCComicEffectSlot* slot, bool* shown = nullptr);

// Points quadPart at the slot's quad arrays and fills the corners (top-left,
// top-right, bottom-left, bottom-right) from the layer's boxes: boxA, its
// opacity and vertexA's depth when the two key times are equal; otherwise
// interpolated by f = (elapsed - timeA) / (timeB - timeA) (16.16, exact for
// any u16 gap), opacity A + floor((B - A) x f), vertexB's depth. 0 for null
// arguments, an unused layer (state not 1), timeB < timeA, elapsed outside
// [timeA, timeB] or a depth vertex outside the face mesh; else 1.
int JTPCEffectLayerQuad(_JTPCWorkingArea* area, const _JTPCComicLayerState* layer, _JTPCComicEffectSlot* slot);

// The coordinates of sprite cell c of a rows x columns sheet on quadPart's
// corners (v growing downward). 0 when c >= rows x columns; else 1.
int JTPCEffectFrameCoords(_JTPCWorkingArea* area, int rows, int columns, int cell);

}  // namespace ZT::internal
