// Writes one image fuzz target's seeds (ImageFuzzTargets.h) into the folder
// named on the command line, one file each. Built once per target, the
// target's name given at build time as ZT_IMAGE_FUZZ_TARGET.
#include "ZTFuzzFiles.h"
#include "ImageFuzzTargets.h"

int main(int argc, char** argv)
{
    return zttest::WriteSeedFiles(argc, argv, imagefuzz::WrittenSeeds(ZT_IMAGE_FUZZ_TARGET),
                                  "the image writers failed");
}
