// The image fuzz targets (see ImageFuzzTargets.h). Built into the replay
// test with any compiler, and into one libFuzzer binary per target where the
// compiler has libFuzzer.
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ImageFuzzHarness.h"
#include "ImageFuzzTargets.h"
#include "ZTImage.h"
#include "ZTImageBridge.h"
#include "ZTImageFile.h"
#include "ZTImageFileInternal.h"
#include "ZTImageInternal.h"
#include "ZTMemoryStream.h"
#include "ZTRgbe.h"
#include "ZTZoom.h"
#include "ZTZoomAdapter.h"

namespace imagefuzz {

namespace {

using ZT::internal::CImagePixels;

[[noreturn]] void Broken(const char* what)
{
    std::fprintf(stderr, "image fuzz: %s\n", what);
    std::abort();
}

// A record destroyed at the end of its scope.
struct Record {
    _ZTImage rec{};
    ~Record() { ZTImageDestroy(&rec); }
};

// A loaded record over a load that failed must be the one loaded over.
struct Victim {
    Record img;
    _ZTImage before{};
    std::string bytes;
    explicit Victim(ZTPixelType type)
    {
        zttest::MakeVictim(img.rec, type);
        before = img.rec;
        bytes.assign(static_cast<const char*>(img.rec.data), size_t(img.rec.stride) * size_t(img.rec.height));
    }
    void Check(ZT::Result result, const char* what) { zttest::CheckKept(result, img.rec, before, bytes, what); }
};

// Pixels of the rows, padding left out.
std::string PixelBytes(const _ZTImage& img)
{
    const CImagePixels pixels(&img);
    std::string out;
    if (!pixels) return out;
    const size_t row = size_t(img.width) * size_t(img.bytesPerPixel);
    for (int32_t y = 0; y < img.height; ++y) out.append(reinterpret_cast<const char*>(pixels.Row(y)), row);
    return out;
}

// A loaded record: a size, a type the loader makes, rows that fit.
void CheckLoaded(const _ZTImage& img, bool floatRgb, const char* what)
{
    const bool typeOk = floatRgb ? img.type == ZT_PIXEL_RGBF
                                 : img.type == ZT_PIXEL_BGRA32 || img.type == ZT_PIXEL_BGR24;
    if (!ZTImageHasPixels(&img) || img.width < 1 || img.height < 1 || !typeOk
        || int64_t{img.stride} < int64_t{img.width} * img.bytesPerPixel) {
        Broken(what);
    }
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) Broken("cannot write the input file");
    if (size > 0 && std::fwrite(data, 1, size, f) != size) Broken("cannot write the input file");
    std::fclose(f);
}

std::wstring Wide(const std::string& path) { return std::wstring(path.begin(), path.end()); }

int Length(size_t size) { return size > size_t(INT_MAX) ? INT_MAX : static_cast<int>(size); }

// Releases a block of ZTImageSaveToMemory by its code.
void FreeSaved(char* block, int code)
{
    if (code == 3 || code == 7)
        delete[] block;
    else
        ZTImageFreeBlob(block);
}

// Small records are saved again with the code and must load back: every
// code with the size, PNG also with the same pixels.
constexpr int64_t kRoundTripPixels = 4096;

void CheckSavesAndLoadsBack(const _ZTImage& img, int code)
{
    if (int64_t{img.width} * img.height > kRoundTripPixels) return;
    char* block = nullptr;
    int size = 0;
    if (ZTImageSaveToMemory(img, code, &block, &size).IsFailed()) Broken("a loaded image does not save");
    Record back;
    const ZT::Result loaded = ZTImageLoadFromMemory(back.rec, code, block, size);
    FreeSaved(block, code);
    if (loaded.IsFailed() || back.rec.width != img.width || back.rec.height != img.height) {
        Broken("a saved image does not load back");
    }
    if (code == 3 && (back.rec.type != img.type || PixelBytes(back.rec) != PixelBytes(img))) {
        Broken("a PNG saved does not load back with its pixels");
    }
}

}  // namespace

const std::string& TargetFolder()
{
    // Made before the removal is registered, so that it is still there when
    // the removal runs.
    static const std::string& folder = zttest::FuzzFolder();
    static const bool removedAtExit = std::atexit([] { std::filesystem::remove_all(folder); }) == 0;
    (void)removedAtExit;
    return folder;
}

void UseFuzzLimits()
{
    static const bool done = [] {
        ZTImageMagickLimits limits{};
        limits.memoryBytes = 256ull << 20;
        limits.diskBytes = 0;
        limits.areaPixels = 16ull << 20;
        limits.maxWidth = 8192;
        limits.maxHeight = 8192;
        limits.maxFrames = 16;
        limits.decodeMilliseconds = 3000;
        return ZTImageSetMagickLimits(limits).IsSucceeded();
    }();
    if (!done) Broken("the fuzz limits were refused");
}

int FuzzImageFiles(const uint8_t* data, size_t size)
{
    UseFuzzLimits();
    if (size < 2) return 0;
    const int code = (data[0] & 7) % 7;
    const bool viaFile = (data[0] & 0x08) != 0;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    Victim victim((data[0] & 0x10) ? ZT_PIXEL_BGR24 : ZT_PIXEL_BGRA32);
    ZT::Result result = ZT::ZT_OK;
    if (!viaFile) {
        result = ZTImageLoadFromMemory(victim.img.rec, code, bytes, Length(size - 1));
        victim.Check(result, "ZTImageLoadFromMemory");
    } else {
        // Code 0 has no extension: its file is a .PNG (in capitals, as the
        // white fix-up takes any case), which names code 3.
        static const char* const kExtensions[] = {"PNG", "bmp", "jpg", "png", "tga", "gif", "tif"};
        const std::string path = TargetFolder() + "/input." + kExtensions[code];
        WriteFile(path, data + 1, size - 1);
        result = ZTImageLoadFromFile(victim.img.rec, Wide(path).c_str());
        victim.Check(result, "ZTImageLoadFromFile");
        Victim magick(ZT_PIXEL_BGRA32);
        magick.Check(ZTImageLoadFromFileMagick(magick.img.rec, Wide(path).c_str()), "ZTImageLoadFromFileMagick");
        std::remove(path.c_str());
    }
    if (result.IsFailed()) return 0;
    CheckLoaded(victim.img.rec, false, "a decoded image is malformed");
    CheckSavesAndLoadsBack(victim.img.rec, code == 0 ? 3 : code);
    return 0;
}

int FuzzHdr(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    Victim memory(ZT_PIXEL_RGBF);
    const ZT::Result fromMemory = ZTImageLoadFromMemory(memory.img.rec, 7, bytes, Length(size));
    memory.Check(fromMemory, "ZTImageLoadFromMemory (hdr)");

    // The C-file reader must agree with the stream reader.
    const std::string path = TargetFolder() + "/input.hdr";
    WriteFile(path, data, size);
    Victim file(ZT_PIXEL_RGBF);
    const ZT::Result fromFile = ZTImageLoadHdrFile(file.img.rec, 7, Wide(path).c_str());
    file.Check(fromFile, "ZTImageLoadHdrFile");
    std::remove(path.c_str());
    if (fromMemory.Code() != fromFile.Code()) Broken("the file and memory HDR readers disagree on the result");

    // The header's other fields, which the image loader does not ask for.
    {
        ZT::basic_imemorystream<char> in(bytes, size);
        ZT::platform::RgbeHeader header{};
        int width = 0, height = 0;
        if (ZT::platform::RgbeReadHeader(in, width, height, &header) == 0) {
            if (width < 1 || height < 1 || int64_t{width} * height * 12 > INT32_MAX) Broken("an HDR size out of range");
            if (std::memchr(header.programType, 0, sizeof header.programType) == nullptr) {
                Broken("an HDR program type without its end");
            }
        }
    }
    if (fromMemory.IsFailed()) return 0;
    CheckLoaded(memory.img.rec, true, "a decoded HDR image is malformed");
    if (PixelBytes(memory.img.rec) != PixelBytes(file.img.rec)) Broken("the file and memory HDR readers disagree");

    // Saved again, every colour comes back as it was (the shared exponent
    // stores what it decoded exactly), except colours below the smallest
    // one the writer keeps, which come back black.
    if (int64_t{memory.img.rec.width} * memory.img.rec.height > 65536) return 0;
    char* block = nullptr;
    int saved = 0;
    if (ZTImageSaveToMemory(memory.img.rec, 7, &block, &saved).IsFailed()) Broken("a loaded HDR does not save");
    Record back;
    const ZT::Result reloaded = ZTImageLoadFromMemory(back.rec, 7, block, saved);
    delete[] block;
    if (reloaded.IsFailed() || back.rec.width != memory.img.rec.width || back.rec.height != memory.img.rec.height) {
        Broken("a saved HDR does not load back");
    }
    const CImagePixels a(&memory.img.rec), b(&back.rec);
    for (int32_t y = 0; y < back.rec.height; ++y) {
        const auto* p = reinterpret_cast<const float*>(a.Row(y));
        const auto* q = reinterpret_cast<const float*>(b.Row(y));
        for (int32_t x = 0; x < back.rec.width; ++x, p += 3, q += 3) {
            const bool tiny = std::fmax(p[0], std::fmax(p[1], p[2])) < 1e-32f;
            for (int c = 0; c < 3; ++c)
                if (q[c] != (tiny ? 0.0f : p[c])) Broken("an HDR colour changed when saved and loaded back");
        }
    }
    return 0;
}

int FuzzZoomBmp(const uint8_t* data, size_t size)
{
    using namespace ZT::platform;
    const std::string in = TargetFolder() + "/input.bmp";
    const std::string out = TargetFolder() + "/zoomed.bmp";
    WriteFile(in, data, size);
    ZoomPicture* pic = ZoomOpenPicture(in.c_str(), "rb");
    if (!pic) {
        std::remove(in.c_str());
        return 0;
    }
    int x0 = 0, y0 = 0, nx = 0, ny = 0;
    pic->procs->getWindow(pic, &x0, &y0, &nx, &ny);
    if (x0 != 0 || y0 != 0 || nx < 1 || ny < 1 || nx > kZoomBmpMaxSide || ny > kZoomBmpMaxSide
        || pic->procs->getChannelCount(pic) != 3) {
        Broken("an opened BMP has a bad window");
    }
    // Every row, and the rows and pixels around the picture (which read as
    // zeros).
    std::vector<uint8_t> row(size_t(nx) * 3 + 6);
    for (int y = -1; y <= ny; ++y) pic->procs->readRowBytes(pic, y, -1, nx + 2, row.data());
    ZoomClosePicture(pic);

    // Zoomed into a small picture, which reads back with a window inside
    // the one asked for.
    const int width = 1 + int(size % 9), height = 1 + int(size / 9 % 9);
    if (ZTZoomBmpFile(in.c_str(), out.c_str(), width, height) != 1) Broken("an opened BMP does not zoom");
    ZoomPicture* zoomed = ZoomOpenPicture(out.c_str(), "rb");
    if (!zoomed) Broken("a zoomed BMP does not open");
    zoomed->procs->getWindow(zoomed, &x0, &y0, &nx, &ny);
    if (nx < 1 || ny < 1 || nx > width || ny > height) Broken("a zoomed BMP has a bad window");
    ZoomClosePicture(zoomed);
    std::remove(in.c_str());
    std::remove(out.c_str());
    return 0;
}

int FuzzBridges(const uint8_t* data, size_t size)
{
    using namespace ZT::platform;
    UseFuzzLimits();
    if (size < 2) return 0;
    const int road = data[0] & 3;
    const bool alpha = (data[0] & 4) != 0;
    const bool premultiplied = (data[0] & 8) != 0;
    const uint8_t* file = data + 1;
    const size_t fileSize = size - 1;
    Victim victim(ZT_PIXEL_BGR24);
    bool loaded = false;
    const std::string path = TargetFolder() + "/bridge.input";
    if (road == 0) {
        const ZT::Result r = ZTImageLoadFromMemoryGdiplus(victim.img.rec, file, Length(fileSize), alpha, premultiplied);
        victim.Check(r, "ZTImageLoadFromMemoryGdiplus");
        loaded = r.IsSucceeded();
    } else if (road == 1) {
        std::istringstream stream(std::string(reinterpret_cast<const char*>(file), fileSize));
        loaded = ZTImageFromGdiplusStream(victim.img.rec, &stream, alpha, premultiplied);
        victim.Check(loaded ? ZT::ZT_OK : ZT::ZT_E_FAIL, "ZTImageFromGdiplusStream");
    } else if (road == 2) {
        WriteFile(path, file, fileSize);
        const ZT::Result r = ZTImageLoadFromFileGdiplus(victim.img.rec, Wide(path).c_str(), alpha, premultiplied);
        victim.Check(r, "ZTImageLoadFromFileGdiplus");
        loaded = r.IsSucceeded();
    } else {
        WriteFile(path, file, fileSize);
        ZTHBITMAP section = ZTLoadDIBSectionFromFile(Wide(path).c_str(), alpha, premultiplied);
        if (section) {
            int w = 0, h = 0;
            if (!ZTGetDIBSectionBits(section, &w, &h) || w < 1 || h < 1) Broken("a loaded section has no bits");
            loaded = ZTImageFromDIBSection(section, victim.img.rec);
            DeleteObject(section);
            if (!loaded) Broken("a loaded section does not cross into a record");
        }
    }
    std::remove(path.c_str());
    if (!loaded) return 0;
    const _ZTImage& img = victim.img.rec;
    CheckLoaded(img, false, "a bridged image is malformed");
    if ((img.type == ZT_PIXEL_BGRA32) != alpha) Broken("a bridged image has the wrong type");
    if (int64_t{img.width} * img.height > kRoundTripPixels) return 0;

    // Across a section and back; a 32-bit section also across a bitmap.
    ZTHBITMAP holder = nullptr;
    if (!ZTImageToDIBSection(holder, img)) Broken("a bridged image does not make a section");
    Record back;
    if (!ZTImageFromDIBSection(holder, back.rec) || PixelBytes(back.rec) != PixelBytes(img)) {
        Broken("a section does not give the image back");
    }
    if (alpha) {
        CZTBitmap* bitmap = ZTDIBSectionToGdiplusBitmap(holder);
        Record again;
        const bool crossed = bitmap && ZTImageFromGdiplusBitmap(again.rec, bitmap, true, false);
        delete bitmap;
        if (!crossed || PixelBytes(again.rec) != PixelBytes(img)) Broken("a bitmap does not give the image back");
    }
    DeleteObject(holder);
    // Through the MagickCore bridge as PNG and back (straight colours only:
    // premultiplied ones would be premultiplied again).
    if (!premultiplied) {
        char* png = nullptr;
        int pngSize = 0;
        if (ZTImageSavePngMemory(img, &png, &pngSize).IsFailed()) Broken("a bridged image does not save as PNG");
        Record reread;
        const ZT::Result r = ZTImageLoadFromMemoryGdiplus(reread.rec, png, pngSize, alpha, false);
        delete[] png;
        if (r.IsFailed() || PixelBytes(reread.rec) != PixelBytes(img)) Broken("a PNG does not bridge back");
    }
    return 0;
}

}  // namespace imagefuzz
