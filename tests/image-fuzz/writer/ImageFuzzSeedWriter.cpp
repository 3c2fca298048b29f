// Writes one image fuzz target's seeds (ImageFuzzTargets.h) into the folder
// named on the command line, one file each. Built once per target, the
// target's name given at build time as ZT_IMAGE_FUZZ_TARGET.
#include <cstdio>
#include <fstream>
#include <string>

#include "ImageFuzzTargets.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    int n = 0;
    for (const auto& seed : imagefuzz::WrittenSeeds(ZT_IMAGE_FUZZ_TARGET)) {
        std::ofstream out(std::string(argv[1]) + "/seed-" + std::to_string(n++), std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
        if (!out) return 1;
    }
    return n > 0 ? 0 : 1;
}
