// The class levels of bounding meshes, geometry, controls and bone skins in
// an object stream, the conversion of skins stored bone by bone, and the
// sweep that clears plain pointers a load would leave dangling.
//
// Every count from a stream is checked before it sizes anything: a count a
// buffer cannot hold is refused with 0x80000005, and so is one whose bytes
// the stream cannot still hand out. Indices that later passes follow
// (triangle corners, bone positions, skin vertices) are checked on loading,
// so a loaded object never reads outside its own arrays.
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "ZTBoneSkinControl.h"
#include "ZTBoundingMesh.h"
#include "ZTControl.h"
#include "ZTDataControl.h"
#include "ZTGeometry.h"
#include "ZTLinkedCast.h"
#include "ZTStream.h"

namespace ZT {

namespace {

// The fixed part of what CBoundingMesh::Save adds: version pair 8, two links of 8, two counts of 4
// and the flag byte, so 8 + 16 + 8 + 1 = 33. A field added to Save and Load has to be added here
// too.
constexpr uint32_t kMeshLevelBytes = 33;
// Version pair 8, position count 4, material presence 4, count and presence for normals and for
// colors 16, map count 4, three map presences 12, link 8, flag 1: together 57.
constexpr uint32_t kGeometryLevelBytes = 57;
// Version pair 8, loop mode 4, three floats 12, active flag 1 and two links 16 give 41.
constexpr uint32_t kControlLevelBytes = 41;
constexpr uint32_t kDataControlLevelBytes = 8;
// The data-control and skin version pairs and the matrix count.
constexpr uint64_t kSkinHeadBytes = 20;
// The least bytes of an older skin's bone record: id, matrix, pair count.
constexpr uint64_t kSkin20RecordBytes = 72;
// A bone position is stored in one byte.
constexpr size_t kMaxSkinBones = 256;

// Arrays go through the byte stream in pieces of at most this size, so a
// 32-bit read count never has to hold a larger block.
constexpr uint64_t kBlockPiece = 1u << 30;
// Where the stream cannot tell how much is left, arrays grow by this much
// per read: memory follows the bytes that really arrive.
constexpr uint64_t kGrowPiece = 1u << 20;

// Adds in 64 bits and sticks at the largest 32-bit value instead of wrapping: 4294967290 + 10
// gives 4294967295. A base already at that value stays there through every further level.
uint32_t AddDiskUsed(uint32_t base, uint64_t add)
{
    constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
    if (base == kMax) return static_cast<uint32_t>(kMax);
    const uint64_t sum = base + add;
    return sum >= kMax ? static_cast<uint32_t>(kMax) : static_cast<uint32_t>(sum);
}

// Returns the version last noted in the stream for this class, or a default one when none was, so
// callers need no null check. The Load methods take its value directly after reading their own
// version pair, before anything else can be read from the stream.
const CVersion& StoredVersion(const CStream& stream, const CRtti* record)
{
    static const CVersion kNone;
    const auto found = stream.m_ClassVersions.find(record);
    return found == stream.m_ClassVersions.end() ? kNone : found->second;
}

// Uses up one id of the link and looks its object up. Ids come out in the order Load queued them,
// so a Link method has to call this exactly once per queued id and in the same order, even when
// the result is not wanted. An object of another kind gives null.
template <class T>
T* TakeTyped(CStream& stream, CStream::CMemberLink* link)
{
    return LinkedCast<T>(stream.FindObject(link->TakeNextID()));
}

// Reads `bytes` bytes in pieces: 2.5 GiB is read as 1, 1 and 0.5 GiB. Zero bytes succeed without
// touching the stream or the target, so a null target is fine then. After a failure the target may
// be partly filled, which is why the callers read into an array they can still throw away.
Result ReadBlock(CStream& stream, void* target, uint64_t bytes)
{
    auto* at = static_cast<uint8_t*>(target);
    while (bytes > 0) {
        const uint32_t take = static_cast<uint32_t>(std::min(bytes, kBlockPiece));
        const Result r = stream.ReadBytes(at, take);
        if (r.IsFailed()) return r;
        at += take;
        bytes -= take;
    }
    return ZT_OK;
}

// The counterpart of ReadBlock, cut into the same pieces. Zero bytes write nothing, so an empty
// buffer or vector may pass a null source.
Result WriteBlock(CStream& stream, const void* source, uint64_t bytes)
{
    const auto* at = static_cast<const uint8_t*>(source);
    while (bytes > 0) {
        const uint32_t take = static_cast<uint32_t>(std::min(bytes, kBlockPiece));
        const Result r = stream.WriteBytes(at, take);
        if (r.IsFailed()) return r;
        at += take;
        bytes -= take;
    }
    return ZT_OK;
}

// 0x80000005 unless `count` elements of `size` bytes fit both `limit`
// elements and the bytes the stream can still hand out.
Result CheckCount(const CStream& stream, uint64_t count, uint64_t size, uint64_t limit)
{
    if (count > limit) return ZT_E_WRONGKIND;
    // The product cannot wrap: the callers' counts fit 32 bits and the element sizes are small, so
    // it stays far inside 64 bits.
    if (count * size > stream.GetReadableBytes()) return ZT_E_WRONGKIND;
    return ZT_OK;
}

// `count` elements read into a fresh array the buffer then owns; the
// array is not zeroed first, the bytes overwrite it at once. On failure
// the buffer is unchanged.
template <class T>
Result ReadBuffer(CStream& stream, uint32_t count, CBuffer<T>& buffer)
{
    static_assert(std::is_trivially_copyable_v<T>);
    Result r = CheckCount(stream, count, sizeof(T), CBuffer<T>::MaxCount);
    // A count of zero ends here with success and leaves the buffer as it was; no empty array is
    // allocated for it.
    if (r.IsFailed() || count == 0) return r;
    const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(T);
    // When the stream knows what is left, CheckCount has already shown that the bytes are there,
    // so one allocation of the full size is justified. Otherwise the count is only a claim, and
    // the slower path below lets memory follow the data.
    if (stream.GetReadableBytes() != CIByteStream::kUnknownRemaining) {
        T* array = new (std::nothrow) T[count];
        if (!array) return ZT_E_OUTOFMEMORY;
        if ((r = ReadBlock(stream, array, bytes)).IsFailed()) {
            // The buffer has not adopted the array yet, so it is still this function's to free.
            delete[] array;
            return r;
        }
        return buffer.Adopt(array, count);
    }
    std::vector<uint8_t> arrived;
    try {
        while (arrived.size() < bytes) {
            // 3000000 bytes arrive as 1048576, 1048576 and 902848. A stream that claims far more
            // than it holds fails at the first short read, having cost little more than what it
            // delivered.
            const uint64_t take = std::min<uint64_t>(bytes - arrived.size(), kGrowPiece);
            const size_t at = arrived.size();
            arrived.resize(at + static_cast<size_t>(take));
            if ((r = ReadBlock(stream, arrived.data() + at, take)).IsFailed()) return r;
        }
    } catch (const std::bad_alloc&) {
        return ZT_E_OUTOFMEMORY;
    }
    // The buffer adopts an array made with new[], and a vector cannot give up its storage, so the
    // bytes are copied once more. For a moment both copies exist, which doubles the memory needed.
    T* array = new (std::nothrow) T[count];
    if (!array) return ZT_E_OUTOFMEMORY;
    std::memcpy(static_cast<void*>(array), arrived.data(), static_cast<size_t>(bytes));
    return buffer.Adopt(array, count);
}

// The same into a vector, grown piece by piece as the bytes arrive.
template <class T>
Result ReadVector(CStream& stream, uint64_t count, std::vector<T>& target)
{
    static_assert(std::is_trivially_copyable_v<T>);
    Result r = CheckCount(stream, count, sizeof(T), std::numeric_limits<int32_t>::max());
    if (r.IsFailed()) return r;
    std::vector<T> read;
    // Elements per read: 16384 for a 64-byte matrix. The lower bound of 1 keeps the loop moving if
    // an element were ever larger than a piece, since a step of 0 would never end.
    const uint64_t perPiece = std::max<uint64_t>(1, kGrowPiece / sizeof(T));
    try {
        // Reserving ahead is left out when the remaining size is unknown, because then the count
        // has not been measured against real bytes.
        if (stream.GetReadableBytes() != CIByteStream::kUnknownRemaining) read.reserve(static_cast<size_t>(count));
        while (read.size() < count) {
            const uint64_t take = std::min<uint64_t>(count - read.size(), perPiece);
            const size_t at = read.size();
            read.resize(at + static_cast<size_t>(take));
            if ((r = ReadBlock(stream, read.data() + at, take * sizeof(T))).IsFailed()) return r;
        }
    } catch (const std::bad_alloc&) {
        return ZT_E_OUTOFMEMORY;
    }
    // The target is replaced only once everything has arrived, so a failed read leaves its old
    // contents. A count of zero replaces them with an empty vector.
    target = std::move(read);
    return ZT_OK;
}

// A stored int32 count: negative or beyond what the bytes left can hold at
// `leastBytes` per element gives 0x80000005.
Result ReadCount(CStream& stream, uint64_t leastBytes, int32_t& count)
{
    int32_t stored = 0;
    const Result r = StreamRead(stream, stored);
    if (r.IsFailed()) return r;
    // The sign is tested first, since the cast would turn -1 into a huge number. With 100 bytes
    // left and 72 per record, a stored 1 passes and a stored 2 is refused, as 144 bytes cannot
    // follow. The caller's count is written only on success.
    if (stored < 0 || static_cast<uint64_t>(stored) * leastBytes > stream.GetReadableBytes()) return ZT_E_WRONGKIND;
    count = stored;
    return ZT_OK;
}

// The flag takes a whole 32-bit word on disk, and any value but 0 counts as present.
Result ReadPresence(CStream& stream, bool& present)
{
    uint32_t word = 0;
    const Result r = StreamRead(stream, word);
    if (r.IsFailed()) return r;
    present = word != 0;
    return ZT_OK;
}

Result WritePresence(CStream& stream, bool present)
{
    return StreamWrite(stream, static_cast<uint32_t>(present ? 1 : 0));
}

// Writes the elements without their number. The caller must have written a count, or a presence
// word where the number follows from another array, or a load could not tell where the data ends.
template <class T>
Result WriteBuffer(CStream& stream, const CBuffer<T>& buffer)
{
    return WriteBlock(stream, buffer.GetData(), static_cast<uint64_t>(buffer.GetCount()) * sizeof(T));
}

// Follows the next-control chain by address until the control or the end is met. It relies on the
// chain ending in null.
bool ListReaches(const CControl* head, const CControl* control)
{
    for (const CControl* c = head; c; c = c->GetNextControl()) {
        if (c == control) return true;
    }
    return false;
}

}  // namespace

// --- The load's sweep ------------------------------------------------------------------

void CStream::DropUnheldReferences(const std::vector<CPointer<CBase>>& roots)
{
    // Only the objects holding a plain pointer have anything to clear (the
    // cycle walk, which meets every loaded object, noted them); the walk
    // from the roots is needed only when there is one.
    std::vector<CBase*> holders;
    // The swap empties the member as well, so the holders noted for this load are not met again by
    // the next one, also when the function returns early.
    holders.swap(m_UnheldHolders);
    if (holders.empty()) return;
    ObjectSet kept;
    kept.reserve(m_LoadedObjects.size() + m_DuplicateObjects.size() + roots.size());
    std::vector<CBase*> pending;
    std::vector<CBase*> held;
    for (const CPointer<CBase>& root : roots) {
        // emplace reports whether the object is new to the set, so an object goes on the work list
        // once, however many references lead to it. That is also what ends the walk when objects
        // hold one another in a ring. The explicit list keeps long chains off the call stack.
        if (root && kept.emplace(root.Get(), true).second) pending.push_back(root.Get());
    }
    while (!pending.empty()) {
        CBase* object = pending.back();
        pending.pop_back();
        held.clear();
        // Objects report the references that own their target here. Plain pointers such as a
        // control's object or a skin's bones are left out of it, since being pointed at that way
        // does not keep an object alive.
        object->GetHeldObjects(held);
        for (CBase* next : held) {
            if (next && kept.emplace(next, true).second) pending.push_back(next);
        }
    }
    // Runs after the walk is complete, because a half-filled set would clear pointers to objects
    // that do stay. The holders are called whether or not they are in the set themselves, so they
    // must still exist at this point.
    for (CBase* object : holders) object->DropUnheldReferences(kept);
}

// --- CBoundingMesh ---------------------------------------------------------------------

Result CBoundingMesh::SaveVersion(CStream& stream) const { return StreamWriteVersion(stream, &g_CBoundingMeshRtti); }

const CVersion& CBoundingMesh::Version(CStream& stream) const { return StoredVersion(stream, &g_CBoundingMeshRtti); }

Result CBoundingMesh::Save(CStream& stream, CProgress* progress) const
{
    // The stored count says how many indices follow; indices that are not
    // exactly three per triangle could not be read back.
    const bool indexed = m_TriIndexBuffer.GetData() != nullptr;
    // Two triangles need exactly 6 indices. The test comes before the first write, so a refused
    // mesh leaves nothing in the stream.
    if (indexed && static_cast<uint64_t>(m_TriIndexBuffer.GetCount()) != 3ull * m_nTriangleCount) {
        return ZT_E_WRONGKIND;
    }
    Result r = CTirak::Save(stream, progress);
    if (r.IsFailed()) return r;
    if ((r = SaveVersion(stream)).IsFailed()) return r;
    if ((r = StreamWrite(stream, static_cast<const CBase*>(m_pSpatial))).IsFailed()) return r;
    if ((r = StreamWrite(stream, m_pNextMesh)).IsFailed()) return r;
    // Without an index array the count goes out as 0 whatever the member says, because a load
    // takes a count above 0 as a promise that indices follow.
    if ((r = StreamWrite(stream, indexed ? m_nTriangleCount : 0u)).IsFailed()) return r;
    if (indexed && (r = WriteBuffer(stream, m_TriIndexBuffer)).IsFailed()) return r;
    if ((r = StreamWrite(stream, m_XYZBuffer.GetCount())).IsFailed()) return r;
    if ((r = WriteBuffer(stream, m_XYZBuffer)).IsFailed()) return r;
    r = StreamWrite(stream, m_bMeshFlag2);
    return r.IsFailed() ? r : ZT_OK;
}

Result CBoundingMesh::Load(CStream& stream, CStream::CMemberLink* link, CProgress* progress)
{
    Result r = CTirak::Load(stream, link, progress);
    if (r.IsFailed()) return r;
    if ((r = StreamReadVersion(&g_CBoundingMeshRtti, stream, link)).IsFailed()) return r;
    // The value is copied now and decides below how the links are stored and whether the flag at
    // the end exists.
    const int32_t v = Version(stream).GetValue();
    // Two links, first the spatial and then the next mesh, in the order Link takes them. Versions
    // from 202 on store them in a different form from older ones.
    for (int i = 0; i < 2; ++i) {
        r = v >= 202 ? StreamReadLink(stream, link) : StreamRead(stream, link);
        if (r.IsFailed()) return r;
    }
    uint32_t triangles = 0;
    if ((r = StreamRead(stream, triangles)).IsFailed()) return r;
    // Checked before the multiplication by 3, which is done in 32 bits: 1431655766 triangles would
    // wrap to a count of 2 indices.
    if (triangles > CBuffer<uint32_t>::MaxCount / 3) return ZT_E_WRONGKIND;
    if (triangles > 0) {
        m_TriIndexBuffer.Free();
        if ((r = ReadBuffer(stream, 3 * triangles, m_TriIndexBuffer)).IsFailed()) return r;
    }
    // Set after the indices are in, so a failed read does not announce triangles that have no
    // corners.
    m_nTriangleCount = triangles;
    uint32_t vertices = 0;
    if ((r = StreamRead(stream, vertices)).IsFailed()) return r;
    if (vertices > CBuffer<CVector3<float>>::MaxCount) return ZT_E_WRONGKIND;
    if (vertices > 0) {
        if ((r = ReadBuffer(stream, vertices, m_XYZBuffer)).IsFailed()) return r;
        // The world positions are not stored; they only get room here, one per loaded position. If
        // that room cannot be had, the positions are given up too, so that the mesh does not keep
        // them without their counterpart.
        if ((r = m_WorldXYZBuffer.Reset(vertices)).IsFailed()) {
            m_XYZBuffer.Free();
            return r;
        }
    }
    // Every corner must name a position: the ray test reads through them.
    const uint32_t* indices = m_TriIndexBuffer.GetData();
    const uint32_t positions = m_XYZBuffer.GetCount();
    // With 8 positions a corner of 7 passes and 8 is refused; with no positions any triangle is
    // refused. The bound is worked out in 64 bits, and for zero triangles the index pointer is not
    // followed, so it may be null.
    for (uint64_t i = 0; i < 3ull * m_nTriangleCount; ++i) {
        if (indices[i] >= positions) return ZT_E_WRONGKIND;
    }
    // Versions before 201 end without this flag, so reading it would eat into the next object's
    // bytes; the member keeps the value it has.
    if (v >= 201 && (r = StreamRead(stream, m_bMeshFlag2)).IsFailed()) return r;
    return ZT_OK;
}

Result CBoundingMesh::Link(CStream& stream, CStream::CMemberLink* link, CProgress* progress)
{
    // The base level goes first because its ids were queued first; taking ours earlier would shift
    // all that follow.
    const Result r = CTirak::Link(stream, link, progress);
    if (r.IsFailed()) return r;
    if (!link) return ZT_E_INVALIDARG;
    // A plain pointer: the mesh does not own its spatial. That is why GetHeldObjects leaves it out
    // and DropUnheldReferences may have to clear it.
    m_pSpatial = TakeTyped<CSpatial>(stream, link);
    m_pNextMesh = TakeTyped<CBoundingMesh>(stream, link);
    return ZT_OK;
}

Result CBoundingMesh::RegisterUniqueObject(CStream& stream, CProgress* progress) const
{
    const Result r = CTirak::RegisterUniqueObject(stream, progress);
    // Anything but plain ZT_OK is handed back as it is, success codes included, and the chain
    // behind this mesh is then not visited.
    if (r != ZT_OK) return r;
    if (m_pNextMesh) {
        const Result next = m_pNextMesh->RegisterUniqueObject(stream, progress);
        if (next.IsFailed()) return next;
    }
    // Another success code from the next mesh is not passed on: a derived level or caller testing
    // for ZT_OK would take it as a word about this object.
    return ZT_OK;
}

// The size is counted from the buffers: 2 triangles over 4 positions add 33 + 24 + 48 = 105 bytes
// to the base level's figure.
uint32_t CBoundingMesh::GetDiskUsed() const
{
    return AddDiskUsed(CTirak::GetDiskUsed(),
                       kMeshLevelBytes + 4ull * m_TriIndexBuffer.GetCount() + 12ull * m_XYZBuffer.GetCount());
}

bool CBoundingMesh::IsLinkObjectRequired() const { return m_pSpatial || m_pNextMesh || CTirak::IsLinkObjectRequired(); }

void CBoundingMesh::GetHeldObjects(std::vector<CBase*>& held) const
{
    CTirak::GetHeldObjects(held);
    // Pushed even when null, so that the next mesh stays at position 3, behind the three entries
    // of CTirak. DropHeldObject relies on these fixed positions.
    held.push_back(m_pNextMesh.Get());
}

// The index is the position in the list GetHeldObjects fills: 0 to 2 belong to CTirak, 3 is the
// next mesh, and anything higher is ignored. A new held reference must be added to both methods at
// the same place.
void CBoundingMesh::DropHeldObject(size_t index)
{
    if (index < 3) {
        CTirak::DropHeldObject(index);
    } else if (index == 3) {
        m_pNextMesh.Reset();
    }
}

void CBoundingMesh::DropUnheldReferences(const CStream::ObjectSet& kept)
{
    // The pointer is only looked up as an address and not followed, since its target may not be
    // among the objects that stay.
    if (m_pSpatial && !kept.count(m_pSpatial)) m_pSpatial = nullptr;
}

// --- CGeometry -------------------------------------------------------------------------

Result CGeometry::SaveVersion(CStream& stream) const { return StreamWriteVersion(stream, &g_CGeometryRtti); }

const CVersion& CGeometry::Version(CStream& stream) const { return StoredVersion(stream, &g_CGeometryRtti); }

// The format stores no count for the material ids and a single one for the three maps, so a load
// sizes them by the positions and by the position map. With 30 entries in the position map, a
// normal map of 24 would be read back as 30 and swallow whatever follows; such a geometry is
// refused. Absent arrays are fine.
bool CGeometry::IsSavable() const noexcept
{
    if (m_MtlIDBuffer.GetData() && m_MtlIDBuffer.GetCount() != m_XYZBuffer.GetCount()) return false;
    const uint32_t mapped = m_XYZMap.GetCount();
    for (const CBuffer<uint32_t>* map : {&m_NormalMap, &m_ColorMap}) {
        if (map->GetData() && map->GetCount() != mapped) return false;
    }
    return true;
}

Result CGeometry::Save(CStream& stream, CProgress* progress) const
{
    if (!IsSavable()) return ZT_E_WRONGKIND;
    Result r = CSpatial::Save(stream, progress);
    if (r.IsFailed()) return r;
    if ((r = SaveVersion(stream)).IsFailed()) return r;
    if ((r = StreamWrite(stream, m_XYZBuffer.GetCount())).IsFailed()) return r;
    if ((r = WriteBuffer(stream, m_XYZBuffer)).IsFailed()) return r;
    // Presence alone is enough here, because a load takes the number of ids from the positions it
    // has just read. The positions therefore have to be written first.
    if ((r = WritePresence(stream, m_MtlIDBuffer.GetData() != nullptr)).IsFailed()) return r;
    if ((r = WriteBuffer(stream, m_MtlIDBuffer)).IsFailed()) return r;
    // Count and presence are both written for an absent array too; a load reads the two in any
    // case, and leaving one out would shift everything behind it.
    for (const CBuffer<CVector3<float>>* buffer : {&m_NormalBuffer, &m_ColorBuffer}) {
        if ((r = StreamWrite(stream, buffer->GetCount())).IsFailed()) return r;
        if ((r = WritePresence(stream, buffer->GetData() != nullptr)).IsFailed()) return r;
        if ((r = WriteBuffer(stream, *buffer)).IsFailed()) return r;
    }
    // One count serves all three maps, which IsSavable has made sure of.
    if ((r = StreamWrite(stream, m_XYZMap.GetCount())).IsFailed()) return r;
    for (const CBuffer<uint32_t>* map : {&m_XYZMap, &m_NormalMap, &m_ColorMap}) {
        if ((r = WritePresence(stream, map->GetData() != nullptr)).IsFailed()) return r;
        if ((r = WriteBuffer(stream, *map)).IsFailed()) return r;
    }
    if ((r = StreamWrite(stream, m_pLinkedObject)).IsFailed()) return r;
    r = StreamWrite(stream, m_bGeometryFlag1);
    return r.IsFailed() ? r : ZT_OK;
}

Result CGeometry::Load(CStream& stream, CStream::CMemberLink* link, CProgress* progress)
{
    // Elements are copied between stream and memory as raw bytes, so their sizes in memory are
    // part of the file format.
    static_assert(sizeof(CVector3<float>) == 12 && sizeof(uint32_t) == 4);
    Result r = CSpatial::Load(stream, link, progress);
    if (r.IsFailed()) return r;
    if ((r = StreamReadVersion(&g_CGeometryRtti, stream, link)).IsFailed()) return r;
    const int32_t v = Version(stream).GetValue();
    uint32_t positions = 0;
    if ((r = StreamRead(stream, positions)).IsFailed()) return r;
    if (positions > CBuffer<CVector3<float>>::MaxCount) return ZT_E_WRONGKIND;
    if (positions > 0) {
        if ((r = ReadBuffer(stream, positions, m_XYZBuffer)).IsFailed()) return r;
        if ((r = m_WorldXYZBuffer.Reset(positions)).IsFailed()) {
            m_XYZBuffer.Free();
            return r;
        }
    }
    bool present = false;
    if ((r = ReadPresence(stream, present)).IsFailed()) return r;
    if (present) {
        // Ids are announced, but without positions there is no number to read them by. This is
        // reported as a bad argument, unlike a count that is merely too large.
        if (m_XYZBuffer.GetCount() == 0) return ZT_E_INVALIDARG;
        if ((r = ReadBuffer(stream, m_XYZBuffer.GetCount(), m_MtlIDBuffer)).IsFailed()) return r;
    }
    uint32_t count = 0;
    // The count is read before it is known whether an array follows, and it is judged only if one
    // does; a count beside an absent array is passed over.
    if ((r = StreamRead(stream, count)).IsFailed()) return r;
    if ((r = ReadPresence(stream, present)).IsFailed()) return r;
    if (present) {
        if (count == 0) return ZT_E_INVALIDARG;
        if (count > CBuffer<CVector3<float>>::MaxCount) return ZT_E_WRONGKIND;
        if ((r = ReadBuffer(stream, count, m_NormalBuffer)).IsFailed()) return r;
        // As with the positions, the world normals get room but no values, and the normals are
        // freed if that fails. Colors have no world counterpart, so their block below has no such
        // step.
        if ((r = m_WorldNormalBuffer.Reset(count)).IsFailed()) {
            m_NormalBuffer.Free();
            return r;
        }
    }
    if ((r = StreamRead(stream, count)).IsFailed()) return r;
    if ((r = ReadPresence(stream, present)).IsFailed()) return r;
    if (present) {
        if (count == 0) return ZT_E_INVALIDARG;
        if (count > CBuffer<CVector3<float>>::MaxCount) return ZT_E_WRONGKIND;
        if ((r = ReadBuffer(stream, count, m_ColorBuffer)).IsFailed()) return r;
    }
    uint32_t mapped = 0;
    if ((r = StreamRead(stream, mapped)).IsFailed()) return r;
    // The maps come in the order Save wrote them and share the count read above. Entries are
    // loaded as they stand; their values are not checked here against the arrays they index.
    for (CBuffer<uint32_t>* map : {&m_XYZMap, &m_NormalMap, &m_ColorMap}) {
        if ((r = ReadPresence(stream, present)).IsFailed()) return r;
        if (!present) continue;
        if (mapped == 0) return ZT_E_INVALIDARG;
        if (mapped > CBuffer<uint32_t>::MaxCount) return ZT_E_WRONGKIND;
        if ((r = ReadBuffer(stream, mapped, *map)).IsFailed()) return r;
    }
    r = v > 200 ? StreamReadLink(stream, link) : StreamRead(stream, link);
    if (r.IsFailed()) return r;
    // This level stores no bound, so it is worked out from the loaded positions and has to come
    // after them.
    m_LocalBound.ComputeFromData(static_cast<int>(m_XYZBuffer.GetCount()), m_XYZBuffer.GetData());
    r = StreamRead(stream, m_bGeometryFlag1);
    return r.IsFailed() ? r : ZT_OK;
}

Result CGeometry::Link(CStream& stream, CStream::CMemberLink* link, CProgress* progress)
{
    const Result r = CSpatial::Link(stream, link, progress);
    if (r.IsFailed()) return r;
    if (!link) return ZT_E_INVALIDARG;
    m_pLinkedObject = TakeTyped<CTirak>(stream, link);
    return ZT_OK;
}

Result CGeometry::RegisterUniqueObject(CStream& stream, CProgress* progress) const
{
    const Result r = CSpatial::RegisterUniqueObject(stream, progress);
    if (r != ZT_OK) return r;
    if (m_pLinkedObject) {
        // Unlike the spatial of a bounding mesh, the linked object is owned, so it is registered
        // along with the geometry and gets saved with it.
        const Result linked = m_pLinkedObject->RegisterUniqueObject(stream, progress);
        if (linked.IsFailed()) return linked;
    }
    return ZT_OK;
}

uint32_t CGeometry::GetDiskUsed() const
{
    // Example: 100 positions and 100 normals with nothing else give 57 + 1200 + 1200 = 2457 bytes.
    // The world arrays are left out because they are not written.
    uint64_t level = kGeometryLevelBytes + 12ull * m_XYZBuffer.GetCount() + 12ull * m_NormalBuffer.GetCount();
    if (m_MtlIDBuffer.GetData()) level += 4ull * m_MtlIDBuffer.GetCount();
    if (m_ColorBuffer.GetData()) level += 12ull * m_ColorBuffer.GetCount();
    for (const CBuffer<uint32_t>* map : {&m_XYZMap, &m_NormalMap, &m_ColorMap}) {
        if (map->GetData()) level += 4ull * map->GetCount();
    }
    return AddDiskUsed(CSpatial::GetDiskUsed(), level);
}

uint32_t CGeometry::GetMemoryUsed() const
{
    uint64_t bytes = 336;
    // In memory the world arrays do count, next to the stored ones.
    for (const CBuffer<CVector3<float>>* buffer :
         {&m_XYZBuffer, &m_WorldXYZBuffer, &m_NormalBuffer, &m_WorldNormalBuffer, &m_ColorBuffer}) {
        bytes += 12ull * buffer->GetCount();
    }
    for (const CBuffer<uint32_t>* buffer : {&m_MtlIDBuffer, &m_XYZMap, &m_NormalMap, &m_ColorMap}) {
        bytes += 4ull * buffer->GetCount();
    }
    return AddDiskUsed(CBase::GetMemoryUsed(), bytes);
}

bool CGeometry::IsLinkObjectRequired() const { return m_pLinkedObject || CSpatial::IsLinkObjectRequired(); }

void CGeometry::GetHeldObjects(std::vector<CBase*>& held) const
{
    CSpatial::GetHeldObjects(held);
    held.push_back(m_pLinkedObject.Get());
}

void CGeometry::DropHeldObject(size_t index)
{
    // Position 5 is where GetHeldObjects puts the linked object, behind the entries of CSpatial.
    // If that class came to hold more or fewer references, this number would have to follow.
    if (index == 5) {
        m_pLinkedObject.Reset();
    } else {
        CSpatial::DropHeldObject(index);
    }
}

// --- CControl --------------------------------------------------------------------------

Result CControl::SaveVersion(CStream& stream) const { return StreamWriteVersion(stream, &g_CControlRtti); }

const CVersion& CControl::Version(CStream& stream) const { return StoredVersion(stream, &g_CControlRtti); }

Result CControl::Save(CStream& stream, CProgress* progress) const
{
    Result r = CTirak::Save(stream, progress);
    if (r.IsFailed()) return r;
    if ((r = SaveVersion(stream)).IsFailed()) return r;
    // On disk: priority, parameter, speed (not the members' order).
    if ((r = StreamWrite(stream, m_nLoopMode)).IsFailed()) return r;
    if ((r = StreamWrite(stream, m_fPriority)).IsFailed()) return r;
    if ((r = StreamWrite(stream, m_fControlParam)).IsFailed()) return r;
    if ((r = StreamWrite(stream, m_fSpeed)).IsFailed()) return r;
    if ((r = StreamWrite(stream, m_bActive)).IsFailed()) return r;
    // Object first, next control second: Load queues the links and Link takes them in this same
    // order.
    if ((r = StreamWrite(stream, static_cast<const CBase*>(m_pObject))).IsFailed()) return r;
    r = StreamWrite(stream, m_pNextControl);
    return r.IsFailed() ? r : ZT_OK;
}

Result CControl::Load(CStream& stream, CStream::CMemberLink* link, CProgress* progress)
{
    Result r = CTirak::Load(stream, link, progress);
    if (r.IsFailed()) return r;
    if ((r = StreamReadVersion(&g_CControlRtti, stream, link)).IsFailed()) return r;
    const int32_t v = Version(stream).GetValue();
    if ((r = StreamRead(stream, m_nLoopMode)).IsFailed()) return r;
    if (v < 201) {
        // Three values these versions stored are not kept; priority and
        // parameter take their fixed values from this object's own version,
        // whatever other controls of the document were stored with.
        uint32_t unused[3];
        // The 12 bytes must still be consumed, or the speed below would be read from the wrong
        // place. Newer versions have 8 bytes here, the priority and the parameter.
        if ((r = stream.ReadBytes(unused, sizeof unused)).IsFailed()) return r;
        m_fPriority = 0.0f;
        m_fControlParam = 1.0f;
    } else {
        if ((r = StreamRead(stream, m_fPriority)).IsFailed()) return r;
        if ((r = StreamRead(stream, m_fControlParam)).IsFailed()) return r;
    }
    if ((r = StreamRead(stream, m_fSpeed)).IsFailed()) return r;
    if ((r = StreamRead(stream, m_bActive)).IsFailed()) return r;
    for (int i = 0; i < 2; ++i) {
        r = v >= 202 ? StreamReadLink(stream, link) : StreamRead(stream, link);
        if (r.IsFailed()) return r;
    }
    return ZT_OK;
}

Result CControl::Link(CStream& stream, CStream::CMemberLink* link, CProgress* progress)
{
    const Result r = CTirak::Link(stream, link, progress);
    if (r.IsFailed()) return r;
    if (!link) return ZT_E_INVALIDARG;
    // The control does not own the object it acts on, so this pointer is plain; the next control
    // is a counted reference. The sweep after loading decides whether the plain one may stay.
    m_pObject = TakeTyped<CTirak>(stream, link);
    m_pNextControl = TakeTyped<CControl>(stream, link);
    return ZT_OK;
}

Result CControl::RegisterUniqueObject(CStream& stream, CProgress* progress) const
{
    const Result r = CTirak::RegisterUniqueObject(stream, progress);
    if (r != ZT_OK) return r;
    // Walks the chain of controls one by one. The object the control acts on is not registered
    // from here, as the control does not own it.
    return m_pNextControl ? m_pNextControl->RegisterUniqueObject(stream, progress) : ZT_OK;
}

uint32_t CControl::GetDiskUsed() const { return AddDiskUsed(CTirak::GetDiskUsed(), kControlLevelBytes); }

bool CControl::IsLinkObjectRequired() const { return m_pObject || m_pNextControl || CTirak::IsLinkObjectRequired(); }

void CControl::GetHeldObjects(std::vector<CBase*>& held) const
{
    CTirak::GetHeldObjects(held);
    held.push_back(m_pNextControl.Get());
}

void CControl::DropHeldObject(size_t index)
{
    if (index < 3) {
        CTirak::DropHeldObject(index);
    } else if (index == 3) {
        m_pNextControl.Reset();
    }
}

// Speaks for the plain pointer alone; the next control is owned and so cannot be left dangling.
bool CControl::HasUnheldReferences() const { return m_pObject != nullptr; }

void CControl::DropUnheldReferences(const CStream::ObjectSet& kept)
{
    if (!m_pObject) return;
    // The pointer stays only if the object is kept and one of its two lists leads back to this
    // control. The order of the tests matters: the lists are read through the object, which may be
    // followed only once it is known to be kept.
    if (!kept.count(m_pObject)
        || !(ListReaches(m_pObject->GetControllers(), this) || ListReaches(m_pObject->GetModifiers(), this))) {
        m_pObject = nullptr;
    }
}

// --- CDataControl ----------------------------------------------------------------------

Result CDataControl::SaveVersion(CStream& stream) const { return StreamWriteVersion(stream, &g_CDataControlRtti); }

const CVersion& CDataControl::Version(CStream& stream) const { return StoredVersion(stream, &g_CDataControlRtti); }

// This level adds nothing but its version pair, which must still be written and read so that the
// levels behind it stay in step.
Result CDataControl::Save(CStream& stream, CProgress* progress) const
{
    const Result r = CControl::Save(stream, progress);
    return r.IsFailed() ? r : SaveVersion(stream);
}

Result CDataControl::Load(CStream& stream, CStream::CMemberLink* link, CProgress* progress)
{
    const Result r = CControl::Load(stream, link, progress);
    return r.IsFailed() ? r : StreamReadVersion(&g_CDataControlRtti, stream, link);
}

uint32_t CDataControl::GetDiskUsed() const { return AddDiskUsed(CControl::GetDiskUsed(), kDataControlLevelBytes); }

// --- CBoneSkinControl ------------------------------------------------------------------

Result CBoneSkinControl::SaveVersion(CStream& stream) const
{
    return StreamWriteVersion(stream, &g_CBoneSkinControlRtti);
}

const CVersion& CBoneSkinControl::Version(CStream& stream) const
{
    return StoredVersion(stream, &g_CBoneSkinControlRtti);
}

Result CBoneSkinControl::Save(CStream& stream, CProgress* progress) const
{
    static_assert(sizeof(CMatrix4<float>) == 64 && std::is_trivially_copyable_v<CMatrix4<float>>);
    // What a load would refuse is not written: a matrix per bone, a bone
    // index per stored weight, each naming a bone.
    constexpr size_t kMaxCount = std::numeric_limits<int32_t>::max();
    // The bone count and the matrix count are stored separately, and a load refuses a skin in
    // which they differ. These checks run before the first write, so a refusal leaves the stream
    // as it was.
    if (m_referenceMatrices.size() != m_bones.size() || m_bones.size() > kMaxCount
        || m_skinWeights.size() > kMaxCount) {
        return ZT_E_WRONGKIND;
    }
    for (const CDXSkinWeight& sw : m_skinWeights) {
        // There may be more indices than weights, because conversion pads the indices to at least
        // four. Only as many as there are weights are checked here and written below; fewer would
        // make the write read past the array.
        if (sw.boneIndices.size() < sw.weights.size() || sw.weights.size() > kMaxCount) return ZT_E_WRONGKIND;
        for (size_t j = 0; j < sw.weights.size(); ++j) {
            if (sw.boneIndices[j] >= m_bones.size()) return ZT_E_WRONGKIND;
        }
    }
    Result r = CDataControl::Save(stream, progress);
    if (r.IsFailed()) return r;
    if ((r = SaveVersion(stream)).IsFailed()) return r;
    if ((r = StreamWrite(stream, static_cast<int32_t>(m_referenceMatrices.size()))).IsFailed()) return r;
    if ((r = WriteBlock(stream, m_referenceMatrices.data(), 64ull * m_referenceMatrices.size())).IsFailed()) return r;
    if ((r = StreamWrite(stream, static_cast<int32_t>(m_skinWeights.size()))).IsFailed()) return r;
    // A vertex record is its count, then the weights together, then the index bytes together. Two
    // influences take 4 + 8 + 2 = 14 bytes, even if four indices are held in memory.
    for (const CDXSkinWeight& sw : m_skinWeights) {
        const uint64_t n = sw.weights.size();
        if ((r = StreamWrite(stream, static_cast<int32_t>(n))).IsFailed()) return r;
        if ((r = WriteBlock(stream, sw.weights.data(), 4 * n)).IsFailed()) return r;
        if ((r = WriteBlock(stream, sw.boneIndices.data(), n)).IsFailed()) return r;
    }
    if ((r = StreamWrite(stream, static_cast<int32_t>(m_bones.size()))).IsFailed()) return r;
    for (const CSpatial* bone : m_bones) {
        if ((r = StreamWrite(stream, static_cast<const CBase*>(bone))).IsFailed()) return r;
    }
    return ZT_OK;
}

Result CBoneSkinControl::Load(CStream& stream, CStream::CMemberLink* link, CProgress* progress)
{
    Result r = CDataControl::Load(stream, link, progress);
    if (r.IsFailed()) return r;
    if ((r = StreamReadVersion(&g_CBoneSkinControlRtti, stream, link)).IsFailed()) return r;
    // Records left from an earlier load would no longer match the ids queued by this one, so they
    // go before anything is read.
    m_pending20ByID.clear();
    m_pending20ByBone.clear();
    m_bPending20 = false;
    // This branch queues ids on the link itself, so it cannot do without one.
    if (Version(stream).GetValue() < 201) {
        if (!link) return ZT_E_INVALIDARG;
        // Older skins: bone records, each a bone id, its reference matrix
        // and the vertices it moves with their weights.
        int32_t records = 0;
        // 72 is the least a record can take: id 4, matrix 64, pair count 4.
        if ((r = ReadCount(stream, kSkin20RecordBytes, records)).IsFailed()) return r;
        // Kept in a local map until the last record is in, so a failed load leaves no pending
        // records behind.
        std::map<uint32_t, std::unique_ptr<CData>> read;
        for (int32_t i = 0; i < records; ++i) {
            uint32_t id = 0;
            if ((r = StreamRead(stream, id)).IsFailed()) return r;
            auto data = std::unique_ptr<CData>(new (std::nothrow) CData());
            if (!data) return ZT_E_OUTOFMEMORY;
            if ((r = StreamRead(stream, data->matrix)).IsFailed()) return r;
            int32_t pairs = 0;
            if ((r = ReadCount(stream, sizeof(CPair20), pairs)).IsFailed()) return r;
            if ((r = ReadVector(stream, static_cast<uint64_t>(pairs), data->pairs)).IsFailed()) return r;
            // A repeated id is read to its end and dropped: the first stays.
            read.emplace(id, std::move(data));
        }
        // One id per distinct record, in the ascending order of the map. Records stored as 9, 4, 9
        // queue 4 and then 9, and Link walks the same map in the same order, so ids and records
        // meet again.
        for (const auto& entry : read) link->AddPendingID(entry.first);
        m_pending20ByID = std::move(read);
        // Tells Link to convert instead of filling in bones. The conversion has to wait until
        // then, as it needs the bone objects and the geometry's vertex count.
        m_bPending20 = true;
        return ZT_OK;
    }
    int32_t matrices = 0;
    if ((r = ReadCount(stream, sizeof(CMatrix4<float>), matrices)).IsFailed()) return r;
    if (matrices > 0 && (r = ReadVector(stream, static_cast<uint64_t>(matrices), m_referenceMatrices)).IsFailed()) {
        return r;
    }
    int32_t vertices = 0;
    // An empty vertex record is just its own 4-byte count, so that is the least to reckon with.
    if ((r = ReadCount(stream, 4, vertices)).IsFailed()) return r;
    // Records are appended as they arrive, never sized ahead by the count.
    std::vector<CDXSkinWeight> weights;
    for (int32_t i = 0; i < vertices; ++i) {
        int32_t n = 0;
        // An influence takes at least 5 bytes, 4 for the weight and 1 for the bone index.
        if ((r = ReadCount(stream, 5, n)).IsFailed()) return r;
        CDXSkinWeight sw;
        if ((r = ReadVector(stream, static_cast<uint64_t>(n), sw.weights)).IsFailed()) return r;
        if ((r = ReadVector(stream, static_cast<uint64_t>(n), sw.boneIndices)).IsFailed()) return r;
        weights.push_back(std::move(sw));
    }
    m_skinWeights = std::move(weights);
    // After this the bone list has its length, which the checks below need; the pointers
    // themselves are filled in by Link.
    if ((r = StreamReadLink(stream, link, m_bones)).IsFailed()) return r;
    // The pass reads a matrix per bone and a bone per stored index.
    if (m_referenceMatrices.size() != m_bones.size()) return ZT_E_WRONGKIND;
    for (const CDXSkinWeight& sw : m_skinWeights) {
        for (uint8_t index : sw.boneIndices) {
            // With 3 bones the indices 0 to 2 pass. Padding does not come into it, since as many
            // indices as weights were read.
            if (index >= m_bones.size()) return ZT_E_WRONGKIND;
        }
    }
    // Runs after the checks, so it works on indices that are known to name a bone.
    BuildIndex();
    return ZT_OK;
}

Result CBoneSkinControl::Link(CStream& stream, CStream::CMemberLink* link, CProgress* progress)
{
    const Result r = CDataControl::Link(stream, link, progress);
    if (r.IsFailed()) return r;
    if (!link) return ZT_E_INVALIDARG;
    if (!m_bPending20) {
        // A bone that cannot be found leaves a null in its slot rather than shortening the list,
        // because matrices and stored indices go by position.
        for (CSpatial*& bone : m_bones) bone = TakeTyped<CSpatial>(stream, link);
        return ZT_OK;
    }
    // Each record meets the bone its own stored id names; a record whose
    // bone is missing or not spatial is dropped with its pairs, as is a
    // later record for a bone already taken.
    m_pending20ByBone.clear();
    for (auto& entry : m_pending20ByID) {
        // Taken before the test, so a record with a missing bone still uses up its id and the next
        // record gets its own.
        CSpatial* bone = TakeTyped<CSpatial>(stream, link);
        if (!bone) continue;
        // The key changes from the stored id to the object id the bone has now, and that order
        // becomes the order of the bones in the converted skin.
        m_pending20ByBone.emplace(bone->GetObjectID(), std::make_pair(bone, std::move(entry.second)));
    }
    m_pending20ByID.clear();
    // Every exit from here on goes through this, failure and success alike, so no pending record
    // outlives the linking. It must run after the conversion, which reads the records.
    const auto drop = [this](Result result) {
        m_pending20ByBone.clear();
        m_bPending20 = false;
        return result;
    };
    // The object was set by the base level's Link above, and its positions by its own Load, so the
    // loads must be finished before linking starts.
    const CGeometry* geometry = dynamic_cast<const CGeometry*>(m_pObject);
    if (!geometry) return drop(ZT_E_WRONGKIND);
    // Positions 0 to 255 fit the index byte. A 257th bone would sit at 256, which the conversion
    // would cut to 0, moving the vertex with the wrong bone.
    if (m_pending20ByBone.size() > kMaxSkinBones) return drop(ZT_E_WRONGKIND);
    const uint32_t vertices = geometry->m_XYZBuffer.GetCount();
    for (const auto& entry : m_pending20ByBone) {
        // Checked over all records before anything is converted, so a bad pair leaves the existing
        // weights and bones untouched.
        for (const CPair20& pair : entry.second.second->pairs) {
            if (pair.vertex >= vertices) return drop(ZT_E_WRONGKIND);
        }
    }
    Convert20To21();
    return drop(ZT_OK);
}

// Turns the records from one list of vertices per bone into one list of bones per vertex. It first
// gathers the influences of each vertex, then groups vertices by how many they have, and finally
// picks the four heaviest for blending. It reads the pending map without emptying it; Link does
// that afterwards.
void CBoneSkinControl::Convert20To21()
{
    m_indexLists.clear();
    m_skinWeights.clear();
    m_bones.clear();
    m_referenceMatrices.clear();
    const CGeometry* geometry = dynamic_cast<const CGeometry*>(m_pObject);
    const uint32_t vertices = geometry ? geometry->m_XYZBuffer.GetCount() : 0;
    // Per vertex, the positions of the bones that move it and their
    // weights, in the order met.
    struct CInfluences {
        std::vector<int> bones;
        std::vector<float> weights;
    };
    std::vector<CInfluences> influences(vertices);
    const size_t boneCount = m_pending20ByBone.size();
    m_bones.resize(boneCount);
    m_referenceMatrices.resize(boneCount);
    size_t longest = 0;
    int position = 0;
    for (const auto& entry : m_pending20ByBone) {
        // Bone and matrix share a position, and the influences gathered below refer to the bone by
        // that number.
        m_bones[position] = entry.second.first;
        m_referenceMatrices[position] = entry.second.second->matrix;
        for (const CPair20& pair : entry.second.second->pairs) {
            // A weight of zero moves nothing and would only take up one of the four places.
            if (pair.weight == 0.0f || pair.vertex >= vertices) continue;
            CInfluences& in = influences[pair.vertex];
            in.bones.push_back(position);
            in.weights.push_back(pair.weight);
            longest = std::max(longest, in.weights.size());
        }
        ++position;
    }
    // List n holds the vertices with exactly n influences, hence one more list than the longest
    // count. For vertices 0 to 3 with 0, 2, 2 and 3 influences there are four lists, and list 2
    // holds vertices 1 and 2.
    m_indexLists.resize(longest + 1);
    for (uint32_t v = 0; v < vertices; ++v) m_indexLists[influences[v].weights.size()].push_back(v);
    m_boneMatrices.resize(boneCount);
    m_skinWeights.resize(vertices);
    std::vector<float> sortedWeights;
    std::vector<int> sortedBones;
    for (uint32_t v = 0; v < vertices; ++v) {
        const CInfluences& in = influences[v];
        CDXSkinWeight& sw = m_skinWeights[v];
        const size_t n = in.weights.size();
        // The weights keep the full number of influences, though beyond the fourth they stay 0.
        // Blend weights and indices have at least four entries, so a vertex with fewer influences
        // is filled up with weight 0 on bone 0.
        sw.weights.assign(n, 0.0f);
        sw.blendWeights.assign(std::max<size_t>(n, 4), 0.0f);
        sw.boneIndices.assign(std::max<size_t>(n, 4), 0);
        if (n == 0) continue;
        sortedWeights = in.weights;
        sortedBones = in.bones;
        // The exchange sort's first passes alone: after pass c the first c + 1
        // entries are final, and only the first four are ever used, so a
        // vertex listed a million times costs a few linear passes.
        const size_t passes = std::min<size_t>(4, n - 1);
        for (size_t c = 0; c < passes; ++c) {
            for (size_t d = c + 1; d < n; ++d) {
                if (sortedWeights[d] > sortedWeights[c]) {
                    std::swap(sortedWeights[c], sortedWeights[d]);
                    // The bones are exchanged along with the weights, or a weight would end up
                    // with another bone.
                    std::swap(sortedBones[c], sortedBones[d]);
                }
            }
        }
        const size_t k = std::min<size_t>(n, 4);
        float sum = 0.0f;
        for (size_t j = 0; j < k; ++j) {
            sw.weights[j] = sortedWeights[j];
            sw.boneIndices[j] = static_cast<uint8_t>(sortedBones[j] & 0xFF);
            sw.blendWeights[j] = sortedWeights[j];
            sum += sortedWeights[j];
        }
        // Unlike BuildIndex, every sum below 1 is topped up, 0 included.
        if (sum < 1.0f) {
            // The shortfall is spread evenly: 0.5 and 0.3 become 0.6 and 0.4. Five influences of
            // 0.2 lose the fifth, and the four left rise from 0.2 to 0.25. Only the blend weights
            // change, the others keep the stored values. A sum above 1 is left alone, and k is at
            // least 1 because empty vertices were skipped.
            const float share = (1.0f - sum) / static_cast<float>(k);
            for (size_t j = 0; j < k; ++j) sw.blendWeights[j] += share;
        }
    }
    DropPacked();
}

uint32_t CBoneSkinControl::GetDiskUsed() const
{
    // The head already contains the version pair of the data-control level, which is why the sum
    // below starts from CControl and not from CDataControl. Two bones and three vertices of two
    // influences give 20 + 128 + 4 + 42 + 4 + 16 = 214.
    uint64_t level = kSkinHeadBytes + 64ull * m_referenceMatrices.size() + 4;
    for (const CDXSkinWeight& sw : m_skinWeights) level += 4 + 5ull * sw.weights.size();
    level += 4 + 8ull * m_bones.size();
    return AddDiskUsed(CControl::GetDiskUsed(), level);
}

uint32_t CBoneSkinControl::GetMemoryUsed() const { return CBase::GetMemoryUsed() + 176; }

bool CBoneSkinControl::IsLinkObjectRequired() const { return !m_bones.empty() || CControl::IsLinkObjectRequired(); }

// Adds the bones to the base level's answer, as they are plain pointers too; one that is not null
// is enough.
bool CBoneSkinControl::HasUnheldReferences() const
{
    return CControl::HasUnheldReferences()
           || std::any_of(m_bones.begin(), m_bones.end(), [](const CSpatial* bone) { return bone != nullptr; });
}

void CBoneSkinControl::DropUnheldReferences(const CStream::ObjectSet& kept)
{
    CControl::DropUnheldReferences(kept);
    for (CSpatial*& bone : m_bones) {
        // The slot is cleared but not removed: matrices and vertex indices refer to bones by
        // position, and closing the gap would shift them.
        if (bone && !kept.count(bone)) bone = nullptr;
    }
}

}  // namespace ZT
