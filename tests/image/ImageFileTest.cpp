// Image files and encoded blocks: the format tables, round trips through
// every MagickCore format, the decoded colours and resolutions, the PNG white
// fix-up, block ownership and the refusals that keep the caller's data.
#include <gtest/gtest.h>

#include <magick/MagickCore.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "PngTestWriter.h"
#include "ZTImageBridge.h"
#include "ZTImageFile.h"
#include "ZTImageFileInternal.h"

namespace {

using zttest::Image;

// The failure codes have the top bit set and are negative as int32_t. Some checks below therefore
// ask only for a value below 0, or accept any value from 0 up where a positive notice may come
// back.
constexpr int32_t kOk = 0;
constexpr int32_t kUnsupported = static_cast<int32_t>(0x80000001u);
constexpr int32_t kInvalid = static_cast<int32_t>(0x80000003u);
constexpr int32_t kFileIO = static_cast<int32_t>(0x80000006u);

// Widens one char at a time without decoding, which is right for the ASCII paths used here but not
// for UTF-8 names.
std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A folder of its own for each test, removed afterwards.
class ImageFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters with the name it chose, so the pattern has to be
        // a writable array and not a pointer to a literal.
        char pattern[] = "/tmp/zt_imagefile_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    // GoogleTest runs this after a failed ASSERT in a test as well, so the folder and the files in
    // it go away in both cases.
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    // The image functions take wide paths, while the standard streams and filesystem calls use the
    // narrow form from NarrowPath. Both name the same file.
    std::wstring Path(const std::string& name) const { return Widen(m_dir + "/" + name); }
    std::string NarrowPath(const std::string& name) const { return m_dir + "/" + name; }
    void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        // The stream is a temporary and closes at the end of the statement, so the bytes are
        // flushed before a loader opens the file.
        std::ofstream(NarrowPath(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<uint8_t> ReadBytes(const std::string& name) const
    {
        // Binary mode keeps the bytes as they are. A file that cannot be opened yields an empty
        // vector and no error, so callers compare the content or check its size first.
        std::ifstream in(NarrowPath(name), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    std::string m_dir;
};

// ---- Tables ----

TEST(ImageFormatTables, ExtensionLookupLowersAndMatchesExactly)
{
    // The longer entries guard against matching by prefix: "pngpngpn" begins with a known
    // extension and "bmp " has a trailing space, and both must give 0. Case is folded, so "PnG" is
    // 3.
    const struct {
        const wchar_t* text;
        int code;
    } cases[] = {
        {L"bmp", 1},  {L"dib", 1},     {L"jpg", 2},      {L"jpeg", 2},     {L"JPEG", 2},      {L"png", 3}, {L"PnG", 3},
        {L"tga", 4},  {L"gif", 5},     {L"tif", 6},      {L"tiff", 6},     {L"hdr", 7},       {L"jpe", 0}, {L"", 0},
        {L"bmp ", 0}, {L"abcdefg", 0}, {L"pngpngpn", 0}, {L"tiffffff", 0}, {L"\u00c4bmp", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ZTImageFormatFromExtension(c.text), c.code) << "extension case";
    EXPECT_EQ(ZTImageFormatFromExtension(nullptr), 0);
}

TEST(ImageFormatTables, OneExtensionPerCodeAndMagickNames)
{
    // The index is the format code. Several extensions share a code but only one comes back, so
    // "jpeg" leads to 2 and 2 leads to "jpg". Codes 0 and 8 lie just outside the range on either
    // side.
    const wchar_t* const expected[] = {nullptr, L"bmp", L"jpg", L"png", L"tga", L"gif", L"tif", L"hdr", nullptr};
    for (int code = 0; code <= 8; ++code) {
        const wchar_t* got = ZTImageFormatToExtension(code);
        if (!expected[code]) {
            EXPECT_EQ(got, nullptr) << code;
        } else {
            ASSERT_NE(got, nullptr) << code;
            EXPECT_STREQ(got, expected[code]);
        }
    }
    EXPECT_EQ(ZTImageFormatToExtension(-1), nullptr);

    // MagickCore's own names are matched with their case, unlike extensions: "PNG" is 3 but "png"
    // is 0. HDR has an extension code and still no MagickCore name.
    const struct {
        const char* name;
        int code;
    } names[] = {
        {"BMP", 1}, {"BMP24", 1}, {"DIB", 1},  {"JPEG", 2},  {"JPG", 2},  {"JPEG24", 2}, {"MNG", 3},
        {"PNG", 3}, {"TGA", 4},   {"GIF", 5},  {"GIF87", 5}, {"TIFF", 6}, {"TIF", 6},    {"TIFF24", 6},
        {"png", 0}, {"Bmp", 0},   {"BMP3", 0}, {"HDR", 0},   {"", 0},
    };
    for (const auto& n : names) EXPECT_EQ(ZTMagickFormatFromName(n.name), n.code) << n.name;
    EXPECT_EQ(ZTMagickFormatFromName(nullptr), 0);

    // Two steps that must agree: matte gives type 0 and no matte type 1, and the channel map of
    // that type has to equal the map chosen directly from matte. Other types have no map and give
    // null.
    EXPECT_EQ(ZTMagickPixelTypeOfMatte(true), 0);
    EXPECT_EQ(ZTMagickPixelTypeOfMatte(false), 1);
    EXPECT_STREQ(ZTMagickPixelMapOfMatte(true), "BGRA");
    EXPECT_STREQ(ZTMagickPixelMapOfMatte(false), "BGR");
    EXPECT_STREQ(ZTMagickPixelMapOfType(0), "BGRA");
    EXPECT_STREQ(ZTMagickPixelMapOfType(1), "BGR");
    for (int type : {2, 3, 4, 5, 6, 7, -1}) EXPECT_EQ(ZTMagickPixelMapOfType(type), nullptr) << type;
}

TEST_F(ImageFileTest, FileOperationsRefuseUnknownExtensions)
{
    Image img;
    ASSERT_EQ(ZTImageCreate(img.get(), 2, 2, ZT_PIXEL_BGR24).Code(), kOk);
    // Only the text after the last dot counts, so "photo.bmp.txt" is refused although it contains
    // a known extension. A name without a dot and one that ends in a dot are refused alike.
    for (const char* name : {"photo.jpe", "photo", "photo.", "photo.bmp.txt"}) {
        // An unusual start value shows that the output is not written when the extension is
        // unknown.
        int format = -5;
        EXPECT_EQ(ZTImageSaveToFile(img.rec, Path(name).c_str()).Code(), kInvalid) << name;
        EXPECT_EQ(ZTImageLoadFromFile(img.rec, Path(name).c_str(), &format).Code(), kInvalid) << name;
        EXPECT_EQ(format, -5) << name;
        EXPECT_EQ(ZTImageLoadFromFileMagick(img.rec, Path(name).c_str(), &format).Code(), kInvalid) << name;
    }
    EXPECT_EQ(ZTImageLoadFromFile(img.rec, nullptr).Code(), kInvalid);
    EXPECT_EQ(ZTImageSaveToFile(img.rec, nullptr).Code(), kInvalid);

    // The code is reported as soon as it is known, also when the file is missing.
    int format = 0;
    // The upper-case extension gives JPEG, code 2, before the missing file is noticed. The exact
    // error is left open, as it depends on the step that fails to open the file.
    EXPECT_NE(ZTImageLoadFromFile(img.rec, Path("missing.JPEG").c_str(), &format).Code(), kOk);
    EXPECT_EQ(format, 2);
    // MagickCore does not read HDR files.
    WriteBytes("x.hdr", {'#', '?'});
    // The file exists, so the refusal comes from the format and not from a failed open. The code 7
    // is still reported.
    EXPECT_EQ(ZTImageLoadFromFileMagick(img.rec, Path("x.hdr").c_str(), &format).Code(), kUnsupported);
    EXPECT_EQ(format, 7);
}

// ---- Round trips ----

// An image whose pixels use 64 colours (so a GIF keeps them all) and
// translucent alpha above 128 (so the PNG fix-up leaves them alone).
void FillRoundTripPattern(_ZTImage& img)
{
    std::vector<uint8_t> bytes;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            // k takes at most 64 values and each channel is computed from k alone, so the image
            // cannot hold more than 64 colours. Blue is k x 4, at most 252, so it does not wrap.
            const int k = (x * 5 + y * 3) % 64;
            bytes.push_back(static_cast<uint8_t>(k * 4));
            bytes.push_back(static_cast<uint8_t>(255 - k * 3));
            bytes.push_back(static_cast<uint8_t>((k * 37) % 251));
            // k x 2 is at most 126, which puts alpha in 129..255. At 128 or below the PNG file
            // loader would replace the colour with white and the round trip would fail.
            if (img.bytesPerPixel == 4) bytes.push_back(static_cast<uint8_t>(129 + (k * 2) % 127));
        }
    }
    zttest::SetPixelBytes(img, bytes);
}

// One row for each lossless format. The extension picks the file name and also becomes the name of
// the test instance. JPEG is left out because its pixels do not come back exactly.
struct RoundTripCase {
    const char* extension;
    int code;
    bool keepsAlpha;  // a translucent BGRA image comes back as BGRA, exactly
};

// Combines the temporary folder of the fixture with the format parameter, so each instance has a
// folder of its own.
class ImageRoundTrip : public ImageFileTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(ImageRoundTrip, FileAndMemoryGiveThePixelsBack)
{
    const RoundTripCase& c = GetParam();
    for (ZTPixelType type : {ZT_PIXEL_BGR24, ZT_PIXEL_BGRA32}) {
        Image src;
        // 23 pixels of 3 bytes make 69, which is no multiple of 4, so formats that pad their rows
        // are exercised. With unequal sides a swap of width and height is noticed too.
        ASSERT_EQ(ZTImageCreate(src.get(), 23, 17, type).Code(), kOk);
        FillRoundTripPattern(src.rec);
        const std::vector<uint8_t> original = zttest::PixelBytes(src.rec);
        // A BGRA image saved in a format without translucent alpha is expected back as BGR24, so
        // the type to check depends on both the source and the format.
        const bool alphaBack = type == ZT_PIXEL_BGRA32 && c.keepsAlpha;

        // An ASSERT in here leaves just the lambda, so the test goes on and the block below is
        // still released after a mismatch.
        auto check = [&](const _ZTImage& got, const char* how) {
            ASSERT_EQ(got.width, 23) << how;
            ASSERT_EQ(got.height, 17) << how;
            ASSERT_EQ(got.type, alphaBack ? ZT_PIXEL_BGRA32 : ZT_PIXEL_BGR24) << how;
            const std::vector<uint8_t> back = zttest::PixelBytes(got);
            size_t wrong = 0;
            // Each side is indexed with its own pixel size, since a BGRA source may come back as
            // BGR24: channel ch of pixel i is at i x 3 + ch in one and i x 4 + ch in the other.
            // Mismatches are counted to get one message instead of hundreds.
            for (int i = 0; i < 23 * 17; ++i)
                for (int ch = 0; ch < got.bytesPerPixel; ++ch)
                    wrong += back[size_t(i * got.bytesPerPixel + ch)] != original[size_t(i * src->bytesPerPixel + ch)];
            EXPECT_EQ(wrong, 0u) << how << " type " << type;
        };

        // Memory.
        char* block = nullptr;
        int size = 0;
        ASSERT_EQ(ZTImageSaveToMemory(src.rec, c.code, &block, &size).Code(), kOk) << c.extension;
        ASSERT_GT(size, 0);
        Image fromMemory;
        // EXPECT and not ASSERT, because leaving the test at this point would skip the release of
        // the block.
        EXPECT_EQ(ZTImageLoadFromMemory(fromMemory.rec, c.code, block, size).Code(), kOk);
        check(fromMemory.rec, "memory");
        // Sniffed without a code (TGA has no signature to sniff).
        if (c.code != 4) {
            // Code 0 asks the loader to recognise the format from the bytes.
            Image sniffed;
            EXPECT_EQ(ZTImageLoadFromMemory(sniffed.rec, 0, block, size).Code(), kOk);
            check(sniffed.rec, "sniffed");
        }
        // Ownership depends on the format: PNG blocks come from new[] and the others from
        // MagickCore. Releasing one in the manner of the other mixes two allocators.
        if (c.code == 3)
            delete[] block;
        else
            ZTImageFreeBlob(block);

        // File.
        const std::string name = std::string("round.") + c.extension;
        ASSERT_EQ(ZTImageSaveToFile(src.rec, Path(name).c_str()).Code(), kOk);
        Image fromFile;
        int format = 0;
        EXPECT_EQ(ZTImageLoadFromFile(fromFile.rec, Path(name).c_str(), &format).Code(), kOk);
        EXPECT_EQ(format, c.code);
        check(fromFile.rec, "file");
        Image viaMagick;
        // Any result from 0 up is accepted, as the MagickCore road can return a positive notice
        // with a good picture. The pixels are compared afterwards.
        EXPECT_GE(ZTImageLoadFromFileMagick(viaMagick.rec, Path(name).c_str()).Code(), kOk);
        check(viaMagick.rec, "file through MagickCore");
        // The caller's image is only read.
        EXPECT_EQ(zttest::PixelBytes(src.rec), original);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageRoundTrip,
                         ::testing::Values(RoundTripCase{"bmp", 1, false}, RoundTripCase{"png", 3, true},
                                           RoundTripCase{"tga", 4, true}, RoundTripCase{"gif", 5, false},
                                           RoundTripCase{"tif", 6, true}),
                         [](const auto& info) { return std::string(info.param.extension); });

TEST_F(ImageFileTest, JpegComesBackWithinItsLoss)
{
    Image src;
    ASSERT_EQ(ZTImageCreate(src.get(), 64, 48, ZT_PIXEL_BGR24).Code(), kOk);
    std::vector<uint8_t> bytes;
    // Smooth ramps in blue and green with a constant red, staying below 256 (63 x 4 = 252 and 47 x
    // 5 = 235). Soft content keeps the JPEG loss small enough for a fixed limit.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) bytes.insert(bytes.end(), {uint8_t(x * 4), uint8_t(y * 5), uint8_t(128)});
    zttest::SetPixelBytes(src.rec, bytes);
    // The two files get different names because their sizes are compared after the loop.
    for (int quality : {95, 30}) {
        const std::string name = "q" + std::to_string(quality) + ".jpg";
        ASSERT_EQ(ZTImageSaveToFile(src.rec, Path(name).c_str(), quality).Code(), kOk);
        Image back;
        ASSERT_EQ(ZTImageLoadFromFile(back.rec, Path(name).c_str()).Code(), kOk);
        ASSERT_EQ(back->type, ZT_PIXEL_BGR24);
        const std::vector<uint8_t> got = zttest::PixelBytes(back.rec);
        int worst = 0;
        // Bytes are widened to int before the subtraction and the largest single error counts, so
        // one bad pixel cannot hide in an average.
        for (size_t i = 0; i < bytes.size(); ++i) worst = std::max(worst, std::abs(int(got[i]) - int(bytes[i])));
        EXPECT_LE(worst, quality == 95 ? 8 : 40) << quality;
    }
    // Lower quality gives a smaller file.
    EXPECT_LT(std::filesystem::file_size(NarrowPath("q30.jpg")), std::filesystem::file_size(NarrowPath("q95.jpg")));
}

TEST_F(ImageFileTest, PaddedAndPooledRecordsCrossRowByRow)
{
    for (int16_t kind : {ZT_MEMORY_HEAP, ZT_MEMORY_POOLED}) {
        Image src(kind, true);
        ASSERT_EQ(ZTImageCreate(src.get(), 5, 3, ZT_PIXEL_BGR24).Code(), kOk);
        // Confirms what the test relies on: 5 x 3 = 15 bytes are padded to 16. Without padding a
        // copy of the whole block would pass as well, and nothing would be shown about copying row
        // by row.
        ASSERT_EQ(src->stride, 16);
        zttest::FillTestPattern(src.rec);
        char* block = nullptr;
        int size = 0;
        ASSERT_EQ(ZTImageSaveToMemory(src.rec, 1, &block, &size).Code(), kOk);
        // The destination is set up with the same memory kind and alignment but no pixels. The
        // loader has to respect both settings when it allocates, which the stride and kind checks
        // below confirm.
        Image back(kind, true);
        EXPECT_EQ(ZTImageLoadFromMemory(back.rec, 1, block, size).Code(), kOk);
        ZTImageFreeBlob(block);
        EXPECT_EQ(back->stride, 16);
        EXPECT_EQ(back->memoryKind, kind);
        EXPECT_EQ(zttest::PixelBytes(back.rec), zttest::PixelBytes(src.rec)) << "kind " << kind;
    }
}

// ---- Decoded colours and resolution ----

TEST_F(ImageFileTest, SrgbPngDecodesToItsOwnBytes)
{
    for (bool srgbChunk : {false, true}) {
        // The writer takes red, green, blue, while the decoded image is blue, green, red, so 10,
        // 128, 250 must read 250, 128, 10. The values have to be the same with and without the
        // sRGB chunk, as a gamma step would move the 128.
        const std::vector<uint8_t> png = zttest::MakePng(2, 1, {10, 128, 250, 0, 1, 255}, {false, 0, srgbChunk});
        WriteBytes("c.png", png);
        Image img;
        // Code 3 through the memory and the file road.
        ASSERT_EQ(ZTImageLoadFromMemory(img.rec, 3, reinterpret_cast<const char*>(png.data()), int(png.size())).Code(),
                  kOk);
        EXPECT_EQ(zttest::PixelBytes(img.rec), (std::vector<uint8_t>{250, 128, 10, 255, 1, 0}));
        Image fromFile;
        EXPECT_EQ(ZTMagickDecodeFile(fromFile.rec, Path("c.png").c_str(), 3).Code(), 1) << "no colour transform";
        EXPECT_EQ(zttest::PixelBytes(fromFile.rec), (std::vector<uint8_t>{250, 128, 10, 255, 1, 0}));
    }
}

TEST_F(ImageFileTest, ResolutionInDotsPerInch)
{
    // 3780 per metre is 37.8 per centimetre: 37.8 x 2.54 + 0.5 = 96.51.
    const struct {
        // A resolution of 0 falls back to 300. For 11811 the sum is 118.11 x 2.54 + 0.5 =
        // 300.4994, truncated to 300, and for 2835 it is 72.5, truncated to 72.
        uint32_t perMetre;
        int dpi;
    } pngCases[] = {{3780, 96}, {2835, 72}, {0, 300}, {11811, 300}};
    for (const auto& c : pngCases) {
        const std::vector<uint8_t> png = zttest::MakePng(1, 1, {1, 2, 3}, {false, c.perMetre, false});
        Image img;
        ASSERT_EQ(ZTImageLoadFromMemory(img.rec, 3, reinterpret_cast<const char*>(png.data()), int(png.size())).Code(),
                  kOk);
        EXPECT_EQ(img->dpiX, c.dpi) << c.perMetre;
        EXPECT_EQ(img->dpiY, c.dpi) << c.perMetre;
    }
    // A file in pixels per inch keeps its value.
    MagickCoreGenesis(nullptr, MagickFalse);
    // This part builds a TIFF with MagickCore directly, as the PNG writer states its resolution
    // per metre. The library has to be initialised first. Its image type is written ::Image to
    // tell it from the test helper of the same name.
    ExceptionInfo* exception = AcquireExceptionInfo();
    const uint8_t pixel[3] = {1, 2, 3};
    ::Image* image = ConstituteImage(1, 1, "BGR", CharPixel, pixel, exception);
    ASSERT_NE(image, nullptr);
    image->units = PixelsPerInchResolution;
    image->x_resolution = 72.0;
    // A value already in dots per inch is truncated without the added half: 150.7 becomes 150,
    // where rounding would give 151.
    image->y_resolution = 150.7;
    ImageInfo* info = AcquireImageInfo();
    // There is no file name to take the format from, so it is set by name on both the settings and
    // the image before encoding.
    CopyMagickString(info->magick, "TIFF", MaxTextExtent);
    CopyMagickString(image->magick, "TIFF", MaxTextExtent);
    size_t length = 0;
    void* blob = ImageToBlob(info, image, &length, exception);
    ASSERT_NE(blob, nullptr);
    Image img;
    // EXPECT keeps the test running to the clean-up below if the load fails. The blob was
    // allocated by MagickCore and goes back to it.
    EXPECT_EQ(ZTImageLoadFromMemory(img.rec, 6, static_cast<const char*>(blob), int(length)).Code(), kOk);
    EXPECT_EQ(img->dpiX, 72);
    EXPECT_EQ(img->dpiY, 150);
    RelinquishMagickMemory(blob);
    DestroyImageInfo(info);
    DestroyImageList(image);
    DestroyExceptionInfo(exception);
}

// ---- The PNG white fix-up ----

TEST_F(ImageFileTest, PngFileWhitensTranslucentPixelsOnly)
{
    // R, G, B, A of four pixels: alpha 0, 128 and 129 and 255.
    const std::vector<uint8_t> rgba = {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 129, 1, 2, 3, 255};
    const std::vector<uint8_t> png = zttest::MakePng(4, 1, rgba, {true, 0, false});
    // Two names for the same bytes: one with an upper-case extension and one with another known
    // extension before the last dot. Both must take the PNG path and get the fix-up.
    WriteBytes("a.PNG", png);
    WriteBytes("a.tga.png", png);

    const std::vector<uint8_t> asStored = {30, 20, 10, 0, 60, 50, 40, 128, 90, 80, 70, 129, 3, 2, 1, 255};
    // An alpha of 128 or less turns the colour white and keeps the alpha itself; 129 is the first
    // value left alone. Having 128 and 129 side by side fixes the limit exactly.
    const std::vector<uint8_t> whitened = {255, 255, 255, 0, 255, 255, 255, 128, 90, 80, 70, 129, 3, 2, 1, 255};
    for (const char* name : {"a.PNG", "a.tga.png"}) {
        Image fromFile;
        ASSERT_EQ(ZTImageLoadFromFile(fromFile.rec, Path(name).c_str()).Code(), kOk);
        ASSERT_EQ(fromFile->type, ZT_PIXEL_BGRA32);
        EXPECT_EQ(zttest::PixelBytes(fromFile.rec), whitened) << name;
    }
    Image fromMemory;
    ASSERT_EQ(
        ZTImageLoadFromMemory(fromMemory.rec, 3, reinterpret_cast<const char*>(png.data()), int(png.size())).Code(),
        kOk);
    // The same bytes come through memory, and below through the MagickCore file call, with their
    // stored colours. Only ZTImageLoadFromFile whitens.
    EXPECT_EQ(zttest::PixelBytes(fromMemory.rec), asStored);
    Image viaMagick;
    ASSERT_GE(ZTImageLoadFromFileMagick(viaMagick.rec, Path("a.PNG").c_str()).Code(), kOk);
    EXPECT_EQ(zttest::PixelBytes(viaMagick.rec), asStored);
}

TEST_F(ImageFileTest, FailedLoadLeavesTheCallersPicture)
{
    // A broken PNG (its header cut short), an empty file and a missing one.
    std::vector<uint8_t> png = zttest::MakePng(4, 1, std::vector<uint8_t>(16, 7), {true, 0, false});
    // 20 bytes hold the 8-byte signature, the length and type of the header chunk and the width,
    // but not the height. The data therefore looks like a PNG and fails later, inside the decoder.
    png.resize(20);
    WriteBytes("broken.png", png);
    WriteBytes("empty.png", {});
    for (const char* name : {"broken.png", "empty.png", "missing.png"}) {
        Image img;
        ASSERT_EQ(ZTImageCreate(img.get(), 3, 2, ZT_PIXEL_BGRA32).Code(), kOk);
        zttest::FillTestPattern(img.rec);  // alpha bytes 0..255 mixed, many of them 128 or less
        img->dpiX = 55;
        // A plain copy of the record, so a changed size, resolution or pixel pointer can be
        // noticed afterwards. The odd 55 dpi would reveal a resolution written before the decoding
        // failed.
        const _ZTImage before = img.rec;
        const std::vector<uint8_t> pixels = zttest::PixelBytes(img.rec);
        EXPECT_LT(ZTImageLoadFromFile(img.rec, Path(name).c_str()).Code(), 0) << name;
        EXPECT_TRUE(zttest::SameRecord(img.rec, before)) << name;
        // Also guards the white fix-up: run after a failed load, it would whiten those pixels of
        // the caller's picture whose alpha is 128 or less.
        EXPECT_EQ(zttest::PixelBytes(img.rec), pixels) << name;
    }
}

TEST(ImageFileMemory, WithoutACodeOnlyImageSignaturesAreRead)
{
    // Bytes MagickCore would read with other readers (a portable pixmap, a
    // drawing script naming a file, a text page): without a code they are
    // not handed to it.
    const std::string pnm = std::string("P6\n1 1\n255\n") + "abc";
    const std::string mvg =
        "push graphic-context\nviewbox 0 0 1 1\nimage over 0,0 1,1 '/etc/hostname'\npop graphic-context\n";
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"/>";
    for (const std::string& bytes : {pnm, mvg, svg}) {
        Image img;
        // Code 0 and the unknown code 9 have to behave alike: the bytes must start with a known
        // image signature, or the result is a file error and the record stays without pixels.
        EXPECT_EQ(ZTImageLoadFromMemory(img.rec, 0, bytes.data(), int(bytes.size())).Code(), kFileIO) << bytes;
        EXPECT_EQ(ZTImageLoadFromMemory(img.rec, 9, bytes.data(), int(bytes.size())).Code(), kFileIO) << bytes;
        EXPECT_FALSE(ZTImageHasPixels(img.get()));
    }
    // A signature with its own code still decodes.
    const std::vector<uint8_t> png = zttest::MakePng(1, 1, {1, 2, 3});
    Image img;
    EXPECT_EQ(ZTImageLoadFromMemory(img.rec, 0, reinterpret_cast<const char*>(png.data()), int(png.size())).Code(),
              kOk);
}

TEST(ImageFileMemory, BadBlocksAreRefusedAndTheRecordKept)
{
    Image img;
    ASSERT_EQ(ZTImageCreate(img.get(), 3, 2, ZT_PIXEL_BGR24).Code(), kOk);
    zttest::FillTestPattern(img.rec);
    const _ZTImage before = img.rec;
    const std::vector<uint8_t> pixels = zttest::PixelBytes(img.rec);
    const std::vector<uint8_t> png = zttest::MakePng(1, 1, {1, 2, 3});
    const char* data = reinterpret_cast<const char*>(png.data());
    // Null data and sizes of 0 or less are argument errors. Bytes that can be read but not decoded
    // are file errors: a BMP code on PNG data, a PNG cut after 12 bytes, and plain text with an
    // unknown code.
    const struct {
        int code;
        const char* data;
        int size;
        int32_t result;
    } cases[] = {
        {3, data, -1, kInvalid},    {3, data, INT32_MIN, kInvalid},          {3, data, 0, kInvalid},
        {3, nullptr, 10, kInvalid}, {1, data, int(png.size()), kFileIO},  // a BMP hint on PNG bytes
        {3, data, 12, kFileIO},     {9, "not an image at all", 19, kFileIO},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZTImageLoadFromMemory(img.rec, c.code, c.data, c.size).Code(), c.result) << c.code << " " << c.size;
        // The lower-level decoder is called with the same input and must give the same code, so it
        // cannot rely on checks made in ZTImageLoadFromMemory. Both must leave the record and its
        // pixels alone.
        EXPECT_EQ(ZTMagickDecodeBlob(img.rec, c.code, c.data, c.size).Code(), c.result) << c.code << " " << c.size;
        EXPECT_TRUE(zttest::SameRecord(img.rec, before));
        EXPECT_EQ(zttest::PixelBytes(img.rec), pixels);
    }
}

TEST(ImageFileMagick, ColourKeyReplacesTransparentPixels)
{
    MagickCoreGenesis(nullptr, MagickFalse);
    ExceptionInfo* exception = AcquireExceptionInfo();
    // Alpha 0, 255 and 1: the last is nearly transparent and shows that only an alpha of exactly 0
    // is replaced.
    const uint8_t bgra[12] = {1, 2, 3, 0, 4, 5, 6, 255, 7, 8, 9, 1};
    ::Image* image = ConstituteImage(3, 1, "BGRA", CharPixel, bgra, exception);
    ASSERT_NE(image, nullptr);
    uint32_t words[3];
    // The function takes the pixels as 32-bit words. Copying with memcpy avoids reading a byte
    // array through a pointer of another type.
    std::memcpy(words, bgra, sizeof words);
    ZTMagickSetColorKey(image, words);
    EXPECT_EQ(image->colorspace, TransparentColorspace);
    uint8_t out[12];
    ExportImagePixels(image, 0, 0, 3, 1, "BGRA", CharPixel, out, exception);
    // Alpha 0 only: the key colour, opaque; the others as they were.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 12),
              (std::vector<uint8_t>{0x79, 0x78, 0x77, 255, 4, 5, 6, 255, 7, 8, 9, 1}));
    // Either argument may be null and the call then has to return quietly. The pixels were
    // exported before this, so these two calls can fail the test only by crashing.
    ZTMagickSetColorKey(nullptr, words);
    ZTMagickSetColorKey(image, nullptr);
    DestroyImageList(image);
    DestroyExceptionInfo(exception);
}

// ---- Saving ----

TEST_F(ImageFileTest, OnlyByteAndFloatImagesAreSaved)
{
    for (ZTPixelType type : {ZT_PIXEL_RGB565, ZT_PIXEL_16BIT_3, ZT_PIXEL_16BIT_4, ZT_PIXEL_8BIT}) {
        Image img;
        ASSERT_EQ(ZTImageCreate(img.get(), 4, 3, type).Code(), kOk);
        for (int code = 1; code <= 7; ++code) {
            // Recognisable values that no encoder would return. A refused save must leave both
            // outputs alone, or a caller might release a block it was never given.
            char* block = reinterpret_cast<char*>(0x1);
            int size = -7;
            EXPECT_EQ(ZTImageSaveToMemory(img.rec, code, &block, &size).Code(), kUnsupported) << type << " " << code;
            EXPECT_EQ(block, reinterpret_cast<char*>(0x1));
            EXPECT_EQ(size, -7);
            // The float format has a path of its own, so code 7 is tried with an hdr name and the
            // rest with bmp. The type has to be refused on both.
            EXPECT_EQ(ZTImageSaveToFile(img.rec, Path(std::string("t.") + (code == 7 ? "hdr" : "bmp")).c_str()).Code(),
                      kUnsupported);
        }
        EXPECT_EQ(ZTImageSavePngFile(img.rec, Path("t.png").c_str()).Code(), kUnsupported);
        int size = 0;
        EXPECT_EQ(ZTImageGetBlobSize(img.rec, 1, &size).Code(), kUnsupported);
    }
    // The refusal must come before the file is opened, or an empty file would remain.
    EXPECT_FALSE(std::filesystem::exists(NarrowPath("t.bmp")));
    EXPECT_FALSE(std::filesystem::exists(NarrowPath("t.png")));
}

TEST_F(ImageFileTest, FloatImageIsSavedAsBgraAndLeftAlone)
{
    Image src;
    ASSERT_EQ(ZTImageCreate(src.get(), 3, 1, ZT_PIXEL_RGBF).Code(), kOk);
    // Floats are in the order red, green, blue. The second pixel goes beyond the range both ways:
    // 2.0 clamps to 255 and -1.0 to 0, while 0.25 gives 63.75 + 0.5, truncated to 64. Read back as
    // bytes the order is 0, 255, 64.
    const float values[9] = {0.0f, 0.5f, 1.0f, 0.25f, 2.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    {
        const ZT::internal::CImagePixels pixels(src.get());
        ASSERT_TRUE(pixels);
        std::memcpy(pixels.Get(), values, sizeof values);
    }
    const std::vector<uint8_t> before = zttest::PixelBytes(src.rec);
    for (const char* name : {"f.png", "f.tif"}) {
        ASSERT_EQ(ZTImageSaveToFile(src.rec, Path(name).c_str()).Code(), kOk) << name;
        // The conversion to bytes has to work on a copy, so the source keeps both its floats and
        // its type after each save.
        EXPECT_EQ(zttest::PixelBytes(src.rec), before);
        EXPECT_EQ(src->type, ZT_PIXEL_RGBF);
        Image back;
        ASSERT_EQ(ZTImageLoadFromFile(back.rec, Path(name).c_str()).Code(), kOk);
        ASSERT_EQ(back->type, ZT_PIXEL_BGRA32) << name;
        // Float to byte: clamped, x 255, + 0.5 truncated; alpha 255.
        EXPECT_EQ(zttest::PixelBytes(back.rec),
                  (std::vector<uint8_t>{255, 128, 0, 255, 0, 255, 64, 255, 255, 255, 255, 255}))
            << name;
    }
}

TEST_F(ImageFileTest, PngKeepsAlphaForBgraOnlyAndIsByteStable)
{
    Image bgra;
    ASSERT_EQ(ZTImageCreate(bgra.get(), 2, 1, ZT_PIXEL_BGRA32).Code(), kOk);
    zttest::SetPixelBytes(bgra.rec, {1, 2, 3, 4, 5, 6, 7, 200});
    Image bgr;
    ASSERT_EQ(ZTImageCreate(bgr.get(), 2, 1, ZT_PIXEL_BGR24).Code(), kOk);
    zttest::SetPixelBytes(bgr.rec, {1, 2, 3, 5, 6, 7});
    for (_ZTImage* img : {bgra.get(), bgr.get()}) {
        char* first = nullptr;
        char* second = nullptr;
        int firstSize = 0, secondSize = 0;
        ASSERT_EQ(ZTImageSavePngMemory(*img, &first, &firstSize).Code(), kOk);
        // The signature takes 8 bytes and the header chunk 25, so 33 bytes come before any pixel
        // data. The check also makes the fixed offsets 24 and 25 valid.
        ASSERT_GT(firstSize, 33);
        // Colour type in the header: 6 (RGBA) or 2 (RGB), 8 bits.
        EXPECT_EQ(uint8_t(first[24]), 8);
        EXPECT_EQ(uint8_t(first[25]), img->type == ZT_PIXEL_BGRA32 ? 6 : 2);
        const std::string bytes(first, size_t(firstSize));
        // A time chunk or a date text would make the file depend on the moment of saving.
        EXPECT_EQ(bytes.find("tIME"), std::string::npos);
        EXPECT_EQ(bytes.find("date:"), std::string::npos);
        // Waits until the clock shows another second, so a time stored in any form would make the
        // second block differ from the first.
        sleep(1);
        // The general function with code 3 has to give the same bytes as the PNG function, and the
        // measured size below has to agree with both.
        ASSERT_EQ(ZTImageSaveToMemory(*img, 3, &second, &secondSize).Code(), kOk);
        EXPECT_EQ(std::string(second, size_t(secondSize)), bytes);
        int measured = 0;
        EXPECT_EQ(ZTImageGetBlobSize(*img, 3, &measured).Code(), kOk);
        EXPECT_EQ(measured, firstSize);
        // new[] blocks: ASan reports a mismatched release.
        delete[] first;
        delete[] second;
        if (img->type == ZT_PIXEL_BGR24) {
            Image back;
            ASSERT_EQ(ZTImageLoadFromMemory(back.rec, 3, bytes.data(), int(bytes.size())).Code(), kOk);
            EXPECT_EQ(back->type, ZT_PIXEL_BGR24);
        }
    }
    char* out = reinterpret_cast<char*>(0x1);
    int size = 5;
    EXPECT_EQ(ZTImageSavePngMemory(bgr.rec, nullptr, &size).Code(), kInvalid);
    EXPECT_EQ(ZTImageSavePngMemory(bgr.rec, &out, nullptr).Code(), kInvalid);
    EXPECT_EQ(ZTImageSavePngFile(bgr.rec, nullptr).Code(), kInvalid);
}

// The PNG quality only chooses how hard zlib works and which row filter it
// uses: every setting gives the pixels back. Rows repeat a random tile, which
// Huffman coding alone (level 0) cannot exploit and matching (levels 1-9) can.
TEST_F(ImageFileTest, PngQualityPicksTheCompressionAndKeepsThePixels)
{
    for (ZTPixelType type : {ZT_PIXEL_BGR24, ZT_PIXEL_BGRA32}) {
        Image img;
        ASSERT_EQ(ZTImageCreate(img.get(), 96, 64, type).Code(), kOk);
        // A fixed seed gives the same tile on each run, which the size comparisons at the end
        // need. The top byte is taken because the low bits of such a generator repeat quickly.
        uint32_t seed = 12345;
        std::vector<uint8_t> tile(16 * 4);
        for (uint8_t& b : tile) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
        std::vector<uint8_t> bytes;
        // Alpha is held at 255, so the white fix-up does not interfere when the file is loaded.
        // Adding y & 8 shifts the colours by 8 in alternate bands of eight rows, with wrap-around
        // in the byte.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x)
                for (int c = 0; c < img->bytesPerPixel; ++c)
                    bytes.push_back(c == 3 ? uint8_t(255) : uint8_t(tile[size_t((x % 16) * 4 + c)] + (y & 8)));
        zttest::SetPixelBytes(img.rec, bytes);
        std::vector<int> sizes;
        // The tens digit is the zlib level and the ones digit the row filter: 1 is level 0, 11 is
        // level 1 and 95 is level 9. -1 leaves the choice to the default. The sizes are stored in
        // this order, and the comparisons below use those positions.
        for (int quality : {-1, 1, 11, 95}) {
            // Adding 1 keeps the minus sign of -1 out of the file name.
            const std::string name = "q" + std::to_string(quality + 1) + ".png";
            ASSERT_EQ(ZTImageSaveToFile(img.rec, Path(name).c_str(), quality).Code(), kOk) << quality;
            const std::vector<uint8_t> file = ReadBytes(name);
            sizes.push_back(int(file.size()));
            Image back;
            ASSERT_EQ(ZTImageLoadFromFile(back.rec, Path(name).c_str()).Code(), kOk) << quality;
            ASSERT_EQ(back->type, type);
            EXPECT_EQ(zttest::PixelBytes(back.rec), bytes) << quality;
            char* block = nullptr;
            int size = 0;
            ASSERT_EQ(ZTImageSaveToMemory(img.rec, 3, &block, &size, quality).Code(), kOk);
            // The file and the memory road have to give identical bytes for the same quality, so
            // the setting cannot be lost on one of them.
            EXPECT_EQ(std::vector<uint8_t>(block, block + size), file) << quality;
            delete[] block;
        }
        // Huffman alone keeps most of the random bytes; matching packs the
        // repeats, the hardest setting at least as well as the fastest.
        EXPECT_GT(sizes[1], 2 * sizes[2]) << type;
        EXPECT_LE(sizes[3], sizes[2]) << type;
    }
}

TEST_F(ImageFileTest, BlobSizeIsTheEncodedSize)
{
    Image img;
    ASSERT_EQ(ZTImageCreate(img.get(), 7, 5, ZT_PIXEL_BGR24).Code(), kOk);
    zttest::FillTestPattern(img.rec);
    // PNG is left out because its blocks come from new[], while each block here is handed to
    // ZTImageFreeBlob. HDR is left out because its size cannot be measured.
    for (int code : {1, 2, 4, 5, 6}) {
        char* block = nullptr;
        int size = 0;
        ASSERT_EQ(ZTImageSaveToMemory(img.rec, code, &block, &size).Code(), kOk) << code;
        int measured = -1;
        EXPECT_EQ(ZTImageGetBlobSize(img.rec, code, &measured).Code(), kOk);
        EXPECT_EQ(measured, size) << code;
        // MagickCore's blocks: released by MagickCore.
        EXPECT_EQ(ZTImageFreeBlob(block).Code(), kOk);
    }
    // A classic BMP: 14 + 40 header bytes, rows of 7 x 3 rounded up to 24.
    int bmp = 0;
    ASSERT_EQ(ZTImageGetBlobSize(img.rec, 1, &bmp).Code(), kOk);
    // 7 x 3 = 21 bytes are rounded up to 24 for each of 5 rows, so the file has 54 + 120 = 174
    // bytes.
    EXPECT_EQ(bmp, 54 + 24 * 5);
    int untouched = -3;
    EXPECT_EQ(ZTImageGetBlobSize(img.rec, 7, &untouched).Code(), kUnsupported);
    EXPECT_EQ(untouched, -3);
    EXPECT_EQ(ZTImageFreeBlob(nullptr).Code(), kOk);
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    // Each byte is widened to uint32_t before the shift. Otherwise a byte of 128 or more shifted
    // by 24 would run into the sign bit of an int. The caller makes sure that at + 3 is within the
    // vector.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST_F(ImageFileTest, SortedBmpPaletteRunsDarkestFirstAndKeepsColours)
{
    // Four greys in a scrambled order.
    const uint8_t greys[4] = {90, 255, 0, 180};
    Image img;
    ASSERT_EQ(ZTImageCreate(img.get(), 4, 2, ZT_PIXEL_BGR24).Code(), kOk);
    std::vector<uint8_t> bytes;
    // i x 3 modulo 4 runs 0, 3, 2, 1, so the pixels appear as 90, 180, 0, 255, in neither rising
    // nor falling order. A palette in order of appearance would fail the check below.
    for (int i = 0; i < 8; ++i) bytes.insert(bytes.end(), 3, greys[(i * 3) % 4]);
    zttest::SetPixelBytes(img.rec, bytes);

    ASSERT_EQ(ZTImageSaveToFile(img.rec, Path("sorted.bmp").c_str(), -1, true).Code(), kOk);
    const std::vector<uint8_t> file = ReadBytes("sorted.bmp");
    // 14 + 40 header bytes and four palette entries of 4 bytes must be present before the fixed
    // offsets are read.
    ASSERT_GT(file.size(), 54u + 16u);
    EXPECT_EQ(Le32(file, 14), 40u) << "classic 40-byte header";
    // The bits per pixel are a 16-bit little-endian field at offset 28. With 8 or fewer the
    // palette starts right after the headers, at 54.
    const uint32_t bits = uint32_t(file[28]) | uint32_t(file[29]) << 8;
    EXPECT_LE(bits, 8u) << "a palette image";
    // Sorted by decreasing intensity, then written last entry first.
    const uint8_t expected[4] = {0, 90, 180, 255};
    // An entry is blue, green, red and a spare byte, so entry 2 is at 62, 63 and 64, and all three
    // must be 180.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(file[size_t(54 + 4 * k)], expected[k]) << k;
        EXPECT_EQ(file[size_t(55 + 4 * k)], expected[k]) << k;
        EXPECT_EQ(file[size_t(56 + 4 * k)], expected[k]) << k;
    }
    Image back;
    ASSERT_EQ(ZTImageLoadFromFile(back.rec, Path("sorted.bmp").c_str()).Code(), kOk);
    // Reordering the palette changes the number of each colour, so the pixel indices have to be
    // renumbered with it. If they were not, the palette check would pass and this one would fail.
    EXPECT_EQ(zttest::PixelBytes(back.rec), bytes);

    // More than 256 colours: written as plain 24-bit pixels.
    Image many;
    ASSERT_EQ(ZTImageCreate(many.get(), 300, 1, ZT_PIXEL_BGR24).Code(), kOk);
    std::vector<uint8_t> manyBytes;
    // The low byte repeats after 256 pixels and the green channel then goes from 0 to 1, so all
    // 300 colours differ: pixel 256 is 0, 1, 7 and pixel 0 is 0, 0, 7.
    for (int x = 0; x < 300; ++x) manyBytes.insert(manyBytes.end(), {uint8_t(x), uint8_t(x >> 8), 7});
    zttest::SetPixelBytes(many.rec, manyBytes);
    char* block = nullptr;
    int size = 0;
    ASSERT_EQ(ZTImageSaveToMemory(many.rec, 1, &block, &size, -1, true).Code(), kOk);
    // With sorting requested but no palette possible, the save still succeeds and gives 24 bits
    // per pixel. Falling back to a reduced palette would lose colours, which the comparison below
    // would show.
    EXPECT_EQ(uint8_t(block[28]), 24);
    Image manyBack;
    EXPECT_EQ(ZTImageLoadFromMemory(manyBack.rec, 1, block, size).Code(), kOk);
    EXPECT_EQ(zttest::PixelBytes(manyBack.rec), manyBytes);
    ZTImageFreeBlob(block);
}

}  // namespace
