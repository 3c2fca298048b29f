/*
 * Checks fixed-point arithmetic on 32-bit integers with 16 fraction bits, where 0x10000 stands for
 * 1.0. Tables pin exact results, including rounding and overflow behaviour, while the multiply and
 * divide tests compare large numbers of inputs with models written in 64-bit arithmetic.
 * ReferenceDiv is the model for the divide tests and takes time proportional to the integer
 * quotient, so those tests keep quotients small. Random inputs come from fixed seeds, which lets a
 * failure be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>

#include "ZTFixed.h"
#include "ZTTestFix.h"

namespace {

// Operands and result are raw fixed-point values, so a plain 1 in a table means 1/65536.
struct BinaryCase {
    const char* name;
    ZTFixed a;
    ZTFixed b;
    ZTFixed expected;
};

TEST(FixedPoint, MultiplyTruncatesMagnitudeAndWraps)
{
    // The third case separates rounding toward zero from rounding down: 3 x 0x8000 = 0x18000,
    // shifted right by 16 is 1, so the answer is -1 and not -2. In the wrapping case the product
    // 0xFFFE0000 has its top bit set and reads as -2.0.
    const BinaryCase cases[] = {
        {"1.5 x -2.0", FixRound(1.5), FixRound(-2.0), FixRound(-3.0)},
        {"-1 x 1 raw truncates toward zero", -1, 1, 0},
        {"-3 x 0x8000 raw rounds toward zero", -3, 0x8000, -1},
        {"0x7FFF0000 x 2.0 wraps", 0x7FFF0000, FixRound(2.0), static_cast<ZTFixed>(0xFFFE0000u)},
        {"0.5 x 0.5", FixRound(0.5), FixRound(0.5), FixRound(0.25)},
        {"zero", 0, FixRound(-7.0), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZTFixMul(c.a, c.b), c.expected) << c.name;
    }
}

TEST(FixedPoint, MultiplyMatchesTruncatedWideProduct)
{
    std::mt19937 rng(20261226);
    std::uniform_int_distribution<int32_t> value(INT32_MIN + 1, INT32_MAX);
    for (int i = 0; i < 200000; ++i) {
        // The random shift of 0 to 23 bits mixes small and large operands; without it nearly all
        // values would be large.
        const int32_t a = value(rng) >> (rng() % 24);
        const int32_t b = value(rng) >> (rng() % 24);
        // Shifting the magnitude truncates toward zero, while shifting a negative product would
        // round down. Both factors are below 2^31, so the product fits in 64 bits.
        const int64_t magnitude = (std::llabs(int64_t{a}) * std::llabs(int64_t{b})) >> 16;
        const uint32_t wrapped = static_cast<uint32_t>(magnitude);
        const bool negative = (a < 0) != (b < 0) && a != 0 && b != 0;
        // The sign is applied in unsigned arithmetic, where wrapping is defined, after the cut to
        // 32 bits.
        const int32_t expected = static_cast<int32_t>(negative ? 0u - wrapped : wrapped);
        ASSERT_EQ(ZTFixMul(a, b), expected) << a << " x " << b;
    }
}

TEST(FixedPoint, DivideKeepsItsBitwiseQuirks)
{
    // The spurious bits come from a zero remainder that goes on being compared with the halved
    // divisor. For 0/3 the divisor runs 3, 1, 0 at bits 16, 15, 14; at 0 the difference is zero
    // and bit 14 is set, giving 0x4000. Divisor 1.0 is still 1 at bit 0, so 0/1.0 stays 0.
    const BinaryCase cases[] = {
        {"1/3", FixRound(1.0), FixRound(3.0), 0x5555},
        {"-1/3", FixRound(-1.0), FixRound(3.0), -0x5555},
        {"1/-3", FixRound(1.0), FixRound(-3.0), -0x5555},
        {"1/1.5 rounds up", FixRound(1.0), FixRound(1.5), 0xAAAB},
        {"1/0.5 spurious low bit", FixRound(1.0), FixRound(0.5), 0x20001},
        {"0/3 raw spurious bit", 0, 3, 0x4000},
        {"0/1.0", 0, FixRound(1.0), 0},
        {"x/0", FixRound(5.0), 0, 0},
        {"7/2", FixRound(7.0), FixRound(2.0), FixRound(3.5)},
        // Worked by hand from the steps: q = 0x8000 puts h's sign bit on,
        // so the fraction 0xFFFF is replaced by its negation, 1.
        {"quotient beyond range negates the fraction", 0x18002, 3, static_cast<ZTFixed>(0x80000001u)},
        // q = 0x7FFF0000 shifts out entirely; the remainder 0 leaves bit 15.
        {"huge dividend over one raw unit", 0x7FFF0000, 1, 0x8000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZTFixDiv(c.a, c.b), c.expected) << c.name;
    }
}

// An independent model of the halving long division, step by step as the
// arithmetic is described, including the repeated-subtraction integer part.
ZTFixed ReferenceDiv(ZTFixed a, ZTFixed b)
{
    // Besides giving the defined result, this keeps the subtraction loop below from running
    // forever on a zero divisor.
    if (b == 0) return 0;
    const bool negative = (a ^ b) < 0;
    // Widened first, since the magnitude of INT32_MIN does not fit in 32 bits.
    int64_t A = std::llabs(int64_t{a});
    const int64_t B = std::llabs(int64_t{b});
    int64_t q = 0;
    // One pass for each unit of the quotient: fine for the small ones the tests choose, but about
    // two thousand million passes for 0x7FFF0000 / 1.
    while (A >= B) {
        A -= B;
        ++q;
    }
    int64_t r = A;
    int64_t f = 0;
    int64_t d = B;
    // The remainder is below B, so bit 16 is never set and the fraction stays within 16 bits.
    // Halving d drops its low bit, and that loss is what makes results differ from an exact
    // division.
    for (int k = 16; k >= 0; --k) {
        const int64_t t = r - d;
        if (t > 0) {
            f |= int64_t{1} << k;
            r = t;
        } else if (t == 0) {
            f |= int64_t{1} << k;
            break;
        }
        d >>= 1;
    }
    // Just the low 16 bits of the quotient survive the shift. From q = 0x8000 the sign bit is set,
    // and the fraction is then negated within 16 bits, so 0xFFFF becomes 1.
    const int32_t h = static_cast<int32_t>(static_cast<uint32_t>(q) << 16);
    if (h < 0) f = (-f) & 0xFFFF;
    const uint32_t magnitude = static_cast<uint32_t>(h) + static_cast<uint32_t>(f);
    return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
}

TEST(FixedPoint, DivideMatchesStepwiseModelOverEveryDivisorMagnitude)
{
    std::mt19937 rng(11);
    for (int bits = 1; bits <= 31; ++bits) {
        for (int i = 0; i < 4000; ++i) {
            // The mask limits the width and the OR sets the top bit, so b has exactly the chosen
            // number of bits: with 3 bits it lies between 4 and 7.
            const int32_t b = static_cast<int32_t>((rng() & ((1u << bits) - 1)) | (1u << (bits - 1)));
            // Dividends whose integer quotient stays small keep the model quick.
            const int64_t span = std::min<int64_t>(int64_t{b} * 64, INT32_MAX);
            const int32_t a = static_cast<int32_t>(static_cast<int64_t>(rng()) % span);
            ASSERT_EQ(ZTFixDiv(a, b), ReferenceDiv(a, b)) << a << " / " << b;
            ASSERT_EQ(ZTFixDiv(-a, b), ReferenceDiv(-a, b)) << -a << " / " << b;
            // Exact multiples reach a zero remainder at once.
            const int32_t multiple = static_cast<int32_t>(std::min<int64_t>(int64_t{b} * (i % 5), INT32_MAX));
            // The factor i % 5 includes 0, so a zero dividend is covered for each width too. Where
            // the product is capped at INT32_MAX it need not be a multiple, but the comparison
            // still holds.
            ASSERT_EQ(ZTFixDiv(multiple, b), ReferenceDiv(multiple, b)) << multiple << " / " << b;
        }
    }
}

TEST(FixedPoint, DivideMatchesStepwiseModelForEverySmallDivisorAndRemainder)
{
    // Every remainder of every divisor below 2^10, with a few integer parts.
    for (int32_t b = 1; b < 1024; ++b) {
        // About 524,000 pairs in all. The integer part r % 3 is 0, 1 or 2 and varies with the
        // remainder without adding another loop.
        for (int32_t r = 0; r < b; ++r) {
            const int32_t a = r + b * (r % 3);
            ASSERT_EQ(ZTFixDiv(a, b), ReferenceDiv(a, b)) << a << " / " << b;
        }
    }
}

TEST(FixedPoint, DivideMatchesStepwiseModelNearExactQuotientSteps)
{
    // Remainders just below k * b / 2^s are where a truncated divisor decides
    // whether the next quotient step still fits: the cases the fast paths
    // must get right.
    std::mt19937 rng(29);
    for (int bits = 1; bits <= 31; ++bits) {
        for (int i = 0; i < 400; ++i) {
            const int64_t b = (rng() & ((1u << bits) - 1)) | (1u << (bits - 1));
            for (const int s : {4, 8, 12, 16}) {
                const int64_t k = rng() % (int64_t{1} << s) + 1;
                for (int64_t delta = -3; delta <= 3; ++delta) {
                    // For b = 12, s = 4 and k = 8 the step lies at 96 >> 4 = 6, so remainders 3 to
                    // 9 are tried. Values outside 0 to b - 1 are not remainders and are skipped.
                    const int64_t r = ((k * b) >> s) + delta;
                    if (r < 0 || r >= b) continue;
                    const int32_t a = static_cast<int32_t>(r + b * (i % 2));
                    // Adding b for odd i can pass INT32_MAX when b has 31 bits. The round trip
                    // through 32 bits detects this and skips the dividend.
                    if (int64_t{a} != r + b * (i % 2)) continue;
                    ASSERT_EQ(ZTFixDiv(a, static_cast<int32_t>(b)), ReferenceDiv(a, static_cast<int32_t>(b)))
                        << a << " / " << b;
                }
            }
        }
    }
}

TEST(FixedPoint, DivideMatchesStepwiseModelAndExactForWholeDivisors)
{
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        // Quotients kept small so the subtraction model stays quick.
        const int32_t b = static_cast<int32_t>(rng() % 0x3FFFFFF) - 0x1FFFFFF;
        // The dividend keeps the sign of the random value and b also takes both signs, so all sign
        // combinations occur.
        const int32_t a = static_cast<int32_t>(static_cast<int64_t>(static_cast<int32_t>(rng())) % 0x7FFFFFF);
        if (b == 0) continue;
        ASSERT_EQ(ZTFixDiv(a, b), ReferenceDiv(a, b)) << a << " / " << b;
        // Clears the fraction of b to get a whole-number divisor, for example 0x2ABCD becomes
        // 0x20000, with 1.0 used where nothing would be left. Halving such a divisor 16 times
        // loses no bits, so here the result must equal the exact truncated quotient.
        const int32_t whole = (b >> 16) == 0 ? 0x10000 : static_cast<int32_t>(static_cast<uint32_t>(b >> 16) << 16);
        const int64_t exact = (int64_t{a} * 65536) / whole;
        if (exact > INT32_MIN && exact < INT32_MAX) {
            ASSERT_EQ(ZTFixDiv(a, whole), static_cast<int32_t>(exact)) << a << " / " << whole;
        }
    }
}

TEST(FixedPoint, OtherDividesAndReciprocals)
{
    // 0x40000000 / 0x30000 = 0x1555, shifted back by 2: the low bits are lost.
    EXPECT_EQ(ZTFixDivNorm(FixRound(1.0), FixRound(3.0)), 0x5554);
    EXPECT_EQ(ZTFixDivNorm(FixRound(-6.0), FixRound(2.0)), FixRound(-3.0));
    EXPECT_EQ(ZTFixDivNorm(12345, 0x10000), 12345) << "divisor 1.0 returns the dividend";
    EXPECT_EQ(ZTFixDivNorm(0, 5), 0);
    EXPECT_EQ(ZTFixDivNorm(5, 0), 0);

    // With both shift arguments at 16 the result is the ordinary reciprocal: 3.0 gives 0x5555,
    // which is 65536 / 3 rounded down.
    EXPECT_EQ(ZTFixRecip(0x10000, 16, 16), 0x10000);
    EXPECT_EQ(ZTFixRecip(0x30000, 16, 16), 0x5555);
    EXPECT_EQ(ZTFixRecip(0, 16, 16), 0);
    int shift = 12345;
    EXPECT_EQ(ZTFixRecipNorm(0, 16, &shift), 0);
    EXPECT_EQ(shift, 12345) << "x = 0 leaves the shift unwritten";

    // The reciprocal divide is approximate; it must stay within a few units.
    EXPECT_NEAR(ZTFixDivRecip(FixRound(1.0), FixRound(4.0)), FixRound(0.25), 4);
    EXPECT_NEAR(ZTFixDivRecip(FixRound(-9.0), FixRound(2.0)), FixRound(-4.5), 4);

    // Quotients truncate toward zero and a zero divisor gives 0. INT_MIN over 1 must come through
    // intact although its magnitude does not fit in an int.
    const struct {
        int a, b, expected;
    } ints[] = {{7, 2, 3}, {-7, 2, -3}, {7, -2, -3}, {-7, -2, 3}, {0, 5, 0}, {5, 0, 0}, {INT_MIN, 1, INT_MIN}};
    for (const auto& c : ints) {
        EXPECT_EQ(ZTIntDiv(c.a, c.b), c.expected) << c.a << " / " << c.b;
    }
}

TEST(FixedPoint, StartUpConstants)
{
    // The fractions are truncated, not rounded: 65536 / 6 is 10922.67 and the constant is 10922.
    EXPECT_EQ(ZTFIX_HALF, 0x8000);
    EXPECT_EQ(ZTFIX_ONE_SIXTH, 0x2AAA);
    EXPECT_EQ(ZTFIX_ONE_255TH, 0x101);
    EXPECT_EQ(ZTFIX_ONE, 0x10000);
    EXPECT_EQ(ZTFIX_ZERO, 0);
}

TEST(FixedPoint, SquareRoots)
{
    // The table pins the precision of each routine, not the ideal root. The fixed-point root of
    // 2.0 is 0x16A00 where the exact value is about 0x16A09, and ZTIntSqrt of 0x7FFFFFFF is 46159
    // against an exact 46340. ZTIntSqrt16 stays at 255 above its range and gives 0 for negative
    // input.
    const struct {
        const char* name;
        int (*fn)(int);
        int arg;
        int expected;
    } cases[] = {
        {"IntSqrt16(99)", ZTIntSqrt16, 99, 9},
        {"IntSqrt16(100)", ZTIntSqrt16, 100, 10},
        {"IntSqrt16(65535)", ZTIntSqrt16, 65535, 255},
        {"IntSqrt16 above range", ZTIntSqrt16, 1000000, 255},
        {"IntSqrt16 negative", ZTIntSqrt16, -4, 0},
        {"IntSqrt(0x7FFFFFFF)", ZTIntSqrt, 0x7FFFFFFF, 46159},
        {"IntSqrt(2)", ZTIntSqrt, 2, 1},
        {"IntSqrt(65536)", ZTIntSqrt, 65536, 256},
        {"IntSqrt(0)", ZTIntSqrt, 0, 0},
        {"FixSqrt(0)", ZTFixSqrt, 0, 0},
        {"FixSqrt(1.0)", ZTFixSqrt, 0x10000, 0x10000},
        {"FixSqrt(2.0)", ZTFixSqrt, 0x20000, 0x16A00},
        {"FixSqrt(4.0)", ZTFixSqrt, 0x40000, 0x20000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.fn(c.arg), c.expected) << c.name;
    }
    // The whole input range is small enough to test exhaustively, and a double holds these values
    // precisely enough for floor to give the exact root.
    for (int a = 0; a <= 65535; ++a) {
        ASSERT_EQ(ZTIntSqrt16(a), static_cast<int>(std::floor(std::sqrt(static_cast<double>(a))))) << a;
    }
}

TEST(FixedPoint, SineAndCosine)
{
    // A full turn is 256 units, so 64 is a quarter turn. The fraction is dropped by rounding down
    // and the index wraps: -0.5 becomes -1, then 255. Angles from -512 to 512 are accepted; beyond
    // them the value is 0 and the error word is 700.
    const struct {
        const char* name;
        bool cosine;
        ZTFixed angle;
        ZTFixed expected;
        int error;  // expected error word afterwards (starts at 0)
    } cases[] = {
        {"sin 64", false, FixRound(64.0), 65536, 0},
        {"sin 1", false, FixRound(1.0), 1608, 0},
        {"sin -1 uses index 255", false, FixRound(-1.0), -1608, 0},
        {"sin -0.5 rounds to minus infinity", false, FixRound(-0.5), -1608, 0},
        {"sin 64.9 ignores the fraction", false, FixRound(64.9), 65536, 0},
        {"sin -300", false, FixRound(-300.0), -57798, 0},
        {"sin 512", false, FixRound(512.0), 0, 0},
        {"sin -512", false, FixRound(-512.0), 0, 0},
        {"sin 513 out of range", false, FixRound(513.0), 0, 700},
        {"sin -513 out of range", false, FixRound(-513.0), 0, 700},
        {"cos -1", true, FixRound(-1.0), 65516, 0},
        {"cos 128", true, FixRound(128.0), -65536, 0},
        {"cos 256", true, FixRound(256.0), 65536, 0},
        {"cos 300 uses C[44]", true, FixRound(300.0), static_cast<ZTFixed>(std::lround(std::cos(2 * M_PI * 44 / 256) * 65536)), 0},
        {"cos 600 out of range", true, FixRound(600.0), 0, 700},
    };
    for (const auto& c : cases) {
        int error = 0;
        const ZTFixed v = c.cosine ? ZTFixCosEx(c.angle, &error) : ZTFixSinEx(c.angle, &error);
        EXPECT_EQ(v, c.expected) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        // The forms without an error word must return the same value, also out of range, where
        // they have no means to signal it.
        EXPECT_EQ(c.cosine ? ZTFixCos(c.angle) : ZTFixSin(c.angle), v) << c.name;
    }
    int untouched = 42;
    ZTFixSinEx(FixRound(3.0), &untouched);
    EXPECT_EQ(untouched, 42) << "success leaves the error word as it was";
}

TEST(FixedPoint, TablesAreCorrectlyRounded)
{
    // Runs to 256 inclusive, so the wrap back to the start of the turn is compared as well.
    for (int i = 0; i <= 256; ++i) {
        const double a = 2.0 * M_PI * i / 256.0;
        ASSERT_EQ(ZTFixSin(ZTIntToFix(i)), static_cast<ZTFixed>(std::lround(std::sin(a) * 65536.0))) << i;
        ASSERT_EQ(ZTFixCos(ZTIntToFix(i)), static_cast<ZTFixed>(std::lround(std::cos(a) * 65536.0))) << i;
    }
}

TEST(FixedPoint, LevelTable)
{
    // The middle rows are not a plain multiple of 257: 125 x 257 = 32125 is stored as it is, while
    // 126 x 257 = 32382 is stored as 32383. Level 255 gives exactly 1.0, and levels outside 0 to
    // 255 give 0.
    const struct {
        int level;
        ZTFixed expected;
    } cases[] = {{0, 0},         {1, 257},      {123, 31611},  {124, 31869}, {125, 32125}, {126, 32383},
                 {127, 32639},   {128, 32897},  {129, 33153},  {130, 33411}, {131, 33667}, {132, 33925},
                 {255, 65536},   {-1, 0},       {256, 0},      {INT_MIN, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ZTFixLevel(c.level), c.expected) << c.level;
    }
}

TEST(FixedPoint, FloatConversions)
{
    // halfUp selects ZTDoubleToFixUp. In the other conversion a negative tie goes toward zero, and
    // the switch to -1 falls between -0.5005 and -0.502 units. NaN and values too large for the
    // format give INT32_MIN in place of an undefined conversion.
    const struct {
        const char* name;
        bool halfUp;
        double x;
        ZTFixed expected;
    } cases[] = {
        {"1.0", false, 1.0, 0x10000},
        {"-1.0", false, -1.0, -0x10000},
        {"+0.5 unit rounds up", false, 0.5 / 65536, 1},
        {"-0.5 unit rounds toward zero", false, -0.5 / 65536, 0},
        {"-0.502 unit rounds away", false, -0.502 / 65536, -1},
        {"-0.5005 unit still toward zero", false, -0.5005 / 65536, 0},
        {"half-up 0", true, 0.0, 0},
        {"half-up -1.75 unit", true, -1.75 / 65536, -1},
        {"half-up -0.5 unit", true, -0.5 / 65536, 0},
        {"NaN", false, std::nan(""), INT32_MIN},
        {"huge", false, 1e12, INT32_MIN},
        {"huge negative", true, -1e12, INT32_MIN},
        {"just in range", false, 32767.99, static_cast<ZTFixed>(std::trunc(32767.99 * 65536 + 0.5))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.halfUp ? ZTDoubleToFixUp(c.x) : ZTDoubleToFix(c.x), c.expected) << c.name;
    }
}

// Every routine returns, with a defined value, for the arguments outside
// their supported range (zero divisors, INT_MIN, negative roots).
TEST(FixedPoint, EveryRoutineReturnsOnDegenerateArguments)
{
    const int32_t specials[] = {0, 1, -1, 2, -2, INT32_MIN, INT32_MAX, INT32_MIN + 1};
    // Collects the results so that the calls have a use. The values inside the loops are not
    // checked: reaching the end without a trap or an endless loop is the test.
    int32_t sink = 0;
    for (int32_t a : specials) {
        for (int32_t b : specials) {
            sink ^= ZTFixMul(a, b) ^ ZTFixDiv(a, b) ^ ZTFixDivNorm(a, b) ^ ZTFixDivRecip(a, b) ^ ZTIntDiv(a, b);
            int shift = 0;
            // Masking keeps the shift arguments between 0 and 31; -1 becomes 31 and INT32_MIN
            // becomes 0.
            sink ^= ZTFixRecip(a, 16, b & 31) ^ ZTFixRecipNorm(a, b & 31, &shift);
        }
        int error = 0;
        sink ^= ZTIntSqrt(a) ^ ZTFixSqrt(a) ^ ZTIntSqrt16(a) ^ ZTFixSinEx(a, &error) ^ ZTFixCosEx(a, &error) ^
                ZTFixLevel(a);
    }
    EXPECT_EQ(ZTIntSqrt(INT32_MIN), 0);
    EXPECT_EQ(ZTIntSqrt(-5), 0);
    EXPECT_EQ(ZTFixSqrt(-0x10000), 0);
    EXPECT_EQ(ZTIntDiv(9, 0), 0);
    // 1.0 divided by one raw unit would be 2^32 raw units, which 32 bits cannot hold, so the
    // defined answer is 0 for either sign.
    EXPECT_EQ(ZTFixDivRecip(0x10000, 1), 0);
    EXPECT_EQ(ZTFixDivRecip(0x10000, -1), 0);
    EXPECT_EQ(ZTFixDiv(INT32_MIN, 0), 0);
    (void)sink;
}

}  // namespace
