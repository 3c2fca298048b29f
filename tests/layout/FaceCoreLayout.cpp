// Sizes and byte offsets of the face core's records. The control points, the
// global area, the camera record and the mesh-style blocks hold no pointers:
// they are byte-exact in every build. The records with pointers are checked
// at their 32-bit offsets when this file is compiled with -m32; natively they
// are only required to be plain, self-contained blocks.
#include <cstddef>
#include <type_traits>

#include "model/JTPCControlPoint.h"
#include "model/JTPCRecords.h"
#include "raster/QD2Image.h"

#if defined(__i386__)
#define ZT_LAYOUT_32 1
#else
#define ZT_LAYOUT_32 0
#endif

#define ZT_AT(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "." #field)

// Byte-exact records.
static_assert(sizeof(_JTPCPoint2) == 8 && sizeof(_JTPCPoint3) == 12 && sizeof(_JTPCTexCoord) == 8);

static_assert(sizeof(_JTPCControlPoint) == 4232);
ZT_AT(_JTPCControlPoint, type, 0);
ZT_AT(_JTPCControlPoint, header, 4);
ZT_AT(_JTPCControlPoint, points, 60);
ZT_AT(_JTPCControlPoint, extraPointA, 2580);
ZT_AT(_JTPCControlPoint, extraPointB, 2588);
ZT_AT(_JTPCControlPoint, surroundSet, 2596);
ZT_AT(_JTPCControlPoint, teethRule, 2598);
ZT_AT(_JTPCControlPoint, surround, 2600);

static_assert(sizeof(_tmpJTPCCameraDataf) == 48);
ZT_AT(_tmpJTPCCameraDataf, time, 0);
ZT_AT(_tmpJTPCCameraDataf, x, 8);
ZT_AT(_tmpJTPCCameraDataf, y, 16);
ZT_AT(_tmpJTPCCameraDataf, z, 24);
ZT_AT(_tmpJTPCCameraDataf, zoom, 32);
ZT_AT(_tmpJTPCCameraDataf, angle, 40);

static_assert(sizeof(_JTPCGlobalArea) == 208);
ZT_AT(_JTPCGlobalArea, status, 0);
ZT_AT(_JTPCGlobalArea, animationStrength, 2);
ZT_AT(_JTPCGlobalArea, foregroundTexture, 4);
ZT_AT(_JTPCGlobalArea, backgroundTexture, 8);
ZT_AT(_JTPCGlobalArea, backgroundColour, 44);
ZT_AT(_JTPCGlobalArea, flags, 48);
ZT_AT(_JTPCGlobalArea, reserved52, 52);
ZT_AT(_JTPCGlobalArea, cameraA, 64);
ZT_AT(_JTPCGlobalArea, cameraB, 112);
ZT_AT(_JTPCGlobalArea, viewX, 160);
ZT_AT(_JTPCGlobalArea, viewY, 164);
ZT_AT(_JTPCGlobalArea, viewWidth, 168);
ZT_AT(_JTPCGlobalArea, viewHeight, 172);
ZT_AT(_JTPCGlobalArea, viewFlag, 176);
ZT_AT(_JTPCGlobalArea, clipRect, 180);
ZT_AT(_JTPCGlobalArea, clipRectSet, 204);

static_assert(sizeof(_JTPCChannelRecord) == 4);
static_assert(sizeof(_JTPCComicLayerState) == 52);
ZT_AT(_JTPCComicLayerState, timeA, 32);
ZT_AT(_JTPCComicLayerState, opacityA, 40);
ZT_AT(_JTPCComicLayerState, followRoll, 46);
ZT_AT(_JTPCComicLayerState, vertexA, 48);
ZT_AT(_JTPCComicLayerState, vertexB, 50);
static_assert(sizeof(_JTPCFixedEffect) == 16 && sizeof(_JTPCLiveValues) == 20);

// The mesh-style blocks the host's pointers lead to.
static_assert(sizeof(_JTPCMeshStyleList) == 1892);
ZT_AT(_JTPCMeshStyleList, indices, 2);
ZT_AT(_JTPCMeshStyleList, values, 632);
ZT_AT(_JTPCMeshStyleProfile, values, 4);

static_assert(std::is_standard_layout_v<_JTPCWorkingArea> && std::is_trivially_copyable_v<_JTPCWorkingArea>);
static_assert(std::is_standard_layout_v<_JTPCGlobalArea> && std::is_trivially_copyable_v<_JTPCGlobalArea>);
static_assert(std::is_standard_layout_v<_JTPCControlPoint> && std::is_trivially_copyable_v<_JTPCControlPoint>);
// The variable part ends the area: nothing follows its last array.
static_assert(offsetof(_JTPCWorkingArea, arrays) + sizeof(_JTPCAreaArrays) == sizeof(_JTPCWorkingArea));

#if ZT_LAYOUT_32
// Records with pointers, at the offsets of a 32-bit build.
static_assert(sizeof(QD2Image) == 28);
ZT_AT(QD2Image, colourKey, 20);
ZT_AT(QD2Image, pixels, 24);

static_assert(sizeof(_JTPCMeshPart) == 20);
ZT_AT(_JTPCMeshPart, triangles, 4);
ZT_AT(_JTPCMeshPart, points, 8);
ZT_AT(_JTPCMeshPart, coords, 12);
ZT_AT(_JTPCMeshPart, extra, 16);

static_assert(sizeof(_JTPCFeatureGroup) == 24);
ZT_AT(_JTPCFeatureGroup, indices, 4);
ZT_AT(_JTPCFeatureGroup, centreX, 8);
ZT_AT(_JTPCFeatureGroup, halfHeight, 20);

static_assert(sizeof(_JTPCExpressionTemplate) == 104);
ZT_AT(_JTPCExpressionTemplate, targetWeights, 2);
ZT_AT(_JTPCExpressionTemplate, boneValues, 74);
ZT_AT(_JTPCExpressionTemplate, channels, 100);

static_assert(sizeof(_JTPCComicEffectSlot) == 236);
ZT_AT(_JTPCComicEffectSlot, layer, 2);
ZT_AT(_JTPCComicEffectSlot, effect, 4);
ZT_AT(_JTPCComicEffectSlot, repeatCount, 6);
ZT_AT(_JTPCComicEffectSlot, elapsed, 8);
ZT_AT(_JTPCComicEffectSlot, period, 16);
ZT_AT(_JTPCComicEffectSlot, layers, 20);
ZT_AT(_JTPCComicEffectSlot, quadPoints, 228);
ZT_AT(_JTPCComicEffectSlot, quadCoords, 232);

static_assert(sizeof(_JTPCStyleList) == 12);
static_assert(sizeof(_JTPCArrayTable) == 184);
static_assert(sizeof(_JTPCImageSetting) == 36 && sizeof(_JTPCMeshStyle) == 16);

// The working area's fixed part, every field at its offset.
ZT_AT(_JTPCWorkingArea, selfPointer, 0);
ZT_AT(_JTPCWorkingArea, rasterState, 4);
ZT_AT(_JTPCWorkingArea, rasterReady, 8);
ZT_AT(_JTPCWorkingArea, status, 12);
ZT_AT(_JTPCWorkingArea, rasterContext, 16);
ZT_AT(_JTPCWorkingArea, globalArea, 20496);
ZT_AT(_JTPCWorkingArea, channelSum0, 20500);
ZT_AT(_JTPCWorkingArea, channelSum1, 20504);
ZT_AT(_JTPCWorkingArea, quadPart, 20508);
ZT_AT(_JTPCWorkingArea, faceMesh, 20528);
ZT_AT(_JTPCWorkingArea, surroundMesh, 20548);
ZT_AT(_JTPCWorkingArea, mouthStripA, 20568);
ZT_AT(_JTPCWorkingArea, mouthStripB, 20588);
ZT_AT(_JTPCWorkingArea, eyeballA, 20608);
ZT_AT(_JTPCWorkingArea, eyeballB, 20628);
ZT_AT(_JTPCWorkingArea, frameMesh, 20648);
ZT_AT(_JTPCWorkingArea, lashA, 20668);
ZT_AT(_JTPCWorkingArea, lashB, 20688);
ZT_AT(_JTPCWorkingArea, outerMesh, 20708);
ZT_AT(_JTPCWorkingArea, meshPartTable, 20728);
ZT_AT(_JTPCWorkingArea, modelTextures, 20776);
ZT_AT(_JTPCWorkingArea, headPivotX, 20808);
ZT_AT(_JTPCWorkingArea, headPivotY, 20812);
ZT_AT(_JTPCWorkingArea, headPivotZ, 20816);
ZT_AT(_JTPCWorkingArea, teethScale, 20824);
ZT_AT(_JTPCWorkingArea, mouthAdjust, 20828);
ZT_AT(_JTPCWorkingArea, faceFrame, 20840);
ZT_AT(_JTPCWorkingArea, faceFrameBase, 20912);
ZT_AT(_JTPCWorkingArea, faceWidth, 20936);
ZT_AT(_JTPCWorkingArea, faceHeight, 20938);
ZT_AT(_JTPCWorkingArea, meshHalfWidth, 20940);
ZT_AT(_JTPCWorkingArea, meshHalfHeight, 20944);
ZT_AT(_JTPCWorkingArea, meshWidth, 20948);
ZT_AT(_JTPCWorkingArea, meshHeight, 20952);
ZT_AT(_JTPCWorkingArea, rollCentreX, 20956);
ZT_AT(_JTPCWorkingArea, rollCentreY, 20960);
ZT_AT(_JTPCWorkingArea, rollAngle, 20964);
ZT_AT(_JTPCWorkingArea, largeFace, 20968);
ZT_AT(_JTPCWorkingArea, reserved20969, 20969);
ZT_AT(_JTPCWorkingArea, eyeballFrame, 20972);
ZT_AT(_JTPCWorkingArea, exprValue0, 20996);
ZT_AT(_JTPCWorkingArea, exprValue1, 21000);
ZT_AT(_JTPCWorkingArea, exprValue2, 21004);
ZT_AT(_JTPCWorkingArea, exprValue3, 21008);
ZT_AT(_JTPCWorkingArea, visemeValue0, 21012);
ZT_AT(_JTPCWorkingArea, visemeValue1, 21016);
ZT_AT(_JTPCWorkingArea, visemeActive, 21020);
ZT_AT(_JTPCWorkingArea, templateFlag0, 21024);
ZT_AT(_JTPCWorkingArea, templateFlag1, 21028);
ZT_AT(_JTPCWorkingArea, templateIndex0, 21032);
ZT_AT(_JTPCWorkingArea, templateIndex1, 21034);
ZT_AT(_JTPCWorkingArea, lifeTemplateIndex0, 21036);
ZT_AT(_JTPCWorkingArea, lifeTemplateIndex1, 21038);
ZT_AT(_JTPCWorkingArea, visemeIndex0, 21040);
ZT_AT(_JTPCWorkingArea, visemeIndex1, 21042);
ZT_AT(_JTPCWorkingArea, headAxis0, 21044);
ZT_AT(_JTPCWorkingArea, headAxis1, 21046);
ZT_AT(_JTPCWorkingArea, headAxis2, 21048);
ZT_AT(_JTPCWorkingArea, headMoveLive, 21050);
ZT_AT(_JTPCWorkingArea, shoulder0, 21056);
ZT_AT(_JTPCWorkingArea, shoulder1, 21058);
ZT_AT(_JTPCWorkingArea, shoulderExtra, 21060);
ZT_AT(_JTPCWorkingArea, eyeball, 21064);
ZT_AT(_JTPCWorkingArea, savedHSE, 21072);
ZT_AT(_JTPCWorkingArea, reserved21090, 21090);
ZT_AT(_JTPCWorkingArea, sideRotationX, 21092);
ZT_AT(_JTPCWorkingArea, sideRotationY, 21096);
ZT_AT(_JTPCWorkingArea, lifeDefaultTemplate, 21100);
ZT_AT(_JTPCWorkingArea, lifeDefaultTemplate.targetWeights, 21102);
ZT_AT(_JTPCWorkingArea, lifeDefaultTemplate.boneValues, 21174);
ZT_AT(_JTPCWorkingArea, lifeDefaultTemplate.channels, 21200);
ZT_AT(_JTPCWorkingArea, glDrawing, 21204);
ZT_AT(_JTPCWorkingArea, flags, 21208);
ZT_AT(_JTPCWorkingArea, noAnimation, 21212);
ZT_AT(_JTPCWorkingArea, comicLevel, 21216);
// The per-character expression strength takes the two spare bytes here.
ZT_AT(_JTPCWorkingArea, animationStrength, 21218);
ZT_AT(_JTPCWorkingArea, comicSlots, 21220);
ZT_AT(_JTPCWorkingArea, comicSlots[1].quadPoints, 21448 + 236);
ZT_AT(_JTPCWorkingArea, unused23108, 23108);
ZT_AT(_JTPCWorkingArea, headTransform, 23120);
ZT_AT(_JTPCWorkingArea, fixedEffectCount, 23160);
ZT_AT(_JTPCWorkingArea, fixedEffects, 23164);
ZT_AT(_JTPCWorkingArea, fitMeasures, 23228);
ZT_AT(_JTPCWorkingArea, headerValues, 23276);
ZT_AT(_JTPCWorkingArea, intensity, 23420);
ZT_AT(_JTPCWorkingArea, liveValues, 23424);
ZT_AT(_JTPCWorkingArea, meshDepthScale, 23452);
ZT_AT(_JTPCWorkingArea, styleList1, 23456);
ZT_AT(_JTPCWorkingArea, styleList1.count, 23464);
ZT_AT(_JTPCWorkingArea, styleList2, 23468);
ZT_AT(_JTPCWorkingArea, suppressStamps, 23480);
ZT_AT(_JTPCWorkingArea, earliestKeyTime, 23484);
ZT_AT(_JTPCWorkingArea, arrayTable, 23488);
ZT_AT(_JTPCWorkingArea, arrayTable.vertices, 23488);
ZT_AT(_JTPCWorkingArea, arrayTable.surroundWeights, 23504);
ZT_AT(_JTPCWorkingArea, arrayTable.mouthInteriorPoints, 23516);
ZT_AT(_JTPCWorkingArea, arrayTable.lashAPoints, 23548);
ZT_AT(_JTPCWorkingArea, arrayTable.lashCoords, 23556);
ZT_AT(_JTPCWorkingArea, arrayTable.eyeLayerCoords, 23572);
ZT_AT(_JTPCWorkingArea, arrayTable.outerPoints, 23588);
ZT_AT(_JTPCWorkingArea, arrayTable.lidDelta, 23596);
ZT_AT(_JTPCWorkingArea, arrayTable.styleProfile, 23608);
ZT_AT(_JTPCWorkingArea, arrayTable.featureGroups, 23612);
ZT_AT(_JTPCWorkingArea, arrayTable.channelValues, 23616);
ZT_AT(_JTPCWorkingArea, arrayTable.faceTargetDelta, 23620);
ZT_AT(_JTPCWorkingArea, arrayTable.styleDepth, 23632);
ZT_AT(_JTPCWorkingArea, arrayTable.styleList1Index, 23636);
ZT_AT(_JTPCWorkingArea, arrayTable.styleList2Value, 23648);
ZT_AT(_JTPCWorkingArea, arrayTable.baseVertices, 23652);
ZT_AT(_JTPCWorkingArea, arrayTable.boneDelta, 23664);
ZT_AT(_JTPCWorkingArea, arrayTable.refBlock, 23668);
ZT_AT(_JTPCWorkingArea, signature, 23672);
ZT_AT(_JTPCWorkingArea, arrays, 23680);

// The variable part keeps its arrays at their offsets as far as the first
// array the natural alignment moves (styleList1Value, 2 bytes on).
ZT_AT(_JTPCWorkingArea, arrays.texCoords, 27460);
ZT_AT(_JTPCWorkingArea, arrays.surroundPoints, 29980);
ZT_AT(_JTPCWorkingArea, arrays.surroundWeights, 32700);
ZT_AT(_JTPCWorkingArea, arrays.framePoints, 33244);
ZT_AT(_JTPCWorkingArea, arrays.comicQuads, 33964);
ZT_AT(_JTPCWorkingArea, arrays.comicQuads[1].coords, 34012 + 80);
ZT_AT(_JTPCWorkingArea, arrays.mouthInteriorPoints, 34604);
ZT_AT(_JTPCWorkingArea, arrays.mouthInteriorCoords, 34988);
ZT_AT(_JTPCWorkingArea, arrays.eyeballBCoords, 36572);
ZT_AT(_JTPCWorkingArea, arrays.featureGroups, 36796);
ZT_AT(_JTPCWorkingArea, arrays.channelValues, 37060);
ZT_AT(_JTPCWorkingArea, arrays.baseVertices, 37132);
ZT_AT(_JTPCWorkingArea, arrays.boneDelta, 41344);
ZT_AT(_JTPCWorkingArea, arrays.lidDelta, 45124);
ZT_AT(_JTPCWorkingArea, arrays.faceTargetDelta, 49624);
ZT_AT(_JTPCWorkingArea, arrays.styleDepth, 53836);
ZT_AT(_JTPCWorkingArea, arrays.styleList1Index, 55096);
#endif
