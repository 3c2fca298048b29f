/*
 * Builds the list of timed viseme keys that moves the mouth, either from a text track or from the
 * speech itself. LoadVisemeFile reads a file into memory under a size cap and passes the text to
 * ParseVisemeText, which checks it line by line and hands the keys over only when the whole text
 * is good. VisemesFromLoudness works apart from both: it measures level and sign changes in the
 * samples under a video frame and has no failure status. Both routes yield at most kMaxVisemeKeys
 * keys, with times that never go back.
 */
#include "HostVisemes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

namespace jtphost {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The fields of a line split at blanks.
std::vector<std::string_view> Fields(std::string_view line)
{
    // The fields are views into the caller's line and are valid only as long as its text is.
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        // Blanks at the end of a line leave an empty run here, which is not a field.
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// A decimal number of digits only (no sign), at most `high`.
enum class Number { Ok, NotANumber, OutOfRange };
// With a limit of 255, "255" is Ok, "256" is OutOfRange, and "-1" or "1.5" is NotANumber. out is
// written only on Ok.
Number ParseUnsigned(std::string_view text, uint64_t high, uint64_t& out)
{
    if (text.empty()) return Number::NotANumber;
    for (char c : text)
        if (c < '0' || c > '9') return Number::NotANumber;
    uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too long for 64 bits is still a whole number, so it is reported as out of range.
    if (ec == std::errc::result_out_of_range) return Number::OutOfRange;
    if (ec != std::errc() || ptr != text.data() + text.size()) return Number::NotANumber;
    if (value > high) return Number::OutOfRange;
    out = value;
    return Number::Ok;
}

std::string Printable(std::string_view text)
{
    std::string out;
    // The unsigned cast lets bytes from 0x80 up, as in UTF-8 text, pass unchanged; control
    // characters become '?' so the message stays on one line.
    for (char c : text.substr(0, 40)) out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
    if (text.size() > 40) out += "...";
    return out;
}

}  // namespace

Status ParseVisemeText(std::string_view text, const std::string& name, std::vector<VisemeKey>& keys)
{
    std::vector<VisemeKey> out;
    size_t lineNumber = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        // Blank and comment lines count too, so the number in a message matches the line in an
        // editor.
        ++lineNumber;
        size_t end = text.find('\n', pos);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = last ? text.size() : end + 1;
        // Removed before the length test, so the CR does not count towards the limit.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string where = name + ":" + std::to_string(lineNumber) + ": ";
        if (line.size() > kMaxVisemeLineLength)
            return Status::BadInput(where + "line longer than " + std::to_string(kMaxVisemeLineLength) + " characters");
        size_t first = 0;
        while (first < line.size() && IsBlank(line[first])) ++first;
        if (first == line.size() || line[first] == '#') continue;
        const std::vector<std::string_view> f = Fields(line);
        if (f.size() != 3)
            return Status::BadInput(where + "expected 'time_ms viseme weight', found " + std::to_string(f.size())
                                    + " fields");
        static constexpr const char* kWhat[3] = {"time", "viseme", "weight"};
        // These limits are what make the narrowing casts at push_back lossless.
        static constexpr uint64_t kHigh[3] = {kMaxVisemeTimeMs, kVisemeCount - 1, 255};
        static constexpr const char* kRange[3] = {"0 to 86400000 ms", "0 to 15", "0 to 255"};
        uint64_t v[3] = {};
        for (int k = 0; k < 3; ++k) {
            const Number n = ParseUnsigned(f[k], kHigh[k], v[k]);
            if (n == Number::NotANumber)
                return Status::BadInput(where + kWhat[k] + " '" + Printable(f[k]) + "' is not a whole number");
            if (n == Number::OutOfRange)
                return Status::BadInput(where + kWhat[k] + " " + Printable(f[k]) + " is outside " + kRange[k]);
        }
        if (!out.empty() && v[0] < out.back().time)
            return Status::BadInput(where + "time " + std::to_string(v[0]) + " is before the previous key's "
                                    + std::to_string(out.back().time));
        // Tested before adding, so exactly kMaxVisemeKeys keys are accepted and the next one
        // fails.
        if (out.size() >= kMaxVisemeKeys)
            return Status::BadInput(where + "more than " + std::to_string(kMaxVisemeKeys) + " keys");
        out.push_back({static_cast<uint32_t>(v[0]), static_cast<int16_t>(v[1]), static_cast<uint16_t>(v[2])});
    }
    if (out.empty()) return Status::BadInput(name + ": no keys");
    keys = std::move(out);
    return Status::Success();
}

Status LoadVisemeFile(const std::string& path, std::vector<VisemeKey>& keys)
{
    // The pointer's deleter closes the file on each return below.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return Status::BadInput("cannot read the viseme file " + path);
    std::string text;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        // Tested before appending, so the text never grows past the cap.
        if (text.size() + got > kMaxVisemeFileBytes)
            return Status::BadInput("the viseme file " + path + " is larger than "
                                    + std::to_string(kMaxVisemeFileBytes >> 20) + " MiB");
        text.append(buffer, got);
    }
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart.
    if (std::ferror(file.get())) return Status::BadInput("cannot read the viseme file " + path);
    return ParseVisemeText(text, path, keys);
}

std::vector<VisemeKey> VisemesFromLoudness(const int16_t* samples, size_t count, uint32_t rate, int fps,
                                           uint32_t frameCount)
{
    std::vector<VisemeKey> keys;
    if (fps <= 0 || rate == 0 || frameCount == 0) return keys;
    // Rounded up: 65535 frames give a step of 1, 65536 a step of 2. Frames stepped over are not
    // measured.
    const uint32_t step = static_cast<uint32_t>((uint64_t{frameCount} + kMaxVisemeKeys - 1) / kMaxVisemeKeys);
    // Levels as a share of full scale: below kQuiet the mouth rests, at kLoud
    // and above it opens fully.
    constexpr double kQuiet = 0.02;
    constexpr double kLoud = 0.25;
    for (uint32_t k = 0; k < frameCount; k += step) {
        // Both ends are computed from k, so windows of neighbouring frames meet without a gap: at
        // 22050 Hz and 24 fps, frame 0 covers samples 0 to 917 and frame 1 samples 918 to 1836.
        const uint64_t from = uint64_t{k} * rate / static_cast<uint64_t>(fps);
        const uint64_t to = std::min<uint64_t>(count, (uint64_t{k} + 1) * rate / static_cast<uint64_t>(fps));
        double sum = 0;
        uint64_t crossings = 0;
        for (uint64_t i = from; i < to; ++i) {
            const double s = samples[i] / 32768.0;
            sum += s * s;
            if (i > from && (samples[i] < 0) != (samples[i - 1] < 0)) ++crossings;
        }
        // A window starting at or past the last sample has no samples and gets the rest key.
        const uint64_t n = to > from ? to - from : 0;
        const double rms = n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
        VisemeKey key{static_cast<uint32_t>(uint64_t{k} * 1000 / static_cast<uint64_t>(fps)), kVisemeRest, 0};
        if (rms >= kQuiet) {
            // An rms of 0.066 gives level 0.2 and weight 128; the weight runs from 96 at kQuiet to
            // 255 at kLoud.
            const double level = std::min(1.0, (rms - kQuiet) / (kLoud - kQuiet));
            // Crossings per second of the window tell vowels from hisses.
            const double rate_hz = static_cast<double>(crossings) * rate / static_cast<double>(n);
            // A plain tone crosses zero twice per cycle, so 900 crossings per second match about
            // 450 Hz. In a window of 882 samples at 22050 Hz, 30 crossings make 750 per second and
            // choose the wide shape.
            key.viseme = rate_hz < 900 ? kVisemeWideOpen : rate_hz < 2500 ? kVisemeMidOpen : kVisemeHiss;
            key.weight = static_cast<uint16_t>(std::lround(96 + 159 * level));
        }
        keys.push_back(key);
    }
    return keys;
}

}  // namespace jtphost
