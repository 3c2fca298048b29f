// libFuzzer entry over every image loader; the replay of a fixed corpus runs
// in the image tests (tests/image/ImageFuzzTest.cpp). Built as
// image_loaders_fuzzer with a compiler that has libFuzzer.
#include <cstddef>
#include <cstdint>

#include "ImageFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return zttest::FuzzImageLoaders(data, size); }
