// Replays the fitting-settings fuzz target in every build (under the
// sanitizers in theirs): the seeds, the strength and rotations set to the
// extremes a host can pass, every depth factor and profile value set to
// values from outside (huge, negative, not a number), list counts and
// indices past their bounds, and the kept inputs of the corpus folder
// beside this file (inputs the fuzzer found stay there once mended).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ZTFuzzReplay.h"
#include "StyleFuzzTarget.h"
#include "ZTFitFuzzKit.h"

namespace {

using stylefuzz::Settings;

void Replay(const std::vector<uint8_t>& bytes) { zttest::ReplayExact(LLVMFuzzerTestOneInput, bytes); }

std::vector<uint8_t> Input(uint8_t selector, const Settings& s)
{
    std::vector<uint8_t> out(1 + sizeof s);
    out[0] = selector;
    std::memcpy(out.data() + 1, &s, sizeof s);
    return out;
}

TEST(StyleFuzzReplay, SeedsAndTheirTruncations)
{
    const auto seeds = stylefuzz::WrittenSeeds();
    ASSERT_GT(seeds.size(), 4u);
    for (const auto& seed : seeds) {
        Replay(seed);
        for (size_t k = 0; k <= seed.size() && k <= 64; k += 4) Replay(std::vector<uint8_t>(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(k)));
    }
}

TEST(StyleFuzzReplay, ValuesFromOutside)
{
    const float floats[] = {1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -32768.0f, 32767.0f};
    const int32_t ints[] = {INT32_MIN, INT32_MAX, -1, 1 << 24};
    for (uint8_t selector : {uint8_t{0}, stylefuzz::kFittedRecord, stylefuzz::kRollCorrection}) {
        for (int32_t v : ints) {
            for (int field = 0; field < 3; ++field) {
                Settings s = stylefuzz::BuiltInSettings();
                (field == 0 ? s.strength : field == 1 ? s.sideRotationA : s.sideRotationB) = v;
                Replay(Input(selector, s));
            }
        }
        for (float f : floats) {
            Settings s = stylefuzz::BuiltInSettings();
            for (float& d : s.depth) d = f;
            s.profile.on = 1;
            for (float& p : s.profile.values) p = f;
            for (float& p : s.list1.values) p = f;
            Replay(Input(selector, s));
        }
        for (uint16_t count : {uint16_t{316}, uint16_t{162}, uint16_t{0xFFFF}}) {
            Settings s = stylefuzz::BuiltInSettings();
            s.list1.count = count;
            Replay(Input(selector, s));
            s = stylefuzz::BuiltInSettings();
            s.list2.count = count;
            Replay(Input(selector, s));
        }
        Settings s = stylefuzz::BuiltInSettings();
        s.list1.indices[0] = 315;
        Replay(Input(selector, s));
    }
}

// A seed the style check refuses or that does not fit would only teach the
// fuzzer the checks.
TEST(StyleFuzzReplay, EverySeedIsTakenAndFits)
{
    for (const auto& seed : stylefuzz::WrittenSeeds()) {
        Settings s = stylefuzz::BuiltInSettings();
        std::memcpy(&s, seed.data() + 1, std::min(seed.size() - 1, sizeof s));
        const bool small = (seed[0] & stylefuzz::kSmallPicture) != 0;
        const int w = small ? 40 : 240, h = small ? 34 : 200;
        _JTPCWorkingArea* area = fitfuzz::FreshArea(0);
        ASSERT_NE(area, nullptr);
        const _JTPCMeshStyle style{s.depth, &s.list1, &s.list2, &s.profile};
        ASSERT_EQ(ZT::internal::JTPCApplyMeshStyle(area, &style), 0);
        _JTPCControlPoint record =
            fitfuzz::FaceRecord(zttest::MakeSyntheticFace(JTPCGetBuiltInFaceModel(), w, h), 0);
        EXPECT_EQ(JTPCDetect(area, &record, fitfuzz::FacePicture(w, h)), 0) << int(seed[0]);
    }
}

TEST(StyleFuzzReplay, KeptCorpus) { zttest::ReplayKeptCorpus(LLVMFuzzerTestOneInput, "tests/style-fuzz/corpus"); }

}  // namespace
