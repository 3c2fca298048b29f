// libFuzzer entry over every image loader; the replay of a fixed corpus runs
// in the image tests (tests/image/ImageFuzzTest.cpp). Built by the test
// command's libFuzzer run (clang -fsanitize=fuzzer,address) with the image
// tests' include folders and libraries.
#include <cstddef>
#include <cstdint>

#include "../image/ImageFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return zttest::FuzzImageLoaders(data, size); }
