// Blending, colour effects, auto levels and the sketch against values worked
// by hand from the formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <tuple>
#include <vector>

#include "ImageTestSupport.h"
#include "ZTImageEffects.h"

namespace {

using zttest::Image;

// Code() is compared as int32_t. The three failure codes have the top bit set, so they are
// negative, while a positive result such as the 1 from ZTImageAutoLevels is a notice and not a
// failure.
constexpr int32_t kOk = 0;
constexpr int32_t kFail = static_cast<int32_t>(0x80000000u);
constexpr int32_t kUnsupported = static_cast<int32_t>(0x80000001u);
constexpr int32_t kInvalid = static_cast<int32_t>(0x80000003u);

// A one-pixel image of the type with the given bytes.
void OnePixel(Image& img, ZTPixelType type, std::vector<uint8_t> bytes)
{
    // An ASSERT leaves only this helper, which is why it returns void. The calling test carries on
    // after a failed creation, so the byte count has to suit the type: three for BGR24, four for
    // BGRA32.
    ASSERT_EQ(ZTImageCreate(img.get(), 1, 1, type).Code(), kOk);
    zttest::SetPixelBytes(img.rec, bytes);
}

// ---- Blending ----

TEST(ImageBlend, KernelsAgainstWorkedValues)
{
    // Bytes are listed blue, green, red, then alpha. The expected list has the length of the
    // destination type, whatever the source is. The two BGR24 sources over BGRA32 show that the
    // colour is copied unscaled and the opacity becomes the alpha, so opacity 0 still writes 9, 8,
    // 7 with alpha 0.
    const struct {
        ZTPixelType dstType, srcType;
        uint8_t opacity;
        std::vector<uint8_t> src, dst, expected;
    } cases[] = {
        // Over transparent black: H 1, I 129, K 130.
        {ZT_PIXEL_BGRA32, ZT_PIXEL_BGRA32, 255, {200, 200, 200, 128}, {0, 0, 0, 0}, {198, 198, 198, 129}},
        // Over opaque 100: K 256.
        {ZT_PIXEL_BGRA32, ZT_PIXEL_BGRA32, 255, {200, 200, 200, 128}, {100, 100, 100, 255}, {150, 150, 150, 255}},
        // Opaque source at full opacity: a copy, alpha 255.
        {ZT_PIXEL_BGRA32, ZT_PIXEL_BGRA32, 255, {200, 10, 0, 255}, {100, 100, 100, 7}, {200, 10, 0, 255}},
        // At 254 the same pixel goes through the formula: I 255, K 256.
        {ZT_PIXEL_BGRA32, ZT_PIXEL_BGRA32, 254, {200, 200, 200, 255}, {100, 100, 100, 0}, {199, 199, 199, 255}},
        // A transparent source pixel leaves the destination.
        {ZT_PIXEL_BGRA32, ZT_PIXEL_BGRA32, 254, {200, 200, 200, 0}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {ZT_PIXEL_BGRA32, ZT_PIXEL_BGR24, 0, {9, 8, 7}, {1, 2, 3, 4}, {9, 8, 7, 0}},
        {ZT_PIXEL_BGRA32, ZT_PIXEL_BGR24, 200, {9, 8, 7}, {1, 2, 3, 4}, {9, 8, 7, 200}},
        // k 129: 100 + (100 x 129 >> 8).
        {ZT_PIXEL_BGR24, ZT_PIXEL_BGRA32, 255, {200, 200, 200, 128}, {100, 100, 100}, {150, 150, 150}},
        {ZT_PIXEL_BGR24, ZT_PIXEL_BGRA32, 255, {200, 201, 202, 255}, {100, 100, 100}, {200, 201, 202}},
        // sa 255 below full opacity: k = opacity + 1 = 101; 200 x 101 >> 8 = 78.
        {ZT_PIXEL_BGR24, ZT_PIXEL_BGRA32, 100, {200, 200, 200, 255}, {0, 0, 0}, {78, 78, 78}},
        // ((sa + 1) x O) >> 8 = (65 x 101) >> 8 = 25; 155 x 25 >> 8 = 15 and
        // -100 x 25 >> 8 = -10 (toward minus infinity).
        {ZT_PIXEL_BGR24, ZT_PIXEL_BGRA32, 100, {255, 0, 100, 64}, {100, 100, 100}, {115, 90, 100}},
        // Half-way both ways: -127.5 rounds toward minus infinity.
        {ZT_PIXEL_BGR24, ZT_PIXEL_BGR24, 127, {255, 0, 128}, {0, 255, 128}, {127, 127, 128}},
        {ZT_PIXEL_BGR24, ZT_PIXEL_BGR24, 255, {255, 0, 128}, {0, 255, 1}, {255, 0, 128}},
    };
    for (const auto& c : cases) {
        // New images for each case, because the blend writes into its destination and a leftover
        // pixel would become the input of the next formula.
        Image src, dst;
        OnePixel(src, c.srcType, c.src);
        OnePixel(dst, c.dstType, c.dst);
        EXPECT_EQ(ZTImageBlend(dst.rec, src.rec, 0, 0, 0, 0, 1, 1, c.opacity).Code(), kOk);
        EXPECT_EQ(zttest::PixelBytes(dst.rec), c.expected)
            << "dst " << c.dstType << " src " << c.srcType << " opacity " << int(c.opacity);
    }
}

TEST(ImageBlend, Clipping)
{
    // Source and destination differ in width (6 and 5), so a limit taken from the wrong image
    // shows up. The arguments after the two images are destination x and y, source x and y, width,
    // height and opacity.
    Image src, dst;
    ASSERT_EQ(ZTImageCreate(src.get(), 6, 2, ZT_PIXEL_BGR24).Code(), kOk);
    ASSERT_EQ(ZTImageCreate(dst.get(), 5, 2, ZT_PIXEL_BGR24).Code(), kOk);
    zttest::FillTestPattern(src.rec);
    // dstX -3: source column 3 onto destination column 0, 3 pixels narrower.
    ASSERT_EQ(ZTImageBlend(dst.rec, src.rec, -3, 0, 0, 0, 6, 1, 255).Code(), kOk);
    // Source columns 3, 4 and 5 land on destination columns 0, 1 and 2. Columns 3 and 4 stay at
    // the zero of a newly created image, and so does row 1, because the height is 1.
    for (int x = 0; x < 5; ++x) {
        const std::vector<uint8_t> expected = x < 3 ? zttest::PixelAt(src.rec, x + 3, 0) : std::vector<uint8_t>(3, 0);
        EXPECT_EQ(zttest::PixelAt(dst.rec, x, 0), expected) << x;
        EXPECT_EQ(zttest::PixelAt(dst.rec, x, 1), std::vector<uint8_t>(3, 0)) << x;
    }
    // This snapshot covers the whole run of calls below. A start equal to the width or height (5,
    // 2, 6) is already outside and invalid, a zero width succeeds without writing, and a negative
    // height is refused.
    const std::vector<uint8_t> before = zttest::PixelBytes(dst.rec);
    EXPECT_EQ(ZTImageBlend(dst.rec, src.rec, 5, 0, 0, 0, 1, 1, 255).Code(), kInvalid);
    EXPECT_EQ(ZTImageBlend(dst.rec, src.rec, 0, 2, 0, 0, 1, 1, 255).Code(), kInvalid);
    EXPECT_EQ(ZTImageBlend(dst.rec, src.rec, 0, 0, 6, 0, 1, 1, 255).Code(), kInvalid);
    EXPECT_EQ(ZTImageBlend(dst.rec, src.rec, 0, 0, 0, 0, 0, 1, 255).Code(), kOk);
    EXPECT_EQ(ZTImageBlend(dst.rec, src.rec, 0, 0, 0, 0, 2, -1, 255).Code(), kInvalid);
    // INT32_MIN + INT32_MAX is -1, so the rectangle ends left of the image. The position cannot be
    // negated in 32 bits, so clipping that computes -dstX in an int32_t would overflow here.
    EXPECT_EQ(ZTImageBlend(dst.rec, src.rec, INT32_MIN, 0, 0, 0, INT32_MAX, 1, 255).Code(), kInvalid);
    EXPECT_EQ(zttest::PixelBytes(dst.rec), before);

    // A pixel type without a blend kernel gives kFail, not kInvalid. Both sides are tried with
    // floats, as a check on the destination alone would let the second call through.
    Image floats, rgb565;
    ASSERT_EQ(ZTImageCreate(floats.get(), 2, 2, ZT_PIXEL_RGBF).Code(), kOk);
    ASSERT_EQ(ZTImageCreate(rgb565.get(), 2, 2, ZT_PIXEL_RGB565).Code(), kOk);
    EXPECT_EQ(ZTImageBlend(floats.rec, src.rec, 0, 0, 0, 0, 1, 1, 255).Code(), kFail);
    EXPECT_EQ(ZTImageBlend(dst.rec, floats.rec, 0, 0, 0, 0, 1, 1, 255).Code(), kFail);
    EXPECT_EQ(ZTImageBlend(dst.rec, rgb565.rec, 0, 0, 0, 0, 1, 1, 255).Code(), kFail);
    Image empty;
    // The record has no pixels but carries a type that can be blended. That rules out the kFail
    // for types, so the kInvalid below comes from the missing picture.
    empty->type = ZT_PIXEL_BGR24;
    EXPECT_EQ(ZTImageBlend(empty.rec, src.rec, 0, 0, 0, 0, 1, 1, 255).Code(), kInvalid);
}

// ---- HLS conversions ----

TEST(ImageHLS, WorkedValues)
{
    // The argument orders differ. ZTColorRGBToHLS takes blue, green, red and returns h, s, l,
    // while ZTColorHLSToRGB takes h, l, s and returns red, green, blue. Swapping s and l at a call
    // compiles without complaint, since all are floats.
    float h, s, l;
    ZTColorRGBToHLS(1, 0, 0, h, s, l);  // pure blue
    EXPECT_EQ(h, 0.6666667f);
    EXPECT_EQ(l, 0.5f);
    EXPECT_EQ(s, 1.0f);
    ZTColorRGBToHLS(0, 0, 1, h, s, l);  // pure red: hue 6/6, not 0
    EXPECT_EQ(h, 1.0f);
    float r, g, b;
    // Uses the h, l and s just computed for red. Hue 1.0 lies at the closed end of the circle, so
    // the way back has to accept it and give red again, just as it would for hue 0.
    ZTColorHLSToRGB(h, l, s, r, g, b);
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 0.0f);
    EXPECT_EQ(b, 0.0f);
    ZTColorHLSToRGB(0.5f, 0.5f, 1.0f, r, g, b);  // cyan
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(g, 1.0f);
    EXPECT_EQ(b, 1.0f);
    ZTColorHLSToRGB(0.3f, 0.25f, 0.0f, r, g, b);  // no saturation: grey
    EXPECT_EQ(r, 0.25f);
    EXPECT_EQ(b, 0.25f);

    ZTFixed fh, fl, fs;
    ZTFixRGBToHLS(0x10000, 0, 0, fh, fl, fs);  // the fixed form gives (h, l, s)
    // Fixed values have 16 fraction bits, so 0x10000 is 1.0. Blue sits at 4 sixths, and 4 x 0x2AAA
    // is 43688, a little under the exact 43690.67. The expected value is therefore built from the
    // same short sixth and not from 2/3.
    EXPECT_EQ(fh, ZTFixMul(0x40000, 0x2AAA));
    EXPECT_EQ(fl, 0x8000);
    EXPECT_EQ(fs, 0x10000);
    ZTFixed fr, fg, fb;
    ZTFixHLSToRGB(0x8000, 0x8000, 0x10000, fr, fg, fb);
    EXPECT_EQ(fr, 0);
    EXPECT_EQ(fg, 0x10000);
    EXPECT_EQ(fb, 0x10000);
}

TEST(ImageHLS, FloatAndFixedAgreeOnAGrid)
{
    // The fixed form's one sixth (0x2AAA) lies 2/3 of a unit below 1/6, so
    // its hue may trail by up to 6 x that, on top of the rounding steps.
    const double unit = 1.0 / 65536.0;
    // 1/6 is 10922.67 units and 0x2AAA is 10922, so the shortfall is 0.67 of a unit. Six times
    // that at hue 1 makes 4 units, which with the 2 for rounding allows 6 units at the far end and
    // 2 at hue 0.
    const double sixthShort = 1.0 / 6.0 - 0x2AAA * unit;
    double worstHue = 0, worstOther = 0;
    for (int bi = 0; bi <= 16; ++bi)
        for (int gi = 0; gi <= 16; ++gi)
            for (int ri = 0; ri <= 16; ++ri) {
                // Sixteenths are exact in both forms (4096 units each), so the two conversions
                // start from identical colours and any difference arises inside them. The 17 steps
                // per channel include both 0 and 1.
                const float b = bi / 16.0f, g = gi / 16.0f, r = ri / 16.0f;
                float h, s, l;
                ZTColorRGBToHLS(b, g, r, h, s, l);
                ZTFixed fh, fl, fs;
                ZTFixRGBToHLS(ZTFixed(bi * 4096), ZTFixed(gi * 4096), ZTFixed(ri * 4096), fh, fl, fs);
                const double hueAllowance = 2 * unit + 6 * sixthShort * h;
                EXPECT_LE(std::fabs(fh * unit - h), hueAllowance) << b << " " << g << " " << r;
                // Keeps what is left after the known shortfall is taken off, so the recorded
                // figure shows the rounding error alone.
                worstHue = std::max(worstHue, std::fabs(fh * unit - h) - 6 * sixthShort * h);
                EXPECT_NEAR(fl * unit, l, 2 * unit);
                // The fixed division may come out a few units high, more for a
                // small divisor (the halving long division of the fixed-point
                // maths): up to 2^16 / divisor units.
                const int mx = std::max({bi, gi, ri}) * 4096, mn = std::min({bi, gi, ri}) * 4096;
                // Saturation divides by max + min up to lightness one half and by 2 - max - min
                // above it. With one channel at 4096 and the others at 0 the divisor is 4096,
                // which allows 16 extra units. Black and white both give a divisor of 0, and the
                // test below then adds no allowance.
                const int divisor = fl <= 0x8000 ? mx + mn : 0x20000 - mx - mn;
                const double divisionExcess = divisor > 0 ? 65536.0 / divisor * unit : 0.0;
                EXPECT_NEAR(fs * unit, s, 2 * unit + divisionExcess) << b << " " << g << " " << r;
                worstOther = std::max(
                    {worstOther, std::fabs(fl * unit - l), std::fabs(fs * unit - s) - divisionExcess});

                float cr, cg, cb;
                // The same grid values now serve as hue, lightness and saturation, so the way back
                // is tested on its own inputs and does not inherit the errors of the forward
                // conversion.
                ZTColorHLSToRGB(b, g, r, cr, cg, cb);  // (h, l, s) from the grid
                ZTFixed xr, xg, xb;
                ZTFixHLSToRGB(ZTFixed(bi * 4096), ZTFixed(gi * 4096), ZTFixed(ri * 4096), xr, xg, xb);
                EXPECT_NEAR(xr * unit, cr, 2 * unit);
                EXPECT_NEAR(xg * unit, cg, 2 * unit);
                EXPECT_NEAR(xb * unit, cb, 2 * unit);
            }
    // The worst errors go into the test report as properties and are not asserted. They show how
    // close the conversions come to the limits when the fixed-point maths is changed.
    RecordProperty("worst_hue_units", std::to_string(worstHue / unit));
    RecordProperty("worst_other_units", std::to_string(worstOther / unit));
}

// ---- Colour balance, sharpen, HSL ----

TEST(ImageColorBalance, TablesAndRefusals)
{
    Image img;
    ASSERT_EQ(ZTImageCreate(img.get(), 3, 1, ZT_PIXEL_BGRA32).Code(), kOk);
    // Three pixels with different alphas (77, 88, 99), so an effect that touched alpha or mixed up
    // pixels would be seen. The red values 200, 0 and 128 fall on different parts of the highlight
    // curve.
    zttest::SetPixelBytes(img.rec, {10, 20, 200, 77, 30, 40, 0, 88, 0, 0, 128, 99});
    const std::vector<uint8_t> original = zttest::PixelBytes(img.rec);
    Image out;
    // With all three amounts at 0 each range has to return the picture unchanged, alpha included.
    // The destination is reused from one round to the next.
    for (int range : {0, 1, 2}) {
        ASSERT_EQ(ZTImageColorBalance(img.rec, out.get(), 0, 0, 0, range).Code(), kOk);
        EXPECT_EQ(zttest::PixelBytes(out.rec), original) << range;
    }
    // Red highlights +100: 200 + trunc(100 x (1.075 - 1/13.5)) clamps to 255,
    // 0 + trunc(100 x 0.075) = 7; 128 + trunc(100 x (1.075 - 1/9)) = 224.
    ASSERT_EQ(ZTImageColorBalance(img.rec, nullptr, 0, 0, 100, 2).Code(), kOk);
    // A null destination means the source is changed in place. Only the third byte of each pixel
    // moves, which shows that the amounts are passed in the order blue, green, red.
    EXPECT_EQ(zttest::PixelBytes(img.rec), (std::vector<uint8_t>{10, 20, 255, 77, 30, 40, 7, 88, 0, 0, 224, 99}));
    // Blue midtones -50 at 127 (t 0): 127 - trunc(50 x 0.667) = 94.
    Image grey;
    OnePixel(grey, ZT_PIXEL_BGR24, {127, 127, 127});
    ASSERT_EQ(ZTImageColorBalance(grey.rec, nullptr, -50, 0, 0, 1).Code(), kOk);
    EXPECT_EQ(zttest::PixelBytes(grey.rec), (std::vector<uint8_t>{94, 127, 127}));

    // An unknown range is kInvalid, whereas a pixel type the effect does not handle is kFail, as
    // in the blend. The amounts are not zero, so the refusal cannot be mistaken for a call with
    // nothing to do.
    for (int range : {-1, 3, 1000}) EXPECT_EQ(ZTImageColorBalance(grey.rec, nullptr, 1, 1, 1, range).Code(), kInvalid);
    Image rgb565;
    ASSERT_EQ(ZTImageCreate(rgb565.get(), 1, 1, ZT_PIXEL_RGB565).Code(), kOk);
    EXPECT_EQ(ZTImageColorBalance(rgb565.rec, nullptr, 1, 1, 1, 0).Code(), kFail);
}

TEST(ImageSharpen, KernelInteriorOnly)
{
    Image img;
    ASSERT_EQ(ZTImageCreate(img.get(), 3, 3, ZT_PIXEL_BGR24).Code(), kOk);
    std::vector<uint8_t> bytes(27, 10);
    // Byte 12 is where the centre starts: pixel 4 times 3 bytes. In a 3 x 3 image it is the one
    // pixel with neighbours on all sides, so the other eight are expected back as they were.
    for (int c = 0; c < 3; ++c) bytes[size_t(12 + c)] = 100;
    bytes[12] = 0;  // blue: 0 among 10s gives -40 / 11, clamped to 0
    zttest::SetPixelBytes(img.rec, bytes);
    Image out;
    ASSERT_EQ(ZTImageSharpen(img.rec, out.get()).Code(), kOk);
    std::vector<uint8_t> expected = bytes;
    expected[12] = 0;
    // The centre weighs 15 and the neighbours together take away 4 times their value, so the
    // weights add up to 11. For 100 among 10s that is 1460 / 11 = 132.7, truncated to 132.
    expected[13] = expected[14] = 132;  // (1500 - 40) / 11
    EXPECT_EQ(zttest::PixelBytes(out.rec), expected);
    ASSERT_EQ(ZTImageSharpen(img.rec, nullptr).Code(), kOk);
    EXPECT_EQ(zttest::PixelBytes(img.rec), expected);

    // Flat grey stays; two pixels wide is a copy.
    Image flat;
    // Since the weights add up to the divisor, an even area gives (15 - 4) x v / 11 = v. This
    // holds for the interior of a 5 x 4 image, and the border is copied, so the bytes must match
    // exactly.
    ASSERT_EQ(ZTImageCreate(flat.get(), 5, 4, ZT_PIXEL_BGRA32, ZTColor{0.5f, 0.5f, 0.5f, 0.5f}).Code(), kOk);
    const std::vector<uint8_t> flatBytes = zttest::PixelBytes(flat.rec);
    ASSERT_EQ(ZTImageSharpen(flat.rec, nullptr).Code(), kOk);
    EXPECT_EQ(zttest::PixelBytes(flat.rec), flatBytes);
    Image narrow;
    ASSERT_EQ(ZTImageCreate(narrow.get(), 2, 5, ZT_PIXEL_BGR24).Code(), kOk);
    zttest::FillTestPattern(narrow.rec);
    const std::vector<uint8_t> narrowBytes = zttest::PixelBytes(narrow.rec);
    ASSERT_EQ(ZTImageSharpen(narrow.rec, nullptr).Code(), kOk);
    EXPECT_EQ(zttest::PixelBytes(narrow.rec), narrowBytes);

    // Floats are not clamped.
    Image floats;
    ASSERT_EQ(ZTImageCreate(floats.get(), 3, 3, ZT_PIXEL_RGBF).Code(), kOk);
    {
        // The pixel view lives in its own block and is gone before the effect runs on the same
        // record. The floats are moved with memcpy because At() is used as a plain byte address
        // here.
        const ZT::internal::CImagePixels p(floats.get());
        float centre[3] = {2.0f, 0.0f, -1.0f};
        std::memcpy(p.At(1, 1), centre, sizeof centre);
    }
    ASSERT_EQ(ZTImageSharpen(floats.rec, nullptr).Code(), kOk);
    {
        const ZT::internal::CImagePixels p(floats.get());
        float centre[3];
        std::memcpy(centre, p.At(1, 1), sizeof centre);
        // The neighbours are zero, so the result is centre x 15 / 11. The 2.0 grows to about 2.73
        // and the -1.0 to about -1.36, both outside 0..1, where a byte image would have been
        // clamped.
        EXPECT_EQ(centre[0], 30.0f / 11.0f);
        EXPECT_EQ(centre[1], 0.0f);
        EXPECT_EQ(centre[2], -15.0f / 11.0f);
    }
    Image rgb565;
    ASSERT_EQ(ZTImageCreate(rgb565.get(), 3, 3, ZT_PIXEL_RGB565).Code(), kOk);
    // Sharpen answers kUnsupported for RGB565, where the blend and the colour balance answer
    // kFail. Callers that tell the codes apart depend on this difference.
    EXPECT_EQ(ZTImageSharpen(rgb565.rec, nullptr).Code(), kUnsupported);
    Image empty;
    EXPECT_EQ(ZTImageSharpen(empty.rec, nullptr).Code(), kInvalid);
}

TEST(ImageAdjustHSL, NullAdjustmentDrops124GreyLevels)
{
    Image greys;
    ASSERT_EQ(ZTImageCreate(greys.get(), 256, 1, ZT_PIXEL_BGR24).Code(), kOk);
    std::vector<uint8_t> bytes;
    // One pixel for each grey level, with all three channels equal, so the index of a pixel is
    // also its expected value.
    for (int i = 0; i < 256; ++i) bytes.insert(bytes.end(), 3, uint8_t(i));
    zttest::SetPixelBytes(greys.rec, bytes);
    ASSERT_EQ(ZTImageAdjustHSL(greys.rec, nullptr, 0, 0, 0, 0).Code(), kOk);
    const std::vector<uint8_t> out = zttest::PixelBytes(greys.rec);
    int dropped = 0;
    for (int i = 0; i < 256; ++i) {
        // The trip through floats and back truncates, so a level may fall by one but never rise.
        // Rounding to the nearest level instead would bring the count below to 0.
        EXPECT_TRUE(out[size_t(3 * i)] == i || out[size_t(3 * i)] == i - 1) << i;
        dropped += out[size_t(3 * i)] == i - 1;
    }
    EXPECT_EQ(dropped, 124);
    EXPECT_EQ(out[6], 1) << "0.007843 x 255 = 1.999965";
}

TEST(ImageAdjustHSL, HueShiftAndMask)
{
    // Pure red turned by a third of the circle is pure green.
    Image red;
    OnePixel(red, ZT_PIXEL_BGRA32, {0, 0, 255, 42});
    Image green;
    // The destination has never been created, so the call has to give it size and type. Saturation
    // and lightness stay put while the hue moves by 1/3, and alpha 42 passes through.
    ASSERT_EQ(ZTImageAdjustHSL(red.rec, nullptr, 1.0f / 3, 0, 0, 0, green.get()).Code(), kOk);
    EXPECT_EQ(zttest::PixelBytes(green.rec), (std::vector<uint8_t>{0, 255, 0, 42}));

    // Brightness +1 makes white; with a mask, 255 (not direct) keeps the pixel
    // and 0 gives the full effect.
    Image img;
    ASSERT_EQ(ZTImageCreate(img.get(), 2, 1, ZT_PIXEL_BGR24).Code(), kOk);
    zttest::SetPixelBytes(img.rec, {255, 255, 255, 40, 80, 120});
    Image mask;
    ASSERT_EQ(ZTImageCreate(mask.get(), 2, 1, ZT_PIXEL_8BIT).Code(), kOk);
    zttest::SetPixelBytes(mask.rec, {255, 0});
    Image out;
    ASSERT_EQ(ZTImageAdjustHSL(img.rec, &mask.rec, 0, 1.0f, 0, 0, out.get(), false).Code(), kOk);
    EXPECT_EQ(zttest::PixelBytes(out.rec), (std::vector<uint8_t>{255, 255, 255, 255, 255, 255}));
    // Both pixels now hold the same colour, so any difference in the result comes from the mask.
    // In the call before, the first pixel was already white and looked the same whether kept or
    // brightened.
    zttest::SetPixelBytes(img.rec, {40, 80, 120, 40, 80, 120});
    ASSERT_EQ(ZTImageAdjustHSL(img.rec, &mask.rec, 0, 1.0f, 0, 0, out.get(), false).Code(), kOk);
    EXPECT_EQ(zttest::PixelBytes(out.rec), (std::vector<uint8_t>{40, 80, 120, 255, 255, 255}));
    ASSERT_EQ(ZTImageAdjustHSL(img.rec, &mask.rec, 0, 1.0f, 0, 0, out.get(), true).Code(), kOk);
    // With the last argument true the mask is read directly: 255 gives the full effect and 0 keeps
    // the pixel, the reverse of the result above.
    EXPECT_EQ(zttest::PixelBytes(out.rec), (std::vector<uint8_t>{255, 255, 255, 40, 80, 120}));
    // Contrast -1 (factor 0) makes every channel 0.5: 127.
    ASSERT_EQ(ZTImageAdjustHSL(img.rec, nullptr, 0, 0, 0, -1.0f, out.get()).Code(), kOk);
    // A factor of 0 removes all distance from the middle, and 0.5 x 255 = 127.5 is truncated to
    // 127.
    EXPECT_EQ(zttest::PixelBytes(out.rec), std::vector<uint8_t>(6, 127));

    // Refusals, the destination untouched.
    const std::vector<uint8_t> before = zttest::PixelBytes(out.rec);
    Image wrongSize;
    ASSERT_EQ(ZTImageCreate(wrongSize.get(), 1, 1, ZT_PIXEL_8BIT).Code(), kOk);
    EXPECT_EQ(ZTImageAdjustHSL(img.rec, &wrongSize.rec, 0, 0, 0, 0, out.get()).Code(), kInvalid);
    // Size, type and stride all fit the picture and only the pixels are absent, so a check that
    // compares dimensions alone would accept this mask.
    _ZTImage hollow{};
    hollow.width = 2;
    hollow.height = 1;
    hollow.type = ZT_PIXEL_8BIT;
    hollow.bytesPerPixel = 1;
    hollow.stride = 2;
    EXPECT_EQ(ZTImageAdjustHSL(img.rec, &hollow, 0, 0, 0, 0, out.get()).Code(), kInvalid);
    EXPECT_EQ(zttest::PixelBytes(out.rec), before);
    Image floats, rgb565;
    ASSERT_EQ(ZTImageCreate(floats.get(), 1, 1, ZT_PIXEL_RGBF).Code(), kOk);
    ASSERT_EQ(ZTImageCreate(rgb565.get(), 1, 1, ZT_PIXEL_RGB565).Code(), kOk);
    EXPECT_EQ(ZTImageAdjustHSL(floats.rec, nullptr, 0, 0, 0, 0).Code(), kUnsupported);
    EXPECT_EQ(ZTImageAdjustHSL(rgb565.rec, nullptr, 0, 0, 0, 0).Code(), kFail);
    EXPECT_EQ(ZTImageColorEffectUnsupported(img.rec, nullptr).Code(), kUnsupported);
}

// ---- Auto levels ----

TEST(ImageAutoLevels, BoundsFromTheHistogram)
{
    // Channel 0 constant, 1 holds 100..199 once each, 2 holds 0..99.
    Image img;
    ASSERT_EQ(ZTImageCreate(img.get(), 10, 10, ZT_PIXEL_BGRA32).Code(), kOk);
    std::vector<uint8_t> bytes;
    // Each channel has its own histogram shape, so bounds found for one channel and applied to
    // another would show. Alpha runs 0, 2, 4 up to 198 and must come through unchanged.
    for (int i = 0; i < 100; ++i) bytes.insert(bytes.end(), {50, uint8_t(100 + i), uint8_t(i), uint8_t(i * 2)});
    zttest::SetPixelBytes(img.rec, bytes);
    uint32_t counts[768];
    ASSERT_EQ(ZTImageHistogram(img.rec, counts).Code(), kOk);
    // The table holds three blocks of 256 counts, with level v of channel c at 256 x c + v. Alpha
    // has no block.
    EXPECT_EQ(counts[50], 100u);
    EXPECT_EQ(counts[256 + 100], 1u);
    EXPECT_EQ(counts[256 + 99], 0u);
    EXPECT_EQ(counts[512 + 0], 1u);

    const float zero[3] = {0, 0, 0};
    Image out;
    // A cut of 0 does not stretch to the levels in use: channel 1 covers just 100..199 and still
    // comes out as it went in.
    ASSERT_EQ(ZTImageAutoLevels(img.rec, zero, zero, out.get()).Code(), kOk);
    EXPECT_EQ(zttest::PixelBytes(out.rec), bytes) << "no cut: levels 0 and 255";

    // 1 % of 100 pixels: the first level holding at least one pixel.
    const float cut[3] = {0.01f, 0.01f, 0.01f};
    ASSERT_EQ(ZTImageAutoLevels(img.rec, cut, cut, out.get()).Code(), kOk);
    // Pixel 50 of channel 1 is 150: (150 - 100) x 255 / 99 = 128.8, truncated to 128. In channel 0
    // both bounds are 50, so the range to divide by is zero and the value has to stay 50.
    const std::vector<uint8_t> got = zttest::PixelBytes(out.rec);
    // Channel 1: low 100, high 199, scale 255/99; channel 2: 0..99 likewise.
    const struct {
        int pixel, channel, value;
    } expected[] = {{0, 0, 50}, {99, 0, 50},  {0, 1, 0},    {99, 1, 255}, {50, 1, 128},
                    {0, 2, 0},  {99, 2, 255}, {50, 2, 128}, {1, 2, 2},    {7, 3, 14}};
    for (const auto& e : expected)
        EXPECT_EQ(got[size_t(4 * e.pixel + e.channel)], e.value) << e.pixel << "/" << e.channel;

    // A cut above 1: the bounds cross, result 1 and an unchanged copy.
    const float over[3] = {0, 1.5f, 0};
    Image copy;
    // A share of 1.5 asks for 150 of the 100 pixels, which no level can reach. The destination
    // still has to receive the picture, because the positive result is not an error.
    EXPECT_EQ(ZTImageAutoLevels(img.rec, over, zero, copy.get()).Code(), 1);
    EXPECT_EQ(zttest::PixelBytes(copy.rec), bytes);

    // Padded rows: 3 pixels take 9 bytes and the record is made with aligned rows. Auto levels
    // refuses such a record even though its pixel type is one it handles.
    Image aligned(ZT_MEMORY_HEAP, true);
    ASSERT_EQ(ZTImageCreate(aligned.get(), 3, 3, ZT_PIXEL_BGR24).Code(), kOk);
    EXPECT_EQ(ZTImageAutoLevels(aligned.rec, cut, cut).Code(), kInvalid);
    Image rgb565;
    ASSERT_EQ(ZTImageCreate(rgb565.get(), 3, 3, ZT_PIXEL_RGB565).Code(), kOk);
    EXPECT_EQ(ZTImageAutoLevels(rgb565.rec, cut, cut).Code(), kFail);
    EXPECT_EQ(ZTImageHistogram(rgb565.rec, counts).Code(), kUnsupported);
}

TEST(ImageAutoLevels, HundredByHundredLowCut)
{
    // 99 pixels at 10, one at 20, the rest at 200: a 1 % cut needs 100 pixels.
    Image img;
    ASSERT_EQ(ZTImageCreate(img.get(), 100, 100, ZT_PIXEL_BGR24).Code(), kOk);
    std::vector<uint8_t> bytes(30000, 200);
    // Counting up from 0, level 10 brings the total to 99, one short of the 100 needed, and level
    // 20 completes it. The low bound is therefore 20, and a bound one pixel off would give 10.
    for (int i = 0; i < 99; ++i) bytes[size_t(3 * i)] = 10;
    bytes[3 * 99] = 20;
    zttest::SetPixelBytes(img.rec, bytes);
    const float low[3] = {0.01f, 0, 0};
    const float high[3] = {0, 0, 0};
    ASSERT_EQ(ZTImageAutoLevels(img.rec, low, high).Code(), kOk);
    const std::vector<uint8_t> got = zttest::PixelBytes(img.rec);
    EXPECT_EQ(got[0], 0);          // 10 is below the low bound 20
    EXPECT_EQ(got[3 * 99], 0);     // the bound itself
    EXPECT_EQ(got[3 * 100], 195);  // trunc(180 x 255/235)
    EXPECT_EQ(got[1], 200);        // channel 1: bounds 0 and 255
}

// ---- Sketch ----

TEST(ImageSketch, RepeatableBlankOnWhiteAndStrokesUpLeft)
{
    // White everywhere except the centre gives a single pixel that can start a stroke, so the
    // result can be worked out by hand from the draws.
    Image page;
    ASSERT_EQ(ZTImageCreate(page.get(), 3, 3, ZT_PIXEL_BGR24, ZTColor{1, 1, 1, 1}).Code(), kOk);
    // A black centre. With the generator's first values (41, 18467, 6334,
    // 26500, 19169, 15724, 11478, 29358, 26962, 24464, ...) only the centre
    // passes both draws at density 1, and black strokes with weight 1 over
    // the first three neighbours.
    {
        const ZT::internal::CImagePixels p(page.get());
        std::memset(p.At(1, 1), 0, 3);
    }
    Image out;
    ASSERT_EQ(ZTImageCreate(out.get(), 3, 3, ZT_PIXEL_BGR24).Code(), kOk);
    ASSERT_EQ(ZTImageSketch(page.rec, out.get(), 1.0f, 10, 20, 30).Code(), kOk);
    std::vector<uint8_t> expected(27, 255);
    // Pixels 0, 1 and 3 are the top left, the top and the left neighbour of the centre. The centre
    // itself turns white. The colour arguments 10, 20, 30 are stored in that order as blue, green
    // and red.
    for (int at : {0, 1, 3})
        for (int c = 0; c < 3; ++c) expected[size_t(3 * at + c)] = uint8_t(10 * (c + 1));
    EXPECT_EQ(zttest::PixelBytes(out.rec), expected);

    // The same picture again, whatever the process-wide generator did.
    std::srand(5);
    (void)std::rand();
    Image again;
    ASSERT_EQ(ZTImageCreate(again.get(), 3, 3, ZT_PIXEL_BGR24).Code(), kOk);
    ASSERT_EQ(ZTImageSketch(page.rec, again.get(), 1.0f, 10, 20, 30).Code(), kOk);
    EXPECT_EQ(zttest::PixelBytes(again.rec), expected);

    // A larger dark picture, twice, in place and not.
    Image photo;
    ASSERT_EQ(ZTImageCreate(photo.get(), 40, 30, ZT_PIXEL_BGRA32).Code(), kOk);
    zttest::FillTestPattern(photo.rec);
    Image first, second;
    ASSERT_EQ(ZTImageCreate(first.get(), 40, 30, ZT_PIXEL_BGRA32).Code(), kOk);
    ASSERT_EQ(ZTImageSketch(photo.rec, first.get(), 0.5f, 0, 0, 0).Code(), kOk);
    std::srand(9);
    ASSERT_EQ(ZTImageCopy(second.get(), photo.get()).Code(), kOk);
    // In place the strokes are written over the picture being read, so the effect must not read
    // back its own output. Comparing with the run into a separate image would reveal that.
    ASSERT_EQ(ZTImageSketch(second.rec, nullptr, 0.5f, 0, 0, 0).Code(), kOk);
    EXPECT_EQ(zttest::PixelBytes(second.rec), zttest::PixelBytes(first.rec));
    EXPECT_NE(zttest::PixelBytes(first.rec), std::vector<uint8_t>(40 * 30 * 4, 255));

    // White: a blank page, transparent for BGRA.
    Image white;
    ASSERT_EQ(ZTImageCreate(white.get(), 8, 8, ZT_PIXEL_BGRA32, ZTColor{1, 1, 1, 1}).Code(), kOk);
    ASSERT_EQ(ZTImageSketch(white.rec, nullptr, 1.0f, 0, 0, 0).Code(), kOk);
    std::vector<uint8_t> blank;
    // The source was opaque white, so the alpha of 0 is set by the sketch and not carried over.
    for (int i = 0; i < 64; ++i) blank.insert(blank.end(), {255, 255, 255, 0});
    EXPECT_EQ(zttest::PixelBytes(white.rec), blank);
}

TEST(ImageSketch, Refusals)
{
    Image src;
    ASSERT_EQ(ZTImageCreate(src.get(), 5, 4, ZT_PIXEL_BGR24).Code(), kOk);
    // Another width, height, type or stride (16 for the padded rows, not 15).
    for (auto [w, h, type, align] : {std::tuple{4, 4, ZT_PIXEL_BGR24, false},
                                     {5, 3, ZT_PIXEL_BGR24, false},
                                     {5, 4, ZT_PIXEL_BGRA32, false},
                                     {5, 4, ZT_PIXEL_BGR24, true}}) {
        // Unlike the other effects here, the sketch does not recreate its destination: the record
        // must already match the source in width, height, type and stride. The grey fill makes a
        // write before the refusal visible.
        Image dst(ZT_MEMORY_HEAP, align);
        ASSERT_EQ(ZTImageCreate(dst.get(), w, h, type, ZTColor{0.1f, 0.1f, 0.1f, 0.1f}).Code(), kOk);
        const std::vector<uint8_t> before = zttest::RowBytes(dst.rec);
        EXPECT_EQ(ZTImageSketch(src.rec, dst.get(), 1.0f, 0, 0, 0).Code(), kInvalid) << w << "x" << h;
        EXPECT_EQ(zttest::RowBytes(dst.rec), before);
    }
    Image rgb565, dst;
    ASSERT_EQ(ZTImageCreate(rgb565.get(), 4, 4, ZT_PIXEL_RGB565).Code(), kOk);
    ASSERT_EQ(ZTImageCreate(dst.get(), 4, 4, ZT_PIXEL_RGB565).Code(), kOk);
    zttest::FillTestPattern(dst.rec);
    const std::vector<uint8_t> before = zttest::RowBytes(dst.rec);
    // RGB565 is accepted with a success code but draws nothing, so the pattern in the destination
    // must survive. A caller cannot conclude from kOk that a picture was produced.
    EXPECT_EQ(ZTImageSketch(rgb565.rec, dst.get(), 1.0f, 0, 0, 0).Code(), kOk);
    EXPECT_EQ(zttest::RowBytes(dst.rec), before);
    Image floats;
    ASSERT_EQ(ZTImageCreate(floats.get(), 4, 4, ZT_PIXEL_RGBF).Code(), kOk);
    EXPECT_EQ(ZTImageSketch(floats.rec, nullptr, 1.0f, 0, 0, 0).Code(), kUnsupported);
    Image empty;
    // As with the blend, the type is set so that the missing pixels are what gets refused.
    empty->type = ZT_PIXEL_BGR24;
    EXPECT_EQ(ZTImageSketch(empty.rec, nullptr, 1.0f, 0, 0, 0).Code(), kInvalid);
}

}  // namespace
