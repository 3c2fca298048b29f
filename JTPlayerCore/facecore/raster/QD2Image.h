// The calls that describe pixels with a QD2Image, the face core's view of
// pixels owned by someone else (the records, with QD2Point, are in
// QD2ImageTypes.h).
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
