// The bitmap bridges: sections made from records and back, sections and
// bitmaps decoded from files, memory and streams, the lock conversions and
// the refusals of what does not fit a section.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "PngTestWriter.h"
#include "ZTImageBridge.h"

namespace {

using zttest::Image;
using namespace ZT::platform;

constexpr int32_t kOk = 0;
constexpr int32_t kFail = static_cast<int32_t>(0x80000000u);
constexpr int32_t kInvalid = static_cast<int32_t>(0x80000003u);

// A section released at the end of the scope.
struct Section {
    ZTHBITMAP handle = nullptr;
    ~Section() { DeleteObject(handle); }
};

TEST(ImageBridge, RecordToSectionAndBack)
{
    Image img(ZT_MEMORY_HEAP, true);  // padded rows cross row by row
    ASSERT_EQ(ZTImageCreate(img.get(), 3, 2, ZT_PIXEL_BGR24).Code(), kOk);
    zttest::FillTestPattern(img.rec);
    Section section;
    ASSERT_TRUE(ZTImageToDIBSection(section.handle, img.rec));
    EXPECT_EQ(section.handle->header.size, 40u);
    EXPECT_EQ(section.handle->header.width, 3);
    EXPECT_EQ(section.handle->header.height, -2) << "top-down";
    EXPECT_EQ(section.handle->header.bitCount, 24);
    int w = 0, h = 0;
    const auto* bits = static_cast<const uint8_t*>(ZTGetDIBSectionBits(section.handle, &w, &h));
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    const std::vector<uint8_t> pixels = zttest::PixelBytes(img.rec);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(std::vector<uint8_t>(bits + 12 * y, bits + 12 * y + 9),
                  std::vector<uint8_t>(pixels.begin() + 9 * y, pixels.begin() + 9 * y + 9));
        EXPECT_EQ(std::vector<uint8_t>(bits + 12 * y + 9, bits + 12 * y + 12), std::vector<uint8_t>(3, 0))
            << "the row's last 3 bytes are not written";
    }
    Image back;
    ASSERT_TRUE(ZTImageFromDIBSection(section.handle, back.rec));
    EXPECT_EQ(back->type, ZT_PIXEL_BGR24);
    EXPECT_EQ(zttest::PixelBytes(back.rec), pixels);

    Image bgra;
    ASSERT_EQ(ZTImageCreate(bgra.get(), 2, 2, ZT_PIXEL_BGRA32).Code(), kOk);
    zttest::FillTestPattern(bgra.rec);
    ASSERT_TRUE(ZTImageToDIBSection(section.handle, bgra.rec));
    EXPECT_EQ(section.handle->header.bitCount, 32);
    Image bgraBack;
    ASSERT_TRUE(ZTImageFromDIBSection(section.handle, bgraBack.rec));
    EXPECT_EQ(zttest::PixelBytes(bgraBack.rec), zttest::PixelBytes(bgra.rec));

    // Other types would overrun the section: refused, the holder kept.
    ZTHBITMAP kept = section.handle;
    for (ZTPixelType type : {ZT_PIXEL_RGBF, ZT_PIXEL_RGB565, ZT_PIXEL_8BIT}) {
        Image other;
        ASSERT_EQ(ZTImageCreate(other.get(), 2, 2, type).Code(), kOk);
        EXPECT_FALSE(ZTImageToDIBSection(section.handle, other.rec)) << type;
        EXPECT_EQ(section.handle, kept);
    }
    EXPECT_EQ(ZTGetDIBSectionBits(nullptr, &w, &h), nullptr);
}

TEST(ImageBridge, OnlyTrueColourSectionsCross)
{
    for (uint16_t bits : {1, 8, 16}) {
        ZTBitmapInfoHeader header{40, 4, 4, 1, bits, 0, 0, 0, 0, 0, 0};
        Section section;
        section.handle = CreateDIBSection(header);
        ASSERT_NE(section.handle, nullptr) << bits;
        Image img;
        ASSERT_EQ(ZTImageCreate(img.get(), 2, 2, ZT_PIXEL_BGR24).Code(), kOk);
        zttest::FillTestPattern(img.rec);
        const _ZTImage before = img.rec;
        const std::vector<uint8_t> pixels = zttest::PixelBytes(img.rec);
        EXPECT_FALSE(ZTImageFromDIBSection(section.handle, img.rec)) << bits;
        EXPECT_TRUE(zttest::SameRecord(img.rec, before));
        EXPECT_EQ(zttest::PixelBytes(img.rec), pixels);
    }
    // The bitmap bridge reads 4 bytes a pixel: a 24-bit section is refused.
    ZTBitmapInfoHeader rgb{40, 4, -2, 1, 24, 0, 0, 0, 0, 0, 0};
    Section section;
    section.handle = CreateDIBSection(rgb);
    EXPECT_EQ(ZTDIBSectionToGdiplusBitmap(section.handle), nullptr);
    EXPECT_EQ(ZTDIBSectionToGdiplusBitmap(nullptr), nullptr);
    Image img;
    EXPECT_FALSE(ZTImageFromDIBSection(nullptr, img.rec));
}

TEST(ImageBridge, SectionToBitmapCopiesThePixels)
{
    Image bgra;
    ASSERT_EQ(ZTImageCreate(bgra.get(), 3, 2, ZT_PIXEL_BGRA32).Code(), kOk);
    zttest::SetPixelBytes(bgra.rec,
                          {10, 20, 30, 255, 40, 50, 60, 0, 70, 80, 90, 51, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    Section section;
    ASSERT_TRUE(ZTImageToDIBSection(section.handle, bgra.rec));
    std::unique_ptr<CZTBitmap> bitmap(ZTDIBSectionToGdiplusBitmap(section.handle));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->PixelFormat(), ZT_PIXELFORMAT_32BPP_ARGB);
    Image straight, premultiplied, rgb;
    ASSERT_TRUE(ZTImageFromGdiplusBitmap(straight.rec, bitmap.get(), true, false));
    EXPECT_EQ(zttest::PixelBytes(straight.rec), zttest::PixelBytes(bgra.rec));
    ASSERT_TRUE(ZTImageFromGdiplusBitmap(premultiplied.rec, bitmap.get(), true, true));
    // c x a / 255 rounded: 70 x 51 / 255 = 14, 80 x 51 / 255 = 16, 90 x 51 / 255 = 18.
    EXPECT_EQ(zttest::PixelAt(premultiplied.rec, 2, 0), (std::vector<uint8_t>{14, 16, 18, 51}));
    EXPECT_EQ(zttest::PixelAt(premultiplied.rec, 1, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
    ASSERT_TRUE(ZTImageFromGdiplusBitmap(rgb.rec, bitmap.get(), false, true));
    EXPECT_EQ(rgb->type, ZT_PIXEL_BGR24);
    EXPECT_EQ(zttest::PixelAt(rgb.rec, 1, 0), (std::vector<uint8_t>{40, 50, 60}));
    EXPECT_FALSE(ZTImageFromGdiplusBitmap(rgb.rec, nullptr, true, false));
}

class ImageBridgeFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zt_bridge_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::wstring Path(const std::string& name) const
    {
        const std::string p = m_dir + "/" + name;
        return std::wstring(p.begin(), p.end());
    }
    std::string m_dir;
};

TEST_F(ImageBridgeFiles, FileSectionComesBackUpright)
{
    // Row 0 red, row 1 blue, with some transparency.
    Image img;
    ASSERT_EQ(ZTImageCreate(img.get(), 2, 2, ZT_PIXEL_BGRA32).Code(), kOk);
    zttest::SetPixelBytes(img.rec, {0, 0, 255, 255, 0, 0, 255, 128, 255, 0, 0, 255, 255, 0, 0, 255});
    ASSERT_EQ(ZTImageSavePngFile(img.rec, Path("marker.png").c_str()).Code(), kOk);
    for (bool alpha : {true, false}) {
        Section section;
        section.handle = ZTLoadDIBSectionFromFile(Path("marker.png").c_str(), alpha, false);
        ASSERT_NE(section.handle, nullptr);
        EXPECT_GT(section.handle->header.height, 0);
        EXPECT_EQ(section.handle->header.bitCount, alpha ? 32 : 24);
        Image back;
        ASSERT_TRUE(ZTImageFromDIBSection(section.handle, back.rec));
        if (alpha) {
            EXPECT_EQ(zttest::PixelBytes(back.rec), zttest::PixelBytes(img.rec));
        } else {
            EXPECT_EQ(zttest::PixelBytes(back.rec), (std::vector<uint8_t>{0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0}));
        }
    }
    EXPECT_EQ(ZTLoadDIBSectionFromFile(Path("missing.png").c_str(), true, false), nullptr);
    EXPECT_EQ(ZTLoadDIBSectionFromFile(nullptr, true, false), nullptr);

    Image viaFile;
    EXPECT_EQ(ZTImageLoadFromFileGdiplus(viaFile.rec, Path("marker.png").c_str(), true, false).Code(), kOk);
    EXPECT_EQ(zttest::PixelBytes(viaFile.rec), zttest::PixelBytes(img.rec));
    EXPECT_EQ(ZTImageLoadFromFileGdiplus(viaFile.rec, nullptr, true, false).Code(), kInvalid);
    EXPECT_EQ(ZTImageLoadFromFileGdiplus(viaFile.rec, Path("missing.png").c_str(), true, false).Code(), kFail);
}

TEST(ImageBridge, MemoryAndStreamDecodes)
{
    // R 200, G 100, B 50, alpha 128.
    const std::vector<uint8_t> png = zttest::MakePng(1, 1, {200, 100, 50, 128}, {true, 0, false});
    const struct {
        bool alpha, premultiplied;
        ZTPixelType type;
        std::vector<uint8_t> pixel;
    } cases[] = {
        {false, false, ZT_PIXEL_BGR24, {50, 100, 200}},
        {false, true, ZT_PIXEL_BGR24, {50, 100, 200}},
        {true, false, ZT_PIXEL_BGRA32, {50, 100, 200, 128}},
        // (c x 128 + 127) / 255: 25, 50, 100.
        {true, true, ZT_PIXEL_BGRA32, {25, 50, 100, 128}},
    };
    for (const auto& c : cases) {
        Image img;
        ASSERT_EQ(ZTImageLoadFromMemoryGdiplus(img.rec, png.data(), int(png.size()), c.alpha, c.premultiplied).Code(),
                  kOk);
        EXPECT_EQ(img->type, c.type);
        EXPECT_EQ(zttest::PixelBytes(img.rec), c.pixel) << c.alpha << c.premultiplied;
        std::istringstream stream(std::string(png.begin(), png.end()));
        Image fromStream;
        ASSERT_TRUE(ZTImageFromGdiplusStream(fromStream.rec, &stream, c.alpha, c.premultiplied));
        EXPECT_EQ(zttest::PixelBytes(fromStream.rec), c.pixel);
    }
    Image img;
    ASSERT_EQ(ZTImageCreate(img.get(), 2, 2, ZT_PIXEL_BGR24).Code(), kOk);
    const _ZTImage before = img.rec;
    EXPECT_EQ(ZTImageLoadFromMemoryGdiplus(img.rec, png.data(), -1, true, false).Code(), kInvalid);
    EXPECT_EQ(ZTImageLoadFromMemoryGdiplus(img.rec, nullptr, 10, true, false).Code(), kInvalid);
    EXPECT_EQ(ZTImageLoadFromMemoryGdiplus(img.rec, "not a picture", 13, true, false).Code(), kFail);
    EXPECT_EQ(ZTImageLoadFromMemoryGdiplus(img.rec, "P6\n1 1\n255\nabc", 14, true, false).Code(), kFail)
        << "only image signatures are read";
    EXPECT_TRUE(zttest::SameRecord(img.rec, before));
    EXPECT_FALSE(ZTImageFromGdiplusStream(img.rec, nullptr, true, false));

    ZTCLSID clsid{};
    EXPECT_EQ(ZTGetPngEncoderClsid(&clsid), 4);
    EXPECT_EQ(clsid.bytes[15], 5);
    EXPECT_EQ(ZTGetPngEncoderClsid(nullptr), -1);
}

}  // namespace
