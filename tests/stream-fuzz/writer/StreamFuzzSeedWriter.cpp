// Writes the fuzz target's seed documents into the folder named on the
// command line, one file each.
#include "ZTFuzzFiles.h"
#include "StreamFuzzTarget.h"

int main(int argc, char** argv)
{
    return zttest::WriteSeedFiles(argc, argv, streamfuzz::WrittenSeeds(), "the document writer failed");
}
