// The zoom kit's BMP device: uncompressed 24-bit files, or rows in memory.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "ZTZoom.h"

namespace ZT::platform {

namespace {

// Keeps a whole 24-bit picture in memory as rows with the top row first, and moves data between
// those rows and a BMP file. Opening for reading loads and checks the file at once, then closes
// it, so later row reads only copy memory. Opening for writing creates the file, but its contents
// are written by the close procedure; in between, setWindow must size the pixel buffer before rows
// are delivered, since row writes without a buffer are dropped. The procedures share one
// ZoomBmpState, reached through the picture's data pointer, and its mode decides which calls take
// effect.
constexpr uint16_t kBmpSignature = 0x4D42;  // "BM" read little-endian
constexpr uint32_t kBmpInfoSize = 40;

void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v)
{
    // Taking bytes by shifts keeps the file little-endian on any host: 40 becomes 28 00 00 00 in
    // hex.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t GetU32(const uint8_t* p)
{
    // Each byte is widened before shifting, because a top byte of 128 or more shifted by 24 would
    // not fit a signed int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

ZoomBmpState* State(const ZoomPicture* pic) { return static_cast<ZoomBmpState*>(pic->data); }

// Rows lent by a caller (ownsPixels false) are only forgotten, not freed. The flag then returns to
// true because the next buffer will come from AllocatePixels.
void ReleasePixels(ZoomBmpState& s)
{
    if (s.ownsPixels) delete[] s.pixels;
    s.pixels = nullptr;
    s.ownsPixels = true;
}

// Needs stride and height set beforehand. The old buffer goes first, so its rows are lost even if
// the new allocation fails. A zero-sized picture succeeds with pixels left null.
bool AllocatePixels(ZoomBmpState& s)
{
    ReleasePixels(s);
    const size_t n = static_cast<size_t>(s.stride) * static_cast<size_t>(s.height);
    if (n == 0) return true;
    // The trailing () zeroes the buffer, so pixels no row write reaches, and the padding at row
    // ends, go to the file as zeros.
    s.pixels = new (std::nothrow) uint8_t[n]();
    return s.pixels != nullptr;
}

void WriteFile(ZoomBmpState& s)
{
    ZoomBmpFillHeaders(s);
    uint8_t header[kZoomBmpHeaderBytes];
    ZoomBmpFormatHeaders(s.fileHeader, s.infoHeader, header);
    if (std::fwrite(header, 1, sizeof header, s.file) != sizeof header) return;
    // Rows in the order the zoom delivered them, top row first.
    for (int32_t y = 0; y < s.height && s.pixels; ++y) {
        if (std::fwrite(s.pixels + static_cast<size_t>(y) * s.stride, 1, s.stride, s.file) !=
            static_cast<size_t>(s.stride)) {
            return;
        }
    }
}

void BmpClose(ZoomPicture* pic)
{
    ZoomBmpState* s = State(pic);
    if (!s) return;
    if (s->file) {
        // The file is written only now, so this must come before both the fclose and the release
        // of the rows.
        if (s->mode == 0) WriteFile(*s);
        std::fclose(s->file);
    }
    ReleasePixels(*s);
    delete s;
    // With data null, a second close returns at the top instead of freeing the state twice.
    pic->data = nullptr;
}

void BmpSetChannelCount(ZoomPicture* pic, int count)
{
    // The device serves 3-byte pixels only; a picture that has none yet
    // takes the count, one with pixels keeps its own.
    ZoomBmpState* s = State(pic);
    if (count == 3 && !s->pixels) s->bytesPerPixel = 3;
}

int BmpGetChannelCount(const ZoomPicture* pic)
{
    const ZoomBmpState* s = State(pic);
    return s->bytesPerPixel > 0 ? s->bytesPerPixel : kZoomUndefined;
}

void BmpSetWindow(ZoomPicture* pic, int x0, int y0, int nx, int ny)
{
    ZoomBmpState* s = State(pic);
    if (s->mode != 0 || x0 < 0 || y0 < 0 || nx < 1 || ny < 1) return;
    // The picture is made to reach from column 0 and row 0 to the window's far edge, so the zoom's
    // absolute coordinates index it directly. A window at x0 = 10 with nx = 100 gives a width of
    // 110, and columns 0 to 9 stay zero.
    const int64_t w = int64_t{x0} + nx, h = int64_t{y0} + ny;
    if (w > kZoomBmpMaxSide || h > kZoomBmpMaxSide) return;
    // Setting the same size again keeps the rows already delivered; a different size starts over
    // with a zeroed buffer.
    if (s->pixels && w == s->width && h == s->height) return;
    s->bytesPerPixel = 3;
    s->width = static_cast<int32_t>(w);
    s->height = static_cast<int32_t>(h);
    s->stride = ZoomBmpStride(s->width, 3);
    // After a failed allocation pixels is null and the size is zero, so ClipRow turns away later
    // row calls.
    if (!AllocatePixels(*s)) s->width = s->height = s->stride = 0;
}

void BmpGetWindow(const ZoomPicture* pic, int* x0, int* y0, int* nx, int* ny)
{
    const ZoomBmpState* s = State(pic);
    if (s->mode == 1) {
        *x0 = 0;
        *y0 = 0;
        *nx = s->width;
        *ny = s->height;
    } else {
        *x0 = *y0 = *nx = *ny = kZoomUndefined;
    }
}

// The part [x0, x0 + n) of a row that lies inside the picture, as offsets.
bool ClipRow(const ZoomBmpState* s, int y, int x0, int n, int& from, int& to)
{
    if (!s->pixels || s->bytesPerPixel != 3 || y < 0 || y >= s->height || n <= 0) return false;
    // With width 5, x0 = -2 and n = 10, from is 2 and to is min(10, 7) = 7: the caller's pixels 2
    // to 6 map to columns 0 to 4. The 64-bit subtraction keeps a far negative x0 from overflowing.
    from = x0 < 0 ? -x0 : 0;
    to = static_cast<int>(std::min<int64_t>(n, int64_t{s->width} - x0));
    return from < to;
}

void BmpReadRowBytes(ZoomPicture* pic, int y, int x0, int n, uint8_t* pixels)
{
    const ZoomBmpState* s = State(pic);
    // Clearing first means the caller gets n defined pixels even when the row, or part of it, lies
    // outside the picture.
    if (n > 0) std::memset(pixels, 0, static_cast<size_t>(n) * 3);
    int from = 0, to = 0;
    if (!ClipRow(s, y, x0, n, from, to)) return;
    const uint8_t* row = s->pixels + static_cast<size_t>(y) * s->stride;
    std::memcpy(pixels + static_cast<size_t>(from) * 3, row + (static_cast<size_t>(x0) + from) * 3,
                static_cast<size_t>(to - from) * 3);
}

void BmpWriteRowBytes(ZoomPicture* pic, int y, int x0, int n, const uint8_t* pixels)
{
    ZoomBmpState* s = State(pic);
    int from = 0, to = 0;
    if (s->mode != 0 || !ClipRow(s, y, x0, n, from, to)) return;
    uint8_t* row = s->pixels + static_cast<size_t>(y) * s->stride;
    std::memcpy(row + (static_cast<size_t>(x0) + from) * 3, pixels + static_cast<size_t>(from) * 3,
                static_cast<size_t>(to - from) * 3);
}

int BmpNextPicture(ZoomPicture*) { return 0; }

// Reads and checks a whole file; the state then holds its rows top row first.
bool ReadFile(std::FILE* f, ZoomBmpState& s)
{
    uint8_t header[kZoomBmpHeaderBytes];
    if (std::fread(header, 1, sizeof header, f) != sizeof header) return false;
    ZoomBmpParseHeaders(header, s.fileHeader, s.infoHeader);
    const ZoomBmpInfoHeader& ih = s.infoHeader;
    // A longer info header is accepted, since its extra fields are passed over by seeking to
    // offBits later.
    if (s.fileHeader.type != kBmpSignature || ih.size < kBmpInfoSize || ih.planes != 1 || ih.bitCount != 24 ||
        ih.compression != 0) {
        return false;
    }
    // The range check must precede the negation below: the lowest int32 has no positive
    // counterpart.
    if (ih.width < 1 || ih.width > kZoomBmpMaxSide || ih.height == 0 || ih.height < -kZoomBmpMaxSide ||
        ih.height > kZoomBmpMaxSide) {
        return false;
    }
    const int32_t h = ih.height < 0 ? -ih.height : ih.height;
    if (int64_t{ih.width} * h > kZoomBmpMaxPixels) return false;
    if (s.fileHeader.offBits < 14u + ih.size) return false;
    // The rows must all be there before room is made for them: a few bytes
    // of header may declare hundreds of megabytes.
    const int64_t rowsBytes = int64_t{ZoomBmpStride(ih.width, 3)} * h;
    if (std::fseek(f, 0, SEEK_END) != 0) return false;
    const long fileBytes = std::ftell(f);
    // The subtraction is done in 64 bits, so an offset beyond the end of the file gives a negative
    // number and is refused. Padding of the last row counts as required; extra bytes after the
    // rows are allowed.
    if (fileBytes < 0 || int64_t{fileBytes} - s.fileHeader.offBits < rowsBytes) return false;
    if (std::fseek(f, static_cast<long>(s.fileHeader.offBits), SEEK_SET) != 0) return false;
    s.width = ih.width;
    s.height = h;
    s.bytesPerPixel = 3;
    s.stride = ZoomBmpStride(s.width, 3);
    // From here on a failure may leave a buffer in the state, which ZoomOpenPicture frees.
    if (!AllocatePixels(s)) return false;
    const bool bottomUp = ih.height > 0;
    for (int32_t i = 0; i < h; ++i) {
        // For a bottom-up file of 3 rows, file rows 0, 1, 2 land in memory rows 2, 1, 0.
        const int32_t y = bottomUp ? h - 1 - i : i;
        if (std::fread(s.pixels + static_cast<size_t>(y) * s.stride, 1, s.stride, f) !=
            static_cast<size_t>(s.stride)) {
            return false;
        }
    }
    return true;
}

bool HasBmpExtension(const char* path)
{
    const size_t n = std::strlen(path);
    if (n < 4) return false;
    const char* e = path + n - 4;
    // Setting bit 0x20 maps an ASCII capital to its small letter, so "B" and "b" compare equal.
    return e[0] == '.' && (e[1] | 0x20) == 'b' && (e[2] | 0x20) == 'm' && (e[3] | 0x20) == 'p';
}

}  // namespace

// The two RGBA entries are null, so pictures of this device can be zoomed only as byte rows.
const ZoomPictureProcs kZoomBmpProcs = {
    BmpClose,          BmpSetChannelCount, BmpGetChannelCount, BmpSetWindow,
    BmpGetWindow,      nullptr,            nullptr,            BmpReadRowBytes,
    BmpWriteRowBytes,  BmpNextPicture,
};

int32_t ZoomBmpStride(int32_t width, int32_t bytesPerPixel)
{
    if (width < 0 || bytesPerPixel < 0) return -1;
    // Adding 3 and clearing the low two bits rounds up: 5 pixels of 3 bytes make 15, stored as 16,
    // while 4 pixels make 12 and stay 12.
    const int64_t s = (int64_t{width} * bytesPerPixel + 3) & ~int64_t{3};
    return s > INT32_MAX ? -1 : static_cast<int32_t>(s);
}

void ZoomBmpFillHeaders(ZoomBmpState& s)
{
    s.stride = ZoomBmpStride(s.width, s.bytesPerPixel);
    // For the largest picture BmpSetWindow accepts, this is 98304 * 32768 = 3221225472, which
    // still fits 32 bits with the header added.
    const uint32_t image = static_cast<uint32_t>(s.stride) * static_cast<uint32_t>(s.height);
    s.fileHeader = ZoomBmpFileHeader{kBmpSignature, kZoomBmpHeaderBytes + image, 0, 0, kZoomBmpHeaderBytes};
    s.infoHeader = ZoomBmpInfoHeader{};
    s.infoHeader.size = kBmpInfoSize;
    s.infoHeader.width = s.width;
    s.infoHeader.height = s.height;
    s.infoHeader.planes = 1;
    s.infoHeader.bitCount = static_cast<uint16_t>(8 * s.bytesPerPixel);
    s.infoHeader.compression = 0;
    s.infoHeader.sizeImage = image;
}

// Fields go to fixed offsets one by one, so the bytes do not depend on struct layout. Negative
// numbers pass through uint32_t and are restored by ZoomBmpParseHeaders.
void ZoomBmpFormatHeaders(const ZoomBmpFileHeader& fh, const ZoomBmpInfoHeader& ih,
                          uint8_t bytes[kZoomBmpHeaderBytes])
{
    PutU16(bytes + 0, fh.type);
    PutU32(bytes + 2, fh.size);
    PutU16(bytes + 6, fh.reserved1);
    PutU16(bytes + 8, fh.reserved2);
    PutU32(bytes + 10, fh.offBits);
    uint8_t* p = bytes + 14;
    PutU32(p + 0, ih.size);
    PutU32(p + 4, static_cast<uint32_t>(ih.width));
    PutU32(p + 8, static_cast<uint32_t>(ih.height));
    PutU16(p + 12, ih.planes);
    PutU16(p + 14, ih.bitCount);
    PutU32(p + 16, ih.compression);
    PutU32(p + 20, ih.sizeImage);
    PutU32(p + 24, static_cast<uint32_t>(ih.xPelsPerMeter));
    PutU32(p + 28, static_cast<uint32_t>(ih.yPelsPerMeter));
    PutU32(p + 32, ih.clrUsed);
    PutU32(p + 36, ih.clrImportant);
}

void ZoomBmpParseHeaders(const uint8_t bytes[kZoomBmpHeaderBytes], ZoomBmpFileHeader& fh, ZoomBmpInfoHeader& ih)
{
    fh.type = GetU16(bytes + 0);
    fh.size = GetU32(bytes + 2);
    fh.reserved1 = GetU16(bytes + 6);
    fh.reserved2 = GetU16(bytes + 8);
    fh.offBits = GetU32(bytes + 10);
    const uint8_t* p = bytes + 14;
    ih.size = GetU32(p + 0);
    ih.width = static_cast<int32_t>(GetU32(p + 4));
    ih.height = static_cast<int32_t>(GetU32(p + 8));
    ih.planes = GetU16(p + 12);
    ih.bitCount = GetU16(p + 14);
    ih.compression = GetU32(p + 16);
    ih.sizeImage = GetU32(p + 20);
    ih.xPelsPerMeter = static_cast<int32_t>(GetU32(p + 24));
    ih.yPelsPerMeter = static_cast<int32_t>(GetU32(p + 28));
    ih.clrUsed = GetU32(p + 32);
    ih.clrImportant = GetU32(p + 36);
}

ZoomPicture* ZoomOpenPicture(const char* path, const char* mode)
{
    // Name and mode are checked before fopen, because "wb" empties an existing file as soon as it
    // is opened.
    if (!path || !mode || !HasBmpExtension(path)) return nullptr;
    const bool reading = std::strcmp(mode, "rb") == 0;
    if (!reading && std::strcmp(mode, "wb") != 0) return nullptr;
    ZoomBmpState* s = new (std::nothrow) ZoomBmpState;
    if (!s) return nullptr;
    s->mode = reading ? 1 : 0;
    std::FILE* f = std::fopen(path, mode);
    if (!f) {
        delete s;
        return nullptr;
    }
    if (reading) {
        const bool ok = ReadFile(f, *s);
        // All rows are in memory by now. The state's file pointer stays null for a picture being
        // read, so BmpClose has nothing to write or close.
        std::fclose(f);
        if (!ok) {
            delete[] s->pixels;
            delete s;
            return nullptr;
        }
    } else {
        s->file = f;
    }
    ZoomPicture* pic = new (std::nothrow) ZoomPicture{kZoomBmpDeviceName, &kZoomBmpProcs, s};
    if (!pic) {
        if (s->file) std::fclose(s->file);
        delete[] s->pixels;
        delete s;
    }
    return pic;
}

}  // namespace ZT::platform
