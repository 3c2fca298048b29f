// Image files and encoded blocks through MagickCore, the format tables and
// the load and save dispatch by format code.
#include <magick/MagickCore.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "ZTBuffer.h"
#include "ZTFileUtil.h"
#include "ZTImageBridge.h"
#include "ZTImageFile.h"
#include "ZTImageFileInternal.h"
#include "ZTImageInternal.h"
#include "ZTImageResize.h"
#include "ZTMagickInternal.h"
#include "ZTMagickSetup.h"
#include "ZTStringUtil.h"

namespace {

using ZT::internal::CImagePixels;
using ZT::internal::CMagickException;
using ZT::internal::CMagickImage;

constexpr int kFormatBmp = 1;
constexpr int kFormatPng = 3;
constexpr int kFormatHdr = 7;

struct ExtensionEntry {
    const wchar_t* extension;
    int code;
};
constexpr ExtensionEntry kExtensions[] = {
    {L"bmp", 1}, {L"dib", 1}, {L"jpg", 2}, {L"jpeg", 2}, {L"png", 3},
    {L"tga", 4}, {L"gif", 5}, {L"tif", 6}, {L"tiff", 6}, {L"hdr", 7},
};
constexpr const wchar_t* kCodeExtensions[] = {L"bmp", L"jpg", L"png", L"tga", L"gif", L"tif", L"hdr"};

struct MagickNameEntry {
    const char* name;
    int code;
};
constexpr MagickNameEntry kMagickNames[] = {
    {"BMP", 1}, {"BMP24", 1}, {"DIB", 1}, {"JPEG", 2},  {"JPG", 2},  {"JPEG24", 2}, {"MNG", 3},
    {"PNG", 3}, {"TGA", 4},   {"GIF", 5}, {"GIF87", 5}, {"TIFF", 6}, {"TIF", 6},    {"TIFF24", 6},
};

// The hint a decode gives MagickCore. MagickCore obeys a hint without looking
// at the bytes, and its "MNG" reader refuses PNG files, so PNG is named as
// such; an empty hint lets it recognise the bytes.
const char* DecodeHint(int formatCode) { return formatCode == kFormatPng ? "PNG" : ZTMagickFormatName(formatCode); }

// The writer of a code. The classic BMP keeps the 40-byte header (the newer
// writer's 124-byte one is what "BMP" gives).
const char* EncodeName(int formatCode)
{
    if (formatCode == kFormatBmp) return "BMP3";
    if (formatCode == kFormatPng) return "PNG";
    return ZTMagickFormatName(formatCode);
}

// An 8-bit sample as a MagickCore quantum (the scale MagickCore's own
// import uses).
Quantum CharToQuantum(uint8_t value)
{
    return static_cast<Quantum>(value * (static_cast<unsigned>(QuantumRange) / 255u));
}

// A decoded image's resolution in dots per inch.
int32_t ResolutionToDpi(double resolution, ResolutionType units)
{
    double value = resolution;
    // The centimetre factor is the single-precision 2.54.
    if (units == PixelsPerCentimeterResolution)
        value = resolution * static_cast<double>(2.54f) + 0.5;
    else if (units == UndefinedResolution)
        value = 300.0;
    if (!(value > -2147483649.0 && value < 2147483648.0)) return 0;
    return static_cast<int32_t>(value);
}

// Colour spaces whose samples are already what a record holds.
bool NeedsColourTransform(ColorspaceType colorspace)
{
    return colorspace != sRGBColorspace && colorspace != RGBColorspace && colorspace != GRAYColorspace;
}

// The record made from a decoded image: its size, its type by alpha, its
// resolution. Returns 1 when no colour transform ran, 0 when one did.
ZT::Result ImageFromMagick(_ZTImage& image, Image* decoded)
{
    bool transformed = false;
    if (NeedsColourTransform(decoded->colorspace)) {
        TransformImageColorspace(decoded, sRGBColorspace);
        transformed = true;
    }
    if (decoded->columns < 1 || decoded->rows < 1 || decoded->columns > INT32_MAX || decoded->rows > INT32_MAX) {
        return ZT::ZT_E_FILEIO;
    }
    const bool matte = decoded->matte != MagickFalse;
    const int32_t dpiX = ResolutionToDpi(decoded->x_resolution, decoded->units);
    const int32_t dpiY = ResolutionToDpi(decoded->y_resolution, decoded->units);
    const ZT::Result created = ZT::internal::CreateForWriting(
        &image, static_cast<int32_t>(decoded->columns), static_cast<int32_t>(decoded->rows),
        static_cast<ZTPixelType>(ZTMagickPixelTypeOfMatte(matte)), ZT::internal::RowFill::PixelsKept);
    if (created.IsFailed()) return created;
    image.dpiX = dpiX;
    image.dpiY = dpiY;
    if (!ZT::internal::MagickExportInto(decoded, ZTMagickPixelMapOfMatte(matte), image)) return ZT::ZT_E_FILEIO;
    return transformed ? ZT::ZT_OK : ZT::ZT_NOTHING_DONE;
}

ZT::Result DecodeBlob(_ZTImage& image, int formatCode, const char* data, int size)
{
    if (!data || size <= 0) return ZT::ZT_E_INVALIDARG;
    CMagickImage decoded(ZT::internal::MagickDecode(DecodeHint(formatCode), data, static_cast<size_t>(size)));
    if (!decoded.Get()) return ZT::ZT_E_FILEIO;
    return ImageFromMagick(image, decoded.Get());
}

// Reads a whole file for a decoder; an empty file or one beyond an int's
// size cannot be decoded.
ZT::Result ReadWholeFile(const wchar_t* path, uint8_t*& block, int& size)
{
    uint32_t fileSize = 0;
    block = nullptr;
    const ZT::Result read = ZT::ReadFileData(std::wstring(path), fileSize, block);
    if (read.IsFailed()) return read;
    if (fileSize == 0 || fileSize > static_cast<uint32_t>(INT32_MAX)) {
        delete[] block;
        block = nullptr;
        return ZT::ZT_E_FILEIO;
    }
    size = static_cast<int>(fileSize);
    return ZT::ZT_OK;
}

int FormatOfPath(const wchar_t* path)
{
    return ZTImageFormatFromExtension(ZT::GetFileExtension(std::wstring(path)).c_str());
}

// The extension of the path's last part, with its full stop, is ".png" in
// any case.
bool PathNamesPng(const wchar_t* path)
{
    std::wstring drive, folder, name, extension;
    ZT::SplitPath(std::wstring(path), drive, folder, name, extension);
    if (extension.size() != 4) return false;
    std::wstring lowered = extension;
    for (wchar_t& c : lowered)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return lowered == L".png";
}

// Translucent pixels of a PNG turn white, their alpha kept.
void WhitenTranslucentPixels(_ZTImage& image)
{
    if (image.type != ZT_PIXEL_BGRA32) return;
    const CImagePixels pixels(&image);
    if (!pixels) return;
    for (int32_t y = 0; y < image.height; ++y) {
        uint8_t* p = pixels.Row(y);
        for (int32_t x = 0; x < image.width; ++x, p += 4) {
            if (p[3] <= 128) p[0] = p[1] = p[2] = 255;
        }
    }
}

// The image as a saver takes it: BGRA and BGR as they are, float RGB as a
// BGRA temporary; other types are refused.
ZT::Result ByteImageForSaving(const _ZTImage& image, _ZTImage& temporary, const _ZTImage*& source)
{
    source = &image;
    if (image.type == ZT_PIXEL_BGRA32 || image.type == ZT_PIXEL_BGR24) return ZT::ZT_OK;
    if (image.type != ZT_PIXEL_RGBF) return ZT::ZT_E_UNSUPPORTED;
    const ZT::Result converted = ZTImageConvert(&image, ZT_PIXEL_BGRA32, &temporary);
    if (converted.IsFailed()) return converted;
    source = &temporary;
    return ZT::ZT_OK;
}

// The HDR file image of a float image, or of a BGRA or BGR image converted
// to float through a temporary; other types are refused.
ZT::Result SaveHdrToBuffer(const _ZTImage& image, ZT::CBuffer<char>& buffer)
{
    if (image.type == ZT_PIXEL_RGBF) return ZTImageSaveHdrMemory(image, kFormatHdr, buffer);
    if (image.type != ZT_PIXEL_BGRA32 && image.type != ZT_PIXEL_BGR24) return ZT::ZT_E_UNSUPPORTED;
    _ZTImage temporary{};
    ZT::Result result = ZTImageConvert(&image, ZT_PIXEL_RGBF, &temporary);
    if (result.IsSucceeded()) result = ZTImageSaveHdrMemory(temporary, kFormatHdr, buffer);
    ZTImageDestroy(&temporary);
    return result;
}

// A packed BGR copy of an image's colours (BGRA loses its alpha, as the
// classic BMP does).
struct Colour {
    uint8_t b, g, r;
    bool operator==(const Colour&) const = default;
};

// Gives an image of 256 colours or fewer a colour table ordered by
// intensity, darkest first, every pixel's index following it. Other
// images stay as they are.
void OrderPaletteByIntensity(Image* image, const _ZTImage& record)
{
    const CImagePixels pixels(&record);
    if (!pixels) return;
    std::vector<Colour> colours;
    std::vector<uint8_t> indexes;
    try {
        indexes.resize(static_cast<size_t>(record.width) * static_cast<size_t>(record.height));
        size_t at = 0;
        for (int32_t y = 0; y < record.height; ++y) {
            const uint8_t* p = pixels.Row(y);
            for (int32_t x = 0; x < record.width; ++x, p += record.bytesPerPixel) {
                const Colour c{p[0], p[1], p[2]};
                auto found = std::find(colours.begin(), colours.end(), c);
                if (found == colours.end()) {
                    if (colours.size() == 256) return;
                    colours.push_back(c);
                    found = colours.end() - 1;
                }
                indexes[at++] = static_cast<uint8_t>(found - colours.begin());
            }
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    if (AcquireImageColormap(image, colours.size()) == MagickFalse) return;
    for (size_t i = 0; i < colours.size(); ++i) {
        image->colormap[i].blue = CharToQuantum(colours[i].b);
        image->colormap[i].green = CharToQuantum(colours[i].g);
        image->colormap[i].red = CharToQuantum(colours[i].r);
        image->colormap[i].opacity = OpaqueOpacity;
    }
    CMagickException exception;
    if (!exception.Get()) return;
    const auto setIndexes = [&](auto indexOf) {
        size_t at = 0;
        for (ssize_t y = 0; y < static_cast<ssize_t>(image->rows); ++y) {
            PixelPacket* row = GetAuthenticPixels(image, 0, y, image->columns, 1, exception.Get());
            IndexPacket* rowIndexes = GetAuthenticIndexQueue(image);
            if (!row || !rowIndexes) return false;
            for (size_t x = 0; x < image->columns; ++x) {
                const size_t index = indexOf(x, rowIndexes, at++);
                rowIndexes[x] = static_cast<IndexPacket>(index);
                row[x] = image->colormap[index];
            }
            if (SyncAuthenticPixels(image, exception.Get()) == MagickFalse) return false;
        }
        return true;
    };
    if (!setIndexes([&](size_t, IndexPacket*, size_t at) { return static_cast<size_t>(indexes[at]); })) return;
    // MagickCore sorts by decreasing intensity and remaps the indexes; the
    // table is then turned round so that the darkest colour comes first.
    SortColormapByIntensity(image);
    const size_t count = image->colors;
    std::reverse(image->colormap, image->colormap + count);
    setIndexes(
        [&](size_t x, IndexPacket* rowIndexes, size_t) { return count - 1 - static_cast<size_t>(rowIndexes[x]); });
}

}  // namespace

// ---- Shared MagickCore helpers ----

namespace ZT::internal {

namespace {

constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Whether every chunk of a PNG file fits in the bytes left after its start.
// The PNG reader makes room for a chunk's declared length before it reads
// the chunk, so a few bytes can ask it for gigabytes; such a chunk could
// never be read whole anyway. Bytes that do not begin with the signature are
// left to the reader, which refuses them.
bool PngChunksFit(const uint8_t* data, size_t size)
{
    if (size < sizeof kPngSignature || !std::equal(std::begin(kPngSignature), std::end(kPngSignature), data)) {
        return true;
    }
    size_t at = sizeof kPngSignature;
    while (size - at >= 8) {
        const uint32_t length = uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 | uint32_t{data[at + 2]} << 8
                                | uint32_t{data[at + 3]};
        // Length, type, data and check value.
        if (length > 0x7FFFFFFFu || uint64_t{length} + 12 > size - at) return false;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
        at += size_t{length} + 12;
    }
    return true;
}

// A decode's time limit, checked at each progress report.
struct DecodeDeadline {
    std::chrono::steady_clock::time_point end;
    bool passed = false;

    static MagickBooleanType Progress(const char*, const MagickOffsetType, const MagickSizeType, void* data)
    {
        auto* self = static_cast<DecodeDeadline*>(data);
        if (!self->passed && std::chrono::steady_clock::now() > self->end) self->passed = true;
        return self->passed ? MagickFalse : MagickTrue;
    }
};

}  // namespace

const char* SniffFormat(const void* data, size_t size)
{
    const auto* b = static_cast<const uint8_t*>(data);
    auto starts = [&](std::initializer_list<uint8_t> signature) {
        return size >= signature.size() && std::equal(signature.begin(), signature.end(), b);
    };
    if (starts({'B', 'M'})) return "BMP";
    if (starts({0xFF, 0xD8, 0xFF})) return "JPEG";
    if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return "PNG";
    if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'})) return "GIF";
    if (starts({'I', 'I', 0x2A, 0x00}) || starts({'M', 'M', 0x00, 0x2A}) || starts({'I', 'I', 0x2B, 0x00})
        || starts({'M', 'M', 0x00, 0x2B})) {
        return "TIFF";
    }
    return nullptr;
}

Image* MagickDecode(const char* hint, const void* data, size_t size)
{
    // Bytes from outside never choose MagickCore's coder on their own: left
    // to itself it would also run its script, vector and text readers (and
    // the programs they call). Without a hint only the image formats of this
    // library are recognised, by their signatures.
    if (!hint || *hint == '\0') hint = SniffFormat(data, size);
    if (!hint) return nullptr;
    if (std::strcmp(hint, "PNG") == 0 && !PngChunksFit(static_cast<const uint8_t*>(data), size)) return nullptr;
    MagickStart();
    ImageInfo* info = AcquireImageInfo();
    if (!info) return nullptr;
    CopyMagickString(info->magick, hint, MaxTextExtent);
    // Only the first image of a file is used: the readers stop after it.
    info->scene = 0;
    info->number_scenes = 1;
    // The readers report their progress row by row; past the deadline the
    // report stops them. What they made by then is thrown away.
    DecodeDeadline deadline;
    const uint32_t milliseconds = MagickLimits().decodeMilliseconds;
    if (milliseconds > 0) {
        deadline.end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        SetImageInfoProgressMonitor(info, &DecodeDeadline::Progress, &deadline);
    }
    CMagickException exception;
    Image* image = exception.Get() ? BlobToImage(info, data, size, exception.Get()) : nullptr;
    DestroyImageInfo(info);
    if (image && deadline.passed) {
        DestroyImageList(image);
        image = nullptr;
    }
    // The images keep the monitor the settings gave them; its deadline ends here.
    for (Image* next = image; next; next = GetNextImageInList(next)) SetImageProgressMonitor(next, nullptr, nullptr);
    return image;
}

bool MagickExportInto(Image* image, const char* map, _ZTImage& img)
{
    if (!map || image->columns != static_cast<size_t>(img.width) || image->rows != static_cast<size_t>(img.height)) {
        return false;
    }
    const CImagePixels pixels(&img);
    if (!pixels) return false;
    CMagickException exception;
    if (!exception.Get()) return false;
    const size_t rowBytes = static_cast<size_t>(img.width) * static_cast<size_t>(img.bytesPerPixel);
    if (static_cast<size_t>(img.stride) == rowBytes) {
        return ExportImagePixels(image, 0, 0, image->columns, image->rows, map, CharPixel, pixels.Get(),
                                 exception.Get())
               != MagickFalse;
    }
    for (int32_t y = 0; y < img.height; ++y) {
        if (ExportImagePixels(image, 0, y, image->columns, 1, map, CharPixel, pixels.Row(y), exception.Get())
            == MagickFalse) {
            return false;
        }
    }
    return true;
}

void* MagickEncode(Image* image, const char* format, int quality, size_t* length)
{
    *length = 0;
    ImageInfo* info = AcquireImageInfo();
    if (!info) return nullptr;
    CopyMagickString(info->magick, format, MaxTextExtent);
    CopyMagickString(image->magick, format, MaxTextExtent);
    // Some writers read the quality of the settings, others the image's.
    if (quality >= 0) info->quality = image->quality = static_cast<size_t>(quality);
    // Time chunks would make equal pixels give different files.
    if (std::strncmp(format, "PNG", 3) == 0) SetImageOption(info, "png:exclude-chunk", "date,time");
    CMagickException exception;
    void* blob = exception.Get() ? ImageToBlob(info, image, length, exception.Get()) : nullptr;
    DestroyImageInfo(info);
    if (blob && (*length == 0 || *length > static_cast<size_t>(INT32_MAX))) {
        RelinquishMagickMemory(blob);
        blob = nullptr;
    }
    if (!blob) *length = 0;
    return blob;
}

}  // namespace ZT::internal

// ---- Tables ----

int ZTImageFormatFromExtension(const wchar_t* extension)
{
    if (!extension) return 0;
    wchar_t lowered[8];
    size_t length = 0;
    for (; extension[length] != L'\0'; ++length) {
        if (length == 7) return 0;
        const wchar_t c = extension[length];
        lowered[length] = c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    }
    lowered[length] = L'\0';
    for (const ExtensionEntry& entry : kExtensions) {
        if (std::wcscmp(entry.extension, lowered) == 0) return entry.code;
    }
    return 0;
}

const wchar_t* ZTImageFormatToExtension(int formatCode)
{
    if (formatCode < 1 || formatCode > 7) return nullptr;
    return kCodeExtensions[formatCode - 1];
}

int ZTMagickFormatFromName(const char* name)
{
    if (!name) return 0;
    for (const MagickNameEntry& entry : kMagickNames) {
        if (std::strcmp(entry.name, name) == 0) return entry.code;
    }
    return 0;
}

int ZTMagickPixelTypeOfMatte(bool matte) { return matte ? ZT_PIXEL_BGRA32 : ZT_PIXEL_BGR24; }

const char* ZTMagickPixelMapOfMatte(bool matte) { return matte ? "BGRA" : "BGR"; }

const char* ZTMagickPixelMapOfType(int type)
{
    if (type == ZT_PIXEL_BGRA32) return "BGRA";
    if (type == ZT_PIXEL_BGR24) return "BGR";
    return nullptr;
}

// ---- The MagickCore codec ----

ZT::Result ZTMagickDecodeBlob(_ZTImage& image, int formatCode, const char* data, int size)
{
    const ZT::Result result = DecodeBlob(image, formatCode, data, size);
    return result == ZT::ZT_NOTHING_DONE ? ZT::ZT_OK : result;
}

ZT::Result ZTMagickDecodeFile(_ZTImage& image, const wchar_t* path, int formatCode)
{
    if (!path) return ZT::ZT_E_INVALIDARG;
    uint8_t* block = nullptr;
    int size = 0;
    const ZT::Result read = ReadWholeFile(path, block, size);
    if (read.IsFailed()) return read;
    const ZT::Result result = DecodeBlob(image, formatCode, reinterpret_cast<const char*>(block), size);
    delete[] block;
    return result;
}

ZT::Result ZTMagickEncodeBlob(const _ZTImage& image, int formatCode, char** dataOut, int* sizeOut, int quality,
                              bool sortPalette)
{
    if (!dataOut || !sizeOut) return ZT::ZT_E_INVALIDARG;
    CMagickImage magick;
    const ZT::Result made = ZTImageToMagick(&image, magick.Out(), formatCode);
    if (made.IsFailed()) return made;
    if (sortPalette && formatCode == kFormatBmp) OrderPaletteByIntensity(magick.Get(), image);
    size_t length = 0;
    void* blob = ZT::internal::MagickEncode(magick.Get(), EncodeName(formatCode), quality, &length);
    if (!blob) return ZT::ZT_E_OUTOFMEMORY;
    *dataOut = static_cast<char*>(blob);
    *sizeOut = static_cast<int>(length);
    return ZT::ZT_OK;
}

void ZTMagickSetColorKey(_Image* image, const uint32_t* pixels)
{
    if (!image || !pixels) return;
    CMagickException exception;
    if (!exception.Get()) return;
    const uint32_t* source = pixels;
    for (ssize_t y = 0; y < static_cast<ssize_t>(image->rows); ++y) {
        PixelPacket* row = GetAuthenticPixels(image, 0, y, image->columns, 1, exception.Get());
        if (!row) break;
        for (size_t x = 0; x < image->columns; ++x) {
            if ((source[x] >> 24) != 0) continue;
            row[x].blue = CharToQuantum(0x79);
            row[x].green = CharToQuantum(0x78);
            row[x].red = CharToQuantum(0x77);
            row[x].opacity = OpaqueOpacity;
        }
        if (SyncAuthenticPixels(image, exception.Get()) == MagickFalse) break;
        source += image->columns;
    }
    image->colorspace = TransparentColorspace;
}

// ---- Loading and saving by code ----

ZT::Result ZTImageLoadFromMemory(_ZTImage& image, int formatCode, const char* data, int size)
{
    if (!data || size <= 0) return ZT::ZT_E_INVALIDARG;
    if (formatCode == kFormatHdr) return ZTImageLoadHdrMemory(image, formatCode, data, size);
    return ZTMagickDecodeBlob(image, formatCode, data, size);
}

ZT::Result ZTImageLoadFromFile(_ZTImage& image, const wchar_t* path, int* formatOut)
{
    if (!path) return ZT::ZT_E_INVALIDARG;
    const int code = FormatOfPath(path);
    if (code == 0) return ZT::ZT_E_INVALIDARG;
    if (formatOut) *formatOut = code;
    uint8_t* block = nullptr;
    int size = 0;
    const ZT::Result read = ReadWholeFile(path, block, size);
    if (read.IsFailed()) return read;
    const char* data = reinterpret_cast<const char*>(block);
    const ZT::Result result = code == kFormatHdr ? ZTImageLoadHdrMemory(image, code, data, size)
                                                 : ZTMagickDecodeBlob(image, code, data, size);
    delete[] block;
    // A failed decode leaves the caller's picture alone.
    if (result.IsSucceeded() && PathNamesPng(path)) WhitenTranslucentPixels(image);
    return result;
}

ZT::Result ZTImageLoadFromFileMagick(_ZTImage& image, const wchar_t* path, int* formatOut)
{
    if (!path) return ZT::ZT_E_INVALIDARG;
    const int code = FormatOfPath(path);
    if (code == 0) return ZT::ZT_E_INVALIDARG;
    if (formatOut) *formatOut = code;
    if (code == kFormatHdr) return ZT::ZT_E_UNSUPPORTED;
    return ZTMagickDecodeFile(image, path, code);
}

ZT::Result ZTImageSaveToMemory(const _ZTImage& image, int formatCode, char** dataOut, int* sizeOut, int quality,
                               bool sortPalette)
{
    if (!dataOut || !sizeOut) return ZT::ZT_E_INVALIDARG;
    if (formatCode == kFormatHdr) {
        ZT::CBuffer<char> buffer;
        const ZT::Result saved = SaveHdrToBuffer(image, buffer);
        if (saved.IsFailed()) return saved;
        const uint32_t count = buffer.GetCount();
        if (count > static_cast<uint32_t>(INT32_MAX)) return ZT::ZT_E_OUTOFMEMORY;
        char* block = new (std::nothrow) char[count];
        if (!block) return ZT::ZT_E_OUTOFMEMORY;
        std::memcpy(block, buffer.GetData(), count);
        *dataOut = block;
        *sizeOut = static_cast<int>(count);
        return ZT::ZT_OK;
    }
    _ZTImage temporary{};
    const _ZTImage* source = nullptr;
    ZT::Result result = ByteImageForSaving(image, temporary, source);
    if (result.IsSucceeded()) {
        result = formatCode == kFormatPng
                     ? ZTImageSavePngMemory(*source, dataOut, sizeOut, quality)
                     : ZTMagickEncodeBlob(*source, formatCode, dataOut, sizeOut, quality, sortPalette);
    }
    ZTImageDestroy(&temporary);
    return result;
}

ZT::Result ZTImageSaveToFile(const _ZTImage& image, const wchar_t* path, int quality, bool sortPalette)
{
    if (!path) return ZT::ZT_E_INVALIDARG;
    const int code = FormatOfPath(path);
    if (code == 0) return ZT::ZT_E_INVALIDARG;
    if (code == kFormatHdr) {
        ZT::CBuffer<char> buffer;
        const ZT::Result saved = SaveHdrToBuffer(image, buffer);
        if (saved.IsFailed()) return saved;
        return ZT::WriteFileData(std::wstring(path), buffer.GetData(), buffer.GetCount());
    }
    _ZTImage temporary{};
    const _ZTImage* source = nullptr;
    ZT::Result result = ByteImageForSaving(image, temporary, source);
    if (result.IsSucceeded()) {
        if (code == kFormatPng) {
            result = ZTImageSavePngFile(*source, path, quality);
        } else {
            char* blob = nullptr;
            int size = 0;
            result = ZTMagickEncodeBlob(*source, code, &blob, &size, quality, sortPalette);
            if (result.IsSucceeded()) {
                result = ZT::WriteFileData(std::wstring(path), blob, static_cast<uint32_t>(size));
                ZTImageFreeBlob(blob);
            }
        }
    }
    ZTImageDestroy(&temporary);
    return result;
}

ZT::Result ZTImageGetBlobSize(const _ZTImage& image, int formatCode, int* sizeOut)
{
    if (!sizeOut) return ZT::ZT_E_INVALIDARG;
    if (formatCode == kFormatHdr) return ZT::ZT_E_UNSUPPORTED;
    // MagickCore knows no size of an image that was never encoded: encode it.
    char* blob = nullptr;
    int size = 0;
    if (formatCode == kFormatPng) {
        const ZT::Result result = ZTImageSavePngMemory(image, &blob, &size);
        if (result.IsFailed()) return result;
        delete[] blob;
    } else {
        const ZT::Result result = ZTMagickEncodeBlob(image, formatCode, &blob, &size);
        if (result.IsFailed()) return result;
        ZTImageFreeBlob(blob);
    }
    *sizeOut = size;
    return ZT::ZT_OK;
}

ZT::Result ZTImageFreeBlob(void* block)
{
    if (block) RelinquishMagickMemory(block);
    return ZT::ZT_OK;
}

ZT::Result ZTImageMagickCleanup()
{
    ZT::internal::MagickEnd();
    return ZT::ZT_OK;
}
