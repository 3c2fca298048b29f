/*
 * Softens the mouth and eye outlines of a software image in place. Each outline is a loop of
 * vertex indices whose edges are walked pixel by pixel, and a 3 by 3 block around each step is
 * blended with its neighbourhood average. Since reads and writes share one image, later pixels see
 * already softened neighbours, and the order of the walk affects the result.
 */
#include "soft/JTPCSmooth.h"

#include <algorithm>
#include <cstdlib>
#include <span>

#include "model/JTPCFaceModel.h"
#include "soft/JTPCSoftImage.h"

namespace {

// Takes the signed upper half of a 16.16 value, which rounds down: 2.75 gives 2 and -0.5 gives -1.
int Whole(ZTFixed v) noexcept { return static_cast<int16_t>(static_cast<uint32_t>(v) >> 16); }

void SmoothLoop(std::span<const uint16_t> loop, QD2Image* image, const _JTPCPoint3* v, int s) noexcept
{
    const size_t n = loop.size();
    if (n == 0) return;
    // The loop closes at i = n - 1; the pass at i = n goes over the first edge a second time.
    for (size_t i = 0; i <= n; ++i) {
        const _JTPCPoint3& a = v[loop[i % n]];
        const _JTPCPoint3& b = v[loop[(i + 1) % n]];
        JTPCSmoothLine(Whole(a.x), Whole(a.y), Whole(b.x), Whole(b.y), image, s);
    }
}

// Sides of at least 3 guarantee a pixel that has all eight neighbours.
bool Usable(const QD2Image* image) noexcept
{
    return image != nullptr && image->pixels != nullptr && image->width > 2 && image->height > 2;
}

}  // namespace

// Needs x and y at least one pixel inside the image, which JTPCSmoothBlock ensures; nothing is
// checked here.
void JTPCSmoothPixel(int x, int y, QD2Image* image, int s) noexcept
{
    const int64_t w = image->width;
    int sum[3] = {0, 0, 0};
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int r = 0, g = 0, b = 0, a = 0;
            QD2ImageGetPixel(image, (x + dx) + (y + dy) * w, &r, &g, &b, &a);
            sum[0] += r, sum[1] += g, sum[2] += b;
        }
    int r = 0, g = 0, b = 0, a = 0;
    QD2ImageGetPixel(image, x + y * w, &r, &g, &b, &a);
    // Blends in sixteenths, so s must stay within 0 to 16. With total 900, centre 200 and s = 8
    // the result is (100 * 8 + 200 * 8) >> 4 = 150. Alpha keeps the centre's value.
    auto mix = [s](int total, int centre) { return ((total / 9) * s + centre * (16 - s)) >> 4; };
    QD2ImagePutPixel(image, x + y * w, mix(sum[0], r), mix(sum[1], g), mix(sum[2], b), a);
}

void JTPCSmoothBlock(int x, int y, QD2Image* image, int s) noexcept
{
    if (!Usable(image)) return;
    // Clipping spares the outermost rows and columns. A block wholly outside gets an empty range,
    // so lines may leave the image.
    const int top = std::max(1, y - 1), bottom = std::min(y + 1, image->height - 2);
    const int left = std::max(1, x - 1), right = std::min(x + 1, image->width - 2);
    for (int row = top; row <= bottom; ++row)
        for (int column = left; column <= right; ++column) JTPCSmoothPixel(column, row, image, s);
}

void JTPCSmoothLineWalk(bool majorIsX, int majorStart, int majorEnd, int minorStart, int majorDiff, int minorDiff,
                        int minorStep, QD2Image* image, int s) noexcept
{
    // Integer error term of a Bresenham walk, needing minorDiff <= majorDiff. For differences 4
    // and 2 the minor offsets are 0, 1, 1, 2, 2.
    int d = 2 * minorDiff - majorDiff;
    int major = majorStart, minor = minorStart;
    auto block = [&] {
        if (majorIsX)
            JTPCSmoothBlock(major, minor, image, s);
        else
            JTPCSmoothBlock(minor, major, image, s);
    };
    while (major < majorEnd) {
        block();
        ++major;
        if (d >= 0) {
            minor += minorStep;
            d -= 2 * majorDiff;
        }
        d += 2 * minorDiff;
    }
    // Covers the end point, and gives a line of zero length its single block.
    block();
}

void JTPCSmoothLine(int x0, int y0, int x1, int y1, QD2Image* image, int s) noexcept
{
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    // The longer axis leads, and the ends are swapped so that it rises, as the walk requires.
    if (dx >= dy) {
        const bool fromFirst = x0 < x1;
        const int sx = fromFirst ? x0 : x1, sy = fromFirst ? y0 : y1;
        const int ex = fromFirst ? x1 : x0, ey = fromFirst ? y1 : y0;
        JTPCSmoothLineWalk(true, sx, ex, sy, dx, dy, ey > sy ? 1 : -1, image, s);
    } else {
        const bool fromFirst = y0 < y1;
        const int sx = fromFirst ? x0 : x1, sy = fromFirst ? y0 : y1;
        const int ex = fromFirst ? x1 : x0, ey = fromFirst ? y1 : y0;
        JTPCSmoothLineWalk(false, sy, ey, sx, dy, dx, ex > sx ? 1 : -1, image, s);
    }
}

int JTPCSmoothStrength(const _JTPCPoint3* vertices) noexcept
{
    const int dx = std::abs(Whole(vertices[2].x) - Whole(vertices[3].x));
    const int dy = std::abs(Whole(vertices[2].y) - Whole(vertices[3].y));
    // A distance of 48 gives 4; from 336 on the strength stays at 16, the most the blend allows.
    return std::min(16, std::max(dx, dy) / 24 + 2);
}

int JTPCSmoothMouthOutline(const _JTPCWorkingArea*, QD2Image* target, const _JTPCPoint3* vertices) noexcept
{
    if (!Usable(target) || vertices == nullptr) return 1;
    SmoothLoop(JTPCGetBuiltInFaceModel().mouthOutline, target, vertices, JTPCSmoothStrength(vertices));
    return 1;
}

// Both eyes share one strength. The result is 1 even when nothing could be smoothed.
int JTPCSmoothEyeOutlines(const _JTPCWorkingArea*, QD2Image* target, const _JTPCPoint3* vertices) noexcept
{
    if (!Usable(target) || vertices == nullptr) return 1;
    const JTPCFaceModel& model = JTPCGetBuiltInFaceModel();
    const int s = JTPCSmoothStrength(vertices);
    SmoothLoop(model.eyeOutlineIndicesA, target, vertices, s);
    SmoothLoop(model.eyeOutlineIndicesB, target, vertices, s);
    return 1;
}
