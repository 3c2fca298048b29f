// What the image fuzz targets, their replay test and their seed writer
// share. Four targets, one per road bytes from outside take into the image
// library:
//   image   image files by format code through the load-from-memory and
//           load-from-file calls (MagickCore's readers). The first byte picks
//           the code (bits 0-2, 7 read as 0; 0 recognises the bytes), the road
//           (bit 3: a file) and the record loaded over (bit 4: BGR, else
//           BGRA); the rest is the file.
//   hdr     Radiance RGBE files (our reader) from memory and from a C file,
//           which must agree; the whole input is the file.
//   zoom-bmp  the zoom kit's BMP reader and its BMP resize; the whole input
//           is the file.
//   bridge  the bitmap bridges' loaders (memory, stream, file, file section)
//           over MagickCore. The first byte picks the road (bits 0-1), alpha
//           (bit 2) and premultiplied (bit 3); the rest is the file.
// A target aborts when a loader breaks a promise the library makes (a failed
// load changed the record, a loaded record is malformed, what was loaded does
// not save and load back); the sanitizers catch the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace imagefuzz {

int FuzzImageFiles(const uint8_t* data, size_t size);
int FuzzHdr(const uint8_t* data, size_t size);
int FuzzZoomBmp(const uint8_t* data, size_t size);
int FuzzBridges(const uint8_t* data, size_t size);

struct Target {
    const char* name;  // also the folder of its seeds and kept inputs
    int (*run)(const uint8_t* data, size_t size);
};
inline constexpr Target kTargets[] = {
    {"image", &FuzzImageFiles},
    {"hdr", &FuzzHdr},
    {"zoom-bmp", &FuzzZoomBmp},
    {"bridge", &FuzzBridges},
};

// Inputs written by the library's own writers for the named target, each
// with its selector byte where the target takes one: ZTImageSaveToMemory per
// format code, the HDR writer, the zoom kit's BMP writer.
std::vector<std::vector<uint8_t>> WrittenSeeds(const std::string& target);

// Whether a seed of the target loads (a seed that does not would only teach
// the fuzzer its first bytes).
bool SeedLoads(const std::string& target, const std::vector<uint8_t>& seed);

// The folder the targets and their seed writer put files in: one per
// process, removed with everything in it when the process ends.
const std::string& TargetFolder();

// The MagickCore limits the targets run under: tighter than the library's
// own, so that each input stays quick; set once per process.
void UseFuzzLimits();

}  // namespace imagefuzz
