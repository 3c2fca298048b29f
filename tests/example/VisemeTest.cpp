// The viseme track file's parser at and past every bound, and the visemes
// made from a sound's loudness per frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "HostVisemes.h"

namespace {

using jtphost::ParseVisemeText;
using jtphost::VisemeKey;

std::string Repeat(size_t n, const std::string& line)
{
    std::string out;
    for (size_t i = 0; i < n; ++i) out += line;
    return out;
}

TEST(VisemeFile, ReadsKeysCommentsBlankLinesAndCrLf)
{
    std::vector<VisemeKey> keys;
    const jtphost::Status s = ParseVisemeText("# a track\n\n0 0 0\r\n  120\t5   255\n120 6 7\n   # indented\n86400000 15 1",
                                              "t.txt", keys);
    ASSERT_TRUE(s.Ok()) << s.message;
    ASSERT_EQ(keys.size(), 4u);
    const VisemeKey expected[4] = {{0, 0, 0}, {120, 5, 255}, {120, 6, 7}, {86400000, 15, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(keys[i].time, expected[i].time) << i;
        EXPECT_EQ(keys[i].viseme, expected[i].viseme) << i;
        EXPECT_EQ(keys[i].weight, expected[i].weight) << i;
    }
}

TEST(VisemeFile, BoundsAndBadFieldsNameTheLine)
{
    const std::string line256 = "1 2 3" + std::string(251, ' ');  // 256 characters, trailing blanks
    const std::string line257 = line256 + " ";
    struct Case {
        const char* name;
        std::string text;
        const char* message;  // null: accepted
    };
    const std::vector<Case> cases = {
        {"line of 256", "0 0 0\n" + line256 + "\n", nullptr},
        {"line of 257", "0 0 0\n" + line257 + "\n", "f:2: line longer than 256 characters"},
        {"long comment", "#" + std::string(300, 'x') + "\n0 0 0\n", "f:1: line longer"},
        {"65535 keys", Repeat(65535, "7 1 1\n"), nullptr},
        {"65536 keys", Repeat(65536, "7 1 1\n"), "f:65536: more than 65535 keys"},
        {"time at the bound", "86400000 1 1\n", nullptr},
        {"time past the bound", "86400001 1 1\n", "f:1: time 86400001 is outside 0 to 86400000 ms"},
        {"time beyond 64 bits", "0 1 1\n1 1 1\n184467440737095516160 1 1\n", "f:3: time 1844674407370955161"},
        {"viseme 15", "0 15 1\n", nullptr},
        {"viseme 16", "0 16 1\n", "f:1: viseme 16 is outside 0 to 15"},
        {"weight 255", "0 1 255\n", nullptr},
        {"weight 256", "0 1 256\n", "f:1: weight 256 is outside 0 to 255"},
        {"negative", "0 1 -1\n", "f:1: weight '-1' is not a whole number"},
        {"plus sign", "+5 1 1\n", "f:1: time '+5' is not a whole number"},
        {"fraction", "0 1.5 1\n", "f:1: viseme '1.5' is not a whole number"},
        {"hexadecimal", "0x10 1 1\n", "f:1: time '0x10' is not a whole number"},
        {"word", "0 1 1\nten 1 1\n", "f:2: time 'ten' is not a whole number"},
        {"control byte", std::string("0 1 1\n5 1 1") + '\0' + "\n", "f:2: weight '1?' is not a whole number"},
        {"two fields", "0 1\n", "f:1: expected 'time_ms viseme weight', found 2 fields"},
        {"four fields", "0 1 1 1\n", "found 4 fields"},
        {"equal times", "10 1 1\n10 2 2\n", nullptr},
        {"falling times", "10 1 1\n20 2 2\n19 3 3\n", "f:3: time 19 is before the previous key's 20"},
        {"no keys", "# only\n\n", "f: no keys"},
        {"empty", "", "f: no keys"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<VisemeKey> keys = {{1, 2, 3}};
        const jtphost::Status s = ParseVisemeText(c.text, "f", keys);
        if (!c.message) {
            EXPECT_TRUE(s.Ok()) << s.message;
            continue;
        }
        EXPECT_EQ(s.code, jtphost::kExitBadInput);
        EXPECT_NE(s.message.find(c.message), std::string::npos) << s.message;
        // A refused file leaves the caller's keys as they were.
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].time, 1u);
    }
}

// n samples of a sine of `hz` at amplitude a (share of full scale) at rate.
std::vector<int16_t> Sine(size_t n, double hz, double a, uint32_t rate)
{
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(std::lround(a * 32767 * std::sin(2 * M_PI * hz * i / rate)));
    return s;
}

TEST(LoudnessVisemes, QuietRestsLoudVowelsOpenHissesNarrow)
{
    constexpr uint32_t kRate = 22050;
    // 10 frames at 30 fps: frames 0-2 silent, 3-5 a loud 200 Hz vowel-like
    // tone, 6-8 a loud 5 kHz hiss-like tone, 9 silent.
    std::vector<int16_t> s(kRate / 3, 0);
    const size_t frame = kRate / 30;  // 735 samples, exact at 30 fps
    const std::vector<int16_t> low = Sine(3 * frame, 200, 0.5, kRate), high = Sine(3 * frame, 5000, 0.5, kRate);
    std::copy(low.begin(), low.end(), s.begin() + 3 * frame);
    std::copy(high.begin(), high.end(), s.begin() + 6 * frame);
    const std::vector<VisemeKey> keys = jtphost::VisemesFromLoudness(s.data(), s.size(), kRate, 30, 10);
    ASSERT_EQ(keys.size(), 10u);
    for (uint32_t k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(keys[k].time, k * 1000 / 30);  // 0, 33, 66, 100, ...
        if (k < 3 || k == 9) {
            EXPECT_EQ(keys[k].viseme, jtphost::kVisemeRest);
            EXPECT_EQ(keys[k].weight, 0);
        } else {
            // RMS of a sine of amplitude 0.5 is 0.354, above the full-open level.
            EXPECT_EQ(keys[k].weight, 255);
            EXPECT_EQ(keys[k].viseme, k < 6 ? jtphost::kVisemeWideOpen : jtphost::kVisemeHiss);
        }
    }
}

TEST(LoudnessVisemes, WeightGrowsWithTheLevelBetweenQuietAndLoud)
{
    constexpr uint32_t kRate = 22050;
    // A 200 Hz sine of RMS 0.135 (amplitude 0.191): level (0.135 - 0.02) /
    // 0.23 = 0.5, weight 96 + 159 x 0.5 = 175.5, rounded 176 (within one for
    // the sine's sampled RMS).
    const std::vector<int16_t> s = Sine(kRate, 200, 0.135 * std::sqrt(2.0), kRate);
    const std::vector<VisemeKey> keys = jtphost::VisemesFromLoudness(s.data(), s.size(), kRate, 10, 10);
    ASSERT_EQ(keys.size(), 10u);
    for (const VisemeKey& k : keys) EXPECT_NEAR(k.weight, 176, 1);
}

TEST(LoudnessVisemes, KeysStayWithinTheTrackBoundForLongClips)
{
    // 70,000 frames: every second frame gets a key, 35,000 keys.
    std::vector<int16_t> s(70000, 0);
    const std::vector<VisemeKey> keys = jtphost::VisemesFromLoudness(s.data(), s.size(), 1000, 1000, 70000);
    ASSERT_EQ(keys.size(), 35000u);
    EXPECT_EQ(keys[1].time, 2u);
    EXPECT_EQ(keys.back().time, 69998u);
    // Frames past the samples' end read as silence, not past the buffer.
    const std::vector<VisemeKey> past = jtphost::VisemesFromLoudness(s.data(), 100, 1000, 1000, 200);
    ASSERT_EQ(past.size(), 200u);
    EXPECT_EQ(past.back().weight, 0);
}

}  // namespace
