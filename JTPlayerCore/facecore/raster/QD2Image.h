// QD2Image: the face core's view of pixels owned by someone else, and
// QD2Point, a small two-dimensional integer point (both in QD2ImageTypes.h),
// and the calls that describe pixels with them.
//
// Every routine of the core that reads or writes pixels takes a QD2Image.
// A descriptor never owns, copies or frees its pixels, and the core assumes
// packed rows: stride is always width x bytesPerPixel.
#pragma once

#include "raster/QD2ImageTypes.h"

// Describes width x height pixels of the given type at pixels, keying off.
// Returns 0 for a null descriptor. Width, height and type are stored first;
// a type outside 0 to 5 then returns 0 with the other fields as they were.
// Otherwise sets bytesPerPixel, stride = width x bytesPerPixel, colourKey = 0
// and pixels, and returns 1. Nothing is checked about the sizes or the
// pointer. Any thread, for a descriptor it owns.
int QD2ImageInit(QD2Image* d, int width, int height, int type, void* pixels);

// Sets the key colour from its three colour bytes (the low 8 bits of each
// argument) and switches keying on. 0 for a null descriptor, else 1.
int QD2ImageSetColorKey(QD2Image* d, int first, int second, int third);

// Switches keying on (on != 0) or off, keeping the key colour. 0 for a null
// descriptor, else 1.
int QD2ImageEnableColorKey(QD2Image* d, int on);
