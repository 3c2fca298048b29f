// The records the host hands in for each character before any animation
// runs: the face control points, the model images and the mesh style.
//
// _JTPCControlPoint holds no pointers and is byte-exact in every build (4,232
// bytes). Positions are 16.16 pixels of the face picture, x to the right and
// y downward, (0, 0) the top-left pixel.
#pragma once

#include <cstdint>

#include "model/JTPCRecords.h"

struct _ZTImage;

// The layout types of a control-point record.
inline constexpr uint16_t JTPC_POINTS_TYPE0 = 0;    // eye centres and mouth corners (4 points)
inline constexpr uint16_t JTPC_POINTS_TYPE1 = 1;    // the 23 main feature points
inline constexpr uint16_t JTPC_POINTS_TYPE2 = 2;    // 51 points
inline constexpr uint16_t JTPC_POINTS_FITTED = 3;   // all 315, a complete fitted set
inline constexpr uint16_t JTPC_POINTS_TYPE4 = 4;    // as type 2 without 39, 41 and 47 to 50
inline constexpr uint16_t JTPC_POINTS_UNSET = 255;

// Points the host supplies for each of the types 0 to 4.
inline constexpr int kJTPCGivenPointCount[5] = {4, 23, 51, 315, 51};

inline constexpr int kJTPCHeaderGroupCount = 7;
inline constexpr int kJTPCReferencePointCount = 4;

struct _JTPCControlPoint {
    uint32_t type;  // read as its low 16 bits: JTPC_POINTS_...
    // Seven groups (low1, low2, high1, high2), 0 to 255 each; 0, 0, 255, 255
    // when unset. Group 7's high values are the teeth scale.
    uint16_t header[kJTPCHeaderGroupCount][4];
    _JTPCPoint2 points[kJTPCFaceVertexCount];  // point i belongs to face vertex i
    _JTPCPoint2 extraPointA;                   // written by fitting: surround point 66
    _JTPCPoint2 extraPointB;                   // surround point 73
    uint16_t surroundSet;                      // 1 once fitting has filled surround
    // Written by fitting: how the teeth of this fitted record are measured
    // when it is fitted again (JTPC_TEETH_BY_...).
    uint16_t teethRule;
    // The surround mesh: x, y in pixels and z in mesh units; triples 0 to 3
    // are the four reference points.
    _JTPCPoint3 surround[kJTPCSurroundPointCount];
};

// The teeth rules of a fitted record: by the outer lip middles (the
// record's own points 32 and 33; also any record that does not say), or by
// the mouth corners alone, as a record fitted from its eyes and mouth
// corners (types 0 and 1) was, whose lip middles only follow the template.
enum : uint16_t { JTPC_TEETH_BY_LIP_MIDDLES = 0, JTPC_TEETH_BY_MOUTH_CORNERS = 1 };

// The layout type of a record.
constexpr uint16_t JTPCControlPointType(const _JTPCControlPoint& points) noexcept
{
    return static_cast<uint16_t>(points.type & 0xFFFFu);
}

// The pictures of one character, as the host hands them in. A null slot
// means no picture.
struct _JTPCImageSetting {
    _ZTImage* mainImage;   // the face picture
    _ZTImage* secondImage; // the base layer
    _ZTImage* image0;
    _ZTImage* image1;
    _ZTImage* mouthImage;  // model image 2: the 32 x 32 BGR mouth picture
    _ZTImage* image3;
    _ZTImage* image4;
    _ZTImage* image5;
    _ZTImage* image6;
};

// One list of a mesh style: count entries of vertex index and value.
struct _JTPCMeshStyleList {
    uint16_t count;
    uint16_t indices[kJTPCFaceVertexCount];
    float values[kJTPCFaceVertexCount];
};

// The depth profile of the lash strips: 30 values for each eye, used while
// `on` is 1.
struct _JTPCMeshStyleProfile {
    uint16_t on;
    uint16_t unused2;
    float values[kJTPCStyleProfileCount];
};

// The depth profile of the face, as the host hands it in.
struct _JTPCMeshStyle {
    const float* depth;  // kJTPCFaceVertexCount depth factors
    const _JTPCMeshStyleList* list1;
    const _JTPCMeshStyleList* list2;
    const _JTPCMeshStyleProfile* profile;
};

// Moves the four reference points (surround triples 0 to 3) of points from
// the pixels of the picture the area was fitted to into the pixels of the
// target: x' = ((X + 256) / 512) x (target width - 1) and
// y' = (1 - (Y + 256) / 512) x (target height - 1), where X = 512 x
// (x / (faceWidth - 1)) - 256 and Y = 256 - 512 x (y / (faceHeight - 1)).
// The mesh positions are kept in the area's refBlock.refPoints.
// Returns 0, or leaves everything untouched and returns -11 for a null area,
// -2 for an area that fails the validity check, -3 for a null target or one
// narrower or lower than 1 pixel, -12 for a null record, -1 for an area not
// fitted to a picture of at least 2 x 2 pixels. The area's thread.
int JTPCScaleRefPoints(_JTPCWorkingArea* area, _ZTImage* target, _JTPCControlPoint* points);

// JTPCScaleRefPoints with the record before the target.
int JTPCScalePelgar2ZTWnd(_JTPCWorkingArea* area, _JTPCControlPoint* points, _ZTImage* target);

namespace ZT::internal {

// JTPCScaleRefPoints on a target of the given size.
int JTPCScaleRefPointsToSize(_JTPCWorkingArea* area, int targetWidth, int targetHeight,
                             _JTPCControlPoint* points);

// Applies a host's mesh style to the area; it takes effect at the next
// fitting. Every float becomes 16.16 by ZTDoubleToFix (huge values and NaN
// give 0x80000000): depth into styleDepth, each list's count, indices and
// values into the area's list, and the profile's 60 values into styleProfile
// only while its switch is 1. A list of count 0 empties the area's list.
// Returns 0; -11 for a null area, -2 for an area that fails the validity
// check; -7 for a null style or a null part of it, a list 1 longer than 315
// entries, a list 2 longer than 161, or a vertex index above 314. A refused
// style leaves the area as it was. The area's thread.
int JTPCApplyMeshStyle(_JTPCWorkingArea* area, const _JTPCMeshStyle* style);

// The area's meshDepthScale for a player's style strength s: s / 10, or 1.0
// for s = 0, converted by ZTDoubleToFix.
ZTFixed JTPCMeshDepthScale(int strength) noexcept;

}  // namespace ZT::internal
