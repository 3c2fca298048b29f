// Writes the WAV fuzz target's seed files into the folder named on the
// command line, one file each.
#include <utility>

#include "ZTFuzzFiles.h"
#include "WaveFuzzSeeds.h"

int main(int argc, char** argv)
{
    std::vector<std::vector<uint8_t>> files;
    for (auto& seed : wavefuzz::WrittenSeeds()) files.push_back(std::move(seed.file));
    return zttest::WriteSeedFiles(argc, argv, files, "the wave writer failed", ".wav");
}
