// Further pixel operations: a quadrilateral mapped onto an upright rectangle
// and a rotation about a point (both drawn by the face core's software
// rasteriser), alpha and colour-key operations on BGRA pixels, a separable
// box blur, a peak signal-to-noise measurement and a dump of an image's
// bytes as C source text.
//
// Results as in ZTImage.h: 0 success; 0x80000000 the rasteriser could not
// draw, or a blur of another type; 0x80000001 a type the operation does not
// serve; 0x80000002 out of memory; 0x80000003 bad argument or no pixels;
// 0x80000006 the dump's file cannot be written. Operations with a source and
// an optional destination follow the in-place convention of ZTImage.h.
// Padded rows are handled (the rasterised operations draw through packed
// temporaries).
//
// Threads: the host's thread, like every image operation.
#pragma once

#include "ZTImage.h"

// Maps the quadrilateral whose corners are fractions (x, y) of the source's
// width and height onto an upright rectangle: corner 0 to the top-left,
// 1 bottom-left, 2 bottom-right, 3 top-right. The result is |P3 - P0| by
// |P1 - P0| source pixels, rounded up, of the source's type, drawn bilinearly
// (smooth) or filtered, at full opacity. 0x80000001 for float images;
// 0x80000003 without pixels, for a null corner array, or for a result side
// that is not below 32,768 (or not a number).
ZT::Result ZTImageWarpQuad(const _ZTImage* src, const float corners[4][2], bool smooth, _ZTImage* dst = nullptr);

// Turns the image by angle radians (clockwise on the screen for a positive
// angle, y pointing down) about centre (x, y in pixels) into an image of the
// source's size first set to the background colour; what the turned image
// does not cover keeps the background. 0x80000001 for float images;
// 0x80000003 without pixels, for a null centre, for a side of 32,768 or more
// or for turned corners beyond the rasteriser's 16.16 range.
ZT::Result ZTImageRotate(const _ZTImage* src, const float centre[2], float angle, bool smooth,
                         const ZTColor& background = g_ZTDefaultColor, _ZTImage* dst = nullptr);

// BGRA only (other types 0x80000001, nothing written): every pixel whose
// alpha is not 0 (opaque form) or is 0 (transparent form) becomes the bytes
// blue, green, red, alpha (the low 8 bits of each). 0x80000003 without pixels.
ZT::Result ZTImageRecolorOpaque(_ZTImage* img, int blue, int green, int red, int alpha);
ZT::Result ZTImageRecolorTransparent(_ZTImage* img, int blue, int green, int red, int alpha);

// Converts the image to BGRA in place when it is not (a failed conversion is
// returned, the image as it was), then gives every pixel of the key colour
// the alpha byte. 0x80000003 without pixels.
ZT::Result ZTImageColorKeyToAlpha(_ZTImage* img, int keyBlue, int keyGreen, int keyRed, int alpha);

// Converts to BGRA as ZTImageColorKeyToAlpha does, then a -> 255 - a.
ZT::Result ZTImageInvertAlpha(_ZTImage* img);

// The mean over the (2R + 1)-pixel box, R = radius + 0.5 truncated, first
// along rows, then along columns, of every channel of a BGRA (alpha too) or
// BGR image; pixels beyond the edges are left out of the mean. Running float
// sums, times the float 1/k of the k pixels summed, truncated: so a mean that
// is an exact integer may come out one lower (k 25, sum 2,500: 99).
// 0x80000000 for other types; 0x80000003 without pixels or for a radius
// below 0 or not a number.
ZT::Result ZTImageBoxBlur(const _ZTImage* src, float radius, _ZTImage* dst = nullptr);

// The peak signal-to-noise ratio per colour byte of two images of one size:
// 10 log10(255^2 / mean squared difference), at most 99999.99999 (equal
// bytes). Bytes 2, 1, 0 of each pixel go to red, green, blue. All three are
// 0.0 for a null image, an image without pixels, different sizes, or pixels
// of fewer than 3 bytes (types 2 to 5). A null output is skipped.
void ZTImagePSNR(const _ZTImage* a, const _ZTImage* b, double* red, double* green, double* blue);

// x times x, by repeated squaring.
double ZTSquare(double x);

// Writes the image's pixel bytes (row padding left out) as C source: the line
// "unsigned char GlobalBuffer[] = {", every byte as "%#.2x," with a line end
// after every 60th, "};", then width, height, bytes per pixel and type each
// as "%d,\n". 0x80000001 for float images; 0x80000003 without pixels or for
// a null path; 0x80000006 when the file cannot be written.
ZT::Result ZTImageDumpCArray(const _ZTImage* img, const wchar_t* path);
