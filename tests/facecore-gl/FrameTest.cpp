// The OpenGL frame on a real llvmpipe context: projection and camera
// matrices against their formulas, the head transform's product, the base
// layer's colours, the read-back's bytes and rows, and picking against a
// hand unprojection.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "OSMesaFixture.h"
#include "ZTImage.h"
#include "AreaFixture.h"
#include "gl/JTPCGLFrame.h"
#include "model/JTPCCoreAPI.h"

using namespace ZT::internal;
using zttest::GLTest;
using zttest::OSMesaFrame;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Row r of column c sits at m[c * 4 + r], so the three translation terms are m[12], m[13] and
// m[14]. The helpers below all index by this rule.
struct Mat {
    double m[16];  // column-major, as OpenGL
};

// Asks for a matrix by its own name, so it works whichever matrix mode is current and leaves the
// mode alone.
Mat Get(GLenum which)
{
    Mat out{};
    glGetDoublev(which, out.m);
    return out;
}

Mat Identity()
{
    Mat r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0;
    return r;
}

// Forms a times b, so a point meets b first and a last. A chain of Mul calls therefore reads in
// the same order as the matching sequence of OpenGL matrix calls.
Mat Mul(const Mat& a, const Mat& b)
{
    Mat r{};
    for (int c = 0; c < 4; ++c)
        for (int rr = 0; rr < 4; ++rr) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[k * 4 + rr] * b.m[c * 4 + k];
            r.m[c * 4 + rr] = s;
        }
    return r;
}

Mat Translate(double x, double y, double z)
{
    Mat r = Identity();
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

Mat Scale(double x, double y, double z)
{
    Mat r = Identity();
    r.m[0] = x;
    r.m[5] = y;
    r.m[10] = z;
    return r;
}

// Positive degrees turn counter-clockwise, as glRotate does about +z: 90 takes (1, 0) to (0, 1).
Mat RotateZ(double degrees)
{
    const double a = degrees / 180.0 * kPi;
    Mat r = Identity();
    r.m[0] = std::cos(a);
    r.m[1] = std::sin(a);
    r.m[4] = -std::sin(a);
    r.m[5] = std::cos(a);
    return r;
}

// Takes p with w = 1 and skips the bottom row, so it suits affine matrices but not perspective
// ones. out must not be the same array as p, because out[0] is written before the next row reads
// p[0].
void Apply(const Mat& m, const double p[3], double out[3])
{
    for (int r = 0; r < 3; ++r) out[r] = m.m[r] * p[0] + m.m[4 + r] * p[1] + m.m[8 + r] * p[2] + m.m[12 + r];
}

// Uses EXPECT rather than ASSERT, so a mismatch lists each wrong element by its column-major index
// instead of stopping at the first.
void ExpectNear(const Mat& got, const Mat& want, double tol, const char* what)
{
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(got.m[k], want.m[k], tol) << what << " element " << k;
}

// An image record with pixels of its own (heap).
struct Picture {
    _ZTImage img{};
    Picture(int w, int h, ZTPixelType type, bool alignRows = false, int16_t kind = ZT_MEMORY_HEAP)
    {
        // The memory kind and the row alignment go in through the reset, which has to come first:
        // the creation below is given just the size and the pixel type.
        ZTImageReset(&img, kind, alignRows, 96, 96);
        // A constructor cannot use the ASSERT macros, since they return from the function. A
        // failed creation is recorded here and the test body still runs.
        EXPECT_EQ(ZTImageCreate(&img, w, h, type).Code(), 0);
    }
    ~Picture() { ZTImageDestroy(&img); }
};

// The extents an orthographic matrix was made from (near 1000, far -1000).
struct Extents {
    double l, r, b, t;
};
// Solves x_ndc = sx * x + tx for x_ndc = -1 and 1, and the same for y. With sx = 0.005 and tx = 0
// this gives -200 and 200. A zero scale on either axis would divide by zero.
Extents FromOrtho(const Mat& p)
{
    const double sx = p.m[0], tx = p.m[12], sy = p.m[5], ty = p.m[13];
    return {(-1 - tx) / sx, (1 - tx) / sx, (-1 - ty) / sy, (1 - ty) / sy};
}

}  // namespace

class FrameGL : public GLTest {
protected:
    FrameGL() : GLTest(64, 32) {}
};

TEST_F(FrameGL, ContextIsLlvmpipe)
{
    // The exact byte comparisons further down are made against this software rasteriser, so a run
    // that lands on another renderer is named here.
    EXPECT_NE(m_Frame.renderer().find("llvmpipe"), std::string::npos) << m_Frame.renderer();
}

TEST_F(FrameGL, ProjectionExtentsFollowThePicture)
{
    struct Case {
        const char* name;
        int refW, refH, fallW, fallH;
        int viewW, viewH;
        float zoomA, zoomB;
        Extents want;
    };
    // The picture's longer side picks the view side that is divided by it, and a square goes by
    // height. The picture also sets the aspect, not the view: for the 100 x 50 fallback the half
    // width is 100 x 2 x 0.64 = 128 and the half height 64, while the 1 x 1 case stays square in a
    // 64 x 32 view.
    const Case cases[] = {
        // The wide case: r = 400/400, +-100 x 2 by +-100.
        {"400x200", 400, 200, 0, 0, 400, 200, 1.0f, 1.0f, {-200, 200, -100, 100}},
        // Both zooms multiply the extent (zoom 2 x 1.5 = 3).
        {"zoomed", 400, 200, 0, 0, 400, 200, 2.0f, 1.5f, {-600, 600, -300, 300}},
        // Tall picture: r = viewH / H = 300/300, +-100 by +-100 x 1.5.
        {"tall", 200, 300, 0, 0, 200, 300, 1.0f, 1.0f, {-100, 100, -150, 150}},
        // Reference of width 0: the fallback's 100 x 50, r = 64/100.
        {"fallback", 0, 50, 100, 50, 64, 32, 1.0f, 1.0f, {-128, 128, -64, 64}},
        // Both zero-sided: 1 x 1, r = viewH / 1 = 32.
        {"square", 0, 0, 0, 5, 64, 32, 1.0f, 1.0f, {-3200, 3200, -3200, 3200}},
        // Zoom 0 makes every extent 0: replaced by +-100.
        {"zoom 0", 400, 200, 0, 0, 400, 200, 0.0f, 1.0f, {-100, 100, -100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both records carry just a size and no pixels, which is all these cases need for the
        // projection.
        _ZTImage ref{};
        ref.width = c.refW;
        ref.height = c.refH;
        _ZTImage fall{};
        fall.width = c.fallW;
        fall.height = c.fallH;
        m_Global.viewWidth = c.viewW;
        m_Global.viewHeight = c.viewH;
        m_Global.cameraA.zoom = c.zoomA;
        m_Global.cameraB.zoom = c.zoomB;
        JTPCSetProjectionGL(&m_Global, &ref, &fall);
        const Mat p = Get(GL_PROJECTION_MATRIX);
        const Extents e = FromOrtho(p);
        // The tolerance is relative, because the matrix holds the reciprocal of the extent in
        // floats: 0.0032 for an extent of 3200, 0.0001 for 100. It works because no wanted extent
        // is 0.
        EXPECT_NEAR(e.l, c.want.l, 1e-6 * std::fabs(c.want.l));
        EXPECT_NEAR(e.r, c.want.r, 1e-6 * std::fabs(c.want.r));
        EXPECT_NEAR(e.b, c.want.b, 1e-6 * std::fabs(c.want.b));
        EXPECT_NEAR(e.t, c.want.t, 1e-6 * std::fabs(c.want.t));
        // Near 1000 and far -1000: z_ndc = z / 1000 (the context keeps floats).
        EXPECT_NEAR(p.m[10], 0.001, 1e-9);
        // The offset is -(far + near) / (far - near), which vanishes because the planes lie evenly
        // about 0. The scale above is -2 / (far - near) = -2 / -2000 = 0.001.
        EXPECT_NEAR(p.m[14], 0.0, 1e-9);
        GLint vp[4];
        glGetIntegerv(GL_VIEWPORT, vp);
        EXPECT_EQ(vp[2], c.viewW);
        EXPECT_EQ(vp[3], c.viewH);
    }
    // These are states the last projection call left behind. The modelview mode matters most: with
    // the projection still current, a caller's next glLoadIdentity would wipe out the extents just
    // set.
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLint front = 0, mode = 0;
    glGetIntegerv(GL_FRONT_FACE, &front);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(front, GL_CCW);
    EXPECT_EQ(mode, GL_MODELVIEW);
}

TEST_F(FrameGL, CameraLooksDownZFromTheRotatedPositions)
{
    // a0 = 30 and a1 = 60: the up vector is (-1, 0). The eye is cameraB's
    // position rotated by 60 then by 30 (a quarter turn in all) plus
    // cameraA's rotated by 30; z adds up.
    m_Global.cameraA.x = 10;
    m_Global.cameraA.y = 0;
    m_Global.cameraA.z = 5;
    m_Global.cameraA.angle = 30;
    m_Global.cameraB.x = 0;
    m_Global.cameraB.y = 4;
    m_Global.cameraB.z = 2;
    m_Global.cameraB.angle = 60;
    _ZTImage ref{};
    ref.width = 64;
    ref.height = 32;
    // The fallback may be null here, as the reference has a usable size of its own.
    JTPCSetProjectionGL(&m_Global, &ref, nullptr);
    const Mat mv = Get(GL_MODELVIEW_MATRIX);
    const double c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
    // (0, 4) turned a quarter is (-4, 0).
    const double eye[3] = {10 * c30 - 4, 10 * s30, 7 + 1};
    // With up (-1, 0) and the view along -z: side = (0, 1), up = (-1, 0),
    // back = (0, 0, 1), so p goes to ((p - eye).y, -(p - eye).x, (p - eye).z).
    const double pts[][3] = {{0, 0, 0}, {3, -2, 11}, {eye[0], eye[1], eye[2]}};
    // The origin should land at about (-5, 4.66, -8), since the eye is at (4.66, 5, 8). The third
    // point is the eye itself and has to come out as (0, 0, 0).
    for (const auto& p : pts) {
        double got[3];
        Apply(mv, p, got);
        EXPECT_NEAR(got[0], p[1] - eye[1], 1e-5);
        EXPECT_NEAR(got[1], -(p[0] - eye[0]), 1e-5);
        EXPECT_NEAR(got[2], p[2] - eye[2], 1e-5);
    }
}

TEST_F(FrameGL, HeadTransformIsOneProduct)
{
    struct Case {
        const char* name;
        bool on;
        double tx, ty, s, a;
        double wantS;  // the scale the product is formed with
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"off", false, 5, 6, 2, 30, 1},
        {"scale 2 about the pivot", true, 0, 0, 2, 0, 2},
        {"move and roll", true, 7, -3, 1, 90, 1},
        {"all of it", true, 1.5, 2.5, 0.5, -20, 0.5},
        {"scale 0 counts as 1", true, 4, 1, 0, 10, 1},
        {"negative scale counts as 1", true, 4, 1, -2, 10, 1},
        {"NaN scale counts as 1", true, 4, 1, nan, 10, 1},
        {"infinite scale counts as 1", true, 4, 1, INFINITY, 10, 1},
    };
    static _JTPCWorkingArea area;  // only rollCentre and headTransform are read
    // The roll centre is 16.16 fixed point, so these stand for 40.0 and -12.0 in mesh units.
    area.rollCentreX = 40 << 16;
    area.rollCentreY = -12 << 16;
    _ZTImage img{};
    img.width = 400;
    img.height = 200;
    // K takes 256 mesh units to 100 projection units, and ex is the picture's aspect, 400 / 200.
    const double K = 100.0 / 256.0, ex = 2.0, ey = 1.0;
    // The pivot in projection units: 40 x 0.390625 x 2 = 31.25 and -12 x 0.390625 = -4.6875.
    const double px = 40 * K * ex, py = -12 * K * ey;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        area.headTransform[0] = c.tx;
        area.headTransform[1] = c.ty;
        area.headTransform[2] = c.s;
        area.headTransform[3] = c.a;
        glMatrixMode(GL_MODELVIEW);
        // Each case starts from identity, so the matrix read back holds this call's product and
        // nothing of the case before.
        glLoadIdentity();
        // The result is 1 with the transform switched off as well; the mesh scale is then the
        // whole product.
        EXPECT_EQ(JTPCApplyHeadTransformGL(&area, &img, c.on), 1);
        const Mat got = Get(GL_MODELVIEW_MATRIX);
        Mat want = Identity();
        if (c.on) {
            // ty goes in negated, so the -3 of the move and roll case shifts the picture up by 3
            // in OpenGL's y.
            want = Mul(Translate(px, py, 0), Translate(c.tx, -c.ty, 0));
            // The head scale divides. A raw 0 would make this infinite and a raw infinity would
            // shrink the picture to a point, which is why such cases expect a scale of 1.
            want = Mul(want, Scale(1 / c.wantS, 1 / c.wantS, 1));
            want = Mul(want, RotateZ(c.a));
            want = Mul(want, Translate(-px, -py, 0));
        }
        // Being rightmost, the mesh scale meets a point first. The point then has the pivot moved
        // to the origin, is rolled, scaled and shifted, and has the pivot put back. The pivot is
        // already in projection units, so the other order would turn about the wrong point.
        want = Mul(want, Scale(ex * K, ey * K, 1));
        ExpectNear(got, want, 1e-4, c.name);
        for (double v : got.m) EXPECT_TRUE(std::isfinite(v));
    }
    // Scale 2 without a move: the pivot stays, a point 10 units off it comes
    // out 5 units off.
    area.headTransform[0] = area.headTransform[1] = area.headTransform[3] = 0;
    area.headTransform[2] = 2;
    // The loop left the modelview matrix current, so no mode change is needed before this.
    glLoadIdentity();
    JTPCApplyHeadTransformGL(&area, &img, true);
    const Mat m = Get(GL_MODELVIEW_MATRIX);
    // Back in mesh units this is (40, -12), because the matrix applies the mesh scale itself.
    const double pivotMesh[3] = {px / (ex * K), py / (ey * K), 0};
    double out[3];
    Apply(m, pivotMesh, out);
    EXPECT_NEAR(out[0], px, 1e-4);
    EXPECT_NEAR(out[1], py, 1e-4);
    // 10 projection units are 10 / 0.78125 = 12.8 mesh units. The head scale of 2 then halves them
    // to 5.
    const double off[3] = {pivotMesh[0] + 10 / (ex * K), pivotMesh[1], 0};
    Apply(m, off, out);
    EXPECT_NEAR(out[0], px + 5, 1e-4);
}

namespace {

// Colour bytes as the frame holds them, from 0xRRGGBB.
OSMesaFrame::Bgra Colour(uint32_t rgb, uint8_t a = 255)
{
    // Each cast keeps the low byte, so 0x906030 gives blue 0x30, green 0x60, red 0x90. The frame's
    // background colour field has red in the low byte instead, hence 0x00306090 there for the same
    // colour.
    return {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), a};
}

void ExpectEverywhere(const OSMesaFrame& f, OSMesaFrame::Bgra want, const char* what)
{
    const std::vector<uint8_t> px = f.TopDown();
    int wrong = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
        const OSMesaFrame::Bgra p{px[i], px[i + 1], px[i + 2], px[i + 3]};
        // The count goes up on each mismatch, but just the first three are printed in full. The
        // total is checked after the loop, so a wholly wrong frame does not flood the log.
        if (!(p == want) && wrong++ < 3)
            ADD_FAILURE() << what << ": pixel " << i / 4 << " is " << p << ", want " << want;
    }
    EXPECT_EQ(wrong, 0) << what;
}

// A texture of a picture in the frame's context, BGR or BGRA.
GLuint Upload(const _ZTImage& img)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Rows are taken as tightly packed, so this suits pictures made without row alignment. A BGR
    // picture 6 wide with aligned rows has 18 bytes of pixels in a stride of 20 and would come out
    // skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The default minifying filter wants mipmaps. Just level 0 is uploaded, so with the default
    // the texture would be incomplete and would not be applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The internal format is given in its old form as a component count, 3 or 4, which for these
    // two pixel types equals the bytes per pixel.
    glTexImage2D(GL_TEXTURE_2D, 0, img.bytesPerPixel, img.width, img.height, 0,
                 img.bytesPerPixel == 4 ? GL_BGRA : GL_BGR, GL_UNSIGNED_BYTE, img.data);
    return name;
}

}  // namespace

class BaseLayerGL : public GLTest {
protected:
    BaseLayerGL() : GLTest(64, 32)
    {
        // The area is static and outlives each fixture object, while GoogleTest builds a new
        // fixture for every test. Clearing it here keeps one test's settings, such as glDrawing 0,
        // out of the next.
        std::memset(static_cast<void*>(&m_Area), 0, sizeof m_Area);
        m_Area.globalArea = &m_Global;
        m_Area.glDrawing = 1;
        m_Global.backgroundColour = 0x00306090;  // red 0x90, green 0x60, blue 0x30
    }
    static _JTPCWorkingArea m_Area;  // only globalArea and glDrawing are read
};
_JTPCWorkingArea BaseLayerGL::m_Area;

TEST_F(BaseLayerGL, PlainCasesGiveFlatColours)
{
    Picture bgr(64, 32, ZT_PIXEL_BGR24);
    Picture bgra(64, 32, ZT_PIXEL_BGRA32);
    struct Case {
        const char* name;
        int32_t glDrawing;
        uint32_t flags;
        const _ZTImage* second;
        const _ZTImage* target;
        int want;
        OSMesaFrame::Bgra colour;
    };
    const OSMesaFrame::Bgra untouched{3, 2, 1, 4};  // the clear below: red 1, green 2, blue 3
    // Switching glDrawing off counts as success (1) and a null target as a refusal (0), though
    // neither draws. The frame's colour is what tells an undrawn case from a drawn one.
    const Case cases[] = {
        {"BGR target, no picture", 1, 0, nullptr, &bgr.img, 1, Colour(0x906030)},
        {"BGR target, tile mode without picture", 1, JTPC_GLOBAL_FIT_TILE, nullptr, &bgr.img, 1, Colour(0x906030)},
        {"BGRA target: transparent background", 1, 0, nullptr, &bgra.img, 1, Colour(0x906030, 0)},
        {"wireframe: white", 1, JTPC_GLOBAL_WIREFRAME, nullptr, &bgr.img, 1, Colour(0xFFFFFF)},
        {"second is the target: the colour quad", 1, 0, &bgra.img, &bgra.img, 1, Colour(0x906030)},
        {"glDrawing 0: nothing drawn", 0, 0, nullptr, &bgr.img, 1, untouched},
        {"null target", 1, 0, nullptr, nullptr, 0, untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing in steps of 1/255 gives exact bytes. No other expected colour in the table
        // equals this one, so a case that draws nothing cannot pass for one that drew.
        glClearColor(1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 4 / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        m_Area.glDrawing = c.glDrawing;
        m_Global.flags = c.flags;
        EXPECT_EQ(JTPCDrawBaseLayerGL(&m_Area, c.second, c.target), c.want);
        ExpectEverywhere(m_Frame, c.colour, c.name);
    }
    // Has a valid size but a null pixel pointer, so the refusal cannot come from the dimensions.
    _ZTImage empty{};
    empty.width = 64;
    empty.height = 32;
    m_Area.glDrawing = 1;
    EXPECT_EQ(JTPCDrawBaseLayerGL(&m_Area, nullptr, &empty), 0) << "a target without pixels";
}

TEST_F(BaseLayerGL, BackgroundPictureByFitMode)
{
    // A 32 x 16 picture, left half A and right half B, on a 64 x 32 target.
    Picture target(64, 32, ZT_PIXEL_BGR24);
    Picture second(32, 16, ZT_PIXEL_BGR24);
    const uint8_t a[3] = {0x10, 0xC0, 0x20};  // B, G, R
    const uint8_t b[3] = {0xE0, 0x30, 0x50};
    auto* p = static_cast<uint8_t*>(second.img.data);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) std::memcpy(p + y * second.img.stride + x * 3, x < 16 ? a : b, 3);
    m_Global.backgroundTexture = Upload(second.img);
    const OSMesaFrame::Bgra A{a[0], a[1], a[2], 255}, B{b[0], b[1], b[2], 255}, bg = Colour(0x906030);

    struct Case {
        const char* name;
        uint32_t flags;
        OSMesaFrame::Bgra at[4];  // at x = 8, 24, 40, 56 on row 16
    };
    // Tiling maps x 40 to picture column 40 - 32 = 8, in A. Stretching halves x, so 24 reads
    // column 12 (A) and 40 reads column 20 (B). Centring starts at (64 - 32) / 2 = 16, so 24 reads
    // column 8 and 8 falls on the border.
    const Case cases[] = {
        {"tile: repeats twice", JTPC_GLOBAL_FIT_TILE, {A, B, A, B}},
        {"stretch", JTPC_GLOBAL_FIT_RESIZE, {A, A, B, B}},
        {"no mode: stretched, clamped", 0, {A, A, B, B}},
        // Natural size in the middle (x 16 to 48), the border colour round it.
        {"centre", JTPC_GLOBAL_FIT_CENTRE, {bg, A, B, bg}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Global.flags = c.flags;
        EXPECT_EQ(JTPCDrawBaseLayerGL(&m_Area, &second.img, &target.img), 1);
        // The sample columns keep 8 pixels away from the seams at 16, 32 and 48, where linear
        // filtering would mix the two colours.
        const int xs[4] = {8, 24, 40, 56};
        for (int k = 0; k < 4; ++k) EXPECT_EQ(m_Frame.At(xs[k], 16), c.at[k]) << "x " << xs[k];
        // The picture's first row is drawn at the top: a top-only stripe.
    }
    // The layer has to put back what it switched on: leftover blending would alter later drawing,
    // and leftover client arrays would be read by a later array draw.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    // Starts at 1, so a query that writes nothing fails the check instead of passing as off.
    GLint on = 1;
    glGetIntegerv(GL_VERTEX_ARRAY, &on);
    EXPECT_EQ(on, 0);
    glGetIntegerv(GL_TEXTURE_COORD_ARRAY, &on);
    EXPECT_EQ(on, 0);
}

TEST_F(BaseLayerGL, PictureFirstRowAtTheTop)
{
    Picture target(64, 32, ZT_PIXEL_BGR24);
    Picture second(8, 8, ZT_PIXEL_BGR24);
    auto* p = static_cast<uint8_t*>(second.img.data);
    // The upper four rows are blue and the lower four red. Stretched by 32 / 8 = 4, frame row 3
    // shows picture row 0 and frame row 28 shows picture row 7. OpenGL puts the first texture row
    // at the bottom, so without a flip the two colours would swap.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t* q = p + y * second.img.stride + x * 3;
            q[0] = y < 4 ? 0xFF : 0;
            q[1] = 0;
            q[2] = y < 4 ? 0 : 0xFF;
        }
    m_Global.backgroundTexture = Upload(second.img);
    m_Global.flags = JTPC_GLOBAL_FIT_RESIZE;
    ASSERT_EQ(JTPCDrawBaseLayerGL(&m_Area, &second.img, &target.img), 1);
    EXPECT_EQ(m_Frame.At(32, 3), (OSMesaFrame::Bgra{0xFF, 0, 0, 255}));
    EXPECT_EQ(m_Frame.At(32, 28), (OSMesaFrame::Bgra{0, 0, 0xFF, 255}));
}

// Read-back: every pixel of a few rows gets its own colour by a scissored
// clear, then a rectangle is read into images of each width and type.
class ReadBackGL : public GLTest {
protected:
    ReadBackGL() : GLTest(16, 8) {}
    // The sum wraps at 256, yet within one channel no two pixels of the 16 x 8 frame share a
    // value: that would need 5 times a row difference of 1 to 7 to be a multiple of 16. A
    // misplaced pixel therefore shows up.
    static uint8_t Channel(int x, int y, int c) { return uint8_t(x * 16 + y * 5 + c * 60 + 1); }
    void Paint()
    {
        glEnable(GL_SCISSOR_TEST);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                // The scissor limits glClear to this one pixel. Its y counts from the bottom of
                // the frame, so Channel's y is an OpenGL row.
                glScissor(x, y, 1, 1);
                // Channel c of B, G, R, A.
                glClearColor(Channel(x, y, 2) / 255.0f, Channel(x, y, 1) / 255.0f, Channel(x, y, 0) / 255.0f,
                             Channel(x, y, 3) / 255.0f);
                glClear(GL_COLOR_BUFFER_BIT);
            }
        // Left on, the 1 x 1 box would keep cutting down later clears and drawing.
        glDisable(GL_SCISSOR_TEST);
    }
};

TEST_F(ReadBackGL, WidthsAndTypesAtTheStride)
{
    Paint();
    for (int bpp : {3, 4})
        for (int width = 1; width <= 8; ++width)
            for (bool padded : {false, true}) {
                SCOPED_TRACE(testing::Message() << "bpp " << bpp << " width " << width << (padded ? " padded" : ""));
                const int height = 3;
                // Width 5 in BGR gives 15 bytes tight and 23 padded. No OpenGL pack alignment or
                // whole-pixel row length yields 23, so padded rows need care with the stride.
                const int stride = padded ? width * bpp + 8 : width * bpp;
                // The 16 bytes past the last row and the fill value expose writes beyond the
                // image.
                std::vector<uint8_t> buffer(size_t(stride) * height + 16, 0xA5);
                _ZTImage img{};
                // A padded stride as a caller's own buffer gives it.
                ZTImageWrap(&img, width, height, bpp == 3 ? ZT_PIXEL_BGR24 : ZT_PIXEL_BGRA32, false, buffer.data());
                // Set after the wrap, which takes no stride argument.
                img.stride = stride;
                // An offset that differs in x and y shows up swapped or ignored origins. The
                // largest rectangle reaches column 9 and row 3, well inside the frame.
                const int x0 = 2, y0 = 1;
                ASSERT_EQ(JTPCReadPixels(nullptr, &img, x0, y0, width, height), 1);
                // Image row r must hold OpenGL row y0 + r: the read-back keeps the bottom-up order
                // and does not flip.
                for (int r = 0; r < height; ++r)
                    for (int x = 0; x < width; ++x)
                        for (int c = 0; c < bpp; ++c)
                            ASSERT_EQ(buffer[size_t(r) * stride + x * bpp + c], Channel(x0 + x, y0 + r, c))
                                << "row " << r << " x " << x << " channel " << c;
                // Checks the padding of each row, the last included, and the tail. With width 5
                // and stride 23, offsets 15 to 22 of every row must keep the fill.
                for (size_t i = 0; i < buffer.size(); ++i) {
                    const size_t inRow = i % size_t(stride);
                    if (i >= size_t(stride) * height || inRow >= size_t(width * bpp)) {
                        ASSERT_EQ(buffer[i], 0xA5) << "byte " << i << " outside the pixels was written";
                    }
                }
            }
}

TEST_F(ReadBackGL, NarrowerRectangleAndAlignedRowsAndPooledPixels)
{
    Paint();
    for (int16_t kind : {ZT_MEMORY_HEAP, ZT_MEMORY_POOLED}) {
        SCOPED_TRACE(kind == ZT_MEMORY_POOLED ? "pooled" : "heap");
        Picture pic(6, 4, ZT_PIXEL_BGR24, /*alignRows=*/true, kind);
        // 6 x 3 = 18 bytes, rounded up to a multiple of 4.
        ASSERT_EQ(pic.img.stride, 20);
        // Reads 3 of the 6 columns, so bytes 0 to 8 of each 20-byte row are written. The row step
        // has to come from the image's stride, not from the width read.
        ASSERT_EQ(JTPCReadPixels(nullptr, &pic.img, 0, 0, 3, 4), 1);
        // Pixels may have no address until they are locked, so the lock is taken just when the
        // pointer is null and released below on the same condition. The lock count must then be
        // back at 0.
        auto* p = static_cast<uint8_t*>(pic.img.data ? pic.img.data : ZTImageLock(&pic.img));
        ASSERT_NE(p, nullptr);
        for (int r = 0; r < 4; ++r)
            for (int x = 0; x < 3; ++x)
                for (int c = 0; c < 3; ++c) EXPECT_EQ(p[r * 20 + x * 3 + c], Channel(x, r, c));
        // The unread columns keep the creation's zeros.
        EXPECT_EQ(p[20 + 3 * 3], 0);
        if (pic.img.data == nullptr) ZTImageUnlock(&pic.img);
        EXPECT_EQ(pic.img.lockCount, 0) << "the read-back's lock is undone";
    }
}

TEST_F(ReadBackGL, RefusesWhatDoesNotFit)
{
    Paint();
    std::vector<uint8_t> buffer(4 * 4 * 4 + 16, 0x5A);
    _ZTImage img{};
    ZTImageWrap(&img, 4, 4, ZT_PIXEL_BGRA32, false, buffer.data());
    _ZTImage rgb565{};
    // Both images wrap the same buffer, so one scan after each case covers them both.
    ZTImageWrap(&rgb565, 4, 4, ZT_PIXEL_RGB565, false, buffer.data());
    struct Case {
        const char* name;
        _ZTImage* image;
        int w, h;
    };
    const Case cases[] = {
        {"wider than the image", &img, 5, 4}, {"taller than the image", &img, 4, 5}, {"negative size", &img, -1, 4},
        {"2 bytes per pixel", &rgb565, 4, 4}, {"null image", nullptr, 4, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JTPCReadPixels(nullptr, c.image, 0, 0, c.w, c.h), 0) << c.name;
        // A refusal has to come before the first byte is written; clipping to what fits would fail
        // here.
        for (uint8_t v : buffer) ASSERT_EQ(v, 0x5A) << c.name;
    }
    _ZTImage none{};
    none.width = none.height = 4;
    none.bytesPerPixel = 4;
    EXPECT_EQ(JTPCReadPixels(nullptr, &none, 0, 0, 4, 4), 0) << "no pixels";
}

class PickGL : public GLTest {
protected:
    PickGL() : GLTest(64, 32) {}
};

TEST_F(PickGL, UnprojectsTheClearedDepth)
{
    // Read by position: camera A is at (3, -2, 5) with zoom 1 and angle 30, and camera B at (1, 2,
    // 2) with zoom 1 and angle 15. A change to the camera's field order would alter these values
    // silently.
    m_Global.cameraA = {0, 0, 3, -2, 5, 1.0f, 0, 30};
    m_Global.cameraB = {0, 0, 1, 2, 2, 1.0f, 0, 15};
    _ZTImage ref{};
    ref.width = 64;
    ref.height = 32;
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    // Ortho +-200 x +-100 (view 64 x 32, r = 1); the camera roll a = 45.
    const double a0 = kPi / 6, a1 = kPi / 12, a = a0 + a1;
    auto rot = [](double t, double& x, double& y) {
        const double rx = x * std::cos(t) - y * std::sin(t), ry = x * std::sin(t) + y * std::cos(t);
        x = rx;
        y = ry;
    };
    double bx = 1, by = 2;
    // Camera B's position turns by both angles and camera A's by its own alone, the same
    // composition as in the camera test above.
    rot(a1, bx, by);
    rot(a0, bx, by);
    double ax = 3, ay = -2;
    rot(a0, ax, ay);
    const double Ex = ax + bx, Ey = ay + by, Ez = 5 + 2;
    struct Case {
        int x, y;
        double depth;
    };
    // Row 0 lies one past the top of the viewport: clamped for the depth.
    // Column -5 reads nothing: the far plane, 1.0.
    const Case cases[] = {{10, 7, 0.25}, {40, 20, 0.25}, {0, 0, 0.25}, {-5, 9, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "window (" << c.x << ", " << c.y << ")");
        double x = 9, y = 9, z = 9;
        JTPCUnProjectGL(c.x, c.y, &x, &y, &z, &m_Global, &ref, nullptr);
        // Window rows count from the top and OpenGL's from the bottom: window row 7 becomes 25, so
        // the eye y is -100 + 25 / 32 x 200 = 56.25.
        const double wy = 32 - c.y;
        // Eye coordinates from the ortho extents; z_ndc = z_eye / 1000.
        double exx = -200 + (c.x / 64.0) * 400;
        double eyy = -100 + (wy / 32.0) * 200;
        // Depth 0.25 is -0.5 in normalised coordinates and so -500 in eye z; the far plane's 1.0
        // gives +1000.
        const double ezz = (2 * c.depth - 1) * 1000;
        // World = eye point + R(a) eye; the routine then turns by -a.
        double wxx = Ex, wyy = Ey;
        // Turning the world point by -a undoes the roll on its eye part, so just the camera
        // position still needs turning and the eye offsets are added as they are.
        rot(-a, wxx, wyy);
        EXPECT_NEAR(x, wxx + exx, 1e-4);
        EXPECT_NEAR(y, wyy + eyy, 1e-4);
        // The extra 1 is the same offset the eye's z has in the camera test. For depth 0.25 the
        // wanted value is 7 + 1 - 500 = -492.
        EXPECT_NEAR(z, Ez + 1 + ezz, 1e-3);
    }
}

TEST_F(PickGL, EmptyViewportPicksOrigin)
{
    m_Global.viewWidth = m_Global.viewHeight = 0;
    // Starting at 9 shows that the zeros are written by the call. With a view of 0 x 0 there is no
    // size to divide by, so the origin stands in for a position.
    double x = 9, y = 9, z = 9;
    JTPCUnProjectGL(3, 4, &x, &y, &z, &m_Global, nullptr, nullptr);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(z, 0.0);
}

// The read-back wrappers of the player's interface.
class ReadBackApiGL : public GLTest {
protected:
    ReadBackApiGL() : GLTest(16, 8) {}
};

TEST_F(ReadBackApiGL, BackgroundImageStatuses)
{
    FreshArea block;
    _JTPCWorkingArea* area = block.Initialised();
    area->globalArea = &m_Global;
    area->glDrawing = 1;
    m_Global.backgroundColour = 0x00102030;  // red 0x30, green 0x20, blue 0x10
    Picture target(16, 8, ZT_PIXEL_BGR24);
    Picture picture(16, 8, ZT_PIXEL_BGR24);
    Picture back(16, 8, ZT_PIXEL_BGR24);
    Picture back565(16, 8, ZT_PIXEL_RGB565);
    struct Case {
        const char* name;
        bool nullArea, badSignature;
        uint32_t flags;
        const _ZTImage* picture;
        const _ZTImage* target;
        _ZTImage* readBack;
        int16_t result, status;
        bool readsBack;
    };
    // Status 701 with result 0 comes back even when the flag or the picture is missing, so success
    // alone does not say that anything was drawn or read. The untouched bytes of the read-back
    // image do.
    const Case cases[] = {
        {"flag clear: nothing drawn", false, false, 0, &picture.img, &target.img, &back.img, 0, 701, false},
        {"no picture: nothing drawn", false, false, JTPC_GLOBAL_GL_READBACK, nullptr, &target.img, &back.img, 0, 701,
         false},
        {"drawn and read back", false, false, JTPC_GLOBAL_GL_READBACK, &picture.img, &target.img, &back.img, 0, 701,
         true},
        {"null target", false, false, JTPC_GLOBAL_GL_READBACK, &picture.img, nullptr, &back.img, -3, -1, false},
        {"null read-back image", false, false, JTPC_GLOBAL_GL_READBACK, &picture.img, &target.img, nullptr, -3, -1,
         false},
        {"read-back image of 2 bytes a pixel", false, false, JTPC_GLOBAL_GL_READBACK, &picture.img, &target.img,
         &back565.img, -3, -1, false},
        {"bad area", false, true, JTPC_GLOBAL_GL_READBACK, &picture.img, &target.img, &back.img, -2, -701, false},
        {"null area", true, false, JTPC_GLOBAL_GL_READBACK, &picture.img, &target.img, &back.img, -11, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(back.img.data, 0xEE, size_t(back.img.stride) * back.img.height);
        m_Global.flags = c.flags;
        area->status = 0;
        // One changed byte is enough for the area to be rejected. It is restored right after the
        // call, or the following cases would fail for the wrong reason.
        if (c.badSignature) area->signature[0] = 'X';
        EXPECT_EQ(
            CJTPlayerCoreAPI::JTPCGetBackgroundImageGL(c.nullArea ? nullptr : area, c.picture, c.target, c.readBack),
            c.result);
        area->signature[0] = 'J';
        // With a null area there is nowhere to store a status, so just the result is checked.
        if (!c.nullArea) {
            EXPECT_EQ(area->status, c.status);
        }
        const auto* p = static_cast<const uint8_t*>(back.img.data);
        if (c.readsBack) {
            // No background texture: the plain colour, bytes B, G, R.
            for (int i = 0; i < 16 * 8; ++i) {
                // The flat index is valid because 16 x 3 = 48 bytes leaves no row padding.
                ASSERT_EQ(p[3 * i], 0x10);
                ASSERT_EQ(p[3 * i + 1], 0x20);
                ASSERT_EQ(p[3 * i + 2], 0x30);
            }
        } else {
            for (int i = 0; i < 16 * 8 * 3; ++i) ASSERT_EQ(p[i], 0xEE);
        }
    }
}

TEST_F(ReadBackApiGL, RenderImageStatuses)
{
    // The clear gives red 51, green 102 and blue 153 (0.2, 0.4 and 0.6 of 255), which read back in
    // B, G, R, A order as 153, 102, 51, 255.
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    Picture img(4, 2, ZT_PIXEL_BGRA32);
    struct Case {
        const char* name;
        uint32_t flags;
        _ZTImage* image;
        int w, h;
        int16_t result, status;
        bool reads;
    };
    const Case cases[] = {
        {"flag clear: nothing read", 0, &img.img, 4, 2, 0, 701, false},
        {"read", JTPC_GLOBAL_GL_READBACK, &img.img, 4, 2, 0, 701, true},
        {"rectangle larger than the image", JTPC_GLOBAL_GL_READBACK, &img.img, 5, 2, -3, -1, false},
        {"null image", JTPC_GLOBAL_GL_READBACK, nullptr, 4, 2, -3, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 4 x 2 pixels of 4 bytes make the 32 bytes, the whole image.
        std::memset(img.img.data, 0xEE, 32);
        m_Global.flags = c.flags;
        // This call reports its status in the global area, not in a working area, so that is the
        // field to reset between cases.
        m_Global.status = 0;
        EXPECT_EQ(CJTPlayerCoreAPI::JTPCGetRenderImageGL(&m_Global, c.image, 0, 0, c.w, c.h), c.result);
        EXPECT_EQ(m_Global.status, c.status);
        const auto* p = static_cast<const uint8_t*>(img.img.data);
        const uint8_t want[4] = {153, 102, 51, 255};
        for (int i = 0; i < 32; ++i) ASSERT_EQ(p[i], c.reads ? want[i % 4] : 0xEE) << "byte " << i;
    }
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCGetRenderImageGL(nullptr, &img.img, 0, 0, 4, 2), -11);
}

TEST_F(BaseLayerGL, ForegroundUnderATranslucentBackground)
{
    // The foreground picture (flag 0x80) lies under the background picture:
    // where the BGRA background is transparent (its left half) the
    // foreground shows, elsewhere the background.
    Picture target(64, 32, ZT_PIXEL_BGR24);
    Picture fg(8, 8, ZT_PIXEL_BGR24);
    Picture bg(8, 8, ZT_PIXEL_BGRA32);
    auto* f = static_cast<uint8_t*>(fg.img.data);
    for (int i = 0; i < 64; ++i) f[3 * i] = 0, f[3 * i + 1] = 0, f[3 * i + 2] = 0xC0;
    auto* b = static_cast<uint8_t*>(bg.img.data);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t* p = b + y * bg.img.stride + 4 * x;
            // The transparent half carries the same colour as the opaque one, so a draw that
            // ignored alpha would show it at x = 8 and fail.
            p[0] = 0xD0, p[1] = 0x40, p[2] = 0, p[3] = x < 4 ? 0 : 255;
        }
    m_Global.foregroundTexture = Upload(fg.img);
    m_Global.backgroundTexture = Upload(bg.img);
    // The 8 columns stretch to 64, so x = 8 reads around column 1 (alpha 0) and x = 56 around
    // column 7 (alpha 255), both clear of the edge between the halves.
    m_Global.flags = JTPC_GLOBAL_FOREGROUND_UNDER | JTPC_GLOBAL_FIT_RESIZE;
    ASSERT_EQ(JTPCDrawBaseLayerGL(&m_Area, &bg.img, &target.img), 1);
    EXPECT_EQ(m_Frame.At(8, 16), (OSMesaFrame::Bgra{0, 0, 0xC0, 255})) << "the foreground through the hole";
    EXPECT_EQ(m_Frame.At(56, 16), (OSMesaFrame::Bgra{0xD0, 0x40, 0, 255})) << "the background over it";
    // Without the flag the plain colour quad lies under the hole.
    m_Global.flags = JTPC_GLOBAL_FIT_RESIZE;
    // The frame is not cleared between the two draws, so this also shows that the colour quad
    // covers the foreground left by the first.
    ASSERT_EQ(JTPCDrawBaseLayerGL(&m_Area, &bg.img, &target.img), 1);
    EXPECT_EQ(m_Frame.At(8, 16), Colour(0x906030));
}
