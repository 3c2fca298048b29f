#include "ZTPlatformMapping.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace ZT::platform::mapping {

namespace {

std::string WithoutTrailingSeparators(const std::string& path)
{
    std::string out = path;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

}  // namespace

// Path strings can fail to allocate; every such failure is reported as the
// operation's failure, never as an exception.

uint32_t CurrentUserId()
{
    return static_cast<uint32_t>(geteuid());
}

FolderStatus EnsurePrivateFolder(const std::string& dir, bool* created)
try {
    if (created) *created = false;
    // Without the trailing separator lstat would follow a link in its place.
    const std::string path = WithoutTrailingSeparators(dir);
    if (path.empty()) return FolderStatus::CannotCreate;
    if (mkdir(path.c_str(), 0700) == 0) {
        if (created) *created = true;
    } else if (errno != EEXIST) {
        return FolderStatus::CannotCreate;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return FolderStatus::CannotCreate;
    if (!S_ISDIR(st.st_mode)) return FolderStatus::NotAFolder;
    if (st.st_uid != geteuid()) return FolderStatus::OtherOwner;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return FolderStatus::OpenToOthers;
    return FolderStatus::Ready;
} catch (...) {
    return FolderStatus::CannotCreate;
}

bool RemoveEmptyFolder(const std::string& dir)
try {
    const std::string path = WithoutTrailingSeparators(dir);
    if (path.empty()) return false;
    // rmdir refuses a folder that still holds anything, so nothing in it is lost.
    return rmdir(path.c_str()) == 0 || errno == ENOENT;
} catch (...) {
    return false;
}

bool IsSameFolder(const std::string& a, const std::string& b)
try {
    const std::string pa = WithoutTrailingSeparators(a);
    const std::string pb = WithoutTrailingSeparators(b);
    if (pa == pb) return true;
    struct stat sa {}, sb {};
    if (stat(pa.c_str(), &sa) != 0 || stat(pb.c_str(), &sb) != 0) return false;
    return S_ISDIR(sa.st_mode) && S_ISDIR(sb.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
} catch (...) {
    return false;
}

int CreateTempFile(const std::string& dir, const std::string& prefix, const std::string& suffix,
                   std::string& path)
try {
    path.clear();
    std::string name = WithoutTrailingSeparators(dir);
    if (name != "/") name += '/';
    name += prefix;
    name += "XXXXXX";
    name += suffix;
    // Each further name means a sweep took the new file for a dead
    // process's in the instant before it was locked (or held its lock while
    // looking). Against a sweep that never pauses, eight names were once not
    // enough in 10,000 creations; 64 leave it no real chance and still bound
    // the loop.
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::vector<char> buffer(name.begin(), name.end());
        buffer.push_back('\0');
        // O_EXCL and mode 0600 come with mkostemps; close-on-exec keeps the
        // file (and its lock) out of programs the host starts.
        const int fd = mkostemps(buffer.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
        if (fd < 0) return -1;
        int locked;
        do {
            locked = flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        // A file system without advisory locks lets no sweep take the lock
        // either, so the file is safe unlocked there.
        const bool lockable = locked == 0 || errno != EWOULDBLOCK;
        // Under the lock the name must still be ours: a sweep may have
        // removed it (and another file may even have taken the name).
        if (lockable && PathNamesDescriptor(buffer.data(), fd)) {
            try {
                path.assign(buffer.data());
            } catch (...) {
                RemoveFileOfDescriptor(buffer.data(), fd);
                close(fd);
                return -1;
            }
            return fd;
        }
        RemoveFileOfDescriptor(buffer.data(), fd);
        close(fd);
    }
    return -1;
} catch (...) {
    path.clear();
    return -1;
}

bool RemoveUnusedFile(const std::string& path, bool (*acceptSize)(uint64_t size))
{
    // Opened without following a link and without waiting on a FIFO; the
    // checks below are on what was opened, not on the name.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool removed = false;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1 &&
        (!acceptSize || acceptSize(static_cast<uint64_t>(st.st_size)))) {
        int locked;
        do {
            locked = flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        // The lock is free only when no descriptor of its maker is open in
        // any process: the maker and every child it forked are gone. Our own
        // files conflict too, as this open is a description of its own.
        if (locked == 0 && PathNamesDescriptor(path, fd)) removed = unlink(path.c_str()) == 0;
    }
    // Closing drops the lock taken here, never one of the file's maker.
    close(fd);
    return removed;
}

bool ReserveFile(int fd, uint64_t size)
{
    if (size == 0) return ftruncate(fd, 0) == 0;
    int err;
    do {
        err = posix_fallocate(fd, 0, static_cast<off_t>(size));
    } while (err == EINTR);
    return err == 0;
}

bool ZeroFileRange(int fd, uint64_t offset, uint64_t length)
{
    static const char kZeros[64 * 1024] = {};
    while (length > 0) {
        const size_t chunk = length < sizeof kZeros ? static_cast<size_t>(length) : sizeof kZeros;
        const ssize_t written = pwrite(fd, kZeros, chunk, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) return false;
        offset += static_cast<uint64_t>(written);
        length -= static_cast<uint64_t>(written);
    }
    return true;
}

bool PathNamesDescriptor(const std::string& path, int fd)
{
    struct stat open {}, named {};
    if (fstat(fd, &open) != 0 || lstat(path.c_str(), &named) != 0) return false;
    return S_ISREG(named.st_mode) && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

RemoveResult RemoveFileOfDescriptor(const std::string& path, int fd)
{
    if (!path.empty() && PathNamesDescriptor(path, fd) && unlink(path.c_str()) == 0) {
        return RemoveResult::Removed;
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_nlink == 0) return RemoveResult::Gone;
    return RemoveResult::Kept;
}

void CloseDescriptor(int fd)
{
    if (fd >= 0) close(fd);
}

int CurrentProcessId()
{
    return static_cast<int>(getpid());
}

void* MapView(int fd, uint64_t offset, size_t length)
{
    if (fd < 0 || length == 0) return nullptr;
    void* view = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(offset));
    return view == MAP_FAILED ? nullptr : view;
}

void UnmapView(void* view, size_t length)
{
    if (view && length) munmap(view, length);
}

}  // namespace ZT::platform::mapping
