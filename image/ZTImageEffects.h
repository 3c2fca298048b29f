// Touching pictures up: blending one 8-bit image onto another, colour
// balance, sharpening, hue-lightness-saturation conversions and adjustment,
// histograms, auto levels and a pencil sketch.
//
// Bytes 0, 1, 2 of a pixel are blue, green, red; byte 3 of a BGRA pixel is
// its alpha. Results as in ZTImage.h. Unless a comment says otherwise, an
// operation with a source and a destination writes the destination as a
// copy of the source (ZTImageCopy) first, then pixel by pixel; with a null
// destination (or the source itself) the source record is written in place.
// A failure before that copy leaves the destination untouched.
//
// Threads: the host's thread, like every image operation. The sketch keeps
// its own random generator and touches no process-wide state.
#pragma once

#include <cstdint>

#include "ZTFixed.h"
#include "ZTImage.h"

// ---- Blending ----

// Draws the width x height rectangle at (srcX, srcY) of src onto (dstX, dstY)
// of dst with the opacity (255: exact; else the source's weight scaled by
// opacity + 1 in 1/256 steps), honouring the source's alpha and keeping the
// destination's alpha meaningful. Pairs: BGRA over BGRA, BGR into BGRA (the
// colours copied, alpha := opacity), BGRA over BGR, BGR over BGR. Negative
// positions clip both rectangles alike. 0 also for an empty clipped
// rectangle; 0x80000000 for other pairs of types; 0x80000003 without pixels,
// for a start at or beyond an image's width or height, or a negative
// clipped size. One image as both may read pixels the call already wrote.
ZT::Result ZTImageBlend(_ZTImage& dst, const _ZTImage& src, int dstX, int dstY, int srcX, int srcY, int width,
                        int height, uint8_t opacity);

// ---- Colour effects ----

// Pushes each colour up (positive amount) or down (negative) within one tonal
// range (0 shadows, 1 midtones, 2 highlights) through transfer tables.
// 0x80000000 for types other than BGRA and BGR; 0x80000003 without pixels or
// for a range outside 0..2.
ZT::Result ZTImageColorBalance(const _ZTImage& src, _ZTImage* dst, float blueAmount, float greenAmount, float redAmount,
                               int range);

// The 3 x 3 kernel 0 -1 0 / -1 15 -1 / 0 -1 0 over 11 on the interior pixels
// (the border keeps the source's values): bytes 0-2 of BGRA and BGR pixels
// truncated and clamped to 0..255, the floats of float RGB unclamped.
// 0x80000003 without pixels; 0x80000001 for other types.
ZT::Result ZTImageSharpen(const _ZTImage& src, _ZTImage* dst);

// Shifts hue and saturation, adds brightness and scales contrast (factor
// contrast + 1, at least 0) of every pixel of a BGRA or BGR image through the
// byte-to-fraction table (i / 255 to six decimals, so even a null adjustment
// drops 124 of the 256 grey levels by one). With a mask (byte 0 of each of
// its pixels) the effect is weighted by mask / 255 (directMask) or by
// 1 - mask / 255. 0x80000001 for float images; 0x80000000 for the other
// types; 0x80000003 without pixels, or for a mask of another size or
// without pixels.
ZT::Result ZTImageAdjustHSL(const _ZTImage& src, const _ZTImage* mask, float hueShift, float brightness,
                            float saturationShift, float contrast, _ZTImage* dst = nullptr, bool directMask = false);

// Hue, lightness and saturation (0..1; hue 1 is red again) to RGB 0..1, in
// float and in 16.16. Note the argument orders: HLS to RGB takes (h, l, s);
// RGB to HLS takes (b, g, r) and gives (h, s, l) in float but (h, l, s) in
// 16.16.
void ZTColorHLSToRGB(float h, float l, float s, float& r, float& g, float& b);
void ZTColorRGBToHLS(float b, float g, float r, float& h, float& s, float& l);
void ZTFixHLSToRGB(ZTFixed h, ZTFixed l, ZTFixed s, ZTFixed& r, ZTFixed& g, ZTFixed& b);
void ZTFixRGBToHLS(ZTFixed b, ZTFixed g, ZTFixed r, ZTFixed& h, ZTFixed& l, ZTFixed& s);

// The family's entry without an effect: 0x80000001 for any input.
ZT::Result ZTImageColorEffectUnsupported(const _ZTImage& src, _ZTImage* dst);

// ---- Auto levels and sketch ----

// Counts byte 0 values in counts[0..255], byte 1 in [256..511], byte 2 in
// [512..767]. 0x80000003 without pixels or a null array; 0x80000001 for
// pixels of fewer than 3 bytes (types 2 to 5).
ZT::Result ZTImageHistogram(const _ZTImage& image, uint32_t counts[768]);

// Stretches each colour channel between the levels that cut off the
// fractions lowCut[c] and highCut[c] of the pixels at the dark and bright
// ends (c in byte order); a channel whose bounds lie 3 levels or fewer apart
// is kept; alpha is copied. 1 (with dst the source's copy) when a channel's
// bounds cross. 0x80000000 for types other than BGRA and BGR; 0x80000003
// without pixels, for padded rows or for null cut arrays.
ZT::Result ZTImageAutoLevels(const _ZTImage& src, const float lowCut[3], const float highCut[3],
                             _ZTImage* dst = nullptr);

// Draws short strokes of the stroke colour on a white page where the source
// is dark, density 0..1 making strokes likelier; the same source always
// gives the same picture. A BGRA result is transparent where white. A
// distinct dst is not recreated: it must have the source's width, height,
// type and stride (else 0x80000003). 0x80000001 for float images;
// 0x80000003 without pixels; 0 without drawing for types 2 to 5.
ZT::Result ZTImageSketch(const _ZTImage& src, _ZTImage* dst, float density, uint8_t strokeBlue, uint8_t strokeGreen,
                         uint8_t strokeRed);
