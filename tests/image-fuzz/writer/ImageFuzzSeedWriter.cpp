// Writes the image fuzz targets' seeds into the folder named on the command
// line: one sub-folder per target (ImageFuzzTargets.h), one file per seed.
#include <sys/stat.h>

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
    for (const imagefuzz::Target& target : imagefuzz::kTargets) {
        const std::string folder = std::string(argv[1]) + "/" + target.name;
        mkdir(folder.c_str(), 0755);
        int n = 0;
        for (const auto& seed : imagefuzz::WrittenSeeds(target.name)) {
            std::ofstream out(folder + "/seed-" + std::to_string(n++), std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
            if (!out) return 1;
        }
        if (n == 0) return 1;
    }
    return 0;
}
