// The example host's parts: options, the picture's points and scale-down,
// the output folder's own names, the pixel checksum, the ffmpeg call, the
// painted model images and the animation records.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ExampleFixture.h"
#include "HostAnimation.h"
#include "HostClip.h"
#include "HostModelImages.h"
#include "HostMux.h"
#include "HostOptions.h"
#include "HostOutput.h"
#include "HostPicture.h"
#include "HostSpeech.h"
#include "ZTImageFile.h"
#include "ZTWave.h"

namespace {

using namespace jtphost;

TEST(HostOptions, DefaultsAndEveryOption)
{
    HostOptions o;
    // No arguments at all is a valid call. It leaves the defaults, where a frame limit of -1
    // stands for no limit given.
    ASSERT_TRUE(ParseOptions({}, o).Ok());
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.height, 480);
    EXPECT_EQ(o.fps, 30);
    EXPECT_EQ(o.frameLimit, -1);
    EXPECT_TRUE(o.mux);
    HostOptions p;
    // Many options in one call, to show that none swallows its neighbour's value and that the
    // flags without a value, --report and --no-video, take none.
    const Status s = ParseOptions({"--size", "160x120", "--fps", "25", "--frames", "12", "--out", "x/y", "--report",
                                   "--picture", "f.png", "--points", "1.5,2,3,4,5,6,7.25,8", "--wav", "s.wav",
                                   "--visemes", "v.txt", "--seconds", "2.5", "--no-video"},
                                  p);
    ASSERT_TRUE(s.Ok()) << s.message;
    EXPECT_EQ(p.width, 160);
    EXPECT_EQ(p.height, 120);
    EXPECT_EQ(p.fps, 25);
    EXPECT_EQ(p.frameLimit, 12);
    EXPECT_EQ(p.outputFolder, "x/y");
    EXPECT_TRUE(p.report);
    EXPECT_EQ(p.picture, "f.png");
    // The eight numbers fill the points in x, y pairs, so 7.25 and 8 become the fourth point.
    // Exact comparison is fine here because 1.5 and 7.25 have exact binary forms.
    EXPECT_EQ(p.points[0].x, 1.5);
    EXPECT_EQ(p.points[3].x, 7.25);
    EXPECT_EQ(p.points[3].y, 8);
    EXPECT_EQ(p.wav, "s.wav");
    EXPECT_EQ(p.visemes, "v.txt");
    EXPECT_EQ(p.speechSeconds, 2.5);
    EXPECT_FALSE(p.mux);
}

TEST(HostOptions, BoundsOfTheNumbers)
{
    // Values on both sides of the limits: sides from 16 to 4096, 1 to 120 fps, at least one frame.
    // The others test the form: the whole text must be a plain number, so "64x", a leading space,
    // "30.0" for a whole number, "nan" and "1e3" are refused, the last although 1000 seconds would
    // be in range.
    struct Case {
        std::vector<std::string> args;
        bool ok;
    } const cases[] = {
        {{"--size", "16x16"}, true},       {{"--size", "15x16"}, false},    {{"--size", "4096x4096"}, true},
        {{"--size", "4097x10"}, false},    {{"--size", "64x"}, false},      {{"--size", " 64x64"}, false},
        {{"--fps", "1"}, true},            {{"--fps", "120"}, true},        {{"--fps", "121"}, false},
        {{"--fps", "30.0"}, false},        {{"--frames", "0"}, false},      {{"--frames", "1"}, true},
        {{"--seconds", "0.4"}, false},     {{"--seconds", "3600"}, true},   {{"--seconds", "nan"}, false},
        {{"--seconds", "1e3"}, false},     {{"--out", ""}, false},          {{"--fps", "99999999999999999999"}, false},
    };
    for (const Case& c : cases) {
        // Fresh options for each case, so an accepted value can't carry over into the next.
        HostOptions o;
        EXPECT_EQ(ParseOptions(c.args, o).Ok(), c.ok) << c.args[0] << " " << c.args[1];
    }
}

TEST(HostPicture, PointsMustLieInsideAndInOrder)
{
    // The order is eye left, eye right, mouth corner right, mouth corner left, as seen in the
    // picture. This set passes, and each case below changes one point of it.
    const PicturePoint good[4] = {{30, 40}, {90, 40}, {80, 80}, {40, 80}};
    EXPECT_TRUE(CheckPoints(good, 120, 100).Ok());
    // The index counts from 0 while the messages count from 1. A null message marks a point that
    // must be accepted, such as x = 119, the last column of a picture 120 wide.
    struct Case {
        int index;
        PicturePoint p;
        const char* message;
    } const cases[] = {
        {0, {-0.01, 40}, "point 1"},          {1, {120, 40}, "point 2"},  {2, {80, 100}, "point 3"},
        {3, {40, NAN}, "point 4"},            {1, {119, 40}, nullptr},     {2, {80, 99}, nullptr},
        {0, {95, 40}, "first eye point"},     {3, {85, 80}, "first mouth corner"},
        {2, {80, 30}, "below the eyes"},
    };
    for (const Case& c : cases) {
        // A copy of the good points, so that one case's change doesn't reach the next.
        PicturePoint p[4] = {good[0], good[1], good[2], good[3]};
        p[c.index] = c.p;
        // The NAN case matters because each ordered comparison with NaN is false: a check written
        // as "x < 0 or x >= width" would let it through.
        const Status s = CheckPoints(p, 120, 100);
        if (!c.message) {
            EXPECT_TRUE(s.Ok()) << s.message;
        } else {
            // A refusal has to carry the bad input code as well as the right message, since the
            // order faults and the range faults share that code.
            EXPECT_EQ(s.code, kExitBadInput);
            EXPECT_NE(s.message.find(c.message), std::string::npos) << s.message;
        }
    }
}

TEST(HostPicture, LargePicturesAreScaledDownWithTheirPoints)
{
    // The longer side comes down to 2048 and the other follows in proportion, rounded down: 100 x
    // 2048 / 2049 = 99.95 gives 99, and 1000 x 2048 / 3000 = 682.67 gives 682. Sizes already
    // within 2048 stay as they are, and small ones are not enlarged.
    struct Case {
        int w, h, nw, nh;
    } const cases[] = {{2048, 2048, 2048, 2048}, {2049, 100, 2048, 99}, {4096, 3072, 2048, 1536},
                       {3000, 1000, 2048, 682},  {1000, 3000, 682, 2048}, {640, 480, 640, 480}};
    for (const Case& c : cases) {
        int nw = 0, nh = 0;
        FitSize(c.w, c.h, nw, nh);
        EXPECT_EQ(nw, c.nw) << c.w << "x" << c.h;
        EXPECT_EQ(nh, c.nh) << c.w << "x" << c.h;
    }
    // Pixel centres map linearly: the centre of 4096 maps to the centre of 2048.
    const PicturePoint mid = ScalePoint({2047.5, 1535.5}, 4096, 3072, 2048, 1536);
    // The half pixel is added before scaling and taken off after: (2047.5 + 0.5) / 2 - 0.5 =
    // 1023.5. Scaling the bare coordinate would give 1023.75.
    EXPECT_DOUBLE_EQ(mid.x, 1023.5);
    EXPECT_DOUBLE_EQ(mid.y, 767.5);
    const PicturePoint edge = ScalePoint({4095, 0}, 4096, 3072, 2048, 1536);
    EXPECT_DOUBLE_EQ(edge.x, 2047.0);  // (4095.5 / 2) - 0.5 = 2047.25, kept inside
    // The same at the low end: (0 + 0.5) / 2 - 0.5 = -0.25, which is raised to 0 so that the point
    // stays in the picture.
    EXPECT_DOUBLE_EQ(edge.y, 0.0);

    // Through a file: a 2,100 x 1,000 picture comes back 2,048 x 975.
    hosttest::ScratchFolder scratch;
    _ZTImage big{};
    ASSERT_EQ(ZTImageCreate(&big, 2100, 1000, ZT_PIXEL_BGR24, ZTColor{0.2f, 0.4f, 0.6f, 1.0f}), ZT::ZT_OK);
    const std::string path = scratch / "big.png";
    ASSERT_EQ(ZTImageSaveToFile(big, std::wstring(path.begin(), path.end()).c_str()), ZT::ZT_OK);
    ZTImageDestroy(&big);
    // Given in pixels of the file on disk; loading moves them along with the picture.
    const PicturePoint points[4] = {{700, 400}, {1400, 400}, {1300, 700}, {800, 700}};
    FacePicture face;
    const Status s = LoadFacePicture(path, points, face);
    ASSERT_TRUE(s.Ok()) << s.message;
    EXPECT_TRUE(face.scaled);
    EXPECT_EQ(face.image.width, 2048);
    // 1000 x 2048 / 2100 = 975.24, rounded down.
    EXPECT_EQ(face.image.height, 975);
    // Each axis uses its own ratio of final sizes. Because the height was rounded, the y ratio is
    // 0.975 and not quite the x ratio of 0.97524, and one shared factor would miss the 1e-9
    // tolerance.
    EXPECT_NEAR(face.points[1].x, 1400.5 * 2048 / 2100 - 0.5, 1e-9);
    EXPECT_NEAR(face.points[2].y, 700.5 * 975 / 1000 - 0.5, 1e-9);
}

TEST(HostOutput, OwnNamesOnly)
{
    // Six digits with leading zeros, the form that the ffmpeg pattern frame-%06d.png expects.
    EXPECT_EQ(FrameFileName(0), "frame-000000.png");
    EXPECT_EQ(FrameFileName(999999), "frame-999999.png");
    uint32_t k = 0;
    // On a match the frame's number comes back through k, which the stale frame removal depends on
    // to know how old a file is.
    EXPECT_TRUE(IsFrameFileName("frame-000042.png", k));
    EXPECT_EQ(k, 42u);
    // Near misses: too few or too many digits, a letter among them, capitals in the ending, and
    // text before or after. Such files belong to the user and must not be taken for ours.
    for (const char* other : {"frame-42.png", "frame-0000042.png", "frame-00004a.png", "frame-000042.PNG",
                              "xframe-00004.png", "frame-000042.png.bak"})
        EXPECT_FALSE(IsFrameFileName(other, k)) << other;

    hosttest::ScratchFolder scratch;
    std::string folder;
    // Missing parent folders are created too, and the path comes back absolute.
    ASSERT_TRUE(PrepareOutputFolder(scratch / "a/b/c", folder).Ok());
    EXPECT_EQ(folder, scratch / "a/b/c");
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The trailing slash is dropped, so file names can be added with one "/" whichever way the
    // folder was given.
    ASSERT_TRUE(PrepareOutputFolder(folder + "/", folder).Ok());  // already there
    EXPECT_EQ(folder, scratch / "a/b/c");

    // A symbolic link or a folder of our name is never written through.
    ASSERT_TRUE(hosttest::WriteBytes(scratch / "elsewhere.txt", "keep"));
    // Writing to this link would change elsewhere.txt, outside the output folder. The last read of
    // that file shows its content unharmed.
    ASSERT_EQ(symlink((scratch / "elsewhere.txt").c_str(), (folder + "/soundtrack.wav").c_str()), 0);
    EXPECT_EQ(CheckOwnFile(folder + "/soundtrack.wav").code, kExitBadInput);
    ASSERT_EQ(mkdir((folder + "/clip.mp4").c_str(), 0755), 0);
    EXPECT_EQ(CheckOwnFile(folder + "/clip.mp4").code, kExitBadInput);
    ASSERT_TRUE(hosttest::WriteBytes(folder + "/frame-000001.png", "old"));
    // A plain file from an earlier run may be overwritten, and a name that isn't taken yet passes
    // as well.
    EXPECT_TRUE(CheckOwnFile(folder + "/frame-000001.png").Ok());
    EXPECT_TRUE(CheckOwnFile(folder + "/frame-000002.png").Ok());

    // Stale frames of ours from a longer run go; nothing else does.
    for (const char* name : {"frame-000000.png", "frame-000003.png", "frame-000010.png", "notes.txt", "frame-3.png"})
        ASSERT_TRUE(hosttest::WriteBytes(folder + "/" + name, "x"));
    // The name is a frame's and its number is past the end, yet it must stay, because it is a link
    // and not a plain file.
    ASSERT_EQ(symlink((scratch / "elsewhere.txt").c_str(), (folder + "/frame-000004.png").c_str()), 0);
    // The 2 is the new clip's frame count: frames 0 and 1 stay, later ones go, and the result is
    // how many were removed.
    EXPECT_EQ(RemoveStaleFrames(folder, 2), 2u);  // 000003 and 000010
    // symlink_status looks at the link itself, so the check for frame-000004.png doesn't depend on
    // the file it points to.
    for (const char* kept : {"frame-000000.png", "frame-000001.png", "notes.txt", "frame-3.png", "frame-000004.png"})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(folder + "/" + kept))) << kept;
    for (const char* gone : {"frame-000003.png", "frame-000010.png"})
        EXPECT_FALSE(std::filesystem::exists(folder + "/" + gone)) << gone;
    EXPECT_EQ(hosttest::ReadBytes(scratch / "elsewhere.txt"), "keep");

    // A file in the way of the folder is refused, and so is a name that is
    // not UTF-8 (no frame path could be made of it).
    EXPECT_EQ(PrepareOutputFolder(scratch / "elsewhere.txt/x", folder).code, kExitBadInput);
    EXPECT_EQ(PrepareOutputFolder(scratch / "bad\xFFname", folder).code, kExitBadInput);
    // The name has to be refused before any folder is made, or a failed run would leave one
    // behind.
    EXPECT_FALSE(std::filesystem::exists(scratch / "bad\xFFname"));
}

TEST(HostOutput, ChecksumCoversPixelsNotRowPadding)
{
    // The same 3 x 2 BGR pixels with tight rows and with rows padded to 12.
    const uint8_t px[2][9] = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}};
    // The padding is filled with 0xEE and not zero, so a checksum that read it would differ from
    // the tight one.
    std::vector<uint8_t> tight(18), padded(24, 0xEE);
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 9; ++i) tight[y * 9 + i] = padded[y * 12 + i] = px[y][i];
    // Both images borrow the vectors' memory and differ in their row stride, 9 against 12 bytes.
    // The vectors own the bytes, so neither image is destroyed here.
    _ZTImage a{3, 2, 3, ZT_PIXEL_BGR24, tight.data(), 96, 96, 9, ZT_MEMORY_EXTERNAL, 0, 0, 0};
    _ZTImage b{3, 2, 3, ZT_PIXEL_BGR24, padded.data(), 96, 96, 12, ZT_MEMORY_EXTERNAL, 1, 0, 0};
    EXPECT_EQ(PixelChecksum(a), PixelChecksum(b));
    // FNV-1a 64 of the bytes 1..18, computed by hand from its definition.
    uint64_t h = 0xcbf29ce484222325ull;
    // FNV-1a takes the xor first and then multiplies; the unsigned product wraps at 64 bits, as
    // the definition wants. The loop's order also fixes the checksum's order: row by row, from the
    // first byte of each.
    for (int v = 1; v <= 18; ++v) h = (h ^ static_cast<uint64_t>(v)) * 0x100000001b3ull;
    EXPECT_EQ(PixelChecksum(a), h);
    // Byte 4 of the second row, a pixel value, goes from 14 to 15. One changed bit must be enough
    // to alter the checksum.
    padded[12 + 4] ^= 1;
    EXPECT_NE(PixelChecksum(a), PixelChecksum(b));

    // Three coordinates per point in 16.16 fixed point, where 100 << 16 is 100.0 and 3 << 15 is
    // 1.5. The gap is the y of point 14 less the y of point 35, so it is positive when point 35
    // lies higher in the picture.
    int32_t points[315 * 3] = {};
    points[14 * 3 + 1] = 100 << 16;
    points[35 * 3 + 1] = (100 << 16) - (3 << 15);  // 1.5 above
    EXPECT_DOUBLE_EQ(LipGap(points), 1.5);
    // The end-to-end tests read this line back by its words. The gap has four decimals and the
    // checksum is padded to 16 hex digits.
    EXPECT_EQ(ReportLine(7, 233, 1.5, 0xABCull), "frame 7 time 233 gap 1.5000 checksum 0000000000000abc");
}

TEST(HostMux, ArgumentsKeepNamesOutOfOptionsAndPatterns)
{
    // ffmpeg reads % in an image sequence name as the start of the frame number, so a percent sign
    // in the folder's name has to be doubled.
    EXPECT_EQ(EscapePattern("/tmp/100%/a%d"), "/tmp/100%%/a%%d");
    // The folder name holds both traps at once: a piece that looks like an option and a piece that
    // looks like a pattern.
    const std::vector<std::string> a = MuxArguments("/tmp/-y %d", 25, 12);
    // Gives the argument after the first match of an option, or an empty string if it is absent,
    // in which case the comparison fails with a readable message.
    auto at = [&a](const std::string& option) {
        for (size_t i = 0; i + 1 < a.size(); ++i)
            if (a[i] == option) return a[i + 1];
        return std::string();
    };
    EXPECT_EQ(at("-framerate"), "25");
    EXPECT_EQ(at("-t"), "0.500000");  // 12.5 frames at 25 fps: every frame, none past the last
    // The frames first, then the soundtrack, each through the file protocol.
    size_t inputs = 0;
    // Just the frame input is a pattern, so its folder is escaped. The soundtrack's path is a
    // plain name, and doubling its percent sign would point to a file that doesn't exist.
    for (size_t i = 0; i + 1 < a.size(); ++i) {
        if (a[i] != "-i") continue;
        EXPECT_EQ(a[i + 1], inputs == 0 ? "file:/tmp/-y %%d/frame-%06d.png" : "file:/tmp/-y %d/soundtrack.wav");
        ++inputs;
    }
    EXPECT_EQ(inputs, 2u);
    EXPECT_EQ(a.back(), "file:/tmp/-y %d/clip.mp4");
    // The length is set by -t alone, not by a count of video frames.
    for (const std::string& arg : a) EXPECT_NE(arg, "-frames:v");
}

TEST(HostMux, RunToolTellsMissingFromFailed)
{
    // The outcomes are kept apart so that a caller can treat an absent ffmpeg differently from one
    // that ran and failed. The standard tools true and false exit with 0 and 1, and the failure's
    // status has to appear in its message.
    EXPECT_EQ(RunTool("zt-no-such-tool-here", {}).kind, MuxOutcome::Missing);
    EXPECT_EQ(RunTool("true", {}).kind, MuxOutcome::Made);
    const MuxOutcome f = RunTool("false", {});
    EXPECT_EQ(f.kind, MuxOutcome::Failed);
    EXPECT_NE(f.message.find("status 1"), std::string::npos) << f.message;
}

// Three frames at 30 fps and a soundtrack of 200 ms make an MP4 of 0.1 s of
// video and 0.2 s of audio.
TEST(HostMux, MakesAnMp4WhereFfmpegIsInstalled)
{
    hosttest::ScratchFolder scratch;
    if (hosttest::RunProgram("ffprobe", {"-version"}, scratch).code != 0 ||
        hosttest::RunProgram("ffmpeg", {"-version"}, scratch).code != 0)
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed (Debian package ffmpeg)";
    std::string folder;
    // The space and the %d in the name put the escaping to use in a real ffmpeg call.
    ASSERT_TRUE(PrepareOutputFolder(scratch / "odd %d name", folder).Ok());
    for (uint32_t k = 0; k < 3; ++k) {
        _ZTImage f{};
        // 33 x 21 has odd sides, which the common 4:2:0 video formats can't store as they are, so
        // the call must cope with such sizes.
        ASSERT_EQ(ZTImageCreate(&f, 33, 21, ZT_PIXEL_BGRA32, ZTColor{0.1f * k, 0.5f, 0.5f, 1.0f}), ZT::ZT_OK);
        const std::string p = folder + "/" + FrameFileName(k);
        ASSERT_EQ(ZTImageSaveToFile(f, std::wstring(p.begin(), p.end()).c_str()), ZT::ZT_OK);
        ZTImageDestroy(&f);
    }
    // 200 ms of sound under 100 ms of frames: the MP4 keeps all of it.
    CZTWave wave;
    ASSERT_TRUE(MakeSpeechWave(std::vector<int16_t>(4410, 100), kSpeechRate, wave).Ok());
    const std::string wav = folder + "/" + kSoundtrackName;
    // The soundtrack has to be in the folder before the clip is made, because MuxClip is given the
    // folder and finds its inputs there by name. Save returns 1 on success.
    ASSERT_EQ(wave.Save(std::wstring(wav.begin(), wav.end()).c_str(), 0, nullptr), 1);
    const MuxOutcome m = MuxClip(folder, 30, 3);
    ASSERT_EQ(m.kind, MuxOutcome::Made) << m.message;
    const hosttest::RunResult probe = hosttest::RunProgram(
        "ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,duration", "-of", "csv=p=0", folder + "/" + kVideoName},
        scratch);
    ASSERT_EQ(probe.code, 0) << probe.err;
    int streams = 0;
    for (const char* kind : {"video,", "audio,"}) {
        const size_t at = probe.out.find(kind);
        // A missing stream is passed over here and caught by the count after the loop.
        if (at == std::string::npos) continue;
        ++streams;
        // "video," and "audio," are both six characters long, so the number starts at offset 6.
        // The tolerance of one frame, 0.033 s, is less than the 0.1 s between the two lengths, so
        // sound cut off at the last frame would fail.
        EXPECT_NEAR(std::atof(probe.out.c_str() + at + 6), kind[0] == 'v' ? 0.1 : 0.2, 1.0 / 30)
            << kind << " in " << probe.out;
    }
    EXPECT_EQ(streams, 2) << probe.out;
}

TEST(HostModelImages, EyeballAndTeeth)
{
    _ZTImage eye{}, teeth{};
    ASSERT_EQ(PaintEyeball(eye), ZT::ZT_OK);
    ASSERT_EQ(PaintTeeth(teeth), ZT::ZT_OK);
    ASSERT_EQ(eye.width, kEyeballSide);
    // The lookup below steps three bytes per pixel, so the pixel type is checked first.
    ASSERT_EQ(eye.type, ZT_PIXEL_BGR24);
    auto at = [](const _ZTImage& img, int x, int y) {
        return static_cast<const uint8_t*>(img.data) + static_cast<size_t>(y) * img.stride + x * 3;
    };
    const int c = kEyeballSide / 2;
    // The pupil is in the middle. The limit on the sum means an average below 40 per channel.
    const uint8_t* pupil = at(eye, c, c);
    EXPECT_LT(pupil[0] + pupil[1] + pupil[2], 3 * 40);
    const uint8_t* iris = at(eye, c + kEyeballSide / 4, c);  // 0.25 side out: inside the iris (0.36)
    // Pixels are stored as blue, green, red, so index 0 is blue and index 2 is red.
    EXPECT_GT(iris[0], iris[2]);                             // blue over red
    EXPECT_LT(iris[2], 150);
    // 0.43 of the side from the centre: outside the iris at 0.36, and still inside the image,
    // which ends at 0.5. The product is taken before the division to keep whole-number precision.
    const uint8_t* white = at(eye, c + kEyeballSide * 43 / 100, c);  // beyond the iris
    EXPECT_GT(white[0] + white[1] + white[2], 3 * 190);
    // Teeth: the middle of a tooth is lighter than the gap beside it, and
    // the middle row lighter than the edges.
    const int toothW = kTeethWidth / 8, mid = kTeethHeight / 2;
    // The width is split into eight teeth. Tooth 3 has its middle at 3.5 tooth widths and its
    // right-hand gap at 4. The green byte serves as the lightness, with a margin of 40 levels.
    EXPECT_GT(at(teeth, 3 * toothW + toothW / 2, mid)[1], at(teeth, 4 * toothW, mid)[1] + 40);
    // The same column in the middle row and in the top row, so that only the shading from top to
    // bottom is compared.
    EXPECT_GT(at(teeth, 3 * toothW + toothW / 2, mid)[1], at(teeth, 3 * toothW + toothW / 2, 0)[1] + 40);
    ZTImageDestroy(&eye);
    ZTImageDestroy(&teeth);
}

TEST(HostAnimation, BlinksHeadMoveAndIdleRecords)
{
    // Three keys for each blink after the rest key, 1 + 3 x 3 = 10: the start, fully closed 70 ms
    // later, and open again 170 ms after the start.
    const std::vector<_JTPCExpressionKey> b = BlinkKeys(9000);
    // A rest key, then blinks at 1,200, 4,800 and 8,400 ms (8,400 + 170 fits).
    ASSERT_EQ(b.size(), 10u);
    EXPECT_EQ(b[1].time, 1200u);
    EXPECT_EQ(b[2].time, 1270u);
    EXPECT_EQ(b[2].weight, 255);
    EXPECT_EQ(b[3].time, 1370u);
    EXPECT_EQ(b[3].weight, 0);
    EXPECT_EQ(b[4].time, 4800u);
    EXPECT_EQ(b[7].time, 8400u);
    // 8400 + 170 = 8570, one more than the length, so the blink is left out whole instead of being
    // cut with the eyes shut. That leaves 1 + 2 x 3 = 7 keys.
    EXPECT_EQ(BlinkKeys(8569).size(), 7u);  // the third blink would end past the clip

    ClipAnimation clip;
    const std::vector<VisemeKey> v = {{0, 0, 0}, {100, 5, 200}, {133, 4, 150}};
    BuildClipAnimation(v, 3000, clip);
    // The data points at a track inside the same object, so the clip has to stay in place while
    // the data is used; a plain memberwise copy would still point into the first one.
    ASSERT_EQ(clip.data.visemeTrack, &clip.visemeTrack);
    EXPECT_EQ(clip.visemeTrack.keyCount, 3u);
    // The track holds its keys through an untyped pointer, so the reader must know the key type
    // that goes with the track.
    const auto* keys = static_cast<const _JTPCVisemeKey*>(clip.visemeTrack.keys);
    EXPECT_EQ(keys[1].time, 100u);
    EXPECT_EQ(keys[1].viseme, 5);
    EXPECT_EQ(keys[2].weight, 150);
    EXPECT_EQ(clip.data.expressionTrack->keyCount, clip.blinkKeys.size());
    // A track that the clip doesn't animate is left null.
    EXPECT_EQ(clip.data.shoulderMoveTrack, nullptr);
    EXPECT_EQ(clip.templates.collection.templateCount, 1u);
    // The expression track's blink keys take effect through this template: it drives the blink
    // target at full weight, and each key's own weight says how far the eyes close.
    EXPECT_EQ(clip.templates.collection.templates->targetWeights[kBlinkTarget], 255);
    EXPECT_EQ(clip.templates.collection.templates->channels[0].type, 5);
    // Every track's keys rise in time; the head comes back to rest.
    for (size_t i = 1; i < clip.headKeys.size(); ++i) EXPECT_LE(clip.headKeys[i - 1].time, clip.headKeys[i].time);
    // The last key sits exactly at the clip's length, so the head is back in place on the final
    // frame.
    EXPECT_EQ(clip.headKeys.back().time, 3000u);
    EXPECT_EQ(clip.headKeys.back().x, 0);
    EXPECT_EQ(clip.headKeys.back().y, 0);

    IdleAnimation idle;
    BuildIdleAnimation(idle);
    // Unlike the clip, the idle animation is also checked for a track that moves the eyeballs.
    EXPECT_EQ(idle.data.eyeballMoveTrack->keyCount, idle.eyeKeys.size());
    for (size_t i = 1; i < idle.blinkKeys.size(); ++i) EXPECT_LE(idle.blinkKeys[i - 1].time, idle.blinkKeys[i].time);
    // The period starts and ends at rest, so it loops without a jump.
    EXPECT_EQ(idle.headKeys.front().x, idle.headKeys.back().x);
    // The last key has to fall on the period itself, or there would be a stretch at the end
    // without a key before the loop begins again.
    EXPECT_EQ(idle.headKeys.back().time, idle.periodMs);
    EXPECT_EQ(idle.eyeKeys.back().values[0], 0);
}

TEST(HostClipSpan, TheClipCoversTheSpeechWithIdleBeforeAndAfter)
{
    const std::vector<VisemeKey> v = {{0, 0, 0}, {500, 0, 0}, {600, 5, 200}, {2000, 4, 100}, {2100, 0, 0}};
    // Only keys with weight count as open, here those at 600 and 2000. The clip runs from 600 -
    // 200 = 400 to 2000 + 300 = 2300, which is 1900 ms.
    const ClipSpan span = SpanOfSpeech(v, 3000);
    EXPECT_EQ(span.startMs, 400u);   // 200 ms before the first open key
    EXPECT_EQ(span.lengthMs, 1900u);  // to 300 ms after the last
    // Times are moved to count from the clip's start: 500 becomes 100 and 2100 becomes 1700. The
    // key at 0 lies before the start, and a rest key at time 0 stands in its place so that the
    // track has a value from the first frame.
    const std::vector<VisemeKey> k = KeysFrom(v, span.startMs);
    ASSERT_EQ(k.size(), 5u);  // a rest key at 0, then 100, 200, 1600, 1700
    EXPECT_EQ(k[0].time, 0u);
    EXPECT_EQ(k[2].time, 200u);
    EXPECT_EQ(k[2].viseme, 5);
    // Silence only: the clip is the whole speech.
    const ClipSpan quiet = SpanOfSpeech({{0, 0, 0}}, 3000);
    // Without an open key there is nothing to centre the clip on, so neither margin applies.
    EXPECT_EQ(quiet.startMs, 0u);
    EXPECT_EQ(quiet.lengthMs, 3000u);
    // The end never passes the speech, and never precedes the last key.
    EXPECT_EQ(SpanOfSpeech({{100, 5, 9}}, 150).lengthMs, 150u);
}

TEST(HostText, Utf8ToWide)
{
    std::wstring w;
    // Characters of one, two, three and four bytes, which together cover the four lengths UTF-8
    // has.
    ASSERT_TRUE(Utf8ToWide("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", w));
    // Four wide characters, one per code point, as wchar_t has 32 bits on Linux. With 16 bits the
    // last would need two.
    EXPECT_EQ(w, std::wstring(L"a\u00E9\u20AC\U0001F600"));
    // In order: two sequences cut short, an overlong form of "/", a surrogate, a value above
    // U+10FFFF, a byte that UTF-8 never uses, and a continuation byte with no lead.
    for (const char* bad : {"\xC3", "\xE2\x82", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "a\x80"}) {
        // Set afresh before each call, to show that a refusal leaves the output untouched and
        // doesn't hand back the part converted so far, such as the "a" of the last case.
        w = L"kept";
        EXPECT_FALSE(Utf8ToWide(bad, w)) << bad;
        EXPECT_EQ(w, L"kept");
    }
}

}  // namespace
