// The clip's viseme keys: read from a viseme track file, or made from the
// speech's loudness per frame.
//
// Viseme track file (our own text format): one key per line,
// "time_ms viseme weight", fields separated by spaces or tabs; blank lines
// and lines starting with '#' are skipped, a CR before the line end is
// allowed. Times rise (equal times allowed), visemes are 0 to 15 (0 the rest
// shape), weights 0 to 255.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "HostErrors.h"

namespace jtphost {

// The face core's key layout (time, viseme, weight), kept here so the parser
// and the loudness rule need nothing of the library.
struct VisemeKey {
    uint32_t time;
    int16_t viseme;
    uint16_t weight;
};

// Bounds of a viseme track file.
inline constexpr size_t kMaxVisemeLineLength = 256;       // characters before the line end
inline constexpr size_t kMaxVisemeKeys = 65535;           // a track holds fewer than 65,536 keys
inline constexpr uint32_t kMaxVisemeTimeMs = 86400000;    // one day
inline constexpr size_t kMaxVisemeFileBytes = 64u << 20;  // read no further than this
inline constexpr int kVisemeCount = 16;

// Parses the text of a viseme track file. On failure keys is untouched and
// the message is "<name>:<line>: <what>".
Status ParseVisemeText(std::string_view text, const std::string& name, std::vector<VisemeKey>& keys);

// Reads and parses the file at path (UTF-8); a missing, unreadable or
// oversized file gives kExitBadInput.
Status LoadVisemeFile(const std::string& path, std::vector<VisemeKey>& keys);

// Visemes chosen by the loudness of each frame's window of 16-bit mono
// samples: frame k covers samples [k x rate / fps, (k + 1) x rate / fps)
// and gets one key at k x 1000 / fps ms. A quiet window gives the rest shape
// (viseme 0, weight 0); a louder one an open shape whose weight grows with
// the level, the shape chosen by the window's zero crossings (few: an open
// vowel, more: a narrower one, many: a hiss). With more than kMaxVisemeKeys
// frames, every n-th frame gets a key so the track stays within bounds.
std::vector<VisemeKey> VisemesFromLoudness(const int16_t* samples, size_t count, uint32_t rate, int fps,
                                           uint32_t frameCount);

// The viseme shapes the loudness rule uses.
inline constexpr int16_t kVisemeRest = 0;
inline constexpr int16_t kVisemeWideOpen = 5;  // AA
inline constexpr int16_t kVisemeMidOpen = 4;   // AO
inline constexpr int16_t kVisemeHiss = 12;     // S, Z

}  // namespace jtphost
