// Conversions between 16.16 pixels of a picture of w x h pixels and mesh
// units, in ZTFixMul and ZTFixDiv. Each divides before it multiplies, so no
// intermediate leaves the 16.16 range for pictures of any size the core
// takes. A picture of 1 pixel across divides by 0, which ZTFixDiv turns into
// 0. Pure functions: any thread.
#pragma once

#include <cstdint>

#include "ZTFixed.h"

namespace ZT::internal {

inline constexpr ZTFixed kMeshHalf = ZTDoubleToFixUp(256.0);  // 0x1000000
inline constexpr ZTFixed kMeshSpan = ZTDoubleToFixUp(512.0);  // 0x2000000

// ZTFixDiv(a, b) for a whole-number b (its 16 fraction bits 0). The long
// division then halves the divisor without loss and gives the truncated
// quotient, which one integer division finds: the conversions below run for
// every point of every mesh build, and a general division costs several
// times as much.
constexpr ZTFixed FixDivWhole(ZTFixed a, ZTFixed b) noexcept
{
    if (b == 0) return 0;
    const uint32_t magnitude = ZT::internal::FixAbs(a) / (ZT::internal::FixAbs(b) >> 16);
    return ZT::internal::FixNegateIf(magnitude, (a ^ b) < 0);
}

// ZTFixDiv(a, b), by the integer division when b is a whole number.
constexpr ZTFixed FixDivFast(ZTFixed a, ZTFixed b) noexcept
{
    return (b & 0xFFFF) == 0 ? FixDivWhole(a, b) : ZTFixDiv(a, b);
}

// X = 512 x (x / (w - 1)) - 256.
constexpr ZTFixed MeshXFromPixel(ZTFixed x, int w) noexcept
{
    return WrapSubFix(ZTFixMul(kMeshSpan, FixDivWhole(x, ZTIntToFix(w - 1))), kMeshHalf);
}

// Y = 256 - 512 x (y / (h - 1)).
constexpr ZTFixed MeshYFromPixel(ZTFixed y, int h) noexcept
{
    return WrapSubFix(kMeshHalf, ZTFixMul(kMeshSpan, FixDivWhole(y, ZTIntToFix(h - 1))));
}

// x = ((X + 256) / 512) x (w - 1).
constexpr ZTFixed PixelXFromMesh(ZTFixed X, int w) noexcept
{
    return ZTFixMul(FixDivWhole(WrapAddFix(X, kMeshHalf), kMeshSpan), ZTIntToFix(w - 1));
}

// y = (1 - (Y + 256) / 512) x (h - 1).
constexpr ZTFixed PixelYFromMesh(ZTFixed Y, int h) noexcept
{
    return ZTFixMul(WrapSubFix(ZTFIX_ONE, FixDivWhole(WrapAddFix(Y, kMeshHalf), kMeshSpan)), ZTIntToFix(h - 1));
}

}  // namespace ZT::internal
