/*
 * Presents contiguous pixel buffers and BMP files to the zoom kit as pictures and has it resize
 * them with a triangle filter. A picture pairs a table of procedures with a data record: float
 * pixels use the device defined here, 3-byte pixels the kit's BMP device. Records either own
 * zeroed pixels or borrow the caller's buffer, and closing a float picture frees only owned ones.
 * Buffer and file resizes both run through one loop that sets the channel count, reads the source
 * window and calls the kit; BGRA pixels go to the kit directly, without pictures. A file resize
 * ends with a second pass that reverses the stored rows, which needs both pictures closed first.
 */
#include "ZTZoomAdapter.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

using ZT::platform::kZoomUndefined;
using ZT::platform::ZoomPicture;

constexpr char kFloatDeviceName[] = "float";
constexpr int kFloatBytes = 12;
constexpr int kBmpBytes = 3;
// Memory pictures are bounded as image records are: one signed 32-bit count.
constexpr int64_t kMaxPictureBytes = INT32_MAX;

// The cast is unchecked, so this is valid only for a picture whose procedure table is kFloatProcs.
ZTFloatPic* Float(const ZoomPicture* pic) { return static_cast<ZTFloatPic*>(pic->data); }

// Counts floats, not pixels or bytes: a 4 x 2 picture gives 24. The sides are widened before the
// multiplication so that it is not done in int.
size_t FloatCount(const ZTFloatPic& f) { return static_cast<size_t>(f.width) * static_cast<size_t>(f.height) * 3; }

// ---------------------------------------------------------------- float device

void FloatClose(ZoomPicture* pic)
{
    ZTFloatPic* f = Float(pic);
    if (!f) return;
    // Borrowed pixels stay with the caller; only the record is deleted then.
    if (f->ownsPixels) delete[] f->pixels;
    delete f;
    pic->data = nullptr;
}

// The count is in bytes per pixel. Any value is stored, but the row procedures do nothing unless
// it is 12.
void FloatSetChannelCount(ZoomPicture* pic, int count) { Float(pic)->channelCount = count; }

int FloatGetChannelCount(const ZoomPicture* pic) { return Float(pic)->channelCount; }

// Sizes an output picture to reach the far edge of the window, origin included: x0 2 with nx 10
// gives a width of 12. A refused window leaves the picture as it was, and no error is reported.
void FloatSetWindow(ZoomPicture* pic, int x0, int y0, int nx, int ny)
{
    ZTFloatPic* f = Float(pic);
    if (f->mode != 0 || x0 < 0 || y0 < 0 || nx < 1 || ny < 1) return;
    const int64_t w = int64_t{x0} + nx, h = int64_t{y0} + ny;
    // An unchanged size keeps the current array, so a picture that borrows the caller's buffer
    // goes on writing into that buffer.
    if (w == f->width && h == f->height) return;
    // A window of another size than the pixels opened with gets pixels of its
    // own size, so rows written to it stay inside them.
    if (w * h * kFloatBytes > kMaxPictureBytes) return;
    // The new array is made before the old one is released, so a failed allocation leaves a usable
    // picture. It starts zeroed; earlier pixels are not carried over.
    float* pixels = new (std::nothrow) float[static_cast<size_t>(w * h * 3)]();
    if (!pixels) return;
    if (f->ownsPixels) delete[] f->pixels;
    f->pixels = pixels;
    f->ownsPixels = true;
    f->width = static_cast<int>(w);
    f->height = static_cast<int>(h);
}

void FloatGetWindow(const ZoomPicture* pic, int* x0, int* y0, int* nx, int* ny)
{
    const ZTFloatPic* f = Float(pic);
    // Only an input picture has a window to report. An output picture answers undefined, which
    // ZoomAll treats as failure when it meets it in a source.
    if (f->mode == 1) {
        *x0 = 0;
        *y0 = 0;
        *nx = f->width;
        *ny = f->height;
    } else {
        *x0 = *y0 = *nx = *ny = kZoomUndefined;
    }
}

// Output pictures only: the whole row is cleared, then the n pixels from x0
// are stored without their alpha.
void FloatWriteRow(ZoomPicture* pic, int y, int x0, int n, const float* rgba)
{
    ZTFloatPic* f = Float(pic);
    if (f->mode != 0 || f->channelCount != kFloatBytes || !f->pixels || y < 0 || y >= f->height) return;
    float* row = f->pixels + static_cast<size_t>(y) * f->width * 3;
    // Pixels outside x0 to x0 + n - 1 end up black, and a second write to the same row replaces
    // the first entirely.
    std::memset(row, 0, static_cast<size_t>(f->width) * kFloatBytes);
    for (int i = 0; i < n; ++i) {
        // The sum is 64-bit, so an x0 near the int limits cannot wrap round into the picture.
        const int64_t x = int64_t{x0} + i;
        if (x < 0 || x >= f->width) continue;
        // Four floats are read per pixel but three are stored, hence the different steps: pixel 2
        // comes from rgba[8] to rgba[10] and, with x0 0, goes to row[6] to row[8].
        row[3 * x + 0] = rgba[4 * i + 0];
        row[3 * x + 1] = rgba[4 * i + 1];
        row[3 * x + 2] = rgba[4 * i + 2];
    }
}

// Input pictures only: n pixels from x0 as R, G, B, 1; pixels outside the
// picture read as zero.
void FloatReadRow(ZoomPicture* pic, int y, int x0, int n, float* rgba)
{
    const ZTFloatPic* f = Float(pic);
    if (f->mode != 1 || f->channelCount != kFloatBytes || !f->pixels) return;
    // A y outside the picture gives a null row, which the loop below turns into n zero pixels, so
    // the caller's buffer is filled either way.
    const float* row = (y >= 0 && y < f->height) ? f->pixels + static_cast<size_t>(y) * f->width * 3 : nullptr;
    for (int i = 0; i < n; ++i) {
        const int64_t x = int64_t{x0} + i;
        if (!row || x < 0 || x >= f->width) {
            // Alpha is zero here too, unlike the 1 given to pixels inside the picture.
            rgba[4 * i + 0] = rgba[4 * i + 1] = rgba[4 * i + 2] = rgba[4 * i + 3] = 0.0f;
            continue;
        }
        rgba[4 * i + 0] = row[3 * x + 0];
        rgba[4 * i + 1] = row[3 * x + 1];
        rgba[4 * i + 2] = row[3 * x + 2];
        rgba[4 * i + 3] = 1.0f;
    }
}

// A float picture holds a single image; returning 0 ends ZoomAll's loop after one round.
int FloatNextPicture(ZoomPicture*) { return 0; }

// The entries are positional and must follow the field order of ZoomPictureProcs. The table's
// address also identifies the device, so there must be just this one instance.
const ZT::platform::ZoomPictureProcs kFloatProcs = {
    FloatClose,     FloatSetChannelCount, FloatGetChannelCount, FloatSetWindow, FloatGetWindow,
    FloatReadRow,   FloatWriteRow,        nullptr,              nullptr,        FloatNextPicture,
};

// Compares the table's address rather than the device name. ZTMemPicRead relies on this before it
// casts the picture's data.
bool IsFloatPicture(const ZoomPicture* pic) { return pic->procs == &kFloatProcs; }
bool IsBmpPicture(const ZoomPicture* pic) { return pic->procs == &ZT::platform::kZoomBmpProcs; }

// A negative height asks for a zeroed picture of |height| rows, with nothing copied even when
// pixels is given. ZTMemPicOpen has already refused INT32_MIN, which could not be negated.
ZoomPicture* OpenFloat(int mode, int width, int height, const void* pixels)
{
    ZTFloatPic* f =
        new (std::nothrow) ZTFloatPic{mode, width, height < 0 ? -height : height, kFloatBytes, nullptr, true};
    if (!f) return nullptr;
    f->pixels = new (std::nothrow) float[FloatCount(*f)]();
    ZoomPicture* pic = f->pixels ? new (std::nothrow) ZoomPicture{kFloatDeviceName, &kFloatProcs, f} : nullptr;
    // Reached when either the pixels or the picture could not be allocated; delete[] accepts the
    // null pointer of the first case.
    if (!pic) {
        delete[] f->pixels;
        delete f;
        return nullptr;
    }
    if (height > 0 && pixels) std::memcpy(f->pixels, pixels, FloatCount(*f) * sizeof(float));
    return pic;
}

ZoomPicture* OpenBmp(int mode, int width, int height, const void* pixels)
{
    ZTBmpMemPic* s = new (std::nothrow) ZTBmpMemPic;
    if (!s) return nullptr;
    s->width = width;
    s->height = height < 0 ? -height : height;
    s->bytesPerPixel = kBmpBytes;
    s->mode = mode;
    // The size, pixel bytes and mode are set before this call, and the stride used below is read
    // only after it.
    ZT::platform::ZoomBmpFillHeaders(*s);
    // The total includes row padding: 5 pixels make 15 bytes, padded to a stride of 16, so 3 rows
    // take 48 bytes.
    const int64_t total = int64_t{s->stride} * s->height;
    s->pixels = (s->stride > 0 && total <= kMaxPictureBytes) ? new (std::nothrow) uint8_t[total]() : nullptr;
    ZoomPicture* pic =
        s->pixels ? new (std::nothrow) ZoomPicture{ZT::platform::kZoomBmpDeviceName, &ZT::platform::kZoomBmpProcs, s}
                  : nullptr;
    if (!pic) {
        delete[] s->pixels;
        delete s;
        return nullptr;
    }
    if (height > 0 && pixels) {
        // Source rows are packed while the picture's are padded, so each row is copied separately;
        // at width 5 the source advances 15 bytes and the picture 16.
        const size_t rowBytes = static_cast<size_t>(width) * kBmpBytes;
        for (int y = 0; y < s->height; ++y) {
            std::memcpy(s->pixels + static_cast<size_t>(y) * s->stride, static_cast<const uint8_t*>(pixels) + y * rowBytes,
                        rowBytes);
        }
    }
    return pic;
}

// A picture over the caller's contiguous rows themselves (no copy): the
// float device, or the BMP device with rows of exactly width x 3 bytes.
ZoomPicture* OpenView(int mode, int bytesPerPixel, int width, int height, void* pixels)
{
    ZoomPicture* pic = new (std::nothrow) ZoomPicture;
    if (!pic) return nullptr;
    if (bytesPerPixel == kFloatBytes) {
        pic->data = new (std::nothrow) ZTFloatPic{mode, width, height, kFloatBytes, static_cast<float*>(pixels), false};
        pic->deviceName = kFloatDeviceName;
        pic->procs = &kFloatProcs;
    } else {
        ZTBmpMemPic* s = new (std::nothrow) ZTBmpMemPic;
        if (s) {
            s->width = width;
            s->height = height;
            s->bytesPerPixel = kBmpBytes;
            s->mode = mode;
            ZT::platform::ZoomBmpFillHeaders(*s);
            // Replaces the padded stride, and so must come after the header call. At width 5 the
            // caller's rows are 15 bytes apart; a stride of 16 would shift each row further and
            // run past the buffer.
            s->stride = width * kBmpBytes;
            s->pixels = static_cast<uint8_t*>(pixels);
            s->ownsPixels = false;
        }
        pic->data = s;
        pic->deviceName = ZT::platform::kZoomBmpDeviceName;
        pic->procs = &ZT::platform::kZoomBmpProcs;
    }
    // Both branches may leave the data null after a failed allocation; the picture is then dropped
    // here and the caller's pixels are not touched.
    if (!pic->data) {
        delete pic;
        return nullptr;
    }
    return pic;
}

// Zooms every picture of src onto the destination window (0, 0) to
// (dstWidth - 1, dstHeight - 1) with the triangle filter in x and y.
bool ZoomAll(ZoomPicture* src, ZoomPicture* dst, int channelCount, int dstWidth, int dstHeight, bool keepAspect)
{
    ZT::platform::ZoomKernel kernel;
    // Filters that ask for a window get blackman; triangle does not ask.
    if (!ZT::platform::ZoomMakeKernel("triangle", "blackman", kernel)) return false;
    const ZT::platform::ZoomOptions options{true, true};
    do {
        // The count is bytes per pixel, 3 or 12. A float destination ignores rows written under
        // another count.
        dst->procs->setChannelCount(dst, channelCount);
        int x0 = 0, y0 = 0, nx = 0, ny = 0;
        src->procs->getWindow(src, &x0, &y0, &nx, &ny);
        if (nx == kZoomUndefined || ny == kZoomUndefined) return false;
        // Kit windows include their last pixel, hence the - 1: a source 100 wide from x0 0 spans 0
        // to 99.
        const ZT::platform::ZoomWindow srcWindow{x0, y0, x0 + nx - 1, y0 + ny - 1};
        ZT::platform::ZoomWindow dstWindow{0, 0, dstWidth - 1, dstHeight - 1};
        if (!ZT::platform::ZoomPictures(src, srcWindow, dst, dstWindow, kernel, kernel, keepAspect, options)) {
            return false;
        }
    } while (src->procs->nextPicture(src) && dst->procs->nextPicture(dst));
    return true;
}

bool ReadWhole(const char* path, std::vector<uint8_t>& data)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    bool ok = true;
    uint8_t buffer[1 << 16];
    size_t n;
    try {
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.insert(data.end(), buffer, buffer + n);
    } catch (const std::bad_alloc&) {
        // The exception is turned into a result so that the file is still closed below.
        ok = false;
    }
    // fread gives 0 both at the end of the file and on an error; only ferror tells a complete read
    // from a broken one.
    ok = ok && !std::ferror(f);
    std::fclose(f);
    return ok;
}

// The kit writes rows top row first under a bottom-up header; storing them in
// reverse order gives the file other programs read upright. The written
// header is trusted only as far as the rows it promises are in the file.
bool ReverseStoredRows(const char* path)
{
    std::vector<uint8_t> file;
    if (!ReadWhole(path, file) || file.size() < ZT::platform::kZoomBmpHeaderBytes) return false;
    ZT::platform::ZoomBmpFileHeader fh{};
    ZT::platform::ZoomBmpInfoHeader ih{};
    ZT::platform::ZoomBmpParseHeaders(file.data(), fh, ih);
    const int32_t stride = ZT::platform::ZoomBmpStride(ih.width, kBmpBytes);
    if (ih.width < 1 || ih.height < 1 || stride < 1) return false;
    // Computed in 64 bits from the header's own numbers. A 5 x 3 picture has a stride of 16 and
    // needs 48 bytes after the header; a shorter file is refused before any row is addressed.
    const uint64_t rowsEnd = ZT::platform::kZoomBmpHeaderBytes + uint64_t{static_cast<uint32_t>(stride)} * ih.height;
    if (rowsEnd > file.size()) return false;
    // Opening for writing empties the file, so its contents must already be in memory and checked.
    // A failure from here on leaves it incomplete, and ZTZoomBmpFile removes it.
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(file.data(), 1, ZT::platform::kZoomBmpHeaderBytes, f) == ZT::platform::kZoomBmpHeaderBytes;
    for (int32_t y = ih.height - 1; ok && y >= 0; --y) {
        const uint8_t* row = file.data() + ZT::platform::kZoomBmpHeaderBytes + static_cast<size_t>(y) * stride;
        ok = std::fwrite(row, 1, static_cast<size_t>(stride), f) == static_cast<size_t>(stride);
    }
    // fclose comes first in the expression so that it runs even after a failed write; its result
    // counts because buffered bytes may be written only then.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

ZoomPicture* ZTMemPicOpen(int mode, int bytesPerPixel, int width, int height, const void* pixels)
{
    // INT32_MIN is refused because its absolute value does not fit the int height of the records.
    if (width < 1 || height == INT32_MIN) return nullptr;
    const int64_t rows = height < 0 ? -int64_t{height} : height;
    if (int64_t{width} * rows * bytesPerPixel > kMaxPictureBytes) return nullptr;
    if (bytesPerPixel == kFloatBytes) return OpenFloat(mode, width, height, pixels);
    // The kit's BMP device reads and writes 3-byte pixels only.
    if (bytesPerPixel == kBmpBytes) return OpenBmp(mode, width, height, pixels);
    return nullptr;
}

int ZTMemPicRead(ZoomPicture* pic, void* pixels, int width, int height, int bytesPerPixel)
{
    if (!pic || !pic->data || !pixels || width < 0 || height < 0) return 0;
    auto* out = static_cast<uint8_t*>(pixels);
    if (IsFloatPicture(pic) && bytesPerPixel == kFloatBytes) {
        const ZTFloatPic* f = Float(pic);
        if (!f->pixels || width > f->width || height > f->height) return 0;
        const size_t rowBytes = static_cast<size_t>(width) * kFloatBytes;
        // This step counts floats, whereas rowBytes counts bytes. Reading 3 pixels per row from a
        // picture 5 wide copies 36 bytes and advances 15 floats. A smaller request therefore takes
        // the top-left part.
        const size_t picRow = static_cast<size_t>(f->width) * 3;
        for (int y = 0; y < height; ++y) std::memcpy(out + y * rowBytes, f->pixels + y * picRow, rowBytes);
        return 1;
    }
    if (IsBmpPicture(pic) && bytesPerPixel == kBmpBytes) {
        const ZTBmpMemPic* s = static_cast<const ZTBmpMemPic*>(pic->data);
        if (!s->pixels || width > s->width || height > s->height) return 0;
        const size_t rowBytes = static_cast<size_t>(width) * kBmpBytes;
        for (int y = 0; y < height; ++y) {
            std::memcpy(out + y * rowBytes, s->pixels + static_cast<size_t>(y) * s->stride, rowBytes);
        }
        return 1;
    }
    return 0;
}

void ZTMemPicClose(ZoomPicture* pic) { ZT::platform::ZoomClosePicture(pic); }

int ZTZoomPixels(const void* src, int srcWidth, int srcHeight, int bytesPerPixel, int dstWidth, int dstHeight,
                 void* dst)
{
    if (!src || !dst) return 0;
    if (bytesPerPixel != kBmpBytes && bytesPerPixel != kFloatBytes) return 0;
    if (srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1) return 0;
    const int64_t srcBytes = int64_t{srcWidth} * srcHeight * bytesPerPixel;
    const int64_t dstBytes = int64_t{dstWidth} * dstHeight * bytesPerPixel;
    if (srcBytes > kMaxPictureBytes || dstBytes > kMaxPictureBytes) return 0;
    // Rows are read while others are written: the buffers must be apart.
    const auto s = reinterpret_cast<uintptr_t>(src), d = reinterpret_cast<uintptr_t>(dst);
    // Tests two half-open byte ranges, so buffers that merely touch are accepted: 300 bytes at
    // 1000 and a destination at 1300 do not overlap.
    if (s < d + static_cast<uintptr_t>(dstBytes) && d < s + static_cast<uintptr_t>(srcBytes)) return 0;
    // The kit's pictures borrow the two buffers: a memory picture would copy
    // the source in and the result out, twice the image's bytes for nothing.
    ZoomPicture* in = OpenView(1, bytesPerPixel, srcWidth, srcHeight, const_cast<void*>(src));
    // Mode 0 makes this the output. It is not opened when the source view failed, and the null
    // then skips the zoom.
    ZoomPicture* out = in ? OpenView(0, bytesPerPixel, dstWidth, dstHeight, dst) : nullptr;
    const int done = out && ZoomAll(in, out, bytesPerPixel, dstWidth, dstHeight, false) ? 1 : 0;
    ZTMemPicClose(in);
    ZTMemPicClose(out);
    return done;
}

// Goes round the pictures because the float device here drops alpha on writing and reads it as 1.
// Both strides are width x 4, as the buffers have no padding.
int ZTZoomBgraPixels(const void* src, int srcWidth, int srcHeight, int dstWidth, int dstHeight, void* dst)
{
    if (!src || !dst || srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1) return 0;
    constexpr int kBgraBytes = 4;
    if (int64_t{srcWidth} * srcHeight * kBgraBytes > kMaxPictureBytes ||
        int64_t{dstWidth} * dstHeight * kBgraBytes > kMaxPictureBytes) {
        return 0;
    }
    ZT::platform::ZoomKernel kernel;
    if (!ZT::platform::ZoomMakeKernel("triangle", "blackman", kernel)) return 0;
    const ZT::platform::ZoomOptions options{true, true};
    return ZT::platform::ZoomBgraPixels(static_cast<const uint8_t*>(src), srcWidth, srcHeight,
                                        static_cast<size_t>(srcWidth) * kBgraBytes, static_cast<uint8_t*>(dst),
                                        dstWidth, dstHeight, static_cast<size_t>(dstWidth) * kBgraBytes, kernel,
                                        kernel, options)
               ? 1
               : 0;
}

int ZTZoomBmpFile(const char* srcPath, const char* dstPath, int width, int height)
{
    if (!srcPath || !dstPath || std::strcmp(srcPath, dstPath) == 0 || width < 1 || height < 1) return 0;
    ZoomPicture* src = ZT::platform::ZoomOpenPicture(srcPath, "rb");
    if (!src) return 0;
    // The destination is opened only once the source has opened, so an unreadable source does not
    // empty an existing destination file.
    ZoomPicture* dst = ZT::platform::ZoomOpenPicture(dstPath, "wb");
    if (!dst) {
        ZT::platform::ZoomClosePicture(src);
        return 0;
    }
    int channels = src->procs->getChannelCount(src);
    // A source that does not state its channel count is taken as 3 bytes per pixel.
    if (channels == kZoomUndefined) channels = kBmpBytes;
    const bool zoomed = ZoomAll(src, dst, channels, width, height, true);
    // Both pictures are closed before the rows are reversed, since ReverseStoredRows reopens the
    // destination by its path and needs everything written to be in the file.
    ZT::platform::ZoomClosePicture(src);
    ZT::platform::ZoomClosePicture(dst);
    // Rows are reversed only after a successful zoom. A failure of either step deletes the
    // destination, so no partial or upside-down picture is left as a result.
    if (!zoomed || !ReverseStoredRows(dstPath)) {
        std::remove(dstPath);
        return 0;
    }
    return 1;
}
