// File-backed memory: temporary files kept open by descriptor and mapped in
// views, in a folder private to the user. Paths are native (UTF-8, '/').
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ZT::platform::mapping {

// The effective user id: the owner a private folder and its files must have.
uint32_t CurrentUserId();

enum class FolderStatus {
    Ready,         // a real directory of this user that no one else may write
    CannotCreate,  // missing and could not be made (no parent, no permission)
    NotAFolder,    // a file, a link or anything but a real directory is there
    OtherOwner,    // a directory owned by another user
    OpenToOthers,  // a directory of this user that its group or others may write
};

// Makes `dir` (one level, mode 0700) or accepts an existing one; *created
// (may be null) tells which. Anything but Ready means the folder must not be
// used; links are never followed.
FolderStatus EnsurePrivateFolder(const std::string& dir, bool* created = nullptr);

// Removes `dir` if it is empty. False when it is still there.
bool RemoveEmptyFolder(const std::string& dir);

// Whether two paths name the same existing folder, or spell the same path
// once trailing separators are dropped.
bool IsSameFolder(const std::string& a, const std::string& b);

// Creates a new file "<dir>/<prefix>XXXXXX<suffix>" exclusively with mode
// 0600 and returns its descriptor, with its path in `path`; -1 on failure
// (`path` then empty). The descriptor holds an exclusive advisory lock
// (flock) on the file, taken before the file could be mistaken for a dead
// process's by `RemoveUnusedFile`; the lock lasts until the last descriptor
// sharing it (a forked child's copy included) is closed. Never unlock it
// explicitly: that would release it for every such copy.
int CreateTempFile(const std::string& dir, const std::string& prefix, const std::string& suffix,
                   std::string& path);

// Removes `path` when nothing holds it: a regular file of this user with a
// single name whose advisory lock can be taken, and whose size `acceptSize`
// (may be null) accepts. The name is checked again under the lock, so only
// the file that was vetted is removed. True when it was removed.
bool RemoveUnusedFile(const std::string& path, bool (*acceptSize)(uint64_t size));

// Sets the file's size to `size` bytes with the disk space reserved, so that
// writes through a view cannot fail for lack of space later.
bool ReserveFile(int fd, uint64_t size);

// Writes zeros over `length` bytes at `offset` through the descriptor: far
// cheaper than a fill through a fresh view, which faults in every page.
bool ZeroFileRange(int fd, uint64_t offset, uint64_t length);

// Whether `path` currently names the file open as `fd` (links not followed).
bool PathNamesDescriptor(const std::string& path, int fd);

enum class RemoveResult {
    Removed,  // the name was removed
    Gone,     // the file has no name left (someone else removed it)
    Kept,     // the file still has a name; it was not removed
};
// Removes `path` only if it still names the file open as `fd`; the
// descriptor stays open.
RemoveResult RemoveFileOfDescriptor(const std::string& path, int fd);

void CloseDescriptor(int fd);

// The calling process's id: a forked child must not remove its parent's files.
int CurrentProcessId();

// A shared read-write view of `length` bytes at `offset` (page-aligned);
// null when it cannot be mapped.
void* MapView(int fd, uint64_t offset, size_t length);
void UnmapView(void* view, size_t length);

}  // namespace ZT::platform::mapping
