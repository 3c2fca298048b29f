// The derived point sets, checked on a hand-placed face: the built-in model
// at rest, scaled and moved as a fitting places it on a 400 x 300 picture,
// with a type-3 record holding the pixels of its vertices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "InitialisedArea.h"
#include "model/JTPCCore.h"
#include "model/JTPCCoreAPI.h"
#include "fit/JTPCDerived.h"
#include "model/JTPCFaceModel.h"
#include "model/JTPCMeshSpace.h"
#include "model/JTPCRecords.h"
#include "morph/JTPCTransform.h"
#include "ZTTestFix.h"

namespace {

using ZT::internal::MeshXFromPixel;
using ZT::internal::MeshYFromPixel;
using ZT::internal::PixelXFromMesh;
using ZT::internal::PixelYFromMesh;

const JTPCFaceModel& Model() { return JTPCGetBuiltInFaceModel(); }

bool Same(const _JTPCPoint3& p, const _JTPCPoint3& q) { return p.x == q.x && p.y == q.y && p.z == q.z; }

// The 38 pins (face vertex, surround point).
constexpr int kPins[38][2] = {
    {17, 4},   {235, 97},  {81, 100},  {82, 99},   {39, 10},  {95, 103},  {93, 102},  {19, 5},
    {131, 110}, {134, 111}, {40, 11},  {130, 108}, {103, 105}, {20, 6},   {129, 107}, {115, 23},
    {43, 33},  {128, 24},  {132, 32},  {18, 7},    {244, 106}, {239, 118}, {44, 101}, {228, 109},
    {240, 120}, {22, 8},   {218, 117}, {241, 122}, {42, 12},  {245, 125}, {242, 123}, {21, 9},
    {209, 116}, {210, 115}, {41, 13},  {196, 113}, {197, 112}, {243, 124}};

class PlacedFace : public ::testing::Test {
protected:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 300;

    void SetUp() override
    {
        ASSERT_EQ(area.Result(), 0);
        _JTPCWorkingArea* a = area.Get();
        a->faceWidth = kWidth;
        a->faceHeight = kHeight;
        a->meshHalfWidth = a->meshHalfHeight = FixTrunc(256);
        a->meshWidth = a->meshHeight = FixTrunc(512);
        // As fitting places the template: the whole face scaled about its
        // centre, then moved.
        ZTFixed* m = a->fitMeasures;
        m[0] = a->arrays.featureGroups[8].centreX;
        m[1] = a->arrays.featureGroups[8].centreY;
        m[2] = FixTrunc(0.625);
        m[3] = FixTrunc(0.75);
        m[4] = FixTrunc(12);
        m[5] = FixTrunc(8);
        JTPCScaleGroup(a, 8, m[2], m[3]);
        JTPCMoveGroup(a, 8, m[4], -m[5], 0);
        m[6] = a->arrays.featureGroups[4].centreX;
        m[7] = a->arrays.featureGroups[4].centreY;
        m[8] = ZTDoubleToFix(0.85);
        m[9] = ZTDoubleToFix(0.87);
        m[10] = FixTrunc(1);
        m[11] = FixTrunc(-0.5);

        CJTPlayerCoreAPI::JTPCTFInitCtlPts(&record);
        record.type = 3;
        for (int i = 0; i < 315; ++i) {
            record.points[i] = {PixelXFromMesh(a->arrays.vertices[i].x, kWidth),
                                PixelYFromMesh(a->arrays.vertices[i].y, kHeight)};
        }
    }

    ZTFixed HalfWidth() const { return (area->arrays.vertices[21].x - area->arrays.vertices[19].x) / 2; }

    InitialisedArea area;
    _JTPCControlPoint record{};
};

TEST_F(PlacedFace, TextureCoordinatesMapTheMeshSquareOntoTheTexture)
{
    const struct {
        double x, y, u, v;
    } cases[] = {
        {-256, 256, 0, 0}, {256, -256, 1, 1}, {0, 0, 0.5, 0.5}, {128, -128, 0.75, 0.75}, {-64, 192, 0.375, 0.125},
    };
    const int n = sizeof cases / sizeof cases[0];
    for (int k = 0; k < n; ++k) {
        area->arrays.vertices[k] = {FixTrunc(cases[k].x), FixTrunc(cases[k].y), 0};
        area->arrays.surroundPoints[130 + k] = {FixTrunc(cases[k].x), FixTrunc(cases[k].y), 0};
    }
    JTPCCalcTexCoords(area.Get());
    for (int k = 0; k < n; ++k) {
        EXPECT_EQ(area->arrays.texCoords[k].u, FixTrunc(cases[k].u)) << k;
        EXPECT_EQ(area->arrays.texCoords[k].v, FixTrunc(cases[k].v)) << k;
        EXPECT_EQ(area->arrays.surroundCoords[130 + k].u, FixTrunc(cases[k].u)) << k;
        EXPECT_EQ(area->arrays.surroundCoords[130 + k].v, FixTrunc(cases[k].v)) << k;
    }
}

TEST_F(PlacedFace, EachPinnedSurroundPointEqualsItsFaceVertex)
{
    JTPCPinSurround(area.Get());
    for (const auto& pin : kPins) {
        EXPECT_TRUE(Same(area->arrays.surroundPoints[pin[1]], area->arrays.vertices[pin[0]]))
            << "surround point " << pin[1];
    }
    JTPCFitSurround(area.Get(), &record, 0);
    for (const auto& pin : kPins) {
        EXPECT_TRUE(Same(area->arrays.surroundPoints[pin[1]], area->arrays.vertices[pin[0]]))
            << "after fitting the surround, point " << pin[1];
    }
}

// A record fitted for the first time gets the defaults placed like the face,
// a normalised header, and the surround in its triples.
TEST_F(PlacedFace, FirstSurroundFittingFillsTheRecord)
{
    record.header[0][2] = 0;     // eyeball A: a size of 0 sets both sizes
    record.header[1][2] = 200;   // eyeball B: kept
    record.header[1][3] = 180;
    for (int g = 2; g <= 5; ++g) record.header[g][0] = record.header[g][1] = record.header[g][2] = 7;
    record.header[6][0] = 9;     // the teeth group is the host's
    ASSERT_EQ(record.surroundSet, 0);
    JTPCFitSurround(area.Get(), &record, 1);
    EXPECT_EQ(record.surroundSet, 1);
    EXPECT_EQ(record.header[0][2], 255);
    EXPECT_EQ(record.header[0][3], 255);
    EXPECT_EQ(record.header[1][2], 200);
    EXPECT_EQ(record.header[1][3], 180);
    for (int g = 2; g <= 5; ++g) {
        EXPECT_EQ(record.header[g][0], 0) << "group " << g + 1;
        EXPECT_EQ(record.header[g][1], 0) << "group " << g + 1;
        EXPECT_EQ(record.header[g][2], 255) << "group " << g + 1;
        EXPECT_EQ(record.header[g][3], 255) << "group " << g + 1;
    }
    EXPECT_EQ(record.header[6][0], 9);

    // The four reference points: model corners, placed as the face was.
    const ZTFixed* m = area->fitMeasures;
    const ZTFixed half = HalfWidth();
    for (int i = 0; i < 4; ++i) {
        const JTPCModelPoint& d = Model().defaultSurround[i];
        const ZTFixed x = m[0] + ZTFixMul(d.x - m[0], m[2]) + m[4];
        const ZTFixed y = m[1] + ZTFixMul(d.y - m[1], m[3]) - m[5];
        const _JTPCPoint3& s = area->arrays.surroundPoints[i];
        EXPECT_EQ(s.x, x) << "reference point " << i;
        EXPECT_EQ(s.y, y) << "reference point " << i;
        EXPECT_EQ(s.z, ZTFixMul(half, d.z)) << "reference point " << i;
    }
    for (int i = 0; i < 136; ++i) {
        const _JTPCPoint3& s = area->arrays.surroundPoints[i];
        EXPECT_EQ(record.surround[i].x, PixelXFromMesh(s.x, kWidth)) << i;
        EXPECT_EQ(record.surround[i].y, PixelYFromMesh(s.y, kHeight)) << i;
        EXPECT_EQ(record.surround[i].z, s.z) << i;
    }
    EXPECT_EQ(record.extraPointA.x, record.surround[66].x);
    EXPECT_EQ(record.extraPointA.y, record.surround[66].y);
    EXPECT_EQ(record.extraPointB.x, record.surround[73].x);
    EXPECT_EQ(record.extraPointB.y, record.surround[73].y);
}

// A second fitting takes surround points 0 to 22 from the record: the
// reference points stay where the first fitting put them (but for the
// rounding of the pixel round trip), and with useRecord points 14 to 22 are
// the record's too instead of being constructed.
TEST_F(PlacedFace, SecondSurroundFittingTakesTheRecordsPoints)
{
    JTPCFitSurround(area.Get(), &record, 0);
    const std::vector<_JTPCPoint3> first(area->arrays.surroundPoints, area->arrays.surroundPoints + 136);
    for (_JTPCPoint3& p : area->arrays.surroundPoints) p = {0, 0, 0};
    // Move record triple 20 (not pinned) to show where it is taken from.
    record.surround[20].x += FixTrunc(3);
    JTPCFitSurround(area.Get(), &record, 1);
    // A trip through pixels rounds the share of the picture to 1/65,536: at
    // most 512 raw units of mesh.
    for (int i = 0; i < 4; ++i) {
        EXPECT_LE(std::abs(area->arrays.surroundPoints[i].x - first[i].x), 520) << "reference point " << i;
        EXPECT_LE(std::abs(area->arrays.surroundPoints[i].y - first[i].y), 520) << "reference point " << i;
    }
    EXPECT_EQ(area->arrays.surroundPoints[20].x, MeshXFromPixel(record.surround[20].x, kWidth));
    EXPECT_EQ(area->arrays.surroundPoints[20].y, MeshYFromPixel(record.surround[20].y, kHeight));
    for (const auto& pin : kPins) {
        EXPECT_TRUE(Same(area->arrays.surroundPoints[pin[1]], area->arrays.vertices[pin[0]])) << pin[1];
    }
    // Without useRecord, point 20 is constructed again from its anchors.
    JTPCFitSurround(area.Get(), &record, 0);
    EXPECT_LE(std::abs(area->arrays.surroundPoints[20].x - first[20].x), FixTrunc(0.05));
}

TEST_F(PlacedFace, SurroundFromTheRecordConvertsEveryTriple)
{
    for (int i = 0; i < 136; ++i) record.surround[i] = {FixTrunc(i), FixTrunc(300 - i), FixTrunc(i / 2)};
    JTPCSurroundFromRecord(area.Get(), &record);
    for (int i = 0; i < 136; ++i) {
        const _JTPCPoint3& s = area->arrays.surroundPoints[i];
        EXPECT_EQ(s.x, MeshXFromPixel(FixTrunc(i), kWidth)) << i;
        EXPECT_EQ(s.y, MeshYFromPixel(FixTrunc(300 - i), kHeight)) << i;
        EXPECT_EQ(s.z, FixTrunc(i / 2)) << i;
    }
}

TEST_F(PlacedFace, FrameMeshStartsAtTheHighestCandidate)
{
    _JTPCPoint3* s = area->arrays.surroundPoints;
    for (int i = 0; i < 136; ++i) s[i] = {FixTrunc(i), FixTrunc(-i), FixTrunc(i % 3)};
    const struct {
        const char* name;
        double y74, y69, y79, y78;
        int first[4];
        int chainOfFirst[7];
    } cases[] = {
        {"79 highest", 1, 2, 9, 3, {79, 78, 74, 69}, {72, 71, 70, 67, 75, 75, 75}},
        {"74 highest", 9, 2, 1, 3, {74, 69, 79, 78}, {79, 78, 77, 76, 96, 88, 87}},
        {"a tie goes to the first", 5, 5, 1, 5, {74, 69, 79, 78}, {79, 78, 77, 76, 96, 88, 87}},
        {"78 highest", 1, 2, 3, 4, {78, 74, 69, 79}, {15, 83, 85, 86, 84, 82, 81}},
    };
    for (const auto& c : cases) {
        s[74].y = FixTrunc(c.y74);
        s[69].y = FixTrunc(c.y69);
        s[79].y = FixTrunc(c.y79);
        s[78].y = FixTrunc(c.y78);
        JTPCBuildFrameMesh(area.Get());
        const _JTPCPoint3* f = area->arrays.framePoints;
        for (int d = 0; d < 4; ++d) EXPECT_TRUE(Same(f[d], s[c.first[d]])) << c.name << ", frame point " << d;
        for (int j = 0; j < 7; ++j) EXPECT_TRUE(Same(f[8 + j], s[c.chainOfFirst[j]])) << c.name << ", point " << 8 + j;
        const _JTPCPoint3 corners[4] = {
            {FixTrunc(-256), FixTrunc(256), 0}, {FixTrunc(256), FixTrunc(256), 0}, {FixTrunc(256), FixTrunc(-256), 0},
            {FixTrunc(-256), FixTrunc(-256), 0}};
        for (int k = 0; k < 4; ++k) EXPECT_TRUE(Same(f[4 + k], corners[k])) << c.name << ", corner " << 4 + k;
        for (int i = 0; i < 36; ++i) {
            EXPECT_EQ(area->arrays.frameCoords[i].u, ZTFixDiv(f[i].x + FixTrunc(256), FixTrunc(512))) << i;
            EXPECT_EQ(area->arrays.frameCoords[i].v, FixTrunc(1) - ZTFixDiv(f[i].y + FixTrunc(256), FixTrunc(512))) << i;
        }
    }
    EXPECT_EQ(area->arrays.frameCoords[4].u, 0);
    EXPECT_EQ(area->arrays.frameCoords[4].v, 0);
    EXPECT_EQ(area->arrays.frameCoords[6].u, FixTrunc(1));
    EXPECT_EQ(area->arrays.frameCoords[6].v, FixTrunc(1));
}

TEST_F(PlacedFace, EyeballsTakeTheirFaceVertices)
{
    const int listA[28] = {0,  68, 127, 266, 260, 25,  24,  267, 261, 66,  79, 268, 262, 10,
                           9,  269, 263, 123, 72,  270, 264, 26,  23,  271, 265, 63, 116, 8};
    const int listB[28] = {11, 178, 229, 254, 248, 30,  27,  255, 249, 234, 187, 256, 250, 13,
                           12, 257, 251, 181, 194, 258, 252, 29,  28,  259, 253, 183, 238, 1};
    JTPCEyeballPoints(area.Get());
    for (int j = 0; j < 28; ++j) {
        EXPECT_TRUE(Same(area->arrays.eyeballAPoints[j], area->arrays.vertices[listA[j]])) << "A " << j;
        EXPECT_TRUE(Same(area->arrays.eyeballBPoints[j], area->arrays.vertices[listB[j]])) << "B " << j;
    }
}

// The radius of the eyeball texture is corrected by the picture's aspect as
// a 16.16 ratio: on a landscape picture it must not fall to 0.
TEST_F(PlacedFace, EyeballFrameOnLandscapePortraitAndSquarePictures)
{
    _JTPCPoint3* eyeA = area->arrays.eyeballAPoints;
    _JTPCPoint3* eyeB = area->arrays.eyeballBPoints;
    eyeA[13] = {0, FixTrunc(10), 0};
    eyeA[14] = {0, FixTrunc(20), 0};
    eyeA[0] = {FixTrunc(-100), 0, 0};
    eyeA[27] = {FixTrunc(-60), 0, 0};
    eyeB[13] = {0, FixTrunc(12), 0};
    eyeB[14] = {0, FixTrunc(20), 0};
    eyeB[0] = {FixTrunc(50), 0, 0};
    eyeB[27] = {FixTrunc(91), 0, 0};
    const struct {
        int width, height;
        ZTFixed radius;
    } cases[] = {{400, 300, FixTrunc(3.75)}, {300, 400, ZTFixMul(FixTrunc(5), ZTFixDiv(FixTrunc(400), FixTrunc(300)))},
                 {256, 256, FixTrunc(5)}};
    for (const auto& c : cases) {
        area->faceWidth = static_cast<uint16_t>(c.width);
        area->faceHeight = static_cast<uint16_t>(c.height);
        JTPCEyeballFrame(area.Get());
        const ZTFixed* f = area->eyeballFrame;
        EXPECT_EQ(f[0], c.radius) << c.width << " x " << c.height;
        EXPECT_EQ(f[1], FixTrunc(5)) << "the larger of the half heights 5 and 4";
        EXPECT_EQ(f[2], FixTrunc(-80));
        EXPECT_EQ(f[3], FixTrunc(70.5));
        EXPECT_EQ(f[4], FixTrunc(15));
        EXPECT_EQ(f[5], FixTrunc(16));
    }
}

TEST_F(PlacedFace, EyeballTextureCentresAreExactlyOneHalfWithAnUnsetHeader)
{
    JTPCEyeballPoints(area.Get());
    JTPCEyeballFrame(area.Get());
    JTPCHeaderValues(area.Get(), &record);
    // Each eyball gets a point at its centre and one a radius to the side.
    const ZTFixed* f = area->eyeballFrame;
    area->arrays.eyeballAPoints[5] = {f[2], f[4], 0};
    area->arrays.eyeballBPoints[5] = {f[3], f[5], 0};
    area->arrays.eyeballAPoints[6] = {f[2] + f[0], f[4] - f[1], 0};
    JTPCEyeballTexture(area.Get());
    const ZTFixed* t = area->arrays.refBlock.eyeballTexture;
    const ZTFixed size = ZTFixDiv(ZTDoubleToFix(0.15), ZTFixDiv(FixTrunc(255), FixTrunc(256)));  // 0.15 x 256 / 255
    for (int k = 0; k < 4; ++k) EXPECT_EQ(t[k], 32768) << "centre t" << k;
    for (int k = 4; k < 8; ++k) EXPECT_EQ(t[k], size) << "size t" << k;
    EXPECT_EQ(area->arrays.eyeballACoords[5].u, 32768);
    EXPECT_EQ(area->arrays.eyeballACoords[5].v, 32768);
    EXPECT_EQ(area->arrays.eyeballBCoords[5].u, 32768);
    EXPECT_EQ(area->arrays.eyeballBCoords[5].v, 32768);
    EXPECT_EQ(area->arrays.eyeballACoords[6].u, 32768 + size) << "a radius right: the size further right";
    EXPECT_EQ(area->arrays.eyeballACoords[6].v, 32768 + size) << "a radius down: the size further down";

    // An offset of 128 of 256 in the header, or an eyeball value of 128,
    // moves a centre by a quarter.
    record.header[0][0] = 128;
    JTPCHeaderValues(area.Get(), &record);
    area->eyeball[3] = 128;
    JTPCEyeballTexture(area.Get());
    EXPECT_EQ(t[0], 16384);
    EXPECT_EQ(t[3], 16384);
    EXPECT_EQ(t[1], 32768);
    EXPECT_EQ(t[2], 32768);
}

TEST_F(PlacedFace, HeaderValuesComeFromTheirHeaderWords)
{
    for (int g = 0; g < 7; ++g) {
        for (int k = 0; k < 4; ++k) record.header[g][k] = static_cast<uint16_t>(10 * (g + 1) + k);
    }
    for (ZTFixed& v : area->headerValues) v = 12345;
    JTPCHeaderValues(area.Get(), &record);
    // (area byte, record byte, divisor) as laid out for the 32-bit area.
    const struct {
        int areaByte, recordByte, divisor;
    } rows[] = {
        {23292, 4, 256},  {23296, 6, 256},  {23284, 8, 256},  {23288, 10, 256}, {23316, 12, 256}, {23320, 14, 256},
        {23308, 16, 256}, {23312, 18, 256}, {23388, 20, 256}, {23392, 22, 256}, {23380, 24, 256}, {23384, 26, 256},
        {23412, 28, 256}, {23416, 30, 256}, {23404, 32, 256}, {23408, 34, 256}, {23340, 36, 255}, {23344, 38, 255},
        {23332, 40, 255}, {23336, 42, 255}, {23364, 44, 255}, {23368, 46, 255}, {23356, 48, 255}, {23360, 50, 255},
    };
    std::vector<bool> set(36, false);
    for (const auto& r : rows) {
        const int k = (r.areaByte - 23276) / 4;
        const int word = (r.recordByte - 4) / 2;
        const uint16_t w = record.header[word / 4][word % 4];
        set[k] = true;
        EXPECT_EQ(area->headerValues[k], ZTFixDiv(ZTIntToFix(w), ZTIntToFix(r.divisor))) << "header value " << k;
    }
    for (int k = 0; k < 36; ++k) {
        if (!set[k]) {
            EXPECT_EQ(area->headerValues[k], 0) << "header value " << k;
        }
    }
}

TEST_F(PlacedFace, FaceFrameIsTheMidpointsOfTheEyeVertexPairs)
{
    area->faceFrameBase[2] = FixTrunc(0.5);
    area->meshDepthScale = FixTrunc(2);
    JTPCFaceFrame(area.Get());
    const int pairs[6][2] = {{23, 26}, {9, 10}, {24, 25}, {27, 30}, {12, 13}, {28, 29}};
    const _JTPCPoint3* v = area->arrays.vertices;
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(area->faceFrame[k].x, (v[pairs[k][0]].x + v[pairs[k][1]].x) / 2) << k;
        EXPECT_EQ(area->faceFrame[k].y, (v[pairs[k][0]].y + v[pairs[k][1]].y) / 2) << k;
        EXPECT_EQ(area->faceFrame[k].z, k == 2 ? HalfWidth() : 0) << k;
    }
}

// Teeth placed with the face's measures of 1.0, no offsets, a level mouth
// and no roll keep the model's x spacing: the side stretch 1 / cos 0 is 1.0.
TEST_F(PlacedFace, TeethKeepTheirSpacingWithoutASideTurn)
{
    ZTFixed* m = area->fitMeasures;
    m[2] = m[3] = m[8] = m[9] = FixTrunc(1);
    m[4] = m[5] = m[10] = m[11] = 0;
    record.points[2].y = record.points[3].y;
    JTPCPlaceTeeth(area.Get(), &record);
    const JTPCFaceModel& model = Model();
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(area->arrays.mouthStripAPoints[i].x, model.defaultTeethLower[i].x) << "lower " << i;
        EXPECT_EQ(area->arrays.mouthStripBPoints[i].x, model.defaultTeethUpper[i].x) << "upper " << i;
        EXPECT_EQ(area->arrays.mouthStripAPoints[i].y, model.defaultTeethLower[i].y) << "lower " << i;
    }
}

TEST_F(PlacedFace, TeethScaleAndShiftOfTheHost)
{
    ZTFixed* m = area->fitMeasures;
    JTPCPlaceTeeth(area.Get(), &record);
    const std::vector<_JTPCPoint3> plain(area->arrays.mouthStripAPoints, area->arrays.mouthStripAPoints + 18);
    // Half size in y about the mouth's centre.
    area->teethScale[1] = 0;
    JTPCPlaceTeeth(area.Get(), &record);
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(area->arrays.mouthStripAPoints[i].x, plain[i].x) << i;
        EXPECT_LE(std::abs(area->arrays.mouthStripAPoints[i].y - (m[7] + m[11])), 2) << "flattened onto the centre";
    }
    area->teethScale[1] = 255;
    // A full shift of the mouth's width.
    record.header[6][0] = 255;
    JTPCPlaceTeeth(area.Get(), &record);
    const ZTFixed width = area->arrays.vertices[2].x - area->arrays.vertices[3].x;
    for (int i = 0; i < 18; ++i) EXPECT_EQ(area->arrays.mouthStripAPoints[i].x, plain[i].x + width) << i;
}

// teethScale is read by the first placement before any fitting copies it
// from the record; the defaults give it the record's unset value, so that a
// placement after the copy lands where the first did.
TEST_F(PlacedFace, FirstTeethPlacementAfterInitEqualsTheSecond)
{
    JTPCPlaceTeeth(area.Get(), &record);
    const std::vector<_JTPCPoint3> first(area->arrays.mouthStripAPoints, area->arrays.mouthStripAPoints + 18);
    const std::vector<_JTPCPoint3> firstB(area->arrays.mouthStripBPoints, area->arrays.mouthStripBPoints + 18);
    std::memcpy(area->teethScale, &record.header[6][2], sizeof area->teethScale);
    JTPCPlaceTeeth(area.Get(), &record);
    for (int i = 0; i < 18; ++i) {
        EXPECT_TRUE(Same(area->arrays.mouthStripAPoints[i], first[i])) << "lower " << i;
        EXPECT_TRUE(Same(area->arrays.mouthStripBPoints[i], firstB[i])) << "upper " << i;
    }
}

TEST_F(PlacedFace, LashPinsFollowTheirFaceVertices)
{
    const JTPCFaceModel& model = Model();
    JTPCPlaceLashes(area.Get());
    const _JTPCPoint3* v = area->arrays.vertices;
    const struct {
        const char* name;
        std::span<const JTPCLashPin> pins;
        const _JTPCPoint3* strip;
    } strips[] = {{"lashB", model.lashPinsB, area->arrays.lashBPoints},
                  {"lashA", model.lashPinsA, area->arrays.lashAPoints}};
    for (const auto& s : strips) {
        ASSERT_EQ(s.pins.size(), 15u);
        for (const JTPCLashPin& pin : s.pins) {
            EXPECT_EQ(s.strip[pin.pinned].x, v[pin.vertex].x) << s.name << ", point " << pin.pinned;
            EXPECT_EQ(s.strip[pin.pinned].y, v[pin.vertex].y) << s.name << ", point " << pin.pinned;
            EXPECT_EQ(s.strip[pin.pinned].z, v[pin.vertex].z + FixTrunc(30)) << s.name << ", point " << pin.pinned;
        }
    }
    EXPECT_EQ(model.lashPinsB[0].vertex, 0);
    EXPECT_EQ(model.lashPinsB[0].pinned, 7);
    EXPECT_EQ(model.lashPinsB[0].outer, 29);
    EXPECT_EQ(model.lashPinsA[14].vertex, 1);
    EXPECT_EQ(model.lashPinsA[14].pinned, 14);
    EXPECT_EQ(model.lashPinsA[14].outer, 24);

    // Moving the whole face moves every lash point with it, outer points
    // included; raising its depth raises every pinned and outer point alike.
    const std::vector<_JTPCPoint3> before(area->arrays.lashBPoints, area->arrays.lashBPoints + 30);
    const std::vector<_JTPCPoint3> beforeA(area->arrays.lashAPoints, area->arrays.lashAPoints + 30);
    for (_JTPCPoint3& p : area->arrays.vertices) {
        p.x += FixTrunc(3);
        p.y += FixTrunc(1);
        p.z += FixTrunc(5);
    }
    JTPCPlaceLashes(area.Get());
    for (int i = 0; i < 30; ++i) {
        const _JTPCPoint3 moved = {before[i].x + FixTrunc(3), before[i].y + FixTrunc(1), before[i].z + FixTrunc(5)};
        const _JTPCPoint3 movedA = {beforeA[i].x + FixTrunc(3), beforeA[i].y + FixTrunc(1), beforeA[i].z + FixTrunc(5)};
        EXPECT_TRUE(Same(area->arrays.lashBPoints[i], moved)) << "lashB point " << i;
        EXPECT_TRUE(Same(area->arrays.lashAPoints[i], movedA)) << "lashA point " << i;
    }
}

TEST_F(PlacedFace, RollingTheMeshTurnsFaceAndPartsButNotTheSurround)
{
    _JTPCWorkingArea* a = area.Get();
    JTPCPlaceTeeth(a, &record);
    JTPCPlaceLashes(a);
    a->rollCentreX = FixTrunc(200);
    a->rollCentreY = FixTrunc(150);
    const std::vector<_JTPCPoint3> face(a->arrays.vertices, a->arrays.vertices + 315);
    const std::vector<_JTPCPoint3> lash(a->arrays.lashAPoints, a->arrays.lashAPoints + 30);
    const std::vector<_JTPCPoint3> surround(a->arrays.surroundPoints, a->arrays.surroundPoints + 136);
    // A vertex 10 pixels right of the roll centre goes to 10 pixels above it
    // under a quarter turn.
    a->arrays.vertices[0] = {MeshXFromPixel(FixTrunc(210), kWidth), MeshYFromPixel(FixTrunc(150), kHeight), 7};
    JTPCRollMesh(a, 64);
    // Each trip through pixels rounds the share of the mesh square to 1/65,536.
    const ZTFixed rounding = FixTrunc(0.05);
    EXPECT_LE(std::abs(PixelXFromMesh(a->arrays.vertices[0].x, kWidth) - FixTrunc(200)), rounding);
    EXPECT_LE(std::abs(PixelYFromMesh(a->arrays.vertices[0].y, kHeight) - FixTrunc(140)), rounding);
    EXPECT_EQ(a->arrays.vertices[0].z, 7) << "depth is not rolled";
    std::memcpy(a->arrays.vertices, face.data(), sizeof a->arrays.vertices);
    JTPCPlaceLashes(a);

    JTPCRollMesh(a, 64);
    JTPCRollMesh(a, -64);
    // The same roll back returns within the rounding of two round trips
    // through pixels.
    for (int i = 0; i < 315; ++i) {
        EXPECT_LE(std::abs(a->arrays.vertices[i].x - face[i].x), rounding) << i;
        EXPECT_LE(std::abs(a->arrays.vertices[i].y - face[i].y), rounding) << i;
    }
    for (int i = 0; i < 30; ++i) EXPECT_LE(std::abs(a->arrays.lashAPoints[i].x - lash[i].x), rounding) << i;
    JTPCRollMesh(a, 20);
    EXPECT_GT(std::abs(a->arrays.lashAPoints[0].y - lash[0].y), FixTrunc(1)) << "the lashes roll";
    for (int i = 0; i < 136; ++i) EXPECT_TRUE(Same(a->arrays.surroundPoints[i], surround[i])) << "surround " << i;
}

// A surround point built from three anchors: the crossing of the line from
// an anchor to the foot on the opposite side with the next such line.
TEST(Construction, PointLiesWhereTheLinesCross)
{
    _JTPCPoint3 points[4] = {{FixTrunc(1), FixTrunc(1), 0}, {FixTrunc(9), FixTrunc(1), 0}, {FixTrunc(1), FixTrunc(9), 0}, {0, 0, 77}};
    // Medians: feet at the midpoints, crossing at the centroid (11/3, 11/3).
    const JTPCConstructionRow medians = {3, {0, 1, 2}, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}};
    ASSERT_TRUE(ZT::internal::JTPCConstructPoint(points, medians));
    EXPECT_EQ(points[3].x, ZTDoubleToFix(11.0 / 3.0));
    EXPECT_EQ(points[3].y, ZTDoubleToFix(11.0 / 3.0));
    EXPECT_EQ(points[3].z, 77) << "depth is kept";
    // Feet at a quarter: a - P1 runs from (1, 1) to (7, 3), b - P2 from (9, 1)
    // to (1, 3); they cross at x = 31 / 7, y = 15 / 7.
    const JTPCConstructionRow quarters = {3, {0, 1, 2}, {0.25f, 0.75f, 0.25f, 0.75f, 0.25f, 0.75f}};
    ASSERT_TRUE(ZT::internal::JTPCConstructPoint(points, quarters));
    EXPECT_EQ(points[3].x, ZTDoubleToFix(31.0 / 7.0));
    EXPECT_EQ(points[3].y, ZTDoubleToFix(15.0 / 7.0));
    const JTPCConstructionRow unanchored = {3, {-1, -1, -1}, {}};
    points[3] = {5, 6, 7};
    EXPECT_FALSE(ZT::internal::JTPCConstructPoint(points, unanchored));
    EXPECT_TRUE(Same(points[3], (_JTPCPoint3{5, 6, 7})));
    // Coincident anchors give parallel (empty) lines: the midpoint of the feet.
    _JTPCPoint3 same[4] = {{FixTrunc(2), FixTrunc(3), 0}, {FixTrunc(2), FixTrunc(3), 0}, {FixTrunc(2), FixTrunc(3), 0}, {}};
    ASSERT_TRUE(ZT::internal::JTPCConstructPoint(same, medians));
    EXPECT_EQ(same[3].x, FixTrunc(2));
    EXPECT_EQ(same[3].y, FixTrunc(3));
}

TEST(LineAngle, StepsOfTheLineFromTheFirstPointToTheSecond)
{
    const struct {
        double x1, y1, x2, y2;
        int angle;
    } cases[] = {
        {0, 0, 10, 0, 0},      {0, 0, 0, 10, 64},     {0, 0, 0, -10, -64},  {0, 0, 10, 10, 32},
        {0, 0, 10, -10, -32},  {0, 0, -10, -10, -96}, {0, 0, -10, 10, 96},  {0, 0, -10, 0, 128},
        {5, 5, 15, 5.5, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZT::internal::JTPCLineAngle(FixTrunc(c.x1), FixTrunc(c.y1), FixTrunc(c.x2), FixTrunc(c.y2)), c.angle)
            << c.x2 << ", " << c.y2;
    }
}

}  // namespace
