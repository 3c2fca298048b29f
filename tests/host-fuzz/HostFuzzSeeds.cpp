// Seeds for the example host's text-input fuzz target, made the ways the
// example makes those texts.
#include <cmath>
#include <cstdio>
#include <string>

#include "HostFuzzTarget.h"
#include "HostVisemes.h"
#include "ZTSyntheticFace.h"
#include "model/JTPCFaceModel.h"

namespace hostfuzz {

namespace {

std::vector<uint8_t> Seed(uint8_t kind, const std::string& text)
{
    std::vector<uint8_t> out(1 + text.size());
    out[0] = kind;
    for (size_t i = 0; i < text.size(); ++i) out[1 + i] = static_cast<uint8_t>(text[i]);
    return out;
}

// The four points in the layout the example's picture tool writes them.
std::string PointsText(int width, int height)
{
    const zttest::SyntheticFace face = zttest::MakeSyntheticFace(JTPCGetBuiltInFaceModel(), width, height);
    std::string text;
    char field[64];
    for (int i = 0; i < 4; ++i) {
        std::snprintf(field, sizeof field, "%s%.4f,%.4f", i ? "," : "", face.points[i][0] / 65536.0,
                      face.points[i][1] / 65536.0);
        text += field;
    }
    return text + "\n";
}

// A track from the loudness rule over a tone that swells and fades, in the
// track file's layout.
std::string VisemeText(int fps, const char* lineEnd, bool comments)
{
    std::vector<int16_t> samples(22050);
    for (size_t i = 0; i < samples.size(); ++i) {
        const double swell = std::sin(3.14159 * static_cast<double>(i) / samples.size());
        samples[i] = static_cast<int16_t>(12000.0 * swell * std::sin(static_cast<double>(i) * (0.05 + i * 1e-5)));
    }
    const auto keys = jtphost::VisemesFromLoudness(samples.data(), samples.size(), 22050, fps, 1000);
    std::string text = comments ? std::string("# time_ms viseme weight") + lineEnd + lineEnd : std::string();
    char line[64];
    for (const jtphost::VisemeKey& k : keys) {
        std::snprintf(line, sizeof line, "%u\t%d %u%s", k.time, k.viseme, k.weight, lineEnd);
        text += line;
    }
    return text;
}

std::string Arguments(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& a : args) text += a + '\0';
    return text;
}

}  // namespace

std::vector<std::vector<uint8_t>> WrittenSeeds()
{
    const std::string points = PointsText(480, 400);
    std::string pointsLine = points;
    pointsLine.pop_back();
    return {
        Seed(kPointsText, points),
        Seed(kPointsText, PointsText(64, 64)),
        Seed(kVisemeText, VisemeText(30, "\n", false)),
        Seed(kVisemeText, VisemeText(25, "\r\n", true)),
        Seed(kArguments, Arguments({"--size", "160x120", "--fps", "25", "--frames", "12", "--out", "out/clip",
                                    "--report", "--picture", "face.png", "--points", pointsLine, "--wav",
                                    "speech.wav", "--visemes", "track.txt", "--seconds", "2.5", "--no-video"})),
        Seed(kArguments, Arguments({"--timings", "--help"})),
    };
}

}  // namespace hostfuzz
