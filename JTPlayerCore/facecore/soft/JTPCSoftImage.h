// Pixels one at a time and whole-image operations on QD2Image descriptors:
// the software frame path's backgrounds and the 32 x 32 mouth image every
// character's mouth layer shows.
//
// Channel values are 8-bit. Types 0 (B, G, R, A), 1 (B, G, R) and 2
// (RGB565) are read and written; types 3 to 5 read as black (alpha left as
// it was) and are never written; other types are left alone. Pixel k is the
// k-th pixel of the packed rows (k = x + y x width). Nothing allocates. Any
// thread, for images no other thread writes.
#pragma once

#include <cstdint>

#include "ZTFixed.h"
#include "raster/QD2Image.h"

struct _JTPCControlPoint;

// Reads pixel k of `pixels` (of the given type) into the four channels.
void JTPCGetPixel(const void* pixels, int type, int64_t k, int* red, int* green, int* blue, int* alpha) noexcept;
// Writes pixel k from the low 8 bits of each channel.
void JTPCPutPixel(void* pixels, int type, int64_t k, int red, int green, int blue, int alpha) noexcept;
void QD2ImageGetPixel(const QD2Image* image, int64_t k, int* red, int* green, int* blue, int* alpha) noexcept;
void QD2ImagePutPixel(QD2Image* image, int64_t k, int red, int green, int blue, int alpha) noexcept;

// The mouth interior: the darkest pixel of a 7 x 7 window round control
// point 14 of the face (the point itself on faces of 20 pixels or less on a
// side), shaded by the model's mouthShadeMap from half that colour (map 0)
// to all of it (map 256), alpha 255. The mouth image keeps its own pixel
// type and must be 32 x 32 of type 0, 1 or 2. 1; 0 without writing
// anything for a null pointer, control points of a type below 3, a face of
// type 3 to 5, an image without pixels or a mouth image of another size or
// type.
int JTPCMakeMouthInterior(const QD2Image* face, const _JTPCControlPoint* points, QD2Image* mouth) noexcept;

// Copies the rectangle where target from (dx, dy) and source from (sx, sy)
// overlap, row by row. Offsets are taken as unsigned 16-bit values; one
// beyond its image copies nothing, as do images of different pixel sizes.
void QD2ImageCopyRect(QD2Image* target, int dx, int dy, const QD2Image* source, int sx, int sy) noexcept;
// The source in the target's middle, cropped symmetrically where it is
// larger (the odd pixel to the right and bottom).
void QD2ImageCentre(QD2Image* target, const QD2Image* source) noexcept;
// The source repeated from the target's top-left. Nothing for an empty
// source or target.
void QD2ImageTile(QD2Image* target, const QD2Image* source) noexcept;
// Nearest-neighbour resize to the target's size, through the accessors.
// Nothing for an empty source or target.
void QD2ImageResizeNearest(QD2Image* target, const QD2Image* source) noexcept;
// Every pixel one colour: pixel 0 written, then copied in doubling blocks.
void QD2ImageFill(QD2Image* image, int red, int green, int blue, int alpha) noexcept;

// Sine and cosine from the model's quarter-wave table; the angle's integer
// part counts 1/512 of a turn. The quarters that read the table backwards
// lag one step (the sine of 0 is 806, not 0).
ZTFixed JTPCTableSin(ZTFixed angle) noexcept;
ZTFixed JTPCTableCos(ZTFixed angle) noexcept;
