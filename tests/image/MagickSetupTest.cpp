// Who sets MagickCore's thread and resource limits: the library, only when it
// started MagickCore itself; a host that started MagickCore keeps its own
// settings.
// Who ends it: ZTImageMagickCleanup, only when the library started it.
//
// MagickCore is set up once per process, so each case runs in a fresh copy
// of this test program (started with ZT_MAGICK_SETUP_CASE set), which does
// the case before any test runs and exits with its verdict.
#include <gtest/gtest.h>

#include <magick/MagickCore.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "ZTImage.h"
#include "ZTImageFile.h"
#include "ZTImageFileInternal.h"
#include "ZTImageResize.h"

namespace {

constexpr char kCaseVariable[] = "ZT_MAGICK_SETUP_CASE";
constexpr MagickSizeType kHostLimit = 2;

// Hands the library a small BGRA image to turn into a MagickCore image: the
// library's first use of MagickCore.
bool LibraryUsesMagick()
{
    _ZTImage img{};
    if (ZTImageCreate(&img, 2, 2, ZT_PIXEL_BGRA32).IsFailed()) return false;
    _Image* image = nullptr;
    const bool ok = ZTImageToMagick(&img, &image, 0).Code() == 0 && image;
    if (image) DestroyImageList(image);
    ZTImageDestroy(&img);
    return ok;
}

// 0 when the case holds; the message says what was seen otherwise.
int RunCase(const std::string& name)
{
    if (IsMagickCoreInstantiated() != MagickFalse) {
        std::fprintf(stderr, "MagickCore was running before the case\n");
        return 3;
    }
    if (name == "library") {
        if (!LibraryUsesMagick()) return 4;
        const MagickSizeType limit = GetMagickResourceLimit(ThreadResource);
        if (IsMagickCoreInstantiated() == MagickFalse || limit != 1) {
            std::fprintf(stderr, "library start: thread limit %llu, expected 1\n", limit);
            return 1;
        }
        // The library's first limits, as low as MagickCore's policy lets
        // them be: no pixel cache on disk, sides, area (MagickCore's own is
        // exclusive) and frames at most the library's.
        const MagickSizeType disk = GetMagickResourceLimit(DiskResource), map = GetMagickResourceLimit(MapResource);
        const MagickSizeType width = GetMagickResourceLimit(WidthResource);
        const MagickSizeType height = GetMagickResourceLimit(HeightResource);
        const MagickSizeType area = GetMagickResourceLimit(AreaResource);
        const MagickSizeType memory = GetMagickResourceLimit(MemoryResource);
        const MagickSizeType frames = GetMagickResourceLimit(ListLengthResource);
        if (disk != 0 || map != 0 || width > 16384 || height > 16384 || area > (64ull << 20) + 1
            || memory > (512ull << 20) || frames > 64) {
            std::fprintf(
                stderr,
                "library start: limits disk %llu map %llu sides %llu x %llu area %llu memory %llu frames %llu\n", disk,
                map, width, height, area, memory, frames);
            return 1;
        }
        return 0;
    }
    if (name == "host") {
        MagickCoreGenesis(nullptr, MagickFalse);
        SetMagickResourceLimit(ThreadResource, kHostLimit);
        const MagickSizeType chosen = GetMagickResourceLimit(ThreadResource);
        if (!LibraryUsesMagick()) return 4;
        const MagickSizeType limit = GetMagickResourceLimit(ThreadResource);
        if (limit != chosen) {
            std::fprintf(stderr, "host start: thread limit %llu, host chose %llu\n", limit, chosen);
            return 1;
        }
        return 0;
    }
    if (name == "cleanup") {
        // Ended when the library started it, started again on the next use.
        if (!LibraryUsesMagick()) return 4;
        ZTImageMagickCleanup();
        if (IsMagickCoreInstantiated() != MagickFalse) {
            std::fprintf(stderr, "cleanup left the library's MagickCore running\n");
            return 1;
        }
        if (!LibraryUsesMagick() || IsMagickCoreInstantiated() == MagickFalse) return 2;
        ZTImageMagickCleanup();
        return IsMagickCoreInstantiated() == MagickFalse ? 0 : 1;
    }
    if (name == "host-cleanup") {
        MagickCoreGenesis(nullptr, MagickFalse);
        if (!LibraryUsesMagick()) return 4;
        ZTImageMagickCleanup();
        if (IsMagickCoreInstantiated() == MagickFalse) {
            std::fprintf(stderr, "cleanup ended the host's MagickCore\n");
            return 1;
        }
        return LibraryUsesMagick() ? 0 : 2;
    }
    return 5;
}

// Runs before main: in a case's own process, do the case and exit.
const bool g_caseRun = [] {
    const char* name = std::getenv(kCaseVariable);
    if (name) std::_Exit(RunCase(name));
    return false;
}();

// Starts this program again for one case; its exit status.
int RunInFreshProcess(const char* name)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv(kCaseVariable, name, 1);
        execl("/proc/self/exe", "image_tests", static_cast<char*>(nullptr));
        std::_Exit(6);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

TEST(MagickSetup, LibraryStartSetsOneThreadAndTheLibrarysLimits) { EXPECT_EQ(RunInFreshProcess("library"), 0); }

TEST(MagickSetup, HostStartKeepsTheHostsThreadLimit)
{
    if (std::thread::hardware_concurrency() < kHostLimit) {
        GTEST_SKIP() << "one processor: a host's limit of " << kHostLimit << " reads as 1, like the library's";
    }
    EXPECT_EQ(RunInFreshProcess("host"), 0);
}

TEST(MagickSetup, CleanupEndsOnlyTheLibrarysOwnStart)
{
    EXPECT_EQ(RunInFreshProcess("cleanup"), 0);
    EXPECT_EQ(RunInFreshProcess("host-cleanup"), 0);
}

}  // namespace
