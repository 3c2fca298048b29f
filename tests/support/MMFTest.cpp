#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ZTMMF.h"
#include "ZTPlatformFS.h"

namespace {

constexpr uint32_t kUnit = 0x10000;
constexpr uint32_t k64MiB = 0x4000000;

std::wstring Wide(const std::string& s)
{
    return ZT::platform::Utf8ToWide(s);
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

struct FileInfo {
    std::string name;
    uint64_t size;
    mode_t mode;
};

std::vector<FileInfo> FilesIn(const std::string& dir)
{
    std::vector<FileInfo> files;
    DIR* d = opendir(dir.c_str());
    if (!d) return files;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (lstat((dir + "/" + name).c_str(), &st) == 0) {
            files.push_back({name, static_cast<uint64_t>(st.st_size), st.st_mode});
        }
    }
    closedir(d);
    std::sort(files.begin(), files.end(), [](const FileInfo& a, const FileInfo& b) { return a.name < b.name; });
    return files;
}

void WriteFile(const std::string& path, const char* text)
{
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, text, std::strlen(text)), static_cast<ssize_t>(std::strlen(text)));
    close(fd);
}

std::string ReadFile(const std::string& path)
{
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return "<missing>";
    char buffer[256];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(fd);
    return text;
}

// Whether an address lies in a mapping of this process.
bool IsMapped(const void* address)
{
    const uintptr_t page = reinterpret_cast<uintptr_t>(address) & ~static_cast<uintptr_t>(sysconf(_SC_PAGESIZE) - 1);
    return msync(reinterpret_cast<void*>(page), 1, MS_ASYNC) == 0 || errno != ENOMEM;
}

bool AllBytesAre(const void* data, size_t size, unsigned char value)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        if (p[i] != value) return false;
    }
    return true;
}

// Owns a handle for the test's scope, so a failed assertion frees it too.
struct Held {
    ZTMMFHandle handle = 0;
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { ZTMMFFree(&handle); }
};

// The descriptor this process holds open on the file `path` names.
int DescriptorOf(const std::string& path)
{
    struct stat named {};
    if (stat(path.c_str(), &named) != 0) return -1;
    for (int fd = 0; fd < 1024; ++fd) {
        struct stat open {};
        if (fstat(fd, &open) == 0 && S_ISREG(open.st_mode) && open.st_dev == named.st_dev &&
            open.st_ino == named.st_ino) {
            return fd;
        }
    }
    return -1;
}

// Puts a read-only descriptor of the file in place of the store's own, so
// that writable views of it cannot be mapped; Restore undoes it.
class MappingBreaker {
public:
    explicit MappingBreaker(const std::string& path) : m_path(path), m_fd(DescriptorOf(path)) {}
    bool Break()
    {
        const int readOnly = open(m_path.c_str(), O_RDONLY);
        if (m_fd < 0 || readOnly < 0) return false;
        const bool ok = dup2(readOnly, m_fd) == m_fd;
        close(readOnly);
        return ok;
    }
    bool Restore()
    {
        const int readWrite = open(m_path.c_str(), O_RDWR);
        if (m_fd < 0 || readWrite < 0) return false;
        const bool ok = dup2(readWrite, m_fd) == m_fd;
        close(readWrite);
        return ok;
    }

private:
    std::string m_path;
    int m_fd;
};

// The first `count` bytes of a file, read through the file system.
std::string FirstBytes(const std::string& path, size_t count)
{
    std::string bytes(count, '\0');
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return "<missing>";
    const ssize_t n = pread(fd, bytes.data(), count, 0);
    close(fd);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
}

// Who keeps the files a forked maker makes.
enum class Holder {
    None,        // the maker ends at once, without any clean-up
    Killed,      // the maker is killed
    Maker,       // the maker lives on until released
    Grandchild,  // the maker ends; a child it forked lives on with the files open
};

// A forked process that makes a shared and an unshared pooled file in `dir`
// (writing 0x5C over its small block) and then ends or stays as `how` says.
class FileMaker {
public:
    FileMaker(const FileMaker&) = delete;
    FileMaker& operator=(const FileMaker&) = delete;
    FileMaker() = default;
    ~FileMaker() { Release(); }

    bool Start(const std::string& dir, Holder how)
    {
        int ready[2], go[2];
        if (pipe(ready) != 0) return false;
        if (pipe(go) != 0) return false;
        const std::wstring wideDir = Wide(dir);
        const pid_t pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            close(ready[0]);
            close(go[1]);
            CZTMMFSys pool;
            ZTMMFHandle small = 0, big = 0;
            int32_t message[2] = {0, static_cast<int32_t>(getpid())};
            if (pool.SetTempDir(wideDir.c_str(), L"ZT_") && pool.Alloc(1, &small) && pool.Alloc(0x4000001, &big)) {
                void* p = pool.Lock(small);
                if (p) std::memset(p, 0x5C, 16);
                pool.Unlock(small);
                message[0] = p != nullptr;
            }
            if (message[0] && how == Holder::Grandchild) {
                const pid_t keeper = fork();
                if (keeper == 0) {
                    char c;
                    while (read(go[0], &c, 1) < 0 && errno == EINTR) {
                    }
                    _exit(0);
                }
                message[1] = static_cast<int32_t>(keeper);
            }
            if (write(ready[1], message, sizeof message) != static_cast<ssize_t>(sizeof message)) _exit(1);
            if (how == Holder::Maker) {
                char c;
                while (read(go[0], &c, 1) < 0 && errno == EINTR) {
                }
            }
            if (how == Holder::Killed) raise(SIGKILL);
            // No destructors, no exit handlers: the files stay as they are.
            _exit(0);
        }
        close(ready[1]);
        close(go[0]);
        m_release = go[1];
        int32_t message[2] = {0, 0};
        const bool heard = read(ready[0], message, sizeof message) == static_cast<ssize_t>(sizeof message);
        close(ready[0]);
        if (how == Holder::Maker) {
            m_holder = pid;
        } else {
            Reap(pid);
            if (how == Holder::Grandchild) m_holder = message[1];
        }
        return heard && message[0] == 1;
    }

    // Ends the holder, if any, and waits until it is gone.
    void Release()
    {
        if (m_release >= 0) close(m_release);
        m_release = -1;
        if (m_holder > 0) Reap(m_holder);
        m_holder = -1;
    }

private:
    static void Reap(pid_t pid)
    {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }

    int m_release = -1;
    pid_t m_holder = -1;
};

// A folder in place of `path` that this user must not use: owned by another
// user when run as root, else (no other owner can be given) one others may write.
void MakeForeignFolder(const std::string& path)
{
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0) << path;
    } else {
        ASSERT_EQ(chmod(path.c_str(), 0777), 0) << path;
    }
}

// Each test gives every pool a folder of its own under a private root; none
// of the folders exists until the store makes it, and the store must have
// removed each again by the end of the test.
class MMF : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = ZT::platform::TempDirectory() + "/zt_mmf_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        for (int pool = 0; pool < ZTMMF_POOL_COUNT; ++pool) {
            m_saved[pool] = g_ZTMMFSys[static_cast<size_t>(pool)].GetTempDir();
            m_dir[pool] = m_root + "/pool" + std::to_string(pool) + "/";
            ASSERT_TRUE(ZTMMFConfigure(pool, Wide(m_dir[pool]).c_str(), L"ZT_", 0));
        }
    }

    void TearDown() override
    {
        for (int pool = 0; pool < ZTMMF_POOL_COUNT; ++pool) {
            EXPECT_EQ(g_ZTMMFSys[static_cast<size_t>(pool)].GetBytesInUse(), 0u) << "pool " << pool;
            if (m_checkFolders) {
                EXPECT_FALSE(Exists(m_dir[pool])) << "the store left " << m_dir[pool];
            }
            ZTMMFConfigure(pool, m_saved[pool].c_str(), L"ZT_", 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    std::wstring Dir(int pool) const { return Wide(m_dir[pool]); }
    std::vector<FileInfo> Files(int pool) const { return FilesIn(m_dir[pool]); }
    // The one store file of a pool's folder.
    std::string OnlyFile(int pool) const
    {
        const auto files = Files(pool);
        return files.size() == 1 ? m_dir[pool] + files[0].name : std::string();
    }

    std::string m_root;
    std::string m_dir[ZTMMF_POOL_COUNT];
    std::wstring m_saved[ZTMMF_POOL_COUNT];
    bool m_checkFolders = true;
};

TEST_F(MMF, UnitTable)
{
    const struct {
        const char* name;
        uint32_t size;
        uint32_t reserved;   // ZTMMFGetSize
        uint64_t fileSize;   // the one file made
    } cases[] = {
        {"1 byte takes one unit", 1, kUnit, k64MiB},
        {"64 KiB takes one unit", kUnit, kUnit, k64MiB},
        {"64 KiB + 1 takes two", kUnit + 1, 2 * kUnit, k64MiB},
        {"64 MiB takes the whole shared file", k64MiB, k64MiB, k64MiB},
        {"64 MiB + 1 gets a file of its own", k64MiB + 1, k64MiB + 1, uint64_t{k64MiB} + 1},
    };
    for (const auto& c : cases) {
        Held block;
        ASSERT_TRUE(ZTMMFAlloc(c.size, &block.handle)) << c.name;
        EXPECT_EQ(block.handle, 0x00010001u) << c.name;
        EXPECT_EQ(ZTMMFGetSize(block.handle), c.reserved) << c.name;
        const auto files = Files(0);
        ASSERT_EQ(files.size(), 1u) << c.name;
        EXPECT_EQ(files[0].size, c.fileSize) << c.name;
        EXPECT_EQ(g_ZTMMFSys[0].GetBytesInUse(), c.fileSize) << c.name;
        if (c.size == k64MiB) {
            // No unit is left: the next block needs a second file.
            Held next;
            ASSERT_TRUE(ZTMMFAlloc(1, &next.handle));
            EXPECT_EQ(next.handle, 0x00020001u);
            EXPECT_EQ(Files(0).size(), 2u);
        }
    }
}

TEST_F(MMF, HandlesNameTheFirstUnit)
{
    Held a, b, c;
    ASSERT_TRUE(ZTMMFAlloc(1, &a.handle));
    ASSERT_TRUE(ZTMMFAlloc(1, &b.handle));
    EXPECT_EQ(a.handle, 0x00010001u);
    EXPECT_EQ(b.handle, 0x00010002u);
    // A block of three units at unit 2; the next starts at unit 5.
    ASSERT_TRUE(ZTMMFAlloc(2 * kUnit + 1, &c.handle));
    EXPECT_EQ(c.handle, 0x00010003u);
    Held d;
    ASSERT_TRUE(ZTMMFAlloc(kUnit, &d.handle));
    EXPECT_EQ(d.handle, 0x00010006u);
    EXPECT_EQ(Files(0).size(), 1u);
}

TEST_F(MMF, FirstFitReusesGapsAndSkipsUsedUnits)
{
    Held a, b, c;
    ASSERT_TRUE(ZTMMFAlloc(kUnit, &a.handle));          // unit 0
    ASSERT_TRUE(ZTMMFAlloc(2 * kUnit, &b.handle));      // units 1-2
    ASSERT_TRUE(ZTMMFAlloc(kUnit, &c.handle));          // unit 3
    ASSERT_EQ(b.handle, 0x00010002u);
    ASSERT_EQ(c.handle, 0x00010004u);
    ZTMMFFree(&b.handle);
    EXPECT_EQ(b.handle, 0u);

    const struct {
        const char* name;
        uint32_t size;
        ZTMMFHandle expected;
    } steps[] = {
        {"three units do not fit the two-unit gap", 3 * kUnit, 0x00010005u},  // units 4-6
        {"two units fill the gap exactly", 2 * kUnit, 0x00010002u},           // units 1-2
        {"one unit goes after the three-unit block", 1, 0x00010008u},         // unit 7
    };
    Held taken[3];
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(ZTMMFAlloc(steps[i].size, &taken[i].handle)) << steps[i].name;
        EXPECT_EQ(taken[i].handle, steps[i].expected) << steps[i].name;
    }
    // The gap left by a freed one-unit block takes the next small request.
    ZTMMFFree(&a.handle);
    Held again;
    ASSERT_TRUE(ZTMMFAlloc(100, &again.handle));
    EXPECT_EQ(again.handle, 0x00010001u);
}

TEST_F(MMF, BlocksReadAsZerosAfterReuse)
{
    Held a, neighbour;
    ASSERT_TRUE(ZTMMFAlloc(2 * kUnit, &a.handle));
    ASSERT_TRUE(ZTMMFAlloc(kUnit, &neighbour.handle));
    {
        CZTMMFSmartLock lock(a.handle);
        void* p = lock.GetBuffer(nullptr);
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(AllBytesAre(p, 2 * kUnit, 0));
        std::memset(p, 0xAA, 2 * kUnit);
        CZTMMFSmartLock other(neighbour.handle);
        std::memset(other.GetBuffer(nullptr), 0x55, kUnit);
    }
    // Unlocked and mapped again, the bytes are still those written.
    {
        CZTMMFSmartLock lock(a.handle);
        EXPECT_TRUE(AllBytesAre(lock.GetBuffer(nullptr), 2 * kUnit, 0xAA));
    }
    const ZTMMFHandle old = a.handle;
    ZTMMFFree(&a.handle);
    // Smaller requests in the same units: every reserved byte reads 0.
    const uint32_t sizes[] = {kUnit + 1, 1};
    for (uint32_t size : sizes) {
        Held b;
        ASSERT_TRUE(ZTMMFAlloc(size, &b.handle)) << size;
        EXPECT_EQ(b.handle, old) << size;
        CZTMMFSmartLock lock(b.handle);
        EXPECT_TRUE(AllBytesAre(lock.GetBuffer(nullptr), ZTMMFGetSize(b.handle), 0)) << size;
        std::memset(lock.GetBuffer(nullptr), 0xAA, ZTMMFGetSize(b.handle));
    }
    CZTMMFSmartLock lock(neighbour.handle);
    EXPECT_TRUE(AllBytesAre(lock.GetBuffer(nullptr), kUnit, 0x55));
}

TEST_F(MMF, LockNesting)
{
    const uint32_t sizes[] = {3 * kUnit, k64MiB + 1};  // shared and unshared
    for (uint32_t size : sizes) {
        Held block;
        ASSERT_TRUE(ZTMMFAlloc(size, &block.handle)) << size;
        unsigned char* first = static_cast<unsigned char*>(ZTMMFLock(block.handle));
        ASSERT_NE(first, nullptr) << size;
        EXPECT_EQ(ZTMMFLock(block.handle), first) << size;
        ZTMMFUnlock(block.handle);
        // One lock is still held: the view stays where it was.
        ASSERT_TRUE(IsMapped(first)) << size;
        first[size - 1] = 7;
        ZTMMFUnlock(block.handle);
        EXPECT_FALSE(IsMapped(first)) << size;
        // Unlocks beyond the locks change nothing: the count does not go
        // below zero, so one lock and one unlock still unmap.
        ZTMMFUnlock(block.handle);
        ZTMMFUnlock(block.handle);
        unsigned char* again = static_cast<unsigned char*>(ZTMMFLock(block.handle));
        ASSERT_NE(again, nullptr) << size;
        EXPECT_EQ(again[size - 1], 7) << size;
        ZTMMFUnlock(block.handle);
        EXPECT_FALSE(IsMapped(again)) << size;
        EXPECT_EQ(ZTMMFGetSize(block.handle), size <= k64MiB ? 3 * kUnit : size) << size;
    }
}

TEST_F(MMF, FileAndFolderLifecycle)
{
    EXPECT_FALSE(Exists(m_dir[0]));
    EXPECT_EQ(ZTMMFCountTempFiles(Dir(0).c_str()), 0);

    Held small1, small2, big;
    ASSERT_TRUE(ZTMMFAlloc(10, &small1.handle));
    struct stat st {};
    ASSERT_EQ(lstat(m_dir[0].c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    auto files = Files(0);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].name.rfind("ZT_", 0), 0u) << files[0].name;
    EXPECT_EQ(files[0].name.size(), 3u + 6u + 4u) << files[0].name;
    EXPECT_EQ(files[0].name.substr(files[0].name.size() - 4), ".tmp");
    EXPECT_EQ(files[0].mode & 0777, 0600u);
    EXPECT_EQ(ZTMMFCountTempFiles(Dir(0).c_str()), 1);

    ASSERT_TRUE(ZTMMFAlloc(k64MiB + 1, &big.handle));
    ASSERT_TRUE(ZTMMFAlloc(10, &small2.handle));
    EXPECT_EQ(big.handle, 0x00020001u);
    EXPECT_EQ(small2.handle, 0x00010002u);
    EXPECT_EQ(ZTMMFCountTempFiles(Dir(0).c_str()), 2);
    EXPECT_EQ(g_ZTMMFSys[0].GetBytesInUse(), uint64_t{k64MiB} + k64MiB + 1);

    // The unshared file goes with its block; its slot is taken by the next new file.
    ZTMMFFree(&big.handle);
    EXPECT_EQ(ZTMMFCountTempFiles(Dir(0).c_str()), 1);
    EXPECT_EQ(g_ZTMMFSys[0].GetBytesInUse(), uint64_t{k64MiB});
    ASSERT_TRUE(ZTMMFAlloc(k64MiB + 1, &big.handle));
    EXPECT_EQ(big.handle, 0x00020001u);
    ZTMMFFree(&big.handle);

    // A shared file lives while it holds a block; the folder while the pool holds a file.
    ZTMMFFree(&small1.handle);
    EXPECT_EQ(ZTMMFCountTempFiles(Dir(0).c_str()), 1);
    EXPECT_TRUE(Exists(m_dir[0]));
    ZTMMFFree(&small2.handle);
    EXPECT_EQ(ZTMMFCountTempFiles(Dir(0).c_str()), 0);
    EXPECT_FALSE(Exists(m_dir[0]));
    EXPECT_EQ(g_ZTMMFSys[0].GetBytesInUse(), 0u);
}

TEST_F(MMF, HandlesThatNameNoBlock)
{
    Held shared, unshared, gone;
    ASSERT_TRUE(ZTMMFAlloc(1, &shared.handle));                // slot 1, block 0
    ASSERT_TRUE(ZTMMFAlloc(k64MiB + 1, &unshared.handle));     // slot 2, block 0
    ASSERT_TRUE(ZTMMFAlloc(k64MiB + 1, &gone.handle));         // slot 3
    const ZTMMFHandle emptySlot = gone.handle;
    ZTMMFFree(&gone.handle);
    ASSERT_EQ(shared.handle, 0x00010001u);
    ASSERT_EQ(unshared.handle, 0x00020001u);
    ASSERT_EQ(emptySlot, 0x00030001u);

    const struct {
        const char* name;
        ZTMMFHandle handle;
    } cases[] = {
        {"zero", 0},
        {"slot field 0", 0x00000001u},
        {"block field 0", 0x00010000u},
        {"unused block of a shared file", 0x00010002u},
        {"block field 0xFFFF", 0x0001FFFFu},
        {"block 1 of an unshared file", 0x00020002u},
        {"emptied slot", emptySlot},
        {"slot beyond the pool", 0x00400001u},
        {"highest slot", 0x3FFF0001u},
        {"another pool", 0x40010001u},
        {"pool 3", 0xC0010001u},
    };
    char heap[4];
    for (const auto& c : cases) {
        EXPECT_EQ(ZTMMFLock(c.handle), nullptr) << c.name;
        EXPECT_EQ(ZTMMFGetSize(c.handle), 0u) << c.name;
        {
            CZTMMFSmartLock lock(c.handle);
            EXPECT_EQ(lock.GetBuffer(heap), heap) << c.name;
        }
        ZTMMFUnlock(c.handle);
        ZTMMFHandle h = c.handle;
        ZTMMFFree(&h);
        EXPECT_EQ(h, 0u) << c.name;
    }
    ZTMMFFree(nullptr);
    // The real blocks are untouched: still there, still unlocked.
    for (ZTMMFHandle real : {shared.handle, unshared.handle}) {
        EXPECT_NE(ZTMMFGetSize(real), 0u);
        void* p = ZTMMFLock(real);
        ASSERT_NE(p, nullptr);
        ZTMMFUnlock(real);
        EXPECT_FALSE(IsMapped(p));
    }
    EXPECT_EQ(ZTMMFCountTempFiles(Dir(0).c_str()), 2);
}

TEST_F(MMF, StaleHandlesDoNothing)
{
    // A smart lock outliving its block's free, while first fit hands the same
    // handle to a new block: its unlock must not undo the new block's state.
    Held block, keep;
    ASSERT_TRUE(ZTMMFAlloc(1, &keep.handle));
    ASSERT_TRUE(ZTMMFAlloc(1, &block.handle));
    Held reused;
    {
        CZTMMFSmartLock stale(block.handle);
        ASSERT_NE(stale.GetBuffer(nullptr), nullptr);
        const ZTMMFHandle old = block.handle;
        ZTMMFFree(&block.handle);
        // Freed even while locked: the view went with the block.
        EXPECT_FALSE(IsMapped(stale.GetBuffer(nullptr)));
        ZTMMFUnlock(old);
        ASSERT_TRUE(ZTMMFAlloc(1, &reused.handle));
        ASSERT_EQ(reused.handle, old);
    }
    void* p = ZTMMFLock(reused.handle);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ZTMMFLock(reused.handle), p);
    ZTMMFUnlock(reused.handle);
    EXPECT_TRUE(IsMapped(p));
    ZTMMFUnlock(reused.handle);
    EXPECT_FALSE(IsMapped(p));

    // A second free of the same handle value frees nothing else.
    ZTMMFHandle copy = reused.handle;
    ZTMMFFree(&reused.handle);
    ZTMMFFree(&copy);
    EXPECT_EQ(ZTMMFGetSize(keep.handle), kUnit);
    EXPECT_EQ(ZTMMFCountTempFiles(Dir(0).c_str()), 1);
}

TEST_F(MMF, RefusedSizesLeaveNothing)
{
    const struct {
        const char* name;
        uint32_t size;
    } cases[] = {
        {"zero", 0},
        {"-1", static_cast<uint32_t>(-1)},
        {"-65536", static_cast<uint32_t>(-65536)},
        {"INT32_MIN", 0x80000000u},
    };
    for (const auto& c : cases) {
        ZTMMFHandle h = 0xDEADBEEFu;
        EXPECT_FALSE(ZTMMFAlloc(c.size, &h)) << c.name;
        EXPECT_EQ(h, 0u) << c.name;
        for (int pool = 0; pool < ZTMMF_POOL_COUNT; ++pool) {
            EXPECT_FALSE(Exists(m_dir[pool])) << c.name;
            EXPECT_EQ(g_ZTMMFSys[static_cast<size_t>(pool)].GetBytesInUse(), 0u) << c.name;
        }
    }
    EXPECT_FALSE(ZTMMFAlloc(1, nullptr));
    EXPECT_FALSE(Exists(m_dir[0]));
}

TEST_F(MMF, PoolsAreTriedInTurn)
{
    // Pool 0 refuses new files beyond its limit, pool 1 cannot use its folder
    // (another program's file stands there): pool 2 gives the block.
    ASSERT_TRUE(ZTMMFConfigure(0, Dir(0).c_str(), L"ZT_", 2 * kUnit));
    const std::string blocker = m_root + "/pool1";
    WriteFile(blocker, "not a folder");
    Held a, b, c;
    ASSERT_TRUE(ZTMMFAlloc(kUnit, &a.handle));
    EXPECT_EQ(a.handle, 0x00010001u);
    // Fits the file pool 0 already has: no limit test.
    ASSERT_TRUE(ZTMMFAlloc(4 * kUnit, &b.handle));
    EXPECT_EQ(b.handle, 0x00010002u);
    // Needs a new file: 64 MiB in use + 64 MiB requested exceeds pool 0's limit.
    ASSERT_TRUE(ZTMMFAlloc(k64MiB, &c.handle));
    EXPECT_EQ(c.handle, 0x80010001u);
    EXPECT_EQ(ZTMMFGetSize(c.handle), k64MiB);
    EXPECT_EQ(ReadFile(blocker), "not a folder");
    EXPECT_EQ(ZTMMFCountTempFiles(Dir(2).c_str()), 1);
    {
        CZTMMFSmartLock lock(c.handle);
        EXPECT_TRUE(AllBytesAre(lock.GetBuffer(nullptr), k64MiB, 0));
    }
    ZTMMFFree(&c.handle);
    EXPECT_FALSE(Exists(m_dir[2]));

    // The limit weighs the request, not the file it causes.
    const struct {
        const char* name;
        uint32_t limit;
        bool accepted;
    } limits[] = {
        {"limit one byte short", kUnit - 1, false},
        {"limit the request", kUnit, true},
        {"no limit", 0, true},
    };
    for (const auto& l : limits) {
        CZTMMFSys pool;
        ASSERT_TRUE(pool.SetTempDir(Dir(3).c_str(), L"ZT_"));
        pool.SetLimit(l.limit);
        ZTMMFHandle h = 0;
        EXPECT_EQ(pool.Alloc(kUnit, &h), l.accepted) << l.name;
        EXPECT_EQ(pool.GetBytesInUse(), l.accepted ? k64MiB : 0u) << l.name;
        pool.Free(h);
        EXPECT_FALSE(Exists(m_dir[3])) << l.name;
    }
    unlink(blocker.c_str());
}

TEST_F(MMF, FolderMustBePrivate)
{
    const std::string target = m_root + "/target";
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    const struct {
        const char* name;
        std::string path;
        void (*make)(const std::string& path, const std::string& target);
        bool rootOnly;
        ZTMMFFolderStatus status;
    } cases[] = {
        {"a link to a private folder", m_root + "/link",
         [](const std::string& p, const std::string& t) { ASSERT_EQ(symlink(t.c_str(), p.c_str()), 0); }, false,
         ZTMMFFolderStatus::NotAFolder},
        {"a folder others may write", m_root + "/open",
         [](const std::string& p, const std::string&) {
             ASSERT_EQ(mkdir(p.c_str(), 0700), 0);
             ASSERT_EQ(chmod(p.c_str(), 0777), 0);
         },
         false, ZTMMFFolderStatus::OpenToOthers},
        {"a folder the group may write", m_root + "/group",
         [](const std::string& p, const std::string&) {
             ASSERT_EQ(mkdir(p.c_str(), 0700), 0);
             ASSERT_EQ(chmod(p.c_str(), 0770), 0);
         },
         false, ZTMMFFolderStatus::OpenToOthers},
        {"a folder of another user", m_root + "/foreign",
         [](const std::string& p, const std::string&) {
             ASSERT_EQ(mkdir(p.c_str(), 0700), 0);
             ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
         },
         true, ZTMMFFolderStatus::OtherOwner},
        {"a file", m_root + "/file", [](const std::string& p, const std::string&) { WriteFile(p, "x"); }, false,
         ZTMMFFolderStatus::NotAFolder},
        {"a missing parent", m_root + "/missing/deeper", [](const std::string&, const std::string&) {}, false,
         ZTMMFFolderStatus::CannotCreate},
    };
    for (const auto& c : cases) {
        if (c.rootOnly && geteuid() != 0) {
            std::printf("skipped (needs root to give a folder away): %s\n", c.name);
            continue;
        }
        c.make(c.path, target);
        // Both spellings: a trailing separator must not let a link through.
        for (const std::string& spelling : {c.path, c.path + "/"}) {
            CZTMMFSys pool;
            ASSERT_TRUE(pool.SetTempDir(Wide(spelling).c_str(), L"ZT_")) << c.name;
            ZTMMFHandle h = 0;
            EXPECT_FALSE(pool.Alloc(1, &h)) << c.name << " " << spelling;
            EXPECT_EQ(h, 0u) << c.name;
            EXPECT_EQ(pool.GetBytesInUse(), 0u) << c.name;
            // The refusal says why.
            EXPECT_EQ(pool.GetFolderStatus(), c.status) << c.name << " " << spelling;
        }
        EXPECT_TRUE(FilesIn(target).empty()) << c.name;
        EXPECT_FALSE(Exists(m_root + "/missing")) << c.name;
    }
    EXPECT_TRUE(Exists(m_root + "/link"));
    EXPECT_TRUE(Exists(target));

    // An existing private folder is used, and removed once the pool is empty.
    CZTMMFSys pool;
    ASSERT_TRUE(pool.SetTempDir(Wide(target).c_str(), L"ZT_"));
    ZTMMFHandle h = 0;
    ASSERT_TRUE(pool.Alloc(1, &h));
    EXPECT_EQ(pool.GetFolderStatus(), ZTMMFFolderStatus::Ready);
    EXPECT_EQ(FilesIn(target).size(), 1u);
    pool.Free(h);
    EXPECT_FALSE(Exists(target));
}

TEST_F(MMF, FullDiskFailsTheAllocation)
{
    // A file-size limit stands in for a full disk: the reservation fails
    // at once instead of a later write through the view.
    struct sigaction ignore {}, saved {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &saved), 0);
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 1u << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ZTMMFHandle h = 0xDEADBEEFu;
    const bool allocated = ZTMMFAlloc(1, &h);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    ASSERT_EQ(sigaction(SIGXFSZ, &saved, nullptr), 0);
    EXPECT_FALSE(allocated);
    EXPECT_EQ(h, 0u);
    for (int pool = 0; pool < ZTMMF_POOL_COUNT; ++pool) EXPECT_FALSE(Exists(m_dir[pool])) << pool;
}

TEST_F(MMF, FailedFillMappingFreesTheBlock)
{
    Held first;
    ASSERT_TRUE(ZTMMFAlloc(1, &first.handle));
    MappingBreaker breaker(OnlyFile(0));
    ASSERT_TRUE(breaker.Break());

    ZTMMFHandle h = 0xDEADBEEFu;
    EXPECT_FALSE(ZTMMFAlloc(kUnit, &h));
    EXPECT_EQ(h, 0u);
    // While views cannot be mapped, a lock gives null and keeps giving null
    // until every lock is undone, also after mapping works again.
    {
        char heap[1];
        CZTMMFSmartLock lock(first.handle);
        EXPECT_EQ(lock.GetBuffer(heap), heap);
        ASSERT_TRUE(breaker.Restore());
        EXPECT_EQ(ZTMMFLock(first.handle), nullptr);
        ZTMMFUnlock(first.handle);
    }
    void* p = ZTMMFLock(first.handle);
    EXPECT_NE(p, nullptr);
    ZTMMFUnlock(first.handle);

    // The failed block's unit was given back: the next block takes it.
    Held next;
    ASSERT_TRUE(ZTMMFAlloc(kUnit, &next.handle));
    EXPECT_EQ(next.handle, 0x00010002u);

    // Units that cannot be cleared of an earlier block's bytes are not handed
    // out: the block comes from a new file instead.
    {
        CZTMMFSmartLock lock(next.handle);
        std::memset(lock.GetBuffer(nullptr), 0xAA, kUnit);
    }
    ZTMMFFree(&next.handle);
    ASSERT_TRUE(breaker.Break());
    Held elsewhere;
    ASSERT_TRUE(ZTMMFAlloc(kUnit, &elsewhere.handle));
    EXPECT_EQ(elsewhere.handle, 0x00020001u);
    {
        CZTMMFSmartLock lock(elsewhere.handle);
        EXPECT_TRUE(AllBytesAre(lock.GetBuffer(nullptr), kUnit, 0));
    }
    ASSERT_TRUE(breaker.Restore());
}

TEST_F(MMF, CleanUpKeepsOtherFiles)
{
    m_checkFolders = false;
    // Another program's files in the pool's folder, one named like ours.
    Held block;
    ASSERT_TRUE(ZTMMFAlloc(1, &block.handle));
    const std::string ours = OnlyFile(0);
    ASSERT_FALSE(ours.empty());
    const std::string other = m_dir[0] + "other.tmp";
    const std::string lookalike = m_dir[0] + "ZT_abcdef.tmp";
    WriteFile(other, "other");
    WriteFile(lookalike, "lookalike");

    // Our file is renamed away and another put in its place: neither is
    // removed by name when the block goes.
    const std::string movedAway = m_dir[0] + "moved.bin";
    ASSERT_EQ(rename(ours.c_str(), movedAway.c_str()), 0);
    WriteFile(ours, "in our place");
    ZTMMFFree(&block.handle);
    EXPECT_EQ(ReadFile(ours), "in our place");
    EXPECT_TRUE(Exists(movedAway));
    EXPECT_EQ(ZTMMFCountTempFiles(Dir(0).c_str()), 3);

    ZTMMFDeleteTempFiles(Dir(0).c_str());
    EXPECT_EQ(ReadFile(other), "other");
    EXPECT_EQ(ReadFile(lookalike), "lookalike");
    EXPECT_EQ(ReadFile(ours), "in our place");
    EXPECT_TRUE(Exists(movedAway));

    // A pool's shutdown spares them too.
    {
        CZTMMFSys pool;
        ASSERT_TRUE(pool.SetTempDir(Dir(0).c_str(), L"ZT_"));
        ZTMMFHandle h = 0;
        ASSERT_TRUE(pool.Alloc(1, &h));
        EXPECT_EQ(ZTMMFCountTempFiles(Dir(0).c_str()), 4);
    }
    EXPECT_EQ(ZTMMFCountTempFiles(Dir(0).c_str()), 3);
    EXPECT_EQ(ReadFile(other), "other");
    EXPECT_EQ(ReadFile(lookalike), "lookalike");
    EXPECT_TRUE(Exists(m_dir[0]));
    // Nulls and folders that are not there are no error.
    ZTMMFDeleteTempFiles(nullptr);
    ZTMMFDeleteTempFiles(L"");
    ZTMMFDeleteTempFiles(Wide(m_root + "/absent").c_str());
    EXPECT_EQ(ZTMMFCountTempFiles(nullptr), 0);
    EXPECT_EQ(ZTMMFCountTempFiles(L""), 0);
}

TEST_F(MMF, DeleteTempFilesSweepsOwnLeftovers)
{
    // A file of ours whose name could not be removed when its block went
    // (here: it was renamed) is deleted by the sweep, by identity.
    Held block;
    ASSERT_TRUE(ZTMMFAlloc(1, &block.handle));
    const std::string moved = m_dir[0] + "Moved.TMP";
    ASSERT_EQ(rename(OnlyFile(0).c_str(), moved.c_str()), 0);
    ZTMMFFree(&block.handle);
    EXPECT_TRUE(Exists(moved));
    EXPECT_EQ(ZTMMFCountTempFiles(Dir(0).c_str()), 1);
    ZTMMFDeleteTempFiles(Dir(0).c_str());
    EXPECT_FALSE(Exists(moved));
    EXPECT_FALSE(Exists(m_dir[0]));
}

TEST_F(MMF, ShutdownRemovesEverythingAndRefusesAfterwards)
{
    CZTMMFSys pool;
    ASSERT_TRUE(pool.SetTempDir(Dir(0).c_str(), L"ZT_"));
    ZTMMFHandle small = 0, big = 0;
    ASSERT_TRUE(pool.Alloc(1, &small));
    ASSERT_TRUE(pool.Alloc(k64MiB + 1, &big));
    void* locked = pool.Lock(small);
    ASSERT_NE(locked, nullptr);
    EXPECT_EQ(Files(0).size(), 2u);

    pool.Shutdown();
    EXPECT_FALSE(Exists(m_dir[0]));
    EXPECT_FALSE(IsMapped(locked));
    EXPECT_EQ(pool.GetBytesInUse(), 0u);
    // Late calls, as from objects destroyed after unload, do nothing.
    EXPECT_EQ(pool.Lock(small), nullptr);
    EXPECT_EQ(pool.GetSize(big), 0u);
    pool.Unlock(small);
    pool.Free(small);
    pool.Free(big);
    ZTMMFHandle h = 0;
    EXPECT_FALSE(pool.Alloc(1, &h));
    EXPECT_EQ(h, 0u);
    EXPECT_FALSE(Exists(m_dir[0]));
}

TEST_F(MMF, UnloadRemovesFilesAndFolder)
{
    // The process ends with blocks still allocated and one locked: the
    // pools' shutdown at exit deletes the files and the folders.
    const std::wstring dir0 = Dir(0);
    const auto allocateAndExit = [&dir0] {
        ZTMMFHandle a = 0, b = 0, c = 0;
        const bool ok = ZTMMFAlloc(1, &a) && ZTMMFAlloc(k64MiB + 1, &b) && ZTMMFLock(a) &&
                        g_ZTMMFSys[2].Alloc(1, &c) && ZTMMFCountTempFiles(dir0.c_str()) == 2;
        std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(allocateAndExit(), ::testing::ExitedWithCode(0), "");
    for (int pool = 0; pool < ZTMMF_POOL_COUNT; ++pool) EXPECT_FALSE(Exists(m_dir[pool])) << pool;
}

TEST_F(MMF, ForkedChildLeavesTheParentsFiles)
{
    // A child that ends normally shuts its copy of the pools down; the
    // files belong to the parent, which goes on using them.
    Held block;
    ASSERT_TRUE(ZTMMFAlloc(1, &block.handle));
    {
        CZTMMFSmartLock lock(block.handle);
        std::memset(lock.GetBuffer(nullptr), 0x33, kUnit);
    }
    const std::string file = OnlyFile(0);
    EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(Exists(file));
    CZTMMFSmartLock lock(block.handle);
    ASSERT_NE(lock.GetBuffer(nullptr), nullptr);
    EXPECT_TRUE(AllBytesAre(lock.GetBuffer(nullptr), kUnit, 0x33));
}

TEST_F(MMF, DeadProcessesFilesGoLiveOnesStay)
{
    // A maker that dies leaves its files to the next pool that starts in the
    // folder; while any process still holds them (the maker, or a child it
    // forked, sharing its descriptors) they are kept, bytes and all.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0) << "a dead maker's child must come back to this process";
    const struct {
        const char* name;
        Holder how;
        bool held;
    } cases[] = {
        {"a maker that ended without clean-up", Holder::None, false},
        {"a maker that was killed", Holder::Killed, false},
        {"a maker that is still running", Holder::Maker, true},
        {"a dead maker's child that still holds the files", Holder::Grandchild, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const std::string dir = m_root + "/maker" + std::to_string(i) + "/";
        // The next start of a pool in the folder: it makes its own file, which
        // then goes with its block, and the folder with it once empty.
        const auto startPool = [&dir](size_t expectFiles) {
            CZTMMFSys pool;
            ASSERT_TRUE(pool.SetTempDir(Wide(dir).c_str(), L"ZT_"));
            ZTMMFHandle h = 0;
            ASSERT_TRUE(pool.Alloc(1, &h));
            EXPECT_EQ(FilesIn(dir).size(), expectFiles);
            pool.Free(h);
        };
        FileMaker maker;
        ASSERT_TRUE(maker.Start(dir, c.how)) << c.name;
        const auto made = FilesIn(dir);
        ASSERT_EQ(made.size(), 2u) << c.name;

        startPool(c.held ? 3u : 1u);
        for (const FileInfo& f : made) EXPECT_EQ(Exists(dir + f.name), c.held) << c.name << ": " << f.name;
        if (c.held) {
            const std::string small = made[0].size == k64MiB ? made[0].name : made[1].name;
            EXPECT_EQ(FirstBytes(dir + small, 16), std::string(16, '\x5C')) << c.name;
            maker.Release();
            startPool(1u);
            for (const FileInfo& f : made) EXPECT_FALSE(Exists(dir + f.name)) << c.name << ": " << f.name;
        }
        EXPECT_FALSE(Exists(dir)) << c.name;
    }
}

TEST_F(MMF, AnotherPoolsStartKeepsThisProcesssFiles)
{
    // Two pools of one process in one folder: the second's start leaves the
    // first's file alone, and so does a forked child's start.
    CZTMMFSys first;
    ASSERT_TRUE(first.SetTempDir(Dir(0).c_str(), L"ZT_"));
    ZTMMFHandle h = 0;
    ASSERT_TRUE(first.Alloc(1, &h));
    std::memset(first.Lock(h), 0x21, 16);
    first.Unlock(h);
    const std::string file = OnlyFile(0);
    ASSERT_FALSE(file.empty());
    {
        CZTMMFSys second;
        ASSERT_TRUE(second.SetTempDir(Dir(0).c_str(), L"ZT_"));
        ZTMMFHandle other = 0;
        ASSERT_TRUE(second.Alloc(1, &other));
        EXPECT_EQ(Files(0).size(), 2u);
        second.Free(other);
    }
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        CZTMMFSys child;
        ZTMMFHandle mine = 0;
        const bool ok = child.SetTempDir(Dir(0).c_str(), L"ZT_") && child.Alloc(1, &mine);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(Exists(file));
    void* p = first.Lock(h);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllBytesAre(p, 16, 0x21));
    first.Unlock(h);
    first.Free(h);
    // What the child left (it ended without clean-up) goes at the next start.
    CZTMMFSys third;
    ASSERT_TRUE(third.SetTempDir(Dir(0).c_str(), L"ZT_"));
    ZTMMFHandle last = 0;
    ASSERT_TRUE(third.Alloc(1, &last));
    EXPECT_EQ(Files(0).size(), 1u);
    third.Free(last);
}

TEST_F(MMF, StartRemovesOnlyUnheldFilesOfTheStore)
{
    // Files a pool's start finds in its folder, none held by a process
    // unless said: only what the store itself makes, by name and size, goes.
    const std::string dir = m_root + "/sweep/";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const std::string outside = m_root + "/outside.bin";
    const auto sized = [](const std::string& path, off_t size) {
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(ftruncate(fd, size), 0) << path;
        close(fd);
    };
    sized(outside, k64MiB);
    int held = -1;
    const off_t shared = k64MiB;
    const struct {
        const char* name;
        std::string file;
        std::function<void(const std::string&)> make;
        bool removed;
        bool rootOnly;
    } cases[] = {
        {"a shared file", "ZT_dead01.tmp", [&](const std::string& p) { sized(p, shared); }, true, false},
        {"an unshared file", "ZT_Dead02.tmp", [&](const std::string& p) { sized(p, shared + 1); }, true, false},
        {"a file its maker had not sized yet", "ZT_zero03.tmp", [&](const std::string& p) { sized(p, 0); }, true,
         false},
        {"a size the store never makes", "ZT_smal04.tmp", [&](const std::string& p) { sized(p, 9); }, false, false},
        {"a size beyond the largest block", "ZT_huge05.tmp", [&](const std::string& p) { sized(p, 0x80000000); },
         false, false},
        {"a longer name", "ZT_dead0006.tmp", [&](const std::string& p) { sized(p, shared); }, false, false},
        {"another prefix", "QQ_dead07.tmp", [&](const std::string& p) { sized(p, shared); }, false, false},
        {"another suffix", "ZT_dead08.TMP", [&](const std::string& p) { sized(p, shared); }, false, false},
        {"a character mkostemps never uses", "ZT_de-d09.tmp", [&](const std::string& p) { sized(p, shared); },
         false, false},
        {"a file this process holds locked", "ZT_held10.tmp",
         [&](const std::string& p) {
             sized(p, shared);
             held = open(p.c_str(), O_RDONLY);
             ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
         },
         false, false},
        {"a link to a file of that size", "ZT_link11.tmp",
         [&](const std::string& p) { ASSERT_EQ(symlink(outside.c_str(), p.c_str()), 0); }, false, false},
        {"a file with a second name", "ZT_twin12.tmp",
         [&](const std::string& p) {
             sized(p, shared);
             ASSERT_EQ(link(p.c_str(), (p + ".twin").c_str()), 0);
         },
         false, false},
        {"a folder", "ZT_fold13.tmp", [&](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }, false,
         false},
        {"a file of another user", "ZT_user14.tmp",
         [&](const std::string& p) {
             sized(p, shared);
             ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
         },
         false, true},
    };
    for (const auto& c : cases) {
        if (c.rootOnly && geteuid() != 0) continue;
        c.make(dir + c.file);
    }
    CZTMMFSys pool;
    ASSERT_TRUE(pool.SetTempDir(Wide(dir).c_str(), L"ZT_"));
    ZTMMFHandle h = 0;
    ASSERT_TRUE(pool.Alloc(1, &h));
    for (const auto& c : cases) {
        if (c.rootOnly && geteuid() != 0) {
            std::printf("skipped (needs root to give a file away): %s\n", c.name);
            continue;
        }
        EXPECT_EQ(Exists(dir + c.file), !c.removed) << c.name;
    }
    EXPECT_TRUE(Exists(outside));
    pool.Free(h);
    close(held);
    // The folder still holds what was kept.
    EXPECT_TRUE(Exists(dir));
}

TEST_F(MMF, ForeignFoldersNeverBlockThisUser)
{
    // Another user's folders under the temporary folder, the old shared
    // name among them, leave this user's own folder free.
    const char* saved = std::getenv("TMPDIR");
    const std::string keep = saved ? saved : "";
    ASSERT_EQ(setenv("TMPDIR", m_root.c_str(), 1), 0);
    const std::string own = m_root + "/ZTTmp-" + std::to_string(geteuid());
    MakeForeignFolder(m_root + "/ZTTmp");
    MakeForeignFolder(m_root + "/ZTTmp-" + std::to_string(geteuid() == 65534 ? 65533 : 65534));
    {
        CZTMMFSys pool;
        EXPECT_EQ(std::wstring(pool.GetTempDir()), Wide(own + "/"));
        ZTMMFHandle h = 0;
        EXPECT_TRUE(pool.Alloc(1, &h));
        EXPECT_EQ(pool.GetFolderStatus(), ZTMMFFolderStatus::Ready);
        EXPECT_EQ(FilesIn(own).size(), 1u);
        EXPECT_TRUE(FilesIn(m_root + "/ZTTmp").empty());
        pool.Free(h);
        EXPECT_FALSE(Exists(own));
    }

    // A folder made in this user's own folder's place is refused, and says so.
    MakeForeignFolder(own);
    {
        CZTMMFSys pool;
        ZTMMFHandle h = 0x1234;
        testing::internal::CaptureStderr();
        const bool allocated = pool.Alloc(1, &h);
        const bool again = pool.Alloc(1, &h);
        const std::string told = testing::internal::GetCapturedStderr();
        // The library logs nothing; the status says why.
        EXPECT_TRUE(told.empty()) << told;
        EXPECT_FALSE(allocated);
        EXPECT_FALSE(again);
        EXPECT_EQ(h, 0x1234u);
        const ZTMMFFolderStatus expected =
            geteuid() == 0 ? ZTMMFFolderStatus::OtherOwner : ZTMMFFolderStatus::OpenToOthers;
        EXPECT_EQ(pool.GetFolderStatus(), expected);
        EXPECT_TRUE(FilesIn(own).empty());
    }
    // Through the functions the image library calls: every pool refuses,
    // the handle is 0, and each pool's status says why.
    for (int pool = 0; pool < ZTMMF_POOL_COUNT; ++pool) {
        ASSERT_TRUE(ZTMMFConfigure(pool, Wide(own + "/").c_str(), L"ZT_", 0));
    }
    ZTMMFHandle h = 0x1234;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ZTMMFAlloc(1, &h));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(h, 0u);
    for (int pool = 0; pool < ZTMMF_POOL_COUNT; ++pool) {
        EXPECT_EQ(ZTMMFGetFolderStatus(pool),
                  geteuid() == 0 ? ZTMMFFolderStatus::OtherOwner : ZTMMFFolderStatus::OpenToOthers)
            << pool;
    }
    EXPECT_EQ(ZTMMFGetFolderStatus(4), ZTMMFFolderStatus::CannotCreate);
    if (saved) {
        setenv("TMPDIR", keep.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

TEST_F(MMF, BytesInUseDoesNotWrap)
{
    // A 4 GiB - 64 MiB file and a shared one sum to exactly 2^32, where a
    // 32-bit count would read 0 and let the limit through.
    CZTMMFSys pool;
    ASSERT_TRUE(pool.SetTempDir(Dir(0).c_str(), L"ZT_"));
    ZTMMFHandle big = 0, small = 0;
    if (!pool.Alloc(0xFC000000u, &big)) GTEST_SKIP() << "no room for a 4 GiB file in " << m_root;
    ASSERT_TRUE(pool.Alloc(1, &small));
    EXPECT_EQ(pool.GetBytesInUse(), uint64_t{1} << 32);
    pool.SetLimit(2 * k64MiB);
    ZTMMFHandle refused = 0;
    EXPECT_FALSE(pool.Alloc(k64MiB + 1, &refused));
    pool.Free(big);
    EXPECT_EQ(pool.GetBytesInUse(), uint64_t{k64MiB});
    EXPECT_TRUE(Exists(m_dir[0]));
    pool.Free(small);
    EXPECT_FALSE(Exists(m_dir[0]));
}

TEST_F(MMF, ConfigureAndTempDirChecks)
{
    const std::string temp = ZT::platform::TempDirectory();
    const std::wstring base = Wide(m_root + "/");
    const std::wstring tooLong = base + std::wstring(256 - base.size(), L'a');
    const std::wstring longest = tooLong.substr(0, 255);
    const std::wstring dir1 = Dir(1);
    const std::wstring tempItself = Wide(temp), tempSlash = Wide(temp + "/"), tempDot = Wide(temp + "/.");
    const struct {
        const char* name;
        const wchar_t* dir;
        const wchar_t* prefix;
        bool accepted;
    } cases[] = {
        {"the temporary folder", tempItself.c_str(), L"ZT_", false},
        {"the temporary folder with a separator", tempSlash.c_str(), L"ZT_", false},
        {"the temporary folder by another path", tempDot.c_str(), L"ZT_", false},
        {"null folder", nullptr, L"ZT_", false},
        {"empty folder", L"", L"ZT_", false},
        {"null prefix", dir1.c_str(), nullptr, false},
        {"empty prefix", dir1.c_str(), L"", false},
        {"prefix of four characters", dir1.c_str(), L"ZTAB", false},
        {"prefix with a separator", dir1.c_str(), L"../", false},
        {"prefix with a backslash", dir1.c_str(), L"a\\b", false},
        {"folder of 256 characters", tooLong.c_str(), L"ZT_", false},
        {"folder of 255 characters", longest.c_str(), L"ab", true},
        {"a folder and a one-character prefix", dir1.c_str(), L"Q", true},
    };
    for (const auto& c : cases) {
        CZTMMFSys pool;
        const std::wstring dirBefore = pool.GetTempDir();
        EXPECT_EQ(pool.SetTempDir(c.dir, c.prefix), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(std::wstring(pool.GetTempDir()), c.dir) << c.name;
            EXPECT_EQ(std::wstring(pool.GetPrefix()), c.prefix) << c.name;
        } else {
            EXPECT_EQ(std::wstring(pool.GetTempDir()), dirBefore) << c.name;
            EXPECT_EQ(std::wstring(pool.GetPrefix()), L"ZT_") << c.name;
        }
    }

    // The default folder is the temporary folder's "ZTTmp-<uid>".
    {
        CZTMMFSys pool;
        const std::string own = "ZTTmp-" + std::to_string(geteuid()) + "/";
        EXPECT_EQ(std::wstring(pool.GetTempDir()), Wide(temp == "/" ? "/" + own : temp + "/" + own));
        EXPECT_EQ(pool.GetLimit(), 0u);
    }

    // The files take the configured prefix.
    {
        CZTMMFSys pool;
        ASSERT_TRUE(pool.SetTempDir(Dir(1).c_str(), L"Q"));
        ZTMMFHandle h = 0;
        ASSERT_TRUE(pool.Alloc(1, &h));
        const auto files = Files(1);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].name[0], 'Q');
        pool.Free(h);
    }

    // Pool numbers and buffers are checked.
    for (int pool : {-1, 4, 1000}) {
        EXPECT_FALSE(ZTMMFConfigure(pool, dir1.c_str(), L"ZT_", 0)) << pool;
        wchar_t buffer[8] = L"keep";
        EXPECT_FALSE(ZTMMFGetTempDir(pool, buffer, 8)) << pool;
        EXPECT_EQ(std::wstring(buffer), L"") << pool;
    }
    EXPECT_FALSE(ZTMMFConfigure(1, Wide(temp).c_str(), L"XY", 5));
    EXPECT_EQ(g_ZTMMFSys[1].GetLimit(), 0u);
    EXPECT_EQ(std::wstring(g_ZTMMFSys[1].GetTempDir()), dir1);
    std::vector<wchar_t> exact(dir1.size() + 1, L'x');
    EXPECT_TRUE(ZTMMFGetTempDir(1, exact.data(), static_cast<int>(exact.size())));
    EXPECT_EQ(std::wstring(exact.data()), dir1);
    std::vector<wchar_t> shortBy1(dir1.size(), L'x');
    EXPECT_FALSE(ZTMMFGetTempDir(1, shortBy1.data(), static_cast<int>(shortBy1.size())));
    EXPECT_EQ(shortBy1[0], L'\0');
    wchar_t untouched[2] = L"u";
    EXPECT_FALSE(ZTMMFGetTempDir(1, untouched, 0));
    EXPECT_FALSE(ZTMMFGetTempDir(1, untouched, -5));
    EXPECT_EQ(untouched[0], L'u');
    EXPECT_FALSE(ZTMMFGetTempDir(1, nullptr, 8));
    // g_ZTMMFSys beyond the four pools refuses everything.
    ZTMMFHandle h = 0;
    EXPECT_FALSE(g_ZTMMFSys[4].Alloc(1, &h));
    EXPECT_FALSE(g_ZTMMFSys[static_cast<size_t>(-1)].Alloc(1, &h));
}

TEST_F(MMF, ObjectsCheckTheirArguments)
{
    CZTMMFShare share;
    EXPECT_FALSE(share.Create(nullptr, L"ZT_", k64MiB));
    EXPECT_FALSE(share.Create(Dir(0).c_str(), L"", k64MiB));
    EXPECT_FALSE(Exists(m_dir[0]));
    ASSERT_TRUE(share.Create(Dir(0).c_str(), L"ZT_", k64MiB));
    EXPECT_FALSE(share.Create(Dir(0).c_str(), L"ZT_", k64MiB)) << "a second file for one object";
    EXPECT_EQ(share.GetMappingSize(), k64MiB);
    const std::string path = share.GetPath();
    EXPECT_TRUE(Exists(path));
    // A request larger than the file fits no run of units.
    int block = 5;
    EXPECT_FALSE(share.Alloc(k64MiB + 1, &block));
    EXPECT_EQ(block, -1);
    share.Close();
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(share.GetMappingSize(), 0u);
    EXPECT_EQ(share.GetPath(), "");

    CZTMMFUnShare unshare;
    ASSERT_TRUE(unshare.Create(Dir(0).c_str(), L"ZT_", 3 * kUnit));
    EXPECT_FALSE(unshare.Alloc(3 * kUnit + 1, &block));
    EXPECT_EQ(unshare.Lock(0), nullptr) << "no block yet";
    ASSERT_TRUE(unshare.Alloc(100, &block));
    EXPECT_EQ(block, 0);
    EXPECT_FALSE(unshare.Alloc(1, &block)) << "in use";
    EXPECT_EQ(unshare.GetSize(0), 3 * kUnit);
    EXPECT_EQ(unshare.GetSize(1), 0u);
    bool empty = false;
    unshare.Free(1, &empty);
    EXPECT_FALSE(empty);
    EXPECT_EQ(unshare.GetSize(0), 3 * kUnit);
    unshare.Free(0, &empty);
    EXPECT_TRUE(empty);
    EXPECT_EQ(unshare.GetSize(0), 0u);
    EXPECT_EQ(unshare.Lock(0), nullptr) << "freed";
    const std::string unsharedPath = unshare.GetPath();
    EXPECT_TRUE(Exists(unsharedPath));
    unshare.Close();
    EXPECT_FALSE(Exists(unsharedPath));
    // Objects remove only their files; the folder is the pool's to remove.
    EXPECT_TRUE(Files(0).empty());
    rmdir(m_dir[0].c_str());
}

TEST_F(MMF, LocksFromSeveralThreads)
{
    // Threads lock, write and unlock blocks of one file, sharing one block.
    Held shared;
    Held own[4];
    ASSERT_TRUE(ZTMMFAlloc(kUnit, &shared.handle));
    for (Held& h : own) ASSERT_TRUE(ZTMMFAlloc(2 * kUnit, &h.handle));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                CZTMMFSmartLock common(shared.handle);
                CZTMMFSmartLock mine(own[t].handle);
                auto* c = static_cast<unsigned char*>(common.GetBuffer(nullptr));
                auto* m = static_cast<unsigned char*>(mine.GetBuffer(nullptr));
                if (!c || !m) {
                    ++failures;
                    continue;
                }
                c[t] = static_cast<unsigned char>(i);
                m[i] = static_cast<unsigned char>(t + 1);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    for (int t = 0; t < 4; ++t) {
        CZTMMFSmartLock lock(own[t].handle);
        const auto* m = static_cast<const unsigned char*>(lock.GetBuffer(nullptr));
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(AllBytesAre(m, 300, static_cast<unsigned char>(t + 1))) << t;
    }
    // Every lock was undone: the shared block's view is gone after one more cycle.
    void* p = ZTMMFLock(shared.handle);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllBytesAre(p, 4, static_cast<unsigned char>(299)));
    ZTMMFUnlock(shared.handle);
    EXPECT_FALSE(IsMapped(p));
}

TEST(CriticalSection, ReentrantAndExclusive)
{
    CZTCriticalSection section;
    section.Enter();
    {
        CZTCriticalSectionSmartLock again(section);
        bool otherGotIt = true;
        std::thread([&] { otherGotIt = section.GetSection()->TryEnter(); }).join();
        EXPECT_FALSE(otherGotIt);
    }
    // Still held once by this thread.
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = section.GetSection()->TryEnter(); }).join();
    EXPECT_FALSE(otherGotIt);
    section.Leave();
    std::thread([&] {
        otherGotIt = section.GetSection()->TryEnter();
        if (otherGotIt) section.Leave();
    }).join();
    EXPECT_TRUE(otherGotIt);
    CZTCriticalSectionSmartLock none(static_cast<ZT::platform::CriticalSection*>(nullptr));
}

}  // namespace
