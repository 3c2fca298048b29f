/*
 * Checks a picture resampler and its BMP reader and writer against hand-worked weights, a direct
 * model in double and refusal cases. Pictures reach the resampler through a table of procedures:
 * either an in-memory TestPic behind one of two tables, or a BMP file opened by name. The helper
 * Zoom wraps two TestPics, maps the whole source onto the whole destination and leaves the result
 * in the destination's vector, where the tests read it. Plain BGRA buffers go through a separate
 * entry point with explicit strides. Files for the BMP tests live in the temporary directory and
 * are removed at the end of the test body.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ZTPeakMemory.h"
#include "ZTPlatformFS.h"
#include "ZTZoom.h"
#include "ZTTestBmp.h"

namespace {

using namespace ZT::platform;

// A picture over a vector, serving byte rows (3 per pixel) or RGBA float rows.
struct TestPic {
    int width = 0, height = 0;
    // Picks the procedure table in Wrap, so it has to agree with which of the two vectors below
    // holds the pixels.
    bool floats = false;
    bool output = false;
    // Rows lie top to bottom with no padding: pixel (x, y) starts at (y * width + x) * 3 here and
    // at (y * width + x) * 4 in rgba.
    std::vector<uint8_t> bytes;
    std::vector<float> rgba;
    // Counted by the byte table alone; the float table has no procedure for setting a window, so
    // for a float picture this stays 0.
    int windowCalls = 0;
    int lastWindow[4] = {0, 0, 0, 0};
};

// The data pointer carries the TestPic itself, so a ZoomPicture made by Wrap is usable just as
// long as that TestPic stays alive and in place.
TestPic* T(const ZoomPicture* p) { return static_cast<TestPic*>(p->data); }

// Entries are matched by position. The two float row procedures stay null, which is how a picture
// tells the resampler that it deals in byte rows.
const ZoomPictureProcs kByteProcs = {
    nullptr,
    nullptr,
    [](const ZoomPicture*) { return 3; },
    [](ZoomPicture* p, int x0, int y0, int nx, int ny) {
        TestPic* t = T(p);
        ++t->windowCalls;
        // Keeps origin and size, not two corners: the window from x = 1 to x = 4 arrives as 1 and
        // 4 because it is four pixels wide.
        t->lastWindow[0] = x0, t->lastWindow[1] = y0, t->lastWindow[2] = nx, t->lastWindow[3] = ny;
    },
    [](const ZoomPicture* p, int* x0, int* y0, int* nx, int* ny) {
        *x0 = 0, *y0 = 0, *nx = T(p)->width, *ny = T(p)->height;
    },
    nullptr,
    nullptr,
    [](ZoomPicture* p, int y, int x0, int n, uint8_t* out) {
        // No bounds check: x0 + n must stay within the width and y within the height, or the copy
        // runs into the next row or past the vector. The cast comes before the multiplication so
        // that the index is worked out in size_t.
        std::memcpy(out, &T(p)->bytes[(static_cast<size_t>(y) * T(p)->width + x0) * 3], static_cast<size_t>(n) * 3);
    },
    [](ZoomPicture* p, int y, int x0, int n, const uint8_t* in) {
        std::memcpy(&T(p)->bytes[(static_cast<size_t>(y) * T(p)->width + x0) * 3], in, static_cast<size_t>(n) * 3);
    },
    [](ZoomPicture*) { return 0; },
};

// The mirror of the byte table: float rows are filled in and byte rows are null. The window setter
// is null as well, so a zoom onto a float picture has to succeed without announcing its window.
const ZoomPictureProcs kFloatProcs = {
    nullptr,
    nullptr,
    [](const ZoomPicture*) { return 12; },
    nullptr,
    [](const ZoomPicture* p, int* x0, int* y0, int* nx, int* ny) {
        *x0 = 0, *y0 = 0, *nx = T(p)->width, *ny = T(p)->height;
    },
    [](ZoomPicture* p, int y, int x0, int n, float* out) {
        std::memcpy(out, &T(p)->rgba[(static_cast<size_t>(y) * T(p)->width + x0) * 4], n * sizeof(float) * 4);
    },
    [](ZoomPicture* p, int y, int x0, int n, const float* in) {
        std::memcpy(&T(p)->rgba[(static_cast<size_t>(y) * T(p)->width + x0) * 4], in, n * sizeof(float) * 4);
    },
    nullptr,
    nullptr,
    [](ZoomPicture*) { return 0; },
};

// The vector starts as zeros, so a destination that was never written reads as black and fails any
// test that expects another value.
TestPic BytePic(int w, int h) { return TestPic{w, h, false, false, std::vector<uint8_t>(size_t(w) * h * 3), {}}; }
TestPic FloatPic(int w, int h) { return TestPic{w, h, true, false, {}, std::vector<float>(size_t(w) * h * 4)}; }

// Stores the address of t, which is why it takes a reference that is not const and why a temporary
// cannot be passed.
ZoomPicture Wrap(TestPic& t) { return ZoomPicture{"test", t.floats ? &kFloatProcs : &kByteProcs, &t}; }

// Window corners are inclusive, hence the - 1: a 4 x 1 picture gives {0, 0, 3, 0}.
ZoomWindow Whole(const TestPic& t) { return ZoomWindow{0, 0, t.width - 1, t.height - 1}; }

// The triangle filter asks for no window, so the window name given here has no effect on the
// weights.
ZoomKernel Triangle()
{
    ZoomKernel k;
    // EXPECT and not ASSERT, since ASSERT returns without a value and works just in functions
    // returning void.
    EXPECT_TRUE(ZoomMakeKernel("triangle", "blackman", k));
    return k;
}

// Zooms the whole of src onto the whole of dst.
bool Zoom(TestPic& src, TestPic& dst, const ZoomKernel& k, ZoomOptions opt = {})
{
    ZoomPicture s = Wrap(src), d = Wrap(dst);
    // A named variable, since ZoomPictures takes the destination window by reference and can
    // shrink it when asked to keep the aspect ratio. That flag is false here, so the window stays
    // whole.
    ZoomWindow dw = Whole(dst);
    return ZoomPictures(&s, Whole(src), &d, dw, k, k, false, opt);
}

TEST(ZoomFilters, TableAndLookup)
{
    // The order is part of the check. The loop below runs to kZoomFilterCount, so a filter added
    // to the table needs its name added here at the same position.
    const char* names[] = {"point",  "box",  "triangle", "quadratic", "cubic",    "catrom",   "mitchell",
                           "gaussian", "sinc", "bessel",   "hanning",   "hamming", "blackman", "kaiser"};
    for (int i = 0; i < kZoomFilterCount; ++i) {
        EXPECT_STREQ(ZoomFilterAt(i).name, names[i]);
        // Compares addresses: a lookup has to return the table's own entry, not an equal copy.
        EXPECT_EQ(ZoomFindFilter(names[i]), &ZoomFilterAt(i));
    }
    const ZoomFilter* tri = ZoomFindFilter("triangle");
    ASSERT_NE(tri, nullptr);
    EXPECT_EQ(tri->support, 1.0);
    EXPECT_FALSE(tri->wantsWindow);
    // Exact comparison is sound for these points, because 1 - |x| at 0, 0.25 and 0.5 has no
    // rounding in binary.
    EXPECT_EQ(tri->func(0.0), 1.0);
    EXPECT_EQ(tri->func(0.25), 0.75);
    EXPECT_EQ(tri->func(-0.5), 0.5);
    // Names match with their case, and a null name is answered like an unknown one instead of
    // being read.
    EXPECT_EQ(ZoomFindFilter("Triangle"), nullptr);
    EXPECT_EQ(ZoomFindFilter("lanczos"), nullptr);
    EXPECT_EQ(ZoomFindFilter(nullptr), nullptr);
}

TEST(ZoomFilters, KernelsRefuseUnknownNamesWithoutExiting)
{
    ZoomKernel k;
    EXPECT_FALSE(ZoomMakeKernel("nosuch", "blackman", k));
    // A refused kernel is left without a filter, the state in which the zoom at the end of this
    // test is refused too.
    EXPECT_EQ(k.filter, nullptr);
    // A filter that asks for a window needs a known one; triangle does not ask.
    EXPECT_FALSE(ZoomMakeKernel("sinc", "nosuch", k));
    EXPECT_TRUE(ZoomMakeKernel("triangle", "nosuch", k));
    // The unknown window name was not even kept: a filter that wants no window ends up with a null
    // one.
    EXPECT_EQ(k.window, nullptr);
    ASSERT_TRUE(ZoomMakeKernel("sinc", "blackman", k));
    EXPECT_EQ(k.window, ZoomFindFilter("blackman"));
    // The window is stretched over the filter's support: at the filter's edge
    // the blackman window is 0.42 - 0.5 + 0.08 = 0.
    EXPECT_NEAR(k(3.999999), 0.0, 1e-9);
    // Sinc reaches 4 pixels. On that edge rounding may leave a trace, so a tolerance is used; past
    // it, at 4.01, the kernel has to return exactly zero.
    EXPECT_NEAR(k(4.0), 0.0, 1e-15);
    EXPECT_EQ(k(4.01), 0.0);
    // At the centre sinc is 1 and the blackman window is 0.42 + 0.5 + 0.08 = 1. That sum may be
    // off in its last bits, hence the comparison within a few units in the last place.
    EXPECT_DOUBLE_EQ(k(0.0), 1.0);

    TestPic src = BytePic(4, 4), dst = BytePic(2, 2);
    EXPECT_FALSE(Zoom(src, dst, ZoomKernel{}));
}

// Hand-computed triangle weights along one row (all three channels equal).
TEST(ZoomResample, TriangleWeightsByHand)
{
    // The lengths of in and out are the two widths, so they set the scale: 2 values in and 4 out
    // is an enlargement by 2.
    const struct {
        const char* name;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
    } cases[] = {
        // Enlarging 2 -> 4: centres at -0.25, 0.25, 0.75, 1.25 in the source;
        // the outer two see only the edge pixel.
        {"enlarge", {0, 100}, {0, 25, 75, 100}},
        // Shrinking 4 -> 2: centres 0.5 and 2.5, the filter stretched to two
        // source pixels: (0*.75 + 40*.75 + 80*.25) / 1.75 = 28.57 and
        // (40*.25 + 80*.75 + 120*.75) / 1.75 = 91.43.
        {"shrink", {0, 40, 80, 120}, {29, 91}},
        // Same size: a copy.
        {"same", {3, 200, 7}, {3, 200, 7}},
        // 3 -> 2: scale 2/3, centres 0.25 and 1.75, support 1.5:
        // x0: taps 0,1 (w 5/6, 1/2) -> (0 * 5/6 + 90 / 2) / (4/3) = 33.75;
        // x1: taps 1,2 (w 1/2, 5/6) -> (90 / 2 + 180 * 5/6) / (4/3) = 146.25.
        {"two thirds", {0, 90, 180}, {34, 146}},
    };
    for (const auto& c : cases) {
        TestPic src = BytePic(static_cast<int>(c.in.size()), 1);
        // One value goes into all three channels, so a single expected number per pixel serves the
        // whole pixel.
        for (size_t i = 0; i < c.in.size(); ++i) src.bytes[3 * i] = src.bytes[3 * i + 1] = src.bytes[3 * i + 2] = c.in[i];
        TestPic dst = BytePic(static_cast<int>(c.out.size()), 1);
        ASSERT_TRUE(Zoom(src, dst, Triangle())) << c.name;
        for (size_t i = 0; i < c.out.size(); ++i) {
            // Results are rounded to the nearest byte: 28.57 is expected as 29, 33.75 as 34 and
            // 146.25 as 146.
            for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(dst.bytes[3 * i + ch], c.out[i]) << c.name << " pixel " << i;
        }
    }
}

// The same weights apply in y, and the channels stay apart.
TEST(ZoomResample, ColumnsAndChannelsAreIndependent)
{
    // One pixel wide, so x is an identity and the vertical weights act alone. The numbers are
    // those of the "shrink" case above, turned on their side.
    TestPic src = BytePic(1, 4);
    const uint8_t column[4] = {0, 40, 80, 120};
    for (int y = 0; y < 4; ++y) {
        src.bytes[3 * y + 0] = column[y];
        src.bytes[3 * y + 1] = 255;
        // A falling ramp beside a rising one and a constant: any mixing of channels would pull the
        // three results together.
        src.bytes[3 * y + 2] = static_cast<uint8_t>(255 - column[y]);
    }
    TestPic dst = BytePic(1, 2);
    ASSERT_TRUE(Zoom(src, dst, Triangle()));
    EXPECT_EQ(dst.bytes[0], 29);
    EXPECT_EQ(dst.bytes[1], 255);
    // The exact value is 255 - 28.57 = 226.43, which rounds to 226 = 255 - 29. The mirrored
    // expectation works because neither result falls on a rounding tie.
    EXPECT_EQ(dst.bytes[2], 255 - 29);
    EXPECT_EQ(dst.bytes[3], 91);
    EXPECT_EQ(dst.bytes[5], 255 - 91);
}

// Source width and height, then destination width and height.
struct SizeCase {
    int sw, sh, dw, dh;
};
// In order: both axes enlarged, both shrunk by 8, x shrunk while y grows, a single pixel spread
// out, a picture reduced to a single pixel, and no change of size.
const SizeCase kSizes[] = {
    {100, 50, 128, 64}, {512, 64, 64, 8}, {7, 5, 3, 11}, {1, 1, 9, 4}, {9, 4, 1, 1}, {33, 17, 33, 17},
};

// Holds only if the weights of each destination pixel still sum to one after they are converted
// and cut off at the picture's edges. Filters with negative lobes are included, so the sum cannot
// be taken for granted.
TEST(ZoomResample, ConstantStaysExactlyConstantUnderEveryFilter)
{
    for (int f = 0; f < kZoomFilterCount; ++f) {
        ZoomKernel k;
        ASSERT_TRUE(ZoomMakeKernel(ZoomFilterAt(f).name, "blackman", k));
        for (const SizeCase& s : kSizes) {
            TestPic src = BytePic(s.sw, s.sh), dst = BytePic(s.dw, s.dh);
            // Three different values show a channel swap. 254 is one below the top, so a weight
            // sum slightly too large can show as 255; a channel at 255 would hide it in the clamp.
            for (size_t i = 0; i < src.bytes.size(); i += 3) src.bytes[i] = 17, src.bytes[i + 1] = 254, src.bytes[i + 2] = 128;
            ASSERT_TRUE(Zoom(src, dst, k));
            for (size_t i = 0; i < dst.bytes.size(); i += 3) {
                ASSERT_EQ(dst.bytes[i], 17) << ZoomFilterAt(f).name << " " << s.sw << "x" << s.sh;
                ASSERT_EQ(dst.bytes[i + 1], 254);
                ASSERT_EQ(dst.bytes[i + 2], 128);
            }
            TestPic fsrc = FloatPic(s.sw, s.sh), fdst = FloatPic(s.dw, s.dh);
            // 4 and -1 lie outside 0 to 1, so clamping float rows would show. 0.3f has no exact
            // binary form, which makes rounding in the weighted sum visible.
            const float value[4] = {0.3f, 4.0f, -1.0f, 1.0f};
            for (size_t i = 0; i < fsrc.rgba.size(); ++i) fsrc.rgba[i] = value[i % 4];
            ASSERT_TRUE(Zoom(fsrc, fdst, k));
            for (size_t i = 0; i < fdst.rgba.size(); ++i) {
                // Equality without a tolerance: being off by one unit in the last place already
                // fails.
                ASSERT_EQ(fdst.rgba[i], value[i % 4]) << ZoomFilterAt(f).name << " " << s.dw << "x" << s.dh;
            }
        }
    }
}

// Triangle weights are never negative, so a rising row cannot overshoot and fall back. A filter
// with negative lobes would not promise this, which is why the test keeps to one filter.
TEST(ZoomResample, RampStaysMonotonic)
{
    for (const SizeCase& s : kSizes) {
        // The ramp divides by sw - 1, so a source one pixel wide has to be left out.
        if (s.sw < 2) continue;
        TestPic src = BytePic(s.sw, s.sh);
        TestPic fsrc = FloatPic(s.sw, s.sh);
        for (int y = 0; y < s.sh; ++y) {
            for (int x = 0; x < s.sw; ++x) {
                const size_t i = static_cast<size_t>(y) * s.sw + x;
                // Integer division, but the ends are exact: with 9 columns the values start 0, 31,
                // 63 and the last is 8 * 255 / 8 = 255.
                const uint8_t v = static_cast<uint8_t>(x * 255 / (s.sw - 1));
                src.bytes[3 * i] = src.bytes[3 * i + 1] = src.bytes[3 * i + 2] = v;
                // Runs -3, -1, 1 and on, so the float path is tried across zero. Just the first
                // channel carries the ramp; the others stay 0.
                fsrc.rgba[4 * i] = 2.0f * x - 3.0f;
            }
        }
        TestPic dst = BytePic(s.dw, s.dh), fdst = FloatPic(s.dw, s.dh);
        ASSERT_TRUE(Zoom(src, dst, Triangle()));
        ASSERT_TRUE(Zoom(fsrc, fdst, Triangle()));
        for (int y = 0; y < s.dh; ++y) {
            // Starts at 1 because each pixel is compared with its left neighbour; a destination
            // one pixel wide has nothing to compare.
            for (int x = 1; x < s.dw; ++x) {
                const size_t i = static_cast<size_t>(y) * s.dw + x;
                EXPECT_GE(dst.bytes[3 * i], dst.bytes[3 * (i - 1)]) << s.dw << "x" << s.dh << " at " << x;
                EXPECT_GE(fdst.rgba[4 * i], fdst.rgba[4 * (i - 1)]) << s.dw << "x" << s.dh << " at " << x;
            }
        }
        // A ramp from 0 to 255 keeps its ends when enlarged (edge pixels see
        // only themselves).
        if (s.dw >= s.sw) {
            EXPECT_EQ(dst.bytes[0], 0);
            EXPECT_EQ(dst.bytes[3 * (s.dw - 1)], 255);
        }
    }
}

// The resampler against a direct model of its definition, in double: every
// destination pixel is the normalised triangle-weighted sum of the source
// pixels under the filter centred on its mapped centre, stretched by 1/scale
// when shrinking. Sizes make both pass orders, identity passes and rows long
// and short.
std::vector<double> ModelWeights(int srcN, int dstN, int x)
{
    // Returns one weight for each source pixel, with zeros outside the filter's reach, so callers
    // can sum over the whole row without working out a range of taps.
    const double scale = static_cast<double>(dstN) / srcN;
    // Going from 64 to 8 gives 1/8, and the triangle then reaches 8 source pixels to each side.
    // When enlarging it stays 1, so the triangle is never narrower than its own support.
    const double fs = std::min(scale, 1.0);
    // The halves turn pixel numbers into pixel centres and back. For 2 -> 4 the first centre is
    // 0.5 / 2 - 0.5 = -0.25, as in the hand-worked table.
    const double centre = (x + 0.5) / scale - 0.5;
    std::vector<double> w(srcN);
    double sum = 0;
    for (int i = 0; i < srcN; ++i) {
        w[i] = std::max(0.0, 1.0 - std::fabs((i - centre) * fs));
        sum += w[i];
    }
    // Taps beyond the picture are missing from the sum, so dividing restores a total of one at the
    // edges. The sum is never zero: for x inside the destination some source pixel lies within
    // half a pixel of the centre and weighs at least 0.5.
    for (double& v : w) v /= sum;
    return w;
}

TEST(ZoomResample, MatchesADirectModel)
{
    // The first two pairs cross shrinking in one direction with enlarging in the other; the third
    // leaves y unchanged and the fourth leaves x unchanged.
    const SizeCase sizes[] = {{64, 4, 8, 40}, {40, 64, 80, 8}, {301, 7, 1024, 7}, {7, 301, 7, 29},
                              {97, 61, 13, 17}, {5, 3, 64, 48}, {2, 2, 33, 1}};
    // A fixed seed keeps the bytes the same from run to run, so a failure can be repeated.
    std::mt19937 rng(3);
    for (const SizeCase& s : sizes) {
        TestPic src = BytePic(s.sw, s.sh), fsrc = FloatPic(s.sw, s.sh);
        for (size_t i = 0; i < src.bytes.size(); ++i) src.bytes[i] = static_cast<uint8_t>(rng());
        // The range runs below 0 and above 1, since float rows are not meant to be clamped.
        for (size_t i = 0; i < fsrc.rgba.size(); ++i) fsrc.rgba[i] = std::uniform_real_distribution<float>(-2, 3)(rng);
        TestPic dst = BytePic(s.dw, s.dh), fdst = FloatPic(s.dw, s.dh);
        ASSERT_TRUE(Zoom(src, dst, Triangle()));
        ASSERT_TRUE(Zoom(fsrc, fdst, Triangle()));
        // The filter is separable: weights along x depend on the column alone and along y on the
        // row alone, so they are worked out once and reused.
        std::vector<std::vector<double>> wx(s.dw), wy(s.dh);
        for (int x = 0; x < s.dw; ++x) wx[x] = ModelWeights(s.sw, s.dw, x);
        for (int y = 0; y < s.dh; ++y) wy[y] = ModelWeights(s.sh, s.dh, y);
        // Rows filtered along x first (in double, the model's order), then
        // columns.
        std::vector<double> rowsB(static_cast<size_t>(s.sh) * s.dw * 3), rowsF(static_cast<size_t>(s.sh) * s.dw * 4);
        for (int j = 0; j < s.sh; ++j) {
            for (int x = 0; x < s.dw; ++x) {
                for (int i = 0; i < s.sw; ++i) {
                    // Two strides are in play: source pixels are counted by the old width, while
                    // the half-finished rows already have the new width but still the old number
                    // of rows.
                    const size_t at = static_cast<size_t>(j) * s.sw + i, to = static_cast<size_t>(j) * s.dw + x;
                    for (int c = 0; c < 3; ++c) rowsB[3 * to + c] += wx[x][i] * src.bytes[3 * at + c];
                    for (int c = 0; c < 4; ++c) rowsF[4 * to + c] += wx[x][i] * fsrc.rgba[4 * at + c];
                }
            }
        }
        int exact = 0, total = 0;
        for (int y = 0; y < s.dh; ++y) {
            for (int x = 0; x < s.dw; ++x) {
                for (int c = 0; c < 4; ++c) {
                    double v = 0, fv = 0;
                    for (int j = 0; j < s.sh; ++j) {
                        const size_t at = static_cast<size_t>(j) * s.dw + x;
                        // Byte pictures have three channels, float pictures four, so the fourth
                        // round of c tests the float result alone.
                        if (c < 3) v += wy[y][j] * rowsB[3 * at + c];
                        fv += wy[y][j] * rowsF[4 * at + c];
                    }
                    const size_t to = static_cast<size_t>(y) * s.dw + x;
                    ASSERT_NEAR(fdst.rgba[4 * to + c], fv, 1e-5) << s.sw << "x" << s.sh << " at " << x << "," << y;
                    if (c == 3) continue;
                    const int got = dst.bytes[3 * to + c];
                    // Rounding to a byte moves a value by at most 0.5; the extra 0.0001 covers the
                    // resampler's own arithmetic. No clamp is needed in the model, as triangle
                    // weights keep v between 0 and 255.
                    ASSERT_NEAR(got, v, 0.5001) << s.sw << "x" << s.sh << " at " << x << "," << y;
                    // Away from a rounding tie the byte is the model's rounded value.
                    if (std::fabs(v - std::floor(v) - 0.5) > 1e-3) {
                        ASSERT_EQ(got, static_cast<int>(std::floor(v + 0.5)));
                        ++exact;
                    }
                    ++total;
                }
            }
        }
        // Keeps the tie exception from swallowing the test: for 33 x 1 pixels there are 99 values
        // and 99 * 9 / 10 = 89, so at least 90 have to match exactly.
        EXPECT_GT(exact, total * 9 / 10);
    }
}

// Each destination centre falls on a source pixel and its neighbours are a full pixel away, where
// the triangle is 0. The one remaining weight is 1, so a full filtering pass has to give the same
// result as a shortcut.
TEST(ZoomResample, SameSizeIsACopyWithOrWithoutSimplification)
{
    std::mt19937 rng(7);
    TestPic src = BytePic(13, 9);
    for (auto& b : src.bytes) b = static_cast<uint8_t>(rng());
    TestPic fsrc = FloatPic(13, 9);
    for (auto& v : fsrc.rgba) v = std::uniform_real_distribution<float>(-10.0f, 10.0f)(rng);
    for (bool simplify : {true, false}) {
        for (bool trim : {true, false}) {
            TestPic dst = BytePic(13, 9), fdst = FloatPic(13, 9);
            // The options are filled by position, simplify first and trim second; the loops cover
            // all four combinations.
            ASSERT_TRUE(Zoom(src, dst, Triangle(), ZoomOptions{simplify, trim}));
            ASSERT_TRUE(Zoom(fsrc, fdst, Triangle(), ZoomOptions{simplify, trim}));
            EXPECT_EQ(dst.bytes, src.bytes) << simplify << trim;
            EXPECT_EQ(fdst.rgba, fsrc.rgba) << simplify << trim;
        }
    }
}

TEST(ZoomResample, WindowsAndAspect)
{
    // A 2 x 1 source window in the middle of a 4 x 1 picture, onto pixels
    // 1..4 of a 6 x 1 picture: only the window is read, only the window is
    // written.
    TestPic src = BytePic(4, 1);
    // The 250s lie just outside the source window. Reading either of them as a neighbour would
    // lift the expected 0 or 100 at the window's ends.
    const uint8_t row[4] = {250, 0, 100, 250};
    for (int x = 0; x < 4; ++x) src.bytes[3 * x] = row[x];
    TestPic dst = BytePic(6, 1);
    // A marker for untouched pixels: 9 has to survive in columns 0 and 5.
    for (auto& b : dst.bytes) b = 9;
    ZoomPicture s = Wrap(src), d = Wrap(dst);
    ZoomWindow dw{1, 0, 4, 0};
    ASSERT_TRUE(ZoomPictures(&s, ZoomWindow{1, 0, 2, 0}, &d, dw, Triangle(), Triangle(), false, ZoomOptions{}));
    const uint8_t expected[6] = {9, 0, 25, 75, 100, 9};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(dst.bytes[3 * x], expected[x]) << x;
    // The destination is told its window once, as an origin and a size.
    EXPECT_EQ(dst.windowCalls, 1);
    EXPECT_EQ(dst.lastWindow[0], 1);
    EXPECT_EQ(dst.lastWindow[2], 4);

    const struct {
        // ew and eh are the expected window size after the larger of the two scales has been
        // lowered to the smaller one.
        int sw, sh, dw, dh, ew, eh;
    } aspect[] = {
        {300, 200, 600, 300, 450, 300},  // x scale 2 drops to 1.5
        {300, 200, 150, 400, 150, 100},  // y scale 2 drops to 0.5
        {3, 2, 4, 4, 4, 3},              // 2 * 4/3 = 2.67 rounds up to 3
        {10, 10, 5, 5, 5, 5},            // equal scales: unchanged
    };
    for (const auto& a : aspect) {
        TestPic as = BytePic(a.sw, a.sh), ad = BytePic(a.dw, a.dh);
        ZoomPicture ps = Wrap(as), pd = Wrap(ad);
        // Goes in as the whole destination and comes back shrunk, so the caller learns from w
        // which part was written.
        ZoomWindow w = Whole(ad);
        ASSERT_TRUE(ZoomPictures(&ps, Whole(as), &pd, w, Triangle(), Triangle(), true, ZoomOptions{}));
        EXPECT_EQ(w.Width(), a.ew) << a.sw << "x" << a.sh;
        EXPECT_EQ(w.Height(), a.eh) << a.sw << "x" << a.sh;
        // The picture has to be told the reduced window as well, not the one that was first asked
        // for.
        EXPECT_EQ(ad.lastWindow[2], a.ew);
        EXPECT_EQ(ad.lastWindow[3], a.eh);
    }
}

TEST(ZoomResample, RefusesWhatItCannotDo)
{
    TestPic src = BytePic(4, 4), dst = BytePic(4, 4), fdst = FloatPic(4, 4);
    ZoomPicture s = Wrap(src), d = Wrap(dst), fd = Wrap(fdst);
    const ZoomKernel k = Triangle();
    ZoomWindow dw = Whole(dst);
    // Bytes in, floats out: no row form in common.
    EXPECT_FALSE(ZoomPictures(&s, Whole(src), &fd, dw, k, k, false, ZoomOptions{}));
    // Empty windows and a source window beyond the picture.
    EXPECT_FALSE(ZoomPictures(&s, ZoomWindow{0, 0, -1, 3}, &d, dw, k, k, false, ZoomOptions{}));
    // Corners are inclusive, so x1 = 4 is one column past a picture whose last column is 3.
    EXPECT_FALSE(ZoomPictures(&s, ZoomWindow{0, 0, 4, 3}, &d, dw, k, k, false, ZoomOptions{}));
    ZoomWindow empty{2, 2, 1, 1};
    EXPECT_FALSE(ZoomPictures(&s, Whole(src), &d, empty, k, k, false, ZoomOptions{}));
    EXPECT_FALSE(ZoomPictures(nullptr, Whole(src), &d, dw, k, k, false, ZoomOptions{}));
    // The refusals have to come before the destination is touched: dst was never told a window.
    EXPECT_EQ(dst.windowCalls, 0);
}

// ---------------------------------------------------------------- BGRA buffers

// Weights by hand, each row one case (B = G = R = c):
// - an opaque pixel beside a transparent one, 2 -> 4: centres -0.25, 0.25,
//   0.75, 1.25; alpha 255, .75 * 255, .25 * 255, 0 while the colour stays the
//   opaque pixel's; the last pixel reaches only the transparent one: colour 0;
// - 2 -> 1 with alphas 255 and 85: weights .5 and .5, alpha 170, colour
//   (.5 * 255 * 100 + .5 * 85 * 200) / 170 = 125 (not the plain mean 150);
// - opaque 0 and 100, 2 -> 4: 0, 25, 75, 100 as in three channels.
TEST(ZoomBgra, AlphaWeightedByHand)
{
    const struct {
        // In and out alternate colour and alpha, so a width is half the length of its list.
        std::vector<int> in;   // c, a per pixel
        std::vector<int> out;  // c, a per pixel
    } cases[] = {
        {{200, 255, 77, 0}, {200, 255, 200, 191, 200, 64, 0, 0}},
        {{100, 255, 200, 85}, {125, 170}},
        {{0, 255, 100, 255}, {0, 255, 25, 255, 75, 255, 100, 255}},
    };
    const ZoomKernel k = Triangle();
    for (const auto& c : cases) {
        const int sw = static_cast<int>(c.in.size() / 2), dw = static_cast<int>(c.out.size() / 2);
        // Prefilled with 0xEE so that the fully transparent pixel, expected as 0, 0, is shown to
        // have been written.
        std::vector<uint8_t> src, dst(static_cast<size_t>(dw) * 4, 0xEE);
        for (int x = 0; x < sw; ++x) {
            for (int ch = 0; ch < 3; ++ch) src.push_back(static_cast<uint8_t>(c.in[2 * x]));
            src.push_back(static_cast<uint8_t>(c.in[2 * x + 1]));
        }
        // With a single row the whole buffer is the stride. Alphas round like colours: .75 * 255 =
        // 191.25 gives 191 and .25 * 255 = 63.75 gives 64.
        ASSERT_TRUE(ZoomBgraPixels(src.data(), sw, 1, src.size(), dst.data(), dw, 1, dst.size(), k, k, ZoomOptions{}));
        for (int x = 0; x < dw; ++x) {
            for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(dst[4 * x + ch], c.out[2 * x]) << sw << "->" << dw << " x " << x;
            EXPECT_EQ(dst[4 * x + 3], c.out[2 * x + 1]) << sw << "->" << dw << " x " << x;
        }
    }
}

// Rows with padding on either side give the packed result, and the
// destination's padding bytes are left alone.
TEST(ZoomBgra, StridesKeepPaddingAlone)
{
    const int sw = 13, sh = 9, dw = 29, dh = 5;
    std::mt19937 rng(21);
    std::vector<uint8_t> packed(static_cast<size_t>(sw) * sh * 4);
    for (uint8_t& v : packed) v = static_cast<uint8_t>(rng());
    // 13 * 4 + 12 = 64 and 29 * 4 + 8 = 124 bytes, so neither stride equals its packed row.
    const size_t srcStride = sw * 4 + 12, dstStride = dw * 4 + 8;
    // Padding of 0xEE, unlike zeros, would change the right-hand pixels if it were taken for a
    // neighbour.
    std::vector<uint8_t> padded(srcStride * sh, 0xEE);
    for (int y = 0; y < sh; ++y) std::memcpy(&padded[y * srcStride], &packed[y * sw * 4], sw * 4);
    const ZoomKernel k = Triangle();
    std::vector<uint8_t> expect(static_cast<size_t>(dw) * dh * 4), got(dstStride * dh, 0x5A);
    // The packed run is the reference; x is enlarged and y shrunk, so both directions have to
    // honour the strides.
    ASSERT_TRUE(ZoomBgraPixels(packed.data(), sw, sh, sw * 4, expect.data(), dw, dh, dw * 4, k, k, ZoomOptions{}));
    ASSERT_TRUE(ZoomBgraPixels(padded.data(), sw, sh, srcStride, got.data(), dw, dh, dstStride, k, k, ZoomOptions{}));
    for (int y = 0; y < dh; ++y) {
        EXPECT_EQ(std::memcmp(&got[y * dstStride], &expect[y * dw * 4], dw * 4), 0) << "row " << y;
        // Bytes 116 to 123 of each destination row are padding and keep their marker.
        for (size_t i = dw * 4; i < dstStride; ++i) EXPECT_EQ(got[y * dstStride + i], 0x5A) << "row " << y;
    }
}

TEST(ZoomBgra, RefusesWithoutWriting)
{
    std::vector<uint8_t> src(4 * 4 * 4, 7), dst(4 * 4 * 4, 0x5A);
    const ZoomKernel k = Triangle();
    const ZoomKernel none;
    const ZoomOptions o;
    EXPECT_FALSE(ZoomBgraPixels(nullptr, 4, 4, 16, dst.data(), 4, 4, 16, k, k, o));
    EXPECT_FALSE(ZoomBgraPixels(src.data(), 4, 4, 16, nullptr, 4, 4, 16, k, k, o));
    EXPECT_FALSE(ZoomBgraPixels(src.data(), 4, 4, 16, dst.data(), 4, 4, 16, none, k, o));
    EXPECT_FALSE(ZoomBgraPixels(src.data(), 0, 4, 16, dst.data(), 4, 4, 16, k, k, o));
    EXPECT_FALSE(ZoomBgraPixels(src.data(), 4, 4, 16, dst.data(), 4, 0, 16, k, k, o));
    // A row of 4 pixels needs 16 bytes, so a stride of 15 on the source or 12 on the destination
    // is too short.
    EXPECT_FALSE(ZoomBgraPixels(src.data(), 4, 4, 15, dst.data(), 4, 4, 16, k, k, o));
    EXPECT_FALSE(ZoomBgraPixels(src.data(), 4, 4, 16, dst.data(), 4, 4, 12, k, k, o));
    // Overlapping buffers: the destination's last row on the source's first.
    EXPECT_FALSE(ZoomBgraPixels(dst.data() + 48, 2, 2, 8, dst.data(), 4, 4, 16, k, k, o));
    // Looked at once after all the calls, so a write by any of them shows. In the overlapping call
    // the source was bytes 48 to 63 of this same buffer.
    for (uint8_t v : dst) ASSERT_EQ(v, 0x5A);
}

// ---------------------------------------------------------------- BMP device

std::string TempPath(const char* name)
{
    // The process id keeps test runs going on at the same time from sharing a file; within one
    // process the name has to tell files apart.
    return TempDirectory() + "/zt_zoom_" + std::to_string(getpid()) + "_" + name;
}

// A file that cannot be opened gives an empty vector, which the caller notices by checking the
// size.
std::vector<uint8_t> Slurp(const std::string& path)
{
    std::vector<uint8_t> data;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
        std::fclose(f);
    }
    return data;
}

void Spit(const std::string& path, const std::vector<uint8_t>& data)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // A failed ASSERT leaves this helper alone; the calling test carries on and then fails at its
    // own checks.
    ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
    std::fclose(f);
}

// Pixel (x, y) of the upright picture = (x, y, x + y).
std::vector<uint8_t> MakeBmp(int32_t w, int32_t h)
{
    // A negative height is passed on as it is, which in a BMP means that the top row is stored
    // first.
    return ZT::test::MakeBmp24(w, h, [](int32_t x, int32_t y, uint8_t* p) {
        p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = static_cast<uint8_t>(x + y);
    });
}

TEST(ZoomBmpDevice, ReadsUprightFromEitherRowOrder)
{
    // The same picture in both storage orders has to read back the same, with a positive height of
    // 3 from getWindow.
    for (int32_t h : {3, -3}) {
        const std::string path = TempPath("read.bmp");
        Spit(path, MakeBmp(5, h));
        ZoomPicture* pic = ZoomOpenPicture(path.c_str(), "rb");
        ASSERT_NE(pic, nullptr) << h;
        EXPECT_STREQ(pic->deviceName, "bmp");
        int x0, y0, nx, ny;
        pic->procs->getWindow(pic, &x0, &y0, &nx, &ny);
        EXPECT_EQ(nx, 5);
        EXPECT_EQ(ny, 3);
        EXPECT_EQ(pic->procs->getChannelCount(pic), 3);
        uint8_t row[15];
        for (int y = 0; y < 3; ++y) {
            pic->procs->readRowBytes(pic, y, 0, 5, row);
            for (int x = 0; x < 5; ++x) {
                // The second byte is the row number, so a picture read upside down would give 2
                // for the first row.
                EXPECT_EQ(row[3 * x + 1], y) << h;
                EXPECT_EQ(row[3 * x + 2], x + y) << h;
            }
        }
        // Pixels outside the picture read as zero.
        pic->procs->readRowBytes(pic, 1, 3, 4, row);
        EXPECT_EQ(row[0], 3);
        // The read covered columns 3 to 6 of a picture 5 wide, so pixels 2 and 3 of the buffer lie
        // outside. The previous read left 2 and 5 in these two bytes, so they must be cleared, not
        // skipped.
        EXPECT_EQ(row[6], 0);
        EXPECT_EQ(row[11], 0);
        ZoomClosePicture(pic);
        std::remove(path.c_str());
    }
}

TEST(ZoomBmpDevice, RefusesBadFiles)
{
    // Takes the file by value, so each case damages its own copy and the good file stays intact.
    auto withByte = [](std::vector<uint8_t> f, size_t at, uint8_t v) {
        f[at] = v;
        return f;
    };
    auto truncated = [](std::vector<uint8_t> f) {
        f.resize(f.size() - 1);
        return f;
    };
    auto withHeight = [](std::vector<uint8_t> f, uint32_t v) {
        // The height is stored with its lowest byte first at offset 22: 0x7FFFFFFF becomes FF FF
        // FF 7F.
        for (int i = 0; i < 4; ++i) f[22 + i] = static_cast<uint8_t>(v >> (8 * i));
        return f;
    };
    const std::vector<uint8_t> good = MakeBmp(4, 4);
    // Each case breaks one thing. 0x80000000 is the one 32-bit height whose sign cannot be
    // flipped, and a pixel offset of 20 points inside the 54 bytes of headers.
    const struct {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"signature", withByte(good, 0, 'X')},
        {"32 bits", withByte(good, 28, 32)},
        {"compressed", withByte(good, 30, 1)},
        {"truncated rows", truncated(good)},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 54)},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"zero height", withHeight(good, 0)},
        {"huge height", withHeight(good, 0x7FFFFFFF)},
        {"most negative height", withHeight(good, 0x80000000u)},
        {"pixel offset inside header", withByte(good, 10, 20)},
    };
    const std::string path = TempPath("bad.bmp");
    for (const auto& c : cases) {
        Spit(path, c.file);
        ZoomPicture* pic = ZoomOpenPicture(path.c_str(), "rb");
        EXPECT_EQ(pic, nullptr) << c.name;
        // After a refusal this passes null, which ZoomClosePicture therefore has to accept.
        ZoomClosePicture(pic);
    }
    std::remove(path.c_str());
    EXPECT_EQ(ZoomOpenPicture(TempPath("missing.bmp").c_str(), "rb"), nullptr);
    EXPECT_EQ(ZoomOpenPicture(TempPath("picture.png").c_str(), "rb"), nullptr);
    EXPECT_EQ(ZoomOpenPicture(TempPath("picture.bmp").c_str(), "r+"), nullptr);
}

// A 54-byte header may declare 16384 x 16384 pixels (768 MiB of rows): the
// rows must be in the file before room is made for them. A file holding
// exactly its rows opens.
TEST(ZoomBmpDevice, DeclaredRowsBeyondTheFileAreRefusedFirst)
{
    auto withSize = [](std::vector<uint8_t> f, int32_t width, int32_t height) {
        // Going through uint32_t keeps the shifts well defined for a negative value: -16384 is
        // written as 00 C0 FF FF.
        for (int i = 0; i < 4; ++i) f[18 + i] = static_cast<uint8_t>(uint32_t(width) >> (8 * i));
        for (int i = 0; i < 4; ++i) f[22 + i] = static_cast<uint8_t>(uint32_t(height) >> (8 * i));
        return f;
    };
    const std::vector<uint8_t> good = MakeBmp(4, 4);
    const std::string path = TempPath("declared.bmp");
    // The last case is the smallest excess of whole rows: five rows need 60 bytes and the file
    // holds 48.
    const struct {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"16384 x 16384", withSize(good, 16384, 16384)},
        {"16384 x -16384", withSize(good, 16384, -16384)},
        {"4 x 5", withSize(good, 4, 5)},
    };
    for (const auto& c : cases) {
        Spit(path, c.file);
        ZoomPicture* pic = ZoomOpenPicture(path.c_str(), "rb");
        EXPECT_EQ(pic, nullptr) << c.name;
        ZoomClosePicture(pic);
        const int64_t growth = ZT::test::PeakGrowthOf([&] { ZoomClosePicture(ZoomOpenPicture(path.c_str(), "rb")); });
        EXPECT_GE(growth, 0) << c.name;
        // 64 MiB is far below the 768 MiB that the largest headers declare, so making room for the
        // rows before checking the file would exceed it.
        EXPECT_LT(growth, int64_t{64} << 20) << c.name;
    }
    // Rows of 12 bytes, exactly four of them after the headers.
    ASSERT_EQ(good.size(), 54u + 48u);
    Spit(path, good);
    ZoomPicture* pic = ZoomOpenPicture(path.c_str(), "rb");
    EXPECT_NE(pic, nullptr);
    ZoomClosePicture(pic);
    std::remove(path.c_str());
}

TEST(ZoomBmpDevice, WrittenFileHoldsZoomedRowsTopFirst)
{
    // The upper-case extension checks that the device is chosen without regard to case.
    const std::string in = TempPath("in.bmp"), out = TempPath("out.BMP");
    Spit(in, MakeBmp(4, 2));
    ZoomPicture* src = ZoomOpenPicture(in.c_str(), "rb");
    ZoomPicture* dst = ZoomOpenPicture(out.c_str(), "wb");
    ASSERT_NE(src, nullptr);
    ASSERT_NE(dst, nullptr);
    int x0, y0, nx, ny;
    dst->procs->getWindow(dst, &x0, &y0, &nx, &ny);
    // A picture opened for writing has neither size nor channel count until a zoom gives it a
    // window.
    EXPECT_EQ(nx, kZoomUndefined);
    EXPECT_EQ(dst->procs->getChannelCount(dst), kZoomUndefined);
    ZoomWindow dw{0, 0, 3, 1};
    ASSERT_TRUE(ZoomPictures(src, ZoomWindow{0, 0, 3, 1}, dst, dw, Triangle(), Triangle(), false, ZoomOptions{}));
    // Both pictures are closed before the output is read back, so nothing of it can still be
    // waiting in a buffer.
    ZoomClosePicture(src);
    ZoomClosePicture(dst);
    const std::vector<uint8_t> f = Slurp(out);
    ASSERT_EQ(f.size(), 54u + 2 * 12);
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[14], 40);
    EXPECT_EQ(f[18], 4);
    EXPECT_EQ(f[22], 2);
    EXPECT_EQ(f[28], 24);
    // First stored row is the picture's top row (y = 0).
    for (int x = 0; x < 4; ++x) {
        // The zoom is 4 x 2 onto 4 x 2, so pixels arrive unchanged: the first byte is x and the
        // second is y, 0 in the first stored row and 1 in the next, 12 bytes on.
        EXPECT_EQ(f[54 + 3 * x], x);
        EXPECT_EQ(f[54 + 3 * x + 1], 0);
        EXPECT_EQ(f[54 + 12 + 3 * x + 1], 1);
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
}

}  // namespace
