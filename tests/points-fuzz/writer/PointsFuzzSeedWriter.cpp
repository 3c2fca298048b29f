// Writes the control-point fuzz target's seeds into the folder named on the
// command line, one file each.
#include "ZTFuzzFiles.h"
#include "PointsFuzzTarget.h"

int main(int argc, char** argv)
{
    return zttest::WriteSeedFiles(argc, argv, pointsfuzz::WrittenSeeds(), "the synthetic face did not fit");
}
