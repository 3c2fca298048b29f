// The image library's adapter over the zoom kit (platform/ZTZoom.h): memory
// pictures for contiguous pixel buffers, the triangle-filter resize of such
// buffers (BGR, float RGB and BGRA), and a BMP-file resize.
//
// Buffers are contiguous: rows of width x bytesPerPixel bytes, no padding,
// top row first. 3 bytes per pixel are B, G, R bytes; 12 bytes per pixel are
// three floats R, G, B (not clamped: values outside 0..1 survive).
//
// Nothing here keeps process-wide state: zooms may run on several threads at
// once, each with its own pictures.
#pragma once

#include <cstdint>

#include "ZTZoom.h"

// The float picture device's data ("float"): 12-byte float RGB pixels.
struct ZTFloatPic {
    int mode;          // 1 input (read by the kit), 0 output (written by it)
    int width;
    int height;        // absolute
    int channelCount;  // bytes per pixel: 12
    float* pixels;     // width x height x 3 floats R, G, B, rows contiguous
    bool ownsPixels;   // pixels came from new[] and go with the picture
};

// A memory picture of the kit's BMP device: its state record with no file.
using ZTBmpMemPic = ZT::platform::ZoomBmpState;

// A kit picture over a copy of a contiguous buffer. bytesPerPixel 12 gives a
// float picture, 3 a BMP-device picture (rows padded to 4 bytes inside).
// When height is positive and pixels is not null, the height rows are copied
// in; the picture's height is |height|. mode: 1 input, 0 output. Null for
// other bytes per pixel, a width below 1, sizes beyond 2^31 - 1 bytes or
// lack of memory.
ZT::platform::ZoomPicture* ZTMemPicOpen(int mode, int bytesPerPixel, int width, int height, const void* pixels);

// Copies height rows of width x bytesPerPixel bytes out of the picture into
// contiguous rows. 1 done; 0 (nothing written) when the picture is not a
// memory picture of that bytes per pixel or is smaller than asked.
int ZTMemPicRead(ZT::platform::ZoomPicture* pic, void* pixels, int width, int height, int bytesPerPixel);

// Frees the picture, its device data and its pixels. Safe on null.
void ZTMemPicClose(ZT::platform::ZoomPicture* pic);

// Resizes the contiguous srcWidth x srcHeight buffer src into the
// contiguous dstWidth x dstHeight buffer dst with the triangle filter (x and
// y), 3 or 12 bytes per pixel. The kit reads and writes the two buffers in
// place, through pictures that borrow them rather than copies. 1 done; 0,
// with dst untouched, for a null buffer, another bytes per pixel, a size
// below 1, buffers that overlap or lack of memory.
int ZTZoomPixels(const void* src, int srcWidth, int srcHeight, int bytesPerPixel, int dstWidth, int dstHeight,
                 void* dst);

// Resizes the contiguous srcWidth x srcHeight BGRA buffer src into the
// contiguous dstWidth x dstHeight buffer dst with the same triangle filter,
// four channels with colour weighted by alpha (ZT::platform::ZoomBgraPixels):
// transparent pixels lend no colour to their neighbours, and a result pixel
// no visible pixel reaches has colour 0. 1 done; 0, with dst untouched, for a
// null buffer, a size below 1 or beyond 2^31 - 1 bytes, buffers that overlap
// or lack of memory.
int ZTZoomBgraPixels(const void* src, int srcWidth, int srcHeight, int dstWidth, int dstHeight, void* dst);

// Resizes a 24-bit BMP file into another with the triangle filter, keeping
// the aspect ratio inside width x height (the larger scale drops to the
// smaller). The file written is an ordinary bottom-up BMP. 1 done; 0 for
// equal paths, a size below 1, a source that is not an uncompressed 24-bit
// BMP, a file that cannot be opened or written, or lack of memory (a partly
// written destination is removed).
int ZTZoomBmpFile(const char* srcPath, const char* dstPath, int width, int height);
