/*
 * Looks after the output folder, the numbered frame files in it, and the text that reports on a
 * run. PrepareOutputFolder yields the absolute path that the other steps can build file names on.
 * FrameFileName and IsFrameFileName are a matching pair, and RemoveStaleFrames relies on the
 * second to decide which files it may delete. The checksum, lip gap and report line are plain
 * calculations without shared state, while Progress remembers what it last showed so that it does
 * not repeat itself.
 */
#include "HostOutput.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace jtphost {

std::string FrameFileName(uint32_t k)
{
    char name[32];
    // %06u pads to six digits but does not cut: 1000000 would give seven, a name that
    // IsFrameFileName no longer recognises.
    std::snprintf(name, sizeof name, "frame-%06u.png", k);
    return name;
}

bool IsFrameFileName(const std::string& name, uint32_t& k)
{
    // The layout is fixed: 6 characters of prefix, 6 digits and 4 of extension make 16. The length
    // is tested first, so the positions used below exist.
    if (name.size() != 16 || name.compare(0, 6, "frame-") != 0 || name.compare(12, 4, ".png") != 0) return false;
    uint32_t v = 0;
    for (size_t i = 6; i < 12; ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        v = v * 10 + static_cast<uint32_t>(name[i] - '0');
    }
    // `k` is written only for a full match; otherwise the caller's value stays.
    k = v;
    return true;
}

Status PrepareOutputFolder(const std::string& folder, std::string& absolute)
{
    if (folder.empty()) return Status::BadInput("no output folder");
    std::wstring wide;
    if (!Utf8ToWide(folder, wide)) return Status::BadInput("the output folder's name is not UTF-8");
    std::string path = folder;
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return Status::BadInput("cannot find the current folder");
        path = std::string(cwd) + "/" + path;
    }
    // Make each missing part in turn; an existing part must be a folder.
    for (size_t at = 1; at <= path.size(); ++at) {
        // Acts only at a slash or at the end of the path. For "/a/b" the parts are "/a" (at = 2)
        // and "/a/b" (at = 4), so a parent exists before its child is made.
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        struct stat st {};
        if (stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return Status::BadInput("the output path " + part + " is not a folder");
            continue;
        }
        // EEXIST is accepted because another process may create the folder between the stat above
        // and this call.
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return Status::BadInput("cannot create the output folder " + part + ": " + std::strerror(errno));
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Creating files in a folder takes both write and search permission on it.
    if (access(path.c_str(), W_OK | X_OK) != 0) return Status::BadInput("cannot write into the output folder " + path);
    absolute = path;
    return Status::Success();
}

Status CheckOwnFile(const std::string& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return Status::Success();
        return Status::BadInput("cannot look at " + path + ": " + std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) return Status::BadInput(path + " exists and is not a plain file; it is left alone");
    return Status::Success();
}

uint32_t RemoveStaleFrames(const std::string& folder, uint32_t from)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), &closedir);
    if (!dir) return 0;
    uint32_t removed = 0;
    while (const dirent* e = readdir(dir.get())) {
        uint32_t k = 0;
        if (!IsFrameFileName(e->d_name, k) || k < from) continue;
        const std::string path = folder + "/" + e->d_name;
        struct stat st {};
        // lstat looks at the entry itself, so a symbolic link or folder with a frame's name stays.
        // A file that cannot be removed is left uncounted and does not stop the loop.
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}

uint64_t PixelChecksum(const _ZTImage& image)
{
    uint64_t h = 0xcbf29ce484222325ull;
    // An image without pixels gives the start value, which is the FNV-1a sum of no bytes.
    if (!image.data) return h;
    const size_t row = static_cast<size_t>(image.width) * image.bytesPerPixel;
    for (int y = 0; y < image.height; ++y) {
        // Rows are found by stride but summed only over `row` bytes: 3 pixels of 3 bytes in a
        // stride of 12 add 9 bytes and skip 3.
        const uint8_t* p = static_cast<const uint8_t*>(image.data) + static_cast<size_t>(y) * image.stride;
        for (size_t i = 0; i < row; ++i) {
            h ^= p[i];
            h *= 0x100000001b3ull;
        }
    }
    return h;
}

double LipGap(const int32_t* points)
{
    // Index 35 * 3 + 1 is the y of point 35. Both values become double before the subtraction, so
    // the difference cannot overflow int32_t; a difference of 212992 gives 3.25.
    return std::fabs(static_cast<double>(points[35 * 3 + 1]) - static_cast<double>(points[14 * 3 + 1])) / 65536.0;
}

std::string ReportLine(uint32_t frame, uint32_t timeMs, double gap, uint64_t checksum)
{
    char line[128];
    std::snprintf(line, sizeof line, "frame %u time %u gap %.4f checksum %016llx", frame, timeMs, gap,
                  static_cast<unsigned long long>(checksum));
    return line;
}

Progress::Progress(uint32_t total, bool terminal, FILE* out) : m_Total(total), m_Terminal(terminal), m_Out(out) {}

void Progress::Update(uint32_t done)
{
    if (m_Total == 0) return;
    // Multiplied in 64 bits, as done * 100 would wrap in 32 bits from 42,949,673 frames on.
    const int percent = static_cast<int>(uint64_t{done} * 100 / m_Total);
    if (m_Terminal) {
        if (percent == m_LastPercent) return;
        m_LastPercent = percent;
        constexpr int kWidth = 40;
        // At 50% this is 20: the precision prints 20 marks and the empty string is padded to the
        // other 20 columns.
        const int filled = percent * kWidth / 100;
        std::fprintf(m_Out, "\r[%.*s%*s] %3d%%  frame %u of %u", filled, "########################################",
                     kWidth - filled, "", percent, done, m_Total);
        std::fflush(m_Out);
        return;
    }
    // One line for the frame that reaches a further tenth, however many
    // tenths it passes (a short clip passes several with each frame).
    const int tenth = percent / 10;
    // The last tenth starts at 0, so nothing is printed below 10%. With 3 frames in all, the first
    // one reaches 33% and prints 30% straight away.
    if (tenth <= m_LastTenth) return;
    m_LastTenth = tenth;
    std::fprintf(m_Out, "rendered %d%% (%u of %u frames)\n", tenth * 10, done, m_Total);
    std::fflush(m_Out);
}

void Progress::Finish()
{
    // Brings the display to 100% even if the last updates were left out; if 100% is already shown,
    // Update prints nothing again.
    Update(m_Total);
    if (m_Terminal) std::fputc('\n', m_Out);
    std::fflush(m_Out);
}

}  // namespace jtphost
