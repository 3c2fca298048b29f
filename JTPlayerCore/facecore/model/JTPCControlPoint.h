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
