// What the replay tests of the fuzz harnesses share: running a target on
// an input as libFuzzer would, and running it on every kept input of its
// corpus folder.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ZTFuzzFiles.h"

namespace zttest {

// A fuzz target's entry, as libFuzzer calls it.
using FuzzEntry = int (*)(const uint8_t* data, size_t size);

inline void ReplayExact(FuzzEntry run, const std::vector<uint8_t>& bytes)
{
    // A copy of exactly the input's size, so a read past it is caught.
    std::vector<uint8_t> exact(bytes);
    run(exact.empty() ? nullptr : exact.data(), exact.size());
}

// Every kept input of a corpus folder below the source tree, each named in
// a failure; a folder with no input fails the test.
inline void ReplayKeptCorpus(FuzzEntry run, const std::string& relative)
{
    const std::vector<FuzzFile> kept = ReadKeptCorpus(relative);
    ASSERT_FALSE(kept.empty()) << "no kept inputs in " << relative;
    for (const FuzzFile& file : kept) {
        SCOPED_TRACE(file.name);
        ReplayExact(run, file.bytes);
    }
}

}  // namespace zttest
