// The program on inputs it must refuse: every case exits with code 2 and a
// message saying what is wrong (naming the line of a viseme file), and none
// of them crashes or writes a clip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExampleFixture.h"
#include "HostOutput.h"
#include "ZTImageFile.h"

namespace {

using hosttest::RunProgram;
using hosttest::ScratchFolder;
using hosttest::Wav;
using hosttest::WriteBytes;

// A 120 x 100 grey BMP for the picture cases.
bool WritePicture(const std::string& path)
{
    // The image starts zeroed and is filled by the create call. If creation fails the function
    // leaves before the save, so no half-made picture reaches the disk.
    _ZTImage image{};
    if (ZTImageCreate(&image, 120, 100, ZT_PIXEL_BGR24, ZTColor{0.5f, 0.5f, 0.5f, 1.0f}) != ZT::ZT_OK) return false;
    // Each byte becomes one wide character, which keeps the name intact only for ASCII paths.
    std::wstring wide(path.begin(), path.end());
    // The result is held in a variable so that the image is released whether or not the save
    // worked.
    const bool ok = ZTImageSaveToFile(image, wide.c_str()) == ZT::ZT_OK;
    ZTImageDestroy(&image);
    return ok;
}

std::string Lines(size_t n, const std::string& line)
{
    std::string out;
    for (size_t i = 0; i < n; ++i) out += line;
    return out;
}

// Uses the count constructor, because zero bytes in a plain C string would end it at once. Zero is
// the resting level of 16-bit PCM, so these bytes are valid sound and only the header is at fault.
std::string Silence(size_t bytes) { return std::string(bytes, '\0'); }

// One refused command line. The loop below writes the file if there is one, replaces the "@" names
// with scratch paths, runs the program and looks for the message in its stderr.
struct BadCase {
    const char* name;
    std::vector<std::string> args;  // "@" starts a name in the scratch folder
    const char* file;               // a file to write first (or null)
    // Written byte for byte, zero bytes included, and ignored when no file is named.
    std::string bytes;
    const char* message;  // part of the message on stderr
};

TEST(ExampleBadInput, EachIsRefusedWithExitTwoAndAMessage)
{
    // Valid points for the 120 x 100 picture: eyes at (30,40) and (90,40), mouth corners at
    // (80,80) and (40,80). Cases that use them must fail for another reason.
    const std::string points = "30,40,90,40,80,80,40,80";
    // Each row aims at one fault. The limits are met from just outside: y = 100 in a picture whose
    // last row is 99, viseme 16 where 15 is the highest, weight 256 where 255 is. The cut WAV
    // claims 44100 bytes of sound but carries 100, and the long viseme line has 306 characters
    // against the 256 allowed.
    const std::vector<BadCase> cases = {
        {"unknown option", {"--colour", "red"}, nullptr, "", "unknown option '--colour'"},
        {"fps zero", {"--fps", "0"}, nullptr, "", "--fps '0'"},
        {"size too small", {"--size", "8x8"}, nullptr, "", "--size '8x8'"},
        {"size not a size", {"--size", "640by480"}, nullptr, "", "--size '640by480'"},
        {"option without value", {"--wav"}, nullptr, "", "--wav needs a value"},
        {"picture without points", {"--picture", "@face.bmp"}, nullptr, "", "--picture needs --points"},
        {"points without picture", {"--points", points}, nullptr, "", "--points needs --picture"},
        {"points not numbers", {"--picture", "@face.bmp", "--points", "30,40,90,forty,80,80,40,80"}, nullptr, "",
         "'forty' (number 4) is not a number"},
        {"seven points", {"--picture", "@face.bmp", "--points", "30,40,90,40,80,80,40"}, nullptr, "",
         "needs 8 numbers"},
        {"missing picture", {"--picture", "@absent.png", "--points", points}, nullptr, "", "cannot read the picture"},
        {"picture not an image", {"--picture", "@text.png", "--points", points}, "text.png", "not a picture",
         "cannot read the picture"},
        {"point outside the picture", {"--picture", "@face.bmp", "--points", "30,40,90,40,80,100,40,80"}, nullptr, "",
         "point 3 (mouth corner, picture right) (80.00, 100.00) lies outside the 120 x 100 picture"},
        {"negative point", {"--picture", "@face.bmp", "--points", "-1,40,90,40,80,80,40,80"}, nullptr, "",
         "point 1 (eye, picture left)"},
        {"eyes swapped", {"--picture", "@face.bmp", "--points", "90,40,30,40,80,80,40,80"}, nullptr, "",
         "the first eye point must lie left of the second"},
        {"missing WAV", {"--wav", "@absent.wav"}, nullptr, "", "cannot read the WAV file"},
        {"truncated WAV", {"--wav", "@cut.wav"}, "cut.wav", Wav(1, 22050, 16, Silence(100), 44100),
         "cannot read the WAV file"},
        {"WAV of no channels", {"--wav", "@none.wav"}, "none.wav", Wav(0, 22050, 16, Silence(400)),
         "cannot read the WAV file"},
        {"WAV of 12-bit samples", {"--wav", "@odd.wav"}, "odd.wav", Wav(1, 22050, 12, Silence(400)),
         "other than 8, 16, 24 or 32 bits"},
        {"WAV at 96 kHz", {"--wav", "@fast.wav"}, "fast.wav", Wav(1, 96000, 16, Silence(400)),
         "sample rate outside"},
        {"WAV header only", {"--wav", "@empty.wav"}, "empty.wav", Wav(1, 22050, 16, ""), "cannot read the WAV file"},
        {"missing viseme file", {"--visemes", "@absent.txt"}, nullptr, "", "cannot read the viseme file"},
        {"viseme line too long", {"--visemes", "@long.txt"}, "long.txt", "0 1 10\n100 2 " + std::string(300, '9') + "\n",
         "long.txt:2: line longer than 256 characters"},
        {"viseme count too large", {"--visemes", "@many.txt"}, "many.txt", Lines(65536, "5 1 10\n"),
         "many.txt:65536: more than 65535 keys"},
        {"viseme huge number", {"--visemes", "@huge.txt"}, "huge.txt", "0 1 10\n99999999999999999999999 1 10\n",
         "huge.txt:2: time 99999999999999999999999 is outside"},
        {"viseme not a number", {"--visemes", "@word.txt"}, "word.txt", "# keys\n0 1 10\n40 one 10\n",
         "word.txt:3: viseme 'one' is not a whole number"},
        {"viseme index 16", {"--visemes", "@index.txt"}, "index.txt", "0 16 10\n", "index.txt:1: viseme 16 is outside 0 to 15"},
        {"viseme weight 256", {"--visemes", "@weight.txt"}, "weight.txt", "0 3 256\n",
         "weight.txt:1: weight 256 is outside 0 to 255"},
        {"viseme time backwards", {"--visemes", "@back.txt"}, "back.txt", "0 1 10\n500 2 20\n400 3 30\n",
         "back.txt:3: time 400 is before the previous key's 500"},
        {"viseme file empty", {"--visemes", "@blank.txt"}, "blank.txt", "\n# nothing\n", "blank.txt: no keys"},
        {"output folder is a file", {"--out", "@plain"}, "plain", "a file", "is not a folder"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, removed at the end of the pass, so the soundtrack check
        // below can't see what an earlier case left.
        ScratchFolder scratch;
        // An empty path would turn the names below into files at the root of the file system, so
        // the whole test stops here.
        ASSERT_FALSE(scratch.Path().empty());
        // The picture is there for every case, which means "@absent.png" and similar names are
        // missing by choice and not because the set-up failed.
        ASSERT_TRUE(WritePicture(scratch / "face.bmp"));
        if (c.file) {
            ASSERT_TRUE(WriteBytes(scratch / c.file, c.bytes));
        }
        // The default output folder comes first and the case's own arguments follow. The output
        // folder case thus gives --out twice and relies on the later value counting.
        std::vector<std::string> args = {"--out", scratch / "clip"};
        // "@face.bmp" becomes the scratch path followed by /face.bmp. A lone "@" is passed on
        // unchanged.
        for (const std::string& a : c.args) args.push_back(a.size() > 1 && a[0] == '@' ? scratch / a.substr(1) : a);
        // The program's stdout and stderr also land in this scratch folder, beside the input
        // files.
        const hosttest::RunResult r = RunProgram(ZT_EXAMPLE_PROGRAM, args, scratch);
        EXPECT_TRUE(r.exited) << "stopped by a signal; stderr: " << r.err;
        EXPECT_EQ(r.code, 2) << r.err;
        // A search for a part of the text, so "long.txt:2:" matches even with the folder's path
        // printed ahead of it.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << "stderr: " << r.err;
        // Refused before anything is written (the output folder case aside).
        EXPECT_FALSE(std::filesystem::exists(scratch / (std::string("clip/") + jtphost::kSoundtrackName)));
    }
}

TEST(ExampleBadInput, HelpListsTheOptionsAndExitsZero)
{
    ScratchFolder scratch;
    const hosttest::RunResult r = RunProgram(ZT_EXAMPLE_PROGRAM, {"--help"}, scratch);
    // Help is a success, not a refusal: the code is 0 and the text is looked for on stdout, where
    // the refusals above use stderr.
    EXPECT_EQ(r.code, 0);
    for (const char* option : {"--size", "--fps", "--frames", "--out", "--picture", "--points", "--wav", "--visemes",
                               "--report"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

}  // namespace
