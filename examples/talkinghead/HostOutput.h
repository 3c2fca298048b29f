// Where the clip goes and how its making is shown: the output folder and the
// program's own file names in it, the per-frame report, the progress display.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "HostErrors.h"
#include "ZTImage.h"

namespace jtphost {

// The program's own file names; it writes, overwrites and removes no others.
inline constexpr const char* kSoundtrackName = "soundtrack.wav";
inline constexpr const char* kVideoName = "clip.mp4";
inline constexpr uint32_t kMaxFrames = 1000000;  // frame-000000.png to frame-999999.png

// "frame-000042.png" for k = 42 (k below kMaxFrames).
std::string FrameFileName(uint32_t k);

// True for a name FrameFileName makes (six digits), with its number.
bool IsFrameFileName(const std::string& name, uint32_t& k);

// Creates the folder and its missing parents (0755) and gives back its
// absolute path. kExitBadInput when its name is not UTF-8, a part of it is
// not a folder or it cannot be made.
Status PrepareOutputFolder(const std::string& folder, std::string& absolute);

// A path of ours that may be written: absent, or a regular file (never
// through a symbolic link, a folder or a device of that name).
Status CheckOwnFile(const std::string& path);

// Removes frame files of ours numbered `from` and up (left by a longer run),
// so the folder holds one clip. Returns how many went.
uint32_t RemoveStaleFrames(const std::string& folder, uint32_t from);

// FNV-1a (64 bits) over the pixel bytes of each row, row padding left out:
// equal pixels give equal sums whatever the file around them.
uint64_t PixelChecksum(const _ZTImage& image);

// The lip gap of 315 face points (x, y, z per point, 16.16): the distance in
// y between the inner lip middles (points 14 and 35), in points' units.
double LipGap(const int32_t* points);

// One report line: "frame 12 time 400 gap 3.2500 checksum 0123456789abcdef".
std::string ReportLine(uint32_t frame, uint32_t timeMs, double gap, uint64_t checksum);

// Progress on stderr: a bar redrawn in place on a terminal, otherwise one
// line for each frame that reaches a further tenth: "rendered 60% (2 of 3
// frames)".
class Progress {
public:
    Progress(uint32_t total, bool terminal, FILE* out = stderr);
    void Update(uint32_t done);
    void Finish();

private:
    uint32_t m_Total;
    bool m_Terminal;
    FILE* m_Out;
    int m_LastTenth = 0;
    int m_LastPercent = -1;
};

}  // namespace jtphost
