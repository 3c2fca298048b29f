// Outline smoothing: softens the hard seams the software frame leaves
// between the mouth interior and the face, and between the eyeballs and the
// lids. Each pass walks its closed outline (the model's mouthOutline and
// eyeOutlineIndices lists) pixel by pixel and replaces each pixel of the
// 3 x 3 block round every visited point by a blend of its neighbourhood
// average and itself; the blend's strength s (2 to 16) grows with the face's
// size: min(16, max(|dx|, |dy|) / 24 + 2) for the integer pixel distance of
// vertices 2 and 3. The image's border rows and columns are never changed.
// Vertex positions are 16.16 target pixels; only their integer parts count.
#pragma once

#include <cstdint>

#include "model/JTPCRecords.h"
#include "raster/QD2Image.h"

// One pixel: each colour channel becomes ((average of the 3 x 3 block) x s +
// itself x (16 - s)) >> 4; alpha is kept. (x, y) must lie inside the
// border.
void JTPCSmoothPixel(int x, int y, QD2Image* image, int s) noexcept;
// The 3 x 3 block round (x, y), clipped to the image less its border, top to
// bottom and left to right, each pixel seeing its neighbours' new values.
void JTPCSmoothBlock(int x, int y, QD2Image* image, int s) noexcept;
// Walks one segment from its major-axis start to its end (Bresenham
// decisions), smoothing the block at every point and at the end.
void JTPCSmoothLineWalk(bool majorIsX, int majorStart, int majorEnd, int minorStart, int majorDiff, int minorDiff,
                        int minorStep, QD2Image* image, int s) noexcept;
// Smooths along (x0, y0)-(x1, y1): major difference + 1 points.
void JTPCSmoothLine(int x0, int y0, int x1, int y1, QD2Image* image, int s) noexcept;
// The strength from vertices 2 and 3.
int JTPCSmoothStrength(const _JTPCPoint3* vertices) noexcept;
// The closed mouth outline, its first segment once more. Returns 1.
int JTPCSmoothMouthOutline(const _JTPCWorkingArea* area, QD2Image* target, const _JTPCPoint3* vertices) noexcept;
// Both eyes' closed outlines likewise. Returns 1.
int JTPCSmoothEyeOutlines(const _JTPCWorkingArea* area, QD2Image* target, const _JTPCPoint3* vertices) noexcept;
