/*
 * Reports the size of the working area, recognises a valid one, wires up its internal pointers,
 * and clamps or measures the feature groups inside it. The area is one flat block: its tables hold
 * absolute addresses of arrays in the same block, so the layout routines have to run again if the
 * block ever sits at another address. Clamping and measuring read the groups' index lists and the
 * shared vertex array; clamping also moves vertices, so boxes computed earlier do not reflect it.
 */
#include <cassert>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "model/JTPCCore.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCRecords.h"
#include "ZTFixed.h"

using ZT::internal::WrapAddFix;
using ZT::internal::WrapSubFix;

static_assert(std::is_standard_layout_v<_JTPCWorkingArea> && std::is_trivially_copyable_v<_JTPCWorkingArea>,
              "the working area is a plain block: filled with 0xFF, laid out in place");

namespace {

constexpr ZTFixed kMeshTop = ZTDoubleToFixUp(256.0);
constexpr ZTFixed kMeshLeft = -kMeshTop;
// x below this is pulled to -256.0; the bound lies one unit above it.
constexpr ZTFixed kMeshLeftBound = ZTDoubleToFix(-255.99998);
constexpr ZTFixed kTwo = ZTDoubleToFixUp(2.0);

// Clamps one point into the square the area's mesh spans.
void ClampPoint(_JTPCPoint3& p, ZTFixed halfWidth, ZTFixed halfHeight) noexcept
{
    // The limits are not symmetrical: x runs from -256.0 to halfWidth and y from -halfHeight to
    // 256.0. With half sizes 256.0 and 192.0, the point (300, -200) becomes (256, -192). z is left
    // alone.
    if (p.x > halfWidth) p.x = halfWidth;
    if (p.x < kMeshLeftBound) p.x = kMeshLeft;
    if (p.y >= kMeshTop) p.y = kMeshTop;
    // Negated as unsigned, because negating the smallest 32-bit value as a signed number is
    // undefined.
    const ZTFixed bottom = static_cast<ZTFixed>(0u - static_cast<uint32_t>(halfHeight));
    if (p.y < bottom) p.y = bottom;
}

}  // namespace

uint32_t CJTPlayerCoreAPI::JTPCFGetWorkingMemorySize() { return static_cast<uint32_t>(sizeof(_JTPCWorkingArea)); }

int JTPCCheckWorkingArea(const _JTPCWorkingArea* area)
{
    if (!area) return JTPC_V_BAD_AREA;
    // The area stores its own address, so a block copied elsewhere byte for byte fails here even
    // though its signature still matches.
    if (area->selfPointer != area) return JTPC_V_BAD_AREA;
    if (std::memcmp(area->signature, kJTPCSignature, sizeof kJTPCSignature) != 0) return JTPC_V_BAD_AREA;
    return JTPC_VALID;
}

int JTPCCheckMeshPart(const _JTPCMeshPart* part)
{
    if (!part) return JTPC_V_NULL_RECORD;
    // All four pointers are needed; a single null one makes the part invalid.
    if (part->triangles && part->points && part->coords && part->extra) return JTPC_VALID;
    return JTPC_V_MESH_PART;
}

// Clamps the points of one feature group, or all surround points, in place. The result is the
// number of entries in the list, not the number of points that moved. A vertex listed twice does
// no harm, since clamping a clamped point changes nothing.
int JTPCClampGroup(_JTPCWorkingArea* area, int id)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    const ZTFixed halfWidth = area->meshHalfWidth;
    const ZTFixed halfHeight = area->meshHalfHeight;
    if (id == JTPC_PART_SURROUND) {
        for (_JTPCPoint3& p : area->arrays.surroundPoints) ClampPoint(p, halfWidth, halfHeight);
        return kJTPCSurroundPointCount;
    }
    // An id outside the groups comes back unchanged and nothing is moved, so -1 returns -1.
    if (id < 0 || id >= kJTPCFeatureGroupCount) return id;
    const _JTPCFeatureGroup& group = area->arrays.featureGroups[id];
    if (!group.indices || group.count <= 0) return 0;
    for (int32_t i = 0; i < group.count; ++i) {
        const uint16_t v = group.indices[i];
        // An index past the face mesh is skipped, yet it still counts in the returned number.
        if (v < kJTPCFaceVertexCount) ClampPoint(area->arrays.vertices[v], halfWidth, halfHeight);
    }
    return group.count;
}

namespace ZT::internal {

// Stores each group's bounding box as centre and half size: x from -10 to 30 gives centre 10 and
// half width 20. The boxes are a snapshot and need computing again after vertices move.
void JTPCComputeGroupBoxes(_JTPCWorkingArea* area)
{
    assert(ZT::internal::JTPCIsLaidOut(area));
    const _JTPCPoint3* vertices = area->arrays.vertices;
    for (_JTPCFeatureGroup& group : area->arrays.featureGroups) {
        // The first usable vertex sets both extremes. Starting from the zeros instead would
        // stretch a box lying away from the origin until it reached the origin. A group without
        // usable vertices keeps the zeros and gets an all-zero box.
        bool any = false;
        ZTFixed minX = 0, maxX = 0, minY = 0, maxY = 0;
        for (int32_t i = 0; group.indices && i < group.count; ++i) {
            const uint16_t v = group.indices[i];
            if (v >= kJTPCFaceVertexCount) continue;
            const _JTPCPoint3& p = vertices[v];
            if (!any) {
                minX = maxX = p.x;
                minY = maxY = p.y;
                any = true;
                continue;
            }
            if (p.x < minX) minX = p.x;
            if (p.x > maxX) maxX = p.x;
            if (p.y < minY) minY = p.y;
            if (p.y > maxY) maxY = p.y;
        }
        group.centreX = ZTFixDiv(WrapAddFix(maxX, minX), kTwo);
        group.centreY = ZTFixDiv(WrapAddFix(maxY, minY), kTwo);
        group.halfWidth = ZTFixDiv(WrapSubFix(maxX, minX), kTwo);
        group.halfHeight = ZTFixDiv(WrapSubFix(maxY, minY), kTwo);
    }
}

// Only addresses are written here; the contents of the arrays stay as they are.
void JTPCLayOutArrays(_JTPCWorkingArea* area)
{
    _JTPCAreaArrays& a = area->arrays;
    _JTPCArrayTable& t = area->arrayTable;
    t.vertices = a.vertices;
    t.texCoords = a.texCoords;
    t.surroundPoints = a.surroundPoints;
    t.surroundCoords = a.surroundCoords;
    t.surroundWeights = a.surroundWeights;
    t.framePoints = a.framePoints;
    t.frameCoords = a.frameCoords;
    t.mouthInteriorPoints = a.mouthInteriorPoints;
    t.mouthInteriorCoords = a.mouthInteriorCoords;
    t.mouthStripAPoints = a.mouthStripAPoints;
    t.mouthStripBPoints = a.mouthStripBPoints;
    t.eyeballAPoints = a.eyeballAPoints;
    t.eyeballBPoints = a.eyeballBPoints;
    t.eyeballACoords = a.eyeballACoords;
    t.eyeballBCoords = a.eyeballBCoords;
    t.lashAPoints = a.lashAPoints;
    t.lashBPoints = a.lashBPoints;
    for (int i = 0; i < 4; ++i) {
        t.lashCoords[i] = a.lashCoords[i];
        t.eyeLayerCoords[i] = a.eyeLayerCoords[i];
    }
    t.outerPoints = a.outerPoints;
    t.outerCoords = a.outerCoords;
    t.lidDelta = a.lidDelta;
    t.lashADelta = a.lashADelta;
    t.lashBDelta = a.lashBDelta;
    t.styleProfile = a.styleProfile;
    t.featureGroups = a.featureGroups;
    t.channelValues = a.channelValues;
    t.faceTargetDelta = a.faceTargetDelta;
    t.mouthStripADelta = a.mouthStripADelta;
    t.mouthStripBDelta = a.mouthStripBDelta;
    t.styleDepth = a.styleDepth;
    t.styleList1Index = a.styleList1Index;
    t.styleList1Value = a.styleList1Value;
    t.styleList2Index = a.styleList2Index;
    t.styleList2Value = a.styleList2Value;
    t.baseVertices = a.baseVertices;
    t.mouthStripBBase = a.mouthStripBBase;
    t.mouthStripABase = a.mouthStripABase;
    t.boneDelta = a.boneDelta;
    t.refBlock = &a.refBlock;
    // Each comic slot gets the quad with its own number.
    for (int k = 0; k < kJTPCComicSlotCount; ++k) {
        area->comicSlots[k].quadPoints = a.comicQuads[k].points;
        area->comicSlots[k].quadCoords = a.comicQuads[k].coords;
    }
}

void JTPCLayOutMeshPartTable(_JTPCWorkingArea* area)
{
    // The order here is the table's numbering: entry 0 is the face mesh and entry 9 the frame
    // mesh. Moving a name renumbers the parts for whoever indexes the table.
    _JTPCMeshPart* const parts[kJTPCMeshPartCount] = {
        &area->faceMesh, &area->surroundMesh, &area->mouthStripA, &area->mouthStripB, &area->lashA,
        &area->lashB,    &area->eyeballA,     &area->eyeballB,    &area->outerMesh,   &area->frameMesh,
    };
    for (int n = 0; n < kJTPCMeshPartCount; ++n) area->meshPartTable[n] = parts[n];
}

void JTPCLayOutContourLists(_JTPCWorkingArea* area)
{
    _JTPCReferenceBlock& block = area->arrays.refBlock;
    // The lists are packed end to end in one array, x before y for each contour. With sizes 5 and
    // 3, x of contour 0 starts at 0, its y at 5, x of contour 1 at 10 and its y at 13.
    // contourValues must therefore hold twice the sum of kJTPCContourListSizes, which is not
    // checked here.
    ZTFixed* next = block.contourValues;
    for (int k = 0; k < kJTPCContourListCount; ++k) {
        block.contourX[k] = next;
        next += kJTPCContourListSizes[k];
        block.contourY[k] = next;
        next += kJTPCContourListSizes[k];
    }
}

}  // namespace ZT::internal
