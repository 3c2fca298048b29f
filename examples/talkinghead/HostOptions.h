// The example host's command line.
#pragma once

#include <string>
#include <vector>

#include "HostErrors.h"

namespace jtphost {

// Bounds of the options (the player draws a frame of up to 4,096 pixels a
// side in one tile).
inline constexpr int kMinFrameSide = 16;
inline constexpr int kMaxFrameSide = 4096;
inline constexpr int kMinFps = 1;
inline constexpr int kMaxFps = 120;
inline constexpr double kMinSpeechSeconds = 0.5;
inline constexpr double kMaxSpeechSeconds = 3600.0;

// A point of the face picture in pixels (x right, y down).
struct PicturePoint {
    double x = 0;
    double y = 0;
};

struct HostOptions {
    int width = 640;
    int height = 480;
    int fps = 30;
    long frameLimit = -1;      // -1: every frame of the soundtrack
    std::string outputFolder;  // empty: the default folder
    bool report = false;       // one line per frame on standard output
    std::string picture;       // empty: the bundled synthetic face
    bool hasPoints = false;
    PicturePoint points[4];      // outer eye corners (picture-left first), mouth corners (picture-right first)
    std::string wav;             // empty: synthesised speech
    double speechSeconds = 6.0;  // length of the synthesised speech
    std::string visemes;         // empty: visemes from the soundtrack's loudness
    bool mux = true;             // make the MP4 when ffmpeg is there
    bool timings = false;        // seconds per stage on stderr
    bool help = false;
};

// The usage text (options and their defaults); defaultFolder is shown as the
// output folder's default.
std::string UsageText(const std::string& program, const std::string& defaultFolder);

// Reads the arguments after the program name into options. A bad option
// gives kExitBadInput and a message naming it; --help sets options.help.
Status ParseOptions(const std::vector<std::string>& args, HostOptions& options);

// "x0,y0,x1,y1,x2,y2,x3,y3": the four points, finite numbers.
Status ParsePoints(const std::string& text, PicturePoint (&points)[4]);

}  // namespace jtphost
