// The records every face-core routine works on: the per-character working
// area, the player-wide global area, and the records that live inside them.
//
// The player owns both areas; the face core never allocates. The global area
// and the camera record hold no pointers and are byte-exact in every build.
// The working area is the core's own block: its fields keep their order and
// widths, its pointers are native, and it is allocated by
// CJTPlayerCoreAPI::JTPCFGetWorkingMemorySize(), never by a literal size.
// Because it points into itself, a working area can be neither moved nor
// copied; the self pointer catches a block that was.
//
// Units, as the fields below give them:
// - mesh units (ZTFixed): the face core's geometry. x from -256.0 at the face
//   picture's left edge to +256.0 at its right, y from +256.0 at the top to
//   -256.0 at the bottom; depth z in the same units, towards the viewer.
// - 16.16 pixels (ZTFixed): a position in a picture, x to the right and y
//   downward from its top-left pixel: control points, rollCentreX and
//   rollCentreY. JTPCMeshSpace.h converts between the two.
// - texture coordinates (ZTFixed): u and v from 0.0 to 1.0.
// - 1/256-turn steps (integers): angles of the face roll and of the teeth
//   (rollAngle, mouthAdjust[2]), 256 a whole turn and 64 a quarter;
//   sideRotationX and sideRotationY are ZTFixed radians instead.
// - milliseconds (uint32_t): times of tracks, keys, clips and comic effects.
// - strengths and levels 0 to 255: animationStrength, comicLevel, opacities.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/JTPCRasterTypes.h"
#include "ZTFixed.h"

// Counts of the built-in face model that size the area's arrays.
inline constexpr int kJTPCFaceVertexCount = 315;
inline constexpr int kJTPCFaceTriangleCount = 508;
inline constexpr int kJTPCSurroundPointCount = 136;
inline constexpr int kJTPCSurroundTriangleCount = 203;
inline constexpr int kJTPCSurroundPinCount = 38;
inline constexpr int kJTPCTeethPointCount = 18;
inline constexpr int kJTPCTeethTriangleCount = 16;
inline constexpr int kJTPCEyeballPointCount = 28;
inline constexpr int kJTPCEyeballTriangleCount = 26;
inline constexpr int kJTPCFramePointCount = 36;
inline constexpr int kJTPCFrameTriangleCount = 36;
inline constexpr int kJTPCLashPointCount = 30;
inline constexpr int kJTPCLashTriangleCount = 28;
inline constexpr int kJTPCOuterPointCount = 151;
inline constexpr int kJTPCOuterTriangleCount = 212;
inline constexpr int kJTPCQuadPointCount = 4;
inline constexpr int kJTPCQuadTriangleCount = 2;
inline constexpr int kJTPCMouthInteriorPointCount = 32;
inline constexpr int kJTPCFeatureGroupCount = 11;
inline constexpr int kJTPCMeshPartCount = 10;  // parts reachable by id, 100 to 109
inline constexpr int kJTPCComicSlotCount = 8;
inline constexpr int kJTPCComicLayerCount = 4;
inline constexpr int kJTPCChannelCount = 36;  // expression channels = morph targets
inline constexpr int kJTPCBoneValueCount = 12;
inline constexpr int kJTPCModelTextureCount = 8;
inline constexpr int kJTPCStyleList1Capacity = 315;
inline constexpr int kJTPCStyleList2Capacity = 161;
inline constexpr int kJTPCStyleProfileCount = 60;
inline constexpr int kJTPCHeaderValueCount = 36;
inline constexpr int kJTPCFixedEffectCapacity = 4;
inline constexpr int kJTPCContourListCount = 12;
// Vertices of each contour list, in list order.
inline constexpr int kJTPCContourListSizes[kJTPCContourListCount] = {14, 14, 18, 18, 17, 17, 2, 2, 2, 2, 2, 2};
inline constexpr int kJTPCContourValueCount = 2 * (14 + 14 + 18 + 18 + 17 + 17 + 6 * 2);

// The rasteriser's context embedded in every working area.
inline constexpr size_t kJTPCRasterContextBytes = 20480;

// Ids of the mesh parts: meshPartTable[id - 100].
inline constexpr int JTPC_PART_FACE = 100;
inline constexpr int JTPC_PART_SURROUND = 101;
inline constexpr int JTPC_PART_MOUTH_STRIP_A = 102;
inline constexpr int JTPC_PART_MOUTH_STRIP_B = 103;
inline constexpr int JTPC_PART_LASH_A = 104;
inline constexpr int JTPC_PART_LASH_B = 105;
inline constexpr int JTPC_PART_EYEBALL_A = 106;
inline constexpr int JTPC_PART_EYEBALL_B = 107;
inline constexpr int JTPC_PART_OUTER = 108;
inline constexpr int JTPC_PART_FRAME = 109;

// Bits of the working area's flags (0x23 after the defaults).
inline constexpr uint32_t JTPC_AREA_LIFE_MODE = 0x01;
inline constexpr uint32_t JTPC_AREA_ROLL_CORRECTION = 0x02;
inline constexpr uint32_t JTPC_AREA_CLOSE_INNER_LIPS = 0x04;
inline constexpr uint32_t JTPC_AREA_HEAD_TRANSFORM_TRACK = 0x08;
inline constexpr uint32_t JTPC_AREA_FROZEN = 0x10;
inline constexpr uint32_t JTPC_AREA_TIMED = 0x20;
inline constexpr uint32_t JTPC_AREA_CURRENT = 0x40;
inline constexpr uint32_t JTPC_AREA_NO_COMIC = 0x80;

// Bits of the global area's flags (0x10000 after the defaults).
inline constexpr uint32_t JTPC_GLOBAL_WIREFRAME = 0x1;
inline constexpr uint32_t JTPC_GLOBAL_GL_READBACK = 0x4;
inline constexpr uint32_t JTPC_GLOBAL_ANY_TEXTURE_SIZE = 0x40;
inline constexpr uint32_t JTPC_GLOBAL_FOREGROUND_UNDER = 0x80;
inline constexpr uint32_t JTPC_GLOBAL_OUTLINE = 0x100;
inline constexpr uint32_t JTPC_GLOBAL_FIT_TILE = 0x10000;
inline constexpr uint32_t JTPC_GLOBAL_FIT_CENTRE = 0x20000;
inline constexpr uint32_t JTPC_GLOBAL_FIT_RESIZE = 0x40000;

// The signature of an initialised working area.
inline constexpr char kJTPCSignature[4] = {'J', 'T', 'P', 'C'};

// A point (x, y, z) in mesh units, or a displacement of one.
struct _JTPCPoint3 {
    ZTFixed x;
    ZTFixed y;
    ZTFixed z;
};

// A texture coordinate (u, v), 0.0 to 1.0.
struct _JTPCTexCoord {
    ZTFixed u;
    ZTFixed v;
};

// A 16.16 pixel position (x to the right, y downward) of a picture.
struct _JTPCPoint2 {
    ZTFixed x;
    ZTFixed y;
};

struct _JTPCFeatureGroup;

// A triangle mesh inside the working area.
struct _JTPCMeshPart {
    uint16_t pointCount;
    uint16_t triangleCount;
    const uint16_t* triangles;    // 3 x triangleCount point indices in the model's data; null for the lash strips
    _JTPCPoint3* points;          // pointCount points in the area
    const _JTPCTexCoord* coords;  // pointCount coordinates, in the area or in the model's data
    _JTPCFeatureGroup* extra;     // faceMesh: the feature-group table; the others null
};

// A named set of face vertices that fitting and deformation move together,
// with the bounding box of its vertices.
struct _JTPCFeatureGroup {
    int32_t count;
    const uint16_t* indices;  // count face-vertex indices in the model's data
    ZTFixed centreX;
    ZTFixed centreY;
    ZTFixed halfWidth;
    ZTFixed halfHeight;
};

// A camera: the global area's two cameras, the keys of a camera track and the
// result of the camera query.
struct _tmpJTPCCameraDataf {
    uint32_t time;  // key time in milliseconds; not written in a result
    uint32_t padding4;
    double x;
    double y;
    double z;
    float zoom;  // 1.0 neutral
    uint32_t padding36;
    double angle;  // degrees
};

// The player-wide area shared by all characters (allocated zeroed, which is
// valid as it stands).
struct _JTPCGlobalArea {
    int16_t status;
    // Strength 0 to 255 of the frame's expression track. The player sets 255
    // per frame; each character's own strength is the working area's
    // animationStrength, since characters are prepared in parallel.
    uint16_t animationStrength;
    uint32_t foregroundTexture;  // OpenGL texture names, 0 none
    uint32_t backgroundTexture;
    uint8_t unused12[32];
    uint32_t backgroundColour;  // 0x00BBGGRR
    uint32_t flags;             // JTPC_GLOBAL_...
    int32_t reserved52;
    uint8_t unused56[8];
    _tmpJTPCCameraDataf cameraA;  // from the camera track
    _tmpJTPCCameraDataf cameraB;  // the preview camera
    int32_t viewX;
    int32_t viewY;
    int32_t viewWidth;
    int32_t viewHeight;
    int16_t viewFlag;
    uint16_t unused178;
    int32_t clipRect[6];  // x, y, width, height in face-picture pixels, aspect numerator, denominator
    uint8_t clipRectSet;
    uint8_t unused205[3];
};

// One record of an expression template's channel list.
struct _JTPCChannelRecord {
    uint8_t type;    // 0 move x, 1 move y, 2 rotate, 3 scale x, 4 scale y, 5 morph targets, 6 bones
    uint8_t target;  // feature groups moved by types 0 to 4
    int16_t value;   // amount of types 0 to 4
};

// The common start of every expression template (the single templates,
// the elements of a collection, the live record's template, the visemes).
struct _JTPCExpressionTemplate {
    uint16_t channelCount;
    uint16_t targetWeights[kJTPCChannelCount];  // 256 full strength
    uint16_t boneValues[kJTPCBoneValueCount];   // 127 neutral
    uint16_t unused98;
    const _JTPCChannelRecord* channels;
};

// A single expression template handed over directly: the frame template of
// the morph, and the built-in presets of the face model.
struct _JTPCExpressionTemplateEx {
    _JTPCExpressionTemplate expression;
    uint8_t unused104[24];  // never read
};

// The state of one layer of a comic-effect slot: its two bracketing keys,
// already in mesh space.
struct _JTPCComicLayerState {
    ZTFixed boxA[4];  // left, top, right, bottom of the previous key's box
    ZTFixed boxB[4];  // the same for the next key
    uint32_t timeA;
    uint32_t timeB;
    uint8_t opacityA;
    uint8_t opacityB;
    uint8_t state;  // 0xFF unused, 1 visible
    uint8_t frame;
    uint8_t frameListIndex;
    uint8_t followHead;
    uint8_t followRoll;
    uint8_t padding47;
    uint16_t vertexA;
    uint16_t vertexB;
};

// One of the eight comic-effect slots of a character.
struct _JTPCComicEffectSlot {
    uint8_t opacity;
    uint8_t padding1;
    uint16_t layer;        // 0 below the face, 1 to 5 above it
    int16_t effect;        // -1 unused
    uint16_t repeatCount;  // 0xFFFF endless
    uint32_t elapsed;
    uint32_t startTime;
    uint32_t period;
    _JTPCComicLayerState layers[kJTPCComicLayerCount];
    _JTPCPoint3* quadPoints;    // the slot's four points in the area
    _JTPCTexCoord* quadCoords;  // and their four coordinates
};

// A fixed comic effect: an effect of collection B and its drawing layer.
struct _JTPCFixedEffect {
    int16_t effect;
    int16_t layer;
    uint8_t unused4[12];
};

// Offsets added by the move steps while their switch is on.
struct _JTPCLiveValues {
    int16_t on;
    int16_t head[3];
    int16_t shoulder[2];
    int16_t eyeball[4];
};

// A mesh-style list of the area: values, vertex indices and their count.
struct _JTPCStyleList {
    ZTFixed* values;
    uint16_t* indices;
    uint16_t count;
    uint16_t padding;
};

// A point of a contour curve: the vertex it came from and its position.
struct _JTPCCurvePoint {
    int16_t tag;
    int16_t padding;
    ZTFixed x;
    ZTFixed y;
};

// The area's scratch. Each use has a member of its own, so that no use
// disturbs another and the contour lists' pointers cannot overlap their data.
struct _JTPCReferenceBlock {
    // The four reference points of the control points in mesh units, as the
    // reference-point scaling leaves them; the software background's warp quad.
    _JTPCPoint3 refPoints[4];
    // Eyeball texture parameters t0 to t7.
    ZTFixed eyeballTexture[8];
    // OpenGL drawing of one part: its points as 3 floats each, then its
    // coordinates as 2 floats each.
    float drawScratch[kJTPCFaceVertexCount * 5];
    // The contour lists: list k's x values and then its y values, in
    // contourValues.
    ZTFixed* contourX[kJTPCContourListCount];
    ZTFixed* contourY[kJTPCContourListCount];
    ZTFixed contourValues[kJTPCContourValueCount];
    // Control points and results of one curve pass, with the midpoint
    // curve's per-span squared lengths and slopes.
    _JTPCCurvePoint curveControl[16];
    _JTPCCurvePoint curveOutput[32];
    ZTFixed curveSpanLength[12];
    ZTFixed curveSlopeX[12];
    ZTFixed curveSlopeY[12];
    // Displacements (x, y, z) of the 15 outline points of each eye when the
    // lashes are attached.
    ZTFixed lashDisplacement[2][45];
    // The four reference points in 16.16 pixels of the target the
    // reference-point scaling was last given (the software background's warp
    // quad), standing while refPixelsSet is 1: set by that scaling, cleared
    // by every fitting.
    _JTPCPoint2 refPixels[4];
    int32_t refPixelsSet;
};

// The four corners of one comic slot's quad and their coordinates.
struct _JTPCComicQuad {
    _JTPCPoint3 points[4];
    _JTPCTexCoord coords[4];
};

// The area's pointers to its arrays, in the order the core keeps them.
struct _JTPCArrayTable {
    _JTPCPoint3* vertices;
    _JTPCTexCoord* texCoords;
    _JTPCPoint3* surroundPoints;
    _JTPCTexCoord* surroundCoords;
    ZTFixed* surroundWeights;
    _JTPCPoint3* framePoints;
    _JTPCTexCoord* frameCoords;
    _JTPCPoint3* mouthInteriorPoints;
    _JTPCTexCoord* mouthInteriorCoords;
    _JTPCPoint3* mouthStripAPoints;
    _JTPCPoint3* mouthStripBPoints;
    _JTPCPoint3* eyeballAPoints;
    _JTPCPoint3* eyeballBPoints;
    _JTPCTexCoord* eyeballACoords;
    _JTPCTexCoord* eyeballBCoords;
    _JTPCPoint3* lashAPoints;
    _JTPCPoint3* lashBPoints;
    _JTPCTexCoord* lashCoords[4];      // two coordinate sets for each lash strip
    _JTPCTexCoord* eyeLayerCoords[4];  // iris layer of eyeballA, eyeballB, then their third layer
    _JTPCPoint3* outerPoints;
    _JTPCTexCoord* outerCoords;
    _JTPCPoint3* lidDelta;
    _JTPCPoint3* lashADelta;
    _JTPCPoint3* lashBDelta;
    ZTFixed* styleProfile;
    _JTPCFeatureGroup* featureGroups;
    int16_t* channelValues;
    _JTPCPoint3* faceTargetDelta;
    _JTPCPoint3* mouthStripADelta;
    _JTPCPoint3* mouthStripBDelta;
    ZTFixed* styleDepth;
    uint16_t* styleList1Index;
    ZTFixed* styleList1Value;
    uint16_t* styleList2Index;
    ZTFixed* styleList2Value;
    _JTPCPoint3* baseVertices;
    _JTPCPoint3* mouthStripBBase;
    _JTPCPoint3* mouthStripABase;
    _JTPCPoint3* boneDelta;
    _JTPCReferenceBlock* refBlock;
};

// The arrays the table points to, each starting where the one before ends.
struct _JTPCAreaArrays {
    _JTPCPoint3 vertices[kJTPCFaceVertexCount];  // the face mesh, current
    _JTPCTexCoord texCoords[kJTPCFaceVertexCount];
    _JTPCPoint3 surroundPoints[kJTPCSurroundPointCount];
    _JTPCTexCoord surroundCoords[kJTPCSurroundPointCount];
    ZTFixed surroundWeights[kJTPCSurroundPointCount];
    _JTPCPoint3 framePoints[kJTPCFramePointCount];
    _JTPCTexCoord frameCoords[kJTPCFramePointCount];
    _JTPCComicQuad comicQuads[kJTPCComicSlotCount];
    _JTPCPoint3 mouthInteriorPoints[kJTPCMouthInteriorPointCount];
    _JTPCTexCoord mouthInteriorCoords[kJTPCMouthInteriorPointCount];
    _JTPCPoint3 mouthStripAPoints[kJTPCTeethPointCount];
    _JTPCPoint3 mouthStripBPoints[kJTPCTeethPointCount];
    _JTPCPoint3 eyeballAPoints[kJTPCEyeballPointCount];
    _JTPCPoint3 eyeballBPoints[kJTPCEyeballPointCount];
    _JTPCTexCoord eyeballACoords[kJTPCEyeballPointCount];
    _JTPCTexCoord eyeballBCoords[kJTPCEyeballPointCount];
    _JTPCFeatureGroup featureGroups[kJTPCFeatureGroupCount];
    int16_t channelValues[kJTPCChannelCount];
    _JTPCPoint3 baseVertices[kJTPCFaceVertexCount];  // the fitted mesh at rest
    _JTPCPoint3 mouthStripBBase[kJTPCTeethPointCount];
    _JTPCPoint3 mouthStripABase[kJTPCTeethPointCount];
    _JTPCPoint3 boneDelta[kJTPCFaceVertexCount];
    _JTPCPoint3 lidDelta[kJTPCFaceVertexCount];
    _JTPCPoint3 lashADelta[kJTPCLashPointCount];
    _JTPCPoint3 lashBDelta[kJTPCLashPointCount];
    _JTPCPoint3 faceTargetDelta[kJTPCFaceVertexCount];
    _JTPCPoint3 mouthStripADelta[kJTPCTeethPointCount];
    _JTPCPoint3 mouthStripBDelta[kJTPCTeethPointCount];
    ZTFixed styleDepth[kJTPCFaceVertexCount];
    uint16_t styleList1Index[kJTPCStyleList1Capacity];
    ZTFixed styleList1Value[kJTPCStyleList1Capacity];
    uint16_t styleList2Index[kJTPCStyleList2Capacity];
    ZTFixed styleList2Value[kJTPCStyleList2Capacity];
    _JTPCPoint3 lashAPoints[kJTPCLashPointCount];
    _JTPCPoint3 lashBPoints[kJTPCLashPointCount];
    _JTPCTexCoord lashCoords[4][kJTPCLashPointCount];
    _JTPCTexCoord eyeLayerCoords[4][kJTPCEyeballPointCount];
    _JTPCPoint3 outerPoints[kJTPCOuterPointCount];
    _JTPCTexCoord outerCoords[kJTPCOuterPointCount];
    ZTFixed styleProfile[kJTPCStyleProfileCount];
    _JTPCReferenceBlock refBlock;
};

static_assert(sizeof(JTPCRasterContext) == kJTPCRasterContextBytes);

// The words of the working area's fitMeasures, as the last fitting of a
// sparse record left them: how it placed the template on the face, which
// the surround and teeth placement repeat.
enum JTPCFitMeasure : int {
    kJTPCFitFaceCentreX = 0,  // centre of feature group 8 (the whole template face), mesh units
    kJTPCFitFaceCentreY,
    kJTPCFitFaceScaleX,  // face scale: the points' face box over the picture's size
    kJTPCFitFaceScaleY,
    kJTPCFitFaceOffsetX,  // face offset, mesh units (the face moves by x and -y)
    kJTPCFitFaceOffsetY,
    kJTPCFitMouthCentreX,  // centre of feature group 4 (the mouth) after the face's fit, mesh units
    kJTPCFitMouthCentreY,
    kJTPCFitTeethScaleX,  // teeth scale about the mouth centre
    kJTPCFitTeethScaleY,
    kJTPCFitTeethOffsetX,  // teeth offset, mesh units
    kJTPCFitTeethOffsetY,
    kJTPCFitMeasureCount
};

// The per-character working area. Fields the player may write between
// frames: single bits of flags, liveValues, mouthAdjust, fixedEffectCount and
// fixedEffects, sideRotationX and sideRotationY, suppressStamps, the mesh
// style; it stores globalArea and glDrawing once and reads status after every
// call. Everything else belongs to the face core. A fresh block is filled
// with 0xFF bytes, then laid out and initialised.
struct _JTPCWorkingArea {
    _JTPCWorkingArea* selfPointer;  // the area's own address once initialised
    JTPCRasterMesh* rasterState;    // the rasteriser's mesh inside rasterContext
    int32_t rasterReady;            // 1 after the software set-up or a good drawing step, else the step's code
    int16_t status;                 // status number of the last API call
    uint16_t unused14;
    // The software rasteriser's context, with its own block allocator.
    JTPCRasterContext rasterContext;
    _JTPCGlobalArea* globalArea;  // written by the player
    ZTFixed channelSum0;          // closure of the first eye, 0 to 255.0
    ZTFixed channelSum1;          // closure of the second eye
    _JTPCMeshPart quadPart;       // on the arrays of comic slot 5
    _JTPCMeshPart faceMesh;
    _JTPCMeshPart surroundMesh;
    _JTPCMeshPart mouthStripA;  // lower teeth
    _JTPCMeshPart mouthStripB;  // upper teeth
    _JTPCMeshPart eyeballA;     // eye of control point 0
    _JTPCMeshPart eyeballB;     // eye of control point 1
    _JTPCMeshPart frameMesh;
    _JTPCMeshPart lashA;  // eye of control point 1
    _JTPCMeshPart lashB;  // eye of control point 0
    _JTPCMeshPart outerMesh;
    _JTPCMeshPart* meshPartTable[kJTPCMeshPartCount];  // part of id 100 + n
    uint8_t unused20768[8];
    uint32_t modelTextures[kJTPCModelTextureCount];  // OpenGL texture names, 0 none
    ZTFixed headPivotX;
    ZTFixed headPivotY;
    ZTFixed headPivotZ;
    uint32_t unused20820;
    uint16_t teethScale[2];  // header group 7's high1 and high2
    int32_t mouthAdjust[3];  // the third: extra teeth roll in 1/256 turn
    _JTPCPoint3 faceFrame[6];
    int32_t faceFrameBase[6];
    uint16_t faceWidth;  // pixels of the picture the mesh was fitted to
    uint16_t faceHeight;
    ZTFixed meshHalfWidth;
    ZTFixed meshHalfHeight;
    ZTFixed meshWidth;
    ZTFixed meshHeight;
    ZTFixed rollCentreX;  // 16.16 pixels
    ZTFixed rollCentreY;
    ZTFixed rollAngle;  // 1/256 turn
    uint8_t largeFace;
    uint8_t reserved20969;
    uint16_t unused20970;
    ZTFixed eyeballFrame[6];
    ZTFixed exprValue0;
    ZTFixed exprValue1;
    ZTFixed exprValue2;
    ZTFixed exprValue3;
    ZTFixed visemeValue0;
    ZTFixed visemeValue1;
    uint8_t visemeActive;
    uint8_t unused21021[3];
    uint32_t templateFlag0;
    uint32_t templateFlag1;
    int16_t templateIndex0;
    int16_t templateIndex1;
    int16_t lifeTemplateIndex0;
    int16_t lifeTemplateIndex1;
    int16_t visemeIndex0;
    int16_t visemeIndex1;
    int16_t headAxis0;
    int16_t headAxis1;
    int16_t headAxis2;
    int16_t headMoveLive[3];
    int16_t shoulder0;
    int16_t shoulder1;
    int16_t shoulderExtra[2];  // not reset per frame
    int16_t eyeball[4];
    int16_t savedHSE[9];  // head (3), shoulder (2), eyeball (4) kept between clips
    int16_t reserved21090;
    ZTFixed sideRotationX;  // radians
    ZTFixed sideRotationY;
    _JTPCExpressionTemplate lifeDefaultTemplate;
    int32_t glDrawing;  // 1: this character draws with OpenGL and the base layer
    uint32_t flags;     // JTPC_AREA_...
    uint8_t noAnimation;
    uint8_t unused21213[3];
    uint16_t comicLevel;
    // This character's strength 0 to 255 of the frame's expression track:
    // written by its frame preparation, read by its morph.
    uint16_t animationStrength;
    _JTPCComicEffectSlot comicSlots[kJTPCComicSlotCount];
    uint8_t unused23108[12];
    double headTransform[4];  // x offset, y offset, scale, roll in degrees
    uint8_t unused23152[8];
    int32_t fixedEffectCount;
    _JTPCFixedEffect fixedEffects[kJTPCFixedEffectCapacity];
    ZTFixed fitMeasures[kJTPCFitMeasureCount];  // words named by JTPCFitMeasure
    ZTFixed headerValues[kJTPCHeaderValueCount];
    ZTFixed intensity;
    _JTPCLiveValues liveValues;
    uint8_t unused23444[8];
    ZTFixed meshDepthScale;
    _JTPCStyleList styleList1;
    _JTPCStyleList styleList2;
    uint16_t suppressStamps;
    uint16_t unused23482;
    uint32_t earliestKeyTime;
    _JTPCArrayTable arrayTable;
    char signature[4];  // "JTPC" once initialised
    uint32_t unused23676;
    _JTPCAreaArrays arrays;
};
