// The model images the example paints itself: an eyeball with its iris and a
// row of teeth. (The mouth image comes from the player, made from the face
// picture.)
#pragma once

#include "HostErrors.h"
#include "ZTImage.h"

namespace jtphost {

inline constexpr int kEyeballSide = 128;
inline constexpr int kTeethWidth = 128;
inline constexpr int kTeethHeight = 64;

// A BGR eyeball, square: the white, shaded toward its rim, with an iris of
// radius 0.36 side (blue-grey, darker at its edge), a pupil of radius 0.15
// side and a small highlight, all centred. Returns 0 or the image library's
// failure; the image is recreated.
ZT::Result PaintEyeball(_ZTImage& image, int side = kEyeballSide);

// BGR teeth: eight ivory teeth across with shaded gaps between them, darker
// toward the top and bottom edges.
ZT::Result PaintTeeth(_ZTImage& image, int width = kTeethWidth, int height = kTeethHeight);

}  // namespace jtphost
