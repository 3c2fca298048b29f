/*
 * Turns the command line into a HostOptions record and writes the usage text. ParseOptions walks
 * the arguments once from left to right and returns at the first bad one, so a failed call can
 * leave the record partly filled. Numbers go through two strict helpers that take a text as a
 * whole or refuse it, and leave their output untouched when they refuse. The limits come from
 * constants in the header, most of which the usage text prints as well. Whether a file exists, or
 * the points suit the picture, is not tested here.
 */
#include "HostOptions.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace jtphost {

namespace {

// A whole decimal integer in [low, high]; no sign for unsigned use, no
// spaces, no trailing characters.
bool ParseInt(const std::string& text, long low, long high, long& out)
{
    long value = 0;
    const char* end = text.data() + text.size();
    // from_chars skips no spaces and ignores the locale. `ptr` stops at the first character it did
    // not use, so "30fps" ends at the 'f' and is refused, and a number too large for long comes
    // back as an error in `ec`.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return false;
    // A leading minus does get through from_chars; it is the range that turns "-5" away, since the
    // callers here pass a low bound of 1 or more.
    if (value < low || value > high) return false;
    out = value;
    return true;
}

// A finite decimal number, no trailing characters.
bool ParseNumber(const std::string& text, double& out)
{
    double value = 0;
    const char* end = text.data() + text.size();
    // The fixed format knows no exponent: "1e3" stops at the 'e' and is refused for its trailing
    // characters. from_chars does accept "inf" and "nan", which is why isfinite is tested as well.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (ec != std::errc() || ptr != end || text.empty() || !std::isfinite(value)) return false;
    out = value;
    return true;
}

}  // namespace

std::string UsageText(const std::string& program, const std::string& defaultFolder)
{
    std::ostringstream s;
    s << "Usage: " << program << " [options]\n"
      << "Renders a talking-head clip without a display: PNG frames, the soundtrack as a WAV\n"
      << "and, where ffmpeg is installed, an MP4 of both.\n\n"
      << "  --size WxH          frame size in pixels (default 640x480, " << kMinFrameSide << " to " << kMaxFrameSide
      << " a side)\n"
      << "  --fps N             frames per second (default 30, " << kMinFps << " to " << kMaxFps << ")\n"
      << "  --frames N          render at most N frames (default: the whole soundtrack)\n"
      << "  --out DIR           output folder, created when missing (default " << defaultFolder << ")\n"
      << "  --picture FILE      face picture (bmp, jpg, png, tga, gif, tif, hdr); needs --points\n"
      << "  --points LIST       x0,y0,x1,y1,x2,y2,x3,y3 in pixels of the picture: the outer eye corners,\n"
      << "                      picture-left first, then the mouth corners, picture-right first\n"
      << "  --wav FILE          speech as a PCM WAV (default: synthesised speech)\n"
      << "  --seconds S         length of the synthesised speech (default 6)\n"
      << "  --visemes FILE      viseme track, one 'time_ms viseme weight' key per line\n"
      << "                      (default: visemes from the speech's loudness)\n"
      << "  --report            one line per frame on standard output: frame, time, lip gap, checksum\n"
      << "  --no-video          do not make the MP4\n"
      << "  --timings           seconds per stage (set-up, soundtrack, render, PNG, MP4) on stderr\n"
      << "  --help              this text\n";
    return s.str();
}

// Splits at the commas first and converts afterwards, so a wrong count is reported before a
// malformed number. The points are stored one coordinate at a time: after a failure on number 5,
// the first two points have already been overwritten.
Status ParsePoints(const std::string& text, PicturePoint (&points)[4])
{
    std::vector<std::string> fields;
    std::string field;
    for (char c : text) {
        if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else {
            field.push_back(c);
        }
    }
    // The last field has no comma behind it and is added here. Empty fields count too: an empty
    // text gives 1 field, and eight numbers with a trailing comma give 9, so both are refused.
    fields.push_back(field);
    if (fields.size() != 8)
        return Status::BadInput("--points needs 8 numbers x0,y0,x1,y1,x2,y2,x3,y3, got "
                                + std::to_string(fields.size()));
    // Even fields are x and odd ones y, with two fields to a point: field 5 (the sixth number)
    // goes to points[2].y. The message counts from 1, as a user would.
    for (int i = 0; i < 8; ++i) {
        double v = 0;
        if (!ParseNumber(fields[i], v))
            return Status::BadInput("--points: '" + fields[i] + "' (number " + std::to_string(i + 1)
                                    + ") is not a number");
        (i % 2 == 0 ? points[i / 2].x : points[i / 2].y) = v;
    }
    return Status::Success();
}

// Options may come in any order, and a repeated one overwrites its earlier value. Fields whose
// option is absent keep what the caller put there.
Status ParseOptions(const std::vector<std::string>& args, HostOptions& o)
{
    bool hasPicture = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        // Takes the next argument as the value, even one that begins with dashes. `i` is captured
        // by reference, so the loop continues behind the value and does not read it as an option.
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (name == "--help" || name == "-h") {
            // Parsing goes on after --help, so a bad option behind it still gives an error instead
            // of the help flag alone.
            o.help = true;
        } else if (name == "--report") {
            o.report = true;
        } else if (name == "--no-video") {
            o.mux = false;
        } else if (name == "--timings") {
            o.timings = true;
        } else if (name == "--size" || name == "--fps" || name == "--frames" || name == "--out" || name == "--picture"
                   || name == "--points" || name == "--wav" || name == "--seconds" || name == "--visemes") {
            // The options that take a value share this one check. A new one has to be added to the
            // condition above and get its own branch below, because the final else takes whatever
            // is left to be --visemes.
            if (!value(v)) return Status::BadInput(name + " needs a value");
            if (name == "--size") {
                // Split at the first lower-case 'x': "640x480" gives "640" and "480", while
                // "640x480x2" leaves "480x2" for the height, which ParseInt refuses.
                const size_t x = v.find('x');
                long w = 0, h = 0;
                if (x == std::string::npos || !ParseInt(v.substr(0, x), kMinFrameSide, kMaxFrameSide, w)
                    || !ParseInt(v.substr(x + 1), kMinFrameSide, kMaxFrameSide, h))
                    return Status::BadInput("--size '" + v + "': expected WxH, each side "
                                            + std::to_string(kMinFrameSide) + " to " + std::to_string(kMaxFrameSide));
                o.width = static_cast<int>(w);
                o.height = static_cast<int>(h);
            } else if (name == "--fps") {
                long f = 0;
                if (!ParseInt(v, kMinFps, kMaxFps, f))
                    return Status::BadInput("--fps '" + v + "': expected " + std::to_string(kMinFps) + " to "
                                            + std::to_string(kMaxFps));
                o.fps = static_cast<int>(f);
            } else if (name == "--frames") {
                long n = 0;
                // Zero is refused, and an unset limit stays at its negative default, so RenderClip
                // can tell "no limit" by the sign.
                if (!ParseInt(v, 1, 100000000, n)) return Status::BadInput("--frames '" + v + "': expected 1 or more");
                o.frameLimit = n;
            } else if (name == "--out") {
                if (v.empty()) return Status::BadInput("--out needs a folder");
                o.outputFolder = v;
            } else if (name == "--picture") {
                if (v.empty()) return Status::BadInput("--picture needs a file");
                o.picture = v;
                hasPicture = true;
            } else if (name == "--points") {
                const Status s = ParsePoints(v, o.points);
                if (!s.Ok()) return s;
                // Set only once all eight numbers have been read, because ParsePoints writes
                // straight into o.points.
                o.hasPoints = true;
            } else if (name == "--wav") {
                if (v.empty()) return Status::BadInput("--wav needs a file");
                o.wav = v;
            } else if (name == "--seconds") {
                double s = 0;
                // Both ends of the range are allowed; 0.5 and 3600 pass.
                if (!ParseNumber(v, s) || s < kMinSpeechSeconds || s > kMaxSpeechSeconds)
                    return Status::BadInput("--seconds '" + v + "': expected 0.5 to 3600");
                o.speechSeconds = s;
            } else {
                if (v.empty()) return Status::BadInput("--visemes needs a file");
                o.visemes = v;
            }
        } else {
            return Status::BadInput("unknown option '" + name + "' (see --help)");
        }
    }
    // Compared after the loop so that --picture and --points may come in either order. Both or
    // neither must be given.
    if (hasPicture != o.hasPoints)
        return Status::BadInput(hasPicture ? "--picture needs --points (the outer eye corners and the mouth corners)"
                                           : "--points needs --picture");
    return Status::Success();
}

}  // namespace jtphost
