/*
 * Judges images, control-point records and face boxes, answering JTPC_VALID or a code for the
 * first thing found wrong. Pointers are tested before anything is read through them, so a null
 * argument gets its own answer. Positions are compared with the picture's size in 16.16, the left
 * and top edges counting as inside and the right and bottom edges as outside.
 */
#include <cstdint>
#include <initializer_list>

#include "model/JTPCControlPoint.h"
#include "model/JTPCCore.h"
#include "raster/QD2Image.h"

namespace {

// Whether a 16.16 pixel position lies in [0, width) x [0, height); the
// bounds are formed in 64 bits, so no picture size overflows them.
bool InsidePicture(const _JTPCPoint2& p, const QD2Image& picture) noexcept
{
    // At width 640 an x of 639.5 passes and 640.0 does not; a width of 32768 gives 2147483648, one
    // more than 32 bits signed can hold.
    const int64_t right = int64_t{picture.width} * 65536;
    const int64_t bottom = int64_t{picture.height} * 65536;
    return p.x >= 0 && p.x < right && p.y >= 0 && p.y < bottom;
}

bool RangeInside(const _JTPCControlPoint& points, int first, int last, const QD2Image& picture) noexcept
{
    for (int i = first; i <= last; ++i) {
        if (!InsidePicture(points.points[i], picture)) return false;
    }
    return true;
}

}  // namespace

int JTPCCheckImage(const QD2Image* image, int maxWidth, int maxHeight)
{
    if (!image) return JTPC_V_NULL_IMAGE;
    if (!image->pixels) return JTPC_V_NO_PIXELS;
    if (image->type < 0 || image->type > 3) return JTPC_V_PIXEL_TYPE;
    if (image->width <= 0 || image->width > maxWidth) return JTPC_V_IMAGE_SIZE;
    if (image->height <= 0 || image->height > maxHeight) return JTPC_V_IMAGE_SIZE;
    return JTPC_VALID;
}

int JTPCCheckControlPoints(const QD2Image* face, const _JTPCControlPoint* points)
{
    if (!points) return JTPC_V_NULL_RECORD;
    if (!face) return JTPC_V_NULL_IMAGE;
    // The type picks the points to test: 0 to 3 for type 0, 51 to the last for fitted ones, none
    // for types 1, 2 and 4.
    switch (JTPCControlPointType(*points)) {
    case JTPC_POINTS_TYPE0:
        return RangeInside(*points, 0, 3, *face) ? JTPC_VALID : JTPC_V_CONTROL_POINT;
    case JTPC_POINTS_FITTED:
        return RangeInside(*points, 51, kJTPCFaceVertexCount - 1, *face) ? JTPC_VALID : JTPC_V_CONTROL_POINT;
    case JTPC_POINTS_TYPE1:
    case JTPC_POINTS_TYPE2:
    case JTPC_POINTS_TYPE4:
        return JTPC_VALID;
    default:
        // Neither JTPC_VALID nor negative: a caller has to compare with JTPC_VALID to catch an
        // unlisted type.
        return 0;
    }
}

int JTPCCheckFaceBox(const QD2Image* face, const _JTPCControlPoint* points)
{
    if (!points) return JTPC_V_NULL_RECORD;
    if (!face) return JTPC_V_NULL_IMAGE;
    if (JTPCControlPointType(*points) == JTPC_POINTS_TYPE0) return JTPC_VALID;
    for (const int i : {17, 18, 19, 21}) {
        if (!InsidePicture(points->points[i], *face)) return JTPC_V_FACE_BOX;
    }
    return JTPC_VALID;
}
