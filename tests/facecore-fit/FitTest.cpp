// Face fitting. Expected values are the worked example and the derivation
// table of the face's proportions (computed here with the 16.16 primitives),
// the conversions between pixels and mesh units written out from their
// formulas, and properties of the fit (what is kept, what is left alone).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "InitialisedArea.h"
#include "model/JTPCControlPoint.h"
#include "model/JTPCCoreAPI.h"
#include "fit/JTPCFit.h"
#include "model/JTPCMeshSpace.h"
#include "model/JTPCStatus.h"
#include "ZTImage.h"
#include "ZTTestFix.h"

namespace {

double Unfix(ZTFixed v) { return v / 65536.0; }

// The conversions, from their formulas: X = 512 (x / (w - 1)) - 256 and
// x = ((X + 256) / 512) (w - 1), y downwards in pixels and upwards in mesh
// units.
ZTFixed MeshX(ZTFixed x, int w) { return ZTFixMul(0x2000000, ZTFixDiv(x, (w - 1) << 16)) - 0x1000000; }
ZTFixed MeshY(ZTFixed y, int h) { return 0x1000000 - ZTFixMul(0x2000000, ZTFixDiv(y, (h - 1) << 16)); }
ZTFixed PixelX(ZTFixed X, int w) { return ZTFixMul(ZTFixDiv(X + 0x1000000, 0x2000000), (w - 1) << 16); }
ZTFixed PixelY(ZTFixed Y, int h) { return ZTFixMul(0x10000 - ZTFixDiv(Y + 0x1000000, 0x2000000), (h - 1) << 16); }

// A heap picture; fitting only measures it.
class Picture {
public:
    Picture(int w, int h, ZTPixelType type = ZT_PIXEL_BGRA32)
    {
        ZTImageReset(&m_Image, ZT_MEMORY_HEAP, false, 96, 96);
        EXPECT_EQ(ZTImageCreate(&m_Image, w, h, type), ZT::ZT_OK);
    }
    ~Picture() { ZTImageDestroy(&m_Image); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    _ZTImage* Get() { return &m_Image; }

private:
    _ZTImage m_Image{};
};

// An unset record (as the player resets one) with the given points.
std::unique_ptr<_JTPCControlPoint> Record(uint32_t type, std::initializer_list<std::pair<double, double>> pts)
{
    auto r = std::make_unique<_JTPCControlPoint>();
    std::memset(r.get(), 0, sizeof *r);
    CJTPlayerCoreAPI::JTPCTFInitCtlPts(r.get());
    r->type = type;
    int i = 0;
    for (auto [x, y] : pts) r->points[i++] = {FixRound(x), FixRound(y)};
    return r;
}

// The worked example: eyes at (150, 150) and (250, 150), mouth corners at
// (230, 230) and (170, 230) in a 400 x 400 picture.
std::unique_ptr<_JTPCControlPoint> Example() { return Record(0, {{150, 150}, {250, 150}, {230, 230}, {170, 230}}); }

std::vector<unsigned char> Bytes(const void* p, size_t n)
{
    const auto* b = static_cast<const unsigned char*>(p);
    return {b, b + n};
}

// The area's bytes without its status, which every failure writes.
std::vector<unsigned char> AreaBytes(const InitialisedArea& area)
{
    std::vector<unsigned char> bytes = Bytes(area.Get(), area.Size());
    const size_t at = offsetof(_JTPCWorkingArea, status);
    bytes[at] = bytes[at + 1] = 0;
    return bytes;
}

TEST(FaceFitting, StatusTable)
{
    enum AreaKind { kNull, kUnprepared, kReady };
    enum PictureKind { kNone, kFloat, kWide, kLargest, kNormal, kBgr, kSixteenBit, kEightBit };
    struct Case {
        const char* name;
        AreaKind area;
        bool points;
        uint32_t type;
        double mouthLeftX;  // x of point 3
        PictureKind picture;
        int result;
        int status;  // 0: none written
    };
    const Case cases[] = {
        {"null area", kNull, true, 0, 170, kNormal, -11, 0},
        {"unprepared area", kUnprepared, true, 0, 170, kNormal, -2, -202},
        {"null points", kReady, false, 0, 170, kNormal, -12, -203},
        {"null picture", kReady, true, 0, 170, kNone, -3, -1},
        {"floating-point picture", kReady, true, 0, 170, kFloat, -3, -1},
        {"2,049 x 100 picture", kReady, true, 0, 170, kWide, -3, -205},
        {"a point outside the picture", kReady, true, 0, 400, kNormal, -21, -206},
        {"a point left of the picture", kReady, true, 0, -0.5, kNormal, -21, -206},
        {"type 5", kReady, true, 5, 170, kNormal, -21, -206},
        {"2,048 x 2,048 picture", kReady, true, 0, 170, kLargest, 0, 201},
        {"400 x 400 picture", kReady, true, 0, 170, kNormal, 0, 201},
        {"BGR picture", kReady, true, 0, 170, kBgr, 0, 201},
        {"16-bit picture of type 3", kReady, true, 0, 170, kSixteenBit, 0, 201},
        {"8-bit picture", kReady, true, 0, 170, kEightBit, -3, -205},
    };
    for (const Case& c : cases) {
        InitialisedArea area;
        if (c.area == kUnprepared) std::memset(area.Get(), 0xFF, area.Size());
        auto points = Record(c.type, {{150, 150}, {250, 150}, {230, 230}, {c.mouthLeftX, 230}});
        std::unique_ptr<Picture> picture;
        if (c.picture == kFloat) picture = std::make_unique<Picture>(400, 400, ZT_PIXEL_RGBF);
        if (c.picture == kWide) picture = std::make_unique<Picture>(2049, 100);
        if (c.picture == kLargest) picture = std::make_unique<Picture>(2048, 2048, ZT_PIXEL_RGB565);
        if (c.picture == kNormal) picture = std::make_unique<Picture>(400, 400);
        if (c.picture == kBgr) picture = std::make_unique<Picture>(400, 400, ZT_PIXEL_BGR24);
        if (c.picture == kSixteenBit) picture = std::make_unique<Picture>(400, 400, ZT_PIXEL_16BIT_3);
        if (c.picture == kEightBit) picture = std::make_unique<Picture>(400, 400, ZT_PIXEL_8BIT);
        area->status = 12345;
        const std::vector<unsigned char> areaBefore = AreaBytes(area);
        const std::vector<unsigned char> pointsBefore = Bytes(points.get(), sizeof *points);

        const int result = JTPCDetect(c.area == kNull ? nullptr : area.Get(), c.points ? points.get() : nullptr,
                                      picture ? picture->Get() : nullptr);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(area->status, c.status == 0 ? 12345 : c.status) << c.name;
        if (c.result != 0) {
            EXPECT_TRUE(AreaBytes(area) == areaBefore) << c.name << ": the area changed";
            EXPECT_TRUE(Bytes(points.get(), sizeof *points) == pointsBefore) << c.name << ": the record changed";
        } else {
            EXPECT_EQ(points->type, JTPC_POINTS_FITTED) << c.name;
        }
    }
}

// The table of the face's proportions, applied in order, then clamped into
// the face box.
void DeriveByTable(ZTFixed* x, ZTFixed* y)
{
    auto k = [](double v) { return ZTDoubleToFix(v); };
    const ZTFixed g = std::max(x[1] - x[0], 0), e = std::max(x[2] - x[3], 0), c = std::max(y[2] - y[0], 0);
    auto half = [](ZTFixed v) { return ZTFixDiv(v, 0x20000); };
    x[17] = half(x[0] + x[1]), y[17] = y[0] - ZTFixMul(c, k(1.244));
    x[18] = half(x[2] + x[3]), y[18] = y[3] + ZTFixMul(c, k(0.573));
    x[19] = x[0] - ZTFixMul(g, k(0.312)), y[19] = y[0] - ZTFixMul(c, k(0.064));
    x[21] = x[1] + ZTFixMul(g, k(0.299)), y[21] = y[1] - ZTFixMul(c, k(0.064));
    x[4] = x[0] - ZTFixMul(g, k(0.133)), y[4] = y[0] - ZTFixMul(c, k(0.227));
    x[5] = x[0] + ZTFixMul(g, k(0.414)), y[5] = y[0] - ZTFixMul(c, k(0.203));
    x[6] = x[1] + ZTFixMul(g, k(0.131)), y[6] = y[1] - ZTFixMul(c, k(0.224));
    x[7] = x[1] - ZTFixMul(g, k(0.42)), y[7] = y[1] - ZTFixMul(c, k(0.193));
    x[8] = x[0] + ZTFixMul(g, k(0.331)), y[8] = y[0] + ZTFixMul(c, k(0.02));
    x[9] = half(x[0] + x[8]), y[9] = y[0] - ZTFixMul(c, k(0.064));
    x[10] = half(x[0] + x[8]), y[10] = y[0] + ZTFixMul(c, k(0.071));
    x[11] = x[1] - ZTFixMul(g, k(0.343)), y[11] = y[1] + ZTFixMul(c, k(0.037));
    x[12] = half(x[1] + x[11]), y[12] = y[1] - ZTFixMul(c, k(0.061));
    x[13] = half(x[1] + x[11]), y[13] = y[1] + ZTFixMul(c, k(0.085));
    x[15] = x[3] + ZTFixMul(e, k(0.184)), y[15] = y[3] - ZTFixMul(c, k(0.342));
    x[16] = x[2] - ZTFixMul(e, k(0.151)), y[16] = y[2] - ZTFixMul(c, k(0.356));
    x[14] = half(x[2] + x[3]), y[14] = half(y[2] + y[3]);
    const ZTFixed left = x[19], right = x[21], top = y[17], bottom = y[18];
    for (int i = 0; i < 23; ++i) {
        x[i] = std::min(std::max(x[i], left), right);
        y[i] = std::min(std::max(y[i], top), bottom);
    }
}

TEST(FaceFitting, WorkedExample)
{
    InitialisedArea area;
    Picture picture(400, 400);
    auto points = Example();
    ASSERT_EQ(JTPCDetect(area.Get(), points.get(), picture.Get()), 0);
    EXPECT_EQ(area->status, 201);
    EXPECT_EQ(points->type, JTPC_POINTS_FITTED);
    EXPECT_EQ(points->surroundSet, 1);
    EXPECT_EQ(area->faceWidth, 400);
    EXPECT_EQ(area->faceHeight, 400);
    EXPECT_EQ(area->meshHalfWidth, 0x1000000);
    EXPECT_EQ(area->meshWidth, 0x2000000);

    // 150 - 1.244 x 80 and 230 + 0.573 x 80.
    EXPECT_NEAR(Unfix(points->points[17].x), 200.0, 0.01);
    EXPECT_NEAR(Unfix(points->points[17].y), 50.48, 0.01);
    EXPECT_NEAR(Unfix(points->points[18].x), 200.0, 0.01);
    EXPECT_NEAR(Unfix(points->points[18].y), 275.84, 0.01);

    // Every main point is the table's, through mesh units and back; the
    // eyes and mouth corners are kept so.
    ZTFixed x[23] = {FixRound(150), FixRound(250), FixRound(230), FixRound(170)};
    ZTFixed y[23] = {FixRound(150), FixRound(150), FixRound(230), FixRound(230)};
    DeriveByTable(x, y);
    for (int i = 0; i < 23; ++i) {
        if (i == 20 || i == 22) continue;  // the jaw comes from the template
        EXPECT_EQ(points->points[i].x, PixelX(MeshX(x[i], 400), 400)) << "point " << i;
        EXPECT_EQ(points->points[i].y, PixelY(MeshY(y[i], 400), 400)) << "point " << i;
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(Unfix(points->points[i].x), Unfix(x[i]), 0.01) << "point " << i;
        EXPECT_NEAR(Unfix(points->points[i].y), Unfix(y[i]), 0.01) << "point " << i;
    }

    // The mesh at rest is the record in mesh units; the current mesh has
    // been rolled back by the (zero) roll and its curves redrawn.
    for (int i = 0; i < kJTPCFaceVertexCount; ++i) {
        const _JTPCPoint3& v = area->arrays.vertices[i];
        EXPECT_EQ(area->arrays.baseVertices[i].x, MeshX(points->points[i].x, 400)) << "vertex " << i;
        EXPECT_EQ(area->arrays.baseVertices[i].y, MeshY(points->points[i].y, 400)) << "vertex " << i;
        EXPECT_EQ(area->arrays.baseVertices[i].z, v.z) << "vertex " << i;
        EXPECT_NEAR(Unfix(v.x), Unfix(area->arrays.baseVertices[i].x), 0.05) << "vertex " << i;
        EXPECT_NEAR(Unfix(v.y), Unfix(area->arrays.baseVertices[i].y), 0.05) << "vertex " << i;
        EXPECT_EQ(area->arrays.texCoords[i].u, ZTFixDiv(v.x + 0x1000000, 0x2000000));
    }
    // Depth: half the face width times the style's depth factor.
    const _JTPCPoint3* base = area->arrays.baseVertices;
    const ZTFixed halfWidth = ZTFixDiv(base[21].x - base[19].x, 0x20000);
    for (int i = 0; i < kJTPCFaceVertexCount; ++i) {
        EXPECT_EQ(base[i].z, ZTFixMul(ZTFixMul(halfWidth, area->arrays.styleDepth[i]), area->meshDepthScale)) << i;
    }
    EXPECT_EQ(area->headPivotX, area->arrays.vertices[32].x);
    EXPECT_EQ(area->headPivotY, ZTFixDiv(area->arrays.vertices[31].y + area->arrays.vertices[32].y, 0x20000));
    EXPECT_EQ(area->headPivotZ, 0);
    EXPECT_EQ(area->largeFace, 1);
    // The face fills the middle of the picture: the box of the face points.
    EXPECT_NEAR(Unfix(points->points[19].x), 150 - 0.312 * 100, 0.01);
    EXPECT_NEAR(Unfix(points->points[21].x), 250 + 0.299 * 100, 0.01);
    for (int i = 0; i < 51; ++i) {
        EXPECT_GE(points->points[i].x, points->points[19].x - FixRound(1)) << "point " << i;
        EXPECT_LE(points->points[i].x, points->points[21].x + FixRound(1)) << "point " << i;
        EXPECT_GE(points->points[i].y, points->points[17].y - FixRound(1)) << "point " << i;
        EXPECT_LE(points->points[i].y, points->points[18].y + FixRound(1)) << "point " << i;
    }
}

TEST(FaceFitting, Roll)
{
    struct Case {
        const char* name;
        bool correct;
        std::pair<double, double> eyeB;
        int angle;
    };
    const Case cases[] = {
        {"correction off keeps the roll", false, {250, 150}, 77},
        {"level eyes", true, {250, 150}, 0},
        {"second eye straight below the first", true, {150, 190}, 64},
        // trunc(atan(20 / 100) x 128 / pi) = trunc(8.04)
        {"tilted eyes", true, {250, 170}, 8},
    };
    for (const Case& c : cases) {
        InitialisedArea area;
        Picture picture(400, 400);
        auto points = Record(0, {{150, 150}, c.eyeB, {230, 230}, {170, 230}});
        if (!c.correct) area->flags &= ~JTPC_AREA_ROLL_CORRECTION;
        area->rollAngle = 77;
        area->rollCentreX = 5;
        area->rollCentreY = 6;
        ASSERT_EQ(JTPCDetect(area.Get(), points.get(), picture.Get()), 0) << c.name;
        EXPECT_EQ(area->rollAngle, c.angle) << c.name;
        if (!c.correct) {
            EXPECT_EQ(area->rollCentreX, 5) << c.name;
            EXPECT_EQ(area->rollCentreY, 6) << c.name;
            continue;
        }
        // The fit ends as a refit of the record it returns: the roll kept is
        // that of the returned record's eyes and mouth corner, which for a
        // face with a face box are the given ones to within rounding.
        const _JTPCPoint2* r = points->points;
        const ZTFixed half = 0x20000;
        EXPECT_EQ(area->rollCentreX,
                  ZTFixDiv(ZTFixDiv(MeshX(r[0].x, 400) + MeshX(r[1].x, 400), half) + MeshX(r[3].x, 400), half))
            << c.name;
        EXPECT_EQ(area->rollCentreY,
                  ZTFixDiv(ZTFixDiv(MeshY(r[0].y, 400) + MeshY(r[1].y, 400), half) + MeshY(r[3].y, 400), half))
            << c.name;
        if (c.angle == 64) continue;  // the mouth then lies beside the eyes: no face box to keep points in
        const ZTFixed ex1 = FixRound(c.eyeB.first), ey1 = FixRound(c.eyeB.second);
        EXPECT_NEAR(Unfix(area->rollCentreX),
                    Unfix(ZTFixDiv(ZTFixDiv(MeshX(FixRound(150), 400) + MeshX(ex1, 400), half) + MeshX(FixRound(170), 400), half)),
                    0.05)
            << c.name;
        EXPECT_NEAR(Unfix(area->rollCentreY),
                    Unfix(ZTFixDiv(ZTFixDiv(MeshY(FixRound(150), 400) + MeshY(ey1, 400), half) + MeshY(FixRound(230), 400), half)),
                    0.05)
            << c.name;
        // The record comes back in the picture's own orientation.
        EXPECT_NEAR(Unfix(points->points[0].x), 150, 0.05) << c.name;
        EXPECT_NEAR(Unfix(points->points[0].y), 150, 0.05) << c.name;
        EXPECT_NEAR(Unfix(points->points[3].x), 170, 0.05) << c.name;
        EXPECT_NEAR(Unfix(points->points[3].y), 230, 0.05) << c.name;
        if (c.angle == 8) {
            EXPECT_NEAR(Unfix(points->points[1].x), 250, 0.05) << c.name;
            EXPECT_NEAR(Unfix(points->points[1].y), 170, 0.05) << c.name;
        }
    }
}

TEST(FaceFitting, LargeFace)
{
    struct Case {
        const char* name;
        int width;
        double mouthWidth;
        uint8_t before;
        uint8_t after;
    };
    const Case cases[] = {
        {"99 pixels, mouth 10 apart", 99, 10, 0, 0},
        {"99 pixels, mouth 18 apart", 99, 18, 0, 1},
        {"100 pixels, mouth 10 apart", 100, 10, 0, 1},
        {"a large face stays large", 99, 10, 1, 1},
    };
    for (const Case& c : cases) {
        InitialisedArea area;
        Picture picture(c.width, 99);
        auto points = Record(0, {{35, 40}, {65, 40}, {50 + c.mouthWidth / 2, 70}, {50 - c.mouthWidth / 2, 70}});
        area->largeFace = c.before;
        ASSERT_EQ(JTPCDetect(area.Get(), points.get(), picture.Get()), 0) << c.name;
        EXPECT_EQ(area->largeFace, c.after) << c.name;
    }
}

// A fitted record of the worked example.
struct Fitted {
    InitialisedArea area;
    Picture picture{400, 400};
    std::unique_ptr<_JTPCControlPoint> points = Example();
    Fitted() { EXPECT_EQ(JTPCDetect(area.Get(), points.get(), picture.Get()), 0); }
};

TEST(FaceFitting, FiftyOnePointsOfAFitRefitAsType2)
{
    Fitted first;
    auto second = Record(JTPC_POINTS_TYPE2, {});
    for (int i = 0; i < 51; ++i) second->points[i] = first.points->points[i];
    InitialisedArea area;
    ASSERT_EQ(JTPCDetect(area.Get(), second.get(), first.picture.Get()), 0);
    EXPECT_EQ(second->type, JTPC_POINTS_FITTED);
    for (int i = 0; i < 51; ++i) {
        EXPECT_EQ(second->points[i].x, first.points->points[i].x) << "point " << i;
        EXPECT_EQ(second->points[i].y, first.points->points[i].y) << "point " << i;
    }
    // Vertex 51 is built from vertices 15, 26 and 47 (row 0 of the
    // construction table): the crossing of the line from 15 to the foot on
    // 26-47 with the line from 26 to the foot on 15-47.
    const _JTPCPoint3* V = area->arrays.vertices;
    auto real = [](const _JTPCPoint3& p) { return std::pair{Unfix(p.x), Unfix(p.y)}; };
    const auto [ax, ay] = real(V[15]);
    const auto [bx, by] = real(V[26]);
    const auto [cx, cy] = real(V[47]);
    const double r1 = 0.067453f, r2 = 0.057291f;
    const double p1x = bx + r1 * (cx - bx), p1y = by + r1 * (cy - by);
    const double p2x = ax + r2 * (cx - ax), p2y = ay + r2 * (cy - ay);
    const double d1x = p1x - ax, d1y = p1y - ay, d2x = p2x - bx, d2y = p2y - by;
    const double t = ((bx - ax) * d2y - (by - ay) * d2x) / (d1x * d2y - d1y * d2x);
    EXPECT_NEAR(Unfix(V[51].x), ax + t * d1x, 0.01);
    EXPECT_NEAR(Unfix(V[51].y), ay + t * d1y, 0.01);
    // Built from the points given, vertices 51 to 314 leave the template
    // positions a type-0 fit keeps; they stay on the same face.
    int moved = 0;
    for (int i = 51; i < kJTPCFaceVertexCount; ++i) {
        moved += second->points[i].x != first.points->points[i].x || second->points[i].y != first.points->points[i].y;
        EXPECT_NEAR(Unfix(second->points[i].x), Unfix(first.points->points[i].x), 8.0) << "point " << i;
        EXPECT_NEAR(Unfix(second->points[i].y), Unfix(first.points->points[i].y), 8.0) << "point " << i;
    }
    EXPECT_GT(moved, 100);
}

TEST(FaceFitting, TwentyThreePointsOfAFitRefitAsType1)
{
    Fitted first;
    auto main = Record(JTPC_POINTS_TYPE1, {});
    for (int i = 0; i < 23; ++i) main->points[i] = first.points->points[i];
    InitialisedArea area;
    ASSERT_EQ(JTPCDetect(area.Get(), main.get(), first.picture.Get()), 0);
    EXPECT_EQ(main->type, JTPC_POINTS_FITTED);
    for (int i = 0; i < 23; ++i) {
        EXPECT_EQ(main->points[i].x, first.points->points[i].x) << "point " << i;
        EXPECT_EQ(main->points[i].y, first.points->points[i].y) << "point " << i;
    }
    // The lower inner lip halfway between each mouth corner and the centre.
    const _JTPCPoint2* p = main->points;
    for (auto [lip, corner] : {std::pair{37, 3}, {38, 2}}) {
        EXPECT_NEAR(Unfix(p[lip].x), (Unfix(p[corner].x) + Unfix(p[14].x)) / 2, 0.01) << lip;
        EXPECT_NEAR(Unfix(p[lip].y), (Unfix(p[corner].y) + Unfix(p[14].y)) / 2, 0.01) << lip;
    }
    // The rest is the type-0 fit's: the same template on the same face box.
    for (int i = 23; i < kJTPCFaceVertexCount; ++i) {
        EXPECT_NEAR(Unfix(p[i].x), Unfix(first.points->points[i].x), 0.05) << "point " << i;
        EXPECT_NEAR(Unfix(p[i].y), Unfix(first.points->points[i].y), 0.05) << "point " << i;
    }
}

TEST(FaceFitting, SecondFitKeepsTheRecord)
{
    Fitted first;
    const _JTPCControlPoint fitted = *first.points;
    const std::vector<unsigned char> vertices = Bytes(first.area->arrays.vertices, sizeof first.area->arrays.vertices);

    // The fitted record again, as a host that kept it hands it back.
    ASSERT_EQ(JTPCDetect(first.area.Get(), first.points.get(), first.picture.Get()), 0);
    EXPECT_EQ(std::memcmp(first.points.get(), &fitted, sizeof fitted), 0);
    EXPECT_TRUE(Bytes(first.area->arrays.vertices, sizeof first.area->arrays.vertices) == vertices);

    // Its 51 points as a type-2 record: the surround and the reference
    // points come from the record and are kept.
    auto again = std::make_unique<_JTPCControlPoint>(fitted);
    again->type = JTPC_POINTS_TYPE2;
    ASSERT_EQ(JTPCDetect(first.area.Get(), again.get(), first.picture.Get()), 0);
    for (int i = 0; i < 23; ++i) {
        EXPECT_EQ(again->surround[i].x, fitted.surround[i].x) << "triple " << i;
        EXPECT_EQ(again->surround[i].y, fitted.surround[i].y) << "triple " << i;
    }
    for (int i = 0; i < 51; ++i) {
        EXPECT_EQ(again->points[i].x, fitted.points[i].x) << "point " << i;
        EXPECT_EQ(again->points[i].y, fitted.points[i].y) << "point " << i;
    }
}

TEST(FaceFitting, AFittedRecordFitsANewArea)
{
    Fitted first;
    for (bool withSurround : {true, false}) {
        auto kept = std::make_unique<_JTPCControlPoint>(*first.points);
        if (!withSurround) {
            kept->surroundSet = 0;
            std::memset(kept->surround, 0, sizeof kept->surround);
        }
        InitialisedArea area;
        ASSERT_EQ(JTPCDetect(area.Get(), kept.get(), first.picture.Get()), 0) << withSurround;
        EXPECT_EQ(area->status, 201);
        EXPECT_EQ(std::memcmp(kept->points, first.points->points, sizeof kept->points), 0) << withSurround;
        EXPECT_EQ(std::memcmp(area->arrays.vertices, first.area->arrays.vertices, sizeof area->arrays.vertices), 0)
            << withSurround;
        EXPECT_EQ(kept->surroundSet, 1);
        for (int i = 0; i < kJTPCSurroundPointCount; ++i) {
            EXPECT_NEAR(Unfix(kept->surround[i].x), Unfix(first.points->surround[i].x), 0.05) << "triple " << i;
            EXPECT_NEAR(Unfix(kept->surround[i].y), Unfix(first.points->surround[i].y), 0.05) << "triple " << i;
        }
        // The teeth sit on this mouth exactly as the fit placed them,
        // measured from the record's own points by the rule it carries (an
        // unmeasured area would have them collapsed at the centre).
        EXPECT_EQ(std::memcmp(area->fitMeasures, first.area->fitMeasures, sizeof area->fitMeasures), 0)
            << withSurround;
        for (auto [now, then] : {std::pair{area->arrays.mouthStripAPoints, first.area->arrays.mouthStripAPoints},
                                 {area->arrays.mouthStripBPoints, first.area->arrays.mouthStripBPoints}}) {
            EXPECT_EQ(std::memcmp(now, then, sizeof area->arrays.mouthStripAPoints), 0) << withSurround;
        }
    }
}

TEST(FaceFitting, EqualPointsCompleteAtOnce)
{
    // Every difference the fit divides by is 0: the groups collapse, the
    // divisions give 0 and the constructions meet parallel lines, with no
    // error and no undefined behaviour (the sanitizer build runs this too).
    for (uint32_t type : {JTPC_POINTS_TYPE0, JTPC_POINTS_TYPE2}) {
        InitialisedArea area;
        Picture picture(400, 400);
        auto points = Record(type, {});
        for (auto& p : points->points) p = {FixRound(200), FixRound(200)};
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(JTPCDetect(area.Get(), points.get(), picture.Get()), 0) << type;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << type;
        EXPECT_EQ(points->type, JTPC_POINTS_FITTED);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(Unfix(points->points[i].x), 200, 0.01) << type;
        // Nearly equal points: differences of one unit.
        for (int i = 0; i < 51; ++i) points->points[i] = {FixRound(200) + (i & 1), FixRound(200) + (i & 2) / 2};
        points->type = type;
        EXPECT_EQ(JTPCDetect(area.Get(), points.get(), picture.Get()), 0) << type;
    }
}

TEST(FaceFitting, ClosedInnerLips)
{
    InitialisedArea area;
    Picture picture(400, 400);
    auto points = Example();
    area->flags |= JTPC_AREA_CLOSE_INNER_LIPS;
    ASSERT_EQ(JTPCDetect(area.Get(), points.get(), picture.Get()), 0);
    const _JTPCPoint2* p = points->points;
    auto same = [&](int a, int b) { return p[a].x == p[b].x && p[a].y == p[b].y; };
    for (auto [upper, lower] : {std::pair{100, 160}, {34, 37}, {57, 67}, {35, 14}, {159, 155}, {36, 38}, {162, 156}}) {
        EXPECT_TRUE(same(upper, lower)) << upper << " and " << lower;
    }
    for (int k = 0; k < 8; ++k) EXPECT_TRUE(same(272 + k, 280 + k)) << 272 + k;
    // Without the flag the lips stay open.
    Fitted open;
    EXPECT_FALSE(open.points->points[34].y == open.points->points[37].y);
}

TEST(FaceFitting, Type4ComputesItsMissingPoints)
{
    Fitted first;
    auto sparse = Record(JTPC_POINTS_TYPE4, {});
    for (int i = 0; i < 51; ++i) sparse->points[i] = first.points->points[i];
    for (int i : {39, 41, 47, 48, 49, 50}) sparse->points[i] = {0, 0};
    InitialisedArea area;
    ASSERT_EQ(JTPCDetect(area.Get(), sparse.get(), first.picture.Get()), 0);
    // As the template places them on this face box: the forehead corners
    // as in the type-0 fit; the eye-region corners without the eye fitting
    // that a type-0 fit gives their groups, so within a few pixels of it.
    for (auto [i, tolerance] : {std::pair{39, 0.05}, {41, 0.05}, {47, 4.0}, {48, 4.0}, {49, 4.0}, {50, 4.0}}) {
        EXPECT_NEAR(Unfix(sparse->points[i].x), Unfix(first.points->points[i].x), tolerance) << "point " << i;
        EXPECT_NEAR(Unfix(sparse->points[i].y), Unfix(first.points->points[i].y), tolerance) << "point " << i;
    }
}

TEST(FaceFitting, SetMeshPoint)
{
    Fitted fit;
    _JTPCWorkingArea* area = fit.area.Get();
    const std::vector<unsigned char> before = Bytes(area, fit.area.Size());
    for (int32_t index : {-1, 315, 1000}) {
        const _JTPCMeshPointSetting s{index, FixRound(10), FixRound(10)};
        EXPECT_EQ(JTPCSetMeshPoint(area, &s), 0) << index;
    }
    EXPECT_EQ(JTPCSetMeshPoint(area, nullptr), 0);
    EXPECT_TRUE(Bytes(area, fit.area.Size()) == before);

    const ZTFixed z = area->arrays.vertices[18].z;
    const _JTPCMeshPointSetting chin{18, FixRound(201.5), FixRound(290.25)};
    EXPECT_EQ(JTPCSetMeshPoint(area, &chin), 1);
    const _JTPCPoint3& v = area->arrays.vertices[18];
    EXPECT_EQ(v.x, MeshX(FixRound(201.5), 400));
    EXPECT_EQ(v.y, MeshY(FixRound(290.25), 400));
    EXPECT_EQ(v.z, z);
    EXPECT_EQ(area->arrays.texCoords[18].u, ZTFixDiv(v.x + 0x1000000, 0x2000000));
    EXPECT_EQ(area->arrays.texCoords[18].v, 0x10000 - ZTFixDiv(v.y + 0x1000000, 0x2000000));
    // The chin pins surround point 7.
    EXPECT_EQ(std::memcmp(&area->arrays.surroundPoints[7], &v, sizeof v), 0);
}

TEST(FaceFitting, PixelToMesh)
{
    InitialisedArea area;
    Picture picture(400, 300);
    auto points = Record(0, {{150, 120}, {250, 120}, {230, 200}, {170, 200}});
    ASSERT_EQ(JTPCDetect(area.Get(), points.get(), picture.Get()), 0);
    EXPECT_EQ(JTPCPixelToMeshX(area.Get(), FixRound(0)), -0x1000000);
    EXPECT_EQ(JTPCPixelToMeshX(area.Get(), FixRound(399)), 0x1000000);
    EXPECT_EQ(JTPCPixelToMeshY(area.Get(), FixRound(0)), 0x1000000);
    EXPECT_EQ(JTPCPixelToMeshY(area.Get(), FixRound(299)), -0x1000000);
    int x = 0, y = 0;
    EXPECT_EQ(Image2MeshCoordinateCVT(area.Get(), FixRound(199.5), FixRound(149.5), &x, &y), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

}  // namespace

namespace {

TEST(FaceFitting, DepthOfAFaceTurnedToTheSide)
{
    // Turned by t about the vertical axis, the picture shows the face's width
    // times cos t: x is stretched back by 1 / cos t about the pivot and the
    // depth is the turned point's, z cos t + (x - pivot) / cos t sin t.
    InitialisedArea area;
    Picture picture(400, 400);
    auto points = Example();
    const double t = 0.3;
    area->sideRotationY = FixRound(t);
    area->flags &= ~JTPC_AREA_ROLL_CORRECTION;
    ASSERT_EQ(JTPCDetect(area.Get(), points.get(), picture.Get()), 0);
    const _JTPCPoint3* base = area->arrays.baseVertices;
    const double pivot = Unfix(area->headPivotX);
    const double half = Unfix(base[21].x - base[19].x) / std::cos(t) / 2;
    for (int i = 0; i < kJTPCFaceVertexCount; ++i) {
        const double z = half * Unfix(area->arrays.styleDepth[i]);
        const double x = (Unfix(base[i].x) - pivot) / std::cos(t);
        EXPECT_NEAR(Unfix(base[i].z), z * std::cos(t) + x * std::sin(t), 0.02) << "vertex " << i;
    }
}

}  // namespace
