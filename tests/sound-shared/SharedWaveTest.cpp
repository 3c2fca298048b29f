// A host builds, converts, saves and loads a wave through the shared library
// only; a symbol the library does not export fails the link.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "ZTWave.h"

namespace {

TEST(SharedWave, HostUsesTheExportedClass)
{
    CZTWave wave;
    ASSERT_EQ(wave.SetFormatFlag(0x4), 1);  // 11,025 Hz 16-bit mono
    ASSERT_EQ(wave.Allocate(8), 1);
    wave.SetDataLength(8);
    for (uint32_t i = 0; i < 4; ++i) ASSERT_EQ(wave.SetSample(i, static_cast<int16_t>(100 * (i + 1)), 0), 1);

    std::unique_ptr<CZTWave> doubled(wave.ConvertByFlag(0x40));
    ASSERT_NE(doubled, nullptr);
    EXPECT_EQ(doubled->GetDataLength(), 16u);
    // Frame 2i is frame i, 2i + 1 the mean of i and i + 1.
    EXPECT_EQ(doubled->GetSample(2).first, 200);
    EXPECT_EQ(doubled->GetSample(3).first, 250);

    char dir[] = "/tmp/ztsharedXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/host.wav";
    const std::wstring wpath(path.begin(), path.end());
    EXPECT_EQ(doubled->Save(wpath.c_str()), 1);
    CZTWave loaded;
    EXPECT_EQ(loaded.Load(wpath.c_str()), 1);
    EXPECT_EQ(loaded.GetFormatFlag(), 0x40u);
    EXPECT_EQ(loaded.GetSample(3).first, 250);
    WAVEFORMATEX copy{};
    CopyWaveFormatEx(loaded.GetFormat(), &copy);
    EXPECT_EQ(copy.cbSize, 18);
    unlink(path.c_str());
    rmdir(dir);
}

}  // namespace
