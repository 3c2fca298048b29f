// Pooled shared memory: large blocks (image pixels, wave samples) kept
// outside the heap in memory-mapped temporary files and named by 32-bit
// handles.
//
// A block has no address until it is locked; its view is mapped on the first
// lock and unmapped when the last lock is undone. Blocks of up to 64 MiB are
// cut out of shared 64 MiB files in 64 KiB units (first fit); larger blocks
// get a file of their own. Four process-wide pools (`g_ZTMMFSys`) hold the
// files. They are built at load and shut down at unload, which unmaps every
// view, deletes the files they made and removes their folder when it is
// empty. Handles must therefore be freed (and their pointers dropped) before
// the library is unloaded.
//
// Files live in "<temporary folder>/ZTTmp-<uid>/" (the temporary folder is
// $TMPDIR, else /tmp; <uid> is the user's id, so users of one machine never
// share a folder) with names "ZT_XXXXXX.tmp", each made exclusively with mode
// 0600 and its whole size reserved on disk at creation, so a full disk makes
// an allocation fail rather than a later write. The folder is created 0700;
// an existing one is used only when it is a real directory of this user that
// no one else may write. A folder that fails these checks makes the pool
// refuse to allocate; `ZTMMFGetFolderStatus` tells why (nothing is printed).
// Where /tmp is
// a RAM file system the blocks are in RAM all the same, only outside the
// process heap.
//
// Each file holds an advisory lock (flock) for as long as a process has it
// open: its maker, and any child forked while it was open. A process that
// dies, however it dies, releases it. The first time a pool makes a file in a
// folder it removes the files there that carry its name pattern
// ("<prefix>XXXXXX.tmp", of a size the store makes) and whose lock is free:
// what died processes left. Files of living processes are never touched.
//
// Threads: each file's object has its own critical section, so locks and
// unlocks of existing blocks may come from several threads at once. A pool
// itself takes no lock: allocations, frees and configuration must not run
// concurrently with any other operation on the same pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ZTPlatformSync.h"

// Bits 31-30: pool 0-3; bits 29-16: slot of the file's object in the pool
// plus one (1-16,383); bits 15-0: block inside that object plus one. 0 names
// no block; every valid handle is above 0x10000.
using ZTMMFHandle = uint32_t;

inline constexpr int ZTMMF_POOL_COUNT = 4;
inline constexpr uint32_t ZTMMF_UNIT_SIZE = 0x10000;          // 64 KiB
inline constexpr int ZTMMF_UNITS_PER_FILE = 1024;
inline constexpr uint32_t ZTMMF_SHARED_FILE_SIZE = 0x4000000;  // 64 MiB
inline constexpr int ZTMMF_MAX_SLOTS = 0x3FFF;
// The largest request `ZTMMFAlloc` takes: sizes were signed 32-bit values, and
// a negative one turned unsigned lands above this.
inline constexpr uint32_t ZTMMF_MAX_ALLOC_SIZE = 0x7FFFFFFF;
// Field widths of a pool's folder and prefix, terminator included.
inline constexpr int ZTMMF_DIR_CHARS = 256;
inline constexpr int ZTMMF_PREFIX_CHARS = 4;

// What a pool found at its folder the last time it needed a new file there.
enum class ZTMMFFolderStatus : int {
    Ready = 0,         // usable, or not yet needed
    CannotCreate = 1,  // missing and could not be made (no parent, no permission)
    NotAFolder = 2,    // a file, a link or another non-directory is in its place
    OtherOwner = 3,    // a folder of another user
    OpenToOthers = 4,  // a folder its group or other users may write in
};

// A plain critical section: initialised by the constructor, deleted by the
// destructor, re-entrant on the thread that holds it.
class CZTCriticalSection {
public:
    CZTCriticalSection() = default;
    CZTCriticalSection(const CZTCriticalSection&) = delete;
    CZTCriticalSection& operator=(const CZTCriticalSection&) = delete;

    void Enter() noexcept { m_section.Enter(); }
    void Leave() noexcept { m_section.Leave(); }
    ZT::platform::CriticalSection* GetSection() noexcept { return &m_section; }

private:
    ZT::platform::CriticalSection m_section;
};

// Holds a critical section for its scope. A null section is allowed and
// holds nothing.
class CZTCriticalSectionSmartLock {
public:
    explicit CZTCriticalSectionSmartLock(ZT::platform::CriticalSection* section) noexcept : m_pSection(section)
    {
        if (m_pSection) m_pSection->Enter();
    }
    explicit CZTCriticalSectionSmartLock(CZTCriticalSection& section) noexcept
        : CZTCriticalSectionSmartLock(section.GetSection())
    {
    }
    CZTCriticalSectionSmartLock(const CZTCriticalSectionSmartLock&) = delete;
    CZTCriticalSectionSmartLock& operator=(const CZTCriticalSectionSmartLock&) = delete;
    virtual ~CZTCriticalSectionSmartLock()
    {
        if (m_pSection) m_pSection->Leave();
    }

private:
    ZT::platform::CriticalSection* m_pSection;
};

// The mapping object over one temporary file. Every operation runs inside the
// object's own critical section. The base versions of the block operations
// are stubs: no block, nothing to lock, size 0.
class CZTMMFObj {
public:
    explicit CZTMMFObj(bool shareable) noexcept : m_bShareable(shareable) {}
    CZTMMFObj(const CZTMMFObj&) = delete;
    CZTMMFObj& operator=(const CZTMMFObj&) = delete;
    // Closes the mapping and deletes the file.
    virtual ~CZTMMFObj();

    // Reserves a block of at least `size` bytes, every reserved byte zero;
    // writes its number into *block (-1 or 0 when refused). False when the
    // object cannot hold it.
    virtual bool Alloc(uint32_t size, int* block);
    // Releases a block, unmapping its view even while it is locked (pointers
    // into it then dangle). *nowEmpty (may be null) tells whether the object
    // holds no block any more. An unknown block changes nothing.
    virtual void Free(int block, bool* nowEmpty);
    // The block's address, mapping it on the first lock; null for an unknown
    // block or a failed mapping. Each call, null or not, for a known block
    // must be matched by one `Unlock`.
    virtual void* Lock(int block);
    // Undoes one lock; the last one unmaps the view. An unknown or unlocked
    // block changes nothing.
    virtual void Unlock(int block);
    // Bytes reserved for the block; 0 for an unknown block.
    virtual uint32_t GetSize(int block);

    // Makes the file in `dir` (created when missing; see the header comment
    // for the checks) named "<prefix>XXXXXX.tmp", locked for as long as the
    // object keeps it open, and reserves `size` bytes.
    // False on any failure, with whatever was made still owned by the object
    // so that `Close` removes it.
    bool Create(const wchar_t* dir, const wchar_t* prefix, uint32_t size);
    // Closes the mapping and deletes the file, if it still names this
    // object's file. A file that cannot be deleted is left to
    // `ZTMMFDeleteTempFiles`.
    void Close();

    bool IsShareable() const noexcept { return m_bShareable; }
    // 0 when there is no file.
    uint32_t GetMappingSize();
    // The file's path as the OS takes it; empty when there is no file.
    std::string GetPath();

protected:
    // A view of `length` bytes at `offset` (a multiple of 64 KiB); null when it
    // cannot be mapped. Callers hold the object's lock.
    void* MapView(uint64_t offset, size_t length);
    static void UnmapView(void* view, size_t length);
    // Writes zeros over a range of the file, without mapping it.
    bool ZeroRange(uint64_t offset, uint64_t length);

    CZTCriticalSection m_lock;

private:
    std::string m_path;  // native path of the file; empty when there is none
    uint32_t m_nMappingSize = 0;
    int m_hMapping = -1;  // the file's descriptor, open for the object's life
    bool m_bShareable;
    int m_nCreator = 0;  // process that made the file; only it removes it
};

// One 64 MiB file cut into 1,024 units of 64 KiB; a block is a run of units,
// numbered by its first unit.
class CZTMMFShare : public CZTMMFObj {
public:
    CZTMMFShare() noexcept : CZTMMFObj(true) {}
    // Unmaps every view still mapped, then closes as the base does.
    ~CZTMMFShare() override;

    // First fit: the lowest run of free units long enough for `size` bytes
    // (rounded up to whole units; 0 bytes takes one unit).
    bool Alloc(uint32_t size, int* block) override;
    void Free(int block, bool* nowEmpty) override;
    void* Lock(int block) override;
    void Unlock(int block) override;
    // Whole units: a multiple of 64 KiB.
    uint32_t GetSize(int block) override;

    // Units that `size` bytes take.
    static int UnitsFor(uint32_t size) noexcept;

private:
    struct Block {
        int firstUnit = 0;
        int units = 0;  // 0: no block starts at this unit
        int lockCount = 0;
        void* view = nullptr;
    };
    const Block* FindBlock(int block) const noexcept;
    Block* FindBlock(int block) noexcept;

    bool m_unitUsed[ZTMMF_UNITS_PER_FILE] = {};
    // Units once handed out may hold an earlier block's bytes; the others are
    // still as the new file was made, all zeros.
    bool m_unitDirty[ZTMMF_UNITS_PER_FILE] = {};
    // Indexed by block number (= first unit), so a lookup never adds a record.
    Block m_blocks[ZTMMF_UNITS_PER_FILE] = {};
    int m_nBlocks = 0;
};

// A file holding exactly one block, number 0, of the file's size.
class CZTMMFUnShare : public CZTMMFObj {
public:
    CZTMMFUnShare() noexcept : CZTMMFObj(false) {}
    ~CZTMMFUnShare() override;

    // Refused (block -1) while in use or when `size` exceeds the file.
    bool Alloc(uint32_t size, int* block) override;
    void Free(int block, bool* nowEmpty) override;
    void* Lock(int block) override;
    void Unlock(int block) override;
    // The file's exact size for block 0 in use; 0 otherwise.
    uint32_t GetSize(int block) override;

private:
    bool m_bInUse = false;
    int m_nLockCount = 0;
    void* m_pView = nullptr;
    size_t m_nViewLength = 0;
};

// One pool: the objects of its files, its folder, file prefix and byte limit.
// Handles given by `Alloc` carry pool 0 in bits 31-30; `ZTMMFAlloc` adds the
// pool number. The operations on handles ignore bits 31-30.
class CZTMMFSys {
public:
    // Folder "<temporary folder>/ZTTmp-<uid>/", prefix "ZT_", no limit; no
    // file or folder is made before the first allocation.
    CZTMMFSys();
    CZTMMFSys(const CZTMMFSys&) = delete;
    CZTMMFSys& operator=(const CZTMMFSys&) = delete;
    // Shuts the pool down.
    virtual ~CZTMMFSys();

    // A zero-filled block of at least `size` bytes: from the first shared file
    // with room (sizes up to 64 MiB), else from a new file. False,
    // with *handle untouched, when the limit is reached, the folder fails the
    // private-folder checks (see `GetFolderStatus`), a file cannot be made,
    // the pool has no free slot or it has been shut down. Before its first
    // file in a folder the pool removes what died processes left there.
    bool Alloc(uint32_t size, ZTMMFHandle* handle);
    // Frees the block; its file goes with its last block, and the folder is
    // removed (when empty) once the pool holds nothing. Handles that name no
    // block are ignored.
    void Free(ZTMMFHandle handle);
    // See `CZTMMFObj::Lock`; null for a handle that names no block.
    void* Lock(ZTMMFHandle handle);
    void Unlock(ZTMMFHandle handle);
    uint32_t GetSize(ZTMMFHandle handle);

    // Sets the folder and prefix. False, with nothing changed, when either is
    // null or empty, the folder is the system's temporary folder itself or
    // does not fit 255 characters, or the prefix is longer than 3 characters
    // or holds a path separator.
    bool SetTempDir(const wchar_t* dir, const wchar_t* prefix);
    // Byte limit of the pool's files; 0 means none.
    void SetLimit(uint32_t limit) noexcept { m_nLimit = limit; }

    // Destroys every object (unmapping views and deleting files), deletes the
    // pool's leftover files (`ZTMMFDeleteTempFiles`) and removes the folders
    // it used when they are empty. Afterwards the pool refuses allocations
    // and names no block. Done by the destructor and at unload.
    void Shutdown();

    const wchar_t* GetTempDir() const noexcept { return m_szDir; }
    const wchar_t* GetPrefix() const noexcept { return m_szPrefix; }
    uint32_t GetLimit() const noexcept { return m_nLimit; }
    uint64_t GetBytesInUse() const noexcept { return m_nBytesInUse; }
    // Why the folder was refused the last time a new file was needed; Ready
    // when it was accepted or has not been needed yet.
    ZTMMFFolderStatus GetFolderStatus() const noexcept { return m_folderStatus; }

private:
    CZTMMFObj* FindObject(ZTMMFHandle handle) const noexcept;
    bool AddObject(CZTMMFObj* object, int* slot);
    // Checks (or makes) the folder for a new file and, the first time, removes
    // dead processes' files from it. False when the folder is refused.
    bool PrepareFolder();
    void NoteFolder(const std::string& nativeDir);
    void RemoveFolders();

    std::vector<CZTMMFObj*> m_objects;  // null entries are free slots
    wchar_t m_szPrefix[ZTMMF_PREFIX_CHARS] = {};
    wchar_t m_szDir[ZTMMF_DIR_CHARS] = {};
    uint32_t m_nLimit = 0;
    // 64-bit: the files of a 64-bit process can sum past 4 GiB.
    uint64_t m_nBytesInUse = 0;
    // Folders this pool made files in, removed when empty.
    std::vector<std::string> m_folders;
    // Folders already cleared of dead processes' files.
    std::vector<std::string> m_swept;
    ZTMMFFolderStatus m_folderStatus = ZTMMFFolderStatus::Ready;
    bool m_bShutDown = false;

    friend class CZTMMFSysArray;
};

// The four process-wide pools, pool number = index. They exist from the
// first use on, even when that comes from another static initialiser before
// this library's own, and stay usable (refusing allocations) after unload's
// shutdown, so late frees do nothing harmful.
class CZTMMFSysArray {
public:
    constexpr CZTMMFSysArray() noexcept = default;
    CZTMMFSysArray(const CZTMMFSysArray&) = delete;
    CZTMMFSysArray& operator=(const CZTMMFSysArray&) = delete;

    // Pool `pool` (0-3); any other index gives a shut-down pool that refuses
    // everything.
    CZTMMFSys& operator[](size_t pool) noexcept;
    static constexpr size_t size() noexcept { return ZTMMF_POOL_COUNT; }

    // Builds the pools if they do not exist yet. Called at load.
    void Build() noexcept;
    // Shuts the pools down, last first. Called at unload.
    void Shutdown() noexcept;

private:
    // Raw storage, so the pools need no constructor run before their first
    // use and no destructor after unload; slot 4 is the refusing pool.
    alignas(CZTMMFSys) unsigned char m_storage[ZTMMF_POOL_COUNT + 1][sizeof(CZTMMFSys)] = {};
    std::once_flag m_built;
};

extern CZTMMFSysArray g_ZTMMFSys;

// Allocates a zero-filled block of at least `size` bytes (every byte of
// `ZTMMFGetSize` reads 0) from the first of the four pools that can give it.
// True with its handle in *handle; false with *handle 0 and nothing allocated
// when `size` is 0 or above ZTMMF_MAX_ALLOC_SIZE, `handle` is null, no pool
// can give the block or it cannot be mapped for the fill.
bool ZTMMFAlloc(uint32_t size, ZTMMFHandle* handle);
// Frees the block (if *handle names one) and sets *handle to 0.
void ZTMMFFree(ZTMMFHandle* handle);
// Through the pool of the handle's bits 31-30; see `CZTMMFSys`.
void* ZTMMFLock(ZTMMFHandle handle);
void ZTMMFUnlock(ZTMMFHandle handle);
uint32_t ZTMMFGetSize(ZTMMFHandle handle);
// Sets a pool's folder, prefix and limit. False, with nothing changed, for a
// pool outside 0-3 or when `CZTMMFSys::SetTempDir` refuses.
bool ZTMMFConfigure(int pool, const wchar_t* dir, const wchar_t* prefix, uint32_t limit);
// Copies the pool's folder into `buffer` (`size` characters, terminator
// included). False for a pool outside 0-3, a null buffer, a size below 1 or
// a folder that does not fit; the buffer then holds "" when it can.
bool ZTMMFGetTempDir(int pool, wchar_t* buffer, int size);
// Why pool `pool` last refused its folder (see `CZTMMFSys::GetFolderStatus`);
// CannotCreate for a pool outside 0-3.
ZTMMFFolderStatus ZTMMFGetFolderStatus(int pool);
// Regular files in `dir` whose names end in ".tmp" (any case); 0 for a null or
// empty folder or one that cannot be read.
int ZTMMFCountTempFiles(const wchar_t* dir);
// Deletes the ".tmp" files in `dir` that this process's pools made and no
// longer use (files whose deletion failed earlier), never anyone else's, and
// then removes the folder if it is empty. Nothing for a null or empty folder
// or when no ".tmp" file is there.
void ZTMMFDeleteTempFiles(const wchar_t* dir);

// Holds one lock on a block for its scope. Not copyable: each holder undoes
// exactly its own lock.
class CZTMMFSmartLock {
public:
    explicit CZTMMFSmartLock(ZTMMFHandle handle) noexcept : m_hHandle(handle), m_pPointer(ZTMMFLock(handle)) {}
    CZTMMFSmartLock(const CZTMMFSmartLock&) = delete;
    CZTMMFSmartLock& operator=(const CZTMMFSmartLock&) = delete;
    ~CZTMMFSmartLock() { ZTMMFUnlock(m_hHandle); }

    // The block's address, or `fallback` when the handle names no block (or
    // the view could not be mapped): pooled and heap memory behind one pointer.
    void* GetBuffer(void* fallback) const noexcept { return m_pPointer ? m_pPointer : fallback; }
    ZTMMFHandle GetHandle() const noexcept { return m_hHandle; }

private:
    ZTMMFHandle m_hHandle;
    void* m_pPointer;
};
