// Seeds of the WAV fuzz target, shared by its replay test and its seed tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wavefuzz {

struct Seed {
    std::string name;
    std::vector<uint8_t> file;
};

// Files CZTWave::Save writes (8 and 16 bits, mono and stereo, several rates,
// an odd data length, the wider widths), the same files with their chunks
// laid out as other writers do (chunks before and between, an odd chunk with
// its pad, a longer "fmt ", the data first, sizes past the end), and the
// hand-made header cases. Empty when Save fails.
std::vector<Seed> WrittenSeeds();

}  // namespace wavefuzz
