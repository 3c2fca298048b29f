/*
 * Builds an ffmpeg command line that joins numbered PNG frames and the soundtrack into a video,
 * runs it as a child process and waits for it to end. The arguments go to the program as separate
 * strings without a shell, so paths need no quoting. The result tells a program that could not be
 * found from one that failed.
 */
#include "HostMux.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "HostOutput.h"

extern char** environ;

namespace jtphost {

// Doubles each percent sign, because ffmpeg reads the frame path as a number pattern: a folder
// "a%b" becomes "a%%b". The soundtrack and video paths are no patterns and stay as they are.
std::string EscapePattern(const std::string& folder)
{
    std::string out;
    for (char c : folder) {
        out.push_back(c);
        if (c == '%') out.push_back('%');
    }
    return out;
}

namespace {

std::string Seconds(double s)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", s);
    return text;
}

}  // namespace

// The "file:" prefix stops ffmpeg from taking a colon in the folder name for a protocol.
std::vector<std::string> MuxArguments(const std::string& folder, int fps, uint32_t frames)
{
    // clang-format off
    return {"-nostdin", "-hide_banner", "-loglevel", "error", "-y",
            // The frames: read for their span and half a frame, so exactly
            // these; a limit on output frames would instead end the audio
            // with the video's last packet.
            "-framerate", std::to_string(fps), "-start_number", "0", "-t", Seconds((frames + 0.5) / fps),
            "-i", "file:" + EscapePattern(folder) + "/frame-%06d.png",
            "-i", "file:" + folder + "/" + kSoundtrackName,
            // yuv420p needs even sides: pad an odd one by a pixel.
            "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
            "-c:a", "aac", "-b:a", "96k",
            "file:" + folder + "/" + kVideoName};
    // clang-format on
}

MuxOutcome RunTool(const std::string& program, const std::vector<std::string>& args)
{
    // These pointers borrow from the program name and the arguments, which must stay unchanged
    // until the spawn returns. The list has to end with a null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads an empty input instead of sharing the host's terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number directly, so errno is not consulted here.
    if (started == ENOENT) return {MuxOutcome::Missing, program + " is not installed"};
    if (started != 0) return {MuxOutcome::Failed, "cannot start " + program + ": " + std::strerror(started)};
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so EINTR just waits again.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return {MuxOutcome::Failed, "lost track of " + program + ": " + std::strerror(errno)};
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {MuxOutcome::Made, ""};
    if (WIFEXITED(status))
        return {MuxOutcome::Failed, program + " ended with status " + std::to_string(WEXITSTATUS(status))};
    // The wait asks for no stopped children, so one that did not exit was ended by a signal.
    return {MuxOutcome::Failed, program + " was stopped by signal " + std::to_string(WTERMSIG(status))};
}

MuxOutcome MuxClip(const std::string& folder, int fps, uint32_t frames)
{
    MuxOutcome out = RunTool("ffmpeg", MuxArguments(folder, fps, frames));
    // Only the missing case gets a new message, with advice on installing; other failures keep the
    // one from the run.
    if (out.kind == MuxOutcome::Missing)
        out.message =
            "ffmpeg is not installed, so there is no MP4 (the frames and the soundtrack are there). "
            "Install it with: sudo apt-get install ffmpeg";
    return out;
}

}  // namespace jtphost
