// MagickCore's limits: the documented first values, refused zeros, sides,
// area and decode time that refuse a picture with the library's code and
// leave the record alone, and small files declaring huge pictures refused
// without anything of their declared size being asked for.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "PngTestWriter.h"
#include "ZTImageFile.h"
#include "ZTPeakMemory.h"

namespace {

using zttest::Image;

constexpr int32_t kOk = 0;
constexpr int32_t kInvalid = static_cast<int32_t>(0x80000003u);
constexpr int32_t kFileIO = static_cast<int32_t>(0x80000006u);

// Every test starts from the first limits and leaves them so.
class MagickLimits : public testing::Test {
protected:
    void SetUp() override { ZTImageGetMagickLimits(&m_first); }
    void TearDown() override { ZTImageSetMagickLimits(m_first); }
    ZTImageMagickLimits m_first{};
};

std::vector<uint8_t> Encoded(int width, int height, int code)
{
    Image img;
    EXPECT_EQ(ZTImageCreate(img.get(), width, height, ZT_PIXEL_BGR24).Code(), kOk);
    zttest::FillTestPattern(img.rec);
    char* block = nullptr;
    int size = 0;
    EXPECT_EQ(ZTImageSaveToMemory(img.rec, code, &block, &size, code == 3 ? 11 : -1).Code(), kOk);
    std::vector<uint8_t> out(block, block + size);
    if (code == 3)
        delete[] block;
    else
        ZTImageFreeBlob(block);
    return out;
}

// Decodes bytes over a 4 x 4 record: the code, and whether a failure left
// the record as it was.
int32_t LoadOver(const std::vector<uint8_t>& bytes, int code, bool& kept)
{
    Image img;
    ZTImageCreate(img.get(), 4, 4, ZT_PIXEL_BGRA32);
    zttest::FillTestPattern(img.rec);
    const _ZTImage before = img.rec;
    const std::vector<uint8_t> pixels = zttest::RowBytes(img.rec);
    const int32_t code32 =
        ZTImageLoadFromMemory(img.rec, code, reinterpret_cast<const char*>(bytes.data()), int(bytes.size())).Code();
    kept = zttest::SameRecord(img.rec, before) && zttest::RowBytes(img.rec) == pixels;
    return code32;
}

// A PNG that declares width x height RGBA pixels and holds one stored deflate
// block of a few zero bytes.
std::vector<uint8_t> PngHeaderOnly(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    zttest::AppendBe32(ihdr, width);
    zttest::AppendBe32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    zttest::AppendPngChunk(out, "IHDR", ihdr);
    // zlib: a stored block of 8 zero bytes (adler32 of zeros: 8 << 16 | 1).
    zttest::AppendPngChunk(out, "IDAT",
                           {0x78, 0x01, 0x01, 0x08, 0x00, 0xF7, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x08, 0x00, 0x01});
    zttest::AppendPngChunk(out, "IEND", {});
    return out;
}

// A small PNG whose second chunk declares a length far beyond the bytes
// that follow (the PNG reader makes room for a chunk before reading it).
std::vector<uint8_t> PngWithChunk(uint32_t length)
{
    std::vector<uint8_t> png = PngHeaderOnly(5, 3);
    const std::vector<uint8_t> chunk = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8),
                                        uint8_t(length), 'l', 'l', 'l', 'l', 1, 2, 3, 4};
    png.insert(png.begin() + 8 + 25, chunk.begin(), chunk.end());
    return png;
}

// A 24-bit BMP header declaring width x height, with 12 bytes of rows.
std::vector<uint8_t> BmpHeaderOnly(int32_t width, int32_t height)
{
    std::vector<uint8_t> out = {'B', 'M'};
    auto le = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    le(66, 4), le(0, 4), le(54, 4);
    le(40, 4), le(uint32_t(width), 4), le(uint32_t(height), 4), le(1, 2), le(24, 2);
    for (int i = 0; i < 6; ++i) le(0, 4);
    out.insert(out.end(), 12, 0x40);
    return out;
}

TEST_F(MagickLimits, FirstValuesAndRefusedZeros)
{
    const ZTImageMagickLimits& l = m_first;
    EXPECT_EQ(l.memoryBytes, 512ull << 20);
    EXPECT_EQ(l.diskBytes, 0u);
    EXPECT_EQ(l.areaPixels, 64ull << 20);
    EXPECT_EQ(l.maxWidth, 16384u);
    EXPECT_EQ(l.maxHeight, 16384u);
    EXPECT_EQ(l.maxFrames, 64u);
    EXPECT_EQ(l.decodeMilliseconds, 30000u);
    ZTImageGetMagickLimits(nullptr);
    for (int field = 0; field < 5; ++field) {
        ZTImageMagickLimits bad = m_first;
        uint64_t* sizes[] = {&bad.memoryBytes, &bad.areaPixels};
        uint32_t* counts[] = {&bad.maxWidth, &bad.maxHeight, &bad.maxFrames};
        if (field < 2)
            *sizes[field] = 0;
        else
            *counts[field - 2] = 0;
        EXPECT_EQ(ZTImageSetMagickLimits(bad).Code(), kInvalid) << field;
        ZTImageMagickLimits now{};
        ZTImageGetMagickLimits(&now);
        EXPECT_EQ(now.memoryBytes, m_first.memoryBytes) << field;
        EXPECT_EQ(now.maxFrames, m_first.maxFrames) << field;
    }
}

// Each limit just below and at what a 16 x 4 picture needs, in both orders
// (tightened, then loosened again on a running MagickCore).
TEST_F(MagickLimits, SidesAndAreaRefuseWithTheLibrarysCode)
{
    const std::vector<uint8_t> png = Encoded(16, 4, 3);
    struct Case {
        const char* name;
        void (*set)(ZTImageMagickLimits&, bool fits);
    };
    const Case cases[] = {
        {"width", [](ZTImageMagickLimits& l, bool fits) { l.maxWidth = fits ? 16 : 15; }},
        {"height", [](ZTImageMagickLimits& l, bool fits) { l.maxHeight = fits ? 4 : 3; }},
        {"area", [](ZTImageMagickLimits& l, bool fits) { l.areaPixels = fits ? 64 : 63; }},
    };
    for (const Case& c : cases) {
        for (bool fits : {false, true, false}) {
            ZTImageMagickLimits limits = m_first;
            c.set(limits, fits);
            ASSERT_EQ(ZTImageSetMagickLimits(limits).Code(), kOk);
            bool kept = false;
            EXPECT_EQ(LoadOver(png, 3, kept), fits ? kOk : kFileIO) << c.name << " fits " << fits;
            if (!fits) {
                EXPECT_TRUE(kept) << c.name;
            }
        }
    }
}

TEST_F(MagickLimits, ASlowDecodeIsStoppedAtItsTimeLimit)
{
    const std::vector<uint8_t> bmp = Encoded(1500, 1500, 1);
    ZTImageMagickLimits limits = m_first;
    limits.decodeMilliseconds = 1;
    ASSERT_EQ(ZTImageSetMagickLimits(limits).Code(), kOk);
    bool kept = false;
    EXPECT_EQ(LoadOver(bmp, 1, kept), kFileIO);
    EXPECT_TRUE(kept);
    limits.decodeMilliseconds = 0;
    ASSERT_EQ(ZTImageSetMagickLimits(limits).Code(), kOk);
    EXPECT_EQ(LoadOver(bmp, 1, kept), kOk);
}

TEST_F(MagickLimits, HugeDeclaredPicturesAreRefusedWithoutHugeBlocks)
{
    // The measure sees a block of the size in question.
    const int64_t seen = ZT::test::PeakGrowthOf([] {
        std::vector<char> block(size_t{300} << 20);
        block[block.size() / 2] = 1;
        volatile char keep = block[block.size() / 2];
        (void)keep;
    });
    ASSERT_GE(seen, int64_t{300} << 20);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int code;
    } cases[] = {
        {"PNG 11000 x 11000 (within MagickCore's own sides and area)", PngHeaderOnly(11000, 11000), 3},
        {"PNG 16000 x 16000", PngHeaderOnly(16000, 16000), 0},
        {"PNG 100000 x 100000", PngHeaderOnly(100000, 100000), 3},
        {"PNG with a chunk of 1.8 GB declared", PngWithChunk(0x6C6C6C6C), 3},
        {"PNG with a chunk of 2^31 declared", PngWithChunk(0x80000000u), 0},
        {"BMP 16000 x 16000", BmpHeaderOnly(16000, 16000), 1},
        {"BMP 100000 x -100000", BmpHeaderOnly(100000, -100000), 0},
    };
    for (const auto& c : cases) {
        bool kept = false;
        EXPECT_EQ(LoadOver(c.bytes, c.code, kept), kFileIO) << c.name;
        EXPECT_TRUE(kept) << c.name;
        const int64_t growth = ZT::test::PeakGrowthOf([&] {
            bool unused = false;
            LoadOver(c.bytes, c.code, unused);
        });
        EXPECT_GE(growth, 0) << c.name;
        EXPECT_LT(growth, int64_t{64} << 20) << c.name;
    }
}

}  // namespace
