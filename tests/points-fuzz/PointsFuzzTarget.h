// What the control-point fuzz target, its replay test and its seed tool
// share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace pointsfuzz {

// The input's first byte: which picture, and the fitting's switches.
inline constexpr uint8_t kSmallPicture = 0x01;   // the face drawn 40 x 34, else 240 x 200
inline constexpr uint8_t kRollCorrection = 0x02;
inline constexpr uint8_t kCloseInnerLips = 0x04;
inline constexpr uint8_t kRefit = 0x08;          // the returned record fitted again, as a host keeps it

// Seeds from the synthetic face's points, selector byte in front: sparse
// records of every type (eyes and mouth corners, the 23 and 51 given
// points), the type-3 record a fit returns, on both pictures and with the
// switches.
std::vector<std::vector<uint8_t>> WrittenSeeds();

}  // namespace pointsfuzz
