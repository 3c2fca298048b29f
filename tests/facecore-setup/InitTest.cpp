/*
 * Checks the state that setting up a working area leaves behind. A raw block goes through
 * JTPCTFInitWorkingMemory, which lays it out, and then JTPCInit, which fills in the defaults; most
 * tests start from a fixture that holds an area already taken through this. Expected values come
 * from the built-in face model, from literal tables, or from arithmetic repeated here
 * independently of the code under test. Each test owns its area, and the model is shared between
 * them read-only. The last test turns to the per-frame reset and shows byte by byte where its
 * writes stop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "AreaFixture.h"
#include "InitialisedArea.h"
#include "model/JTPCCore.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCFaceModel.h"
#include "setup/JTPCInit.h"
#include "raster/JTPCRaster.h"
#include "model/JTPCRecords.h"
#include "model/JTPCStatus.h"
#include "ZTTestFix.h"

namespace {

// Handed out by const reference, so a test that needs an altered model has to copy it first, as
// the wrong-size test does.
const JTPCFaceModel& Model() { return JTPCGetBuiltInFaceModel(); }

TEST(Init, NullBlockAndNullArea)
{
    // The layout step returns the block pointer, so null comes back as null; the initialisation
    // returns a status and has a code of its own for this case.
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCTFInitWorkingMemory(nullptr), nullptr);
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCInit(nullptr), JTPC_E_NULL_AREA);
}

TEST(Init, FreshBlockBecomesAValidAreaWithStatus101)
{
    FreshArea fresh;
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCTFInitWorkingMemory(fresh.Get()), fresh.Get());
    // Layout alone must not pass the check. The order of calls is therefore fixed: lay out,
    // initialise, and then the area counts as valid.
    EXPECT_EQ(JTPCCheckWorkingArea(fresh.Get()), JTPC_V_BAD_AREA) << "laid out, not yet initialised";
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCInit(fresh.Get()), JTPC_OK);
    EXPECT_EQ(fresh.Get()->status, 101);
    EXPECT_EQ(JTPCCheckWorkingArea(fresh.Get()), JTPC_VALID);
}

TEST(Init, ModelOfTheWrongSizeIsRefusedAndLeavesTheArea)
{
    // A fresh block rather than an initialised one: with the defaults already in place, a refused
    // model that had still been partly written could go unnoticed.
    FreshArea fresh;
    CJTPlayerCoreAPI::JTPCTFInitWorkingMemory(fresh.Get());
    JTPCFaceModel shortModel = Model();
    // One vertex short of the 315 the area holds. The call narrows the view in the local copy; the
    // shared model and its points stay as they are.
    shortModel.defaultVertices = shortModel.defaultVertices.first(314);
    // Taken after the layout step, so the bytes that step wrote do not count as changes made by
    // the refused initialisation.
    std::vector<unsigned char> before(fresh.Bytes(), fresh.Bytes() + fresh.Size());
    EXPECT_EQ(ZT::internal::JTPCInitWithModel(fresh.Get(), shortModel), JTPC_E_STEP);
    EXPECT_EQ(fresh.Get()->status, -103);
    // The refusal is reported in status as well, so its two bytes are carried over into the
    // snapshot. The comparison below then covers the whole block and still tolerates that one
    // change.
    before[offsetof(_JTPCWorkingArea, status)] = fresh.Bytes()[offsetof(_JTPCWorkingArea, status)];
    before[offsetof(_JTPCWorkingArea, status) + 1] = fresh.Bytes()[offsetof(_JTPCWorkingArea, status) + 1];
    EXPECT_TRUE(std::equal(before.begin(), before.end(), fresh.Bytes())) << "only the status was written";
}

TEST(Init, Defaults)
{
    InitialisedArea area;
    // Fatal on failure: after a failed initialisation the long list of comparisons below would add
    // nothing but noise.
    ASSERT_EQ(area.Result(), JTPC_OK);
    const _JTPCWorkingArea& a = *area.Get();
    // The values are widened to int64_t so that fields of different widths and signedness fit one
    // table. Sign extension keeps a narrow -1 equal to -1. The flags value 0x23 has bits 0, 1 and
    // 5 set (1 + 2 + 32), and 0x10000 is 1.0 in 16.16 fixed point.
    const struct {
        const char* name;
        int64_t actual;
        int64_t expected;
    } cases[] = {
        {"status", a.status, 101},
        {"flags: life mode, roll correction, timed", a.flags, 0x23},
        {"intensity", a.intensity, 0x10000},
        {"faceWidth", a.faceWidth, 0},
        {"faceHeight", a.faceHeight, 0},
        {"glDrawing", a.glDrawing, 0},
        {"meshHalfWidth", a.meshHalfWidth, 0},
        {"meshHalfHeight", a.meshHalfHeight, 0},
        {"meshWidth", a.meshWidth, 0},
        {"rollCentreX", a.rollCentreX, 0},
        {"rollCentreY", a.rollCentreY, 0},
        {"rollAngle", a.rollAngle, 0},
        {"largeFace", a.largeFace, 0},
        {"byte after largeFace", a.reserved20969, 0},
        {"sideRotationX", a.sideRotationX, 0},
        {"sideRotationY", a.sideRotationY, 0},
        {"face scale x (never fitted)", a.fitMeasures[2], 0},
        {"face scale y (never fitted)", a.fitMeasures[3], 0},
        {"live values off", a.liveValues.on, 0},
        {"fixedEffectCount", a.fixedEffectCount, 0},
        {"templateIndex0", a.templateIndex0, -1},
        {"templateIndex1", a.templateIndex1, -1},
        {"visemeIndex0", a.visemeIndex0, -1},
        {"visemeIndex1", a.visemeIndex1, -1},
        {"headAxis0", a.headAxis0, 0},
        {"headAxis1", a.headAxis1, 1},
        {"headAxis2", a.headAxis2, 2},
        {"shoulder0", a.shoulder0, 0},
        {"shoulder1", a.shoulder1, 0},
        {"value after savedHSE", a.reserved21090, 0},
        {"comicLevel", a.comicLevel, 255},
        {"meshDepthScale", a.meshDepthScale, 0x10000},
        {"styleList1 count", a.styleList1.count, 315},
        {"styleList2 count", a.styleList2.count, 161},
        {"rasterReady", a.rasterReady, 1},
        {"teethScale x (255 / 255)", a.teethScale[0], 255},
        {"teethScale y", a.teethScale[1], 255},
        {"mouthAdjust roll", a.mouthAdjust[2], 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;

    // An unused slot is not all zero: the effect is 0 but the layer is 1, so clearing the slots
    // with a plain memset would not produce the default.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(a.fixedEffects[k].effect, 0) << "fixed effect " << k;
        EXPECT_EQ(a.fixedEffects[k].layer, 1) << "fixed effect " << k;
    }
    for (int k = 0; k < 4; ++k) EXPECT_EQ(a.eyeball[k], 0) << "eyeball value " << k;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a.mouthAdjust[k], 0) << "mouthAdjust " << k;
    for (int k = 0; k < 6; ++k) EXPECT_EQ(a.faceFrameBase[k], 0) << "faceFrameBase " << k;
    for (int k = 0; k < 8; ++k) EXPECT_EQ(a.modelTextures[k], 0u) << "model texture " << k;
    for (int k = 0; k < 36; ++k) EXPECT_EQ(a.arrays.channelValues[k], 0) << "channel value " << k;
    // Exact comparison is fine for these doubles, because 0.0 and 1.0 are represented without
    // rounding and are stored, not computed.
    EXPECT_EQ(a.headTransform[0], 0.0);
    EXPECT_EQ(a.headTransform[1], 0.0);
    EXPECT_EQ(a.headTransform[2], 1.0);
    EXPECT_EQ(a.headTransform[3], 0.0);
    // Compares four bytes with no terminator, so the field must not be treated as a C string.
    EXPECT_EQ(std::memcmp(a.signature, "JTPC", 4), 0);
    // The area stores its own address. A byte copy to another place would still carry the address
    // of the first block, and the same goes for the part pointers checked below.
    EXPECT_EQ(a.selfPointer, area.Get());

    EXPECT_EQ(a.meshPartTable[0], &a.faceMesh);
    EXPECT_EQ(a.meshPartTable[9], &a.frameMesh);
    // Both addresses are viewed as byte pointers so the containment can be tested with plain
    // offsets. The null check comes before the marker is read through rasterState. The upper bound
    // is strict, so at least one byte of the context has to remain behind the mesh.
    const auto* context = reinterpret_cast<const unsigned char*>(&a.rasterContext);
    const auto* mesh = reinterpret_cast<const unsigned char*>(a.rasterState);
    ASSERT_NE(a.rasterState, nullptr);
    EXPECT_GE(mesh, context);
    EXPECT_LT(mesh + sizeof(JTPCRasterMesh), context + sizeof a.rasterContext) << "the mesh lives in the context";
    EXPECT_EQ(a.rasterState->marker, 1u);
}

// The life template the morph applies when life mode is on and no life
// collection exists: a real two-channel list of the core, no weight, every
// bone at rest.
TEST(Init, LifeTemplateIsNeutral)
{
    InitialisedArea area;
    const _JTPCExpressionTemplate& life = area->lifeDefaultTemplate;
    ASSERT_EQ(life.channelCount, 2);
    // Fatal, together with the count before it, because the lines below read two channels through
    // this pointer.
    ASSERT_NE(life.channels, nullptr);
    EXPECT_EQ(life.channels[0].type, 5) << "the morph-target channel";
    EXPECT_EQ(life.channels[1].type, 6) << "the bone channel";
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(life.channels[k].target, 0);
        EXPECT_EQ(life.channels[k].value, 0);
    }
    for (int k = 0; k < 36; ++k) EXPECT_EQ(life.targetWeights[k], 0) << "target " << k;
    // Rest for a bone is 127, not 0, while the target weights rest at 0. Zeroing the template
    // would therefore leave the bones displaced.
    for (int k = 0; k < 12; ++k) EXPECT_EQ(life.boneValues[k], 127) << "bone value " << k;
    // The list has to lie before the first byte of the area or at or after its end. The area holds
    // a pointer to it and no copy, so nothing may write through that pointer to change one area's
    // template.
    const auto* p = reinterpret_cast<const unsigned char*>(life.channels);
    EXPECT_TRUE(p < area.Bytes() || p >= area.Bytes() + area.Size()) << "constant data, not the area";
}

TEST(Init, MeshPartsTakeTheirCountsAndArrays)
{
    InitialisedArea area;
    _JTPCWorkingArea* a = area.Get();
    _JTPCAreaArrays& arrays = a->arrays;
    // The part is held by reference, so the rows look at the area's own parts and not at copies.
    // pointArray is untyped because it is compared as an address and never read.
    const struct {
        const char* name;
        const _JTPCMeshPart& part;
        int points, triangles;
        const void* pointArray;
        bool triangleList;
    } cases[] = {
        {"quadPart", a->quadPart, 4, 2, arrays.comicQuads[5].points, true},
        {"faceMesh", a->faceMesh, 315, 508, arrays.vertices, true},
        {"surroundMesh", a->surroundMesh, 136, 203, arrays.surroundPoints, true},
        {"mouthStripA", a->mouthStripA, 18, 16, arrays.mouthStripAPoints, true},
        {"mouthStripB", a->mouthStripB, 18, 16, arrays.mouthStripBPoints, true},
        {"eyeballA", a->eyeballA, 28, 26, arrays.eyeballAPoints, true},
        {"eyeballB", a->eyeballB, 28, 26, arrays.eyeballBPoints, true},
        {"frameMesh", a->frameMesh, 36, 36, arrays.framePoints, true},
        {"lashA", a->lashA, 30, 28, arrays.lashAPoints, false},
        {"lashB", a->lashB, 30, 28, arrays.lashBPoints, false},
        {"outerMesh", a->outerMesh, 151, 212, arrays.outerPoints, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.part.pointCount, c.points) << c.name;
        EXPECT_EQ(c.part.triangleCount, c.triangles) << c.name;
        EXPECT_EQ(c.part.points, c.pointArray) << c.name;
        // Reduces the pointer to present or absent. lashA and lashB must have a null triangle list
        // although their triangle count is 28, so code that walks the parts cannot take a nonzero
        // count as proof of a list.
        EXPECT_EQ(c.part.triangles != nullptr, c.triangleList) << c.name;
    }
    // Points and coordinates of quadPart must come from the same quad, number 5; a mismatch would
    // pair one quad's corners with another's texture.
    EXPECT_EQ(a->quadPart.coords, arrays.comicQuads[5].coords);
    EXPECT_EQ(a->faceMesh.coords, arrays.texCoords);
    EXPECT_EQ(a->faceMesh.extra, arrays.featureGroups);
    EXPECT_EQ(a->surroundMesh.coords, arrays.surroundCoords);
    EXPECT_EQ(a->eyeballA.coords, arrays.eyeballACoords);
    EXPECT_EQ(a->eyeballB.coords, arrays.eyeballBCoords);
    EXPECT_EQ(a->frameMesh.coords, arrays.frameCoords);
    // The teeth and the outer mesh are textured by constant tables.
    for (const _JTPCMeshPart* part : {&a->mouthStripA, &a->mouthStripB, &a->outerMesh}) {
        const auto* p = reinterpret_cast<const unsigned char*>(part->coords);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p < area.Bytes() || p >= area.Bytes() + area.Size());
    }
    // faceMesh carries the feature groups in extra. In these parts the pointer has to be written
    // as null explicitly, since a fresh block does not arrive zeroed.
    for (const _JTPCMeshPart* part : {&a->quadPart, &a->surroundMesh, &a->mouthStripA, &a->eyeballA, &a->outerMesh}) {
        EXPECT_EQ(part->extra, nullptr);
    }
}

TEST(Init, PointSetsAreTheModelAtRest)
{
    InitialisedArea area;
    const JTPCFaceModel& m = Model();
    const _JTPCAreaArrays& a = area->arrays;
    // The area and the model use different point types, so the coordinates are compared one by
    // one.
    const auto same = [](const _JTPCPoint3& p, const JTPCModelPoint& q) {
        return p.x == q.x && p.y == q.y && p.z == q.z;
    };
    // Two separate arrays receive the same points. Both are checked because changing one later
    // must not alter the other.
    for (int i = 0; i < 315; ++i) {
        EXPECT_TRUE(same(a.vertices[i], m.defaultVertices[i])) << "vertex " << i;
        EXPECT_TRUE(same(a.baseVertices[i], m.defaultVertices[i])) << "rest vertex " << i;
    }
    for (int i = 0; i < 136; ++i) EXPECT_TRUE(same(a.surroundPoints[i], m.defaultSurround[i])) << "surround " << i;
    // Strip A takes the lower teeth and strip B the upper. The strip names do not say so, and both
    // have 18 points, so swapping them would break nothing but these comparisons.
    for (int i = 0; i < 18; ++i) {
        EXPECT_TRUE(same(a.mouthStripAPoints[i], m.defaultTeethLower[i])) << "lower teeth " << i;
        EXPECT_TRUE(same(a.mouthStripBPoints[i], m.defaultTeethUpper[i])) << "upper teeth " << i;
    }
    // All corners of a quad start at the same x and y, so an unset quad covers no surface. z is
    // left unchecked.
    for (const _JTPCComicQuad& quad : a.comicQuads) {
        for (const _JTPCPoint3& p : quad.points) {
            EXPECT_EQ(p.x, FixTrunc(-256));
            EXPECT_EQ(p.y, FixTrunc(256));
        }
    }
    // Group 8 has as many entries as the face has vertices; the others are subsets. The index
    // pointers must equal the model's own, meaning the lists are shared and not copied, so the
    // model has to outlive the area.
    const int counts[11] = {12, 12, 28, 28, 44, 28, 7, 7, 315, 4, 14};
    for (int g = 0; g < 11; ++g) {
        EXPECT_EQ(a.featureGroups[g].count, counts[g]) << "group " << g;
        EXPECT_EQ(a.featureGroups[g].indices, m.featureGroups[g].data()) << "group " << g;
    }
    // The deformation layers start without displacement.
    for (int i = 0; i < 315; ++i) {
        // The OR of the three coordinates is 0 exactly when all three are 0, negative values
        // included. A sum would not do: 5 and -5 would cancel.
        EXPECT_EQ(a.faceTargetDelta[i].x | a.faceTargetDelta[i].y | a.faceTargetDelta[i].z, 0) << i;
        EXPECT_EQ(a.boneDelta[i].x | a.boneDelta[i].y | a.boneDelta[i].z, 0) << i;
    }
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(a.mouthStripADelta[i].x | a.mouthStripADelta[i].y | a.mouthStripADelta[i].z, 0) << i;
        EXPECT_EQ(a.mouthStripBDelta[i].x | a.mouthStripBDelta[i].y | a.mouthStripBDelta[i].z, 0) << i;
    }
}

// Each box, worked out here from the model's vertices: centre (max + min) / 2
// and half extents (max - min) / 2, both truncated toward zero.
TEST(Init, GroupBoxesBoundTheTemplateOverEachGroup)
{
    InitialisedArea area;
    const JTPCFaceModel& m = Model();
    for (int g = 0; g < 11; ++g) {
        // The extremes start inverted, so the first vertex replaces both. The 64-bit type keeps
        // max + min in range: 20000.0 is 1310720000 in 16.16, and twice that is beyond a signed
        // 32-bit integer.
        int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
        for (uint16_t v : m.featureGroups[g]) {
            minX = std::min<int64_t>(minX, m.defaultVertices[v].x);
            maxX = std::max<int64_t>(maxX, m.defaultVertices[v].x);
            minY = std::min<int64_t>(minY, m.defaultVertices[v].y);
            maxY = std::max<int64_t>(maxY, m.defaultVertices[v].y);
        }
        const _JTPCFeatureGroup& box = area->arrays.featureGroups[g];
        // Integer division in C++ drops the fraction toward zero. With max 2 and min -5 the centre
        // is -3 / 2 = -1 and the half extent 7 / 2 = 3, whereas an arithmetic shift would give -2
        // for the centre.
        EXPECT_EQ(box.centreX, (maxX + minX) / 2) << "group " << g;
        EXPECT_EQ(box.centreY, (maxY + minY) / 2) << "group " << g;
        EXPECT_EQ(box.halfWidth, (maxX - minX) / 2) << "group " << g;
        EXPECT_EQ(box.halfHeight, (maxY - minY) / 2) << "group " << g;
        // A span of 0 or 1 raw units would both halve to 0, so each group must be at least two
        // units wide.
        EXPECT_GT(box.halfWidth, 0) << "group " << g;
    }
}

TEST(Init, SurroundWeights)
{
    InitialisedArea area;
    // Starts at zero, so points named in neither table are checked as well: 38 full and 29 graded
    // weights leave 69 of the 136 that must be 0.
    std::vector<ZTFixed> expected(136, 0);
    const int full[38] = {4,   97,  100, 99,  10,  103, 102, 5,   110, 111, 11,  108, 105, 6,   107, 23,  33,  24,  32,
                          7,   106, 118, 101, 109, 120, 8,   117, 122, 12,  125, 123, 9,   116, 115, 13,  113, 112, 124};
    for (int p : full) expected[p] = 65536;
    const struct {
        int point;
        ZTFixed weight;
    } graded[] = {{25, 13107},  {16, 19661},  {119, 32768}, {27, 45875},  {19, 58982}, {34, 58982},
                  {30, 58982},  {18, 58982},  {121, 58982}, {114, 58982}, {17, 58982}, {104, 58982},
                  {31, 58982},  {98, 58982},  {14, 58982},  {39, 58982},  {37, 58982}, {38, 58982},
                  {21, 58982},  {36, 58982},  {35, 58982},  {20, 58982},  {29, 58982}, {26, 58982},
                  {22, 58982},  {40, 45875},  {28, 32768},  {15, 19661},  {41, 13107}};
    // The graded weights are fractions of 65536 rounded to nearest. 0.3 gives 19660.8 and is
    // stored as 19661, 0.2 gives 13107.2 and is stored as 13107; truncation would miss the first.
    // In table order they climb from 0.2 to 0.9 and fall back to 0.2.
    for (const auto& g : graded) expected[g.point] = g.weight;
    for (int i = 0; i < 136; ++i) EXPECT_EQ(area->arrays.surroundWeights[i], expected[i]) << "surround point " << i;
}

// Shared by the three stages of the next test; the text in when tells which stage failed. It
// checks where the lists point before what the arrays hold, since right values behind a wrong
// pointer would still be a fault for whoever reads through the list.
void ExpectBuiltInStyle(const _JTPCWorkingArea* a, const char* when)
{
    const JTPCFaceModel& m = Model();
    const _JTPCAreaArrays& arrays = a->arrays;
    EXPECT_EQ(a->styleList1.values, arrays.styleList1Value) << when;
    EXPECT_EQ(a->styleList1.indices, arrays.styleList1Index) << when;
    EXPECT_EQ(a->styleList1.count, 315) << when;
    EXPECT_EQ(a->styleList2.values, arrays.styleList2Value) << when;
    EXPECT_EQ(a->styleList2.indices, arrays.styleList2Index) << when;
    EXPECT_EQ(a->styleList2.count, 161) << when;
    for (int i = 0; i < 315; ++i) {
        EXPECT_EQ(arrays.styleDepth[i], m.styleDepth[i]) << when << ", depth " << i;
        EXPECT_EQ(arrays.styleList1Index[i], m.styleList1[i].index) << when << ", list 1 entry " << i;
        EXPECT_EQ(arrays.styleList1Value[i], m.styleList1[i].weight) << when << ", list 1 entry " << i;
    }
    for (int i = 0; i < 161; ++i) {
        EXPECT_EQ(arrays.styleList2Index[i], m.styleList2[i].index) << when << ", list 2 entry " << i;
        EXPECT_EQ(arrays.styleList2Value[i], m.styleList2[i].weight) << when << ", list 2 entry " << i;
    }
    // The profile is two halves of 30 with table B first and table A second, and takes just the z
    // of each entry.
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(arrays.styleProfile[i], m.lashTableB[i].z) << when << ", profile " << i;
        EXPECT_EQ(arrays.styleProfile[30 + i], m.lashTableA[i].z) << when << ", profile " << 30 + i;
    }
}

// The default style is written only into the area's own arrays, whatever the
// list pointers held: the 0xFF fill, a constant list, another block.
TEST(Init, MeshStyleIsTheBuiltInOneInTheAreasOwnArrays)
{
    InitialisedArea area;
    ExpectBuiltInStyle(area.Get(), "after the first initialisation");

    // Const arrays of 4 entries. Writing the default style through the old list pointers would hit
    // constant data and run far past its end, so SetDefaultMeshStyle has to reset the pointers
    // first.
    static const uint16_t constantIndices[4] = {};
    static const ZTFixed constantValues[4] = {};
    // The list type has non-const pointers, hence the casts; the test itself never writes through
    // them.
    area->styleList1 = {const_cast<ZTFixed*>(constantValues), const_cast<uint16_t*>(constantIndices), 4, 0};
    // A pointer of all ones is not null, so a null check in the code would not filter it out.
    std::memset(&area->styleList2, 0xFF, sizeof area->styleList2);
    // 2.5 in 16.16, chosen to differ from the default 0x10000 so that an unwanted reset would
    // show.
    area->meshDepthScale = 0x28000;
    CJTPlayerCoreAPI::SetDefaultMeshStyle(area.Get());
    ExpectBuiltInStyle(area.Get(), "after SetDefaultMeshStyle");
    EXPECT_EQ(area->meshDepthScale, 0x28000) << "the player's depth scale stays";

    std::memset(&area->styleList1, 0xFF, sizeof area->styleList1);
    area->styleList2 = area->styleList1;
    ASSERT_EQ(CJTPlayerCoreAPI::JTPCInit(area.Get()), JTPC_OK);
    ExpectBuiltInStyle(area.Get(), "after a second initialisation");
    // Here the two calls differ: the full initialisation puts the depth scale back to 1.0, while
    // SetDefaultMeshStyle leaves it alone.
    EXPECT_EQ(area->meshDepthScale, 0x10000);
}

// Worked out here from the diamond |u - 0.5| + |v - 0.5| = 0.5, in single
// precision and rounded half up.
TEST(Init, MouthInteriorCoordinatesLieOnTheDiamond)
{
    InitialisedArea area;
    // Adding 0.5 before the truncating cast rounds half up for values that the clamp has made
    // non-negative. Steps of 1/16 are exact in a float: 1/16 gives 4096 and 1.0 gives 65536.
    const auto fix = [](float v) {
        v = std::clamp(v, 0.0f, 1.0f);
        return static_cast<ZTFixed>(v * 65536.0f + 0.5f);
    };
    std::vector<std::pair<float, float>> pairs = {{0.0f, 0.5f}};
    // Each column adds the point with the larger v first, then its mirror below the centre line.
    // At k = 12, u is 0.75 and v is 0.75 and 0.25, each 0.25 from the centre in both directions.
    // Column k fills entries 2k - 1 and 2k, and both branches agree at k = 8.
    for (int k = 1; k <= 15; ++k) {
        const float u = static_cast<float>(k) / 16.0f;
        if (k <= 8) {
            pairs.push_back({u, 0.5f + u});
            pairs.push_back({u, 0.5f - u});
        } else {
            pairs.push_back({u, 1.5f - u});
            pairs.push_back({u, u - 0.5f});
        }
    }
    pairs.push_back({1.0f, 0.5f});
    // The two single corners plus 15 pairs. The check is fatal because the loop below indexes 32
    // entries.
    ASSERT_EQ(pairs.size(), 32u);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(area->arrays.mouthInteriorCoords[i].u, fix(pairs[i].first)) << "pair " << i;
        EXPECT_EQ(area->arrays.mouthInteriorCoords[i].v, fix(pairs[i].second)) << "pair " << i;
    }
    // Entries 15 and 16 are column 8, the top and bottom tips, where v reaches the ends of its
    // range.
    EXPECT_EQ(area->arrays.mouthInteriorCoords[15].v, 65536);
    EXPECT_EQ(area->arrays.mouthInteriorCoords[16].v, 0);
}

// Run again, the initialisation restores every byte it wrote the first time,
// whatever a fitting or a frame left there.
TEST(Init, SecondInitialisationRestoresEveryDefault)
{
    InitialisedArea area;
    _JTPCWorkingArea* a = area.Get();
    // A snapshot of the whole area, padding included, so the comparison at the end needs no list
    // of fields.
    const std::vector<unsigned char> first(area.Bytes(), area.Bytes() + area.Size());

    // From here on the area is damaged field by field. Damage belongs only in places the
    // initialisation writes; a change anywhere else would survive the second run and fail the
    // test. A field left undamaged here is not shown to be restored.
    for (_JTPCPoint3& p : a->arrays.vertices) p = {1, 2, 3};
    for (_JTPCPoint3& p : a->arrays.surroundPoints) p = {4, 5, 6};
    for (_JTPCPoint3& p : a->arrays.mouthStripAPoints) p = {7, 8, 9};
    for (_JTPCPoint3& p : a->arrays.baseVertices) p = {7, 8, 9};
    for (_JTPCPoint3& p : a->arrays.boneDelta) p = {7, 8, 9};
    a->arrays.featureGroups[3].halfWidth = 77;
    a->faceWidth = 400;
    a->faceHeight = 300;
    a->meshHalfWidth = a->meshHeight = FixTrunc(256);
    a->flags = 0x40;
    a->status = 201;
    a->fitMeasures[2] = FixTrunc(0.7);
    a->fitMeasures[6] = FixTrunc(-3);
    for (uint32_t& t : a->modelTextures) t = 9;
    a->teethScale[0] = 100;
    a->mouthAdjust[2] = 5;
    a->headAxis1 = 99;
    a->headerValues[4] = 1234;
    a->eyeballFrame[0] = 1234;
    a->lifeDefaultTemplate.channelCount = 0xFFFF;
    a->lifeDefaultTemplate.boneValues[3] = 0;
    a->intensity = 3;
    a->styleList1.count = 3;
    a->arrays.styleDepth[5] = 1;
    a->arrays.mouthInteriorCoords[3].u = 1;
    a->arrays.surroundWeights[4] = 7;
    a->faceMesh.pointCount = 1;
    a->meshPartTable[4] = nullptr;
    a->rasterReady = -4;
    // The second run must set the raster pointer up again without reading through the old one, and
    // rebuild a context whose first 200 bytes are junk.
    a->rasterState = nullptr;
    std::memset(&a->rasterContext, 0x5A, 200);

    // The signature and the self pointer were not damaged above, so this shows recovery of an area
    // that was already laid out, not of an arbitrary block.
    ASSERT_EQ(CJTPlayerCoreAPI::JTPCInit(a), JTPC_OK);
    // Counting gives a single failure with the number of wrong bytes instead of one message per
    // byte.
    size_t differing = 0;
    for (size_t i = 0; i < area.Size(); ++i) {
        if (area.Bytes()[i] != first[i]) ++differing;
    }
    EXPECT_EQ(differing, 0u);
}

// A byte range inside the area, used to mark what the per-frame reset may write.
struct FieldBytes {
    size_t offset;
    size_t bytes;
};

// sizeof on a qualified member name needs no object, and for an array field it yields the size of
// the whole array, so one entry covers all its elements.
#define FIELD(name) FieldBytes{offsetof(_JTPCWorkingArea, name), sizeof(_JTPCWorkingArea::name)}

// The per-frame reset writes its fields and nothing else: every other byte of
// the area, however it was set, stays.
TEST(InitializeHSEData, ResetsExactlyThePerFrameFields)
{
    InitialisedArea area;
    _JTPCWorkingArea* a = area.Get();
    // The fills below add an odd multiple of the offset, so neighbouring bytes always differ. A
    // field of two or more bytes can then be neither all 0x00 nor all 0xFF, and one that the reset
    // skipped cannot pass as 0 or -1 by chance.
    unsigned char* bytes = area.Bytes();
    // Junk everywhere in the fixed part past the raster context, except the
    // pointers the test still reads through.
    for (size_t i = offsetof(_JTPCWorkingArea, channelSum0); i < offsetof(_JTPCWorkingArea, quadPart); ++i)
        bytes[i] = static_cast<unsigned char>(0x11 + i);
    for (size_t i = offsetof(_JTPCWorkingArea, modelTextures); i < offsetof(_JTPCWorkingArea, lifeDefaultTemplate);
         ++i)
        bytes[i] = static_cast<unsigned char>(0x37 + 3 * i);
    for (size_t i = offsetof(_JTPCWorkingArea, glDrawing); i < offsetof(_JTPCWorkingArea, comicSlots); ++i)
        bytes[i] = static_cast<unsigned char>(0x5D + 7 * i);
    for (size_t i = offsetof(_JTPCWorkingArea, unused23108); i < offsetof(_JTPCWorkingArea, styleList1); ++i)
        bytes[i] = static_cast<unsigned char>(0x29 + 5 * i);
    // Taken after the junk is in place and before the reset, so any difference comes from the
    // reset alone.
    const std::vector<unsigned char> before(bytes, bytes + area.Size());

    CJTPlayerCoreAPI::JTPCInitializeHSEData(a);

    // All three axes become 0 here, unlike after JTPCInit, which leaves 0, 1 and 2 in them.
    EXPECT_EQ(a->headAxis0, 0);
    EXPECT_EQ(a->headAxis1, 0);
    EXPECT_EQ(a->headAxis2, 0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a->headMoveLive[k], 0) << k;
    EXPECT_EQ(a->shoulder0, 0);
    EXPECT_EQ(a->shoulder1, 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(a->eyeball[k], 0) << k;
    for (int k = 0; k < 9; ++k) EXPECT_EQ(a->savedHSE[k], 0) << k;
    for (ZTFixed v : {a->exprValue0, a->exprValue1, a->exprValue2, a->exprValue3, a->visemeValue0, a->visemeValue1})
        EXPECT_EQ(v, 0);
    // The index fields reset to -1 while the values beside them reset to 0, so clearing the whole
    // range with zeros would be wrong.
    for (int16_t i : {a->templateIndex0, a->templateIndex1, a->lifeTemplateIndex0, a->lifeTemplateIndex1,
                      a->visemeIndex0, a->visemeIndex1})
        EXPECT_EQ(i, -1);
    EXPECT_EQ(a->headTransform[0], 0.0);
    EXPECT_EQ(a->headTransform[1], 0.0);
    EXPECT_EQ(a->headTransform[2], 1.0) << "exactly 1.0";
    EXPECT_EQ(a->headTransform[3], 0.0);
    EXPECT_EQ(a->channelSum0, 0);
    EXPECT_EQ(a->channelSum1, 0);
    EXPECT_EQ(a->animationStrength, 255) << "full strength until the frame's preparation sets its own";

    // Has to match the writes of the reset exactly. A field newly added to the reset must be
    // listed here too, or its bytes count as stray changes below.
    const FieldBytes reset[] = {
        FIELD(channelSum0), FIELD(channelSum1), FIELD(exprValue0), FIELD(exprValue1), FIELD(exprValue2),
        FIELD(exprValue3), FIELD(visemeValue0), FIELD(visemeValue1), FIELD(templateIndex0), FIELD(templateIndex1),
        FIELD(lifeTemplateIndex0), FIELD(lifeTemplateIndex1), FIELD(visemeIndex0), FIELD(visemeIndex1),
        FIELD(headAxis0), FIELD(headAxis1), FIELD(headAxis2), FIELD(headMoveLive), FIELD(shoulder0),
        FIELD(shoulder1), FIELD(eyeball), FIELD(savedHSE), FIELD(headTransform), FIELD(animationStrength),
    };
    // One flag per byte of the area. Marking ranges by offset keeps the check independent of field
    // order and of gaps between fields.
    std::vector<bool> written(area.Size(), false);
    for (const FieldBytes& f : reset) std::fill_n(written.begin() + static_cast<ptrdiff_t>(f.offset), f.bytes, true);
    size_t changed = 0;
    for (size_t i = 0; i < area.Size(); ++i) {
        // Padding and unlisted fields count too. A stray write that happens to store the value
        // already there goes unseen, which is why the fixed part was filled with varied junk
        // first.
        if (!written[i] && bytes[i] != before[i]) ++changed;
    }
    EXPECT_EQ(changed, 0u) << "intensity, flags, shoulderExtra and the rest stay";
}

#undef FIELD

}  // namespace
