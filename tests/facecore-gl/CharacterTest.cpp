// One fitted character drawn in flat colours, layer by layer, against a
// hand projection of the same triangles; the render driver's statuses; a
// mesh part's depth and state.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>

#include "CharacterFixture.h"
#include "anim/JTPCComicRecords.h"
#include "gl/JTPCGLDraw.h"
#include "gl/JTPCGLFrame.h"

using namespace ZT::internal;
using namespace zttest;

namespace {

// Draws the fitted head through the real GL drawing calls and judges the pixels read back from
// m_Frame. In the picture tests UseModelImages uploads flat textures and records their mask, the
// base layer is drawn, the character goes over it, and the frame is compared with a RefFrame or
// with counted colours. That order matters, because Reference takes both the mask and the area's
// points as they stand when it is called. Two other tests go lower and higher: one draws single
// mesh parts, the other runs the whole render driver on good and bad input. The values here are
// the mask's bits, 1 << k for model image k.
enum : unsigned {
    kEyes = 1,
    kTeeth = 2,
    kMouth = 4,
    kOuter = 8,
    kLashes = 16,
    kIris = 32,
    kThird = 64,
};

}  // namespace

class CharacterGL : public CharacterGLTest {};

// Each row uploads its pictures, draws a full frame and compares it with the reference for the
// same mask, so a wrong order, depth rule or triangle count shows up as pixels of the wrong
// colour.
TEST_F(CharacterGL, LayersStackAsTheReferenceSays)
{
    struct Case {
        const char* name;
        unsigned images;
    };
    // The rows add one kind of layer at a time, so a failure names the layer at fault before the
    // last row, 127 = 1 + 2 + 4 + 8 + 16 + 32 + 64, sets all seven pictures together.
    const Case cases[] = {
        {"no model images: 560 face triangles, no eyes", 0},
        {"eyes under the lids, 508 face triangles", kEyes},
        {"eye layers: the iris last", kEyes | kIris | kThird},
        {"mouth interior", kEyes | kMouth},
        {"teeth over the mouth interior", kEyes | kMouth | kTeeth},
        {"outer mesh", kEyes | kOuter},
        {"lashes", kEyes | kLashes},
        {"everything", 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseModelImages(c.images);
        // The reference answers grey where no triangle lands, so the base layer has to be down
        // before the character is drawn over it.
        ASSERT_EQ(JTPCDrawBaseLayerGL(m_Area.Get(), nullptr, &m_Target), 1);
        ASSERT_EQ(JTPCDrawCharacterGL(&m_Setting, m_Area.Get(), &m_Target), 1);
        EXPECT_EQ(m_Area->rasterReady, 1);
        // The counts are of the colours the reference asked for, not of those found in the frame.
        // The map is not const because operator[] adds a zero for a colour that was not seen.
        std::map<uint32_t, int> seen = ExpectMatchesReference(c.name);
        // The reference must have seen the layers in question, so that the
        // comparison says something about them.
        EXPECT_GT(seen[kFaceColour], 1000);
        // The iris is counted with the eye because it is drawn last on the same triangles with
        // less-or-equal depth: equal depth passes, so in the iris row it replaces the eye colour.
        if (c.images & kEyes) {
            EXPECT_GT(seen[kEyeColour] + seen[kIrisColour], 20);
        } else {
            EXPECT_EQ(seen[kEyeColour], 0);
        }
        if (c.images & kIris) {
            EXPECT_GT(seen[kIrisColour], 20);
        }
        // The teeth strips are drawn after the mouth interior without a depth test and may hide
        // it, so the interior must be seen only in the row without teeth.
        if ((c.images & kMouth) && !(c.images & kTeeth)) {
            EXPECT_GT(seen[kMouthColour], 0);
        }
        if (c.images & kTeeth) {
            EXPECT_GT(seen[kTeethColour], 0);
        }
        if (c.images & kOuter) {
            EXPECT_GT(seen[kOuterColour], 0);
        }
        if (c.images & kLashes) {
            EXPECT_GT(seen[kLashColour], 0);
        }
    }
}

TEST_F(CharacterGL, EyeOpeningsClosedOnlyWithoutEyePictures)
{
    // Without eye pictures the face's last 52 triangles cover the openings:
    // the eye centres show the face; with them, the eyes.
    const JTPCFaceModel& model = JTPCGetBuiltInFaceModel();
    const _JTPCPoint3* v = m_Area->arrays.vertices;
    // Averages an outline's vertices, which are 16.16 mesh values, and maps the mean to a pixel.
    // The sums are kept in doubles, so adding up a ring cannot overflow the fixed-point type.
    auto centre = [&](std::span<const uint16_t> ring) {
        double x = 0, y = 0;
        for (uint16_t i : ring) {
            x += v[i].x;
            y += v[i].y;
        }
        x /= ring.size();
        y /= ring.size();
        // Mesh -256..256 spans the 256 pixels, and y is flipped because At counts rows from the
        // top. Mesh (64, 48) gives x = 1.25 * 128 = 160 and y = 256 - 1.1875 * 128 = 104.
        return std::pair<int, int>{int((x / 65536 / 256 + 1) * kSize / 2),
                                   int(kSize - (y / 65536 / 256 + 1) * kSize / 2)};
    };
    const auto eyeA = centre(model.outlineA);
    const auto eyeB = centre(model.outlineB);
    // Both entries have to be plain unsigned, or the braced list would have no single element type
    // to deduce.
    for (unsigned images : {0u, unsigned(kEyes)}) {
        UseModelImages(images);
        ASSERT_EQ(JTPCDrawBaseLayerGL(m_Area.Get(), nullptr, &m_Target), 1);
        ASSERT_EQ(JTPCDrawCharacterGL(&m_Setting, m_Area.Get(), &m_Target), 1);
        const uint32_t want = images ? kEyeColour : kFaceColour;
        for (auto [x, y] : {eyeA, eyeB}) {
            const OSMesaFrame::Bgra got = m_Frame.At(x, y);
            EXPECT_EQ(uint32_t(got.r) << 16 | uint32_t(got.g) << 8 | got.b, want)
                << "eye centre (" << x << ", " << y << ") with images " << images;
        }
    }
}

// Each lash quad is drawn once in each winding, and culling keeps the one that faces the viewer.
// Giving the two windings different colours shows which was kept, first for the strips as fitted
// and then for the same strips mirrored.
TEST_F(CharacterGL, LashWindingsShowOneSideEach)
{
    // A lash texture of two colours, the front coordinates on one and the
    // back coordinates on the other: only a winding facing the viewer shows.
    FlatPicture twoTone(kLashColour, 2, 1);
    // Bytes 4 to 6 are blue, green and red of the second pixel; its alpha keeps the 255 set by the
    // constructor. The left texel stays in the front colour.
    auto* p = static_cast<uint8_t*>(twoTone.img.data);
    p[4] = uint8_t(kLashBackColour);
    p[5] = uint8_t(kLashBackColour >> 8);
    p[6] = uint8_t(kLashBackColour >> 16);
    UseModelImages(kEyes | kLashes);
    _JTPCImageSetting s{};
    s.image4 = &twoTone.img;
    // Uploads the lash picture again over the flat one. The other slots of s are null, and the
    // comparison below relies on the eye and face textures of the call before still being there.
    ASSERT_EQ(CJTPlayerCoreAPI::JTPCInitTexOGL(m_Area.Get(), &s), 0);
    // Sets 0 and 1 are the front coordinates, 2 and 3 the back. In a texture two texels wide,
    // 0x4000 (0.25) and 0xC000 (0.75) are the texel centres, so neither colour is mixed with the
    // other.
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < kJTPCLashPointCount; ++i)
            m_Area->arrays.lashCoords[k][i] = {k < 2 ? 0x4000 : 0xC000, 0x8000};

    // The mirroring changes the area's points in place and is not undone, so the strips as fitted
    // must be drawn first.
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "lash strips mirrored (back windings face the viewer)" : "lash strips as fitted");
        if (mirrored) {
            // Mirroring each strip about its own first point reverses every
            // triangle's winding on screen.
            for (_JTPCPoint3* pts : {m_Area->arrays.lashAPoints, m_Area->arrays.lashBPoints}) {
                const ZTFixed cx = pts[0].x;
                // With the first point at 10, a point at 14 moves to 2 * 10 - 14 = 6, while the
                // first point stays where it is.
                for (int i = 0; i < kJTPCLashPointCount; ++i) pts[i].x = 2 * cx - pts[i].x;
            }
        }
        ASSERT_EQ(JTPCDrawBaseLayerGL(m_Area.Get(), nullptr, &m_Target), 1);
        ASSERT_EQ(JTPCDrawCharacterGL(&m_Setting, m_Area.Get(), &m_Target), 1);
        // The reference with the two windings in their two colours.
        std::vector<RefLayer> layers = Reference();
        // Reference lists the forward and then the reversed winding of one strip, then the same
        // for the other. Even passes are therefore front and odd ones back, and two strips make
        // the four passes asserted below.
        int pass = 0;
        for (RefLayer& l : layers)
            if (l.colour == kLashColour) l.colour = (pass++ % 2) ? kLashBackColour : kLashColour;
        ASSERT_EQ(pass, 4);
        // RefFrame drops triangles whose projected area is not positive, so the winding turned
        // away adds no pixels, and its count must come out as 0.
        const RefFrame ref(layers, kSize);
        int front = 0, back = 0, wrong = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                uint32_t want = 0;
                if (!ref.At(x, y, &want)) continue;
                const OSMesaFrame::Bgra got = m_Frame.At(x, y);
                const uint32_t g = uint32_t(got.r) << 16 | uint32_t(got.g) << 8 | got.b;
                if (g != want) ++wrong;
                front += want == kLashColour;
                back += want == kLashBackColour;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(front + back, 0);
        if (mirrored) {
            EXPECT_EQ(front, 0);
        } else {
            EXPECT_EQ(back, 0);
        }
    }
}

// Draws single parts without the character code, to check what JTPCDrawMeshPartGL does with depth,
// what it writes to the scratch buffer, which GL state it leaves behind and which parts it refuses
// with 0.
TEST_F(CharacterGL, MeshPartNegatesDepthAndLeavesItsState)
{
    // Two overlapping squares, red at mesh z 10 drawn first, blue at z 0
    // over it, with the depth test less-than: with z negated (larger z is
    // nearer) the red stays in front; kept as it is (the comic quad), blue
    // wins.
    static const uint16_t tris[6] = {0, 1, 2, 2, 1, 3};  // counter-clockwise in y-up
    _JTPCPoint3 red[4], blue[4];
    const ZTFixed s = 100 << 16;
    const ZTFixed corners[4][2] = {{-s, -s}, {s, -s}, {-s, s}, {s, s}};
    for (int k = 0; k < 4; ++k) {
        red[k] = {corners[k][0], corners[k][1], 10 << 16};
        blue[k] = {corners[k][0], corners[k][1], 0};
    }
    const _JTPCTexCoord coords[4] = {{0, 0}, {0x10000, 0}, {0, 0x10000}, {0x10000, 0x10000}};
    // The part only borrows the points, indices and coordinates, so those arrays must outlive each
    // draw. Fields not set here stay zero.
    auto part = [&](_JTPCPoint3* p) {
        _JTPCMeshPart m{};
        m.pointCount = 4;
        m.triangleCount = 2;
        m.triangles = tris;
        m.points = p;
        m.coords = coords;
        return m;
    };
    FlatPicture blueTex(0x0000FF);
    UseModelImages(0);
    _JTPCImageSetting s2{};
    s2.image0 = &blueTex.img;
    // The picture given as image0 is bound below as modelTextures[2]; the red square uses the
    // foreground texture uploaded by UseModelImages.
    ASSERT_EQ(CJTPlayerCoreAPI::JTPCInitTexOGL(m_Area.Get(), &s2), 0);
    float* scratch = m_Area->arrayTable.refBlock->drawScratch;
    for (bool negate : {true, false}) {
        JTPCSetProjectionGL(&m_Global, &m_Target, &m_Picture);
        // Depth is cleared in each round as well, or the depths left by the first round would take
        // part in the less-than test of the second.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        const _JTPCMeshPart r = part(red), b = part(blue);
        glBindTexture(GL_TEXTURE_2D, m_Global.foregroundTexture);
        ASSERT_EQ(JTPCDrawMeshPartGL(m_Area.Get(), &r, scratch, &m_Picture, negate), 1);
        glBindTexture(GL_TEXTURE_2D, m_Area->modelTextures[2]);
        ASSERT_EQ(JTPCDrawMeshPartGL(m_Area.Get(), &b, scratch, &m_Picture, negate), 1);
        const OSMesaFrame::Bgra got = m_Frame.At(kSize / 2, kSize / 2);
        const uint32_t g = uint32_t(got.r) << 16 | uint32_t(got.g) << 8 | got.b;
        EXPECT_EQ(g, negate ? kFaceColour : 0x0000FFu) << (negate ? "z negated" : "z kept");
        // The scratch holds the last part: x, y, -z (or z), then u, v.
        EXPECT_EQ(scratch[2], negate ? -0.0f : 0.0f);
        // Four points of three floats fill entries 0 to 11 and the u, v pairs follow, so entry 14
        // is the u of corner 1: 0x10000 / 65536 = 1.0.
        EXPECT_EQ(scratch[3 * 4 + 2], 1.0f);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        // Starts at 1 so that a query which wrote nothing could not pass as a disabled array.
        GLint on = 1;
        glGetIntegerv(GL_VERTEX_ARRAY, &on);
        EXPECT_EQ(on, 0);
        glGetIntegerv(GL_TEXTURE_COORD_ARRAY, &on);
        EXPECT_EQ(on, 0);
    }
    // Wireframe: green lines, texturing off, polygons as lines.
    m_Global.flags = JTPC_GLOBAL_WIREFRAME;
    const _JTPCMeshPart r = part(red);
    ASSERT_EQ(JTPCDrawMeshPartGL(m_Area.Get(), &r, scratch, &m_Picture), 1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // GL_POLYGON_MODE returns two values, front and back, so the query needs room for both.
    GLint mode[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_LINE);
    m_Global.flags = 0;
    // Parts it cannot draw: none of their points are read.
    _JTPCMeshPart big = part(red);
    // One point more than the face mesh has. The array behind it holds four, so the count must be
    // refused before the points are read.
    big.pointCount = kJTPCFaceVertexCount + 1;
    EXPECT_EQ(JTPCDrawMeshPartGL(m_Area.Get(), &big, scratch, &m_Picture), 0);
    _JTPCMeshPart noTriangles = part(red);
    noTriangles.triangles = nullptr;
    EXPECT_EQ(JTPCDrawMeshPartGL(m_Area.Get(), &noTriangles, scratch, &m_Picture), 0);
}

TEST_F(CharacterGL, HeadScaleTwoHalvesTheHeadAboutTheRollCentre)
{
    UseModelImages(kEyes);
    // The distance between the two eyes' centres of the drawn frame.
    auto eyeDistance = [&]() {
        std::vector<int> xs;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const OSMesaFrame::Bgra got = m_Frame.At(x, y);
                if ((uint32_t(got.r) << 16 | uint32_t(got.g) << 8 | got.b) == kEyeColour) xs.push_back(x);
            }
        if (xs.empty()) return 0.0;
        double mean = 0;
        for (int x : xs) mean += x;
        mean /= xs.size();
        double left = 0, right = 0;
        int nl = 0, nr = 0;
        for (int x : xs) (x < mean ? (left += x, ++nl) : (right += x, ++nr));
        return nl && nr ? right / nr - left / nl : 0.0;
    };
    auto draw = [&]() {
        ASSERT_EQ(JTPCDrawBaseLayerGL(m_Area.Get(), nullptr, &m_Target), 1);
        ASSERT_EQ(JTPCDrawCharacterGL(&m_Setting, m_Area.Get(), &m_Target), 1);
    };
    draw();
    const double full = eyeDistance();
    // A distance above 30 keeps the halving check meaningful: half of it is then far more than the
    // one pixel of tolerance.
    ASSERT_GT(full, 30);
    m_Area->flags |= JTPC_AREA_HEAD_TRANSFORM_TRACK;
    // Entries 0, 1 and 3 are zeroed so that the scale in entry 2 is the one thing set to act on
    // the head.
    m_Area->headTransform[0] = m_Area->headTransform[1] = m_Area->headTransform[3] = 0;
    m_Area->headTransform[2] = 2.0;
    draw();
    EXPECT_NEAR(eyeDistance(), full / 2, 1.0);
    // A zero head scale (a zeroed live record) draws the head at full size.
    m_Area->headTransform[2] = 0.0;
    draw();
    EXPECT_NEAR(eyeDistance(), full, 0.5);
}

// Runs the driver once per row and checks three things together: the returned result, the status
// left in the area and what reached the frame. A row changes the shared area and setting, which
// are put back before the next.
TEST_F(CharacterGL, DriverStatusesAndWhatEachDraws)
{
    UseModelImages(kEyes);
    _ZTImage small20{};
    ZTImageReset(&small20, ZT_MEMORY_HEAP, false, 96, 96);
    ASSERT_EQ(ZTImageCreate(&small20, 20, 20, ZT_PIXEL_BGRA32).Code(), 0);
    // Size and type match a usable target, and only the data pointer is null, so the refusal can
    // come from nothing but the absent pixels.
    _ZTImage noPixels{};
    noPixels.width = kSize;
    noPixels.height = kSize;
    noPixels.bytesPerPixel = 3;
    noPixels.type = ZT_PIXEL_BGR24;
    _ZTImage bgr{};
    ZTImageReset(&bgr, ZT_MEMORY_HEAP, false, 96, 96);
    ASSERT_EQ(ZTImageCreate(&bgr, 4, 4, ZT_PIXEL_BGR24).Code(), 0);
    _ZTImage wide{};
    wide.width = 1025;
    wide.height = 4;
    wide.type = ZT_PIXEL_BGRA32;
    wide.bytesPerPixel = 4;

    enum Drawn { kNothing, kBaseOnly, kFace };
    // Borrows a bit of the flags column as a mark; it is masked out before the flags are added to
    // the area.
    constexpr uint32_t kNoGlobal = 0x80000000u;  // not an area flag: the case clears globalArea
    struct Case {
        const char* name;
        bool nullArea, badSignature, nullTarget, targetWithoutPixels;
        const _ZTImage* stamp0;  // stamp picture of slot 0
        bool slot0InUse;
        uint32_t flags;  // area flags added
        uint8_t noAnimation;
        const _ZTImage* mainImage;
        int16_t result, status;
        Drawn drawn;
    };
    const Case cases[] = {
        {"drawn", false, false, false, false, nullptr, false, 0, 0, &m_Picture, 0, 402, kFace},
        {"null area", true, false, false, false, nullptr, false, 0, 0, &m_Picture, -11, 0, kNothing},
        {"bad signature", false, true, false, false, nullptr, false, 0, 0, &m_Picture, -2, -401, kNothing},
        {"no global area", false, false, false, false, nullptr, false, kNoGlobal, 0, &m_Picture, -2, -401, kNothing},
        {"stamp of type 1", false, false, false, false, &bgr, false, 0, 0, &m_Picture, -5, -405, kNothing},
        {"stamp 1,025 wide", false, false, false, false, &wide, false, 0, 0, &m_Picture, -5, -405, kNothing},
        {"slot in use without stamp", false, false, false, false, nullptr, true, 0, 0, &m_Picture, -3, -406, kNothing},
        {"null target", false, false, true, false, nullptr, false, 0, 0, &m_Picture, -4, -408, kNothing},
        {"target without pixels", false, false, false, true, nullptr, false, 0, 0, &m_Picture, -1, -427, kNothing},
        {"no animation", false, false, false, false, nullptr, false, 0, 1, &m_Picture, 0, 401, kFace},
        {"no animation, target without pixels", false, false, false, true, nullptr, false, 0, 1, &m_Picture, -1, -436,
         kNothing},
        {"frozen: the base layer still", false, false, false, false, nullptr, false, JTPC_AREA_FROZEN, 0, &m_Picture, 0,
         402, kBaseOnly},
        {"20 x 20 main image: no mesh", false, false, false, false, nullptr, false, 0, 0, &small20, 0, 402, kBaseOnly},
    };
    _tmpJTPCStampCollect stamps{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears to black, which none of the flat colours is, so an untouched frame can be told
        // from a grey base layer.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        _JTPCWorkingArea* a = m_Area.Get();
        const uint32_t flags = a->flags;
        a->flags |= c.flags & ~kNoGlobal;
        if (c.flags & kNoGlobal) a->globalArea = nullptr;
        a->noAnimation = c.noAnimation;
        a->status = 0;
        // An effect of -1 marks a slot as unused. Clearing them all means that slot 0 is in use
        // only when the row says so.
        for (_JTPCComicEffectSlot& s : a->comicSlots) s.effect = -1;
        if (c.slot0InUse) a->comicSlots[0].effect = 0;
        std::memset(&stamps, 0, sizeof stamps);
        stamps.image[0] = const_cast<_ZTImage*>(c.stamp0);
        if (c.badSignature) a->signature[0] = 'X';
        m_Setting.mainImage = const_cast<_ZTImage*>(c.mainImage);
        const _ZTImage* target = c.nullTarget ? nullptr : c.targetWithoutPixels ? &noPixels : &m_Target;
        EXPECT_EQ(CJTPlayerCoreAPI::JTPCParallelRenderFrameMTGL(c.nullArea ? nullptr : a, &m_Setting, &stamps, nullptr,
                                                                nullptr, target),
                  c.result);
        if (!c.nullArea) {
            EXPECT_EQ(a->status, c.status);
        }
        // Restored on each pass whether or not the row changed it, or one bad signature or null
        // global area would make the rows after it fail too.
        a->signature[0] = 'J';
        a->globalArea = &m_Global;
        a->flags = flags;
        a->noAnimation = 0;
        m_Setting.mainImage = &m_Picture;
        const std::vector<uint8_t> px = m_Frame.TopDown();
        int grey = 0, face = 0, black = 0;
        for (size_t i = 0; i < px.size(); i += 4) {
            const uint32_t g = uint32_t(px[i + 2]) << 16 | uint32_t(px[i + 1]) << 8 | px[i];
            grey += g == kBackgroundRgb;
            face += g == kFaceColour;
            black += g == 0;
        }
        switch (c.drawn) {
        case kNothing:
            EXPECT_EQ(black, kSize * kSize);
            break;
        case kBaseOnly:
            EXPECT_EQ(grey, kSize * kSize);
            break;
        case kFace:
            EXPECT_GT(face, 1000);
            EXPECT_GT(grey, 100);
            break;
        }
    }
    // The state a drawn frame leaves.
    ASSERT_EQ(
        CJTPlayerCoreAPI::JTPCParallelRenderFrameMTGL(m_Area.Get(), &m_Setting, nullptr, nullptr, nullptr, &m_Target),
        0);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint on = 1;
    glGetIntegerv(GL_VERTEX_ARRAY, &on);
    EXPECT_EQ(on, 0);
    glGetIntegerv(GL_TEXTURE_COORD_ARRAY, &on);
    EXPECT_EQ(on, 0);
    // noPixels and wide are bare headers without pixels of their own, so just the two created
    // pictures are destroyed.
    ZTImageDestroy(&small20);
    ZTImageDestroy(&bgr);
}
