// What the example host's text-input fuzz target, its replay test and its
// seed tool share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace hostfuzz {

// The input's first byte picks what the rest is.
inline constexpr uint8_t kPointsText = 0;  // the text of a points file ("x0,y0,...,x3,y3")
inline constexpr uint8_t kVisemeText = 1;  // the text of a viseme track file
inline constexpr uint8_t kArguments = 2;   // command-line arguments, each ended by a NUL

// Seeds: the points the example's picture tool writes for the synthetic
// face, viseme tracks made by the loudness rule and written in the track
// file's layout (with comments, blank lines and CR line ends), and command
// lines that name them.
std::vector<std::vector<uint8_t>> WrittenSeeds();

}  // namespace hostfuzz
