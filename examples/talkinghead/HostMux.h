// The MP4 of the frames and the soundtrack, made by ffmpeg when it is
// installed. ffmpeg is started directly with an argument vector (no shell),
// reading only the program's own files and writing only its own MP4.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jtphost {

// The folder as part of ffmpeg's frame-name pattern: '%' doubled, so a
// folder name is never read as a pattern.
std::string EscapePattern(const std::string& folder);

// ffmpeg's arguments (after its name) for `frames` frames at fps from the
// absolute folder, which also receives the MP4; the soundtrack is kept whole
// where it outlasts the frames. Every path goes through the
// "file:" protocol, so no name is read as an option, a URL or a device.
std::vector<std::string> MuxArguments(const std::string& folder, int fps, uint32_t frames);

struct MuxOutcome {
    enum Kind { Made, Missing, Failed } kind = Failed;
    std::string message;
};

// Runs `program` (found on PATH; "ffmpeg" in use) with the arguments and
// waits for it. Missing when it is not installed, Failed when it cannot be
// started or ends with another status than 0.
MuxOutcome RunTool(const std::string& program, const std::vector<std::string>& args);

// Makes <folder>/clip.mp4 with ffmpeg.
MuxOutcome MuxClip(const std::string& folder, int fps, uint32_t frames);

}  // namespace jtphost
