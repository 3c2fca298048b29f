/*
 * Checks how an image record is turned into the descriptor the core draws through, and when it is
 * refused with a null descriptor. The wrap holds a lock on pooled pixels from its construction to
 * its destruction, so the tests put it in an inner scope where they need to see the lock count
 * afterwards. Heap pixels and a caller's buffer are passed on by address, without a copy. The last
 * test covers the calls that take an image only for its size.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "AreaFixture.h"
#include "model/JTPCControlPointCalls.h"
#include "model/JTPCImageWrap.h"
#include "ZTImage.h"
#include "ZTTestFix.h"

namespace {

using ZT::internal::CQD2ImageWrap;

// An image record that destroys its pixels at the end of the scope.
struct Image {
    _ZTImage rec{};
    explicit Image(int16_t kind = ZT_MEMORY_HEAP, bool alignRows = false) { ZTImageReset(&rec, kind, alignRows, 96, 96); }
    ~Image() { ZTImageDestroy(&rec); }
    // A copy would hold the same pixels, and both destructors would then destroy them.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
};

// Rows must be packed, whatever the alignment flag says. Five BGR pixels take 15 bytes and are
// padded to 16, so they are refused; four take 12, already a multiple of 4, and pass with the same
// flag. Three RGB565 pixels take 6 bytes, padded to 8. Floating-point pixels are refused for their
// type, although nothing pads them.
TEST(QD2ImageWrap, DescribesPackedImagesWithPixels)
{
    struct Case {
        const char* name;
        int16_t kind;
        bool alignRows;
        int width, height;
        ZTPixelType type;
        bool wraps;
    };
    const Case cases[] = {
        {"BGRA on the heap", ZT_MEMORY_HEAP, false, 5, 3, ZT_PIXEL_BGRA32, true},
        {"BGR, packed", ZT_MEMORY_HEAP, false, 5, 3, ZT_PIXEL_BGR24, true},
        {"BGR with padded rows", ZT_MEMORY_HEAP, true, 5, 3, ZT_PIXEL_BGR24, false},
        {"BGR aligned rows that need no padding", ZT_MEMORY_HEAP, true, 4, 3, ZT_PIXEL_BGR24, true},
        {"RGB565 with padded rows", ZT_MEMORY_HEAP, true, 3, 2, ZT_PIXEL_RGB565, false},
        {"8-bit", ZT_MEMORY_HEAP, false, 7, 2, ZT_PIXEL_8BIT, true},
        {"floating point", ZT_MEMORY_HEAP, false, 4, 4, ZT_PIXEL_RGBF, false},
        {"pooled BGRA", ZT_MEMORY_POOLED, false, 6, 4, ZT_PIXEL_BGRA32, true},
        {"pooled BGR with padded rows", ZT_MEMORY_POOLED, true, 5, 4, ZT_PIXEL_BGR24, false},
    };
    for (const Case& c : cases) {
        Image img(c.kind, c.alignRows);
        ASSERT_EQ(ZTImageCreate(&img.rec, c.width, c.height, c.type), ZT::ZT_OK) << c.name;
        // Declared after the image, so it is destroyed first and gives back its lock while the
        // record still has its pixels.
        CQD2ImageWrap wrap(&img.rec);
        const QD2Image* d = wrap.Get();
        if (!c.wraps) {
            EXPECT_EQ(d, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(d->width, c.width) << c.name;
        EXPECT_EQ(d->height, c.height) << c.name;
        EXPECT_EQ(d->type, c.type) << c.name;
        EXPECT_EQ(d->stride, img.rec.stride) << c.name;
        EXPECT_EQ(d->colourKey, 0u) << c.name;
        EXPECT_NE(d->pixels, nullptr) << c.name;
        // A pooled image keeps no address in data, so its pixels can only be checked for being
        // non-null.
        if (c.kind == ZT_MEMORY_HEAP) {
            EXPECT_EQ(d->pixels, img.rec.data) << c.name;
        }
    }
}

TEST(QD2ImageWrap, RefusesImagesWithoutPixels)
{
    EXPECT_EQ(CQD2ImageWrap(nullptr).Get(), nullptr);
    // The record has a size but neither a data address nor a handle, so size alone must not be
    // enough.
    _ZTImage empty{};
    empty.width = 4;
    empty.height = 4;
    EXPECT_EQ(CQD2ImageWrap(&empty).Get(), nullptr);

    // A pooled handle that maps nothing: refused, and its lock undone.
    Image unmapped(ZT_MEMORY_POOLED);
    // The fields are set by hand to describe a packed 4 x 4 image (4 pixels of 4 bytes, stride
    // 16), so that the mapping is the only step left that can fail.
    unmapped.rec.width = 4;
    unmapped.rec.height = 4;
    unmapped.rec.bytesPerPixel = 4;
    unmapped.rec.type = ZT_PIXEL_BGRA32;
    unmapped.rec.stride = 16;
    unmapped.rec.mmfHandle = 0x3FFF0001u;  // a slot no test makes
    {
        // The inner scope ends the wrap before the count is read, so the check covers both the
        // failed constructor and the destructor; a second unlock would leave the count below 0.
        CQD2ImageWrap wrap(&unmapped.rec);
        EXPECT_EQ(wrap.Get(), nullptr);
    }
    EXPECT_EQ(unmapped.rec.lockCount, 0);
    // Cleared so that the destructor of the image does not try to release a handle that was never
    // created.
    unmapped.rec.mmfHandle = 0;
}

TEST(QD2ImageWrap, WrapsACallersBuffer)
{
    // Lives on the stack and is declared before img, so it still exists when img is destroyed. The
    // image uses 24 of its 25 bytes: 2 rows of 4 pixels at 3 bytes.
    uint8_t buffer[4 * 2 * 3 + 1] = {};
    Image img;
    ASSERT_NE(ZTImageWrap(&img.rec, 4, 2, ZT_PIXEL_BGR24, false, buffer), nullptr);
    CQD2ImageWrap wrap(&img.rec);
    ASSERT_NE(wrap.Get(), nullptr);
    EXPECT_EQ(wrap.Get()->pixels, buffer);
    EXPECT_EQ(wrap.Get()->stride, 12);
}

// Pooled pixels are mapped and locked for as long as the wrap lives, and what
// the core writes through the descriptor lands in the image.
TEST(QD2ImageWrap, LocksPooledPixelsForTheCall)
{
    Image img(ZT_MEMORY_POOLED);
    ASSERT_EQ(ZTImageCreate(&img.rec, 4, 3, ZT_PIXEL_BGRA32), ZT::ZT_OK);
    ASSERT_EQ(img.rec.data, nullptr);
    {
        CQD2ImageWrap wrap(&img.rec);
        ASSERT_NE(wrap.Get(), nullptr);
        EXPECT_EQ(img.rec.lockCount, 1) << "held while the call runs";
        // The stride is in bytes, hence the cast before adding it. With a stride of 16 the write
        // covers bytes 20 to 23, the second pixel of the second row.
        auto* row1 = static_cast<uint8_t*>(wrap.Get()->pixels) + wrap.Get()->stride;
        std::memcpy(row1 + 4, "\x11\x22\x33\x44", 4);
    }
    EXPECT_EQ(img.rec.lockCount, 0) << "released when the call ends";

    // The address from the wrap is no longer valid once its lock is gone, so the image is locked
    // again to read the pixels back.
    auto* pixels = static_cast<uint8_t*>(ZTImageLock(&img.rec));
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(std::memcmp(pixels + img.rec.stride + 4, "\x11\x22\x33\x44", 4), 0);
    ZTImageUnlock(&img.rec);
}

// Heap pixels need no mapping, so a wrap that has come and gone must leave the count at 0.
TEST(QD2ImageWrap, HeapImagesKeepTheirLockCount)
{
    Image img;
    ASSERT_EQ(ZTImageCreate(&img.rec, 2, 2, ZT_PIXEL_BGRA32), ZT::ZT_OK);
    { CQD2ImageWrap wrap(&img.rec); }
    EXPECT_EQ(img.rec.lockCount, 0);
}

// The image forms of the reference-point scaling take the target's size.
TEST(QD2ImageWrap, ScaleRefPointsToAnImage)
{
    FreshArea fresh;
    _JTPCWorkingArea* area = fresh.Initialised();
    area->faceWidth = 400;
    area->faceHeight = 300;
    auto record = std::make_unique<_JTPCControlPoint>();
    std::memset(record.get(), 0, sizeof *record);
    record->surround[0] = {FixTrunc(399), FixTrunc(0.25), 0};
    // Copied before the first call changes the record, so that both forms start from the same
    // points.
    auto alias = std::make_unique<_JTPCControlPoint>(*record);

    // The target has no pixels: these calls need only its width and height, so it is not created
    // or wrapped.
    _ZTImage target{};
    target.width = 800;
    target.height = 600;
    ASSERT_EQ(JTPCScaleRefPoints(area, &target, record.get()), 0);
    EXPECT_EQ(record->surround[0].x, FixTrunc(799));
    // A quarter is 16384 in 16.16; divided by 299 it truncates to 54, and times 599 it gives
    // 32346.
    EXPECT_EQ(record->surround[0].y, FixTrunc(0.25) / 299 * 599);

    // This form takes the record before the target, the reverse of the call above, but must give
    // an identical record.
    ASSERT_EQ(JTPCScalePelgar2ZTWnd(area, alias.get(), &target), 0);
    EXPECT_EQ(std::memcmp(record.get(), alias.get(), sizeof *record), 0);

    // A missing target gives -3, the code the size form uses for a target without width or height.
    EXPECT_EQ(JTPCScaleRefPoints(area, nullptr, record.get()), -3);
    EXPECT_EQ(JTPCScaleRefPoints(nullptr, &target, record.get()), -11);
    EXPECT_EQ(JTPCScalePelgar2ZTWnd(area, nullptr, &target), -12);
}

}  // namespace
