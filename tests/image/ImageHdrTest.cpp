// HDR files: the header bytes, float round trips within RGBE precision at
// flat and run-length widths, hand-encoded scanlines, exchange with
// MagickCore's own HDR coder both ways, and hostile files that must leave the
// record as it was.
#include <gtest/gtest.h>

#include <magick/MagickCore.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "ZTImageFile.h"
#include "ZTImageFileInternal.h"
#include "ZTPeakMemory.h"
#include "ZTRgbe.h"

namespace {

using zttest::Image;

constexpr int32_t kOk = 0;
constexpr int32_t kUnsupported = static_cast<int32_t>(0x80000001u);
constexpr int32_t kInvalid = static_cast<int32_t>(0x80000003u);
constexpr int32_t kFileIO = static_cast<int32_t>(0x80000006u);

std::vector<float> Floats(const _ZTImage& img)
{
    const std::vector<uint8_t> bytes = zttest::PixelBytes(img);
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

void SetFloats(_ZTImage& img, const std::vector<float>& values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    zttest::SetPixelBytes(img, bytes);
}

const std::string kHeader3x2 = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 3\n";

TEST(ImageHdr, HeaderBytesAndOwnership)
{
    Image img;
    ASSERT_EQ(ZTImageCreate(img.get(), 3, 2, ZT_PIXEL_RGBF).Code(), kOk);
    ZT::CBuffer<char> out;
    ASSERT_EQ(ZTImageSaveHdrMemory(img.rec, 7, out).Code(), kOk);
    const std::string bytes(out.GetData(), out.GetCount());
    EXPECT_EQ(bytes.substr(0, kHeader3x2.size()), kHeader3x2);
    // Width 3 is written flat: 4 zero bytes a pixel.
    EXPECT_EQ(bytes.size(), kHeader3x2.size() + 24);

    char* block = nullptr;
    int size = 0;
    ASSERT_EQ(ZTImageSaveToMemory(img.rec, 7, &block, &size).Code(), kOk);
    EXPECT_EQ(std::string(block, size_t(size)), bytes);
    delete[] block;  // a new[] block: ASan reports any other release

    EXPECT_EQ(ZTImageSaveHdrMemory(img.rec, 6, out).Code(), kInvalid);
    Image bgra;
    ASSERT_EQ(ZTImageCreate(bgra.get(), 3, 2, ZT_PIXEL_BGRA32).Code(), kOk);
    EXPECT_EQ(ZTImageSaveHdrMemory(bgra.rec, 7, out).Code(), kUnsupported);
}

TEST(ImageHdr, HandEncodedScanlines)
{
    // (1, 0.5, 0) is RGBE (128, 64, 0, 129); eight of them are one run per
    // channel.
    Image img;
    ASSERT_EQ(ZTImageCreate(img.get(), 8, 1, ZT_PIXEL_RGBF).Code(), kOk);
    std::vector<float> row;
    for (int i = 0; i < 8; ++i) row.insert(row.end(), {1.0f, 0.5f, 0.0f});
    SetFloats(img.rec, row);
    ZT::CBuffer<char> out;
    ASSERT_EQ(ZTImageSaveHdrMemory(img.rec, 7, out).Code(), kOk);
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 8\n";
    const std::string scanline = {2, 2, 0, 8, char(136), char(128), char(136), 64, char(136), 0, char(136), char(129)};
    EXPECT_EQ(std::string(out.GetData(), out.GetCount()), header + scanline);

    // A reader's view of literals and runs: red as 3 literals then a run of 5.
    const std::string mixed = std::string{2, 2, 0, 8} + std::string{3, 10, 20, 30, char(133), 40}
                              + std::string{char(136), 0} + std::string{char(136), 0}
                              + std::string{char(136), char(128 + 8)};  // exponent: x 1
    const std::string file = "#?RGBE\n\n-Y 1 +X 8\n" + mixed;
    Image back;
    ASSERT_EQ(ZTImageLoadFromMemory(back.rec, 7, file.data(), int(file.size())).Code(), kOk);
    ASSERT_EQ(back->type, ZT_PIXEL_RGBF);
    const std::vector<float> values = Floats(back.rec);
    const float reds[8] = {10, 20, 30, 40, 40, 40, 40, 40};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(values[size_t(3 * i)], reds[i]) << i;
        EXPECT_EQ(values[size_t(3 * i + 1)], 0.0f);
    }
}

TEST(ImageHdr, FloatsSurviveWithinRgbePrecision)
{
    const float kValues[5] = {0.0f, 1e-30f, 0.5f, 1.0f, 1000.0f};
    for (int width : {1, 7, 8, 300, 40000}) {
        Image img(ZT_MEMORY_POOLED);
        ASSERT_EQ(ZTImageCreate(img.get(), width, 3, ZT_PIXEL_RGBF).Code(), kOk);
        std::vector<float> values;
        for (int i = 0; i < width * 3; ++i)
            values.insert(values.end(), {kValues[i % 5], kValues[(i / 5) % 5], kValues[(i + 2) % 5]});
        SetFloats(img.rec, values);
        char* block = nullptr;
        int size = 0;
        ASSERT_EQ(ZTImageSaveToMemory(img.rec, 7, &block, &size).Code(), kOk);
        Image back(ZT_MEMORY_POOLED);
        back->dpiX = 55;
        ASSERT_EQ(ZTImageLoadFromMemory(back.rec, 7, block, size).Code(), kOk) << width;
        delete[] block;
        ASSERT_EQ(back->width, width);
        ASSERT_EQ(back->height, 3);
        EXPECT_EQ(back->dpiX, 55) << "the resolution is left alone";
        const std::vector<float> got = Floats(back.rec);
        int outside = 0;
        for (size_t p = 0; p < values.size(); p += 3) {
            const float largest = std::max({values[p], values[p + 1], values[p + 2]});
            // A shared 8-bit mantissa: each component within 2^-7 of the largest.
            for (int c = 0; c < 3; ++c) outside += std::fabs(got[p + c] - values[p + c]) > largest / 128;
        }
        EXPECT_EQ(outside, 0) << "width " << width;
        // Pixel 1 is (1e-30, 0, 1): the largest exact, the tiny one lost.
        EXPECT_EQ(got[3], 0.0f);
        EXPECT_EQ(got[4], 0.0f);
        EXPECT_EQ(got[5], 1.0f);
    }
}

TEST(ImageHdr, FilesAndConversions)
{
    char pattern[] = "/tmp/zt_hdr_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::wstring path = std::wstring(dir.begin(), dir.end()) + L"/x.HDR";

    // A BGRA image saved as HDR goes through float; the caller's image is kept.
    Image bgra;
    ASSERT_EQ(ZTImageCreate(bgra.get(), 9, 4, ZT_PIXEL_BGRA32).Code(), kOk);
    zttest::FillTestPattern(bgra.rec);
    const std::vector<uint8_t> before = zttest::PixelBytes(bgra.rec);
    ASSERT_EQ(ZTImageSaveToFile(bgra.rec, path.c_str()).Code(), kOk);
    EXPECT_EQ(zttest::PixelBytes(bgra.rec), before);
    EXPECT_EQ(bgra->type, ZT_PIXEL_BGRA32);
    Image back;
    int format = 0;
    ASSERT_EQ(ZTImageLoadFromFile(back.rec, path.c_str(), &format).Code(), kOk);
    EXPECT_EQ(format, 7);
    Image fromFile;
    ASSERT_EQ(ZTImageLoadHdrFile(fromFile.rec, 7, path.c_str()).Code(), kOk);
    EXPECT_EQ(Floats(fromFile.rec), Floats(back.rec));
    ASSERT_EQ(back->type, ZT_PIXEL_RGBF);
    // Byte / 255 back to bytes through RGBE: within a level.
    Image bytes;
    ASSERT_EQ(ZTImageConvert(back.get(), ZT_PIXEL_BGRA32, bytes.get()).Code(), kOk);
    const std::vector<uint8_t> got = zttest::PixelBytes(bytes.rec);
    for (size_t i = 0; i < got.size(); ++i) {
        if (i % 4 == 3) continue;  // HDR keeps no alpha
        EXPECT_LE(std::abs(int(got[i]) - int(before[i])), 1) << i;
    }
    // The file form of the writer wants an .hdr path.
    EXPECT_EQ(ZTImageSaveHdrFile(bgra.rec, (std::wstring(dir.begin(), dir.end()) + L"/x.png").c_str()).Code(),
              kInvalid);
    EXPECT_EQ(ZTImageSaveHdrFile(bgra.rec, (std::wstring(dir.begin(), dir.end()) + L"/y.hdr").c_str()).Code(), kOk);
    EXPECT_EQ(ZTImageLoadHdrFile(back.rec, 7, L"/nonexistent/z.hdr").Code(), kFileIO);
    std::filesystem::remove_all(dir);
}

// The pixels of a MagickCore image as floats 0..1.
std::vector<float> MagickFloats(::Image* image)
{
    ExceptionInfo* exception = AcquireExceptionInfo();
    std::vector<float> out(image->columns * image->rows * 3);
    ExportImagePixels(image, 0, 0, image->columns, image->rows, "RGB", FloatPixel, out.data(), exception);
    DestroyExceptionInfo(exception);
    return out;
}

TEST(ImageHdr, ExchangedWithMagickCoresCoder)
{
    MagickCoreGenesis(nullptr, MagickFalse);
    const int width = 37, height = 5;
    std::vector<float> values;
    for (int i = 0; i < width * height; ++i)
        values.insert(values.end(), {float(i % 17) / 16, float(i % 5) / 4, i % 3 == 0 ? 1.0f : 0.25f});

    // Ours to MagickCore.
    Image img;
    ASSERT_EQ(ZTImageCreate(img.get(), width, height, ZT_PIXEL_RGBF).Code(), kOk);
    SetFloats(img.rec, values);
    ZT::CBuffer<char> ours;
    ASSERT_EQ(ZTImageSaveHdrMemory(img.rec, 7, ours).Code(), kOk);
    ExceptionInfo* exception = AcquireExceptionInfo();
    ImageInfo* info = AcquireImageInfo();
    CopyMagickString(info->magick, "HDR", MaxTextExtent);
    ::Image* decoded = BlobToImage(info, ours.GetData(), ours.GetCount(), exception);
    ASSERT_NE(decoded, nullptr);
    ASSERT_EQ(decoded->columns, size_t(width));
    ASSERT_EQ(decoded->rows, size_t(height));
    const std::vector<float> seen = MagickFloats(decoded);
    for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(seen[i], values[i], 1.0 / 128) << i;
    DestroyImageList(decoded);

    // MagickCore's to ours.
    ::Image* made = ConstituteImage(size_t(width), size_t(height), "RGB", FloatPixel, values.data(), exception);
    ASSERT_NE(made, nullptr);
    CopyMagickString(made->magick, "HDR", MaxTextExtent);
    size_t length = 0;
    void* blob = ImageToBlob(info, made, &length, exception);
    ASSERT_NE(blob, nullptr);
    Image back;
    ASSERT_EQ(ZTImageLoadFromMemory(back.rec, 7, static_cast<const char*>(blob), int(length)).Code(), kOk);
    ASSERT_EQ(back->width, width);
    const std::vector<float> got = Floats(back.rec);
    for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(got[i], values[i], 1.0 / 128) << i;
    RelinquishMagickMemory(blob);
    DestroyImageList(made);
    DestroyImageInfo(info);
    DestroyExceptionInfo(exception);
}

TEST(ImageHdr, HostileFilesLeaveTheRecord)
{
    const std::string rle8 = std::string{2, 2, 0, 8};
    const std::string fullScan = rle8 + std::string{char(136), 1, char(136), 1, char(136), 1, char(136), char(129)};
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"no magic", "RADIANCE\n\n-Y 1 +X 8\n" + fullScan},
        {"other format", "#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 1 +X 8\n" + fullScan},
        {"other orientation", "#?RADIANCE\n\n+Y 1 +X 8\n" + fullScan},
        {"swapped axes", "#?RADIANCE\n\n+X 8 -Y 1\n" + fullScan},
        {"zero height", "#?RADIANCE\n\n-Y 0 +X 8\n"},
        {"negative width", "#?RADIANCE\n\n-Y 1 +X -8\n"},
        {"huge", "#?RADIANCE\n\n-Y 30000 +X 30000\n" + fullScan},
        {"just over 2^31 bytes", "#?RADIANCE\n\n-Y 1 +X 178956971\n"},
        {"digits run on", "#?RADIANCE\n\n-Y 99999999999 +X 1\n"},
        {"no size line", "#?RADIANCE\n\n"},
        {"no empty line", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n"},
        {"endless line", "#?" + std::string(5000, 'a')},
        {"truncated pixels", "#?RADIANCE\n\n-Y 2 +X 8\n" + fullScan},
        {"truncated flat", "#?RADIANCE\n\n-Y 1 +X 3\n" + std::string(11, 'x')},
        {"encoded width", "#?RADIANCE\n\n-Y 1 +X 9\n" + fullScan + std::string(4, char(136))},
        {"run past the scanline",
         "#?RADIANCE\n\n-Y 1 +X 8\n" + rle8 + std::string{char(137), 1, char(136), 1, char(136), 1, char(136), 1}},
        {"literal past the scanline", "#?RADIANCE\n\n-Y 1 +X 8\n" + rle8 + std::string{9} + std::string(9, 'a')},
        {"zero count", "#?RADIANCE\n\n-Y 1 +X 8\n" + rle8 + std::string{0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Image img;
        ASSERT_EQ(ZTImageCreate(img.get(), 4, 4, ZT_PIXEL_RGBF).Code(), kOk);
        zttest::FillTestPattern(img.rec);
        const _ZTImage before = img.rec;
        const std::vector<uint8_t> pixels = zttest::RowBytes(img.rec);
        EXPECT_EQ(ZTImageLoadFromMemory(img.rec, 7, c.bytes.data(), int(c.bytes.size())).Code(), kFileIO) << c.name;
        EXPECT_TRUE(zttest::SameRecord(img.rec, before)) << c.name;
        EXPECT_EQ(zttest::RowBytes(img.rec), pixels) << c.name;
    }
    // The well-formed scanline itself loads.
    const std::string good = "#?RADIANCE\n\n-Y 1 +X 8\n" + fullScan;
    Image img;
    EXPECT_EQ(ZTImageLoadFromMemory(img.rec, 7, good.data(), int(good.size())).Code(), kOk);
    EXPECT_EQ(ZTImageLoadHdrMemory(img.rec, 7, good.data(), -5).Code(), kInvalid);
    EXPECT_EQ(ZTImageLoadHdrMemory(img.rec, 3, good.data(), int(good.size())).Code(), kInvalid);
}

// The fewest bytes scanlines take, by hand: flat widths 4 bytes a pixel;
// run-length widths 4 bytes of start and, per channel, 2 bytes per run of up
// to 127. Our writer reaches the bound on a constant colour, and the loader
// takes a file of exactly that many bytes.
TEST(ImageHdr, FewestBytesOfScanlines)
{
    using ZT::platform::RgbeMinimumPixelBytes;
    const struct {
        int width, height;
        int64_t bytes;
    } cases[] = {
        {3, 2, 24},
        {7, 1, 28},
        {8, 1, 12},
        {127, 1, 12},
        {128, 1, 20},
        {254, 3, 60},
        {255, 1, 28},
        {32767, 1, 2076},
        {32768, 1, 131072},
        {0, 5, 0},
        {5, 0, 0},
        {-1, 1, 0},
        {1, 178956970, 715827880},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RgbeMinimumPixelBytes(c.width, c.height), c.bytes) << c.width << " x " << c.height;
    for (int width : {127, 128, 254}) {
        Image img;
        ASSERT_EQ(ZTImageCreate(img.get(), width, 2, ZT_PIXEL_RGBF, ZTColor{0.5f, 0.5f, 0.5f, 0.0f}).Code(), kOk);
        char* block = nullptr;
        int size = 0;
        ASSERT_EQ(ZTImageSaveToMemory(img.rec, 7, &block, &size).Code(), kOk);
        const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X " + std::to_string(width) + "\n";
        EXPECT_EQ(int64_t(size) - int64_t(header.size()), RgbeMinimumPixelBytes(width, 2)) << width;
        Image back;
        EXPECT_EQ(ZTImageLoadFromMemory(back.rec, 7, block, size).Code(), kOk) << width;
        delete[] block;
    }
}

// A header may declare up to 2 GiB of pixels; a few bytes behind it are
// refused before room is made for them, from memory and from a file alike.
TEST(ImageHdr, DeclaredPixelsBeyondTheBytesAreRefusedFirst)
{
    const std::string head = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n";
    const std::string scan = std::string{2, 2, 0x2A, char(0xF8)} + std::string(16, char(0x81));
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"16000 x 11000 run-length", head + "-Y 16000 +X 11000\n" + scan},
        {"one flat row of 178956970", head + "-Y 1 +X 178956970\n" + std::string(16, 0)},
        {"two scanlines of 8, one byte short",
         head + "-Y 2 +X 8\n" + std::string{2, 2, 0, 8} + std::string(7, char(0x88))},
    };
    const std::string path =
        (std::filesystem::temp_directory_path() / ("zt_hdr_declared_" + std::to_string(getpid()) + ".hdr")).string();
    for (const auto& c : cases) {
        for (bool fromFile : {false, true}) {
            std::ofstream(path, std::ios::binary).write(c.bytes.data(), std::streamsize(c.bytes.size()));
            const std::wstring wide(path.begin(), path.end());
            const auto load = [&](_ZTImage& img) {
                return fromFile ? ZTImageLoadHdrFile(img, 7, wide.c_str())
                                : ZTImageLoadFromMemory(img, 7, c.bytes.data(), int(c.bytes.size()));
            };
            Image img;
            ASSERT_EQ(ZTImageCreate(img.get(), 4, 4, ZT_PIXEL_RGBF).Code(), kOk);
            const _ZTImage before = img.rec;
            EXPECT_EQ(load(img.rec).Code(), kFileIO) << c.name << " file " << fromFile;
            EXPECT_TRUE(zttest::SameRecord(img.rec, before)) << c.name;
            const int64_t growth = ZT::test::PeakGrowthOf([&] {
                _ZTImage scratch{};
                load(scratch);
                ZTImageDestroy(&scratch);
            });
            EXPECT_GE(growth, 0) << c.name;
            EXPECT_LT(growth, int64_t{64} << 20) << c.name << " file " << fromFile;
        }
    }
    std::remove(path.c_str());
}

}  // namespace
