// Resizing images: the engine chosen by pixel type. The bridge that hands an
// image to MagickCore (also used to encode image files) and MagickCore's own
// resize are inside the library (ZTImageFileInternal.h).
//
// Every type a resampler reads goes through the zoom kit's triangle filter
// (ZTZoomAdapter.h): BGR and float RGB channel by channel, BGRA with its
// colour weighted by alpha, as MagickCore weighs it. MagickCore's own
// triangle-filter resize stays available inside as ZTImageMagickZoom. Both
// map pixel centres linearly and widen the filter when shrinking.
//
// Threads: the host's thread, like every image operation. The MagickCore
// state behind it is set up once, on first use, from any thread.
#pragma once

#include "ZTImage.h"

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
