#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ZTPlatformFS.h"
#include "ZTPlatformMapping.h"

namespace mapping = ZT::platform::mapping;

namespace {

// Whether a lock of a description of its own can be taken on the file.
bool LockIsFree(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

TEST(PlatformMapping, NewFilesAreLockedAndNamedWhileASweepRuns)
{
    // A process sweeping the folder without pause removes every file whose
    // lock it can take. Each file made meanwhile must come back locked and
    // still under its name: one the sweep removed in the instant between its
    // creation and its lock is replaced by another.
    std::string root = ZT::platform::TempDirectory() + "/zt_mapping_XXXXXX";
    ASSERT_NE(mkdtemp(root.data()), nullptr);
    const std::string dir = root + "/files";
    ASSERT_EQ(mapping::EnsurePrivateFolder(dir), mapping::FolderStatus::Ready);

    int stop[2];
    ASSERT_EQ(pipe(stop), 0);
    const pid_t sweeper = fork();
    ASSERT_GE(sweeper, 0);
    if (sweeper == 0) {
        close(stop[1]);
        fcntl(stop[0], F_SETFL, O_NONBLOCK);
        std::vector<ZT::platform::DirEntry> entries;
        char c;
        while (read(stop[0], &c, 1) < 0) {
            if (!ZT::platform::ListDirectory(dir, entries)) continue;
            for (const auto& e : entries) mapping::RemoveUnusedFile(dir + "/" + e.name, nullptr);
        }
        _exit(0);
    }
    close(stop[0]);

    int lost = 0, unlocked = 0, failed = 0;
    for (int i = 0; i < 10000; ++i) {
        std::string path;
        const int fd = mapping::CreateTempFile(dir, "ZT_", ".tmp", path);
        if (fd < 0) {
            ++failed;
            continue;
        }
        if (!mapping::PathNamesDescriptor(path, fd)) ++lost;
        if (LockIsFree(path)) ++unlocked;
        mapping::RemoveFileOfDescriptor(path, fd);
        mapping::CloseDescriptor(fd);
    }
    close(stop[1]);
    int status = 0;
    waitpid(sweeper, &status, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(lost, 0) << "files whose name a sweep removed before they were locked";
    EXPECT_EQ(unlocked, 0);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

TEST(PlatformMapping, FolderStatusSaysWhy)
{
    std::string root = ZT::platform::TempDirectory() + "/zt_mapping_XXXXXX";
    ASSERT_NE(mkdtemp(root.data()), nullptr);
    const std::string file = root + "/file";
    const int fd = open(file.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string open = root + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(chmod(open.c_str(), 0707), 0);
    const std::string link = root + "/link";
    ASSERT_EQ(symlink(root.c_str(), link.c_str()), 0);
    const struct {
        const char* name;
        std::string path;
        mapping::FolderStatus status;
        bool created;
    } cases[] = {
        {"a new folder", root + "/new", mapping::FolderStatus::Ready, true},
        {"the same folder again", root + "/new/", mapping::FolderStatus::Ready, false},
        {"a file", file, mapping::FolderStatus::NotAFolder, false},
        {"a link to a private folder", link + "/", mapping::FolderStatus::NotAFolder, false},
        {"a folder others may write", open, mapping::FolderStatus::OpenToOthers, false},
        {"a missing parent", root + "/missing/deeper", mapping::FolderStatus::CannotCreate, false},
        {"no path", "", mapping::FolderStatus::CannotCreate, false},
    };
    for (const auto& c : cases) {
        bool created = !c.created;
        EXPECT_EQ(mapping::EnsurePrivateFolder(c.path, &created), c.status) << c.name;
        EXPECT_EQ(created, c.created) << c.name;
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

}  // namespace
