// The software frame path's stamp quad and small-picture paths, on an
// initialised area without a fitted face: the stamp's opacity and colour
// key, both restored after a failure, and the small pictures bounded by the
// target.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "InitialisedArea.h"
#include "soft/JTPCSoftFrame.h"
#include "soft/JTPCSoftImage.h"

namespace {

struct Picture {
    std::vector<uint8_t> bytes;
    QD2Image d{};
    Picture(int w, int h, int type, uint8_t fill = 0)
    {
        bytes.assign(static_cast<size_t>(w) * h * kQD2BytesPerPixel[type] + 8, fill);
        for (int i = 0; i < 8; ++i) bytes[bytes.size() - 1 - i] = 0xA5;
        QD2ImageInit(&d, w, h, type, bytes.data());
    }
    uint8_t* At(int x, int y) { return bytes.data() + (static_cast<size_t>(y) * d.width + x) * d.bytesPerPixel; }
    bool GuardIntact() const
    {
        for (int i = 0; i < 8; ++i)
            if (bytes[bytes.size() - 1 - i] != 0xA5) return false;
        return true;
    }
};

class SoftStamp : public ::testing::Test {
protected:
    InitialisedArea area;
    _JTPCGlobalArea global{};
    Picture main{32, 32, 1, 0};
    _JTPCImageSettingQD setting{};

    void SetUp() override
    {
        ASSERT_EQ(area.Result(), 0);
        area->globalArea = &global;
        setting.mainImage = &main.d;
        // The quad over the whole mesh square: corners top-left, top-right,
        // bottom-left, bottom-right, as the comic quad lays them.
        _JTPCMeshPart& q = area->quadPart;
        ASSERT_NE(q.points, nullptr);
        constexpr ZTFixed e = 256 << 16;
        q.points[0] = {-e, e, 0};
        q.points[1] = {e, e, 0};
        q.points[2] = {-e, -e, 0};
        q.points[3] = {e, -e, 0};
        _JTPCTexCoord* c = const_cast<_JTPCTexCoord*>(q.coords);
        c[0] = {0, 0}, c[1] = {0x10000, 0}, c[2] = {0, 0x10000}, c[3] = {0x10000, 0x10000};
        area->comicLevel = 255;
        area->comicSlots[5].opacity = 255;
    }
};

// The slot's 8-bit opacity times comicLevel / 255: the byte beside it (no
// part of the opacity) is never read.
TEST_F(SoftStamp, OpacityOfTheSlotAndTheLevel)
{
    struct Case {
        uint8_t opacity;
        uint16_t level;
        int lo, hi;  // the red the black target takes from a red stamp
    };
    const Case cases[] = {
        {255, 255, 196, 200}, {128, 255, 96, 102}, {255, 128, 96, 102}, {0, 255, 0, 0}, {255, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.opacity) << " at level " << c.level);
        Picture stamp(4, 4, 0);
        for (int k = 0; k < 16; ++k) QD2ImagePutPixel(&stamp.d, k, 200, 0, 0, 255);
        Picture target(16, 16, 1, 0);
        area->comicSlots[5].opacity = c.opacity;
        area->comicSlots[5].padding1 = static_cast<uint8_t>(255 - c.opacity);
        area->comicLevel = c.level;
        ASSERT_EQ(JTPCSoftDrawStamp(&setting, &stamp.d, area.Get(), &target.d, 5, false), 1);
        EXPECT_EQ(area->rasterReady, 1);
        const int red = target.At(8, 8)[2];
        EXPECT_GE(red, c.lo);
        EXPECT_LE(red, c.hi);
        EXPECT_TRUE(target.GuardIntact());
        EXPECT_EQ(area->rasterState->flags & JTPC_RASTER_FLAG_OPACITY, 0u);
    }
}

// An RGB565 stamp keyed on white onto an RGB565 target: white texels leave
// the target as it was; the stamp's key is as it was afterwards, also when
// the draw fails.
TEST_F(SoftStamp, Rgb565KeyedOnWhiteAndRestored)
{
    Picture stamp(4, 4, 2);
    for (int k = 0; k < 16; ++k) QD2ImagePutPixel(&stamp.d, k, 255, 255, 255, 0);
    // Coordinates inside the texels (beyond the last one the filler clears).
    _JTPCTexCoord* c = const_cast<_JTPCTexCoord*>(area->quadPart.coords);
    c[1].u = c[3].u = c[2].v = c[3].v = 0xC000;
    Picture target(16, 16, 2);
    for (int k = 0; k < 256; ++k) QD2ImagePutPixel(&target.d, k, 0, 128, 0, 0);
    const std::vector<uint8_t> before = target.bytes;
    ASSERT_EQ(JTPCSoftDrawStamp(&setting, &stamp.d, area.Get(), &target.d, 5, false), 1);
    EXPECT_EQ(target.bytes, before);
    EXPECT_EQ(stamp.d.colourKey, 0u);
    // A key of the caller's own survives, on and off.
    QD2ImageSetColorKey(&stamp.d, 1, 2, 3);
    QD2ImageEnableColorKey(&stamp.d, 1);
    const uint32_t own = stamp.d.colourKey;
    ASSERT_EQ(JTPCSoftDrawStamp(&setting, &stamp.d, area.Get(), &target.d, 5, false), 1);
    EXPECT_EQ(stamp.d.colourKey, own);
    // A quad naming a point it lacks fails: key and opacity flag restored.
    static const uint16_t bad[6] = {0, 1, 2, 1, 3, 9};
    area->quadPart.triangles = bad;
    QD2ImageEnableColorKey(&stamp.d, 0);
    const uint32_t off = stamp.d.colourKey;
    EXPECT_EQ(JTPCSoftDrawStamp(&setting, &stamp.d, area.Get(), &target.d, 5, false), -401);
    EXPECT_EQ(area->rasterReady, -2);
    EXPECT_EQ(stamp.d.colourKey, off);
    EXPECT_EQ(area->rasterState->flags & JTPC_RASTER_FLAG_OPACITY, 0u);
}

// A main picture of 20 pixels or less on a side is blended (or, for the
// wire frame, copied) as far as both pictures reach, never further.
TEST_F(SoftStamp, SmallPicturesBoundedByTheTarget)
{
    Picture small(20, 20, 0);
    for (int k = 0; k < 400; ++k) QD2ImagePutPixel(&small.d, k, 100, 50, 25, k < 200 ? 255 : 0);
    _JTPCImageSettingQD s{};
    s.mainImage = &small.d;
    area->rasterReady = 7;
    {
        Picture target(10, 10, 1, 200);
        ASSERT_EQ(JTPCSoftRenderFrame(&s, area.Get(), &target.d), 1);
        EXPECT_EQ(area->rasterReady, 1);
        // Opaque pixels take the picture, transparent ones keep the target.
        EXPECT_EQ(target.At(0, 0)[2], 100);
        EXPECT_EQ(target.At(0, 0)[0], 25);
        EXPECT_TRUE(target.GuardIntact());
    }
    {
        Picture target(30, 30, 1, 200);
        ASSERT_EQ(JTPCSoftRenderFrame(&s, area.Get(), &target.d), 1);
        EXPECT_EQ(target.At(9, 6)[2], 100);    // pixel 189
        EXPECT_EQ(target.At(19, 6)[2], 100);   // pixel 199
        EXPECT_EQ(target.At(20, 6)[2], 200);   // pixel 200: clear, the BGR target keeps its colour
        EXPECT_EQ(target.At(10, 13)[2], 200);  // pixel 400: beyond the picture
    }
    {
        // The wire frame's copy: every pixel, not width x height bytes.
        Picture bgr(20, 20, 1);
        for (int k = 0; k < 400; ++k) QD2ImagePutPixel(&bgr.d, k, 9, 8, 7, 0);
        _JTPCImageSettingQD w{};
        w.mainImage = &bgr.d;
        Picture target(20, 20, 1, 0);
        global.flags = JTPC_GLOBAL_WIREFRAME;
        ASSERT_EQ(JTPCSoftRender(&w, area.Get(), &target.d), 1);
        EXPECT_EQ(target.At(19, 19)[2], 9);
        EXPECT_EQ(target.At(19, 19)[0], 7);
        Picture narrow(5, 5, 1, 0);
        ASSERT_EQ(JTPCSoftRender(&w, area.Get(), &narrow.d), 1);
        EXPECT_TRUE(narrow.GuardIntact());
    }
    // A small picture draws no stamp.
    Picture stamp(4, 4, 0, 0xFF);
    Picture target(8, 8, 1, 0);
    EXPECT_EQ(JTPCSoftDrawStamp(&s, &stamp.d, area.Get(), &target.d, 5, false), 1);
    EXPECT_EQ(target.bytes[0], 0);
}

}  // namespace
