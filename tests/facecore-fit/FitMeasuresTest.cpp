// Fitting's own measurements, worked by hand from the fitting rules and
// checked exactly against an independent model of them written here: the
// face's scale and offset from its box, the teeth factors and the mouth
// offset, the template placed on the face box, and the eye groups scaled
// and moved onto their points (the eye rings by half the move). The model
// uses only the 16.16 primitives, the conversions written out from their
// formulas and the face model's template as data; it calls none of the
// fitting's routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "InitialisedArea.h"
#include "model/JTPCControlPoint.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCFaceModel.h"
#include "fit/JTPCFit.h"
#include "model/JTPCStatus.h"
#include "ZTImage.h"
#include "ZTTestFix.h"

namespace {

double Unfix(ZTFixed v) { return v / 65536.0; }
constexpr int kSide = 400;  // the pictures are 400 x 400

// The conversions, from their formulas.
ZTFixed MeshX(ZTFixed x) { return ZTFixMul(0x2000000, ZTFixDiv(x, (kSide - 1) << 16)) - 0x1000000; }
ZTFixed MeshY(ZTFixed y) { return 0x1000000 - ZTFixMul(0x2000000, ZTFixDiv(y, (kSide - 1) << 16)); }
ZTFixed PixelX(ZTFixed X) { return ZTFixMul(ZTFixDiv(X + 0x1000000, 0x2000000), (kSide - 1) << 16); }
ZTFixed PixelY(ZTFixed Y) { return ZTFixMul(0x10000 - ZTFixDiv(Y + 0x1000000, 0x2000000), (kSide - 1) << 16); }
ZTFixed Half(ZTFixed v) { return ZTFixDiv(v, 0x20000); }
ZTFixed K(double v) { return ZTDoubleToFix(v); }

// Feature groups as the face model's lists give them.
const std::vector<int> kEyeB = {1,  183, 259, 29, 258, 181, 257, 13, 256, 234, 255, 30, 254, 178,
                                11, 229, 248, 27, 249, 187, 250, 12, 251, 194, 252, 28, 253, 238};
const std::vector<int> kEyeA = {0, 127, 260, 24, 261, 79, 262, 9,  263, 72, 264, 23, 265, 116,
                                8, 63,  271, 26, 270, 123, 269, 10, 268, 66, 267, 25, 266, 68};
const std::vector<int> kMouth = {2,  279, 162, 278, 36, 277, 159, 276, 35,  275, 57,  274, 34,  273, 100,
                                 272, 3,  287, 156, 286, 38, 285, 155, 284, 14, 283, 67,  282, 37,  281,
                                 160, 280, 161, 247, 158, 32, 157, 246, 86, 152, 150, 33, 64,  182};
const std::vector<int> kEyeBRing = {49, 168, 170, 174, 173, 184, 50};
const std::vector<int> kEyeARing = {47, 231, 55, 58, 59, 70, 48};

struct XY {
    ZTFixed x;
    ZTFixed y;
};

// The box centre of some vertices: (max + min) / 2.
XY Centre(const std::vector<XY>& v, const std::vector<int>& group)
{
    ZTFixed minX = v[group[0]].x, maxX = minX, minY = v[group[0]].y, maxY = minY;
    for (int i : group) {
        minX = std::min(minX, v[i].x), maxX = std::max(maxX, v[i].x);
        minY = std::min(minY, v[i].y), maxY = std::max(maxY, v[i].y);
    }
    return {Half(maxX + minX), Half(maxY + minY)};
}

std::vector<int> AllVertices()
{
    std::vector<int> all(kJTPCFaceVertexCount);
    for (int i = 0; i < kJTPCFaceVertexCount; ++i) all[i] = i;
    return all;
}

// The twelve measure words of a sparse build of points X, Y (16.16 pixels,
// upright) with the teeth measured by the mouth corners, and the template
// placed on their face box.
struct Model {
    ZTFixed words[12] = {};
    std::vector<XY> placed;  // every vertex after the face's scale and move
};

Model Measure(const ZTFixed* X, const ZTFixed* Y)
{
    Model m;
    const JTPCFaceModel& face = JTPCGetBuiltInFaceModel();
    std::vector<XY> t(kJTPCFaceVertexCount);
    for (int i = 0; i < kJTPCFaceVertexCount; ++i) t[i] = {face.defaultVertices[i].x, face.defaultVertices[i].y};

    // Scale: the face box over the picture; offset: the box's centre off the
    // picture's, in mesh units (512 / w per pixel).
    const ZTFixed width = X[21] - X[19], height = Y[18] - Y[17];
    const ZTFixed sx = ZTFixDiv(width, kSide << 16), sy = ZTFixDiv(height, kSide << 16);
    const ZTFixed offX = ZTFixMul(Half(X[21] + X[19] - (kSide << 16)), ZTFixDiv(ZTFixMul(0x2000000, sx), width));
    const ZTFixed offY = ZTFixMul(Half(Y[17] + Y[18] - (kSide << 16)), ZTFixDiv(ZTFixMul(0x2000000, sy), height));

    // The template scaled about the centre of its box and moved.
    const XY c8 = Centre(t, AllVertices());
    m.placed.resize(kJTPCFaceVertexCount);
    for (int i = 0; i < kJTPCFaceVertexCount; ++i) {
        m.placed[i] = {c8.x + ZTFixMul(t[i].x - c8.x, sx) + offX, c8.y + ZTFixMul(t[i].y - c8.y, sy) - offY};
    }
    const XY c4 = Centre(m.placed, kMouth);
    const std::vector<XY>& p = m.placed;

    // The teeth: the mouth's width over the placed template's, in both
    // directions, 0.85 of it across and 0.87 of it up; moved by the mouth
    // corners' midpoint off the placed one.
    const ZTFixed mx = ZTFixDiv(MeshX(X[2]) - MeshX(X[3]), p[2].x - p[3].x);
    const ZTFixed tx = Half(MeshX(X[2]) + MeshX(X[3])) - Half(p[2].x + p[3].x);
    const ZTFixed ty = Half(MeshY(Y[2]) + MeshY(Y[3])) - Half(p[2].y + p[3].y);
    const ZTFixed w[12] = {c8.x, c8.y, sx, sy, offX, offY, c4.x, c4.y, ZTFixMul(mx, K(0.85)), ZTFixMul(mx, K(0.87)),
                           tx,   ty};
    std::copy(std::begin(w), std::end(w), m.words);
    return m;
}

// The eyes of a type-0 or type-1 build on the placed template: each eye
// group scaled about its centre by the eye's width (centre to corner) and
// height (upper to lower lid) over the template's, then moved so that those
// four vertices' midpoints meet the points'; its ring scaled alike about
// its own centre and moved by half as much.
std::vector<XY> FitEyes(std::vector<XY> v, const ZTFixed* X, const ZTFixed* Y)
{
    struct Eye {
        int centre, corner, upper, lower;
        const std::vector<int>* group;
        const std::vector<int>* ring;
    };
    const Eye eyes[2] = {{0, 8, 9, 10, &kEyeA, &kEyeARing}, {1, 11, 12, 13, &kEyeB, &kEyeBRing}};
    for (const Eye& e : eyes) {
        const ZTFixed sx = ZTFixDiv(MeshX(X[e.corner]) - MeshX(X[e.centre]), v[e.corner].x - v[e.centre].x);
        const ZTFixed sy = ZTFixDiv(MeshY(Y[e.upper]) - MeshY(Y[e.lower]), v[e.upper].y - v[e.lower].y);
        for (const std::vector<int>* g : {e.group, e.ring}) {
            const XY c = Centre(v, *g);
            for (int i : *g) v[i] = {c.x + ZTFixMul(v[i].x - c.x, sx), c.y + ZTFixMul(v[i].y - c.y, sy)};
        }
    }
    for (const Eye& e : eyes) {
        const ZTFixed dx = Half(MeshX(X[e.centre]) + MeshX(X[e.corner])) - Half(v[e.centre].x + v[e.corner].x);
        const ZTFixed dy = Half(MeshY(Y[e.upper]) + MeshY(Y[e.lower])) - Half(v[e.upper].y + v[e.lower].y);
        for (int i : *e.group) v[i] = {v[i].x + dx, v[i].y + dy};
        for (int i : *e.ring) v[i] = {v[i].x + Half(dx), v[i].y + Half(dy)};
    }
    return v;
}

// The face's proportions of a type-0 record, in order, then clamped into
// the face box.
void Derive(ZTFixed* x, ZTFixed* y)
{
    const ZTFixed g = std::max(x[1] - x[0], 0), e = std::max(x[2] - x[3], 0), c = std::max(y[2] - y[0], 0);
    x[17] = Half(x[0] + x[1]), y[17] = y[0] - ZTFixMul(c, K(1.244));
    x[18] = Half(x[2] + x[3]), y[18] = y[3] + ZTFixMul(c, K(0.573));
    x[19] = x[0] - ZTFixMul(g, K(0.312)), y[19] = y[0] - ZTFixMul(c, K(0.064));
    x[21] = x[1] + ZTFixMul(g, K(0.299)), y[21] = y[1] - ZTFixMul(c, K(0.064));
    x[4] = x[0] - ZTFixMul(g, K(0.133)), y[4] = y[0] - ZTFixMul(c, K(0.227));
    x[5] = x[0] + ZTFixMul(g, K(0.414)), y[5] = y[0] - ZTFixMul(c, K(0.203));
    x[6] = x[1] + ZTFixMul(g, K(0.131)), y[6] = y[1] - ZTFixMul(c, K(0.224));
    x[7] = x[1] - ZTFixMul(g, K(0.42)), y[7] = y[1] - ZTFixMul(c, K(0.193));
    x[8] = x[0] + ZTFixMul(g, K(0.331)), y[8] = y[0] + ZTFixMul(c, K(0.02));
    x[9] = Half(x[0] + x[8]), y[9] = y[0] - ZTFixMul(c, K(0.064));
    x[10] = Half(x[0] + x[8]), y[10] = y[0] + ZTFixMul(c, K(0.071));
    x[11] = x[1] - ZTFixMul(g, K(0.343)), y[11] = y[1] + ZTFixMul(c, K(0.037));
    x[12] = Half(x[1] + x[11]), y[12] = y[1] - ZTFixMul(c, K(0.061));
    x[13] = Half(x[1] + x[11]), y[13] = y[1] + ZTFixMul(c, K(0.085));
    x[15] = x[3] + ZTFixMul(e, K(0.184)), y[15] = y[3] - ZTFixMul(c, K(0.342));
    x[16] = x[2] - ZTFixMul(e, K(0.151)), y[16] = y[2] - ZTFixMul(c, K(0.356));
    x[14] = Half(x[2] + x[3]), y[14] = Half(y[2] + y[3]);
    const ZTFixed left = x[19], right = x[21], top = y[17], bottom = y[18];
    for (int i = 0; i < 23; ++i) {
        x[i] = std::min(std::max(x[i], left), right);
        y[i] = std::min(std::max(y[i], top), bottom);
    }
}

class Fit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZTImageReset(&m_Picture, ZT_MEMORY_HEAP, false, 96, 96);
        ASSERT_EQ(ZTImageCreate(&m_Picture, kSide, kSide, ZT_PIXEL_BGRA32), ZT::ZT_OK);
    }
    void TearDown() override { ZTImageDestroy(&m_Picture); }

    static std::unique_ptr<_JTPCControlPoint> Eyes(double eyeBy)
    {
        auto r = std::make_unique<_JTPCControlPoint>();
        CJTPlayerCoreAPI::JTPCTFInitCtlPts(r.get());
        r->type = JTPC_POINTS_TYPE0;
        r->points[0] = {FixRound(150), FixRound(150)};
        r->points[1] = {FixRound(250), FixRound(eyeBy)};
        r->points[2] = {FixRound(230), FixRound(230)};
        r->points[3] = {FixRound(170), FixRound(230)};
        return r;
    }

    _ZTImage m_Picture{};
};

// Words 2 to 5 and 8 to 11 worked by hand for a face whose derived box is
// x 118.8 (150 - 0.312 x 100) to 279.9 (250 + 0.299 x 100) and y 50.48
// (150 - 1.244 x 80) to 275.84 (230 + 0.573 x 80), mouth corners 230 and
// 170 at y 230 (both cases below have it). The template's mouth corners
// are 98.4 and -98.8 at y -143.3, its box centre (-0.5, -0.5). Pixels
// become mesh units in steps of 1/65,536 of the picture: x = 230 is
// 512 x 37,777 / 65,536 - 256 = 39.1328 (not 39.1378), 170 is -37.8594.
struct HandWorked {
    const char* name;
    int word;
    double value;
    double tolerance;
};
const HandWorked kHandWorked[] = {
    {"face scale x, 161.1 / 400", 2, 0.40275, 1e-4},
    {"face scale y, 225.36 / 400", 3, 0.5634, 1e-4},
    // ((279.9 + 118.8 - 400) / 2) x 512 / 400
    {"face offset x", 4, -0.832, 1e-3},
    // ((50.48 + 275.84 - 400) / 2) x 512 / 400
    {"face offset y", 5, -47.1552, 1e-3},
    // the mouth's 76.9922 over the placed template's 197.2 x 0.40275
    // = 79.4223: 0.96940, times 0.85
    {"teeth width factor", 8, 0.82399, 1e-4},
    {"teeth height factor (types 0 and 1: the width's)", 9, 0.84338, 1e-4},
    // the corners' mid x 0.6367 less the placed mid -0.5 + (-0.2 + 0.5)
    // x 0.40275 - 0.832 = -1.2112
    {"mouth offset x", 10, 1.8479, 1e-3},
    // the corners' y -39.1328 less the placed -0.5 + (-143.3 + 0.5)
    // x 0.5634 + 47.1552 = -33.7983
    {"mouth offset y", 11, -5.3345, 1e-3},
};
// The measures a whole fit keeps are taken on the record it returns, whose
// points are the derived ones through mesh units and back: within a step
// of those conversions of the values above.
constexpr double kReturnedRounding = 0.01;

TEST_F(Fit, MeasuresOfTheWorkedExample)
{
    const JTPCFaceModel& face = JTPCGetBuiltInFaceModel();
    ASSERT_EQ(face.defaultVertices[2].x, K(98.4));  // the template's data the hand values use
    ASSERT_EQ(face.defaultVertices[3].x, K(-98.8));

    for (double eyeBy : {150.0, 30.0}) {
        // Level eyes with the roll correction on (a roll of 0), and the
        // second eye tilted up to y = 30 with the correction off: the eye
        // is then kept in the face box (at y 50.48), which stays the same.
        const bool level = eyeBy == 150.0;
        const char* name = level ? "level eyes" : "tilted eyes, no roll";

        // The build of the type-0 record on its own: its derived points.
        InitialisedArea area;
        if (!level) area->flags &= ~JTPC_AREA_ROLL_CORRECTION;
        area->faceWidth = area->faceHeight = kSide;
        area->meshHalfWidth = area->meshHalfHeight = 0x1000000;
        area->meshWidth = area->meshHeight = 0x2000000;
        auto record = Eyes(eyeBy);
        ASSERT_EQ(JTPCBuildMesh(area.Get(), record.get()), 1) << name;
        ZTFixed X[23] = {FixRound(150), FixRound(250), FixRound(230), FixRound(170)};
        ZTFixed Y[23] = {FixRound(150), FixRound(eyeBy), FixRound(230), FixRound(230)};
        Derive(X, Y);
        const Model built = Measure(X, Y);
        for (int k = 0; k < 12; ++k) EXPECT_EQ(area->fitMeasures[k], built.words[k]) << name << ", word " << k;
        for (const HandWorked& h : kHandWorked) {
            EXPECT_NEAR(Unfix(area->fitMeasures[h.word]), h.value, h.tolerance) << name << ": " << h.name;
        }

        // The whole fit measures the record it returns, the same face box
        // to within its rounding.
        InitialisedArea fitted;
        if (!level) fitted->flags &= ~JTPC_AREA_ROLL_CORRECTION;
        auto returned = Eyes(eyeBy);
        ASSERT_EQ(JTPCDetect(fitted.Get(), returned.get(), &m_Picture), 0) << name;
        ZTFixed RX[23], RY[23];
        for (int i = 0; i < 23; ++i) RX[i] = returned->points[i].x, RY[i] = returned->points[i].y;
        const Model measured = Measure(RX, RY);
        for (int k = 0; k < 12; ++k) EXPECT_EQ(fitted->fitMeasures[k], measured.words[k]) << name << ", word " << k;
        for (const HandWorked& h : kHandWorked) {
            EXPECT_NEAR(Unfix(fitted->fitMeasures[h.word]), h.value, h.tolerance + kReturnedRounding) << name << ": " << h.name;
        }
    }
}

// The tilted second eye lies above the head's top: it and every point
// derived from it are kept in the face box, at y 50.48.
TEST_F(Fit, DerivedPointsStayInTheFaceBox)
{
    InitialisedArea area;
    area->flags &= ~JTPC_AREA_ROLL_CORRECTION;
    auto record = Eyes(30);
    ASSERT_EQ(JTPCDetect(area.Get(), record.get(), &m_Picture), 0);
    const ZTFixed top = FixRound(150) - ZTFixMul(FixRound(80), K(1.244));
    EXPECT_NEAR(Unfix(top), 50.48, 1e-3);
    for (int i : {1, 6, 7, 11, 12, 13, 21}) {
        EXPECT_EQ(record->points[i].y, PixelY(MeshY(top))) << "point " << i;
    }
    EXPECT_NEAR(Unfix(record->points[1].y), 50.48, 0.01);
    EXPECT_NEAR(Unfix(record->points[1].x), 250, 0.01);
}

// Vertices the template places (neither given, nor built by a curve, nor in
// an eye group) sit exactly where the face box puts the template's.
TEST_F(Fit, TemplatePlacedVertices)
{
    InitialisedArea area;
    auto record = Eyes(150);
    ASSERT_EQ(JTPCDetect(area.Get(), record.get(), &m_Picture), 0);
    ZTFixed X[23] = {FixRound(150), FixRound(250), FixRound(230), FixRound(170)};
    ZTFixed Y[23] = {FixRound(150), FixRound(150), FixRound(230), FixRound(230)};
    Derive(X, Y);
    const Model m = Measure(X, Y);
    for (int i : {39, 40, 41, 42, 43, 44, 31, 32, 33}) {
        EXPECT_EQ(record->points[i].x, PixelX(m.placed[i].x)) << "point " << i;
        EXPECT_EQ(record->points[i].y, PixelY(m.placed[i].y)) << "point " << i;
    }

    // A type-4 record leaves its forehead and eye-region corners to the
    // template placed on its own face box (no eye fitting for its types).
    auto type4 = std::make_unique<_JTPCControlPoint>();
    CJTPlayerCoreAPI::JTPCTFInitCtlPts(type4.get());
    type4->type = JTPC_POINTS_TYPE4;
    for (int i = 0; i < 51; ++i) type4->points[i] = record->points[i];
    for (int i : {39, 41, 47, 48, 49, 50}) type4->points[i] = {0, 0};
    InitialisedArea other;
    ASSERT_EQ(JTPCDetect(other.Get(), type4.get(), &m_Picture), 0);
    ZTFixed GX[23], GY[23];
    for (int i = 0; i < 23; ++i) GX[i] = record->points[i].x, GY[i] = record->points[i].y;
    const Model own = Measure(GX, GY);
    for (int i : {39, 41, 47, 48, 49, 50}) {
        EXPECT_EQ(type4->points[i].x, PixelX(own.placed[i].x)) << "type 4, point " << i;
        EXPECT_EQ(type4->points[i].y, PixelY(own.placed[i].y)) << "type 4, point " << i;
    }
}

// The eye groups and their rings after the worked example, exactly: the
// lid vertices 23 to 30 (which no curve redraws) and every ring vertex.
TEST_F(Fit, EyeGroupsAndRingsOfTheWorkedExample)
{
    for (double eyeBy : {150.0, 160.0, 30.0}) {
        InitialisedArea area;
        area->flags &= ~JTPC_AREA_ROLL_CORRECTION;
        auto record = Eyes(eyeBy);
        ASSERT_EQ(JTPCDetect(area.Get(), record.get(), &m_Picture), 0);
        ZTFixed X[23] = {FixRound(150), FixRound(250), FixRound(230), FixRound(170)};
        ZTFixed Y[23] = {FixRound(150), FixRound(eyeBy), FixRound(230), FixRound(230)};
        Derive(X, Y);
        const std::vector<XY> eyes = FitEyes(Measure(X, Y).placed, X, Y);
        std::vector<int> checked = {23, 24, 25, 26, 27, 28, 29, 30};
        checked.insert(checked.end(), kEyeARing.begin(), kEyeARing.end());
        checked.insert(checked.end(), kEyeBRing.begin(), kEyeBRing.end());
        for (int i : checked) {
            EXPECT_EQ(record->points[i].x, PixelX(eyes[i].x)) << "eye at " << eyeBy << ", point " << i;
            EXPECT_EQ(record->points[i].y, PixelY(eyes[i].y)) << "eye at " << eyeBy << ", point " << i;
            EXPECT_EQ(area->arrays.baseVertices[i].x, MeshX(PixelX(eyes[i].x))) << "vertex " << i;
            EXPECT_EQ(area->arrays.baseVertices[i].y, MeshY(PixelY(eyes[i].y))) << "vertex " << i;
        }
    }
}

}  // namespace
