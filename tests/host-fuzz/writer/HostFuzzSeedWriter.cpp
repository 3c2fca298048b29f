// Writes the seeds of the example host's text-input fuzz target into the
// folder named on the command line, one file each.
#include "ZTFuzzFiles.h"
#include "HostFuzzTarget.h"

int main(int argc, char** argv) { return zttest::WriteSeedFiles(argc, argv, hostfuzz::WrittenSeeds(), "no seeds"); }
