// The whole road from face picture to frames and audio, through the program
// as a newcomer runs it: the same inputs give the same pixels and WAV bytes,
// the mouth opens where the speech is loud, and the frames and the soundtrack
// last equally long.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ExampleFixture.h"
#include "HostOutput.h"
#include "HostSpeech.h"
#include "HostVisemes.h"
#include "ZTImageFile.h"

namespace {

using hosttest::RunProgram;
using hosttest::RunResult;
using hosttest::ScratchFolder;

// One line of the program's --report output, such as "frame 7 time 233 gap 1.5000 checksum
// 0000000000000abc".
struct FrameLine {
    uint32_t time = 0;
    double gap = 0;
    // Kept as text, since the tests only compare it for equality.
    std::string checksum;
};

// Reads the output word by word and skips whatever comes before a "frame" word, so other messages
// on stdout, such as progress lines, may stand between the report lines.
std::vector<FrameLine> ParseReport(const std::string& out)
{
    std::vector<FrameLine> lines;
    std::istringstream in(out);
    std::string word;
    while (in >> word) {
        if (word != "frame") continue;
        uint32_t k = 0;
        FrameLine f;
        std::string t, g, c;
        in >> k >> t >> f.time >> g >> f.gap >> c >> f.checksum;
        // Frames must be numbered 0, 1, 2 and so on. A missing or repeated number ends the parse
        // early, and the callers' size checks then fail instead of comparing the wrong frames.
        if (k != lines.size()) break;
        lines.push_back(f);
    }
    return lines;
}

// Runs the program into a subfolder of the scratch folder, with the report on. Several runs may
// share one scratch folder if their subfolder names differ: the captured stdout file is
// overwritten each time, but its text is already in the returned result.
RunResult Render(const ScratchFolder& scratch, const std::string& out, std::vector<std::string> args,
                 const std::vector<std::string>& env = {})
{
    // The argument list is taken by value, so this insertion doesn't reach the caller's list,
    // which is used again for the next run.
    args.insert(args.begin(), {"--out", scratch / out, "--report"});
    return RunProgram(ZT_EXAMPLE_PROGRAM, args, scratch, env);
}

TEST(ExampleEndToEnd, TheSameInputsGiveTheSamePixelsAndWavBytes)
{
    ScratchFolder scratch;
    // Twelve small frames without the MP4 keep three full runs of the program short.
    const std::vector<std::string> args = {"--size", "160x120", "--frames", "12", "--no-video"};
    const RunResult a = Render(scratch, "a", args);
    ASSERT_EQ(a.code, 0) << a.err;
    const RunResult b = Render(scratch, "b", args);
    // The third run limits Mesa's llvmpipe software renderer to one thread, to show that the
    // pixels don't depend on how the work is split.
    const RunResult c = Render(scratch, "c", args, {"LP_NUM_THREADS=1"});
    ASSERT_EQ(b.code, 0) << b.err;
    ASSERT_EQ(c.code, 0) << c.err;
    const std::vector<FrameLine> fa = ParseReport(a.out), fb = ParseReport(b.out), fc = ParseReport(c.out);
    // The sizes are asserted before the loop indexes all three lists.
    ASSERT_EQ(fa.size(), 12u) << a.out;
    ASSERT_EQ(fb.size(), 12u);
    ASSERT_EQ(fc.size(), 12u);
    for (size_t k = 0; k < 12; ++k) {
        // Whole milliseconds, rounded down, at the default 30 fps: frame 1 is at 33, frame 2 at
        // 66, frame 3 at 100 and frame 11 at 366.
        EXPECT_EQ(fa[k].time, static_cast<uint32_t>(k * 1000 / 30)) << k;
        EXPECT_EQ(fa[k].checksum, fb[k].checksum) << "frame " << k;
        EXPECT_EQ(fa[k].checksum, fc[k].checksum) << "frame " << k << " with one llvmpipe thread";
    }
    const std::string wav = hosttest::ReadBytes(scratch / "a/soundtrack.wav");
    // A missing file reads as an empty string, and two empty strings are equal. Asking for more
    // than the 44 header bytes first makes the comparisons below mean something.
    EXPECT_GT(wav.size(), 44u);
    EXPECT_EQ(wav, hosttest::ReadBytes(scratch / "b/soundtrack.wav"));
    EXPECT_EQ(wav, hosttest::ReadBytes(scratch / "c/soundtrack.wav"));
}

// One whole clip of the synthesised speech at 160 x 120, with its MP4, shared
// by the tests below.
class WholeClip : public ::testing::Test {
protected:
    // Runs once for the suite, as rendering a clip is slow. The order matters: the run needs the
    // folder, and the frames are parsed from the run's output.
    static void SetUpTestSuite()
    {
        s_Scratch = new ScratchFolder;
        s_Run = new RunResult(Render(*s_Scratch, "clip", {"--size", "160x120"}));
        s_Frames = new std::vector<FrameLine>(ParseReport(s_Run->out));
    }
    // Deleting the scratch folder object also removes the clip from disk, so it has to outlive the
    // tests that read the files.
    static void TearDownTestSuite()
    {
        delete s_Frames;
        delete s_Run;
        delete s_Scratch;
    }
    // The exit code is checked here and not in the suite's set-up, so that a failed render fails
    // each test by itself and its body is not run.
    void SetUp() override { ASSERT_EQ(s_Run->code, 0) << s_Run->err; }
    static std::string Path(const std::string& name) { return *s_Scratch / ("clip/" + name); }

    // Static because gtest builds a new fixture object for each test, and only static members
    // carry the clip from one to the next.
    static ScratchFolder* s_Scratch;
    static RunResult* s_Run;
    static std::vector<FrameLine>* s_Frames;
};
ScratchFolder* WholeClip::s_Scratch = nullptr;
RunResult* WholeClip::s_Run = nullptr;
std::vector<FrameLine>* WholeClip::s_Frames = nullptr;

TEST_F(WholeClip, TheMouthOpensOnLoudFrames)
{
    // The program's speech and the visemes its loudness gives, made here the
    // same way: loud frames open the mouth wide, silent ones (two frames from
    // any sound) leave it at rest.
    const std::vector<int16_t> speech = jtphost::SynthesiseSpeech(6.0);
    // 6000 ms at 30 fps is 180 frames.
    const uint32_t frames = jtphost::FrameCountFor(6000, 30);
    // The loops below use a key's index as a frame's index, so this relies on one key per frame,
    // in frame order.
    const std::vector<jtphost::VisemeKey> keys = jtphost::VisemesFromLoudness(speech.data(), speech.size(),
                                                                              jtphost::kSpeechRate, 30, frames);
    // Guards the lookups into the report by key index further down.
    ASSERT_EQ(s_Frames->size(), frames);
    std::vector<size_t> loud, silent;
    for (size_t k = 0; k < keys.size(); ++k) {
        if (keys[k].weight >= 160) loud.push_back(k);
        bool quiet = true;
        // Looks at frames k - 2 to k + 2, cut at both ends of the clip. The test for k >= 2 comes
        // before the subtraction because size_t would wrap: for k = 1 the window is 0 to 3.
        for (size_t j = k >= 2 ? k - 2 : 0; j < std::min(keys.size(), k + 3); ++j) quiet = quiet && keys[j].weight == 0;
        if (quiet) silent.push_back(k);
    }
    // Five of each make the means steadier, and also rule out a division by zero and an empty list
    // below.
    ASSERT_GE(loud.size(), 5u);
    ASSERT_GE(silent.size(), 5u);
    double loudGap = 0, silentGap = 0;
    for (size_t k : loud) loudGap += (*s_Frames)[k].gap / loud.size();
    for (size_t k : silent) silentGap += (*s_Frames)[k].gap / silent.size();
    // The factor asks for a clear difference and the added 0.5 keeps the test strict when the
    // silent gap is near zero: a silent mean of 2 needs a loud mean above 3.5.
    EXPECT_GT(loudGap, silentGap * 1.5 + 0.5)
        << "mean lip gap of loud frames " << loudGap << ", of silent " << silentGap;

    // The mouth region's pixels differ between a loud and a silent frame: the
    // region round the bundled face's mouth corners (377, 304) and (262, 304)
    // of its 640 x 480 picture, at a quarter of the size.
    _ZTImage a{}, b{};
    const std::string pa = Path(jtphost::FrameFileName(loud[loud.size() / 2])),
                      pb = Path(jtphost::FrameFileName(silent[silent.size() / 2]));
    ASSERT_EQ(ZTImageLoadFromFile(a, std::wstring(pa.begin(), pa.end()).c_str()), ZT::ZT_OK);
    ASSERT_EQ(ZTImageLoadFromFile(b, std::wstring(pb.begin(), pb.end()).c_str()), ZT::ZT_OK);
    // With equal pixel types the byte offsets below refer to the same colour channels in both
    // pictures.
    ASSERT_EQ(a.type, b.type);
    int differing = 0;
    // A quarter of the corners' positions is about x = 66 and 94, y = 76. The box of 40 x 22
    // pixels leaves room round them for the lips.
    for (int y = 68; y < 90; ++y)
        for (int x = 60; x < 100; ++x) {
            const uint8_t* p = static_cast<const uint8_t*>(a.data) + y * a.stride + x * a.bytesPerPixel;
            const uint8_t* q = static_cast<const uint8_t*>(b.data) + y * b.stride + x * b.bytesPerPixel;
            // The differences of the three colour bytes are added, and a sum of up to 30 is taken
            // as mere shading. A fourth byte, if there is one, is not read.
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 30) ++differing;
        }
    EXPECT_GE(differing, 20);
    ZTImageDestroy(&a);
    ZTImageDestroy(&b);
}

TEST_F(WholeClip, FramesAndSoundtrackLastEquallyLong)
{
    // ceil(soundtrack ms x fps / 1000), the ms from the WAV's own header.
    const std::string wav = hosttest::ReadBytes(Path(jtphost::kSoundtrackName));
    ASSERT_GE(wav.size(), 44u);
    // Reads a little-endian number. The bytes go through uint8_t because char may be signed, and
    // the top one is widened first so that the shift by 24 can't overflow an int.
    auto u32 = [&wav](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(wav[at]) | static_cast<uint8_t>(wav[at + 1]) << 8
                                     | static_cast<uint8_t>(wav[at + 2]) << 16
                                     | static_cast<uint32_t>(static_cast<uint8_t>(wav[at + 3])) << 24);
    };
    // Sample rate, average bytes per second and data size, at their places in a canonical 44-byte
    // header. An extra chunk before the data would move the last one.
    const uint32_t rate = u32(24), avg = u32(28), bytes = u32(40);
    // Bytes per sample across all channels: 44100 / 22050 = 2 for 16-bit mono.
    const uint32_t align = avg / rate;
    ASSERT_GT(align, 0u);
    const uint64_t samples = bytes / align;
    // Rounded up: at 22050 Hz, 132300 samples are 6000 ms and one more sample makes 6001. The
    // product is 64 bits wide, as long clips would overflow 32.
    const uint32_t ms = static_cast<uint32_t>((samples * 1000 + rate - 1) / rate);
    // Adding 999 before dividing rounds up: 6000 ms give 180 frames, 6001 ms give 181.
    EXPECT_EQ(s_Frames->size(), (uint64_t{ms} * 30 + 999) / 1000);

    // The probe gets its own folder, so its captured output doesn't replace that of the shared
    // clip.
    ScratchFolder probeScratch;
    const RunResult probe = RunProgram(
        "ffprobe",
        {"-v", "error", "-show_entries", "stream=codec_type,duration", "-of", "csv=p=0", Path(jtphost::kVideoName)},
        probeScratch);
    // The code stays at -1 when the tool could not be started, which skips the rest instead of
    // failing it.
    if (probe.code == -1) GTEST_SKIP() << "ffprobe is not installed (Debian package ffmpeg)";
    ASSERT_EQ(probe.code, 0) << probe.err;
    std::map<std::string, double> durations;
    std::istringstream in(probe.out);
    std::string line;
    // Each stream is expected as a line such as "video,6.000000". Lines without a comma are passed
    // over.
    while (std::getline(in, line)) {
        const size_t comma = line.find(',');
        if (comma != std::string::npos) durations[line.substr(0, comma)] = std::atof(line.c_str() + comma + 1);
    }
    // Asserted first, because indexing the map with a missing name would quietly add a duration of
    // 0.
    ASSERT_EQ(durations.count("video"), 1u) << probe.out;
    ASSERT_EQ(durations.count("audio"), 1u) << probe.out;
    // One frame's length is allowed, since audio is stored in packets that need not end where the
    // last frame does.
    EXPECT_NEAR(durations["video"], durations["audio"], 1.0 / 30) << probe.out;
    EXPECT_NEAR(durations["video"], s_Frames->size() / 30.0, 1.0 / 30) << probe.out;
}

}  // namespace
