// Resizing images: the engine chosen by pixel type, and the bridge that hands
// an image to MagickCore (also used to encode image files).
//
// Every type a resampler reads goes through the zoom kit's triangle filter
// (ZTZoomAdapter.h): BGR and float RGB channel by channel, BGRA with its
// colour weighted by alpha, as MagickCore weighs it. MagickCore's own
// triangle-filter resize stays available as ZTImageMagickZoom. Both map pixel
// centres linearly and widen the filter when shrinking.
//
// Threads: the host's thread, like every image operation. The MagickCore
// state behind it is set up once, on first use, from any thread.
#pragma once

#include "ZTImage.h"

struct _Image;  // MagickCore's image

// Resizes src to width x height into dst (null or src: in place, keeping the
// record's memory kind, row alignment and resolutions).
// 0 on success; an unchanged size is a plain copy (no resampling).
// 0x80000003: no source pixels, width or height below 1 (nothing changed).
// 0x80000001: 16-bit and 8-bit images (types 2 to 5) when the size changes;
//   no resampler reads them, and the image is left as it was.
// 0x80000002: memory ran out.
// 0x80000000: a resampler failed; the destination is then created at the
//   new size and cleared.
// The in-place temporary copy and the first create leave an in-place image
// unchanged when they fail.
ZT_IMAGE_API ZT::Result ZTImageResize(const _ZTImage* src, int width, int height, _ZTImage* dst = nullptr);

// MagickCore's triangle-filter resize of a BGRA or BGR src into dst, which
// already has pixels of width x height and the source's type. Padded rows
// are read and written row by row.
// 0x80000003 for a missing record, a source without pixels or a dst of
// another size or type; 0x80000001 for other types; 0x80000002 when
// MagickCore gives no resized image; 0x80000000 when it gives no image of
// the source or its pixels cannot be read.
ZT::Result ZTImageMagickZoom(const _ZTImage* src, int width, int height, _ZTImage* dst);

// A new MagickCore image of img's pixels (BGRA with alpha, or BGR), its
// format name set to ZTMagickFormatName(formatCode). The caller owns *out and
// releases it with DestroyImageList. *out is null on failure:
// 0x80000003 for a missing record or out, no pixels, a size below 1;
// 0x80000001 for types other than BGRA and BGR; 0x80000002 when rows must
// be packed and memory runs out; 0x80000000 when MagickCore gives no image.
ZT::Result ZTImageToMagick(const _ZTImage* img, _Image** out, int formatCode);

// MagickCore's format name of an image library format code: 1 "BMP",
// 2 "JPEG", 3 "MNG", 4 "TGA", 5 "GIF", 6 "TIFF", any other "".
const char* ZTMagickFormatName(int formatCode);
