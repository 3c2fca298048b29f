/*
 * Paints an eyeball and a row of teeth by formula, pixel by pixel, into newly created BGR images.
 * Positions are taken as fractions of the image size, so the shapes scale with it. The eyeball is
 * built in layers, each blended over the colour so far by a soft circular mask, which makes the
 * order of the layers matter.
 */
#include "HostModelImages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace jtphost {

namespace {

// Stores one pixel in blue, green, red order. The caller keeps x and y inside the image, as
// nothing here checks them; colours are clamped before rounding, so they cannot wrap in a byte.
void Put(_ZTImage& image, int x, int y, double r, double g, double b)
{
    uint8_t* p = static_cast<uint8_t*>(image.data) + static_cast<size_t>(y) * image.stride
                 + static_cast<size_t>(x) * image.bytesPerPixel;
    const auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); };
    p[0] = byte(b);
    p[1] = byte(g);
    p[2] = byte(r);
}

double Mix(double a, double b, double t) { return a + (b - a) * t; }

// 0 inside radius r - soft, 1 outside r + soft, smooth between.
double Edge(double d, double r, double soft)
{
    // At d equal to r the result is 0.5. The softness must be above zero, since it divides.
    const double t = std::clamp((d - (r - soft)) / (2 * soft), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

}  // namespace

ZT::Result PaintEyeball(_ZTImage& image, int side)
{
    const ZT::Result r = ZTImageCreate(&image, side, side, ZT_PIXEL_BGR24);
    if (r != ZT::ZT_OK || !image.data) return r != ZT::ZT_OK ? r : ZT::ZT_E_OUTOFMEMORY;
    // The centre of the pixel grid, 63.5 for a side of 128, keeps the disc symmetric for even
    // sides.
    const double c = (side - 1) / 2.0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double dx = (x - c) / side, dy = (y - c) / side;
            const double d = std::sqrt(dx * dx + dy * dy);
            // The white, a little pink and darker toward the rim.
            const double rim = std::clamp(d / 0.5, 0.0, 1.0);
            double red = Mix(246, 214, rim * rim), green = Mix(244, 196, rim * rim), blue = Mix(240, 192, rim * rim);
            // The iris: blue-grey, darker at its edge, fine radial fibres.
            const double fibres = 0.08 * std::sin(std::atan2(dy, dx) * 24);
            const double ring = std::clamp((d - 0.22) / 0.14, 0.0, 1.0);
            const double ir = Mix(92, 48, ring) * (1 + fibres), ig = Mix(124, 70, ring) * (1 + fibres),
                         ib = Mix(150, 92, ring) * (1 + fibres);
            const double inIris = 1 - Edge(d, 0.36, 0.015);
            red = Mix(red, ir, inIris), green = Mix(green, ig, inIris), blue = Mix(blue, ib, inIris);
            const double inPupil = 1 - Edge(d, 0.15, 0.012);
            red = Mix(red, 16, inPupil), green = Mix(green, 14, inPupil), blue = Mix(blue, 18, inPupil);
            // A highlight up and to the left of the pupil.
            const double hx = dx + 0.09, hy = dy + 0.09;
            const double highlight = 1 - Edge(std::sqrt(hx * hx + hy * hy), 0.045, 0.012);
            red = Mix(red, 250, highlight), green = Mix(green, 250, highlight), blue = Mix(blue, 250, highlight);
            Put(image, x, y, red, green, blue);
        }
    }
    return ZT::ZT_OK;
}

ZT::Result PaintTeeth(_ZTImage& image, int width, int height)
{
    const ZT::Result r = ZTImageCreate(&image, width, height, ZT_PIXEL_BGR24);
    if (r != ZT::ZT_OK || !image.data) return r != ZT::ZT_OK ? r : ZT::ZT_E_OUTOFMEMORY;
    constexpr int kTeeth = 8;
    for (int y = 0; y < height; ++y) {
        const double v = (y + 0.5) / height;                    // 0 top, 1 bottom
        const double edge = std::pow(std::fabs(2 * v - 1), 4);  // darker toward both edges
        for (int x = 0; x < width; ++x) {
            // The whole part is the tooth and the fraction the place across it; at width 128 each
            // tooth covers 16 pixels.
            const double u = (x + 0.5) / width * kTeeth;
            const double within = u - std::floor(u);  // 0..1 across one tooth
            // The high power keeps the shadow close to the gap: 1 at a tooth's border, about 0.17
            // a tenth of the way in, 0 in the middle.
            const double gap = std::pow(std::fabs(2 * within - 1), 8);
            // The middle teeth are broader and lighter than the side ones.
            const double side = std::fabs((x + 0.5) / width * 2 - 1);
            // Even with all three terms at their full 1 the shade stays at 0.02, so it cannot turn
            // negative.
            const double shade = 1 - 0.45 * gap - 0.35 * edge - 0.18 * side * side;
            Put(image, x, y, 238 * shade, 232 * shade, 214 * shade);
        }
    }
    return ZT::ZT_OK;
}

}  // namespace jtphost
