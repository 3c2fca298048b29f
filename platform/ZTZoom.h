// The zoom kit: separable filtered resampling of pictures, a table of named
// filters, and the picture devices it reads and writes through.
//
// A picture is a device name, the device's procedure table and the device's
// own data. The kit reaches pixels only through the table, one row at a time,
// so anything that can hand out and take in rows can be zoomed: the BMP device
// here (files, or rows in memory), and devices of the kit's callers.
//
// Resampling maps pixel centres linearly between the two windows:
//   x_dst + 0.5 = (x_src + 0.5) * scale_x   (likewise y),
// both relative to their window's first pixel, with scale = destination
// window size / source window size unless the aspect ratio is kept. When
// shrinking, the filter is stretched by 1 / scale so every source pixel
// contributes; taps that fall outside the source window are dropped and the
// remaining weights renormalised to sum to one, so a constant picture stays
// constant up to the edges.
//
// Byte results are rounded to nearest and clamped to 0..255; float results are
// not clamped (values outside 0..1 survive). Nothing here keeps process-wide
// state: every option is an argument, and pictures of different zooms may be
// used on different threads at once. Nothing prints and nothing exits; every
// failure is a return value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace ZT::platform {

// ---------------------------------------------------------------- filters

struct ZoomFilter {
    const char* name;
    // The filter's value at x (in filter units; the filter is even).
    double (*func)(double x);
    // Half-width: the filter is zero for |x| > support.
    double support;
    // Filters of unbounded extent cut off at `support` ask to be multiplied by
    // a window filter.
    bool wantsWindow;
};

// The kit's filter table, in order: "point", "box", "triangle", "quadratic",
// "cubic", "catrom", "mitchell", "gaussian", "sinc", "bessel", "hanning",
// "hamming", "blackman", "kaiser".
inline constexpr int kZoomFilterCount = 14;
const ZoomFilter& ZoomFilterAt(int index);

// The filter of that name (exact, case-sensitive), or null when the table has
// none.
const ZoomFilter* ZoomFindFilter(const char* name);

// A filter ready to weigh taps: the filter, and the window it is multiplied by
// (stretched over the filter's support) when it asked for one.
struct ZoomKernel {
    const ZoomFilter* filter = nullptr;
    const ZoomFilter* window = nullptr;

    double Support() const { return filter ? filter->support : 0.0; }
    double operator()(double x) const;
};

// Looks up `filterName` and, when that filter asks for a window, `windowName`,
// and combines them into `kernel`. False (kernel untouched) when a needed name
// is not in the table.
bool ZoomMakeKernel(const char* filterName, const char* windowName, ZoomKernel& kernel);

// ---------------------------------------------------------------- pictures

// The kit's mark for an undefined value (a window or channel count that a
// device leaves to the zoom).
inline constexpr int kZoomUndefined = -239;

struct ZoomPicture;

// What a device gives the kit. Entries a device cannot serve are null. Row
// procedures take the absolute picture row y, the first pixel x0 and a count
// n; a device ignores rows and pixels outside its picture.
struct ZoomPictureProcs {
    // Releases the device's data (writing it out first when the device is a
    // file opened for writing). The picture record itself is the opener's.
    void (*close)(ZoomPicture* pic);
    // Bytes per pixel of the picture.
    void (*setChannelCount)(ZoomPicture* pic, int count);
    int (*getChannelCount)(const ZoomPicture* pic);
    // The window the picture's pixels occupy. An output picture takes its
    // size from the window the zoom gives it and reports its own as
    // undefined until then.
    void (*setWindow)(ZoomPicture* pic, int x0, int y0, int nx, int ny);
    void (*getWindow)(const ZoomPicture* pic, int* x0, int* y0, int* nx, int* ny);
    // Rows of RGBA floats (4 per pixel).
    void (*readRowRgba)(ZoomPicture* pic, int y, int x0, int n, float* rgba);
    void (*writeRowRgba)(ZoomPicture* pic, int y, int x0, int n, const float* rgba);
    // Rows of 3-byte pixels, bytes in the picture's own order.
    void (*readRowBytes)(ZoomPicture* pic, int y, int x0, int n, uint8_t* pixels);
    void (*writeRowBytes)(ZoomPicture* pic, int y, int x0, int n, const uint8_t* pixels);
    // Advances to the picture's next image; 0 when there is none.
    int (*nextPicture)(ZoomPicture* pic);
};

struct ZoomPicture {
    const char* deviceName = nullptr;
    const ZoomPictureProcs* procs = nullptr;
    void* data = nullptr;
};

// Releases the device's data through its close procedure, then the record
// (which must have been made with new). Safe on null.
void ZoomClosePicture(ZoomPicture* pic);

// ---------------------------------------------------------------- BMP device

#pragma pack(push, 1)
struct ZoomBmpFileHeader {
    uint16_t type;      // "BM"
    uint32_t size;      // whole file, bytes
    uint16_t reserved1;
    uint16_t reserved2;
    uint32_t offBits;   // first pixel byte
};
struct ZoomBmpInfoHeader {
    uint32_t size;      // 40
    int32_t width;
    int32_t height;     // positive: bottom row stored first
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t clrUsed;
    uint32_t clrImportant;
};
#pragma pack(pop)
static_assert(sizeof(ZoomBmpFileHeader) == 14 && sizeof(ZoomBmpInfoHeader) == 40);

inline constexpr char kZoomBmpDeviceName[] = "bmp";

// The BMP device's data. The device serves 3-byte pixels (B, G, R) only. A
// picture with no file holds its rows in memory only.
struct ZoomBmpState {
    std::FILE* file = nullptr;        // null: no file behind the picture
    ZoomBmpFileHeader fileHeader{};
    ZoomBmpInfoHeader infoHeader{};
    int32_t width = 0;
    int32_t height = 0;               // absolute
    int32_t bytesPerPixel = 0;
    int32_t stride = 0;               // width * bytesPerPixel rounded up to 4
    int32_t mode = 0;                 // 1 read by the kit, 0 written by it
    uint8_t* pixels = nullptr;        // height rows of stride bytes, top row first
    bool ownsPixels = true;           // pixels came from new[] and go with the picture
};

extern const ZoomPictureProcs kZoomBmpProcs;

// Fills the headers of an uncompressed bottom-up BMP for the state's width,
// height and bytes per pixel, and its stride.
void ZoomBmpFillHeaders(ZoomBmpState& state);

// The two headers as the 54 little-endian bytes that begin a file, and back.
inline constexpr int kZoomBmpHeaderBytes = 54;
void ZoomBmpFormatHeaders(const ZoomBmpFileHeader& fh, const ZoomBmpInfoHeader& ih,
                          uint8_t bytes[kZoomBmpHeaderBytes]);
void ZoomBmpParseHeaders(const uint8_t bytes[kZoomBmpHeaderBytes], ZoomBmpFileHeader& fh,
                         ZoomBmpInfoHeader& ih);

// Row stride of an uncompressed BMP: width * bytesPerPixel rounded up to 4.
// -1 when it does not fit an int32.
int32_t ZoomBmpStride(int32_t width, int32_t bytesPerPixel);

// Largest side and pixel count the BMP device accepts from a file.
inline constexpr int32_t kZoomBmpMaxSide = 1 << 15;
inline constexpr int64_t kZoomBmpMaxPixels = int64_t{1} << 28;

// Opens a picture file with the device its name selects (".bmp", any case).
// mode "rb": the file is read whole and checked (uncompressed 24-bit BMP,
// sides within the limits above, all rows present); "wb": the file is created
// and written, with the rows the zoom delivered, when the picture is closed.
// Rows go to the file in the order the zoom delivers them, top row first,
// under the header of an ordinary bottom-up file: a caller that wants other
// programs to see the picture upright reverses the stored rows afterwards.
// Null when the name selects no device, the file cannot be opened, its
// contents are refused or memory runs out.
ZoomPicture* ZoomOpenPicture(const char* path, const char* mode);

// ---------------------------------------------------------------- zoom

// An inclusive pixel rectangle.
struct ZoomWindow {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    int Width() const { return x1 - x0 + 1; }
    int Height() const { return y1 - y0 + 1; }
};

struct ZoomOptions {
    // A pass whose taps reduce to copying (same size, interpolating filter)
    // is done as a copy.
    bool simplifyFilters = true;
    // Leading and trailing taps of zero weight are dropped from the tables.
    bool trimZeroWeights = true;
};

// Zooms the source window of `src` onto the destination window of `dst`
// (which is given the final window through its setWindow procedure before any
// row is written). With keepAspect the larger of the two scales is reduced to
// the smaller and the destination window shrinks to match, its size rounded
// up; `dstWindow` then holds the window used. Pixels travel as bytes when the
// source reads and the destination writes byte rows, else as RGBA floats.
// False, with nothing written, for empty windows, a source window outside the
// source picture, pictures that share no row form, or lack of memory.
bool ZoomPictures(ZoomPicture* src, const ZoomWindow& srcWindow, ZoomPicture* dst, ZoomWindow& dstWindow,
                  const ZoomKernel& xKernel, const ZoomKernel& yKernel, bool keepAspect,
                  const ZoomOptions& options);

// ---------------------------------------------------------------- BGRA buffers

// Zooms srcWidth x srcHeight pixels of four bytes B, G, R, A (rows srcStride
// bytes apart, top row first) onto dstWidth x dstHeight pixels (rows
// dstStride apart), mapping pixel centres and stretching the filter as
// ZoomPictures does, without keeping the aspect ratio.
//
// Colour is weighted by alpha: a source pixel's colour counts in proportion
// to its alpha, so transparent pixels lend no colour to opaque neighbours (no
// dark fringe along a transparent edge), and a result pixel's colour is the
// alpha-weighted mean of the colours under the filter. Alpha itself is
// filtered plainly. A result pixel that no visible source pixel reaches has
// colour 0. Bytes are rounded to nearest; the same input always gives the
// same bytes. Padding bytes of the destination are left alone.
// False, with nothing written, for a null buffer or kernel, a size below 1 or
// beyond the kit's window limits, a stride shorter than a row, buffers that
// overlap, or lack of memory.
bool ZoomBgraPixels(const uint8_t* src, int srcWidth, int srcHeight, size_t srcStride, uint8_t* dst, int dstWidth,
                    int dstHeight, size_t dstStride, const ZoomKernel& xKernel, const ZoomKernel& yKernel,
                    const ZoomOptions& options);

}  // namespace ZT::platform
