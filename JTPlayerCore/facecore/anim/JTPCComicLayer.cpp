/*
 * Turns one layer of a comic slot, whose bracketing key boxes are already in its state, into four
 * mesh corners and the texture coordinates of one sprite cell. JTPCPrepareEffectLayer runs the
 * quad step first, which aims area->quadPart at the slot's arrays, then the cell step, which reads
 * the corners back through quadPart and so depends on that order. The layers of a slot share one
 * quad and one opacity, so each must be consumed before the next is prepared.
 */
#include "anim/JTPCComicLayer.h"

#include "ZTFixed.h"

using namespace ZT::internal;

namespace {

// The unit table in JTPCEffectFrameCoords lists its corners in this same order, so the two must
// change together.
constexpr int kTopLeft = 0, kTopRight = 1, kBottomLeft = 2, kBottomRight = 3;

}  // namespace

int ZT::internal::JTPCEffectLayerQuad(_JTPCWorkingArea* area, const _JTPCComicLayerState* layer,
                                      _JTPCComicEffectSlot* slot)
{
    if (area == nullptr || layer == nullptr || slot == nullptr || slot->quadPoints == nullptr
        || slot->quadCoords == nullptr)
        return 0;
    if (layer->state != 1 || layer->timeB < layer->timeA) return 0;
    // With the time order checked above, this keeps both differences below from going negative
    // before their unsigned casts, and f within 0 to 1.0.
    if (slot->elapsed < layer->timeA || slot->elapsed > layer->timeB) return 0;
    // Equal key times would make the divisor 0, so this case takes key A as it stands.
    const bool still = layer->timeA == layer->timeB;
    const uint16_t vertex = still ? layer->vertexA : layer->vertexB;
    // Checked before the first write, so a refused layer leaves quadPart and the slot untouched.
    if (vertex >= kJTPCFaceVertexCount) return 0;

    area->quadPart.points = slot->quadPoints;
    area->quadPart.coords = slot->quadCoords;
    ZTFixed box[4];
    if (still) {
        for (int k = 0; k < 4; ++k) box[k] = layer->boxA[k];
        slot->opacity = layer->opacityA;
    } else {
        // (elapsed - timeA) x 65536 overflows 32 bits from a gap of 32,768 ms
        // on. The divisor is a whole number, so the 16.16 quotient is the
        // truncated one in 64 bits, as the 16.16 division gives it in range.
        const uint64_t num = static_cast<uint64_t>(slot->elapsed - layer->timeA) << 16;
        const uint64_t den = static_cast<uint64_t>(layer->timeB - layer->timeA);
        const ZTFixed f = static_cast<ZTFixed>(num / den);
        for (int k = 0; k < 4; ++k) box[k] = layer->boxA[k] + ZTFixMul(layer->boxB[k] - layer->boxA[k], f);
        // Times 100 and 400 at elapsed 200 give f = 21845; opacity 200 to 50 gives delta -3276750,
        // which the shift floors to -50, so 150.
        const int delta = ZTFixMul((static_cast<int>(layer->opacityB) - static_cast<int>(layer->opacityA)) * 65536, f);
        slot->opacity = static_cast<uint8_t>(layer->opacityA + (delta >> 16));
    }
    const ZTFixed z = area->arrayTable.vertices[vertex].z;
    const ZTFixed left = box[0], top = box[1], right = box[2], bottom = box[3];
    _JTPCPoint3* p = slot->quadPoints;
    p[kTopLeft] = {left, top, z};
    p[kTopRight] = {right, top, z};
    p[kBottomLeft] = {left, bottom, z};
    p[kBottomRight] = {right, bottom, z};
    return 1;
}

int ZT::internal::JTPCEffectFrameCoords(_JTPCWorkingArea* area, int rows, int columns, int cell)
{
    if (area == nullptr || rows <= 0 || columns <= 0 || cell < 0 || cell >= rows * columns) return 0;
    const _JTPCPoint3* p = area->quadPart.points;
    // The cast writes into the slot's own quadCoords, which the quad step put behind this pointer.
    _JTPCTexCoord* c = const_cast<_JTPCTexCoord*>(area->quadPart.coords);
    // 1.0 from the quad itself: 0 where it has no width or height.
    const ZTFixed u1 = ZTFixDiv(p[kBottomRight].x - p[kBottomLeft].x, p[kTopRight].x - p[kTopLeft].x);
    const ZTFixed edge = p[kTopRight].y - p[kBottomRight].y;
    const ZTFixed v1 = ZTFixDiv(edge, edge);
    const int col = cell % columns;
    const int row = cell / columns;
    // Cell 6 of a 2 x 4 sheet is column 2, row 1: u runs from 0.5 to 0.75 and v from 0.5 to 1.0.
    const ZTFixed perColumn = ZTFixDiv(0x10000, columns << 16);
    const ZTFixed perRow = ZTFixDiv(0x10000, rows << 16);
    const ZTFixed u0 = ZTFixDiv(col << 16, columns << 16);
    const ZTFixed v0 = ZTFixDiv(row << 16, rows << 16);
    const ZTFixed unit[4][2] = {{0, 0}, {u1, 0}, {0, v1}, {u1, v1}};
    for (int k = 0; k < 4; ++k) {
        c[k].u = ZTFixMul(unit[k][0], perColumn) + u0;
        c[k].v = ZTFixMul(unit[k][1], perRow) + v0;
    }
    return 1;
}

int ZT::internal::JTPCPrepareEffectLayer(_JTPCWorkingArea* area, const _JTPCComicEffectTrackDataCollection* collection,
                                         int effect, int layer, _JTPCComicEffectSlot* slot, bool* shown)
{
    if (shown) *shown = false;
    if (area == nullptr || slot == nullptr || layer < 0 || layer >= kJTPCComicLayerCount) return 0;
    _JTPCComicLayerState& state = slot->layers[layer];
    // Visibility first: effects with fewer than four layers leave the rest
    // without a track.
    if (state.state != 1) return 1;
    if (effect < 0 || effect >= kJTPCComicEffectLimit || collection == nullptr || collection->effects == nullptr
        || effect >= collection->effectCount)
        return 0;
    const _JTPCComicEffect& e = collection->effects[effect];
    if (e.layerTracks[layer] == nullptr) return 0;
    if (JTPCEffectLayerQuad(area, &state, slot) != 1) return 0;

    // A missing sheet or an empty list is no failure: the layer stays hidden, though its quad and
    // opacity are already rewritten.
    if (collection->images == nullptr) return 1;
    const _JTPCComicImage& image = collection->images[e.imageIndex];
    if (image.frameLists == nullptr) return 1;
    const _JTPCComicFrameList& list = image.frameLists[state.frameListIndex];
    if (list.frames == nullptr || list.frameCount == 0) return 1;
    int n = 0;
    if (e.period != 0) {
        // Elapsed 250 of period 1000 with 6 frames gives phase 1.5, so n = 1.
        const float phase = static_cast<float>(slot->elapsed) / static_cast<float>(e.period)
                            * static_cast<float>(list.frameCount);
        // The last moment of a run (elapsed = period) would index one past
        // the list.
        n = phase < static_cast<float>(list.frameCount) ? static_cast<int>(phase) : list.frameCount - 1;
    }
    state.frame = static_cast<uint8_t>(n);
    // The lookup takes the full n, as the stored byte wraps: frame 300 is kept as 44.
    if (JTPCEffectFrameCoords(area, image.rows, image.columns, list.frames[n]) != 1) return 0;
    if (shown) *shown = true;
    return 1;
}
