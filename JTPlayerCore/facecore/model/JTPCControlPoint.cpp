#include "model/JTPCControlPointCalls.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "model/JTPCCore.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCMeshSpace.h"
#include "ZTFixed.h"
#include "ZTImage.h"

static_assert(std::is_standard_layout_v<_JTPCControlPoint> && std::is_trivially_copyable_v<_JTPCControlPoint>);

namespace {

// The values of a header group that was never set: low1, low2, high1, high2.
constexpr uint16_t kUnsetHeaderGroup[4] = {0, 0, 255, 255};

ZTFixed HostFloatToFix(float v) noexcept { return ZTDoubleToFix(static_cast<double>(v)); }

// Whether a host's list fits the area's list of the given capacity and names
// only face vertices.
bool ListFits(const _JTPCMeshStyleList& list, int capacity) noexcept
{
    if (list.count > capacity) return false;
    for (int i = 0; i < list.count; ++i) {
        if (list.indices[i] >= kJTPCFaceVertexCount) return false;
    }
    return true;
}

void CopyList(const _JTPCMeshStyleList& from, _JTPCStyleList& to, uint16_t* indices, ZTFixed* values) noexcept
{
    for (int i = 0; i < from.count; ++i) {
        indices[i] = from.indices[i];
        values[i] = HostFloatToFix(from.values[i]);
    }
    to.indices = indices;
    to.values = values;
    to.count = from.count;
}

int CheckArea(const _JTPCWorkingArea* area) noexcept
{
    if (!area) return JTPC_E_NULL_AREA;
    if (JTPCCheckWorkingArea(area) != JTPC_VALID) return JTPC_E_BAD_AREA;
    return JTPC_OK;
}

}  // namespace

int16_t CJTPlayerCoreAPI::JTPCTFInitCtlPts(_JTPCControlPoint* points)
{
    if (!points) return -1;
    // surroundSet is cleared with the triples: a record that kept it after a
    // reset would have its next fitting build the surround from zeroed
    // triples, all in the picture's corner.
    std::memset(points, 0, sizeof *points);
    points->type = JTPC_POINTS_UNSET;
    for (auto& group : points->header) std::memcpy(group, kUnsetHeaderGroup, sizeof group);
    return 0;
}

int JTPCScaleRefPoints(_JTPCWorkingArea* area, _ZTImage* target, _JTPCControlPoint* points)
{
    if (const int bad = CheckArea(area); bad != JTPC_OK) return bad;
    if (!target) return JTPC_E_IMAGE;
    return ZT::internal::JTPCScaleRefPointsToSize(area, target->width, target->height, points);
}

int JTPCScalePelgar2ZTWnd(_JTPCWorkingArea* area, _JTPCControlPoint* points, _ZTImage* target)
{
    return JTPCScaleRefPoints(area, target, points);
}

namespace ZT::internal {

int JTPCScaleRefPointsToSize(_JTPCWorkingArea* area, int targetWidth, int targetHeight, _JTPCControlPoint* points)
{
    if (const int bad = CheckArea(area); bad != JTPC_OK) return bad;
    if (targetWidth < 1 || targetHeight < 1) return JTPC_E_IMAGE;
    if (!points) return JTPC_E_CONTROL_POINTS;
    const int faceWidth = area->faceWidth;
    const int faceHeight = area->faceHeight;
    if (faceWidth < 2 || faceHeight < 2) return JTPC_E_STEP;

    _JTPCPoint3* mesh = area->arrays.refBlock.refPoints;
    for (int i = 0; i < kJTPCReferencePointCount; ++i) {
        _JTPCPoint3& p = points->surround[i];
        mesh[i] = {MeshXFromPixel(p.x, faceWidth), MeshYFromPixel(p.y, faceHeight), p.z};
        p.x = PixelXFromMesh(mesh[i].x, targetWidth);
        p.y = PixelYFromMesh(mesh[i].y, targetHeight);
        area->arrays.refBlock.refPixels[i] = {p.x, p.y};
    }
    area->arrays.refBlock.refPixelsSet = 1;
    return JTPC_OK;
}

int JTPCApplyMeshStyle(_JTPCWorkingArea* area, const _JTPCMeshStyle* style)
{
    if (const int bad = CheckArea(area); bad != JTPC_OK) return bad;
    if (!style || !style->depth || !style->list1 || !style->list2 || !style->profile) return JTPC_E_BAD_VALUE;
    // Everything is checked before anything is written, so a refused style
    // leaves the area's style as it was.
    if (!ListFits(*style->list1, kJTPCStyleList1Capacity) || !ListFits(*style->list2, kJTPCStyleList2Capacity)) {
        return JTPC_E_BAD_VALUE;
    }
    _JTPCAreaArrays& a = area->arrays;
    for (int i = 0; i < kJTPCFaceVertexCount; ++i) a.styleDepth[i] = HostFloatToFix(style->depth[i]);
    CopyList(*style->list1, area->styleList1, a.styleList1Index, a.styleList1Value);
    CopyList(*style->list2, area->styleList2, a.styleList2Index, a.styleList2Value);
    if (style->profile->on == 1) {
        for (int i = 0; i < kJTPCStyleProfileCount; ++i) a.styleProfile[i] = HostFloatToFix(style->profile->values[i]);
    }
    return JTPC_OK;
}

ZTFixed JTPCMeshDepthScale(int strength) noexcept
{
    if (strength == 0) return ZTFIX_ONE;
    return ZTDoubleToFix(static_cast<double>(strength) / 10.0);
}

}  // namespace ZT::internal
