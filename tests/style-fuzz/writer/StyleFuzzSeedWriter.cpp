// Writes the fitting-settings fuzz target's seeds into the folder named on the
// command line, one file each.
#include "ZTFuzzFiles.h"
#include "StyleFuzzTarget.h"

int main(int argc, char** argv) { return zttest::WriteSeedFiles(argc, argv, stylefuzz::WrittenSeeds(), "no seeds"); }
