/*
 * Hands out blocks from memory-mapped temporary files and tracks them by 32-bit handle. An
 * allocation goes through the free functions to the first pool that accepts it; the pool picks or
 * creates a file object, and that object reserves the block, while later calls decode the handle
 * to find the same pool, object and block again. Mapping happens at lock time, so a reserved block
 * costs disk space but no address space. A file object goes when its last block is freed, and the
 * pool's folders are then removed if empty. Files that resist deletion move to a process-wide
 * table, which shutdown sweeps after the objects are destroyed and before the folders are removed.
 */
#include "ZTMMF.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <new>
#include <utility>

#include "ZTPlatformFS.h"
#include "ZTPlatformMapping.h"

namespace mapping = ZT::platform::mapping;

namespace {

constexpr const char* kFileSuffix = ".tmp";

// Files whose objects are gone but whose names could not be removed (someone
// renamed them, or the folder refused the deletion). Each keeps its
// descriptor open, so `ZTMMFDeleteTempFiles` can tell it from any other file
// of the same name and its identity cannot pass to a new file. Plain arrays:
// usable at any point of the program's start and end.
struct Leftover {
    // Stored plus one because 0 is a valid descriptor, while a zero-initialised table must read as
    // all free: descriptor 0 is kept as 1, descriptor 7 as 8.
    int fdPlusOne;  // 0: free entry
    int creator;
};
constexpr int kMaxLeftovers = 64;
std::mutex g_leftoverLock;
Leftover g_leftovers[kMaxLeftovers];

// Takes ownership of `fd`: it is either kept open in the table or closed here, so the caller must
// not use or close it afterwards.
void AddLeftover(int fd, int creator)
{
    std::lock_guard<std::mutex> hold(g_leftoverLock);
    for (Leftover& entry : g_leftovers) {
        if (entry.fdPlusOne == 0) {
            entry = {fd + 1, creator};
            return;
        }
    }
    // No room to remember it: the file stays where it is.
    mapping::CloseDescriptor(fd);
}

// Compares with the case of ASCII letters folded by hand, so "A.TMP" matches whatever the locale.
// This is looser than `IsStoreFileName`, which wants the suffix in lower case.
bool HasTmpSuffix(const std::string& name)
{
    const size_t n = std::strlen(kFileSuffix);
    if (name.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = name[name.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kFileSuffix[i]) return false;
    }
    return true;
}

std::string JoinPath(const std::string& dir, const std::string& name)
{
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// Deletes the leftovers of this process found in `nativeDir`. Returns whether
// any ".tmp" file was there at all.
bool SweepLeftovers(const std::string& nativeDir)
try {
    std::vector<ZT::platform::DirEntry> entries;
    if (!ZT::platform::ListDirectory(nativeDir, entries)) return false;
    const int self = mapping::CurrentProcessId();
    bool matched = false;
    for (const ZT::platform::DirEntry& entry : entries) {
        // A match on the suffix alone counts for the return value. Whether this process may delete
        // the file is decided below, from the table.
        if (!entry.isRegular || !HasTmpSuffix(entry.name)) continue;
        matched = true;
        const std::string path = JoinPath(nativeDir, entry.name);
        std::lock_guard<std::mutex> hold(g_leftoverLock);
        for (Leftover& leftover : g_leftovers) {
            const int fd = leftover.fdPlusOne - 1;
            // The creator test matters after a fork: the child inherits a copy of this table, and
            // the parent's files are not the child's to delete. The path must also still lead to
            // the file behind the descriptor, since a name alone proves nothing.
            if (fd < 0 || leftover.creator != self || !mapping::PathNamesDescriptor(path, fd)) continue;
            // The descriptor is needed for the identity check, so it is closed after the removal
            // attempt. An entry whose file was kept stays in the table for a later sweep.
            if (mapping::RemoveFileOfDescriptor(path, fd) != mapping::RemoveResult::Kept) {
                mapping::CloseDescriptor(fd);
                leftover = {0, 0};
            }
            // One path names one file, so no further entry needs testing once the matching one has
            // been handled.
            break;
        }
    }
    return matched;
} catch (...) {
    return false;
}

std::string WithoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Names the store gives its files: the prefix, the six characters mkostemps
// fills in, the suffix.
bool IsStoreFileName(const std::string& name, const std::string& prefix)
{
    const size_t suffix = std::strlen(kFileSuffix);
    // With prefix "ZT_" the length must be 3 + 6 + 4 = 13, as in "ZT_a1B2c3.tmp". Testing the
    // length first keeps the fixed offsets used below inside the name.
    if (name.size() != prefix.size() + 6 + suffix || name.compare(0, prefix.size(), prefix) != 0) return false;
    if (name.compare(prefix.size() + 6, suffix, kFileSuffix) != 0) return false;
    for (size_t i = prefix.size(); i < prefix.size() + 6; ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// Sizes the store's files have: a shared file, an unshared one, or one whose
// maker died before it reserved the space.
bool IsStoreFileSize(uint64_t size)
{
    // The two non-empty cases meet without overlap because `CZTMMFSys::Alloc` uses a shared file
    // up to and including 64 MiB and a file of exact size above that.
    return size == 0 || size == ZTMMF_SHARED_FILE_SIZE ||
           (size > ZTMMF_SHARED_FILE_SIZE && size <= ZTMMF_MAX_ALLOC_SIZE);
}

// Removes from `nativeDir` the store's files that no living process holds.
void RemoveDeadFiles(const std::string& nativeDir, const std::string& prefix)
try {
    std::vector<ZT::platform::DirEntry> entries;
    if (!ZT::platform::ListDirectory(nativeDir, entries)) return;
    for (const ZT::platform::DirEntry& entry : entries) {
        if (!entry.isRegular || !IsStoreFileName(entry.name, prefix)) continue;
        // The name is just a first filter. The size test is passed along as a predicate, to be
        // applied together with the check that no one is using the file.
        mapping::RemoveUnusedFile(JoinPath(nativeDir, entry.name), IsStoreFileSize);
    }
} catch (...) {
}

ZTMMFFolderStatus ToFolderStatus(mapping::FolderStatus status)
{
    switch (status) {
    case mapping::FolderStatus::Ready:
        return ZTMMFFolderStatus::Ready;
    case mapping::FolderStatus::CannotCreate:
        return ZTMMFFolderStatus::CannotCreate;
    case mapping::FolderStatus::NotAFolder:
        return ZTMMFFolderStatus::NotAFolder;
    case mapping::FolderStatus::OtherOwner:
        return ZTMMFFolderStatus::OtherOwner;
    case mapping::FolderStatus::OpenToOthers:
        return ZTMMFFolderStatus::OpenToOthers;
    }
    return ZTMMFFolderStatus::CannotCreate;
}

// Copies a terminated string into a field of `capacity` characters; false
// (field untouched) when it does not fit.
bool CopyField(wchar_t* field, size_t capacity, const wchar_t* text)
{
    // The terminator needs a place too: "ZT_" has 3 characters and exactly fills a field of 4,
    // while a fourth character would be refused.
    const size_t length = std::wcslen(text);
    if (length + 1 > capacity) return false;
    std::wmemcpy(field, text, length + 1);
    return true;
}

struct HandleParts {
    int slot;   // -1: none
    int block;  // -1: none
};

HandleParts DecodeHandle(ZTMMFHandle handle)
{
    // Masking with 0x3FFF drops the pool bits. For 0x80030005 the upper half is 0x8003, which
    // masks to 3 and gives slot 2; the lower half 5 gives block 4. Handle 0 yields -1 for both,
    // which the lookups reject.
    return {static_cast<int>((handle >> 16) & 0x3FFF) - 1, static_cast<int>(handle & 0xFFFF) - 1};
}

}  // namespace

// ---------------------------------------------------------------------------
// CZTMMFObj

CZTMMFObj::~CZTMMFObj()
{
    Close();
}

bool CZTMMFObj::Alloc(uint32_t, int* block)
{
    if (block) *block = 0;
    return false;
}

void CZTMMFObj::Free(int, bool* nowEmpty)
{
    if (nowEmpty) *nowEmpty = true;
}

void* CZTMMFObj::Lock(int)
{
    return nullptr;
}

void CZTMMFObj::Unlock(int) {}

uint32_t CZTMMFObj::GetSize(int)
{
    return 0;
}

bool CZTMMFObj::Create(const wchar_t* dir, const wchar_t* prefix, uint32_t size)
{
    CZTCriticalSectionSmartLock hold(m_lock);
    // An object makes one file at a time: a second call while a descriptor is held is refused,
    // since overwriting the fields would lose the first file.
    if (!dir || !*dir || !prefix || !*prefix || m_hMapping >= 0) return false;
    try {
        const std::string folder = ZT::platform::NativePath(dir);
        bool madeFolder = false;
        if (mapping::EnsurePrivateFolder(folder, &madeFolder) != mapping::FolderStatus::Ready) return false;
        std::string path;
        const int fd = mapping::CreateTempFile(folder, ZT::platform::WideToUtf8(prefix), kFileSuffix, path);
        if (fd < 0) {
            // A folder made for nothing does not stay behind.
            if (madeFolder) mapping::RemoveEmptyFolder(folder);
            return false;
        }
        // The path, descriptor and creator are recorded before the space is reserved. If the
        // reservation fails, `Close` then has all it needs to delete the file.
        m_path = std::move(path);
        m_hMapping = fd;
        m_nCreator = mapping::CurrentProcessId();
        m_nMappingSize = size;
        return mapping::ReserveFile(fd, size);
    } catch (...) {
        return false;
    }
}

void CZTMMFObj::Close()
{
    CZTCriticalSectionSmartLock hold(m_lock);
    // Makes a repeated call harmless. The derived destructors call this first and the base
    // destructor calls it again, when the descriptor is already -1.
    if (m_hMapping >= 0) {
        // A forked child closes its copy of the descriptor and leaves the
        // parent's file alone.
        if (m_nCreator != mapping::CurrentProcessId()) {
            mapping::CloseDescriptor(m_hMapping);
        } else if (mapping::RemoveFileOfDescriptor(m_path, m_hMapping) == mapping::RemoveResult::Kept) {
            // The table takes over the open descriptor, so this branch must not close it as the
            // other two do.
            AddLeftover(m_hMapping, m_nCreator);
        } else {
            mapping::CloseDescriptor(m_hMapping);
        }
        m_hMapping = -1;
    }
    m_path.clear();
    m_nMappingSize = 0;
}

uint32_t CZTMMFObj::GetMappingSize()
{
    CZTCriticalSectionSmartLock hold(m_lock);
    return m_nMappingSize;
}

std::string CZTMMFObj::GetPath()
{
    // The copy is made under the lock. Running out of memory yields an empty path, which callers
    // cannot tell from having no file.
    CZTCriticalSectionSmartLock hold(m_lock);
    try {
        return m_path;
    } catch (...) {
        return std::string();
    }
}

void* CZTMMFObj::MapView(uint64_t offset, size_t length)
{
    return mapping::MapView(m_hMapping, offset, length);
}

void CZTMMFObj::UnmapView(void* view, size_t length)
{
    mapping::UnmapView(view, length);
}

bool CZTMMFObj::ZeroRange(uint64_t offset, uint64_t length)
{
    // `CZTMMFShare::Alloc` calls this while already holding the same lock, so it relies on the
    // critical section being re-entrant.
    CZTCriticalSectionSmartLock hold(m_lock);
    return m_hMapping >= 0 && mapping::ZeroFileRange(m_hMapping, offset, length);
}

// ---------------------------------------------------------------------------
// CZTMMFShare

CZTMMFShare::~CZTMMFShare()
{
    // Views must go here, since the block records no longer exist when the base destructor runs.
    // `Close` enters the lock a second time, and `hold` releases it at the end of this body,
    // before the base destroys the lock itself.
    CZTCriticalSectionSmartLock hold(m_lock);
    for (Block& block : m_blocks) {
        if (block.view) {
            UnmapView(block.view, static_cast<size_t>(block.units) * ZTMMF_UNIT_SIZE);
            block.view = nullptr;
        }
    }
    Close();
}

int CZTMMFShare::UnitsFor(uint32_t size) noexcept
{
    // Rounds up without the overflow that adding 65,535 to a large size would cause. 65,536 gives
    // 1; 65,537 gives (0 >> 16) + 2 = 2; 131,072 gives (65,535 >> 16) + 2 = 2; 131,073 gives
    // (65,536 >> 16) + 2 = 3.
    return size <= ZTMMF_UNIT_SIZE ? 1 : static_cast<int>(((size - (ZTMMF_UNIT_SIZE + 1)) >> 16) + 2);
}

const CZTMMFShare::Block* CZTMMFShare::FindBlock(int block) const noexcept
{
    // A number inside a block but past its first unit is unknown too, because its record has 0
    // units. The range test comes first to keep the index valid.
    if (block < 0 || block >= ZTMMF_UNITS_PER_FILE || m_blocks[block].units == 0) return nullptr;
    return &m_blocks[block];
}

CZTMMFShare::Block* CZTMMFShare::FindBlock(int block) noexcept
{
    return const_cast<Block*>(std::as_const(*this).FindBlock(block));
}

bool CZTMMFShare::Alloc(uint32_t size, int* block)
{
    CZTCriticalSectionSmartLock hold(m_lock);
    const int units = UnitsFor(size);
    int pos = 0;
    // Keeps `pos + units` within the file. A request of more than 1,024 units never enters the
    // loop and is refused.
    while (ZTMMF_UNITS_PER_FILE - pos >= units) {
        int i = 0;
        while (i < units && !m_unitUsed[pos + i]) ++i;
        if (i == units) {
            // Zero what earlier blocks left, one write per run of such units.
            for (int k = 0; k < units;) {
                // With units 10 to 13 wanted and 10, 11 and 13 dirty, this loop writes two units
                // at 10, steps over 12 and writes one unit at 13.
                if (!m_unitDirty[pos + k]) {
                    ++k;
                    continue;
                }
                int run = 1;
                while (k + run < units && m_unitDirty[pos + k + run]) ++run;
                if (!ZeroRange(static_cast<uint64_t>(pos + k) * ZTMMF_UNIT_SIZE,
                               static_cast<uint64_t>(run) * ZTMMF_UNIT_SIZE)) {
                    // No unit has been marked used yet, so a failed write leaves the bookkeeping
                    // as it was and the run can be tried again by a later call.
                    if (block) *block = -1;
                    return false;
                }
                k += run;
            }
            // Both marks are set here, but `Free` clears just the used one. A unit stays dirty for
            // the life of the file, which is what makes the next owner's block get zeroed.
            for (int k = 0; k < units; ++k) m_unitUsed[pos + k] = m_unitDirty[pos + k] = true;
            m_blocks[pos] = Block{pos, units, 0, nullptr};
            ++m_nBlocks;
            if (block) *block = pos;
            return true;
        }
        // The run is broken at unit pos + i: no run starting at or before it fits.
        pos += i + 1;
    }
    if (block) *block = -1;
    return false;
}

void CZTMMFShare::Free(int block, bool* nowEmpty)
{
    CZTCriticalSectionSmartLock hold(m_lock);
    Block* record = FindBlock(block);
    // `*nowEmpty` is not written for an unknown block, so the caller has to initialise it.
    // `CZTMMFSys::Free` starts with false and therefore keeps the object.
    if (!record) return;
    if (record->view) UnmapView(record->view, static_cast<size_t>(record->units) * ZTMMF_UNIT_SIZE);
    // The units must be released before the record is reset, because the record holds their
    // position and count.
    for (int k = 0; k < record->units; ++k) m_unitUsed[record->firstUnit + k] = false;
    *record = Block{};
    --m_nBlocks;
    if (nowEmpty) *nowEmpty = m_nBlocks == 0;
}

void* CZTMMFShare::Lock(int block)
{
    CZTCriticalSectionSmartLock hold(m_lock);
    Block* record = FindBlock(block);
    if (!record) return nullptr;
    // Nested locks share one view. After a failed mapping, further locks return null without a new
    // attempt until unlocks bring the count back to 0.
    if (record->lockCount == 0) {
        record->view = MapView(static_cast<uint64_t>(record->firstUnit) * ZTMMF_UNIT_SIZE,
                               static_cast<size_t>(record->units) * ZTMMF_UNIT_SIZE);
    }
    // Counted even when the mapping failed: the caller's unlock balances it.
    ++record->lockCount;
    return record->view;
}

void CZTMMFShare::Unlock(int block)
{
    CZTCriticalSectionSmartLock hold(m_lock);
    Block* record = FindBlock(block);
    if (!record || record->lockCount <= 0) return;
    if (--record->lockCount == 0) {
        UnmapView(record->view, static_cast<size_t>(record->units) * ZTMMF_UNIT_SIZE);
        record->view = nullptr;
    }
}

uint32_t CZTMMFShare::GetSize(int block)
{
    CZTCriticalSectionSmartLock hold(m_lock);
    const Block* record = FindBlock(block);
    return record ? static_cast<uint32_t>(record->units) * ZTMMF_UNIT_SIZE : 0;
}

// ---------------------------------------------------------------------------
// CZTMMFUnShare

CZTMMFUnShare::~CZTMMFUnShare()
{
    CZTCriticalSectionSmartLock hold(m_lock);
    UnmapView(m_pView, m_nViewLength);
    m_pView = nullptr;
    Close();
}

bool CZTMMFUnShare::Alloc(uint32_t size, int* block)
{
    CZTCriticalSectionSmartLock hold(m_lock);
    // No zeroing is done here. The pool deletes this object as soon as its block is freed, so each
    // file serves one block and still holds the zeros it was created with.
    if (m_bInUse || size > GetMappingSize()) {
        if (block) *block = -1;
        return false;
    }
    m_bInUse = true;
    m_nLockCount = 0;
    if (block) *block = 0;
    return true;
}

void CZTMMFUnShare::Free(int block, bool* nowEmpty)
{
    CZTCriticalSectionSmartLock hold(m_lock);
    if (block != 0 || !m_bInUse) return;
    UnmapView(m_pView, m_nViewLength);
    m_pView = nullptr;
    m_nLockCount = 0;
    m_bInUse = false;
    if (nowEmpty) *nowEmpty = true;
}

void* CZTMMFUnShare::Lock(int block)
{
    CZTCriticalSectionSmartLock hold(m_lock);
    if (block != 0 || !m_bInUse) return nullptr;
    if (m_nLockCount == 0) {
        // The length is remembered so that `Unlock`, `Free` and the destructor unmap exactly what
        // was mapped. It is the whole file, not the size asked for.
        m_nViewLength = GetMappingSize();
        m_pView = MapView(0, m_nViewLength);
    }
    ++m_nLockCount;
    return m_pView;
}

void CZTMMFUnShare::Unlock(int block)
{
    CZTCriticalSectionSmartLock hold(m_lock);
    if (block != 0 || !m_bInUse || m_nLockCount <= 0) return;
    if (--m_nLockCount == 0) {
        UnmapView(m_pView, m_nViewLength);
        m_pView = nullptr;
    }
}

uint32_t CZTMMFUnShare::GetSize(int block)
{
    CZTCriticalSectionSmartLock hold(m_lock);
    return block == 0 && m_bInUse ? GetMappingSize() : 0;
}

// ---------------------------------------------------------------------------
// CZTMMFSys

CZTMMFSys::CZTMMFSys()
{
    CopyField(m_szPrefix, ZTMMF_PREFIX_CHARS, L"ZT_");
    try {
        std::string temp = ZT::platform::TempDirectory();
        // The separator is added only if missing: "/tmp" and user id 1000 give "/tmp/ZTTmp-1000/".
        if (temp.empty() || temp.back() != '/') temp += '/';
        // One folder per user: another user's folder of the same name, made
        // first, would otherwise refuse this user every pooled block.
        const std::wstring dir =
            ZT::platform::Utf8ToWide(temp) + L"ZTTmp-" + std::to_wstring(mapping::CurrentUserId()) + L"/";
        // A temporary folder too long for the field leaves the folder empty:
        // the pool then refuses every allocation.
        CopyField(m_szDir, ZTMMF_DIR_CHARS, dir.c_str());
    } catch (...) {
        m_szDir[0] = 0;
    }
}

CZTMMFSys::~CZTMMFSys()
{
    Shutdown();
}

CZTMMFObj* CZTMMFSys::FindObject(ZTMMFHandle handle) const noexcept
{
    const int slot = DecodeHandle(handle).slot;
    // Handle 0 decodes to slot -1 and stops here. After `Shutdown` the vector is empty, so old
    // handles find nothing; a slot in range may still hold null, which callers test.
    if (slot < 0 || static_cast<size_t>(slot) >= m_objects.size()) return nullptr;
    return m_objects[static_cast<size_t>(slot)];
}

// Freed slots are reused lowest first, so a handle must be dropped once freed: its number can come
// to name a later block. On failure the object still belongs to the caller.
bool CZTMMFSys::AddObject(CZTMMFObj* object, int* slot)
{
    for (size_t i = 0; i < m_objects.size(); ++i) {
        if (!m_objects[i]) {
            m_objects[i] = object;
            *slot = static_cast<int>(i);
            return true;
        }
    }
    // Beyond this the slot would not fit the handle's 14 bits.
    if (m_objects.size() >= static_cast<size_t>(ZTMMF_MAX_SLOTS)) return false;
    try {
        m_objects.push_back(object);
    } catch (...) {
        return false;
    }
    *slot = static_cast<int>(m_objects.size() - 1);
    return true;
}

bool CZTMMFSys::PrepareFolder()
{
    try {
        // Stripping the separators gives one spelling per folder, so "/a/b" and "/a/b/" match the
        // same entry in `m_swept`.
        const std::string folder = WithoutTrailingSeparators(ZT::platform::NativePath(m_szDir));
        bool made = false;
        const mapping::FolderStatus status = mapping::EnsurePrivateFolder(folder, &made);
        m_folderStatus = ToFolderStatus(status);
        // The library logs nothing: a refused folder is a plain failure whose
        // reason GetFolderStatus gives.
        if (status != mapping::FolderStatus::Ready) return false;
        // Noted before any file is made, so a folder made for nothing goes again.
        if (made) NoteFolder(folder + "/");
        for (const std::string& swept : m_swept) {
            if (swept == folder) return true;
        }
        // A folder made a moment ago has no old files to clear. It is still entered in `m_swept`,
        // so the sweep is not run on it later.
        if (!made) RemoveDeadFiles(folder, ZT::platform::WideToUtf8(m_szPrefix));
        m_swept.push_back(folder);
        return true;
    } catch (...) {
        // Out of memory for a path: the sweep waits for the next new file.
        return true;
    }
}

void CZTMMFSys::NoteFolder(const std::string& nativeDir)
{
    try {
        for (const std::string& known : m_folders) {
            if (known == nativeDir) return;
        }
        m_folders.push_back(nativeDir);
    } catch (...) {
        // Unnoted, the folder is still removed at unload if it is the pool's own.
    }
}

void CZTMMFSys::RemoveFolders()
{
    size_t kept = 0;
    for (size_t i = 0; i < m_folders.size(); ++i) {
        // Folders that stay are swapped to the front and the tail is cut off. With [A, B, C] where
        // just A can be removed, B moves to 0 and C to 1, and the size becomes 2. Swapping and
        // shrinking need no memory, so this also works when memory has run out.
        if (!mapping::RemoveEmptyFolder(m_folders[i])) {
            // Still holds something (not necessarily ours); tried again later.
            if (kept != i) std::swap(m_folders[kept], m_folders[i]);
            ++kept;
        }
    }
    m_folders.resize(kept);
}

bool CZTMMFSys::Alloc(uint32_t size, ZTMMFHandle* handle)
{
    if (!handle || m_bShutDown) return false;
    const bool shared = size <= ZTMMF_SHARED_FILE_SIZE;
    int slot = -1;
    int block = -1;
    // Room in an existing file is used without looking at the limit, since it adds no file. Larger
    // requests skip this search because they need a file of their own.
    if (shared) {
        for (size_t i = 0; i < m_objects.size(); ++i) {
            CZTMMFObj* object = m_objects[i];
            if (object && object->IsShareable() && object->Alloc(size, &block)) {
                slot = static_cast<int>(i);
                break;
            }
        }
    }
    if (slot < 0) {
        // The request is weighed against the limit, not the file it may cause.
        if (m_nLimit != 0 && m_nBytesInUse + size > m_nLimit) return false;
        if (!PrepareFolder()) return false;
        CZTMMFObj* object = shared ? static_cast<CZTMMFObj*>(new (std::nothrow) CZTMMFShare)
                                   : static_cast<CZTMMFObj*>(new (std::nothrow) CZTMMFUnShare);
        if (!object) return false;
        // The result is kept instead of acted on at once: a failed `Create` may still have made a
        // file, and its folder has to be noted before the cleanup below.
        const bool created = object->Create(m_szDir, m_szPrefix, shared ? ZTMMF_SHARED_FILE_SIZE : size);
        try {
            const std::string path = object->GetPath();
            if (!path.empty()) NoteFolder(path.substr(0, path.rfind('/') + 1));
        } catch (...) {
        }
        // `AddObject` comes last, so a failure at any step leaves the object out of the pool and
        // it can simply be deleted.
        if (!created || !object->Alloc(size, &block) || !AddObject(object, &slot)) {
            // Deleting the object removes its file, which must happen before the folder can be
            // empty enough to remove.
            delete object;
            if (m_nBytesInUse == 0) RemoveFolders();
            return false;
        }
        m_nBytesInUse += object->GetMappingSize();
    }
    *handle = (static_cast<uint32_t>(slot + 1) << 16) | static_cast<uint32_t>(block + 1);
    return true;
}

void CZTMMFSys::Free(ZTMMFHandle handle)
{
    CZTMMFObj* object = FindObject(handle);
    if (!object) return;
    bool empty = false;
    object->Free(DecodeHandle(handle).block, &empty);
    if (empty) {
        // Read before the object is deleted, and equal to what `Alloc` added: the size of the
        // file, not of the freed block.
        const uint64_t size = object->GetMappingSize();
        m_nBytesInUse = m_nBytesInUse >= size ? m_nBytesInUse - size : 0;
        delete object;
        m_objects[static_cast<size_t>(DecodeHandle(handle).slot)] = nullptr;
    }
    // Reached even if the block was unknown, so a folder that could not be removed earlier gets
    // another try whenever the pool holds no files.
    if (m_nBytesInUse == 0) RemoveFolders();
}

void* CZTMMFSys::Lock(ZTMMFHandle handle)
{
    CZTMMFObj* object = FindObject(handle);
    return object ? object->Lock(DecodeHandle(handle).block) : nullptr;
}

void CZTMMFSys::Unlock(ZTMMFHandle handle)
{
    if (CZTMMFObj* object = FindObject(handle)) object->Unlock(DecodeHandle(handle).block);
}

uint32_t CZTMMFSys::GetSize(ZTMMFHandle handle)
{
    CZTMMFObj* object = FindObject(handle);
    return object ? object->GetSize(DecodeHandle(handle).block) : 0;
}

bool CZTMMFSys::SetTempDir(const wchar_t* dir, const wchar_t* prefix)
{
    if (!dir || !*dir || !prefix || !*prefix) return false;
    if (std::wcslen(dir) + 1 > ZTMMF_DIR_CHARS || std::wcslen(prefix) + 1 > ZTMMF_PREFIX_CHARS) return false;
    // A separator would put the files outside the folder.
    if (std::wcspbrk(prefix, L"/\\")) return false;
    try {
        if (mapping::IsSameFolder(ZT::platform::NativePath(dir), ZT::platform::TempDirectory())) return false;
    } catch (...) {
        return false;
    }
    // Both lengths were checked above, so neither copy can fail and the pair changes together.
    // Existing files keep their own paths and `m_folders` keeps the old folder, so a change does
    // not strand them.
    CopyField(m_szDir, ZTMMF_DIR_CHARS, dir);
    CopyField(m_szPrefix, ZTMMF_PREFIX_CHARS, prefix);
    return true;
}

void CZTMMFSys::Shutdown()
{
    // Set before anything is torn down. Objects go first because closing them may add leftovers,
    // then the leftovers are swept, and last the folders, which must be empty by then.
    m_bShutDown = true;
    for (CZTMMFObj*& object : m_objects) {
        delete object;
        object = nullptr;
    }
    // Swapping with an empty vector also releases its capacity. The process-wide pools live in raw
    // storage and their destructors are not run, so nothing else would free it.
    std::vector<CZTMMFObj*>().swap(m_objects);
    m_nBytesInUse = 0;
    ZTMMFDeleteTempFiles(m_szDir);
    // Covers folders used before a `SetTempDir` call, which the current `m_szDir` no longer names.
    for (const std::string& folder : m_folders) SweepLeftovers(folder);
    RemoveFolders();
    std::vector<std::string>().swap(m_folders);
    std::vector<std::string>().swap(m_swept);
}

// ---------------------------------------------------------------------------
// The four pools

constinit CZTMMFSysArray g_ZTMMFSys;

void CZTMMFSysArray::Build() noexcept
{
    // The first caller builds, and concurrent callers wait until the pools are complete. The loop
    // constructs all five entries; the last is then turned into the refusing pool.
    std::call_once(m_built, [this] {
        for (auto& storage : m_storage) new (storage) CZTMMFSys();
        CZTMMFSys* refusing = std::launder(reinterpret_cast<CZTMMFSys*>(m_storage[ZTMMF_POOL_COUNT]));
        refusing->m_szDir[0] = 0;
        refusing->m_bShutDown = true;
    });
}

CZTMMFSys& CZTMMFSysArray::operator[](size_t pool) noexcept
{
    Build();
    // An index of 4 or more lands on the refusing pool, so the returned reference is valid for any
    // argument.
    const size_t index = pool < static_cast<size_t>(ZTMMF_POOL_COUNT) ? pool : ZTMMF_POOL_COUNT;
    return *std::launder(reinterpret_cast<CZTMMFSys*>(m_storage[index]));
}

void CZTMMFSysArray::Shutdown() noexcept
{
    for (int pool = ZTMMF_POOL_COUNT - 1; pool >= 0; --pool) (*this)[static_cast<size_t>(pool)].Shutdown();
}

namespace {

// Builds the pools at load and shuts them down at unload (exit, or the
// library's removal from the process).
struct PoolLifetime {
    PoolLifetime() noexcept { g_ZTMMFSys.Build(); }
    ~PoolLifetime() { g_ZTMMFSys.Shutdown(); }
};
PoolLifetime g_poolLifetime;

}  // namespace

// ---------------------------------------------------------------------------
// Free functions

bool ZTMMFAlloc(uint32_t size, ZTMMFHandle* handle)
{
    if (!handle) return false;
    *handle = 0;
    if (size == 0 || size > ZTMMF_MAX_ALLOC_SIZE) return false;
    int pool = 0;
    // Pools are tried in ascending order. On exit `pool` is either the one that gave the block or
    // ZTMMF_POOL_COUNT when all refused.
    while (pool < ZTMMF_POOL_COUNT && !g_ZTMMFSys[static_cast<size_t>(pool)].Alloc(size, handle)) {
        *handle = 0;
        ++pool;
    }
    if (pool == ZTMMF_POOL_COUNT) return false;
    *handle |= static_cast<uint32_t>(pool) << 30;
    // The pool gives the block zero-filled already (every reserved byte, not
    // just `size`), without touching its pages; the lock checks that the
    // block can be mapped, which a fill through a view would have needed.
    CZTMMFSys& sys = g_ZTMMFSys[static_cast<size_t>(pool)];
    const bool mapped = sys.Lock(*handle) != nullptr;
    // Undone even when the lock returned null, since a failed mapping is counted as well. The pool
    // ignores bits 31-30, so the complete handle can be passed.
    sys.Unlock(*handle);
    if (!mapped) {
        // No block is kept behind a failure: the caller holds handle 0.
        sys.Free(*handle);
        *handle = 0;
        return false;
    }
    return true;
}

void ZTMMFFree(ZTMMFHandle* handle)
{
    if (!handle) return;
    // Two bits remain after the shift, so the index is 0 to 3. Handle 0 goes to pool 0, which
    // finds no object and does nothing.
    g_ZTMMFSys[*handle >> 30].Free(*handle);
    *handle = 0;
}

void* ZTMMFLock(ZTMMFHandle handle)
{
    return g_ZTMMFSys[handle >> 30].Lock(handle);
}

void ZTMMFUnlock(ZTMMFHandle handle)
{
    g_ZTMMFSys[handle >> 30].Unlock(handle);
}

uint32_t ZTMMFGetSize(ZTMMFHandle handle)
{
    return g_ZTMMFSys[handle >> 30].GetSize(handle);
}

bool ZTMMFConfigure(int pool, const wchar_t* dir, const wchar_t* prefix, uint32_t limit)
{
    if (pool < 0 || pool >= ZTMMF_POOL_COUNT) return false;
    CZTMMFSys& sys = g_ZTMMFSys[static_cast<size_t>(pool)];
    if (!sys.SetTempDir(dir, prefix)) return false;
    // Reached only once the folder and prefix were accepted, so a refused call leaves the old
    // limit in force.
    sys.SetLimit(limit);
    return true;
}

bool ZTMMFGetTempDir(int pool, wchar_t* buffer, int size)
{
    if (!buffer || size < 1) return false;
    // Cleared before the remaining checks, so a bad pool number or a folder too long for the
    // buffer leaves an empty string.
    buffer[0] = 0;
    if (pool < 0 || pool >= ZTMMF_POOL_COUNT) return false;
    return CopyField(buffer, static_cast<size_t>(size), g_ZTMMFSys[static_cast<size_t>(pool)].GetTempDir());
}

ZTMMFFolderStatus ZTMMFGetFolderStatus(int pool)
{
    if (pool < 0 || pool >= ZTMMF_POOL_COUNT) return ZTMMFFolderStatus::CannotCreate;
    return g_ZTMMFSys[static_cast<size_t>(pool)].GetFolderStatus();
}

int ZTMMFCountTempFiles(const wchar_t* dir)
{
    if (!dir || !*dir) return 0;
    try {
        std::vector<ZT::platform::DirEntry> entries;
        if (!ZT::platform::ListDirectory(ZT::platform::NativePath(dir), entries)) return 0;
        int count = 0;
        for (const ZT::platform::DirEntry& entry : entries) {
            // Counts by name alone, so files of other processes and other programs are included.
            if (entry.isRegular && HasTmpSuffix(entry.name)) ++count;
        }
        return count;
    } catch (...) {
        return 0;
    }
}

void ZTMMFDeleteTempFiles(const wchar_t* dir)
{
    if (!dir || !*dir) return;
    try {
        const std::string native = ZT::platform::NativePath(dir);
        // The folder is tried whenever a ".tmp" file was seen, even if none was deleted; one that
        // still holds files simply stays.
        if (SweepLeftovers(native)) mapping::RemoveEmptyFolder(native);
    } catch (...) {
    }
}
