// Scalar maths of the library's geometry, for float and for double.
//
// Every wrapper of a runtime function evaluates it in double precision and,
// in the float instance, rounds the result to float: the face core turns some
// of these results into 16.16 values, so the last bit must not depend on
// which single-precision routine the C library happens to have.
//
// All members are pure functions and safe on any thread, except the three
// random members: they share one generator per thread (see below).
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace ZT {

namespace internal {

// The random members draw from a 15-bit linear congruential generator (values
// 0..32767, the range their scaling by 1/32767 assumes; the C library's
// rand() on Linux has a 31-bit range). Each thread has its own state, which
// starts as if seeded with 1, so a thread's sequence after a seed is
// reproducible whatever other threads do.
inline constexpr int32_t kRandom15Max = 32767;
// The generator steps by state * 214013 + 2531011 and each draw is bits
// 16..30 of the state; 1 is the state before any seed. Defined here, so that
// a host compiling this header needs nothing of the library for it (the
// library and each host keep their own per-thread state).
inline thread_local uint32_t t_random15State = 1;

// Seeds with the value truncated to an integer and reduced modulo 2^32 (an
// infinite seed counts as 0). Only called for seeds greater than 0.
inline void SeedRandom15(double seed) noexcept
{
    if (std::isinf(seed)) {
        t_random15State = 0;
        return;
    }
    // A double conversion out of the uint32_t range would be undefined.
    const double whole = std::fmod(std::trunc(seed), 4294967296.0);
    t_random15State = static_cast<uint32_t>(whole);
}

inline int32_t NextRandom15() noexcept
{
    t_random15State = t_random15State * 214013u + 2531011u;
    return static_cast<int32_t>((t_random15State >> 16) & 0x7FFFu);
}

}  // namespace internal

template <typename T>
class CMath {
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>,
                  "CMath exists for float and double only");

public:
    // atan(1.0) * 4 in double, stored in T; the float instance derives the
    // others from the float value, each in one rounded operation.
    static constexpr T PI = static_cast<T>(3.141592653589793);
    static constexpr T TWO_PI = PI * T(2);
    static constexpr T HALF_PI = PI * T(0.5);
    static constexpr T INV_PI = T(1) / PI;
    static constexpr T INV_TWO_PI = T(1) / TWO_PI;
    static constexpr T DEG_TO_RAD = PI / T(180);
    static constexpr T RAD_TO_DEG = T(180) / PI;

    // x <= -1 (or not a number): PI; x >= 1: 0. The runtime function never
    // sees an argument outside -1..1.
    static T Acos(T x) noexcept
    {
        if (!(x > T(-1))) return PI;
        if (x >= T(1)) return T(0);
        return Runtime(std::acos(static_cast<double>(x)));
    }
    // x <= -1 (or not a number): -HALF_PI; x >= 1: HALF_PI.
    static T Asin(T x) noexcept
    {
        if (!(x > T(-1))) return -HALF_PI;
        if (x >= T(1)) return HALF_PI;
        return Runtime(std::asin(static_cast<double>(x)));
    }

    static T Atan(T x) noexcept { return Runtime(std::atan(static_cast<double>(x))); }
    static T Atan2(T y, T x) noexcept
    {
        return Runtime(std::atan2(static_cast<double>(y), static_cast<double>(x)));
    }
    static T Ceil(T x) noexcept { return Runtime(std::ceil(static_cast<double>(x))); }
    static T Cos(T x) noexcept { return Runtime(std::cos(static_cast<double>(x))); }
    static T Exp(T x) noexcept { return Runtime(std::exp(static_cast<double>(x))); }
    static T Fabs(T x) noexcept { return Runtime(std::fabs(static_cast<double>(x))); }
    static T Floor(T x) noexcept { return Runtime(std::floor(static_cast<double>(x))); }
    static T Fmod(T x, T y) noexcept
    {
        return Runtime(std::fmod(static_cast<double>(x), static_cast<double>(y)));
    }
    static T Log(T x) noexcept { return Runtime(std::log(static_cast<double>(x))); }
    static T Pow(T base, T exponent) noexcept
    {
        return Runtime(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
    }
    static T Sin(T x) noexcept { return Runtime(std::sin(static_cast<double>(x))); }
    // A negative argument gives not-a-number.
    static T Sqrt(T x) noexcept { return Runtime(std::sqrt(static_cast<double>(x))); }
    static T Tan(T x) noexcept { return Runtime(std::tan(static_cast<double>(x))); }

    static T InvSqrt(T x) noexcept { return T(1) / Sqrt(x); }
    static T Square(T x) noexcept { return x * x; }

    // +1, -1, or 0 (also for -0.0 and not-a-number).
    static T Sign(T x) noexcept
    {
        if (x > T(0)) return T(1);
        if (x < T(0)) return T(-1);
        return T(0);
    }
    static int Sign(int x) noexcept { return x > 0 ? 1 : (x < 0 ? -1 : 0); }

    // A seed greater than 0 first reseeds this thread's generator.
    static T UnitRandom(T seed = T(0)) noexcept
    {
        if (seed > T(0)) internal::SeedRandom15(static_cast<double>(seed));
        return T(internal::NextRandom15()) / T(internal::kRandom15Max);
    }
    static T SymmetricRandom(T seed = T(0)) noexcept
    {
        if (seed > T(0)) internal::SeedRandom15(static_cast<double>(seed));
        return T(2) * T(internal::NextRandom15()) / T(internal::kRandom15Max) - T(1);
    }
    static T IntervalRandom(T min, T max, T seed = T(0)) noexcept
    {
        if (seed > T(0)) internal::SeedRandom15(static_cast<double>(seed));
        return min + (max - min) * T(internal::NextRandom15()) / T(internal::kRandom15Max);
    }

    // Abramowitz-Stegun polynomial approximations, evaluated by Horner's rule
    // in T. Sine and cosine for 0 <= x <= pi/2, tangent for 0 <= x <= pi/4.
    static T ApproxSin5(T x) noexcept  // 4.3.96
    {
        const T x2 = x * x;
        T r = T(0.00761);
        r = r * x2 + T(-0.16605);
        r = r * x2 + T(1);
        return r * x;
    }
    static T ApproxSin11(T x) noexcept  // 4.3.97
    {
        const T x2 = x * x;
        T r = T(-0.0000000239);
        r = r * x2 + T(0.0000027526);
        r = r * x2 + T(-0.0001984090);
        r = r * x2 + T(0.0083333315);
        r = r * x2 + T(-0.1666666664);
        r = r * x2 + T(1);
        return r * x;
    }
    static T ApproxCos4(T x) noexcept  // 4.3.98
    {
        const T x2 = x * x;
        T r = T(0.03705);
        r = r * x2 + T(-0.49670);
        return r * x2 + T(1);
    }
    static T ApproxCos10(T x) noexcept  // 4.3.99
    {
        const T x2 = x * x;
        T r = T(-0.0000002605);
        r = r * x2 + T(0.0000247609);
        r = r * x2 + T(-0.0013888397);
        r = r * x2 + T(0.0416666418);
        r = r * x2 + T(-0.4999999963);
        return r * x2 + T(1);
    }
    static T ApproxTan5(T x) noexcept  // 4.3.100
    {
        const T x2 = x * x;
        T r = T(0.20330);
        r = r * x2 + T(0.31755);
        r = r * x2 + T(1);
        return r * x;
    }
    static T ApproxTan13(T x) noexcept  // 4.3.101
    {
        const T x2 = x * x;
        T r = T(0.0095168091);
        r = r * x2 + T(0.0029005250);
        r = r * x2 + T(0.0245650893);
        r = r * x2 + T(0.0533740603);
        r = r * x2 + T(0.1333923995);
        r = r * x2 + T(0.3333314036);
        r = r * x2 + T(1);
        return r * x;
    }
    // Arccosine and arcsine for 0 <= x <= 1 (4.4.45).
    static T ApproxAcos(T x) noexcept
    {
        T r = T(-0.0187293);
        r = r * x + T(0.0742610);
        r = r * x + T(-0.2121144);
        r = r * x + T(1.5707288);
        return Sqrt(T(1) - x) * r;
    }
    static T ApproxAsin(T x) noexcept { return HALF_PI - ApproxAcos(x); }
    // Arctangent for -1 <= x <= 1.
    static T ApproxAtan9(T x) noexcept  // 4.4.47
    {
        const T x2 = x * x;
        T r = T(0.0208351);
        r = r * x2 + T(-0.0851330);
        r = r * x2 + T(0.1801410);
        r = r * x2 + T(-0.3302995);
        r = r * x2 + T(0.9998660);
        return r * x;
    }
    static T ApproxAtan17(T x) noexcept  // 4.4.49
    {
        const T x2 = x * x;
        T r = T(0.0028662257);
        r = r * x2 + T(-0.0161657367);
        r = r * x2 + T(0.0429096138);
        r = r * x2 + T(-0.0752896400);
        r = r * x2 + T(0.1065626393);
        r = r * x2 + T(-0.1420889944);
        r = r * x2 + T(0.1999355085);
        r = r * x2 + T(-0.3333314528);
        r = r * x2 + T(1);
        return r * x;
    }

    // Estimate of 1/sqrt(x) from the float's bit pattern and one Newton step,
    // always in single precision.
    static T FastInvSqrt(T value) noexcept
    {
        const float x = static_cast<float>(value);
        const float half = 0.5f * x;
        // Unsigned arithmetic: the subtraction wraps for negative inputs
        // instead of overflowing a signed integer.
        const uint32_t shifted = static_cast<uint32_t>(std::bit_cast<int32_t>(x) >> 1);
        float y = std::bit_cast<float>(0x5F3759DFu - shifted);
        y = y * (1.5f - half * y * y);
        return static_cast<T>(y);
    }

    // ln(Gamma(x)) by a Lanczos series (full accuracy for x > 1).
    static T LogGamma(T x) noexcept
    {
        const T y = x - T(1);
        T t = y + T(5.5);
        t = t - (y + T(0.5)) * Log(t);
        T s = T(1);
        s = s + T(76.18009173) / (y + T(1));
        s = s - T(86.50532033) / (y + T(2));
        s = s + T(24.01409822) / (y + T(3));
        s = s - T(1.231739516) / (y + T(4));
        s = s + T(0.00120858003) / (y + T(5));
        s = s - T(0.00000536382) / (y + T(6));
        return Log(T(2.50662827465) * s) - t;
    }
    static T Gamma(T x) noexcept { return Exp(LogGamma(x)); }

    // Regularised lower incomplete gamma P(a, x). When the series does not
    // converge (or x < 0) the result is the type's largest value; when the
    // continued fraction does not, 1 minus that value.
    static T IncompleteGamma(T a, T x) noexcept
    {
        T value = T(0);
        if (x < a + T(1)) {
            return IncompleteGammaSeries(a, x, value) ? value : std::numeric_limits<T>::max();
        }
        if (!IncompleteGammaFraction(a, x, value)) return T(1) - std::numeric_limits<T>::max();
        return T(1) - value;
    }

    static T Erf(T x) noexcept { return T(1) - Erfc(x); }
    // Complementary error function by a Chebyshev fit (relative error < 1.2e-7).
    static T Erfc(T x) noexcept
    {
        const T z = Fabs(x);
        const T t = T(1) / (T(1) + T(0.5) * z);
        T p = T(0.17087277);
        p = T(-0.82215223) + t * p;
        p = T(1.48851587) + t * p;
        p = T(-1.13520398) + t * p;
        p = T(0.27886807) + t * p;
        p = T(-0.18628806) + t * p;
        p = T(0.09678418) + t * p;
        p = T(0.37409196) + t * p;
        p = T(1.00002368) + t * p;
        const T r = t * Exp(-z * z - T(1.26551223) + t * p);
        return x >= T(0) ? r : T(2) - r;
    }

    // Modified Bessel functions of order 0 and 1 (Abramowitz-Stegun 9.8.1 to
    // 9.8.4).
    static T BesselI0(T x) noexcept
    {
        const T ax = Fabs(x);
        if (ax <= T(3.75)) {
            T t = x / T(3.75);
            t = t * t;
            T r = T(0.0045813);
            r = T(0.0360768) + t * r;
            r = T(0.2659732) + t * r;
            r = T(1.2067492) + t * r;
            r = T(3.0899424) + t * r;
            r = T(3.5156229) + t * r;
            return T(1) + t * r;
        }
        const T t = T(3.75) / ax;
        T r = T(0.00392377);
        r = T(-0.01647633) + t * r;
        r = T(0.02635537) + t * r;
        r = T(-0.02057706) + t * r;
        r = T(0.00916281) + t * r;
        r = T(-0.00157565) + t * r;
        r = T(0.00225319) + t * r;
        r = T(0.01328592) + t * r;
        r = T(0.39894228) + t * r;
        return (Exp(ax) / Sqrt(ax)) * r;
    }
    static T BesselI1(T x) noexcept
    {
        const T ax = Fabs(x);
        T result;
        if (ax <= T(3.75)) {
            T t = x / T(3.75);
            t = t * t;
            T r = T(0.00032411);
            r = T(0.00301532) + t * r;
            r = T(0.02658733) + t * r;
            r = T(0.15084934) + t * r;
            r = T(0.51498869) + t * r;
            r = T(0.87890594) + t * r;
            r = T(0.5) + t * r;
            result = ax * r;
        } else {
            const T t = T(3.75) / ax;
            T r = T(-0.00420059);
            r = T(0.01787654) + t * r;
            r = T(-0.02895312) + t * r;
            r = T(0.02282967) + t * r;
            r = T(-0.01031555) + t * r;
            r = T(0.00163801) + t * r;
            r = T(-0.00362018) + t * r;
            r = T(-0.03988024) + t * r;
            r = T(0.39894228) + t * r;
            result = (Exp(ax) / Sqrt(ax)) * r;
        }
        return x < T(0) ? -result : result;
    }

    // a when a < b, else b: ties (+0 and -0 included) and unordered pairs give
    // the second argument, in both instances.
    static T Min(const T& a, const T& b) noexcept { return a < b ? a : b; }
    static T Max(const T& a, const T& b) noexcept { return a > b ? a : b; }
    // -x for x < 0, else x (so -0.0 stays -0.0; Fabs clears the sign).
    static T Abs(const T& x) noexcept { return x < T(0) ? T(0) - x : x; }

    // Double instance: the upper bound is tested first.
    static T Clamp(T x, T low, T high) noexcept
        requires std::is_same_v<T, double>
    {
        if (x >= high) return high;
        if (x > low) return x;
        return low;
    }
    // Float instance: a lower bound only; the bound on ties.
    static T Clamp(T x, T low) noexcept
        requires std::is_same_v<T, float>
    {
        return x > low ? x : low;
    }

    static T Lerp(T a, T b, T t) noexcept { return a + (b - a) * t; }

    // Halves round away from zero; the half is added in double. Results
    // beyond the int range saturate, not-a-number gives 0.
    static int Round(T x) noexcept
    {
        const double shifted = x > T(0) ? static_cast<double>(x) + 0.5 : static_cast<double>(x) - 0.5;
        if (std::isnan(shifted)) return 0;
        if (shifted >= 2147483648.0) return std::numeric_limits<int>::max();
        if (shifted <= -2147483649.0) return std::numeric_limits<int>::min();
        return static_cast<int>(shifted);
    }

private:
    static T Runtime(double value) noexcept { return static_cast<T>(value); }

    static bool IncompleteGammaSeries(T a, T x, T& value) noexcept
    {
        if (x == T(0)) {
            value = T(0);
            return true;
        }
        if (x < T(0)) return false;
        T ap = a;
        T del = T(1) / a;
        T sum = del;
        for (int n = 0; n < 100; ++n) {
            ap = ap + T(1);
            del = del * x / ap;
            sum = sum + del;
            if (Fabs(del) < Fabs(sum) * T(3e-7)) {
                value = sum * Exp(a * Log(x) - x - LogGamma(a));
                return true;
            }
        }
        return false;
    }

    // 1 - P(a, x) by Legendre's continued fraction.
    static bool IncompleteGammaFraction(T a, T x, T& value) noexcept
    {
        T a0 = T(1), a1 = x, b0 = T(0), b1 = T(1), fac = T(1), gold = T(0);
        for (int n = 1; n <= 100; ++n) {
            const T an = static_cast<T>(n);
            const T ana = an - a;
            a0 = (a1 + a0 * ana) * fac;
            b0 = (b1 + b0 * ana) * fac;
            const T anf = an * fac;
            a1 = x * a0 + anf * a1;
            b1 = x * b0 + anf * b1;
            if (a1 != T(0)) {
                fac = T(1) / a1;
                const T g = b1 * fac;
                if (Fabs((g - gold) / g) < T(3e-7)) {
                    value = Exp(a * Log(x) - x - LogGamma(a)) * g;
                    return true;
                }
                gold = g;
            }
        }
        return false;
    }
};

}  // namespace ZT
