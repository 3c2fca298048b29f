// The whole-divisor and fast divisions of the pixel and mesh-unit
// conversions, against the halving long division.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "model/JTPCMeshSpace.h"

namespace {

TEST(MeshSpace, WholeDivisorDivisionIsTheLongDivision)
{
    // The conversions divide by whole numbers through one integer division;
    // it must give what the halving long division gives.
    std::mt19937 rng(5);
    for (int i = 0; i < 200000; ++i) {
        int32_t a = static_cast<int32_t>(rng());
        a >>= rng() % 31;
        const int32_t whole = static_cast<int32_t>(rng() % 65536) - 32768;
        const ZTFixed b = static_cast<ZTFixed>(static_cast<uint32_t>(whole) << 16);
        ASSERT_EQ(ZT::internal::FixDivWhole(a, b), ZTFixDiv(a, b)) << a << " / " << b;
        const ZTFixed any = static_cast<ZTFixed>(rng()) >> (rng() % 31);
        ASSERT_EQ(ZT::internal::FixDivFast(a, any), ZTFixDiv(a, any)) << a << " / " << any;
    }
    for (ZTFixed a : {0, 1, -1, INT32_MAX, INT32_MIN, INT32_MIN + 1}) {
        for (ZTFixed b : {0, 0x10000, -0x10000, 0x20000, 0x2000000, INT32_MIN, 0x7FFF0000}) {
            EXPECT_EQ(ZT::internal::FixDivWhole(a, b), ZTFixDiv(a, b)) << a << " / " << b;
        }
    }
}

}  // namespace
