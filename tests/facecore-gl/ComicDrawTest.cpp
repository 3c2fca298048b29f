// Comic stamps: the layer quad and sprite cell by hand calculation, the
// preparation's checks, and the stamps drawn under and over a fitted
// character in flat colours.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "CharacterFixture.h"
#include "ZTFixed.h"
#include "anim/JTPCComicRecords.h"
#include "gl/JTPCComicDraw.h"
#include "gl/JTPCGLDraw.h"
#include "gl/JTPCGLFrame.h"

using namespace ZT::internal;
using namespace zttest;

namespace {

// Checks comic stamps in two stages: first the numbers of one layer's quad, without a GL context,
// then whole frames with stamps under and over the fitted head. JTPCEffectLayerQuad blends a
// layer's two keyed boxes and points the area's quadPart at the slot's corner arrays;
// JTPCEffectFrameCoords then fills in the texture coordinates, and as it is given only the area,
// the quad call must come first. JTPCPrepareEffectLayer does both and picks the sprite cell from
// the elapsed time. The GL tests set up slots with Use and draw through the driver or one slot at
// a time. F turns mesh units into 16.16 values, so F(0.5) is 32768.
constexpr ZTFixed F(double v) { return static_cast<ZTFixed>(v * 65536.0); }

// One effect of one sprite sheet, with a layer track on layer 0 only.
struct OneEffect {
    _JTPCComicLayerKey key{};
    // The members point at one another, so a copied OneEffect would still refer to the original's
    // key, list and image. It is passed on by reference or by pointer to its collection.
    _JTPCComicLayerTrack track{&key, 1, 0};
    uint8_t frames[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    // The list counts four of the eight cells in frames, so a full period walks through cells 0 to
    // 3, the top row of the 2 x 4 sheet.
    _JTPCComicFrameList list{4, 0, frames};
    _JTPCComicImage image{};
    _JTPCComicEffect effect{};
    _JTPCComicEffectTrackDataCollection collection{};
    OneEffect()
    {
        image.rows = 2;
        image.columns = 4;
        image.frameLists = &list;
        effect.imageIndex = 0;
        effect.period = 1000;
        // The tracks of the other layers stay null, which is harmless as long as those layers are
        // not visible.
        effect.layerTracks[0] = &track;
        collection.effectCount = 1;
        collection.images = &image;
        collection.effects = &effect;
    }
};

// A visible layer of a box held still (both keys at time 0).
void StillLayer(_JTPCComicEffectSlot& slot, int layer, ZTFixed l, ZTFixed t, ZTFixed r, ZTFixed b)
{
    _JTPCComicLayerState& s = slot.layers[layer];
    // Clearing the state also zeroes both key times and the follow flags. With elapsed set to 0
    // below, the layer sits exactly on its keys, and nothing turns the box.
    std::memset(&s, 0, sizeof s);
    const ZTFixed box[4] = {l, t, r, b};
    std::memcpy(s.boxA, box, sizeof box);
    std::memcpy(s.boxB, box, sizeof box);
    s.opacityA = s.opacityB = 255;
    s.state = 1;
    s.vertexA = s.vertexB = 0;
    slot.elapsed = 0;
}

}  // namespace

// Works on an initialised area alone, with no character fitted and no GL context, since these
// functions only compute corners and coordinates.
class ComicQuad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_Area.Result(), 0);
        a = m_Area.Get();
        // Starts with all slots unused (-1) and all layers unused (0xFF), so a test sees just the
        // layers it sets up itself.
        for (_JTPCComicEffectSlot& s : a->comicSlots) {
            s.effect = -1;
            for (_JTPCComicLayerState& l : s.layers) l.state = 0xFF;
        }
        // The two depths differ so that a quad's z tells which key's vertex it was taken from.
        a->arrays.vertices[3].z = F(7);
        a->arrays.vertices[4].z = F(-9);
    }
    InitialisedArea m_Area;
    _JTPCWorkingArea* a = nullptr;
};

// The fraction is (elapsed - timeA) / (timeB - timeA) and is applied to each box edge and to the
// opacity. Half way, the left edge goes from -10 to 0 and gives -5, and the bottom from -40 to -10
// gives -25. Depth is not blended: it comes from vertexA when the key times are equal and from
// vertexB otherwise.
TEST_F(ComicQuad, LayerQuadFromItsTwoKeys)
{
    _JTPCComicEffectSlot& slot = a->comicSlots[2];
    _JTPCComicLayerState& L = slot.layers[0];
    struct Case {
        const char* name;
        uint32_t timeA, timeB, elapsed;
        uint8_t opA, opB;
        int result;
        double box[4];  // left, top, right, bottom expected
        uint8_t opacity;
        ZTFixed z;
    };
    // An opacity half way between 0 and 255 is 127.5 and is cut to 127 in both directions. The
    // gaps of 40,000 and 65,535 ms are beyond the 32,767 that a signed 16.16 value can hold as a
    // whole number, so they need a wider division. Key times in the wrong order, or a time outside
    // them, return 0.
    const Case cases[] = {
        {"keys at one time: the first box", 500, 500, 500, 40, 200, 1, {-10, 20, 30, -40}, 40, F(7)},
        {"half way, opacity 0 to 255", 0, 1000, 500, 0, 255, 1, {-5, 15, 35, -25}, 127, F(-9)},
        {"falling opacity rounds down", 0, 1000, 500, 255, 0, 1, {-5, 15, 35, -25}, 127, F(-9)},
        {"at the second key", 0, 1000, 1000, 0, 255, 1, {0, 10, 40, -10}, 255, F(-9)},
        {"a 40,000 ms gap, half way", 0, 40000, 20000, 0, 200, 1, {-5, 15, 35, -25}, 100, F(-9)},
        {"a 65,535 ms gap, at its end", 0, 65535, 65535, 10, 20, 1, {0, 10, 40, -10}, 20, F(-9)},
        {"timeB before timeA", 1000, 0, 500, 0, 255, 0, {}, 0, 0},
        {"elapsed before timeA", 100, 1000, 50, 0, 255, 0, {}, 0, 0},
        {"elapsed after timeB", 100, 1000, 1001, 0, 255, 0, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(&L, 0, sizeof L);
        const ZTFixed A[4] = {F(-10), F(20), F(30), F(-40)};
        const ZTFixed B[4] = {F(0), F(10), F(40), F(-10)};
        std::memcpy(L.boxA, A, sizeof A);
        std::memcpy(L.boxB, B, sizeof B);
        L.timeA = c.timeA;
        L.timeB = c.timeB;
        L.opacityA = c.opA;
        L.opacityB = c.opB;
        L.state = 1;
        L.vertexA = 3;
        L.vertexB = 4;
        slot.elapsed = c.elapsed;
        // Reset so that the opacity of the row before cannot satisfy this row's check.
        slot.opacity = 0;
        ASSERT_EQ(JTPCEffectLayerQuad(a, &L, &slot), c.result);
        if (c.result != 1) continue;
        // The area's shared quad part must point at this slot's own arrays, because later steps
        // reach the corners and coordinates through the area.
        EXPECT_EQ(a->quadPart.points, slot.quadPoints);
        EXPECT_EQ(a->quadPart.coords, slot.quadCoords);
        EXPECT_EQ(slot.opacity, c.opacity);
        const _JTPCPoint3* p = slot.quadPoints;
        const double l = c.box[0], t = c.box[1], r = c.box[2], b = c.box[3];
        const double want[4][2] = {{l, t}, {r, t}, {l, b}, {r, b}};  // TL, TR, BL, BR
        for (int k = 0; k < 4; ++k) {
            // The tolerance of 2e-4 is about 13 steps of 1/65536, room for the rounding of the
            // fixed-point blend.
            EXPECT_NEAR(p[k].x / 65536.0, want[k][0], 2e-4) << "corner " << k;
            EXPECT_NEAR(p[k].y / 65536.0, want[k][1], 2e-4) << "corner " << k;
            EXPECT_EQ(p[k].z, c.z) << "corner " << k;
        }
    }
    // In the range where the 16.16 division cannot overflow, the fraction is
    // the one it gives.
    for (uint32_t gap : {3u, 7u, 1000u, 32767u})
        for (uint32_t e : {1u, gap / 3, gap - 1}) {
            std::memset(&L, 0, sizeof L);
            L.timeB = gap;
            L.state = 1;
            // The first box is all zeros and the second has its left edge at 1.0, so the left
            // corner's x is the fraction itself: with a gap of 3 and 1 elapsed, about 0.333.
            L.boxB[0] = 0x10000;
            slot.elapsed = e;
            ASSERT_EQ(JTPCEffectLayerQuad(a, &L, &slot), 1);
            // The largest gap tried is 32,767, the last whole number that still fits once shifted
            // into 16.16.
            const ZTFixed f = ZTFixDiv(static_cast<ZTFixed>(e) << 16, static_cast<ZTFixed>(gap) << 16);
            EXPECT_EQ(slot.quadPoints[0].x, ZTFixMul(0x10000, f)) << "gap " << gap << " elapsed " << e;
        }
    EXPECT_EQ(JTPCEffectLayerQuad(nullptr, &L, &slot), 0);
    EXPECT_EQ(JTPCEffectLayerQuad(a, nullptr, &slot), 0);
    L.state = 0xFF;
    EXPECT_EQ(JTPCEffectLayerQuad(a, &L, &slot), 0) << "an unused layer";
}

// A cell's column is cell % columns and its row is cell / columns, and the corners take the edges
// of that cell. Cell 7 of a 3 x 3 sheet is column 1, row 2, so u runs from 1/3 to 2/3 and v from
// 2/3 to 1.
TEST_F(ComicQuad, SpriteCellCoordinates)
{
    _JTPCComicEffectSlot& slot = a->comicSlots[0];
    StillLayer(slot, 0, F(-10), F(10), F(10), F(-10));
    // The coordinates go to the quad that the area currently points at, so a quad has to be made
    // before the cells are tried.
    ASSERT_EQ(JTPCEffectLayerQuad(a, &slot.layers[0], &slot), 1);
    struct Case {
        int rows, columns, cell, result;
        double u0, u1, v0, v1;
    };
    const Case cases[] = {
        {2, 4, 5, 1, 0.25, 0.5, 0.5, 1.0},  // column 1, row 1
        {2, 4, 0, 1, 0.0, 0.25, 0.0, 0.5},
        {1, 1, 0, 1, 0.0, 1.0, 0.0, 1.0},
        {3, 3, 7, 1, 1.0 / 3, 2.0 / 3, 2.0 / 3, 1.0},
        {2, 4, 8, 0, 0, 0, 0, 0},  // past the sheet
        {0, 4, 0, 0, 0, 0, 0, 0},  // no rows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.columns << " cell " << c.cell);
        ASSERT_EQ(JTPCEffectFrameCoords(a, c.rows, c.columns, c.cell), c.result);
        if (c.result != 1) continue;
        const _JTPCTexCoord* t = slot.quadCoords;
        const double want[4][2] = {{c.u0, c.v0}, {c.u1, c.v0}, {c.u0, c.v1}, {c.u1, c.v1}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(t[k].u / 65536.0, want[k][0], 1e-4) << "corner " << k;
            EXPECT_NEAR(t[k].v / 65536.0, want[k][1], 1e-4) << "corner " << k;
        }
    }
    // A quad without width: its u of 1.0 comes out 0.
    StillLayer(slot, 0, F(5), F(10), F(5), F(-10));
    ASSERT_EQ(JTPCEffectLayerQuad(a, &slot.layers[0], &slot), 1);
    ASSERT_EQ(JTPCEffectFrameCoords(a, 1, 1, 0), 1);
    // Only the width is zero here. The box is still 20 high, so the v of the bottom corner keeps
    // its full 1.0.
    EXPECT_EQ(slot.quadCoords[1].u, 0);
    EXPECT_EQ(slot.quadCoords[3].v, 0x10000);
}

TEST_F(ComicQuad, PreparationChecksAndPhase)
{
    OneEffect fx;
    _JTPCComicEffectSlot& slot = a->comicSlots[4];
    slot.effect = 0;
    StillLayer(slot, 0, F(-10), F(10), F(10), F(-10));
    struct Case {
        const char* name;
        uint32_t elapsed;
        uint16_t period;
        int result;
        bool shown;
        int frame;
    };
    // Phase n = trunc(elapsed / period x 4) of the list {0, 1, 2, 3}.
    const Case cases[] = {
        {"start", 0, 1000, 1, true, 0},
        {"999 of 1,000", 999, 1000, 1, true, 3},
        {"half way", 500, 1000, 1, true, 2},
        {"the run's end shows the last cell", 1000, 1000, 1, true, 3},
        {"period 0: the first cell", 700, 0, 1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slot.elapsed = c.elapsed;
        fx.effect.period = c.period;
        // Moves both keys along with the elapsed time; otherwise the quad step would refuse a time
        // outside the keys before a cell was chosen.
        slot.layers[0].timeA = slot.layers[0].timeB = c.elapsed;
        // Starts at the opposite of what is expected, so the call has to write the flag. The
        // checks for hidden layers below start it at true for the same reason.
        bool shown = false;
        ASSERT_EQ(JTPCPrepareEffectLayer(a, &fx.collection, 0, 0, &slot, &shown), c.result);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(slot.layers[0].frame, c.frame);
        // Cell n of the 2 x 4 sheet: column n % 4, row n / 4.
        EXPECT_NEAR(slot.quadCoords[0].u / 65536.0, (c.frame % 4) / 4.0, 1e-4);
    }
    // Puts the period and times back, so that the checks below depend on the one thing each of
    // them changes.
    fx.effect.period = 1000;
    slot.elapsed = 0;
    slot.layers[0].timeA = slot.layers[0].timeB = 0;

    // A layer that is not visible is passed over before its track is
    // looked at: an effect of one layer prepares its other three as 1.
    for (int layer = 1; layer < 4; ++layer) {
        bool shown = true;
        EXPECT_EQ(JTPCPrepareEffectLayer(a, &fx.collection, 0, layer, &slot, &shown), 1) << "layer " << layer;
        EXPECT_FALSE(shown);
    }
    // Hidden, not failing: no pictures, no frame lists, no frames, no frame.
    struct Hide {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers. Each breaks one
        // part of an effect that would otherwise be shown.
        void (*apply)(OneEffect&);
    };
    const Hide hides[] = {
        {"null images", [](OneEffect& e) { e.collection.images = nullptr; }},
        {"null frame lists", [](OneEffect& e) { e.image.frameLists = nullptr; }},
        {"null frames", [](OneEffect& e) { e.list.frames = nullptr; }},
        {"empty frame list", [](OneEffect& e) { e.list.frameCount = 0; }},
    };
    for (const Hide& h : hides) {
        // A fresh effect per row, so that damage done by one row does not reach the next.
        OneEffect e;
        h.apply(e);
        bool shown = true;
        EXPECT_EQ(JTPCPrepareEffectLayer(a, &e.collection, 0, 0, &slot, &shown), 1) << h.name;
        EXPECT_FALSE(shown) << h.name;
    }
    // Failures.
    EXPECT_EQ(JTPCPrepareEffectLayer(a, &fx.collection, 256, 0, &slot), 0) << "effect 256";
    EXPECT_EQ(JTPCPrepareEffectLayer(a, &fx.collection, 1, 0, &slot), 0) << "effect past the collection";
    EXPECT_EQ(JTPCPrepareEffectLayer(nullptr, &fx.collection, 0, 0, &slot), 0) << "null area";
    // The slot's layer 0 is still visible, so a null track is an error here, unlike for the hidden
    // layers above.
    fx.effect.layerTracks[0] = nullptr;
    EXPECT_EQ(JTPCPrepareEffectLayer(a, &fx.collection, 0, 0, &slot), 0) << "a visible layer without track";
    fx.effect.layerTracks[0] = &fx.track;
    // With elapsed at 0 the phase is 0, so this entry is the one picked, and the cells of a 2 x 4
    // sheet end at 7.
    fx.frames[0] = 8;  // past the 2 x 4 sheet
    EXPECT_EQ(JTPCPrepareEffectLayer(a, &fx.collection, 0, 0, &slot), 0) << "a cell past the sheet";
}

TEST(ComicDump, WritesRowsToTheGivenPath)
{
    _ZTImage img{};
    ZTImageReset(&img, ZT_MEMORY_HEAP, true, 96, 96);
    ASSERT_EQ(ZTImageCreate(&img, 3, 2, ZT_PIXEL_BGR24).Code(), 0);
    // Three pixels of 3 bytes make 9, padded to a multiple of four: 12. The fill below covers both
    // rows with their padding, 24 bytes, so any padding written out would be recognisable.
    ASSERT_EQ(img.stride, 12);
    auto* p = static_cast<uint8_t*>(img.data);
    for (int i = 0; i < 24; ++i) p[i] = uint8_t(i);
    const std::string path = testing::TempDir() + "zt-dump-image.raw";
    ASSERT_EQ(JTPCDumpImageRaw(nullptr, &img, path.c_str()), 1);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 18u);  // rows without their padding
    // The second row starts at byte 12 in memory but at byte 9 in the file; had the padding been
    // written, this byte would be 9.
    EXPECT_EQ(uint8_t(bytes[9]), 12);
    const std::string path2 = testing::TempDir() + "zt-dump-bytes.raw";
    ASSERT_EQ(JTPCDumpBytesRaw(nullptr, 2, 3, 2, p, path2.c_str()), 1);
    std::ifstream in2(path2, std::ios::binary);
    const std::string bytes2((std::istreambuf_iterator<char>(in2)), std::istreambuf_iterator<char>());
    // The sizes 2, 3 and 2 multiply to 12 bytes, taken from p as one unpadded run.
    EXPECT_EQ(bytes2.size(), 12u);
    // A null path and a directory that does not exist both report 0.
    EXPECT_EQ(JTPCDumpImageRaw(nullptr, &img, nullptr), 0);
    EXPECT_EQ(JTPCDumpImageRaw(nullptr, &img, "/nonexistent-dir/x.raw"), 0);
    std::remove(path.c_str());
    std::remove(path2.c_str());
    ZTImageDestroy(&img);
}

// Stamps drawn with the fitted character.
class ComicGL : public CharacterGLTest {
protected:
    void SetUp() override
    {
        // The base set-up must come first: it initialises the area and fits the character whose
        // slots are changed here.
        CharacterGLTest::SetUp();
        for (_JTPCComicEffectSlot& s : m_Area->comicSlots) {
            s.effect = -1;
            for (_JTPCComicLayerState& l : s.layers) l.state = 0xFF;
        }
        // A sheet of one cell with a list of one frame makes the whole stamp picture show at any
        // phase.
        m_Fx.image.rows = m_Fx.image.columns = 1;
        m_Fx.list.frameCount = 1;
        m_Area->comicLevel = 255;
        std::memset(&m_Stamps, 0, sizeof m_Stamps);
        // Without eye pictures the face is drawn with all 560 triangles, and the call also sets
        // the main image that the stamps are drawn with.
        UseModelImages(0);
    }
    // Slot k shows a still box of layer `layer` with the stamp picture.
    void Use(int k, int layer, const _ZTImage* stamp, ZTFixed l, ZTFixed t, ZTFixed r, ZTFixed b)
    {
        _JTPCComicEffectSlot& s = m_Area->comicSlots[k];
        s.effect = 0;
        // This layer is the stamp's place in the stack, under or over the face. It is not the
        // index into s.layers, which stays 0 because the effect has a track for layer 0 alone. The
        // stamp picture is borrowed and must outlive the render.
        s.layer = static_cast<uint16_t>(layer);
        s.elapsed = 0;
        StillLayer(s, 0, l, t, r, b);
        m_Stamps.image[k] = const_cast<_ZTImage*>(stamp);
    }
    uint32_t Rgb(int x, int y) const
    {
        const OSMesaFrame::Bgra p = m_Frame.At(x, y);
        return uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
    }
    // Pixel of mesh point (x, y).
    static int Px(double x) { return int((x / 256 + 1) * kSize / 2); }
    // Rows count from the top while mesh y points up, so Py(0) is 128 and Py(-150) is 203, near
    // the bottom.
    static int Py(double y) { return int(kSize - (y / 256 + 1) * kSize / 2); }
    int16_t Render()
    {
        // The same collection is passed for both effect arguments, so it does not matter which of
        // the two a slot's effect is looked up in.
        return CJTPlayerCoreAPI::JTPCParallelRenderFrameMTGL(m_Area.Get(), &m_Setting, &m_Stamps, &m_Fx.collection,
                                                             &m_Fx.collection, &m_Target);
    }

    OneEffect m_Fx;
    _tmpJTPCStampCollect m_Stamps{};
};

// Changes the slots step by step and renders after each change, so later steps build on the
// earlier ones. The probed pixels lie well inside the boxes, away from edges where rasterisers may
// differ.
TEST_F(ComicGL, StampsUnderAndOverTheFaceInSlotOrder)
{
    FlatPicture blue(0x0000FF), green(0x00FF00), magenta(0xFF00FF);
    // Boxes round the middle of the face (mesh -30..30), the face covers it.
    Use(0, 0, &blue.img, F(-30), F(30), F(30), F(-30));
    ASSERT_EQ(Render(), 0);
    EXPECT_EQ(m_Area->status, 402);
    EXPECT_EQ(Rgb(Px(0), Py(0)), kFaceColour) << "a layer-0 stamp lies under the face";
    m_Area->comicSlots[0].layer = 3;
    ASSERT_EQ(Render(), 0);
    EXPECT_EQ(Rgb(Px(0), Py(0)), 0x0000FFu) << "a layer-3 stamp lies over it";
    // Two stamps of one layer overlapping: the later slot on top.
    Use(1, 3, &green.img, F(-30), F(30), F(30), F(-30));
    // This box spans 0..60 and the green one -30..30. Mesh x -15 is then green alone, 15 lies
    // under both and 45 is magenta alone.
    Use(5, 3, &magenta.img, F(0), F(30), F(60), F(-30));
    ASSERT_EQ(Render(), 0);
    EXPECT_EQ(Rgb(Px(-15), Py(0)), 0x00FF00u) << "slot 1 over slot 0";
    EXPECT_EQ(Rgb(Px(15), Py(0)), 0xFF00FFu) << "slot 5 over slot 1";
    EXPECT_EQ(Rgb(Px(45), Py(0)), 0xFF00FFu);
    // A layer outside 0..5 is never drawn.
    m_Area->comicSlots[5].layer = 6;
    ASSERT_EQ(Render(), 0);
    EXPECT_EQ(Rgb(Px(15), Py(0)), 0x00FF00u);
    // Stamps suppressed: the face alone.
    m_Area->suppressStamps = 1;
    ASSERT_EQ(Render(), 0);
    EXPECT_EQ(Rgb(Px(0), Py(0)), kFaceColour);
    m_Area->suppressStamps = 0;
    // Frozen: the stamps without the face.
    m_Area->flags |= JTPC_AREA_FROZEN;
    // The effect and the picture are cleared together to empty slot 1. Slot 5 still has layer 6
    // and is not drawn, which leaves just the blue stamp of slot 0.
    m_Area->comicSlots[1].effect = -1;
    m_Stamps.image[1] = nullptr;
    m_Area->comicSlots[0].layer = 0;
    ASSERT_EQ(Render(), 0);
    EXPECT_EQ(Rgb(Px(-15), Py(0)), 0x0000FFu) << "the layer-0 stamp with no face over it";
    EXPECT_EQ(Rgb(Px(-100), Py(-150)), kBackgroundRgb);
}

TEST_F(ComicGL, OpacityLevelTexturesAndSmallPictures)
{
    FlatPicture blue(0x0000FF);
    Use(0, 3, &blue.img, F(-30), F(30), F(30), F(-30));
    // Opacity 128 at level 255: alpha 128 over the face colour.
    m_Area->comicSlots[0].layers[0].opacityA = 128;
    ASSERT_EQ(Render(), 0);
    const OSMesaFrame::Bgra p = m_Frame.At(Px(0), Py(0));
    const double al = 128 / 255.0;
    // With alpha 128 / 255 = 0.502, blue comes to 128 + 32 * 0.498, about 144, and red to 192 *
    // 0.498, about 96. The 1.5 allows for rounding in the blend.
    EXPECT_NEAR(p.b, 255 * al + (kFaceColour & 0xFF) * (1 - al), 1.5);
    EXPECT_NEAR(p.r, (kFaceColour >> 16) * (1 - al), 1.5);
    // Level 0: nothing of the stamp.
    m_Area->comicLevel = 0;
    ASSERT_EQ(Render(), 0);
    EXPECT_EQ(Rgb(Px(0), Py(0)), kFaceColour);
    m_Area->comicLevel = 255;
    m_Area->comicSlots[0].layers[0].opacityA = 255;

    // Every drawn layer re-creates entry 3; the old name is gone.
    _JTPCComicEffectSlot& s = m_Area->comicSlots[0];
    StillLayer(s, 1, F(-30), F(30), F(30), F(-30));
    // A visible layer needs a track or the slot fails, so layer 1 borrows the track of layer 0.
    // Two visible layers make one slot draw go through the texture entry twice.
    m_Fx.effect.layerTracks[1] = &m_Fx.track;
    const uint32_t before = m_Area->modelTextures[3];
    ASSERT_EQ(JTPCDrawEffectSlotGL(m_Area.Get(), &m_Setting, &m_Stamps, &m_Fx.collection, &m_Target, 0), 1);
    EXPECT_TRUE(glIsTexture(m_Area->modelTextures[3]));
    // GL may hand a deleted name out again, so the old name can be checked as gone only when the
    // new one differs.
    if (before != m_Area->modelTextures[3]) {
        EXPECT_FALSE(glIsTexture(before));
    }
    m_Fx.effect.layerTracks[1] = nullptr;
    s.layers[1].state = 0xFF;

    // A main image of 20 x 20 draws no stamp but succeeds.
    _ZTImage small{};
    ZTImageReset(&small, ZT_MEMORY_HEAP, false, 96, 96);
    ASSERT_EQ(ZTImageCreate(&small, 20, 20, ZT_PIXEL_BGRA32).Code(), 0);
    // Changes a copy, so m_Setting keeps the full-size main image.
    _JTPCImageSetting setting = m_Setting;
    setting.mainImage = &small;
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // Calls the slot draw directly, because the driver would put the base layer over the black
    // that shows nothing was drawn.
    EXPECT_EQ(JTPCDrawEffectSlotGL(m_Area.Get(), &setting, &m_Stamps, &m_Fx.collection, &m_Target, 0), 1);
    EXPECT_EQ(Rgb(Px(0), Py(0)), 0u);
    ZTImageDestroy(&small);
}

TEST_F(ComicGL, Rgb565StampKeysWhiteAndFailuresReport)
{
    // Left half white (transparent), right half blue.
    _ZTImage stamp{};
    ZTImageReset(&stamp, ZT_MEMORY_HEAP, false, 96, 96);
    ASSERT_EQ(ZTImageCreate(&stamp, 8, 8, ZT_PIXEL_RGB565).Code(), 0);
    auto* p = static_cast<uint8_t*>(stamp.data);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // In RGB565 0x001F is the five blue bits all set, which comes out as full blue. The
            // value is stored low byte first, and rows are stepped by the stride.
            const uint16_t v = x < 4 ? 0xFFFF : 0x001F;
            p[y * stamp.stride + 2 * x] = uint8_t(v);
            p[y * stamp.stride + 2 * x + 1] = uint8_t(v >> 8);
        }
    // The box runs from -60 to 60, so the white half covers -60..0 and the blue half 0..60, with
    // both probes in the middle of their halves.
    Use(0, 3, &stamp, F(-60), F(30), F(60), F(-30));
    ASSERT_EQ(Render(), 0);
    EXPECT_EQ(Rgb(Px(-30), Py(0)), kFaceColour) << "white is transparent";
    EXPECT_EQ(Rgb(Px(30), Py(0)), 0x0000FFu);

    // A layer whose cell is past the sheet fails the stamps over the face.
    m_Fx.frames[0] = 3;
    EXPECT_EQ(Render(), -1);
    EXPECT_EQ(m_Area->status, -430);
    m_Area->comicSlots[0].layer = 0;
    // The same failure in a layer-0 stamp gives the same result but status -429 instead of -430,
    // so the status tells whether the stamps under or over the face failed.
    EXPECT_EQ(Render(), -1);
    EXPECT_EQ(m_Area->status, -429);
    m_Fx.frames[0] = 0;
    ZTImageDestroy(&stamp);
}

// Draws the slot directly and then reads the corners from its quadPoints, where they are left
// after any turning, to compare them with the same turn worked out in doubles.
TEST_F(ComicGL, QuadFollowsTheRollAndTheHeadAsItsLayerSays)
{
    FlatPicture blue(0x0000FF);
    _JTPCWorkingArea* a = m_Area.Get();
    // The box is off centre and not square, so a wrong sign, a swapped axis or a wrong centre
    // would move the corners visibly.
    const double l = -40, t = 60, r = 20, b = 10;
    const double fw = a->faceWidth, fh = a->faceHeight;
    const double mhw = a->meshHalfWidth / 65536.0, mhh = a->meshHalfHeight / 65536.0;
    const double mw = a->meshWidth / 65536.0, mh = a->meshHeight / 65536.0;
    const double cx = a->rollCentreX / 65536.0, cy = a->rollCentreY / 65536.0;
    struct Case {
        const char* name;
        uint8_t followHead, followRoll;
        int rollAngle, headZ;
        bool rolled;
    };
    // The first row sets a roll and a head value that the layer does not follow, and both must be
    // ignored. A rollAngle of 16 is 16 / 256 of a turn, or 22.5 degrees.
    const Case cases[] = {
        {"neither: the box as it is", 0, 0, 16, 200, false},
        {"the roll: turned by -rollAngle about the roll centre", 0, 1, 16, 0, true},
        {"the roll of 0", 0, 1, 0, 0, false},
        {"the head at rest (value 0 turns nothing)", 1, 0, 16, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Use(0, 3, &blue.img, F(l), F(t), F(r), F(b));
        // Set after Use, which clears the layer state and would wipe these flags.
        a->comicSlots[0].layers[0].followHead = c.followHead;
        a->comicSlots[0].layers[0].followRoll = c.followRoll;
        a->rollAngle = c.rollAngle;
        a->headAxis0 = a->headAxis1 = 0;
        a->headAxis2 = int16_t(c.headZ);
        ASSERT_EQ(JTPCDrawEffectSlotGL(a, &m_Setting, &m_Stamps, &m_Fx.collection, &m_Target, 0), 1);
        const double corners[4][2] = {{l, t}, {r, t}, {l, b}, {r, b}};
        for (int k = 0; k < 4; ++k) {
            double x = corners[k][0], y = corners[k][1];
            if (c.rolled) {
                // Into picture pixels, turned by -rollAngle steps of 1/256
                // turn (x' = cx + dx cos + dy sin, y' = cy - dx sin + dy cos),
                // and back.
                double X = fw * (x + mhw) / mw, Y = fh * (1 - (y + mhh) / mh);
                const double ang = -c.rollAngle * 2 * 3.14159265358979323846 / 256;
                // The offsets are taken before X and Y are overwritten, since both new values need
                // the old pair.
                const double dx = X - cx, dy = Y - cy;
                X = cx + dx * std::cos(ang) + dy * std::sin(ang);
                Y = cy - dx * std::sin(ang) + dy * std::cos(ang);
                x = X / fw * mw - mhw;
                y = mhh - Y / fh * mh;
            }
            EXPECT_NEAR(a->comicSlots[0].quadPoints[k].x / 65536.0, x, 0.05) << "corner " << k;
            EXPECT_NEAR(a->comicSlots[0].quadPoints[k].y / 65536.0, y, 0.05) << "corner " << k;
        }
    }
    // A head value far outside its range turns the quad by the table's last
    // step, reading nothing past it (checked under the sanitizers).
    Use(0, 3, &blue.img, F(l), F(t), F(r), F(b));
    // The face turn is followed with both values far out of range, one positive and one negative,
    // to reach both ends of the table.
    a->comicSlots[0].layers[0].followHead = 1;
    a->headAxis0 = 1000;
    a->headAxis2 = -1000;
    EXPECT_EQ(JTPCDrawEffectSlotGL(a, &m_Setting, &m_Stamps, &m_Fx.collection, &m_Target, 0), 1);
    a->headAxis0 = a->headAxis2 = 0;
}
