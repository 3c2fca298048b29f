// Writes the fuzz target's seed documents into the folder named on the
// command line, one file each.
#include <cstdio>
#include <fstream>
#include <string>

#include "StreamFuzzTarget.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    int n = 0;
    for (const auto& seed : streamfuzz::WrittenSeeds()) {
        std::ofstream out(std::string(argv[1]) + "/seed-" + std::to_string(n++), std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    }
    return 0;
}
