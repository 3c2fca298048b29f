// The span fillers: zone thresholds, rounding, blends, outside-texture rules
// and pixel formats, one covered pixel between two untouched neighbours, and
// a 1:1 quad for every filler and pair of pixel types. Expected values are
// worked by hand from the blend and sampling formulas.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "raster/JTPCRaster.h"
#include "RasterTestKit.h"

namespace {

using rastertest::MeshData;
using rastertest::Rasteriser;
using rastertest::TestImage;
using rastertest::UnitQuad;

// Channels are shifted into place without masking, so each argument has to fit in a byte; a larger
// one would spill into the next channel. Blue takes the lowest byte, which gives blue, green, red,
// alpha in memory when SetWord copies the word on a little-endian machine.
constexpr uint32_t BGRA(uint32_t b, uint32_t g, uint32_t r, uint32_t a) { return b | g << 8 | r << 16 | a << 24; }
constexpr uint32_t BGR(uint32_t b, uint32_t g, uint32_t r) { return b | g << 8 | r << 16; }
// Takes red first, unlike BGRA and BGR, and expects field values rather than bytes: 0 to 31, 0 to
// 63, 0 to 31. RGB565(10, 20, 5) is 0x5285.
constexpr uint32_t RGB565(uint32_t r, uint32_t g, uint32_t b) { return r << 11 | g << 5 | b; }

// 2 x 2 BGRA texture: every average of two or four texels differs.
const std::vector<uint32_t> kQuadBGRA = {BGRA(10, 20, 30, 255), BGRA(50, 60, 70, 200), BGRA(100, 120, 140, 150),
                                         BGRA(200, 210, 220, 100)};
// Shares its values with the blue channel of kQuadBGRA, so the 8-bit cases expect the same
// numbers: 30 for the upper pair, 90 for all four.
const std::vector<uint32_t> kQuadGray = {10, 50, 100, 200};

// 1.0 in 16.16 fixed point, used both for pixels on the target and for texels in the texture.
constexpr int32_t kOne = 0x10000;

// The tables fill this aggregate by position, so reordering fields would silently change the
// cases. Everything from useOpacity on has a default, and a case that needs a later field has to
// spell out those before it.
struct SpanCase {
    const char* name;
    int mode;
    // Pixel types are plain numbers here: 0 BGRA, 1 BGR, 2 RGB565, 3 5-5-5, 4 4-4-4, 5 a single
    // 8-bit channel. They match the rows of the table in CopyModel.
    int texType;
    int targetType;
    std::vector<uint32_t> texels;  // row-major; 1 x n, or 2 x 2 when there are four
    // In 16.16 texels: the upper half is the column or row, the lower half the fraction that picks
    // the zone or weight. 0x8000 lies halfway between texel 0 and texel 1.
    int32_t u, v;                  // texture position at the covered pixel
    uint32_t before;               // the target pixel (and its two neighbours) before
    uint32_t after;                // the covered pixel after
    bool useOpacity = false;
    uint32_t opacity = 0;
    bool keepOutside = false;
    // Compared with texels only by the RGB565 fade cases. There 0xFFFFFFFF makes a 0xFFFF texel
    // skip the pixel, while 0x00FFFFFF leaves the key off.
    uint32_t colourKey = 0;
};

// Draws column 1 of a 3 x 1 target with the filler the mode selects.
void RunCase(const SpanCase& c)
{
    // Four texels always mean 2 x 2, so a 4 x 1 strip can't be written as a case. Other counts
    // become a single row, and one texel gives a 1 x 1 texture with no right or lower neighbour.
    const int w = c.texels.size() == 4 ? 2 : static_cast<int>(c.texels.size());
    const int h = c.texels.size() == 4 ? 2 : 1;
    TestImage texture(w, h, c.texType);
    for (size_t i = 0; i < c.texels.size(); ++i) texture.SetWord(static_cast<int>(i) % w, static_cast<int>(i) / w, c.texels[i]);
    texture.desc.colourKey = c.colourKey;
    TestImage target(3, 1, c.targetType);
    for (int x = 0; x < 3; ++x) target.SetWord(x, 0, c.before);

    uint32_t flags = c.useOpacity ? JTPC_RASTER_FLAG_OPACITY : 0;
    if (c.keepOutside) flags |= JTPC_RASTER_FLAG_KEEP_OUTSIDE;
    const JTPCRasterSampling sampling{&texture.desc, flags, c.opacity};
    // Bilinear has one filler for every pair of types and so no selector. The other two modes ask
    // theirs, which look at the target type, the texture type and the opacity flag; the flags must
    // therefore be in the sampling state before this point.
    JTPCRasterSpanFiller filler = JTPCSpanBilinear;
    if (c.mode == JTPC_RASTER_MODE_FILTERED) filler = JTPCSelectFilteredSpan(c.targetType, &sampling);
    if (c.mode == JTPC_RASTER_MODE_NEAREST) filler = JTPCSelectNearestSpan(c.targetType, &sampling);
    // In a helper function this ends only the current RunCase; the calling loop goes on with the
    // next case.
    ASSERT_NE(filler, nullptr) << c.name;

    // Zeroed first, so the fields not set below stay 0, dvdx among them. The span from 1.0 to 2.0
    // covers column 1 alone.
    JTPCRasterEdges edges{};
    edges.xLeft = kOne;
    edges.xRight = 2 * kOne;
    edges.u = c.u;
    edges.v = c.v;
    edges.dudx = kOne;
    const JTPCRasterTarget t{0, 3, 0, 1, &target.desc, nullptr, filler};
    // The filler gets the start of the row, not the address of the covered pixel, and finds column
    // 1 from the edges itself.
    filler(&edges, &sampling, target.Pixels(), &t);

    EXPECT_EQ(target.Word(1, 0), c.after) << c.name << std::hex << " got 0x" << target.Word(1, 0) << " want 0x"
                                          << c.after;
    // Both neighbours still hold the value from before, which catches a span that starts a pixel
    // early or ends a pixel late.
    EXPECT_EQ(target.Word(0, 0), c.before) << c.name << ": left neighbour";
    EXPECT_EQ(target.Word(2, 0), c.before) << c.name << ": right neighbour";
    // With AddressSanitizer there are no guard bytes and this holds trivially; stray accesses are
    // then reported by the sanitizer instead.
    EXPECT_TRUE(target.GuardsIntact()) << c.name;
    EXPECT_TRUE(texture.GuardsIntact()) << c.name;
}

// Short names keep the case tables readable. The number after F or N in a case name stands for a
// pair of types: 1 and 2 BGRA onto BGRA, 3 and 4 BGR onto BGRA, 5 and 6 BGRA onto BGR, 7 BGR onto
// BGR, 8 and 9 BGRA onto RGB565, 10 and 11 RGB565 onto RGB565. The second of each two is the one
// with opacity.
constexpr int F = JTPC_RASTER_MODE_FILTERED;
constexpr int N = JTPC_RASTER_MODE_NEAREST;
constexpr int B = JTPC_RASTER_MODE_BILINEAR;

// Filtered sampling doesn't weight by the fraction but chooses one of three zones per axis: near
// texel, plain average, far texel. In the middle of both axes green is (20 + 60 + 120 + 210) / 4 =
// 102.5, cut to 102, while alpha comes from the nearest texel, the lower right one, and is 100.
// The specialised nearest fillers round at 0x8000; the generic one truncates, so even 0xFFFF still
// reads texel 0.
TEST(SpanFill, ZonesAndRounding)
{
    // F1 over a transparent pixel writes its sample as it is: the filtered
    // colour with the nearest texel's alpha.
    const SpanCase cases[] = {
        {"F fu 19660: left texel", F, 0, 0, kQuadBGRA, 19660, 0, 0, BGRA(10, 20, 30, 255)},
        {"F fu 19661: average", F, 0, 0, kQuadBGRA, 19661, 0, 0, BGRA(30, 40, 50, 255)},
        {"F fu 0x8000: average, right alpha", F, 0, 0, kQuadBGRA, 0x8000, 0, 0, BGRA(30, 40, 50, 200)},
        {"F fu 45874: average", F, 0, 0, kQuadBGRA, 45874, 0, 0, BGRA(30, 40, 50, 200)},
        {"F fu 45875: right texel", F, 0, 0, kQuadBGRA, 45875, 0, 0, BGRA(50, 60, 70, 200)},
        {"F fv 19661: column average", F, 0, 0, kQuadBGRA, 0, 19661, 0, BGRA(55, 70, 85, 255)},
        {"F middle, middle: four", F, 0, 0, kQuadBGRA, 0x8000, 0x8000, 0, BGRA(90, 102, 115, 100)},
        {"F middle, high: lower pair", F, 0, 0, kQuadBGRA, 0x8000, 45875, 0, BGRA(150, 165, 180, 100)},
        {"F high, middle: right pair", F, 0, 0, kQuadBGRA, 45875, 0x6000, 0, BGRA(125, 135, 145, 200)},
        {"F last column", F, 0, 0, kQuadBGRA, kOne, 0, 0, BGRA(50, 60, 70, 200)},
        {"F last column, middle v", F, 0, 0, kQuadBGRA, kOne, 0x8000, 0, BGRA(125, 135, 145, 100)},
        {"F one-texel-wide texture", F, 0, 0, {BGRA(1, 2, 3, 4)}, 0, 0, 0, BGRA(1, 2, 3, 4)},
        // The generic filtered filler counts 19,661 itself as low.
        {"generic F fu 19661: left", F, 5, 5, kQuadGray, 19661, 0, 0x77, 10},
        {"generic F fu 19662: average", F, 5, 5, kQuadGray, 19662, 0, 0x77, 30},
        {"generic F fu 45875: right", F, 5, 5, kQuadGray, 45875, 0, 0x77, 50},
        {"generic F four", F, 5, 5, kQuadGray, 0x8000, 0x8000, 0x77, 90},
        {"N fu 0x7FFF: left", N, 0, 0, kQuadBGRA, 0x7FFF, 0, 0, BGRA(10, 20, 30, 255)},
        {"N fu 0x8000: right", N, 0, 0, kQuadBGRA, 0x8000, 0, 0, BGRA(50, 60, 70, 200)},
        {"N both 0x8000: lower right", N, 0, 0, kQuadBGRA, 0x8000, 0x8000, 0, BGRA(200, 210, 220, 100)},
        {"N last column rounds to itself", N, 0, 0, kQuadBGRA, kOne, 0xC000, 0, BGRA(200, 210, 220, 100)},
        {"generic N fu 0xFFFF: no rounding", N, 5, 5, kQuadGray, 0xFFFF, 0xFFFF, 0x77, 10},
        {"B middle, middle", B, 5, 5, kQuadGray, 0x8000, 0x8000, 0x77, 90},
        {"B quarter", B, 5, 5, kQuadGray, 0x4000, 0, 0x77, 20},
        {"B last column repeats it", B, 5, 5, kQuadGray, kOne + 0x8000, 0, 0x77, 50},
    };
    for (const auto& c : cases) RunCase(c);
}

// Worked for "F1 half over opaque": a = 129, b = 256, P = 129 + 256 - 129 = 256, and blue is (1290
// + 51200 - 25800) / 256 = 104. Over alpha 100, b = 101 and P = 230 - 50 = 180, which gives alpha
// 179 and blue 11312 / 180 = 62.
TEST(SpanFill, Blends)
{
    // The three BGRA sources differ only in alpha, so a difference between their results comes
    // from the blend and not from the colour.
    const std::vector<uint32_t> half = {BGRA(10, 20, 30, 128)};
    const std::vector<uint32_t> solid = {BGRA(10, 20, 30, 255)};
    const std::vector<uint32_t> clear = {BGRA(10, 20, 30, 0)};
    const std::vector<uint32_t> red = {BGRA(0, 0, 255, 255)};
    const uint32_t d = BGRA(200, 100, 0, 255);
    // Fade565 rounds down even for negative steps: red from 30 toward 10 at opacity 100 moves by
    // floor(-2000 / 256) = -8 to 22, where truncation would give 23. For the filtered fade a key
    // in either tap skips the pixel, even at fraction 0 where the second tap adds nothing; the
    // nearest fade looks only at the texel it samples.
    const SpanCase cases[] = {
        // Over: a = sa + 1 (or (sa (m + 1)) >> 8), b = da + 1, P = a + b - (ab >> 8),
        // channel (a s + b d - (a b d >> 8)) / P, alpha P - 1.
        {"F1 opaque over opaque", F, 0, 0, solid, 0, 0, d, BGRA(10, 20, 30, 255)},
        {"F1 half over opaque", F, 0, 0, half, 0, 0, d, BGRA(104, 59, 15, 255)},
        {"F1 half over alpha 100", F, 0, 0, half, 0, 0, BGRA(200, 100, 0, 100), BGRA(62, 42, 21, 179)},
        {"F1 over transparent", F, 0, 0, half, 0, 0, BGRA(200, 100, 0, 0), BGRA(10, 20, 30, 128)},
        {"F2 opacity 0 over opaque", F, 0, 0, solid, 0, 0, d, d, true, 0},
        {"F2 opacity 0 over transparent", F, 0, 0, solid, 0, 0, BGRA(200, 100, 0, 0), BGRA(10, 20, 30, 0), true, 0},
        {"F2 opacity 128", F, 0, 0, solid, 0, 0, BGRA(0, 0, 0, 255), BGRA(5, 10, 15, 255), true, 128},
        {"F2 half, opacity 255, transparent", F, 0, 0, half, 0, 0, 0, BGRA(5, 10, 15, 128), true, 255},
        {"N2 opacity 128", N, 0, 0, solid, 0, 0, BGRA(0, 0, 0, 255), BGRA(5, 10, 15, 255), true, 128},
        // BGRA <- BGR: alpha 0xFF, or the opacity.
        {"F3", F, 1, 0, {BGR(10, 20, 30)}, 0, 0, d, BGRA(10, 20, 30, 255)},
        {"F4", F, 1, 0, {BGR(10, 20, 30)}, 0, 0, d, BGRA(10, 20, 30, 77), true, 77},
        {"N4", N, 1, 0, {BGR(10, 20, 30)}, 0, 0, d, BGRA(10, 20, 30, 77), true, 77},
        // Mix: nothing for alpha 0; w = sa + 1 (or ((m + 1)(sa + 1)) >> 8);
        // channel ((s - d) w + 256 d) >> 8.
        {"F5 alpha 0 leaves", F, 0, 1, clear, 0, 0, BGR(200, 100, 0), BGR(200, 100, 0)},
        {"F5 opaque", F, 0, 1, solid, 0, 0, BGR(200, 100, 0), BGR(10, 20, 30)},
        {"F5 half", F, 0, 1, half, 0, 0, BGR(200, 100, 0), BGR(104, 59, 15)},
        {"F6 opacity 127", F, 0, 1, solid, 0, 0, BGR(200, 100, 0), BGR(105, 60, 15), true, 127},
        {"N6 opacity 127", N, 0, 1, solid, 0, 0, BGR(200, 100, 0), BGR(105, 60, 15), true, 127},
        {"F7 either flag", F, 1, 1, {BGR(10, 20, 30)}, 0, 0, BGR(200, 100, 0), BGR(10, 20, 30), true, 3},
        // Mix565: fields widened to 8 bits, mixed, packed back.
        {"F8 opaque red", F, 0, 2, red, 0, 0, 0x1234, 0xF800},
        {"F8 half red over blue", F, 0, 2, {BGRA(0, 0, 255, 128)}, 0, 0, 0x001F, 0x800F},
        {"F9 a transparent tap", F, 0, 2, {BGRA(0, 0, 255, 255), BGRA(0, 255, 0, 0)}, 0x8000, 0, 0x1234, 0x1234,
         true, 255},
        {"F9 only the opaque tap", F, 0, 2, {BGRA(0, 0, 255, 255), BGRA(0, 255, 0, 0)}, 0x1000, 0, 0x1234, 0xF800,
         true, 255},
        {"N8 transparent texel", N, 0, 2, clear, 0, 0, 0x1234, 0x1234},
        // RGB565 <- RGB565: averages per field; Fade565 moves each field by
        // floor((s - d) m / 256).
        {"F10 average", F, 2, 2, {0xF800, 0x07E0}, 0x8000, 0, 0x1234, 0x7BE0},
        {"F11 fade up", F, 2, 2, {RGB565(30, 60, 25)}, 0, 0, RGB565(10, 20, 5), 0xA50F, true, 128},
        {"F11 fade down rounds toward minus", F, 2, 2, {RGB565(10, 20, 5)}, 0, 0, RGB565(30, 60, 25), 0xB591, true,
         100},
        {"F11 key skips", F, 2, 2, {0xFFFF}, 0, 0, 0x1234, 0x1234, true, 128, false, 0xFFFFFFFF},
        {"F11 key in an unused tap skips", F, 2, 2, {RGB565(10, 20, 5), 0xFFFF}, 0, 0, 0x1234, 0x1234, true, 128,
         false, 0xFFFFFFFF},
        {"N11 key only in the other texel", N, 2, 2, {RGB565(10, 20, 5), 0xFFFF}, 0, 0, 0, 0x2942, true, 128, false,
         0xFFFFFFFF},
        {"F11 key switched off", F, 2, 2, {0xFFFF}, 0, 0, 0, 0x7BEF, true, 128, false, 0x00FFFFFF},
    };
    for (const auto& c : cases) RunCase(c);
}

// Outside the texture the filtered fillers use red, clamp, keep the target or sample zero,
// depending on the pair and the flags. The nearest ones sample zero, which leaves the pixel alone
// where alpha 0 means no blend, and bilinear skips the pixel. The limits differ too: the generic
// filtered filler is already outside one step past the start of the last row, while bilinear stays
// inside until that texel ends.
TEST(SpanFill, OutsideTheTexture)
{
    // Half a texel left of a 2 x 2 texture, and a quarter past its last column.
    const int32_t left = -0x8000;
    // 1.25 texels: past the start of the last column, which the filtered and nearest fillers treat
    // as outside, yet still within the last texel for bilinear.
    const int32_t right = kOne + 0x4000;
    const uint32_t bgra = BGRA(1, 2, 3, 0);  // a transparent target pixel
    // With target alpha 0 the over blend shows the sample itself. That is how the F1 case can see
    // the red marker with its alpha of 0.
    const uint32_t bgr = BGR(1, 2, 3);
    // The colours of kQuadBGRA without alpha, so a clamped result names the texel it came from.
    const std::vector<uint32_t> bgrQuad = {BGR(10, 20, 30), BGR(50, 60, 70), BGR(100, 120, 140), BGR(200, 210, 220)};
    const std::vector<uint32_t> q565 = {RGB565(10, 20, 5), RGB565(1, 2, 3), RGB565(4, 5, 6), RGB565(7, 8, 9)};
    const SpanCase cases[] = {
        {"F1 red", F, 0, 0, kQuadBGRA, left, 0, bgra, BGRA(0, 0, 255, 0)},
        {"F2 clamp", F, 0, 0, kQuadBGRA, right, 0, bgra, BGRA(39, 47, 54, 200), true, 255},
        {"F3 clamp", F, 1, 0, bgrQuad, left, 0x8000, bgra, BGRA(10, 20, 30, 255)},
        {"F3 keep", F, 1, 0, bgrQuad, left, 0, bgra, bgra, false, 0, true},
        {"F4 keep", F, 1, 0, bgrQuad, right, 0, bgra, bgra, true, 9, true},
        {"F5 clamp", F, 0, 1, kQuadBGRA, left, -kOne, bgr, BGR(10, 20, 30)},
        {"F5 keep", F, 0, 1, kQuadBGRA, left, 0, bgr, bgr, false, 0, true},
        {"F6 keep", F, 0, 1, kQuadBGRA, left, 0, bgr, bgr, true, 255, true},
        {"F7 clamp", F, 1, 1, bgrQuad, right, kOne + 0x8000, bgr, BGR(200, 210, 220)},
        {"F7 keep", F, 1, 1, bgrQuad, right, 0, bgr, bgr, false, 0, true},
        {"F8 clamp", F, 0, 2, {BGRA(0, 0, 255, 255)}, left, 0, 0x1234, 0xF800},
        {"F8 clamped to a transparent texel", F, 0, 2, {BGRA(0, 0, 255, 0)}, left, 0, 0x1234, 0x1234},
        {"F10 clamp", F, 2, 2, q565, left, 0, 0x1234, RGB565(10, 20, 5)},
        {"F11 zero", F, 2, 2, q565, left, 0, RGB565(10, 20, 5), 0x2942, true, 128},
        {"N1 zero", N, 0, 0, kQuadBGRA, right, 0, bgra, 0},
        {"N3 zero", N, 1, 0, bgrQuad, left, 0, bgra, BGRA(0, 0, 0, 255)},
        {"N5 zero leaves", N, 0, 1, kQuadBGRA, left, 0, bgr, bgr},
        {"N7 zero", N, 1, 1, bgrQuad, right, 0, bgr, 0},
        {"N8 zero leaves", N, 0, 2, kQuadBGRA, left, 0, 0x1234, 0x1234},
        {"N10 zero", N, 2, 2, q565, 0, -1, 0x1234, 0},
        {"generic F zero", F, 5, 5, kQuadGray, 0, kOne + 1, 0x77, 0},
        {"generic N zero", N, 5, 5, kQuadGray, -1, 0, 0x77, 0},
        {"B left of the texture", B, 5, 5, kQuadGray, left, 0, 0x77, 0x77},
        {"B past the last column", B, 5, 5, kQuadGray, 2 * kOne, 0, 0x77, 0x77},
        {"B below the last row", B, 5, 5, kQuadGray, 0, 2 * kOne + 5, 0x77, 0x77},
    };
    for (const auto& c : cases) RunCase(c);
}

// Fields move across as plain numbers: red 10 of an RGB565 texel becomes red 10 of 255. From
// 0xFABC in 4-4-4 the top nibble is dropped and 10, 11, 12 are packed as 5-5-5 to 0x296C; the
// spare top bit ends up 0 although the target held 0xFFFF. An 8-bit target keeps only blue.
TEST(SpanFill, TableDrivenFillersCarryEveryType)
{
    // BGRA has a full row in the channel tables: colour and alpha are
    // carried; a type without alpha reads as opaque. Channel values are not
    // rescaled between types of different widths.
    const SpanCase cases[] = {
        {"B BGRA <- BGRA", B, 0, 0, kQuadBGRA, 0x8000, 0, 0, BGRA(30, 40, 50, 227)},
        {"B BGRA <- BGR", B, 1, 0, {BGR(10, 20, 30)}, 0, 0, 0, BGRA(10, 20, 30, 255)},
        {"B BGRA <- RGB565", B, 2, 0, {RGB565(10, 20, 5)}, 0, 0, 0, BGRA(5, 20, 10, 255)},
        {"B BGR <- BGRA", B, 0, 1, kQuadBGRA, 0, 0, BGR(1, 2, 3), BGR(10, 20, 30)},
        {"B RGB565 <- BGR", B, 1, 2, {BGR(10, 20, 30)}, 0, 0, 0, RGB565(30 & 0x1F, 20, 10)},
        {"B 8-bit <- BGRA", B, 0, 5, kQuadBGRA, 0, 0, 0, 10},
        {"generic F 8-bit <- BGRA", F, 0, 5, kQuadBGRA, 0, 0, 0, 10},
        {"generic F BGRA <- 8-bit", F, 5, 0, kQuadGray, 45875, 0, BGRA(9, 9, 9, 9), BGRA(50, 0, 0, 255)},
        {"generic N BGRA <- RGB565", N, 2, 0, {RGB565(10, 20, 5)}, 0, 0, 0, BGRA(5, 20, 10, 255)},
        {"generic N RGB565 <- BGR", N, 1, 2, {BGR(0xFF, 0xFF, 0xFF)}, 0, 0, 0, 0xFFFF},
        {"generic N 5-5-5 <- 4-4-4", N, 4, 3, {0xFABC}, 0, 0, 0xFFFF, 0x296C},
        {"generic N 8-bit <- BGR", N, 1, 5, {BGR(9, 8, 7)}, 0, 0, 0x55, 9},
    };
    for (const auto& c : cases) RunCase(c);
}

// --- Exhaustive blend sweeps against the formulas --------------------------------------

uint32_t OverModel(uint32_t s, uint32_t d, bool useOpacity, uint32_t m)
{
    const uint32_t sa = s >> 24;
    const uint32_t da = d >> 24;
    // Without opacity an opaque texel reaches 256, a full replacement. With opacity 255 it reaches
    // only 255, so white over opaque black gives 255 * 255 / 256 = 254.
    const uint32_t a = useOpacity ? (sa * (m + 1)) >> 8 : sa + 1;
    // A transparent target has no colour to mix in. With opacity, the colour is scaled by the
    // texel's own alpha and the opacity goes into alpha alone: an opaque texel at opacity 0 keeps
    // its colour and gets alpha 0.
    if (da == 0) {
        if (!useOpacity) return s;
        uint32_t w = a << 24;
        for (int k = 0; k < 3; ++k) w |= (((s >> (8 * k) & 0xFF) * (sa + 1)) >> 8) << (8 * k);
        return w;
    }
    const uint32_t b = da + 1;
    // Both a and b are at most 256, so p lies between b and 256. It is thus at least 2, the
    // division below can't be by zero, and p - 1 fits in the alpha byte.
    const uint32_t p = a + b - ((a * b) >> 8);
    uint32_t w = (p - 1) << 24;
    for (int k = 0; k < 3; ++k) {
        const uint32_t sc = s >> (8 * k) & 0xFF;
        const uint32_t dc = d >> (8 * k) & 0xFF;
        // The largest product, 256 * 256 * 255, fits in 32 bits, and the subtracted term never
        // exceeds b * dc, so the unsigned difference can't wrap.
        w |= ((a * sc + b * dc - ((a * b * dc) >> 8)) / p) << (8 * k);
    }
    return w;
}

// One 256 x 256 draw covers all 65,536 pairs of source and target alpha, once without opacity and
// once for each of three opacities.
TEST(SpanFill, OverMatchesItsFormulaForEveryAlphaPair)
{
    // Texel x has alpha x; target row y has alpha y; colours vary with both.
    TestImage texture(256, 1, 0);
    for (int x = 0; x < 256; ++x) texture.SetWord(x, 0, BGRA((x * 7) & 255, (x * 13 + 5) & 255, 255 - x, x));
    MeshData quad = UnitQuad(0, 0, 256, 256);
    // Texture coordinates are interleaved as u, v, so the odd entries are v. Left as UnitQuad sets
    // them, they would run down a texture that has only one row.
    for (size_t i = 1; i < quad.uv.size(); i += 2) quad.uv[i] = 0;  // every row samples texture row 0
    for (const auto& [useOpacity, m] : std::vector<std::pair<bool, uint32_t>>{{false, 0}, {true, 0}, {true, 77},
                                                                               {true, 255}}) {
        TestImage target(256, 256, 0);
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) target.SetWord(x, y, BGRA((x + y) & 255, (3 * y) & 255, (x ^ y) & 255, y));
        }
        // Drawing blends in place, so the model needs a copy of the target from before the draw.
        TestImage before(256, 256, 0);
        std::memcpy(before.Pixels(), target.Pixels(), target.Size());
        Rasteriser r;
        ASSERT_EQ(r.Load(quad, &texture.desc, useOpacity, static_cast<int>(m)), 1);
        ASSERT_EQ(r.Draw(target.desc, JTPC_RASTER_MODE_NEAREST), 1);
        // Mismatches are counted and checked once; a wrong filler would otherwise print a message
        // for each of thousands of pixels.
        int wrong = 0;
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                wrong += target.Word(x, y) != OverModel(texture.Word(x, 0), before.Word(x, y), useOpacity, m);
            }
        }
        EXPECT_EQ(wrong, 0) << "opacity " << useOpacity << " m " << m;
    }
}

// The bilinear formula with the fixed-point products as written, on the
// 8-bit channels of two BGRA or BGR words.
uint32_t BilinearModel(const TestImage& t, int32_t u, int32_t v)
{
    // Expects u and v inside the texture, since At doesn't check its arguments; the caller tests
    // that first.
    const int w = t.desc.width;
    const int h = t.desc.height;
    const int x = u >> 16;
    const int y = v >> 16;
    const int32_t uMax = (w - 1) << 16;
    const int32_t vMax = (h - 1) << 16;
    // In the last column the right tap is the column itself, so the fraction interpolates between
    // equal values and no texel past the row is read. The lower tap works the same way.
    const int xr = u >= uMax ? x : x + 1;
    const int yb = v >= vMax ? y : y + 1;
    const int32_t fu = u & 0xFFFF;
    const int32_t fv = v & 0xFFFF;
    const int32_t fuv = ZTFixMul(fu, fv);
    const bool alpha = t.desc.type == 0;
    // A texture without alpha gives an opaque result, and the loop then fills only the three
    // colour channels.
    uint32_t out = alpha ? 0 : 0xFF000000u;
    for (int k = 0; k < (alpha ? 4 : 3); ++k) {
        const int32_t tl = t.At(x, y)[k], tr = t.At(xr, y)[k], bl = t.At(x, yb)[k], br = t.At(xr, yb)[k];
        // The four-tap blend rearranged into a base, two slopes and a cross term. For texels 10,
        // 50, 100, 200 at the centre: 10 + 40 / 2 + 90 / 2 + 60 / 4 = 90, the value "B middle,
        // middle" expects.
        const int32_t c = (tl * 65536 + ZTFixMul((tr - tl) * 65536, fu) + ZTFixMul((bl - tl) * 65536, fv) +
                           ZTFixMul((br - tr - bl + tl) * 65536, fuv)) >> 16;
        out |= static_cast<uint32_t>(c & 0xFF) << (8 * k);
    }
    return out;
}

TEST(SpanFill, BilinearMatchesItsFormulaAtAnyFraction)
{
    // A fixed seed repeats the same textures and spans in each run, so a failure can be
    // reproduced.
    std::mt19937 rng(17);
    for (int type : {0, 1}) {
        TestImage texture(7, 5, type);
        for (size_t i = 0; i < texture.Size(); ++i) texture.Pixels()[i] = static_cast<unsigned char>(rng());
        const JTPCRasterSampling sampling{&texture.desc, 0, 0};
        int wrong = 0;
        for (int span = 0; span < 400; ++span) {
            const int n = 50;
            TestImage target(n, 1, 0);
            JTPCRasterEdges e{};
            e.xRight = n << 16;
            // Starts range from one texel before the texture to one past its far side: -1 to 8
            // across the width of 7, and below -1 to 6 across the height of 5.
            e.u = static_cast<int32_t>(rng() % (9 << 16)) - (1 << 16);
            e.v = static_cast<int32_t>(rng() % (7 << 16)) - (1 << 16);
            // Steps stay within 0x3000, about 0.19 texel per pixel in either direction. Over 50
            // pixels that adds up to as much as 9 texels, enough for a span to enter or leave the
            // texture on the way.
            e.dudx = static_cast<int32_t>(rng() % 0x6000) - 0x3000;
            e.dvdx = static_cast<int32_t>(rng() % 0x6000) - 0x3000;
            const JTPCRasterTarget t{0, n, 0, 1, &target.desc, nullptr, JTPCSpanBilinear};
            JTPCSpanBilinear(&e, &sampling, target.Pixels(), &t);
            for (int x = 0; x < n; ++x) {
                const int32_t u = e.u + x * e.dudx;
                const int32_t v = e.v + x * e.dvdx;
                // The sign is tested before the shifts, and the whole last texel counts as inside,
                // including the half where the right tap repeats it.
                const bool inside = u >= 0 && v >= 0 && (u >> 16) < 7 && (v >> 16) < 5;
                // Bilinear leaves outside pixels alone, so they still hold the 0 the target was
                // filled with.
                wrong += target.Word(x, 0) != (inside ? BilinearModel(texture, u, v) : 0u);
            }
        }
        EXPECT_EQ(wrong, 0) << "texture type " << type;
    }
}

// --- 1:1 quads ---------------------------------------------------------------------------

// What a target pixel of type dst holds after an opaque source pixel w of type
// src was drawn 1:1 onto a zeroed target (opacity 255 where it applies).
uint32_t CopyModel(int src, int dst, int mode, bool useOpacity, uint32_t w)
{
    auto byte = [](uint32_t v, int k) { return v >> (8 * k) & 0xFF; };
    // The six pairs with fillers of their own; SelectionFollowsThePairAndTheOpacityFlag checks the
    // same split on the selectors.
    const bool specialised = (dst == 0 && (src == 0 || src == 1)) || (dst == 1 && (src == 0 || src == 1)) ||
                             (dst == 2 && (src == 0 || src == 2));
    // Nearest between equal types keeps the unused bits as well, such as the top bit of a 5-5-5
    // word. The filtered and bilinear fillers pass through the channel tables and lose them.
    if (mode == JTPC_RASTER_MODE_NEAREST && !specialised && src == dst) return w;  // the bytes as they are
    if (mode != JTPC_RASTER_MODE_BILINEAR && specialised) {
        // Holds with opacity too: at 255 an opaque texel over BGRA alpha 0 keeps colour and alpha,
        // and over BGR the mix weight is (256 * 256) >> 8 = 256. RGB565 onto itself is left out
        // because its fade isn't exact at 255.
        if (dst == src && dst != 2) return w;
        if (dst == 0) return (w & 0x00FFFFFF) | 0xFF000000u;  // from BGR: alpha 0xFF (or the opacity 255)
        if (dst == 1) return w & 0x00FFFFFF;
        if (src == 0) return (byte(w, 2) >> 3) << 11 | (byte(w, 1) >> 2) << 5 | byte(w, 0) >> 3;
        if (!useOpacity) return w;
        // Fade565 at opacity 255 over zero fields: floor(f x 255 / 256).
        return ((w >> 11) * 255 / 256) << 11 | ((w >> 5 & 0x3F) * 255 / 256) << 5 | (w & 0x1F) * 255 / 256;
    }
    // The channel tables: blue, green, red, alpha, not rescaled.
    struct Row {
        uint32_t mask[4];
        int shift[4];
    };
    // Indexed by pixel type. A zero mask means the channel doesn't exist: nothing is written to
    // it, and a missing alpha reads as 0xFF.
    static const Row rows[6] = {
        {{0xFF, 0xFF, 0xFF, 0xFF}, {0, 8, 16, 24}}, {{0xFF, 0xFF, 0xFF, 0}, {0, 8, 16, 0}},
        {{0x1F, 0x3F, 0x1F, 0}, {0, 5, 11, 0}},     {{0x1F, 0x1F, 0x1F, 0}, {0, 5, 10, 0}},
        {{0x0F, 0x0F, 0x0F, 0}, {0, 4, 8, 0}},      {{0xFF, 0, 0, 0}, {0, 0, 0, 0}},
    };
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        uint32_t c = w >> rows[src].shift[k] & rows[src].mask[k];
        if (k == 3 && rows[src].mask[3] == 0) c = 0xFF;
        // Values too wide for the target are cut to their low bits, not scaled or clamped: 0xFF
        // becomes 31 in a five-bit field, but 32 becomes 0.
        out |= (c & rows[dst].mask[k]) << rows[dst].shift[k];
    }
    return out;
}

TEST(SpanFill, OneToOneQuadReproducesTheSource)
{
    // Every pixel of a quad the size of its texture samples its own texel
    // exactly (fractions 0), in every mode and for every pair of types.
    std::mt19937 rng(5);
    for (int src = 0; src <= 5; ++src) {
        for (int dst = 0; dst <= 5; ++dst) {
            for (int mode : {B, F, N}) {
                for (bool useOpacity : {false, true}) {
                    // The sizes include an odd width, a flat strip and a texture one texel wide,
                    // where no right neighbour exists.
                    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{37, 23}, {64, 3}, {1, 9}}) {
                        TestImage texture(w, h, src);
                        for (size_t i = 0; i < texture.Size(); ++i) texture.Pixels()[i] = static_cast<unsigned char>(rng());
                        // CopyModel assumes an opaque source, so random alpha bytes are
                        // overwritten; otherwise the blends would scale or skip pixels.
                        if (src == 0) {
                            for (int i = 0; i < w * h; ++i) texture.Pixels()[4 * i + 3] = 0xFF;
                        }
                        // The zero fill matters to the model: alpha 0 sends BGRA through the
                        // transparent-target path, and the RGB565 fade starts from zero fields.
                        TestImage target(w, h, dst);
                        Rasteriser r;
                        ASSERT_EQ(r.Load(UnitQuad(0, 0, w, h), &texture.desc, useOpacity, 255), 1);
                        ASSERT_EQ(r.Draw(target.desc, mode), 1);
                        int wrong = 0;
                        for (int y = 0; y < h; ++y) {
                            for (int x = 0; x < w; ++x) {
                                wrong += target.Word(x, y) != CopyModel(src, dst, mode, useOpacity, texture.Word(x, y));
                            }
                        }
                        EXPECT_EQ(wrong, 0) << "texture " << src << " target " << dst << " mode " << mode
                                            << " opacity " << useOpacity << " size " << w << "x" << h;
                        EXPECT_TRUE(target.GuardsIntact());
                        EXPECT_TRUE(texture.GuardsIntact());
                    }
                }
            }
        }
    }
}

TEST(SpanFill, SelectionFollowsThePairAndTheOpacityFlag)
{
    // One image serves all queries; the lambdas only relabel its type. No filler runs here, so it
    // doesn't matter that the pixel buffer no longer fits that type.
    TestImage texture(1, 1, 0);
    auto filtered = [&](int targetType, int textureType, bool useOpacity) {
        texture.desc.type = textureType;
        const JTPCRasterSampling s{&texture.desc, useOpacity ? JTPC_RASTER_FLAG_OPACITY : 0, 0};
        return JTPCSelectFilteredSpan(targetType, &s);
    };
    auto nearest = [&](int targetType, int textureType, bool useOpacity) {
        texture.desc.type = textureType;
        const JTPCRasterSampling s{&texture.desc, useOpacity ? JTPC_RASTER_FLAG_OPACITY : 0, 0};
        return JTPCSelectNearestSpan(targetType, &s);
    };
    // Pairs without a filler of their own take the table-driven ones.
    for (const auto& [t, x] : std::vector<std::pair<int, int>>{{0, 2}, {0, 5}, {1, 2}, {2, 1}, {3, 3}, {5, 0}}) {
        // The table-driven fillers are chosen with and without opacity alike.
        for (bool o : {false, true}) {
            EXPECT_EQ(filtered(t, x, o), JTPCSpanFilteredAny) << t << "," << x;
            EXPECT_EQ(nearest(t, x, o), JTPCSpanNearestAny) << t << "," << x;
        }
    }
    // BGR <- BGR ignores the flag; the other specialised pairs do not.
    EXPECT_EQ(filtered(1, 1, false), filtered(1, 1, true));
    EXPECT_EQ(nearest(1, 1, false), nearest(1, 1, true));
    // The five pairs whose filler depends on the flag. Comparing with the table-driven filler as
    // well makes sure the pair really has its own.
    for (const auto& [t, x] : std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 2}}) {
        EXPECT_NE(filtered(t, x, false), filtered(t, x, true)) << t << "," << x;
        EXPECT_NE(filtered(t, x, false), JTPCSpanFilteredAny) << t << "," << x;
        EXPECT_NE(nearest(t, x, false), nearest(t, x, true)) << t << "," << x;
    }
    // A null sampling state and a sampling state without a texture both give no filler, in place
    // of a default one.
    EXPECT_EQ(JTPCSelectFilteredSpan(0, nullptr), nullptr);
    const JTPCRasterSampling none{nullptr, 0, 0};
    EXPECT_EQ(JTPCSelectNearestSpan(0, &none), nullptr);
}

}  // namespace
