// Writes the WAV fuzz target's seed files into the folder named on the
// command line, one file each.
#include <cstdio>
#include <fstream>
#include <string>

#include "WaveFuzzSeeds.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const auto seeds = wavefuzz::WrittenSeeds();
    if (seeds.empty()) {
        std::fprintf(stderr, "%s: the wave writer failed\n", argv[0]);
        return 1;
    }
    int n = 0;
    for (const auto& seed : seeds) {
        std::ofstream out(std::string(argv[1]) + "/seed-" + std::to_string(n++) + ".wav", std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.file.data()), static_cast<std::streamsize>(seed.file.size()));
        if (!out) return 1;
    }
    return 0;
}
