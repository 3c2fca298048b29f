/*
 * Moves basic values between a binary object stream and memory: booleans, strings, object ids,
 * lists of linked ids and class versions. Reads check a stored length or count against the bytes
 * still readable before using it, and strings and id lists arrive in bounded pieces. Ids read for
 * a link are only queued on it, while loaded objects are registered by stored id and looked up
 * later, through a sorted table or an index built from it. Small writes can be gathered in a
 * buffer that must be flushed before gathering ends. Link contexts come from per-thread blocks
 * that any thread may release.
 */
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

#include "ZTBase.h"
#include "ZTStream.h"
#include "ZTStringUtil.h"

namespace ZT {

namespace {

// Lengths whose size nothing bounds are read in pieces of this many bytes,
// so a forged length costs no more memory than the bytes that arrived.
constexpr uint32_t kReadPiece = 64 * 1024;

// A stored int32 length or count of `unitSize`-byte units: negative, or
// more bytes than the stream can still give, is inconsistent data.
Result CheckStoredCount(const CStream& stream, int32_t count, uint32_t unitSize)
{
    if (count < 0) return ZT_E_WRONGKIND;
    // The product is taken in 64 bits because it can pass 32: a count of 2,000,000,000 two-byte
    // units is 4,000,000,000 bytes.
    const uint64_t bytes = static_cast<uint64_t>(count) * unitSize;
    if (bytes > stream.GetReadableBytes()) return ZT_E_WRONGKIND;
    return ZT_OK;
}

// `bytes` bytes appended to `out` in bounded pieces.
template <class Container>
Result ReadPieces(CStream& stream, Container& out, uint64_t bytes)
{
    using Unit = typename Container::value_type;
    // `bytes` must be a multiple of the unit size. The piece size is even, so a two-byte unit is
    // never split between pieces: 150,000 bytes arrive as 65,536, 65,536 and 18,928. On failure
    // `out` keeps its enlarged size, so callers pass a local container and drop it.
    while (bytes > 0) {
        const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(bytes, kReadPiece));
        const size_t had = out.size();
        out.resize(had + piece / sizeof(Unit));
        const Result r = stream.ReadBytes(out.data() + had, piece);
        if (r.IsFailed()) return r;
        bytes -= piece;
    }
    return ZT_OK;
}

// Reads an int32 length and then that many bytes, with no terminator. `text` is assigned only
// after all bytes have arrived, so a failed read leaves the caller's string as it was.
Result ReadNarrow(CStream& stream, std::string& text)
{
    int32_t length = 0;
    Result r = StreamRead(stream, length);
    if (r.IsFailed()) return r;
    r = CheckStoredCount(stream, length, 1);
    if (r.IsFailed()) return r;
    // Class names and tags, read once per object, are short: they pass
    // through a buffer on the stack.
    char shortText[64];
    // A length of exactly 64 still fits the buffer, since no terminator is stored. Length 0 also
    // takes this path and gives an empty string.
    if (static_cast<size_t>(length) <= sizeof shortText) {
        if ((r = stream.ReadBytes(shortText, static_cast<uint32_t>(length))).IsFailed()) return r;
        text.assign(shortText, static_cast<size_t>(length));
        return ZT_OK;
    }
    std::string read;
    r = ReadPieces(stream, read, static_cast<uint64_t>(length));
    if (r.IsFailed()) return r;
    text = std::move(read);
    return ZT_OK;
}

}  // namespace

// --- CMemberLink ---------------------------------------------------------------

namespace {

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer cannot notice the use of a freed context that still lies inside a live block,
// so under it each context is a heap allocation of its own.
#define ZT_LINK_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZT_LINK_BLOCKS 0
#endif
#endif
#ifndef ZT_LINK_BLOCKS
#define ZT_LINK_BLOCKS 1
#endif

#if ZT_LINK_BLOCKS
// Contexts are handed out from the current block of the thread; each one
// is preceded by its block's address. A block counts its contexts not yet
// freed, plus one while it is still handing them out, and goes back to the
// heap when that reaches 0, whichever thread frees the last.
constexpr size_t kLinksPerBlock = 256;

struct CLinkBlock;

// The block address sits in front of the context's bytes, so a context's own address is enough to
// find its block when it is freed, on whichever thread.
struct alignas(std::max_align_t) CLinkSlot {
    CLinkBlock* block;
    alignas(CStream::CMemberLink) unsigned char bytes[sizeof(CStream::CMemberLink)];
};

struct CLinkBlock {
    // Starts at 1 for the thread handing out slots. With 256 contexts taken and all freed the
    // count is back at 1, and the block is deleted only when the thread moves on or ends.
    std::atomic<size_t> live{1};
    // Only grows, so a freed slot is not handed out again within the same block. It needs no
    // atomic because only the thread that owns the block as its current one touches it.
    size_t used = 0;
    CLinkSlot slots[kLinksPerBlock];
};

void LetGoOfBlock(CLinkBlock* block) noexcept
{
    // The release half publishes this thread's last writes to the block, and the acquire half
    // makes the thread that deletes it see those of the others.
    if (block->live.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block;
}

struct CLinkHandout {
    CLinkBlock* current = nullptr;
    // Runs at thread exit and gives up only the thread's own share. Contexts that outlive the
    // thread keep the block alive until the last of them is freed.
    ~CLinkHandout()
    {
        if (current) LetGoOfBlock(current);
    }
};

thread_local CLinkHandout t_LinkHandout;

void* TakeLinkSlot() noexcept
{
    CLinkHandout& handout = t_LinkHandout;
    if (!handout.current || handout.current->used == kLinksPerBlock) {
        // The new block is allocated before the old one is let go, so running out of memory leaves
        // the handout unchanged and a later call can try again.
        CLinkBlock* fresh = new (std::nothrow) CLinkBlock;
        if (!fresh) return nullptr;
        if (handout.current) LetGoOfBlock(handout.current);
        handout.current = fresh;
    }
    CLinkBlock* block = handout.current;
    CLinkSlot& slot = block->slots[block->used++];
    slot.block = block;
    // Relaxed order is enough: the handout's own share keeps the count at 1 or more here, so no
    // other thread can bring it to 0 meanwhile.
    block->live.fetch_add(1, std::memory_order_relaxed);
    return slot.bytes;
}
#endif

}  // namespace

void* CStream::CMemberLink::operator new(size_t size)
{
    // Inside the class this name finds the class's own nothrow form, so both forms take their
    // memory from the same place and one operator delete serves both.
    void* block = operator new(size, std::nothrow);
    if (!block) throw std::bad_alloc();
    return block;
}

void* CStream::CMemberLink::operator new(size_t size, const std::nothrow_t&) noexcept
{
#if ZT_LINK_BLOCKS
    // The class is final: every single context has exactly a slot's size.
    (void)size;
    return TakeLinkSlot();
#else
    return ::operator new(size, std::nothrow);
#endif
}

void CStream::CMemberLink::operator delete(void* block) noexcept
{
    if (!block) return;
#if ZT_LINK_BLOCKS
    // Steps back from the context's bytes to the start of its slot. This holds only for pointers
    // that TakeLinkSlot returned.
    auto* slot = reinterpret_cast<CLinkSlot*>(static_cast<unsigned char*>(block) - offsetof(CLinkSlot, bytes));
    LetGoOfBlock(slot->block);
#else
    ::operator delete(block);
#endif
}

CStream::CMemberLink::CMemberLink(CBase* object) : m_pObject(object) {}

CStream::CMemberLink::~CMemberLink() = default;

CBase* CStream::CMemberLink::GetObject() const noexcept { return m_pObject.Get(); }

void CStream::CMemberLink::SetObject(CBase* object)
{
    m_pObject = object;
    // The id is copied at this moment; 0 stands for no object.
    m_ObjectID = object ? object->GetObjectID() : 0;
}

// Levels beyond those kept in place: the in-place ones fill first, so a
// level is either there or here.
CVersion CStream::CMemberLink::GetSpilledLevelVersion(const CRtti* record) const
{
    for (const auto& entry : m_LevelVersions) {
        if (entry.first == record) return entry.second;
    }
    // A class without an entry gives a default-constructed version rather than an error.
    return CVersion();
}

void CStream::CMemberLink::SetSpilledLevelVersion(const CRtti* record, CVersion version)
{
    // An existing entry is overwritten, so each class has at most one entry and the lookup above
    // can stop at its first match.
    for (auto& entry : m_LevelVersions) {
        if (entry.first == record) {
            entry.second = version;
            return;
        }
    }
    m_LevelVersions.emplace_back(record, version);
}

// --- CStream: the parts the primitives use --------------------------------------

CStream::CStream() = default;

CStream::~CStream() = default;

uint64_t CStream::GetReadableBytes() const
{
    // A frame read ahead holds exactly its own bytes.
    if (m_bFrameAhead) return m_nFrameLeft;
    const uint64_t remaining = m_pByteStream ? m_pByteStream->Remaining() : CIByteStream::kUnknownRemaining;
    // Both limits apply, so the smaller one counts: with 500 bytes left in the stream and 120 in
    // the frame, a stored length above 120 is refused.
    return std::min(remaining, m_nFrameLeft);
}

namespace {
// Fields are mostly a few bytes of a handful of widths: those copy as
// fixed-size moves rather than through a general copy call.
inline void CopyField(void* to, const void* from, uint32_t count) noexcept
{
    switch (count) {
    case 1:
        std::memcpy(to, from, 1);
        break;
    case 4:
        std::memcpy(to, from, 4);
        break;
    case 8:
        std::memcpy(to, from, 8);
        break;
    case 12:
        std::memcpy(to, from, 12);
        break;
    case 16:
        std::memcpy(to, from, 16);
        break;
    case 36:
        std::memcpy(to, from, 36);
        break;
    default:
        std::memcpy(to, from, count);
        break;
    }
}
}  // namespace

Result CStream::ReadBytesThrough(void* buffer, uint32_t count)
{
    if (!m_pByteStream) return ZT_E_INVALIDARG;
    // Checked before anything is read, so a request that crosses the end of the frame consumes
    // nothing.
    if (count > m_nFrameLeft) return ZT_E_WRONGKIND;
    if (count == 0) return ZT_OK;
    const Result r = m_pByteStream->Read(buffer, count, count, m_pProgress);
    if (r.IsFailed()) return r;
    // kUnknownRemaining means that no frame limit is set. Subtracting from it would turn it into
    // an ordinary limit that shrinks with every read.
    if (m_nFrameLeft != CIByteStream::kUnknownRemaining) m_nFrameLeft -= count;
    return r;
}

Result CStream::WriteBytes(const void* buffer, uint32_t count)
{
    // A small write being gathered, the common case, first: the buffer has
    // room for a run just short of kGatherBytes and one more such write.
    if (m_bGatherWrites && m_pByteStream && count != 0 && count < kGatherBytes) {
        CopyField(m_WriteBytes.data() + m_nWriteUsed, buffer, count);
        m_nWriteUsed += count;
        // Flushing as soon as the threshold is reached keeps the fill below kGatherBytes between
        // calls, which the room for the next small write depends on.
        return m_nWriteUsed >= kGatherBytes ? FlushWrites() : ZT_OK;
    }
    if (!m_pByteStream) return ZT_E_INVALIDARG;
    // Returns before `buffer` is looked at, so a null pointer is fine with a count of 0.
    if (count == 0) return ZT_OK;
    if (m_bGatherWrites) {
        // A large write bypasses the buffer, so the smaller writes gathered before it must go out
        // first to keep the bytes in order.
        const Result r = FlushWrites();
        if (r.IsFailed()) return r;
    }
    return m_pByteStream->Write(buffer, count, m_pProgress);
}

// Loads a whole frame into memory so that its fields can be taken from there. ZT_OK does not mean
// that a frame was loaded: a chunk of 0 or above kGatherBytes stays in the byte stream and
// m_bFrameAhead stays false. The byte stream must be set before the call.
Result CStream::ReadFrameAhead(uint32_t chunk)
{
    DropFrameAhead();
    if (chunk == 0 || chunk > kGatherBytes) return ZT_OK;
    // The buffer only grows and is reused from frame to frame.
    if (m_FrameBytes.size() < chunk) m_FrameBytes.resize(chunk);
    const Result r = m_pByteStream->Read(m_FrameBytes.data(), chunk, chunk, m_pProgress);
    if (r.IsFailed()) return r;
    m_pFrameAt = m_FrameBytes.data();
    // Set only after the read has succeeded, so a failed read leaves no half-filled frame in use.
    m_bFrameAhead = true;
    return ZT_OK;
}

void CStream::DropFrameAhead() noexcept
{
    m_bFrameAhead = false;
    m_pFrameAt = nullptr;
}

void CStream::BeginWriteGathering()
{
    // Twice the threshold, because a fill of up to kGatherBytes - 1 can be followed by a write of
    // up to kGatherBytes - 1 before the flush.
    m_WriteBytes.resize(2 * kGatherBytes);
    m_nWriteUsed = 0;
    m_bGatherWrites = true;
}

Result CStream::FlushWrites()
{
    if (m_nWriteUsed == 0) return ZT_OK;
    const Result r = m_pByteStream->Write(m_WriteBytes.data(), static_cast<uint32_t>(m_nWriteUsed), m_pProgress);
    // The fill is reset even when the write failed, so the same bytes are not sent again by a
    // later flush.
    m_nWriteUsed = 0;
    return r;
}

// Drops whatever is still gathered and cannot report an error, so FlushWrites has to come first if
// those bytes are to be kept.
void CStream::EndWriteGathering() noexcept
{
    m_bGatherWrites = false;
    m_nWriteUsed = 0;
}

// The first link registered under an id is the one FindObject uses; a later link with the same id
// goes to m_DuplicateObjects instead of replacing it. Id 0 means no object and is refused, and a
// null link can reserve an unused id but is not kept as a duplicate.
bool CStream::RegisterLoadedObject(CMemberLink* link, ZTObjectID storedID)
{
    if (storedID == 0) return false;
    if (m_LoadedObjects.emplace(storedID, link).second) return true;
    if (!link) return false;
    return m_DuplicateObjects.emplace(storedID, link).second;
}

CBase* CStream::FindObject(ZTObjectID storedID) const
{
    if (storedID == 0) return nullptr;
    // The index is a snapshot of the table: a link registered or given another object after
    // BuildFindIndex is not seen here until the index is built again.
    if (m_bFindIndex) return FindIndexed(storedID);
    const auto found = m_LoadedObjects.find(storedID);
    if (found == m_LoadedObjects.end() || !found->second) return nullptr;
    return found->second->GetObject();
}

namespace {
// Fibonacci hashing: consecutive ids spread over the whole table.
constexpr uint64_t kIdSpread = 0x9E3779B97F4A7C15ull;
}  // namespace

// Builds one of two forms. Ids that IsShortIdRun accepts get a plain array indexed by distance
// from the first id; others get a hash table with open addressing. Both are emptied first, because
// FindIndexed picks the form by whether m_FindRun is empty.
void CStream::BuildFindIndex()
{
    m_FindIndex.clear();
    m_FindRun.clear();
    // The table walks its ids in ascending order: the first and the last
    // give the run.
    if (!m_LoadedObjects.empty()) {
        const ZTObjectID first = m_LoadedObjects.begin()->first;
        const ZTObjectID last = (m_LoadedObjects.end() - 1)->first;
        if (IsShortIdRun(first, last, m_LoadedObjects.size())) {
            m_nFindRunFirst = first;
            // One place for each id from first to last: for ids 100, 101 and 103 there are four
            // places, 103 is at index 3, and the place of 102 stays null.
            m_FindRun.assign(static_cast<size_t>(last - first) + 1, nullptr);
            for (const auto& entry : m_LoadedObjects) {
                if (entry.first == 0 || !entry.second) continue;
                m_FindRun[static_cast<size_t>(entry.first - first)] = entry.second->GetObject();
            }
            return;
        }
    }
    size_t slots = 16;
    unsigned bits = 4;
    // Keeps the table at most half full, so a probe always meets a free slot and ends. 20 objects
    // need at least 40 slots, which gives 64 slots and 6 bits.
    while (slots < 2 * m_LoadedObjects.size()) {
        slots *= 2;
        ++bits;
    }
    m_FindIndex.assign(slots, {0, nullptr});
    // The slot number is the top `bits` bits of the 64-bit product: with 64 slots the shift is 58,
    // leaving 0 to 63.
    m_nFindShift = 64 - bits;
    const size_t mask = slots - 1;
    for (const auto& entry : m_LoadedObjects) {
        // Id 0 marks a free slot, so it cannot be stored. Entries without an object are left out,
        // since a lookup answers null for them anyway.
        if (entry.first == 0 || !entry.second || !entry.second->GetObject()) continue;
        size_t at = static_cast<size_t>((entry.first * kIdSpread) >> m_nFindShift);
        while (m_FindIndex[at].first != 0) at = (at + 1) & mask;
        m_FindIndex[at] = {entry.first, entry.second->GetObject()};
    }
}

CBase* CStream::FindIndexed(ZTObjectID storedID) const noexcept
{
    if (!m_FindRun.empty()) {
        // An id below the first one wraps around to a huge unsigned value, so the single
        // comparison below rejects ids on both sides of the run.
        const uint64_t at = storedID - m_nFindRunFirst;
        return at < m_FindRun.size() ? m_FindRun[static_cast<size_t>(at)] : nullptr;
    }
    if (m_FindIndex.empty()) return nullptr;
    const size_t mask = m_FindIndex.size() - 1;
    size_t at = static_cast<size_t>((storedID * kIdSpread) >> m_nFindShift);
    // Follows the same probe order as BuildFindIndex, so reaching a free slot proves that the id
    // is absent.
    while (m_FindIndex[at].first != 0) {
        if (m_FindIndex[at].first == storedID) return m_FindIndex[at].second;
        at = (at + 1) & mask;
    }
    return nullptr;
}

void CStream::ClearTables()
{
    m_ClassVersions.clear();
    m_nRecentVersions = 0;
    // The highest id as first and 0 as last make an empty range.
    m_nMadeFirst = std::numeric_limits<ZTObjectID>::max();
    m_nMadeLast = 0;
    m_UnheldHolders.clear();
    m_LoadedObjects.clear();
    m_DuplicateObjects.clear();
    m_SaveList.clear();
    ClearFrameLimit();
    DropFrameAhead();
}

// --- Read primitives -------------------------------------------------------------

Result StreamRead(CStream& stream, bool& value)
{
    uint8_t byte = 0;
    const Result r = StreamRead(stream, byte);
    // Any nonzero byte reads as true, and `value` is left alone when the read fails.
    if (r.IsSucceeded()) value = byte != 0;
    return r;
}

Result StreamRead(CStream& stream, std::string& text) { return ReadNarrow(stream, text); }

Result StreamRead(CStream& stream, std::wstring& text)
{
    // Streams below version 200 hold wide strings as narrow text with a byte length; later ones
    // hold a count of UTF-16 units, so a count of 5 is followed by 10 bytes.
    if (stream.m_nVersion < 200) {
        std::string narrow;
        const Result r = ReadNarrow(stream, narrow);
        if (r.IsFailed()) return r;
        text = ToWideString(narrow);
        return ZT_OK;
    }
    int32_t count = 0;
    Result r = StreamRead(stream, count);
    if (r.IsFailed()) return r;
    r = CheckStoredCount(stream, count, 2);
    if (r.IsFailed()) return r;
    // Most objects have no name.
    if (count == 0) {
        text.clear();
        return ZT_OK;
    }
    std::u16string units;
    r = ReadPieces(stream, units, static_cast<uint64_t>(count) * 2);
    if (r.IsFailed()) return r;
    text = Utf16ToWide(units);
    return ZT_OK;
}

// Reads a 32-bit id, where StreamReadLink reads a 64-bit one; the caller must pick the width that
// was stored. The object itself is not looked up here.
Result StreamRead(CStream& stream, CStream::CMemberLink* link)
{
    if (!link) return ZT_E_INVALIDARG;
    uint32_t id = 0;
    const Result r = StreamRead(stream, id);
    if (r.IsSucceeded()) link->AddPendingID(id);
    return r;
}

Result StreamReadLink(CStream& stream, CStream::CMemberLink* link)
{
    if (!link) return ZT_E_INVALIDARG;
    uint64_t id = 0;
    const Result r = StreamRead(stream, id);
    if (r.IsSucceeded()) link->AddPendingID(id);
    return r;
}

// Reads a count and then that many ids of `idSize` bytes, which must be 4 or 8. `count` stays 0 on
// every failure.
Result internal::StreamReadIDs(CStream& stream, CStream::CMemberLink* link, uint32_t idSize, uint32_t& count)
{
    count = 0;
    if (!link) return ZT_E_INVALIDARG;
    int32_t n = 0;
    Result r = StreamRead(stream, n);
    if (r.IsFailed()) return r;
    r = CheckStoredCount(stream, n, idSize);
    if (r.IsFailed() || n == 0) return r;
    // The ids are read in bounded pieces, so a forged count allocates
    // nothing ahead of the data; a failure takes back what was queued, so
    // the ids count only once all of them arrived. A short list, the usual
    // case, is read without an allocation of its own.
    internal::CPendingIDs& pending = link->m_PendingIDs;
    const size_t had = pending.size();
    uint8_t small[256];
    std::vector<uint8_t> large;
    uint64_t left = static_cast<uint64_t>(n);
    // 16,384 ids of four bytes or 8,192 of eight. A list of 20,000 four-byte ids is read as 16,384
    // and then 3,616.
    const uint64_t idsPerPiece = kReadPiece / idSize;
    while (left > 0) {
        const uint64_t take = std::min(left, idsPerPiece);
        const size_t pieceBytes = static_cast<size_t>(take * idSize);
        uint8_t* piece = small;
        // The stack buffer holds up to 64 four-byte or 32 eight-byte ids.
        if (pieceBytes > sizeof small) {
            large.resize(pieceBytes);
            piece = large.data();
        }
        r = stream.ReadBytes(piece, static_cast<uint32_t>(pieceBytes));
        if (r.IsFailed()) {
            pending.resize(had);
            return r;
        }
        for (uint64_t i = 0; i < take; ++i) {
            if (idSize == 4) {
                uint32_t id32 = 0;
                // Copied rather than read through a cast pointer, because a byte buffer need not
                // be aligned for wider integers.
                std::memcpy(&id32, piece + i * 4, 4);
                pending.push_back(id32);
            } else {
                uint64_t id64 = 0;
                std::memcpy(&id64, piece + i * 8, 8);
                pending.push_back(id64);
            }
        }
        left -= take;
    }
    count = static_cast<uint32_t>(n);
    return ZT_OK;
}

Result StreamReadVersion(const CRtti* record, CStream& stream, CStream::CMemberLink* link)
{
    CVersion stored;
    return StreamReadVersion(record, stream, link, stored);
}

// Finds the version of one class level, checks it and records it both in the stream and, if given,
// in the link. `out` and the records change only after all checks have passed.
Result internal::StreamReadVersionThrough(const CRtti* record, CStream& stream, CStream::CMemberLink* link,
                                          CVersion& out)
{
    if (!record) return ZT_E_INVALIDARG;
    CVersion stored;
    if (stream.m_nVersion < 200) {
        // These streams store no version for each class, so the stream's own version stands in and
        // nothing is read.
        stored = CVersion(stream.m_nVersion);
    } else {
        int32_t major = 0;
        int32_t minor = 0;
        if (const uint8_t* at = stream.TakeAhead(8)) {
            std::memcpy(&major, at, 4);
            std::memcpy(&minor, at + 4, 4);
        } else {
            Result r = StreamRead(stream, major);
            if (r.IsFailed()) return r;
            r = StreamRead(stream, minor);
            if (r.IsFailed()) return r;
        }
        // A version is major * 100 + minor, so 2 and 5 give 205. A minor of 100 would make 1 and
        // 100 equal to version 2.0, hence the limit of 99.
        if (major < 0 || minor < 0 || minor > 99) return ZT_E_WRONGKIND;
        const int64_t value = static_cast<int64_t>(major) * 100 + minor;
        // Data newer than the class in this program is refused. The limit also makes the cast back
        // to 32 bits lossless, since the 64-bit value is now no larger than the class's own
        // version.
        if (value > static_cast<int64_t>(record->GetVersion().GetValue())) return ZT_E_VERSION;
        stored = CVersion(static_cast<int32_t>(value));
    }
    stream.NoteClassVersion(record, stored);
    if (link) link->SetLevelVersion(record, stored);
    out = stored;
    return ZT_OK;
}

// --- Write primitives -------------------------------------------------------------

Result StreamWrite(CStream& stream, bool value)
{
    const uint8_t byte = value ? 1 : 0;
    return StreamWrite(stream, byte);
}

Result StreamWrite(CStream& stream, const std::string& text)
{
    if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return ZT_E_INVALIDARG;
    const int32_t length = static_cast<int32_t>(text.size());
    const Result r = StreamWrite(stream, length);
    if (r.IsFailed()) return r;
    return stream.WriteBytes(text.data(), static_cast<uint32_t>(length));
}

Result StreamWrite(CStream& stream, const char* text)
{
    // A null pointer is written as an empty string: length 0, after which WriteBytes does not
    // touch the pointer.
    const size_t size = text ? std::strlen(text) : 0;
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return ZT_E_INVALIDARG;
    const int32_t length = static_cast<int32_t>(size);
    const Result r = StreamWrite(stream, length);
    if (r.IsFailed()) return r;
    return stream.WriteBytes(text, static_cast<uint32_t>(length));
}

Result StreamWrite(CStream& stream, const std::wstring& text)
{
    const std::u16string units = WideToUtf16(text);
    // Two bytes a unit go through one 32-bit write.
    if (units.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 2)) return ZT_E_INVALIDARG;
    // The stored count is in UTF-16 units, not bytes or characters, as the wide read expects for
    // streams from version 200 on.
    const int32_t count = static_cast<int32_t>(units.size());
    const Result r = StreamWrite(stream, count);
    if (r.IsFailed()) return r;
    return stream.WriteBytes(units.data(), static_cast<uint32_t>(count) * 2);
}

Result StreamWrite(CStream& stream, const CBase* object)
{
    // A null object is written as id 0, the id that FindObject answers with null.
    const uint64_t id = object ? object->GetObjectID() : 0;
    return StreamWrite(stream, id);
}

Result StreamWriteVersion(CStream& stream, const CRtti* record)
{
    if (!record) return ZT_E_INVALIDARG;
    // Major goes before minor, the order in which StreamReadVersionThrough takes them.
    const Result r = StreamWrite(stream, record->GetMajor());
    if (r.IsFailed()) return r;
    return StreamWrite(stream, record->GetMinor());
}

// Must agree with what the wide StreamWrite puts out: four bytes of count and two for each unit,
// so "abc" takes 10. A character stored as a surrogate pair counts as two units.
uint64_t StreamSize(const std::wstring& text) { return 4 + 2 * static_cast<uint64_t>(GetUtf16Length(text)); }

}  // namespace ZT
