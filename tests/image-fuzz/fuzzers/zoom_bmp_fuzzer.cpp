// libFuzzer entry of one image fuzz target (see ImageFuzzTargets.h).
#include "ImageFuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return imagefuzz::FuzzZoomBmp(data, size); }
