// 16.16 fixed-point arithmetic.
//
// The face core deforms, transforms and rotates its meshes in these numbers,
// and its output is reproduced only if every routine gives exactly the value
// described here, including its truncation and its imprecise cases (for
// example ZTFixDiv(1.0, 1.5) is 0xAAAB, not the truncated 0xAAAA). All
// routines are pure functions of their arguments: safe on any thread.
//
// Arithmetic that could overflow a signed integer is done in uint32_t and
// converted back, so wrapping results are defined (two's complement).
#pragma once

#include <cstdint>

using ZTFixed = int32_t;

// The one error number of the sine and cosine: the angle's integer part is
// outside -512..512 (two turns either way).
inline constexpr int ZTFIX_ERROR_ANGLE = 700;

namespace ZT::internal {

constexpr uint32_t FixAbs(int32_t v) noexcept
{
    // |INT32_MIN| is 0x80000000, which fits the unsigned magnitude.
    return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

constexpr int32_t FixNegateIf(uint32_t magnitude, bool negative) noexcept
{
    return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
}

// a + b and a - b modulo 2^32: for coordinates that hold whatever a caller
// left in them, where a signed overflow would be undefined.
constexpr ZTFixed WrapAddFix(ZTFixed a, ZTFixed b) noexcept
{
    return static_cast<ZTFixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr ZTFixed WrapSubFix(ZTFixed a, ZTFixed b) noexcept
{
    return static_cast<ZTFixed>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// sin(x) for |x| <= pi by its series, in double; close enough that every
// table entry below rounds as the correctly rounded sine does.
constexpr double SeriesSin(double x) noexcept
{
    double term = x;
    double sum = x;
    for (int n = 1; n < 30; ++n) {
        term *= -x * x / ((2.0 * n) * (2.0 * n + 1.0));
        sum += term;
    }
    return sum;
}

constexpr int32_t RoundToInt(double v) noexcept
{
    return v >= 0 ? static_cast<int32_t>(v + 0.5) : -static_cast<int32_t>(-v + 0.5);
}

// The angle 2*pi*i/256 reduced to -pi..pi.
constexpr double TableAngle(int i) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    const int k = i % 256;
    return 2.0 * pi * static_cast<double>(k > 128 ? k - 256 : k) / 256.0;
}

struct FixTables {
    int32_t sine[257];
    int32_t cosine[257];
    int32_t sqrt[256];
    int32_t level[256];
};

constexpr uint32_t IntegerSqrt(uint64_t v) noexcept
{
    uint64_t r = 0;
    uint64_t bit = uint64_t{1} << 62;
    while (bit > v) bit >>= 2;
    while (bit != 0) {
        if (v >= r + bit) {
            v -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    return static_cast<uint32_t>(r);
}

constexpr FixTables MakeFixTables() noexcept
{
    constexpr double pi = 3.14159265358979323846;
    FixTables t{};
    for (int i = 0; i <= 256; ++i) {
        t.sine[i] = RoundToInt(SeriesSin(TableAngle(i)) * 65536.0);
        // cos(a) = sin(a + pi/2), reduced again to -pi..pi.
        double a = TableAngle(i) + pi / 2.0;
        if (a > pi) a -= 2.0 * pi;
        t.cosine[i] = RoundToInt(SeriesSin(a) * 65536.0);
    }
    // floor(sqrt(i) * 4096) == floor(sqrt(i * 2^24)), computed exactly.
    for (int i = 0; i < 256; ++i) {
        t.sqrt[i] = static_cast<int32_t>(IntegerSqrt(static_cast<uint64_t>(i) << 24));
    }
    constexpr int32_t irregular[8] = {31869, 32125, 32383, 32639, 32897, 33153, 33411, 33667};
    for (int i = 0; i < 256; ++i) {
        if (i < 124) {
            t.level[i] = i * 257;
        } else if (i < 132) {
            t.level[i] = irregular[i - 124];
        } else {
            t.level[i] = i * 257 + 1;
        }
    }
    return t;
}

inline constexpr FixTables kFixTables = MakeFixTables();

}  // namespace ZT::internal

// a x b: the magnitudes are multiplied, the low 16 bits of the product
// dropped (so the signed result rounds toward zero), and a product beyond the
// range wraps modulo 2^32. The sign is applied afterwards.
constexpr ZTFixed ZTFixMul(ZTFixed a, ZTFixed b) noexcept
{
    const uint64_t product = uint64_t{ZT::internal::FixAbs(a)} * ZT::internal::FixAbs(b);
    return ZT::internal::FixNegateIf(static_cast<uint32_t>(product >> 16), (a ^ b) < 0);
}

namespace ZT::internal {

// The fraction bits 16..0 of the halving long division: starting from the
// remainder r (< B), bit k is set when the remainder is at least
// d = B >> (16 - k), which is then subtracted; a remainder equal to d sets the
// bit and ends the division.
//
// Each truncated divisor is larger than all smaller ones together, so the bits
// over the steps whose divisor is not 0 form the largest g whose weight W(g),
// the sum of the divisors of its set bits, does not exceed r; and any run of
// top bits is likewise the largest that fits on its own. Once the divisor is 0
// every step takes its bit unless the remainder is 0 (an equal step ended the
// division, or r was 0 to begin with).
//
// Shifting a divisor below 2^16 up to 2^16..2^17 (Bs = B << c) leaves every
// non-zero step's divisor as it was and puts the c zero-divisor steps below
// bit 0, so g is always 16 bits of the division by Bs, over divisors
// Bs >> 1 .. Bs >> 16 (all at least 1).
//
// The truncated weight of m bits x against a divisor D is
// W(x) = (x * D - Low(D mod 2^m, x)) / 2^m, where Low(a, x) sums the partial
// products a_i x_j 2^(i+j) that fall below column m: the parts the shifts cut
// off. Low < (m - 1) * 2^m + 1, so whenever D / 2^m is well above m the bits
// are the exact quotient x0 or x0 + 1, and one evaluation tells which; that
// settles the top 8 bits from the exact quotient the caller has, the next 4
// from one small division, leaving 4 plain steps.
// `exact` is floor(r * 2^16 / B).
struct FixLowTable {
    uint8_t v[256];
};

// Low(a, b) of two 4-bit numbers, indexed a << 4 | b.
constexpr FixLowTable MakeFixLowTable() noexcept
{
    FixLowTable t{};
    for (int a = 0; a < 16; ++a) {
        for (int b = 0; b < 16; ++b) {
            int sum = 0;
            for (int i = 0; i < 4; ++i) {
                for (int j = 0; i + j < 4; ++j) {
                    if (((a >> i) & 1) && ((b >> j) & 1)) sum += 1 << (i + j);
                }
            }
            t.v[(a << 4) | b] = static_cast<uint8_t>(sum);
        }
    }
    return t;
}

inline constexpr FixLowTable kFixLow = MakeFixLowTable();

// Low(a, b) of two 8-bit numbers, at most 1793: the low nibbles' product lies
// wholly below column 8, the high nibbles' wholly above, and each cross
// product is cut at column 4 of its own.
constexpr uint32_t FixLow8(uint32_t a, uint32_t b) noexcept
{
    const uint32_t a0 = a & 15u, a1 = a >> 4, b0 = b & 15u, b1 = b >> 4;
    return a0 * b0 + ((uint32_t{kFixLow.v[(a0 << 4) | b1]} + kFixLow.v[(a1 << 4) | b0]) << 4);
}

constexpr uint32_t FixDivFraction(uint32_t r, uint32_t B, uint32_t exact) noexcept
{
    const int length = 32 - __builtin_clz(B);  // B > 0
    if (r == 0) {
        // Nothing fits until the divisor is 0, where 0 - 0 = 0 sets that
        // step's bit and ends the division.
        return length <= 16 ? 1u << (16 - length) : 0u;
    }
    const int c = length <= 17 ? 17 - length : 0;  // the zero-divisor steps
    const uint32_t Bs = B << c;
    const uint32_t tail = (1u << c) - 1u;

    // All 16 bits at once: g0 + 1 cannot fit while Bs - rest exceeds any
    // Low(.., 16 bits) = 15 * 2^16 + 1, and a non-zero exact remainder leaves
    // a non-zero one.
    const uint64_t g0 = exact >> c;
    const uint64_t rest = (uint64_t{r} << 16) - g0 * Bs;
    if (rest != 0 && Bs - rest > 983041u) return (static_cast<uint32_t>(g0) << c) | tail;

    // Top 8 bits against Bs (Bs / 2^8 >= 256 > 8). x0 + 1 is out of reach
    // unless Bs - rest8 is within the largest Low; that is rare, so it branches.
    uint32_t x = exact >> (8 + c);
    const uint64_t rest8 = (uint64_t{r} << 8) - uint64_t{x} * Bs;
    const uint32_t low8 = Bs & 0xFFu;
    uint64_t scaled = rest8 + FixLow8(low8, x);  // 2^8 times what is left
    if (Bs - rest8 <= 1793u && x < 255u) {
        const uint32_t up = FixLow8(low8, x + 1u);
        if (Bs - rest8 <= up) {
            ++x;
            scaled = rest8 + up - Bs;
        }
    }
    // What is left is at most that part's last divisor, Bs >> 8 (below 2^23),
    // plus 8, so it can be shifted by 4.
    const uint32_t left = static_cast<uint32_t>(scaled >> 8);

    // Next 4 bits against D = Bs >> 8 (D / 2^4 >= 16 > 4), over its remainder
    // left: all four bits when left reaches past them.
    const uint32_t D = Bs >> 8;
    const uint32_t n4 = left << 4;
    uint32_t y = n4 / D;
    y = y > 15u ? 15u : y;
    const uint32_t rest4 = n4 - y * D;
    const uint32_t low4 = (D & 15u) << 4;
    const uint32_t lowHere = kFixLow.v[low4 | y];
    const uint32_t lowUp = kFixLow.v[low4 | ((y + 1u) & 15u)];
    const bool up = y < 15u && rest4 + lowUp >= D;
    uint32_t rem = up ? (rest4 + lowUp - D) >> 4 : (rest4 + lowHere) >> 4;
    uint32_t f = (x << 4) | (y + up);

    // The last 4 divisors, Bs >> 13 .. Bs >> 16, step by step.
    uint32_t d = D >> 5;
    for (int k = 0; k < 4; ++k) {
        const bool fits = rem >= d;
        rem = fits ? rem - d : rem;
        f = 2u * f + (fits ? 1u : 0u);
        d >>= 1;
    }
    return (f << c) | (rem != 0 ? tail : 0u);
}

}  // namespace ZT::internal

// a / b by a long division that halves the divisor instead of doubling the
// remainder. Exact (truncated) for whole-number divisors; otherwise it may be
// a few units high, and for |b| below 1.0 a zero remainder reached after the
// divisor has shifted to 0 sets one spurious low bit. b = 0 gives 0.
constexpr ZTFixed ZTFixDiv(ZTFixed a, ZTFixed b) noexcept
{
    if (b == 0) return 0;
    const bool negative = (a ^ b) < 0;
    const uint32_t A = ZT::internal::FixAbs(a);
    const uint32_t B = ZT::internal::FixAbs(b);
    // The integer part is what repeated subtraction would count. One wide
    // division gives it, without up to 2^31 steps, together with the exact
    // fraction the halving steps are found from.
    const uint64_t wide = (uint64_t{A} << 16) / B;
    const uint32_t q = static_cast<uint32_t>(wide >> 16);
    uint32_t f = ZT::internal::FixDivFraction(A - q * B, B, static_cast<uint32_t>(wide & 0xFFFFu));
    const uint32_t h = q << 16;
    if (h & 0x80000000u) f = (0u - f) & 0xFFFFu;
    return ZT::internal::FixNegateIf(h + f, negative);
}

// a / b by normalising the dividend and one integer divide. 0 when either is
// 0; a unchanged when b is exactly 1.0.
constexpr ZTFixed ZTFixDivNorm(ZTFixed a, ZTFixed b) noexcept
{
    if (a == 0 || b == 0) return 0;
    if (b == 0x10000) return a;
    const bool negative = (a < 0) != (b < 0);
    uint32_t A = ZT::internal::FixAbs(a);
    const uint32_t B = ZT::internal::FixAbs(b);
    int i = 0;
    while (A < 0x40000000u) {
        A <<= 1;
        ++i;
    }
    const uint32_t q = A / B;
    const uint32_t magnitude = i < 16 ? q << (16 - i) : q >> (i - 16);
    return ZT::internal::FixNegateIf(magnitude, negative);
}

// Integer quotient of a by b, truncated toward zero; 0 for b = 0.
constexpr int ZTIntDiv(int a, int b) noexcept
{
    if (b == 0) return 0;
    const uint32_t q = ZT::internal::FixAbs(a) / ZT::internal::FixAbs(b);
    // A zero operand counts as negative, which leaves a zero quotient as it is.
    const bool negative = (a > 0) != (b > 0);
    return ZT::internal::FixNegateIf(q, negative);
}

// About 2^60 / x by 31 rounds of non-restoring division, for a normalised x
// (|x| between 0x219BFCC1 and 0x7FFFFFFF).
constexpr int ZTFixRecipCore(int x) noexcept
{
    // No step can overflow: r moves toward zero by d of the same sign, and
    // |q| stays below 2^31.
    int32_t r = 0x40000000;
    int32_t q = 0;
    int32_t w = 0x40000000;
    int32_t d = x;
    for (int round = 0; round < 31; ++round) {
        if ((r ^ d) >= 0) {
            r -= d;
            q += w;
        } else {
            r += d;
            q -= w;
        }
        w >>= 1;
        d >>= 1;
    }
    return q;
}

// The reciprocal mantissa of x; *shift receives its binary exponent, so that
// the reciprocal of x read with fractionBits fraction bits is the result
// divided by 2^*shift. x = 0 gives 0 and leaves *shift unwritten.
constexpr int ZTFixRecipNorm(int x, int fractionBits, int* shift) noexcept
{
    if (x == 0) return 0;
    uint32_t magnitude = ZT::internal::FixAbs(x);
    int c = 0;
    while (magnitude < 0x219BFCC1u) {
        magnitude <<= 1;
        ++c;
    }
    if (shift) *shift = 59 - c - fractionBits;
    const int32_t normalised = static_cast<int32_t>(static_cast<uint32_t>(x) << c);
    return ZTFixRecipCore(normalised) >> 1;
}

// 1/x with inBits fraction bits in and outBits out; x = 0 gives 0.
constexpr int ZTFixRecip(int x, int inBits, int outBits) noexcept
{
    int shift = 0;
    const int m = ZTFixRecipNorm(x, inBits, &shift);
    if (m == 0) return 0;
    const int k = shift - outBits;
    if (k >= 0) return k >= 32 ? (m < 0 ? -1 : 0) : m >> k;
    return -k >= 32 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(m) << -k);
}

// a / b through a reciprocal of the halved divisor. A divisor of magnitude
// below 2 (raw) has no reciprocal here: the result is then 0.
constexpr ZTFixed ZTFixDivRecip(ZTFixed a, ZTFixed b) noexcept
{
    const uint32_t A = ZT::internal::FixAbs(a) >> 1;
    const uint32_t B = ZT::internal::FixAbs(b) >> 1;
    if (B == 0) return 0;
    const bool negative = (a > 0) != (b > 0);
    // Subtractions counted while the remainder is strictly greater than B: an
    // exact multiple stops one step early, with the remainder equal to B.
    const uint32_t q = A > B ? (A - 1) / B : 0;
    const uint32_t r = A - q * B;
    const uint32_t R = static_cast<uint32_t>(ZTFixRecip(static_cast<int>(B), 15, 15));
    const int32_t product = static_cast<int32_t>(R * r);  // 32-bit, wrapping
    const int32_t f = product >> 14;
    const uint32_t uq = negative ? 0u - q : q;
    const uint32_t uf = negative ? 0u - static_cast<uint32_t>(f) : static_cast<uint32_t>(f);
    return static_cast<int32_t>((uq << 16) + uf);
}

// floor(sqrt(a)) for 0..65,535 by the bitwise method; 255 above, 0 below.
constexpr int ZTIntSqrt16(int a) noexcept
{
    int r = 0;
    int s = 0;
    for (int c = 0x80, n = 8; c != 0; c >>= 1, --n) {
        const int e = c * c + (r << n) + s;  // (r + c)^2
        if (e <= a) {
            r |= c;
            s = e;
        }
    }
    return r;
}

// An approximate integer square root with 8 bits of input precision: the top
// byte of the normalised value indexes a table (ZTIntSqrt(0x7FFFFFFF) is
// 46,159). 0 for 0 and for every negative argument.
constexpr int ZTIntSqrt(int a) noexcept
{
    if (a <= 0) return 0;
    const uint32_t u = static_cast<uint32_t>(a);
    int s = 0;
    while (((u << s) & 0x40000000u) == 0) ++s;
    if (s & 1) ++s;
    const uint32_t index = (u << s) >> 24;
    return ZT::internal::kFixTables.sqrt[index] >> (s / 2);
}

// Square root in 16.16 (sqrt(raw) x 256); 0 for negative arguments.
constexpr ZTFixed ZTFixSqrt(ZTFixed a) noexcept
{
    return static_cast<ZTFixed>(static_cast<uint32_t>(ZTIntSqrt(a)) << 8);
}

// Sine of an angle whose integer part counts 1/256 of a turn (the fraction is
// ignored, the integer part taken toward minus infinity). Outside -512..512
// the result is 0 and *error receives 700; on success *error is not written.
constexpr ZTFixed ZTFixSinEx(ZTFixed angle, int* error) noexcept
{
    int n = angle >> 16;
    if (n < -512 || n > 512) {
        if (error) *error = ZTFIX_ERROR_ANGLE;
        return 0;
    }
    while (n < 0) n += 256;
    if (n > 256) n -= 256;
    return ZT::internal::kFixTables.sine[n];
}

constexpr ZTFixed ZTFixCosEx(ZTFixed angle, int* error) noexcept
{
    int n = angle >> 16;
    if (n < -512 || n > 512) {
        if (error) *error = ZTFIX_ERROR_ANGLE;
        return 0;
    }
    if (n < 0) n = -n;
    if (n > 256) n -= 256;
    return ZT::internal::kFixTables.cosine[n];
}

constexpr ZTFixed ZTFixSin(ZTFixed angle) noexcept
{
    int error = 0;
    return ZTFixSinEx(angle, &error);
}

constexpr ZTFixed ZTFixCos(ZTFixed angle) noexcept
{
    int error = 0;
    return ZTFixCosEx(angle, &error);
}

// An 8-bit level as a 16.16 fraction (255 is exactly 1.0). Levels outside
// 0..255 give 0.
constexpr ZTFixed ZTFixLevel(int level) noexcept
{
    if (level < 0 || level > 255) return 0;
    return ZT::internal::kFixTables.level[level];
}

namespace ZT::internal {
// Truncates toward zero; NaN and values outside the 32-bit range give
// 0x80000000, the x86 conversion's "indefinite integer".
constexpr int32_t TruncateToFix(double v) noexcept
{
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(static_cast<int64_t>(v));
}
}  // namespace ZT::internal

// The rounding conversion used for computed values: x >= 0 rounds half up;
// x < 0 subtracts the single-precision 0.499 before truncating, so -0.5 of a
// unit gives 0 while +0.5 of a unit gives 1.
constexpr ZTFixed ZTDoubleToFix(double x) noexcept
{
    if (x >= 0) return ZT::internal::TruncateToFix(x * 65536.0 + 0.5);
    return ZT::internal::TruncateToFix(x * 65536.0 - static_cast<double>(0.499f));
}

// The half-up conversion: truncate(x * 65536 + 0.5) toward zero, either sign.
constexpr ZTFixed ZTDoubleToFixUp(double x) noexcept { return ZT::internal::TruncateToFix(x * 65536.0 + 0.5); }

// Constants held as initialised data, so no static initialiser elsewhere can
// see them before they are set.
inline constexpr ZTFixed ZTFIX_HALF = ZTFixDiv(0x10000, 0x20000);
inline constexpr ZTFixed ZTFIX_ONE_SIXTH = ZTFixDiv(0x10000, 0x60000);
inline constexpr ZTFixed ZTFIX_ONE_255TH = ZTFixDiv(0x10000, 0xFF0000);
inline constexpr ZTFixed ZTFIX_ONE = ZTDoubleToFixUp(1.0);
inline constexpr ZTFixed ZTFIX_ZERO = ZTDoubleToFixUp(0.0);

// Integers enter 16.16 by a shift of 16 and leave by an arithmetic shift
// (toward minus infinity).
constexpr ZTFixed ZTIntToFix(int v) noexcept { return static_cast<ZTFixed>(static_cast<uint32_t>(v) << 16); }
constexpr int ZTFixToInt(ZTFixed v) noexcept { return v >> 16; }
