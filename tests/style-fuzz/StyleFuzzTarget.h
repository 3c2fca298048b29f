// What the fitting-settings fuzz target, its replay test and its seed tool
// share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/JTPCControlPoint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace stylefuzz {

// The input after its selector byte: what a host sets on a character before
// its fitting (the style strength and the side rotations as the player
// takes them, and the mesh style's parts), overlaid on the built-in style
// from its first byte.
struct Settings {
    int32_t strength;
    int32_t sideRotationA;
    int32_t sideRotationB;
    float depth[kJTPCFaceVertexCount];
    _JTPCMeshStyleList list1;
    _JTPCMeshStyleList list2;
    _JTPCMeshStyleProfile profile;
};

// The selector's bits: which picture, and the record fitted.
inline constexpr uint8_t kSmallPicture = 0x01;   // the face drawn 40 x 34, else 240 x 200
inline constexpr uint8_t kRollCorrection = 0x02;
inline constexpr uint8_t kFittedRecord = 0x04;   // the record of an earlier fit, else the eyes and mouth corners

// Settings as the player starts a character with: the built-in face model's
// style, strength 0 (a scale of 1) and no side rotation.
Settings BuiltInSettings();

// Seeds: the built-in settings and variations of them (other strengths and
// rotations, empty lists, the lash profile on), on both pictures and both
// records.
std::vector<std::vector<uint8_t>> WrittenSeeds();

}  // namespace stylefuzz
