// Object streams: the byte source and sink a stream works on
// (ZT::CIByteStream), the load context of one object (ZT::CStream::CMemberLink),
// and the read and write primitives every persistent class level uses.
//
// Everything goes to the bytes as its little-endian memory image, without
// padding. Only fixed-width values are accepted by the value templates, so a
// field cannot change its width with the platform's `long`.
//
// Every length and count read from a stream is checked before anything is
// allocated: a negative one, or one larger than the bytes the stream can
// still hand out (the current frame's rest and the byte stream's
// Remaining()), gives 0x80000005; where no bound is known the data is read in
// bounded pieces, so memory grows only with the bytes that really arrived.
// A target is changed only once its whole value has been read.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "ZTIdTable.h"
#include "ZTPointer.h"
#include "ZTProgress.h"
#include "ZTResult.h"
#include "ZTRtti.h"

// A 64-bit object id; 0 names no object.
using ZTObjectID = uint64_t;

namespace ZT {
class CBase;
}  // namespace ZT

// Creates a default object of one class into `out`: 0, or a failure with
// `out` untouched or null. Every class offers one as its static Factory.
using ZTClassFactory = ZT::Result (*)(ZT::CPointer<ZT::CBase>& out);

namespace ZT {

template <typename T>
class CVector3;
template <typename T>
class CMatrix3;
template <typename T>
class CMatrix4;

// The byte source of a load and the sink of a save, implemented by the caller.
class CIByteStream {
public:
    // What Remaining() answers when the stream cannot tell.
    static constexpr uint64_t kUnknownRemaining = std::numeric_limits<uint64_t>::max();

    virtual ~CIByteStream() = default;

    // True when no further byte can be read.
    virtual bool IsEnd() = 0;
    // The bytes still to be read, or kUnknownRemaining. Lengths and counts
    // read from the stream are refused when they ask for more.
    virtual uint64_t Remaining() { return kUnknownRemaining; }
    // Not called by the object stream; a sink may hand its bytes on here.
    virtual Result Flush() { return ZT_OK; }
    // Called before a save writes anything: the bytes about to be written and
    // the largest single piece. A failure ends the save.
    virtual Result Reserve(uint32_t total, uint32_t largest) = 0;
    // Exactly `count` bytes (count <= bufferSize) into `buffer`, or a failure;
    // never a partial success.
    virtual Result Read(void* buffer, uint32_t bufferSize, uint32_t count, CProgress* progress) = 0;
    virtual Result Write(const void* buffer, uint32_t count, CProgress* progress) = 0;
    // Passes over `count` bytes; past the end is a failure.
    virtual Result Skip(uint32_t count) = 0;
};

namespace internal {

// The queued ids of one load context: the usual classes queue a handful,
// which stay in place; a longer list moves to the heap.
class CPendingIDs {
public:
    using value_type = ZTObjectID;
    using const_iterator = const ZTObjectID*;
    using iterator = const_iterator;

    CPendingIDs() noexcept = default;
    CPendingIDs(const CPendingIDs&) = delete;
    CPendingIDs& operator=(const CPendingIDs&) = delete;

    size_t size() const noexcept { return m_nSize; }
    bool empty() const noexcept { return m_nSize == 0; }
    ZTObjectID operator[](size_t index) const noexcept { return Data()[index]; }
    const ZTObjectID* begin() const noexcept { return Data(); }
    const ZTObjectID* end() const noexcept { return Data() + m_nSize; }
    void push_back(ZTObjectID id)
    {
        if (m_nSize < kInPlace) {
            m_InPlace[m_nSize++] = id;
            return;
        }
        if (m_nSize == kInPlace) m_Spilled.assign(m_InPlace, m_InPlace + kInPlace);
        m_Spilled.push_back(id);
        ++m_nSize;
    }
    // Keeps the first `count` ids (never more than are there).
    void resize(size_t count)
    {
        if (count >= m_nSize) return;
        if (m_nSize > kInPlace) {
            if (count <= kInPlace) {
                std::copy(m_Spilled.begin(), m_Spilled.begin() + static_cast<std::ptrdiff_t>(count), m_InPlace);
                m_Spilled.clear();
            } else {
                m_Spilled.resize(count);
            }
        }
        m_nSize = count;
    }

    friend bool operator==(const CPendingIDs& ids, const std::vector<ZTObjectID>& list) noexcept
    {
        return std::equal(ids.begin(), ids.end(), list.begin(), list.end());
    }

private:
    static constexpr size_t kInPlace = 8;
    const ZTObjectID* Data() const noexcept { return m_nSize > kInPlace ? m_Spilled.data() : m_InPlace; }

    size_t m_nSize = 0;
    ZTObjectID m_InPlace[kInPlace];
    std::vector<ZTObjectID> m_Spilled;
};

}  // namespace internal

class CStream {
public:
    // The load context of one object: the object, the stored ids of its
    // references in the order its levels read them, and the versions its
    // levels were stored with, so that Link takes exactly the ids Load queued
    // even when objects of one class carry different versions.
    class CMemberLink final {
    public:
        explicit CMemberLink(CBase* object);
        ~CMemberLink();
        CMemberLink(const CMemberLink&) = delete;
        CMemberLink& operator=(const CMemberLink&) = delete;

        // A load makes one context per object and drops them all at its
        // end: they come from blocks of many, each block going back to the
        // heap once its last context is freed.
        static void* operator new(size_t size);
        static void* operator new(size_t size, const std::nothrow_t&) noexcept;
        static void operator delete(void* block) noexcept;

        void AddRef() noexcept { ++m_nRefCount; }
        void Release() noexcept
        {
            if (--m_nRefCount == 0) delete this;
        }
        int32_t GetRefCount() const noexcept { return m_nRefCount; }

        CBase* GetObject() const noexcept;
        // Holds `object` in place of the current one and notes its id.
        void SetObject(CBase* object);

        void AddPendingID(ZTObjectID id) { m_PendingIDs.push_back(id); }
        // The next queued id, or 0 once the list is used up (a level asking
        // for more ids than were queued links null).
        ZTObjectID TakeNextID() noexcept
        {
            if (m_nCursor >= m_PendingIDs.size()) return 0;
            return m_PendingIDs[m_nCursor++];
        }

        // The version a level of this object was stored with; 0 when that
        // level has not been read.
        CVersion GetLevelVersion(const CRtti* record) const
        {
            for (size_t i = 0; i < m_nLevelsInPlace; ++i) {
                if (m_LevelsInPlace[i].first == record) return m_LevelsInPlace[i].second;
            }
            return m_LevelVersions.empty() ? CVersion() : GetSpilledLevelVersion(record);
        }
        void SetLevelVersion(const CRtti* record, CVersion version)
        {
            for (size_t i = 0; i < m_nLevelsInPlace; ++i) {
                if (m_LevelsInPlace[i].first == record) {
                    m_LevelsInPlace[i].second = version;
                    return;
                }
            }
            if (m_nLevelsInPlace < kLevelsInPlace) {
                m_LevelsInPlace[m_nLevelsInPlace++] = {record, version};
                return;
            }
            SetSpilledLevelVersion(record, version);
        }

        int32_t m_nRefCount = 0;
        bool m_bLinked = false;
        uint32_t m_nCursor = 0;
        CPointer<CBase> m_pObject;
        ZTObjectID m_ObjectID = 0;
        internal::CPendingIDs m_PendingIDs;

    private:
        // A handful of levels per object: a short list in place beats a tree
        // here; a class with more levels spills the rest into a vector.
        static constexpr size_t kLevelsInPlace = 6;
        std::pair<const CRtti*, CVersion> m_LevelsInPlace[kLevelsInPlace];
        size_t m_nLevelsInPlace = 0;
        std::vector<std::pair<const CRtti*, CVersion>> m_LevelVersions;
        CVersion GetSpilledLevelVersion(const CRtti* record) const;
        void SetSpilledLevelVersion(const CRtti* record, CVersion version);
    };

    // The version of documents this build writes.
    static constexpr int32_t kCurrentVersion = 300;

    using LoadTable = CIdTable<ZTObjectID, CPointer<CMemberLink>>;
    // A set of objects by address (the value is unused).
    using ObjectSet = CIdTable<const CBase*, bool>;

    // The deepest chain of references a load accepts. Releasing, copying,
    // saving and searching a graph recurse once per level, so a deeper one
    // from outside would overflow the stack; such a document is refused
    // with 0x80000005.
    static constexpr size_t kMaxLoadDepth = 4096;

    CStream();
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    // The byte stream and progress sink the primitives read from and write to.
    void SetByteStream(CIByteStream* bytes, CProgress* progress = nullptr) noexcept
    {
        m_pByteStream = bytes;
        m_pProgress = progress;
        // Without a byte stream nothing is read, not even a frame's rest.
        if (!bytes) m_bFrameAhead = false;
    }
    CIByteStream* GetByteStream() const noexcept { return m_pByteStream; }
    CProgress* GetProgress() const noexcept { return m_pProgress; }

    // The bytes of the current frame not yet read; kUnknownRemaining outside
    // a frame. Reads past the frame's end are refused with 0x80000005.
    void SetFrameLimit(uint64_t bytes) noexcept { m_nFrameLeft = bytes; }
    void ClearFrameLimit() noexcept { m_nFrameLeft = CIByteStream::kUnknownRemaining; }
    uint64_t GetFrameLeft() const noexcept { return m_nFrameLeft; }
    // The most bytes a read may still ask for: the frame's rest and the byte
    // stream's Remaining(), the smaller; kUnknownRemaining when neither is known.
    uint64_t GetReadableBytes() const;

    // Exactly `count` bytes through the byte stream, within the frame. A
    // field of a frame read ahead, the common case, is copied here without
    // a call; anything else goes through ReadBytesThrough.
    [[gnu::always_inline]] Result ReadBytes(void* buffer, uint32_t count)
    {
        if (m_bFrameAhead && count != 0 && count <= m_nFrameLeft) {
            std::memcpy(buffer, m_pFrameAt, count);
            m_pFrameAt += count;
            m_nFrameLeft -= count;
            return ZT_OK;
        }
        return ReadBytesThrough(buffer, count);
    }
    // The next `count` bytes of a frame read ahead, passed over, when the
    // frame holds them all; else null and nothing is read. A level reads a
    // run of fields at once through it, or field by field when it is null.
    [[gnu::always_inline]] const uint8_t* TakeAhead(uint32_t count) noexcept
    {
        if (!m_bFrameAhead || count > m_nFrameLeft) return nullptr;
        const uint8_t* at = m_pFrameAt;
        m_pFrameAt += count;
        m_nFrameLeft -= count;
        return at;
    }
    // Reads of a fixed width: the copy is a single move.
    template <size_t N>
    [[gnu::always_inline]] Result ReadFixed(void* buffer)
    {
        if (m_bFrameAhead && N <= m_nFrameLeft) {
            std::memcpy(buffer, m_pFrameAt, N);
            m_pFrameAt += N;
            m_nFrameLeft -= N;
            return ZT_OK;
        }
        return ReadBytesThrough(buffer, static_cast<uint32_t>(N));
    }
    Result WriteBytes(const void* buffer, uint32_t count);

    // Files `link` under the stored id: true when it went into the loaded
    // table, or, for an id already there, into the duplicate table. Id 0
    // names no object and is never filed.
    bool RegisterLoadedObject(CMemberLink* link, ZTObjectID storedID);
    // The object read under the stored id; null for 0 and unknown ids.
    CBase* FindObject(ZTObjectID storedID) const;

    // Empties the tables of a load or save (the byte stream stays).
    void ClearTables();

    // --- Documents ---------------------------------------------------------
    // Bits of `parts` and of `skipUnknown`.
    static constexpr uint32_t kPartHeader = 1;
    static constexpr uint32_t kPartThumbnail = 2;
    static constexpr uint32_t kPartExtendInfo = 4;
    static constexpr uint32_t kPartObjects = 8;

    // Reads the asked parts of a document: the header, the thumbnail, the
    // extended information and the objects (the roots are those tagged so).
    // A set skip bit lets that part pass over objects of classes without a
    // factory. 1 when no part was asked for, else the last part's result.
    // A failure leaves no root and keeps the thumbnail and extended
    // information as they were; each is replaced only by a whole load.
    // Codes: the byte stream's read failure; 0x80000005 for inconsistent
    // data (a wrong tag, a bad version text, a length, count or chunk size
    // the data cannot hold); 0x80000009 for a version newer than this
    // build's; 0x80000008 for a class without a factory where it cannot be
    // skipped; 0x80000002 when memory runs out.
    Result Load(CIByteStream* stream, uint32_t parts, uint32_t skipUnknown, CProgress* progress);
    // Writes the whole document: header, thumbnail, extended information and
    // every object reachable from the roots once, each root tagged. Every
    // save starts from an empty registration table, so it always writes
    // everything. Reserve is told the exact size first. 0x80000003 for a
    // document of 4 GiB or more; else the first failure of a step.
    Result Save(CIByteStream* stream, CProgress* progress);

    uint32_t GetRootCount() const noexcept { return static_cast<uint32_t>(m_Roots.size()); }
    CBase* GetRoot(uint32_t index) const noexcept;
    bool IsRoot(const CBase* object) const noexcept;
    // 0, 1 when already a root, 0x80000003 for null.
    Result AddRoot(CBase* object);
    // 0, 1 when the object is already a root, 0x80000003 for null or an index
    // out of range.
    Result SetRoot(uint32_t index, CBase* object);
    // 0, 1 when not a root, 0x80000003 for null.
    Result RemoveRoot(const CBase* object);

    CBase* GetThumbnail() const noexcept { return m_pThumbnail.Get(); }
    void SetThumbnail(CBase* thumbnail) { m_pThumbnail = thumbnail; }
    uint32_t GetExtendInfoCount() const noexcept { return static_cast<uint32_t>(m_ExtendInfo.size()); }
    CBase* GetExtendInfo(uint32_t index) const noexcept;
    // 0, 0x80000003 for null.
    Result AddExtendInfo(CBase* object);
    // Removes the first occurrence; false when absent.
    bool RemoveExtendInfo(const CBase* object);

    // Incremental reading, outside Load: one optional root tag and one object
    // (null when skipped) from `stream`, filed in the load tables.
    Result ReadOneObject(CIByteStream* stream, CProgress* progress, CPointer<CBase>& object, bool allowSkip);
    // Links every unlinked object of the tables, then merges each duplicate
    // into the object first read under its id.
    Result LinkAll();
    // Copies of the load table as already-linked contexts of the same objects.
    void GetLoadedObjects(LoadTable& table) const;
    void SetLoadedObjects(const LoadTable& table);
    bool RemoveLoadedObject(ZTObjectID storedID);

    // Save pieces usable alone: each sets the byte stream and, outside Save,
    // reserves its own bytes first.
    Result WriteHeader(CIByteStream* stream, CProgress* progress);
    Result WriteThumbnail(CIByteStream* stream, CProgress* progress);
    Result WriteExtendInfo(CIByteStream* stream, CProgress* progress);
    // The save list's frames, roots tagged; the list is emptied once all are
    // written (kept on a failure).
    Result WriteObjects(CIByteStream* stream, CProgress* progress);
    // One frame; 0x80000005 for null.
    Result SaveObject(CIByteStream* stream, CProgress* progress, const CBase* object);
    Result SaveObjects(CIByteStream* stream, CProgress* progress, const std::vector<CBase*>& objects);
    // The size Save would write: the registration table is emptied and the
    // roots' objects registered as a save does (they count as registered
    // afterwards, for the pieces). 0x80000003 for 4 GiB or more.
    Result GetTotalSize(uint32_t& total);
    // Registers the object and what it reaches that is not yet registered,
    // appending them to the save list.
    Result AddToSaveList(const CBase* object);

    CIByteStream* m_pByteStream = nullptr;
    CProgress* m_pProgress = nullptr;
    int32_t m_nVersion = kCurrentVersion;
    // The version each class level was last read with. Written only through
    // NoteClassVersion, which keeps the last few notes beside it: objects
    // in a row mostly repeat their classes' versions, and a repeat then
    // costs no table write.
    CIdTable<const CRtti*, CVersion> m_ClassVersions;
    void NoteClassVersion(const CRtti* record, CVersion version)
    {
        for (size_t i = 0; i < m_nRecentVersions; ++i) {
            if (m_RecentVersions[i].first == record) {
                if (m_RecentVersions[i].second == version) return;
                m_RecentVersions[i].second = version;
                m_ClassVersions[record] = version;
                return;
            }
        }
        m_ClassVersions[record] = version;
        if (m_nRecentVersions < kRecentVersions) m_RecentVersions[m_nRecentVersions++] = {record, version};
    }
    static constexpr size_t kRecentVersions = 8;
    std::pair<const CRtti*, CVersion> m_RecentVersions[kRecentVersions];
    size_t m_nRecentVersions = 0;
    LoadTable m_LoadedObjects;
    LoadTable m_DuplicateObjects;
    std::vector<CBase*> m_SaveList;
    CPointer<CBase> m_pThumbnail;
    std::vector<CPointer<CBase>> m_ExtendInfo;
    std::vector<CPointer<CBase>> m_Roots;
    bool m_bSizesKnown = false;

private:
    Result LoadParts(uint32_t parts, uint32_t skipUnknown);
    Result ReadHeader();
    Result ReadThumbnail(bool allowSkip, CPointer<CBase>& thumbnail);
    Result ReadExtendInfo(bool allowSkip, std::vector<CPointer<CBase>>& info);
    Result ReadRoots(bool allowSkip, std::vector<CPointer<CBase>>& roots);
    Result ReadObject(CPointer<CBase>& object, const std::string& className, bool allowSkip);
    Result LinkObjects(LoadTable& table);
    Result MergeDuplicates();
    // Drops every counted reference that leads back to an object on its own
    // path from the loaded objects, so nothing a document builds leaks or
    // sends a walk round in circles. True when a path from a loaded object
    // is deeper than kMaxLoadDepth.
    bool BreakCycles();
    // The runtime ids of the objects this stream's loads have made since its
    // tables were last emptied lie in [m_nMadeFirst, m_nMadeLast]: the walk
    // indexes its heights by them. The walk also notes the objects holding
    // plain pointers, for DropUnheldReferences.
    ZTObjectID m_nMadeFirst = std::numeric_limits<ZTObjectID>::max();
    ZTObjectID m_nMadeLast = 0;
    std::vector<CBase*> m_UnheldHolders;
    // Lets go of every loaded object without recursing: each one's held
    // references are dropped first, so no release reaches further.
    void ReleaseLoadedFlat();
    // Clears the plain pointers of the loaded objects that name an object
    // the roots do not reach through counted references: it goes with the
    // load's tables.
    void DropUnheldReferences(const std::vector<CPointer<CBase>>& roots);
    Result SaveParts();
    Result PrepareObjects(uint64_t& total, uint64_t& largest);
    uint64_t GetThumbnailSize() const;
    uint64_t GetExtendInfoSize(uint64_t& largest) const;
    Result WriteHeaderBytes();
    Result WriteThumbnailBytes();
    Result WriteExtendInfoBytes();
    Result WriteObjectBytes();
    Result ReserveAlone(uint64_t total, uint64_t largest);

    // Loads read a small frame whole and hand its fields out from memory;
    // a document save gathers small writes. Both keep the byte stream's
    // calls few and large.
    // Frames up to this size are read whole; writes below it are gathered.
    static constexpr uint32_t kGatherBytes = 64 * 1024;

    Result ReadFrameAhead(uint32_t chunk);
    Result ReadBytesThrough(void* buffer, uint32_t count);
    void DropFrameAhead() noexcept;
    void BeginWriteGathering();
    Result FlushWrites();
    void EndWriteGathering() noexcept;

    uint64_t m_nFrameLeft = CIByteStream::kUnknownRemaining;
    std::vector<uint8_t> m_FrameBytes;
    // The next unread byte of the frame read ahead.
    const uint8_t* m_pFrameAt = nullptr;
    bool m_bFrameAhead = false;
    // Room for a gathered run just short of kGatherBytes plus one write
    // just short of it; m_nWriteUsed bytes of it are waiting.
    std::vector<uint8_t> m_WriteBytes;
    size_t m_nWriteUsed = 0;
    bool m_bGatherWrites = false;
    // The loaded table while the link phase looks ids up in it: a block
    // indexed by id when the stored ids form a short run (a save writes the
    // ids of objects made one after another), else by hash, open addressing
    // in one block (id 0, never filed, marks a free slot). Either costs no
    // allocation per object.
    void BuildFindIndex();
    CBase* FindIndexed(ZTObjectID storedID) const noexcept;
    std::vector<std::pair<ZTObjectID, CBase*>> m_FindIndex;
    std::vector<CBase*> m_FindRun;
    ZTObjectID m_nFindRunFirst = 0;
    // The factories of the last few class names read, valid while the
    // registry's generation stays the one noted.
    ZTClassFactory FindFactory(const std::string& className);
    std::vector<std::pair<std::string, ZTClassFactory>> m_FactoryCache;
    uint64_t m_nFactoryGeneration = 0;
    size_t m_nFindShift = 64;
    bool m_bFindIndex = false;
};

// The process-wide registry of class factories, by class name (exact,
// byte-wise). Safe to call from any thread.
std::map<std::string, ZTClassFactory> GetClassFactoryRegistry();
// Null when the name is not registered.
ZTClassFactory FindClassFactory(const std::string& name);
// Enters or replaces one factory; 0x80000003 for an empty name or null.
Result RegisterClassFactory(const std::string& name, ZTClassFactory factory);
// Enters the factories of the scene-graph classes a document can recreate:
// "CNode", "CAudioInstance", "CAudioData", "CBoundingMesh" and
// "CBoneSkinControl".
void RegisterBuiltInClassFactories();
// Empties the registry.
void DestroyClassFactoryRegistry();

namespace internal {

template <class T>
struct IsStreamMaths : std::false_type {};
template <>
struct IsStreamMaths<CVector3<float>> : std::true_type {};
template <>
struct IsStreamMaths<CMatrix3<float>> : std::true_type {};
template <>
struct IsStreamMaths<CMatrix4<float>> : std::true_type {};

template <class T>
constexpr size_t StreamMathsSize() noexcept
{
    if constexpr (std::is_same_v<T, CVector3<float>>) return 12;
    if constexpr (std::is_same_v<T, CMatrix3<float>>) return 36;
    return 64;
}

}  // namespace internal

// The fixed-width values a stream stores as their memory image. A flag is
// a bool and has overloads of its own.
template <class T>
concept StreamFixedValue = std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t> || std::is_same_v<
    T, uint64_t> || std::is_same_v<T, float> || std::is_same_v<T, uint8_t> || internal::IsStreamMaths<T>::value;

static_assert(std::endian::native == std::endian::little, "streams store the little-endian memory image");

// --- Read primitives ----------------------------------------------------------

// Called for every field of every object: always inlined, so a field of a
// frame read ahead costs a bounds check and a move.
template <StreamFixedValue T>
[[gnu::always_inline]] inline Result StreamRead(CStream& stream, T& value)
{
    if constexpr (internal::IsStreamMaths<T>::value) {
        static_assert(sizeof(T) == internal::StreamMathsSize<T>(), "a maths record is its floats, unpadded");
    }
    static_assert(std::is_trivially_copyable_v<T>);
    T read;
    const Result r = stream.ReadFixed<sizeof(T)>(&read);
    if (r.IsFailed()) return r;
    value = read;
    return r;
}
// A flag: one byte, any non-zero byte true.
Result StreamRead(CStream& stream, bool& value);
// int32 length, then the bytes.
Result StreamRead(CStream& stream, std::string& text);
// From version 200 an int32 count of UTF-16 units and the units (a surrogate
// pair becomes one character, a lone surrogate keeps its value); below, a
// narrow string widened byte by byte.
Result StreamRead(CStream& stream, std::wstring& text);
// A legacy 4-byte reference, queued on the load context.
Result StreamRead(CStream& stream, CStream::CMemberLink* link);
// A current 8-byte reference, queued on the load context whatever its value.
Result StreamReadLink(CStream& stream, CStream::CMemberLink* link);

namespace internal {
// The shared part of the vector forms: the int32 count (0 when it is 0),
// then that many ids of `idSize` bytes (4 or 8) queued on the context.
Result StreamReadIDs(CStream& stream, CStream::CMemberLink* link, uint32_t idSize, uint32_t& count);
}  // namespace internal

// A vector of references: int32 count n; when n is not 0 the vector becomes
// n null entries (filled by Link) and n ids are queued, 0 included; when n
// is 0 the vector is left as it is.
template <class T>
Result StreamRead(CStream& stream, CStream::CMemberLink* link, std::vector<CPointer<T>>& refs)
{
    uint32_t n = 0;
    const Result r = internal::StreamReadIDs(stream, link, 4, n);
    if (r.IsFailed() || n == 0) return r;
    refs.clear();
    refs.resize(n);
    return r;
}
template <class T>
Result StreamReadLink(CStream& stream, CStream::CMemberLink* link, std::vector<CPointer<T>>& refs)
{
    uint32_t n = 0;
    const Result r = internal::StreamReadIDs(stream, link, 8, n);
    if (r.IsFailed() || n == 0) return r;
    refs.clear();
    refs.resize(n);
    return r;
}
template <class T>
Result StreamReadLink(CStream& stream, CStream::CMemberLink* link, std::vector<T*>& refs)
{
    uint32_t n = 0;
    const Result r = internal::StreamReadIDs(stream, link, 8, n);
    if (r.IsFailed() || n == 0) return r;
    refs.assign(n, nullptr);
    return r;
}

// The version record of one class level: below stream version 200 nothing is
// read and the level counts as stored with the stream's version; otherwise
// int32 major and minor, refused with 0x80000005 when either is negative or
// the minor is above 99, and with 0x80000009 when newer than `record`. The
// version goes to the stream's class table and, with a context, to the
// context's own.
Result StreamReadVersion(const CRtti* record, CStream& stream, CStream::CMemberLink* link = nullptr);
namespace internal {
Result StreamReadVersionThrough(const CRtti* record, CStream& stream, CStream::CMemberLink* link, CVersion& stored);
}  // namespace internal
// The same, handing the version read to the level as well. Every level of
// every object reads one, mostly from a frame read ahead: that case is
// done here without a call.
inline Result StreamReadVersion(const CRtti* record, CStream& stream, CStream::CMemberLink* link, CVersion& stored)
{
    if (record && link && stream.m_nVersion >= 200) {
        if (const uint8_t* at = stream.TakeAhead(8)) {
            int32_t major = 0;
            int32_t minor = 0;
            std::memcpy(&major, at, 4);
            std::memcpy(&minor, at + 4, 4);
            if (major < 0 || minor < 0 || minor > 99) return ZT_E_WRONGKIND;
            const int64_t value = static_cast<int64_t>(major) * 100 + minor;
            if (value > static_cast<int64_t>(record->GetVersion().GetValue())) return ZT_E_VERSION;
            stored = CVersion(static_cast<int32_t>(value));
            stream.NoteClassVersion(record, stored);
            link->SetLevelVersion(record, stored);
            return ZT_OK;
        }
    }
    return internal::StreamReadVersionThrough(record, stream, link, stored);
}

// --- Write primitives ---------------------------------------------------------

template <StreamFixedValue T>
Result StreamWrite(CStream& stream, const T& value)
{
    if constexpr (internal::IsStreamMaths<T>::value) {
        static_assert(sizeof(T) == internal::StreamMathsSize<T>(), "a maths record is its floats, unpadded");
    }
    static_assert(std::is_trivially_copyable_v<T>);
    return stream.WriteBytes(&value, static_cast<uint32_t>(sizeof(T)));
}
Result StreamWrite(CStream& stream, bool value);  // 0 or 1
// A length that does not fit an int32 is refused with 0x80000003.
Result StreamWrite(CStream& stream, const std::string& text);
Result StreamWrite(CStream& stream, const char* text);  // null writes an empty string
// Always the UTF-16 form: a character above U+FFFF goes out as its pair.
Result StreamWrite(CStream& stream, const std::wstring& text);
// A reference: the object's id, 0 for null.
Result StreamWrite(CStream& stream, const CBase* object);
template <class T>
Result StreamWrite(CStream& stream, const CPointer<T>& object)
{
    return StreamWrite(stream, static_cast<const CBase*>(object.Get()));
}
Result StreamWriteVersion(CStream& stream, const CRtti* record);

// --- Sizes, as the primitives write them ---------------------------------------

inline constexpr uint64_t kStreamSizeInt = 4;
inline constexpr uint64_t kStreamSizeReference = 8;
inline constexpr uint64_t kStreamSizeFlag = 1;
inline constexpr uint64_t kStreamSizeVersion = 8;
inline uint64_t StreamSize(const std::string& text) { return 4 + static_cast<uint64_t>(text.size()); }
uint64_t StreamSize(const std::wstring& text);  // 4 + 2 x UTF-16 units
inline constexpr uint64_t StreamSizeOfReferences(uint64_t count) { return 4 + 8 * count; }

}  // namespace ZT
