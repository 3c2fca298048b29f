// What the control-point fuzz target, its replay test and its seed tool
// share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct _ZTImage;
struct _JTPCControlPoint;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace pointsfuzz {

// The input's first byte: which picture, and the fitting's switches.
inline constexpr uint8_t kSmallPicture = 0x01;   // the face drawn 40 x 34, else 240 x 200
inline constexpr uint8_t kRollCorrection = 0x02;
inline constexpr uint8_t kCloseInnerLips = 0x04;
inline constexpr uint8_t kRefit = 0x08;          // the returned record fitted again, as a host keeps it

// The synthetic face drawn as a picture of the given size (the large one
// and the small one of the selector), kept for the process's life.
_ZTImage* FacePicture(int width, int height);

// Fits the record to the picture on a fresh area; whether it fitted.
bool Fit(_JTPCControlPoint* record, _ZTImage* picture);

// Seeds from the synthetic face's points, selector byte in front: sparse
// records of every type (eyes and mouth corners, the 23 and 51 given
// points), the type-3 record a fit returns, on both pictures and with the
// switches.
std::vector<std::vector<uint8_t>> WrittenSeeds();

}  // namespace pointsfuzz
