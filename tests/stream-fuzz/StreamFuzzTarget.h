// What the fuzz target, its replay test and its seed writer share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ZTBase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace streamfuzz {

// The factories the target loads with.
void RegisterFactories();
// A new geometry of the target's own class ("CFuzzGeometry"), registered
// with the rest.
ZT::Result MakeGeometry(ZT::CPointer<ZT::CBase>& out);
// Documents written by the stream's own writer, each with its selector
// byte in front: every class, a thumbnail and extended information.
std::vector<std::vector<uint8_t>> WrittenSeeds();

}  // namespace streamfuzz
