// WAV files: round trips with the exact bytes written, files SoX writes,
// hand-made files of every header and chunk case, cancelling, a full
// device and paths that do not fit.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "WaveTestSupport.h"
#include "ZTTestWav.h"
#include "ZTPlatformFS.h"
#include "ZTProgress.h"
#include "ZTWave.h"

using namespace wavetest;

namespace {

// Gives each test a temporary folder of its own, so fixed names such as "ours.wav" in one test
// can't meet those of another.
class WaveFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the folder's final name over the six X's, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/ztwaveXXXXXX";
        // If this fails, the test body is skipped but TearDown still runs. m_dir is then empty,
        // opendir fails on it and nothing is removed.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        // unlink removes files but not folders, and rmdir needs an empty folder. A test that made
        // a subfolder would therefore leave both behind.
        if (DIR* d = opendir(m_dir.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..") unlink((m_dir + "/" + name).c_str());
            }
            closedir(d);
        }
        rmdir(m_dir.c_str());
    }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    // CZTWave takes wide paths, while the C and stream calls in these tests take the narrow form
    // from Path.
    std::wstring WPath(const std::string& name) const { return ZT::platform::Utf8ToWide(Path(name)); }

    std::string m_dir;
};

std::vector<uint8_t> ReadFile(const std::string& path)
{
    // A file that can't be opened gives an empty vector, not an error, so callers see a mismatch
    // in their comparison.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Opening truncates, so a test can write one name over and over, as HandMadeFiles does,
    // without bytes of a longer earlier file staying at the end.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The header this system writes, worked out field by field.
std::vector<uint8_t> ExpectedFile(const WAVEFORMATEX& f, const std::vector<uint8_t>& data)
{
    // RIFF chunks start at even offsets, so odd data gets one zero byte after it. The RIFF size
    // counts that byte and the data size doesn't: for 101 bytes of data they are 36 + 101 + 1 =
    // 138 and 101, in a file of 146 bytes.
    const uint32_t pad = data.size() & 1;
    std::vector<uint8_t> out;
    PutId(out, "RIFF");
    Put32(out, static_cast<uint32_t>(36 + data.size() + pad));
    PutId(out, "WAVE");
    PutId(out, "fmt ");
    Put32(out, 16);
    // The format chunk has the first 16 bytes of the structure, without cbSize. That makes the
    // header 12 + 8 + 16 + 8 = 44 bytes.
    const std::vector<uint8_t> fmt =
        Fmt(f.wFormatTag, f.nChannels, f.nSamplesPerSec, f.nAvgBytesPerSec, f.nBlockAlign, f.wBitsPerSample);
    out.insert(out.end(), fmt.begin(), fmt.end());
    PutId(out, "data");
    Put32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (pad) out.push_back(0);
    return out;
}

// Counts the entries of the process's descriptor folder on Linux. The total includes "." and "..",
// and the descriptor opendir itself uses, so it means something only when compared with another
// call's total.
int OpenDescriptors()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

TEST_F(WaveFileTest, RoundTripsWriteTheExactLayout)
{
    struct Case {
        const char* name;
        WAVEFORMATEX format;
        size_t bytes;
    };
    // Two cases have odd data and so need the pad byte: 3 * 333 = 999 bytes of 24-bit mono, and
    // the 101 bytes of 8-bit mono.
    const Case cases[] = {
        {"8-bit mono", Pcm(11025, 8, 1), 1000},
        {"16-bit stereo 44.1 kHz", Pcm(44100, 16, 2), 4000},
        {"24-bit mono", Pcm(48000, 24, 1), 3 * 333},
        {"32-bit stereo", Pcm(32000, 32, 2), 8 * 250},
        {"odd 8-bit", Pcm(8000, 8, 1), 101},
    };
    uint32_t seed = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> data = Noise(c.bytes, seed++);
        CZTWave wave;
        Fill(wave, c.format, data);
        const std::wstring path = WPath(std::string(c.name) + ".wav");
        ASSERT_EQ(wave.Save(path.c_str()), 1);
        // A successful Save stores the path in the wave, as Load does below.
        EXPECT_EQ(std::wstring(wave.m_szPath), path);
        const std::vector<uint8_t> file = ReadFile(ZT::platform::WideToUtf8(path));
        EXPECT_EQ(file.size(), 44 + c.bytes + (c.bytes & 1));
        EXPECT_EQ(file, ExpectedFile(c.format, data));

        CZTWave back;
        ASSERT_EQ(back.Load(path.c_str()), 1);
        // Just 16 bytes are compared because cbSize isn't in the file, so the loaded value has
        // nothing there to match.
        EXPECT_EQ(std::memcmp(back.GetFormat(), &c.format, 16), 0);
        EXPECT_EQ(Bytes(back), data);
        EXPECT_EQ(std::wstring(back.m_szPath), path);
        EXPECT_EQ(back.ProbeFile(path.c_str()), 1);
        // The duration is whole milliseconds, rounded down: 1000 frames at 11,025 Hz last 90.7 ms
        // and give 90.
        EXPECT_EQ(back.GetFileDuration(path.c_str()),
                  static_cast<int>(c.bytes / c.format.nBlockAlign * 1000 / c.format.nSamplesPerSec));

        // With no path, the wave's own.
        CZTWave again;
        CopyWavePath(again.m_szPath, path.c_str());
        ASSERT_EQ(again.Load(nullptr), 1);
        EXPECT_EQ(std::wstring(again.m_szPath), path);
        EXPECT_EQ(Bytes(again), data);
    }
}

// Runs SoX through the shell with its messages discarded, so the exit status is the only sign of
// trouble. A machine without SoX gives a non-zero status and fails the calling test.
int RunSox(const std::string& args)
{
    return std::system(("sox " + args + " 2>/dev/null").c_str());
}

TEST_F(WaveFileTest, SoxFilesLoadAndSaveByteForByte)
{
    struct Case {
        const char* name;
        const char* args;
        uint32_t rate;
        uint16_t bits, channels;
    };
    // Options before -n describe the empty input that synth fills, and those after it describe the
    // output file.
    const Case cases[] = {
        {"16-bit stereo", "-r 44100 -c 2 -n -b 16 -e signed-integer", 44100, 16, 2},
        {"16-bit mono", "-r 22050 -c 1 -n -b 16 -e signed-integer", 22050, 16, 1},
        {"8-bit mono odd", "-r 8000 -c 1 -n -b 8 -e unsigned-integer", 8000, 8, 1},
        {"8-bit stereo", "-r 11025 -c 2 -n -b 8 -e unsigned-integer", 11025, 8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sox = Path("sox.wav");
        // 101 samples, so the 8-bit mono data is odd and padded.
        ASSERT_EQ(RunSox(std::string(c.args) + " " + sox + " synth 101s sine 440 gain -3"), 0);
        CZTWave wave;
        ASSERT_EQ(wave.Load(ZT::platform::Utf8ToWide(sox).c_str()), 1);
        const WAVEFORMATEX* f = wave.GetFormat();
        EXPECT_EQ(f->nSamplesPerSec, c.rate);
        EXPECT_EQ(f->wBitsPerSample, c.bits);
        EXPECT_EQ(f->nChannels, c.channels);
        // 101 frames of 16-bit stereo are 404 bytes, and 101 of 8-bit mono are 101. The pad byte
        // isn't counted.
        EXPECT_EQ(wave.GetDataLength(), 101u * c.channels * c.bits / 8);
        const std::wstring ours = WPath("ours.wav");
        ASSERT_EQ(wave.Save(ours.c_str()), 1);
        // Equality with SoX's own file checks the header fields and the pad byte against a second
        // writer, not just against ExpectedFile.
        EXPECT_EQ(ReadFile(ZT::platform::WideToUtf8(ours)), ReadFile(sox));
    }
    // Load answers 2 for these files, apart from 0 for failure and 1 for success. The width alone
    // isn't the reason, since the round trip test loads this system's own 24-bit and 32-bit files
    // with 1.
    for (const char* bits : {"24", "32"}) {
        SCOPED_TRACE(bits);
        const std::string sox = Path(std::string("wide") + bits + ".wav");
        ASSERT_EQ(RunSox(std::string("-r 44100 -c 1 -n -b ") + bits + " -e signed-integer " + sox +
                         " synth 101s sine 440"),
                  0);
        CZTWave wave;
        EXPECT_EQ(wave.Load(ZT::platform::Utf8ToWide(sox).c_str()), 2);
        EXPECT_EQ(wave.ProbeFile(ZT::platform::Utf8ToWide(sox).c_str()), 2);
        EXPECT_EQ(wave.GetFileDuration(ZT::platform::Utf8ToWide(sox).c_str()), 0);
    }
}

TEST_F(WaveFileTest, HandMadeFiles)
{
    const std::vector<uint8_t> pcm = Fmt(1, 1, 22050, 44100, 2, 16);
    const std::vector<uint8_t> data = HandMadeData();
    // The wave starts with a different rate, data and path from the files' so that both a full
    // replacement and an untouched wave can be told apart.
    const std::vector<uint8_t> before = Le16({1, 2, 3});
    for (const HandMadeWav& c : HandMadeWavs()) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("hand.wav");
        WriteFile(path, c.file);
        const std::wstring wpath = ZT::platform::Utf8ToWide(path);
        CZTWave wave;
        Fill(wave, Pcm(8000, 16, 1), before);
        CopyWavePath(wave.m_szPath, L"before.wav");
        EXPECT_EQ(wave.Load(wpath.c_str()), c.load);
        EXPECT_EQ(wave.ProbeFile(wpath.c_str()), c.probe);
        EXPECT_EQ(wave.GetFileDuration(wpath.c_str()), c.duration);
        // For any result but 1, Load has to leave the data, format and path alone, whatever it had
        // read before it gave up.
        if (c.load == 1) {
            EXPECT_EQ(std::memcmp(wave.GetFormat(), pcm.data(), 16), 0);
            EXPECT_EQ(Bytes(wave), data);
            EXPECT_EQ(std::wstring(wave.m_szPath), wpath);
        } else {
            EXPECT_EQ(Bytes(wave), before);
            EXPECT_EQ(wave.GetFormat()->nSamplesPerSec, 8000u);
            EXPECT_EQ(std::wstring(wave.m_szPath), L"before.wav");
        }
    }
    CZTWave wave;
    const std::wstring missing = WPath("missing.wav");
    EXPECT_EQ(wave.Load(missing.c_str()), 0);
    EXPECT_EQ(wave.ProbeFile(missing.c_str()), 0);
    // On Linux a folder can be opened for reading and fails only when read, so this takes another
    // route than the missing file.
    EXPECT_EQ(wave.Load(ZT::platform::Utf8ToWide(m_dir).c_str()), 0);  // a folder
}

TEST_F(WaveFileTest, LoadConvertsToAFormatBit)
{
    CZTWave wave;
    // A tenth of a second: 44,100 * 4 / 10 = 17,640 bytes, or 4,410 stereo frames.
    Fill(wave, Pcm(44100, 16, 2), Noise(44100 * 4 / 10, 9));
    const std::wstring path = WPath("stereo.wav");
    ASSERT_EQ(wave.Save(path.c_str()), 1);
    CZTWave loaded;
    // 0x40 is 22,050 Hz 16-bit mono, hence the 44,100 bytes per second below.
    ASSERT_EQ(loaded.Load(path.c_str(), 0x40), 1);
    EXPECT_EQ(loaded.GetFormatFlag(), 0x40u);
    EXPECT_EQ(loaded.GetFormat()->nAvgBytesPerSec, 44100u);
    // The caller owns the wave a conversion returns. It serves as the reference: converting during
    // Load or Save has to give the same bytes as converting in memory.
    std::unique_ptr<CZTWave> expected(wave.ConvertByFlag(0x40));
    EXPECT_EQ(Bytes(loaded), Bytes(*expected));

    // A bit that names no format fails the load and leaves the wave as it was.
    CZTWave kept;
    Fill(kept, Pcm(8000, 8, 1), {1, 2, 3});
    // 0x3 has two bits set, and a flag has to be exactly one. The file itself is good, so the
    // failure comes from the conversion.
    EXPECT_EQ(kept.Load(path.c_str(), 0x3), 0);
    EXPECT_EQ(Bytes(kept), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(kept.GetFormat()->nSamplesPerSec, 8000u);

    // Saving converted writes the conversion.
    const std::wstring mono = WPath("mono.wav");
    ASSERT_EQ(wave.Save(mono.c_str(), 0x40), 1);
    EXPECT_EQ(ReadFile(ZT::platform::WideToUtf8(mono)), ExpectedFile(*expected->GetFormat(), Bytes(*expected)));

    // Into pooled memory.
    CZTWave pooled(1);
    ASSERT_EQ(pooled.Load(path.c_str()), 1);
    EXPECT_GT(pooled.m_hMMF, 0x10000u);
    EXPECT_EQ(Bytes(pooled), Bytes(wave));
}

// Records the percentages it gets and asks to cancel at one chosen query. Queries count from 1, so
// 1 cancels at the first and 0 doesn't cancel.
class CCancelAt : public ZT::CProgress {
public:
    explicit CCancelAt(int query) : m_nCancelAt(query) {}
    void SetPercent(float percent) override { percents.push_back(percent); }
    ZT::Result QueryCancel() override { return ZT::Result(++queries == m_nCancelAt ? 1 : 0); }
    std::vector<float> percents;
    int queries = 0;

private:
    int m_nCancelAt;
};

TEST_F(WaveFileTest, ProgressAndCancel)
{
    CZTWave wave;
    Fill(wave, Pcm(22050, 16, 1), Noise(20000, 4));
    const std::wstring path = WPath("long.wav");
    CCancelAt saveProgress(0);
    ASSERT_EQ(wave.Save(path.c_str(), 0, &saveProgress), 1);
    // Save reports whole percents, cut down: 8192 of 20000 bytes is 40.96 and gives 40. Load,
    // below, reports the fractions.
    EXPECT_EQ(saveProgress.percents, (std::vector<float>{0, 40, 81, 100}));  // 8,192-byte pieces
    // Save doesn't ask about cancelling, so a started save can't be stopped through this object.
    EXPECT_EQ(saveProgress.queries, 0);

    CCancelAt never(0);
    CZTWave loaded;
    ASSERT_EQ(loaded.Load(path.c_str(), 0, 0xFFFFFFFF, &never), 1);
    EXPECT_EQ(never.percents, (std::vector<float>{0, 40.96f, 81.92f, 100}));
    // 20000 bytes make three pieces, 8192 + 8192 + 3616, with one query for each.
    EXPECT_EQ(never.queries, 3);

    const int descriptors = OpenDescriptors();
    CCancelAt first(1);
    // The wave still holds the data of the load above. Unlike a failed conversion, a cancelled
    // load empties it, path included.
    EXPECT_EQ(loaded.Load(path.c_str(), 0, 0xFFFFFFFF, &first), 0);
    EXPECT_EQ(first.queries, 1);
    EXPECT_EQ(loaded.GetDataLength(), 0u);
    EXPECT_EQ(loaded.m_pWaveData, nullptr);
    EXPECT_EQ(loaded.m_szPath[0], L'\0');
    // The cancelled load must also close its file, or the count would be one higher.
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(WaveFileTest, SaveFailsWhenAnyWriteFails)
{
    CZTWave wave;
    Fill(wave, Pcm(22050, 16, 1), Noise(20000, 4));
    // This Linux device opens normally but refuses written data for lack of space. Buffered output
    // may show that error only when it is flushed or closed, so Save has to check more than the
    // open.
    EXPECT_EQ(wave.Save(L"/dev/full"), 0);
    EXPECT_EQ(wave.Save(WPath("no/such/folder.wav").c_str()), 0);
    CZTWave empty;
    EXPECT_EQ(empty.Save(WPath("empty.wav").c_str()), 0);
    // A wave with nothing to save must be refused before the file is created, or an empty file
    // would stay behind.
    EXPECT_NE(access(Path("empty.wav").c_str(), F_OK), 0);
    CZTWave noPath;
    Fill(noPath, Pcm(22050, 16, 1), {1, 2});
    // With no argument Save falls back on the wave's own path, which is empty here.
    EXPECT_EQ(noPath.Save(nullptr), 0);
}

TEST_F(WaveFileTest, PathsThatDoNotFitAreRefused)
{
    const std::string dir = m_dir + "/";
    // The limit is on the whole path. The folder part takes 18 characters, so the names have 241
    // and 242, below the usual 255 limit of a Linux file name: the refusal has to come from the
    // wave code, not from the system.
    const std::string fits = dir + std::string(259 - dir.size(), 'a');
    const std::string tooLong = dir + std::string(260 - dir.size(), 'b');
    ASSERT_EQ(fits.size(), 259u);
    CZTWave wave;
    Fill(wave, Pcm(22050, 16, 1), {1, 2, 3, 4});
    CopyWavePath(wave.m_szPath, L"kept.wav");
    const std::wstring wideLong = ZT::platform::Utf8ToWide(tooLong);
    EXPECT_EQ(wave.Save(wideLong.c_str()), 0);
    EXPECT_NE(access(tooLong.c_str(), F_OK), 0);
    // Cutting the path to fit would have written to this other name without a word.
    EXPECT_NE(access(tooLong.substr(0, 259).c_str(), F_OK), 0);
    EXPECT_EQ(std::wstring(wave.m_szPath), L"kept.wav");
    EXPECT_EQ(wave.Load(wideLong.c_str()), 0);
    EXPECT_EQ(wave.ProbeFile(wideLong.c_str()), 0);
    EXPECT_EQ(wave.GetFileDuration(wideLong.c_str()), 0);
    EXPECT_EQ(Bytes(wave), (std::vector<uint8_t>{1, 2, 3, 4}));

    const std::wstring wideFits = ZT::platform::Utf8ToWide(fits);
    EXPECT_EQ(wave.Save(wideFits.c_str()), 1);
    EXPECT_EQ(std::wstring(wave.m_szPath), wideFits);
    CZTWave back;
    EXPECT_EQ(back.Load(wideFits.c_str()), 1);
}

}  // namespace
