// The class levels of the scene-graph objects in an object stream: what each
// level writes after its base's, how every stored version of it is read, the
// references it resolves once the whole document is in, and its share of the
// frame's size.
//
// References stored into typed fields take the object found under the stored
// id only when it is of the field's class; anything else links as null, so a
// document cannot make a list head or a child of the wrong kind.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#include "ZTAudioData.h"
#include "ZTAudioInstance.h"
#include "ZTBoundingMesh.h"
#include "ZTControl.h"
#include "ZTLinkedCast.h"
#include "ZTNode.h"
#include "ZTQuaternion.h"
#include "ZTStream.h"

namespace ZT {

namespace {

// Each level size starts with 8 bytes of version. Here three 8-byte references follow: 8 + 24 =
// 32. These sizes must change together with the matching Save, or the frame sizes go wrong.
constexpr uint32_t kTirakLevelBytes = 32;
constexpr uint32_t kSpatialLevelBytes = 94;
// 8 for the version, 4 for the custom ID, 3 flags and 4 for the child count; the 8 bytes per child
// are added in GetDiskUsed.
constexpr uint32_t kNodeLevelBytes = 19;
// 8 for the version, eight floats (32), the sound's reference (8) and the id (4).
constexpr uint32_t kInstanceLevelBytes = 52;
// 8 for the version, 16 for the format and 4 for the length; the sound bytes come on top.
constexpr uint32_t kAudioDataLevelBytes = 28;

// Rotation entries this close to 0 are noise a saved quaternion picked up.
constexpr float kRotationNoise = 9.99999975e-06f;

// Discarded values are read through a buffer of this many bytes at most.
constexpr uint32_t kDiscardPiece = 64 * 1024;

// The base's size plus `add`, saturated: a frame that does not fit 32 bits
// is refused by the save rather than written with a wrong size.
uint32_t AddDiskUsed(uint32_t base, uint64_t add)
{
    constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
    // A saturated base stays saturated, so one oversized level marks all levels above it. The
    // largest 32-bit value is that mark, which is why a sum exactly equal to it also counts as too
    // large.
    if (base == kMax) return static_cast<uint32_t>(kMax);
    const uint64_t sum = base + add;
    return sum >= kMax ? static_cast<uint32_t>(kMax) : static_cast<uint32_t>(sum);
}

// The version a level of the linked object was stored with.
int32_t LinkVersion(const CStream::CMemberLink* link, const CRtti* record)
{
    // Without a link the answer is 0, which compares as older than any version the callers test
    // for.
    return link ? link->GetLevelVersion(record).GetValue() : 0;
}

const CVersion& StoredVersion(const CStream& stream, const CRtti* record)
{
    // The function returns a reference, so the answer for an absent record needs an object that
    // outlives the call.
    static const CVersion kNone;
    const auto found = stream.m_ClassVersions.find(record);
    return found == stream.m_ClassVersions.end() ? kNone : found->second;
}

// The object under the next pending id when it is of class T, else null.
template <class T>
T* TakeTyped(CStream& stream, CStream::CMemberLink* link)
{
    // Most stored references are empty: those need no search.
    const ZTObjectID id = link->TakeNextID();
    // The id has been consumed even when the object is missing or of another class, so the next
    // field still gets its own id.
    return id == 0 ? nullptr : LinkedCast<T>(stream.FindObject(id));
}

// A field's stored image.
template <class T>
void CopyFields(T& field, const uint8_t* at) noexcept
{
    // The bytes in the stream have no alignment guarantee, so they are copied and not read through
    // a cast pointer. The static_assert keeps out types that such a copy would break.
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(&field, at, sizeof(T));
}

// `count` current 8-byte ids queued on the context.
void QueueIDs(CStream::CMemberLink* link, const uint8_t* at, int count)
{
    // The order here is the order in which Link takes the ids back, so it must follow the fields'
    // order in Link.
    for (int i = 0; i < count; ++i) {
        ZTObjectID id = 0;
        std::memcpy(&id, at + 8 * i, 8);
        link->AddPendingID(id);
    }
}

// An int32 count c, then c int32 values nobody keeps: the count is bounded
// like any other, and the values pass through a small buffer.
Result DiscardInt32s(CStream& stream)
{
    int32_t count = 0;
    Result r = StreamRead(stream, count);
    if (r.IsFailed()) return r;
    // Widened to 64 bits before multiplying, so a large count cannot wrap to a small size. A count
    // of 1000 needs 4000 readable bytes.
    if (count < 0 || static_cast<uint64_t>(count) * 4 > stream.GetReadableBytes()) return ZT_E_WRONGKIND;
    std::vector<uint8_t> piece;
    uint64_t left = static_cast<uint64_t>(count) * 4;
    while (left > 0) {
        // For 20000 values, 80000 bytes are left: the first pass reads 65536 and the second the
        // remaining 14464.
        const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(left, kDiscardPiece));
        piece.resize(take);
        r = stream.ReadBytes(piece.data(), take);
        if (r.IsFailed()) return r;
        left -= take;
    }
    return ZT_OK;
}

// Writes each field byte by byte, lowest byte first, so the 16 stored bytes depend neither on the
// machine's byte order nor on struct padding. A rate of 44100 (0xAC44) becomes 44 AC 00 00.
void EncodeFormat(const ZTPCMFormat& f, uint8_t out[16])
{
    const auto put16 = [&](int at, uint16_t v) {
        out[at] = static_cast<uint8_t>(v);
        out[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    const auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put16(0, f.wFormatTag);
    put16(2, f.nChannels);
    put32(4, f.nSamplesPerSec);
    put32(8, f.nAvgBytesPerSec);
    put16(12, f.nBlockAlign);
    put16(14, f.wBitsPerSample);
}

ZTPCMFormat DecodeFormat(const uint8_t in[16])
{
    const auto get16 = [&](int at) { return static_cast<uint16_t>(in[at] | (in[at + 1] << 8)); };
    const auto get32 = [&](int at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[at + i]) << (8 * i);
        return v;
    };
    // The reverse of EncodeFormat. The offsets must match the ones there, and the initialisers
    // must stay in the order in which ZTPCMFormat declares its fields.
    return ZTPCMFormat{get16(0), get16(2), get32(4), get32(8), get16(12), get16(14)};
}

// The rotation rebuilt through its quaternion with the noise dropped. A
// document's objects mostly share a few rotations (most often none), so the
// last one cleaned on this thread is remembered by its exact bits: the same
// bits in always give the same bits out.
void CleanRotation(CMatrix3<float>& rotation)
{
    struct CMemo {
        bool valid = false;
        float in[9];
        float out[9];
    };
    static_assert(sizeof(CMatrix3<float>) == sizeof(float[9]), "a rotation is its nine floats");
    // One memo per thread, so documents loading in parallel need no lock and cannot mix up each
    // other's results.
    thread_local CMemo memo;
    const float* entries = rotation;
    // Compares bits and not float values: 0.0 and -0.0 count as different inputs, and a matrix
    // holding a NaN can still match itself.
    if (memo.valid && std::memcmp(memo.in, entries, sizeof memo.in) == 0) {
        std::memcpy(static_cast<float*>(rotation), memo.out, sizeof memo.out);
        return;
    }
    // The input is saved now because the matrix is rebuilt in place below and its original entries
    // are lost.
    std::memcpy(memo.in, entries, sizeof memo.in);
    CQuaternion<float> q(rotation);
    for (int i = 0; i < 4; ++i) {
        // A component of 0.000003 becomes 0, while one of 0.00002 stays as it is.
        if (std::fabs(q[i]) < kRotationNoise) q[i] = 0.0f;
    }
    q.ToRotationMatrix(rotation);
    std::memcpy(memo.out, static_cast<const float*>(rotation), sizeof memo.out);
    memo.valid = true;
}

}  // namespace

// --- CBase: no held objects --------------------------------------------------------

void CBase::GetHeldObjects(std::vector<CBase*>&) const {}

// This level holds nothing, so the shared numbering of held objects starts at 0 with CTirak's.
void CBase::DropHeldObject(size_t) {}

// --- CTirak ------------------------------------------------------------------------

Result CTirak::SaveVersion(CStream& stream) const { return StreamWriteVersion(stream, &g_CTirakRtti); }

const CVersion& CTirak::Version(CStream& stream) const { return StoredVersion(stream, &g_CTirakRtti); }

// Base level first, then this level's version, then the three references. Load and Link depend on
// exactly this order.
Result CTirak::Save(CStream& stream, CProgress* progress) const
{
    Result r = CBase::Save(stream, progress);
    if (r.IsFailed()) return r;
    r = SaveVersion(stream);
    if (r.IsFailed()) return r;
    r = StreamWrite(stream, m_pControls);
    if (r.IsFailed()) return r;
    r = StreamWrite(stream, m_pModifiers);
    if (r.IsFailed()) return r;
    r = StreamWrite(stream, m_pCustomData);
    return r.IsFailed() ? r : ZT_OK;
}

// Reads the base level, then this level in the layout its stored version calls for. The references
// are not resolved here: their ids wait on the link until the Link pass takes them in the same
// order.
Result CTirak::Load(CStream& stream, CStream::CMemberLink* link, CProgress* progress)
{
    Result r = CBase::Load(stream, link, progress);
    if (r.IsFailed()) return r;
    CVersion version;
    if ((r = StreamReadVersion(&g_CTirakRtti, stream, link, version)).IsFailed()) return r;
    const int32_t v = version.GetValue();
    if (v >= 201) {
        if (link) {
            // All 24 bytes at once when the stream has them at hand. A null result means that they
            // have to be read one reference at a time below, with the same outcome.
            if (const uint8_t* at = stream.TakeAhead(24)) {
                QueueIDs(link, at, 3);
                return ZT_OK;
            }
        }
        for (int i = 0; i < 3 && r.IsSucceeded(); ++i) r = StreamReadLink(stream, link);
    } else if (v >= 101) {
        // Versions 101 to 200 hold the same three references in the older stored form.
        for (int i = 0; i < 3 && r.IsSucceeded(); ++i) r = StreamRead(stream, link);
    } else {
        // Below 101 there is a single reference, the controls; Link takes one id to match.
        r = StreamRead(stream, link);
    }
    return r.IsFailed() ? r : ZT_OK;
}

// Runs once the objects of the document exist and turns the queued ids into pointers. The base
// level goes first because its ids were queued first.
Result CTirak::Link(CStream& stream, CStream::CMemberLink* link, CProgress* progress)
{
    const Result r = CBase::Link(stream, link, progress);
    if (r.IsFailed()) return r;
    if (!link) return ZT_E_INVALIDARG;
    m_pControls = TakeTyped<CControl>(stream, link);
    // An older level queued just one id. Taking three would use up ids that belong to the level
    // above and shift every later field.
    if (LinkVersion(link, &g_CTirakRtti) >= 101) {
        m_pModifiers = TakeTyped<CModifier>(stream, link);
        m_pCustomData = TakeTyped<CCustomData>(stream, link);
    }
    return ZT_OK;
}

Result CTirak::RegisterUniqueObject(CStream& stream, CProgress* progress) const
{
    Result r = CBase::RegisterUniqueObject(stream, progress);
    // Any result other than ZT_OK ends the walk here, successes included, so held objects are
    // visited only after the base reports ZT_OK.
    if (r != ZT_OK) return r;
    const CBase* held[] = {m_pControls.Get(), m_pModifiers.Get(), m_pCustomData.Get()};
    for (const CBase* object : held) {
        if (!object) continue;
        r = object->RegisterUniqueObject(stream, progress);
        // Unlike the test on the base, only a failure stops the loop: another success code from
        // one held object does not keep the rest from being registered.
        if (r.IsFailed()) return r;
    }
    return ZT_OK;
}

uint32_t CTirak::GetDiskUsed() const { return AddDiskUsed(CBase::GetDiskUsed(), kTirakLevelBytes); }

bool CTirak::IsLinkObjectRequired() const
{
    return m_pControls || m_pModifiers || m_pCustomData || CBase::IsLinkObjectRequired();
}

// Empty fields are pushed as null too, so each field has a fixed index: 0 to 2 here, 3 and 4 in
// CSpatial, and from 5 on in the classes derived from it. DropHeldObject uses the same numbers, so
// the two must change together.
void CTirak::GetHeldObjects(std::vector<CBase*>& held) const
{
    CBase::GetHeldObjects(held);
    held.push_back(m_pControls.Get());
    held.push_back(m_pModifiers.Get());
    held.push_back(m_pCustomData.Get());
}

void CTirak::DropHeldObject(size_t index)
{
    switch (index) {
    case 0:
        m_pControls.Reset();
        break;
    case 1:
        m_pModifiers.Reset();
        break;
    case 2:
        m_pCustomData.Reset();
        break;
    // An index past the fields is ignored.
    default:
        break;
    }
}

// --- CSpatial ----------------------------------------------------------------------

Result CSpatial::SaveVersion(CStream& stream) const { return StreamWriteVersion(stream, &g_CSpatialRtti); }

const CVersion& CSpatial::Version(CStream& stream) const { return StoredVersion(stream, &g_CSpatialRtti); }

// Stores the fields in the order whose offsets Load's block path has built in: a field added or
// moved here also has to move there and in kSpatialLevelBytes.
Result CSpatial::Save(CStream& stream, CProgress* progress) const
{
    Result r = CTirak::Save(stream, progress);
    if (r.IsFailed()) return r;
    if ((r = SaveVersion(stream)).IsFailed()) return r;
    if ((r = StreamWrite(stream, m_mRotation)).IsFailed()) return r;
    if ((r = StreamWrite(stream, m_vTranslation)).IsFailed()) return r;
    if ((r = StreamWrite(stream, m_vScale)).IsFailed()) return r;
    if ((r = StreamWrite(stream, m_nSpatialAttribute)).IsFailed()) return r;
    if ((r = StreamWrite(stream, m_pLinkObject)).IsFailed()) return r;
    if ((r = StreamWrite(stream, m_pBoundingMesh)).IsFailed()) return r;
    if ((r = StreamWrite(stream, m_bSpatialFlag1)).IsFailed()) return r;
    if ((r = StreamWrite(stream, m_bSpatialFlag2)).IsFailed()) return r;
    r = StreamWrite(stream, m_nSpatialOption);
    return r.IsFailed() ? r : ZT_OK;
}

// Handles five layouts. From 204 on the level can be taken as one block; 200 to 203 store the same
// transform but older references and fewer trailing fields; below 200 the transform is one 4x4
// matrix. Fields that a version did not store keep the value they had.
Result CSpatial::Load(CStream& stream, CStream::CMemberLink* link, CProgress* progress)
{
    Result r = CTirak::Load(stream, link, progress);
    if (r.IsFailed()) return r;
    CVersion version;
    if ((r = StreamReadVersion(&g_CSpatialRtti, stream, link, version)).IsFailed()) return r;
    const int32_t v = version.GetValue();
    // The current level whole at once: transform, attribute, two
    // references, two flags and the option.
    constexpr uint32_t kCurrentRest = 36 + 12 + 12 + 4 + 16 + 1 + 1 + 4;
    // Ties the block to the size reported for the frame: 86 bytes of fields and 8 of version make
    // 94.
    static_assert(kCurrentRest + 8 == kSpatialLevelBytes);
    if (v >= 204 && link) {
        if (const uint8_t* at = stream.TakeAhead(kCurrentRest)) {
            // Offsets follow the save order: rotation at 0, translation 36, scale 48, attribute
            // 60, two ids from 64, flags at 80 and 81, option 82, which ends at 86.
            CopyFields(m_mRotation, at);
            CopyFields(m_vTranslation, at + 36);
            CopyFields(m_vScale, at + 48);
            CopyFields(m_nSpatialAttribute, at + 60);
            CleanRotation(m_mRotation);
            QueueIDs(link, at + 64, 2);
            // Compared with 0 and not copied as raw bytes, since a bool given a byte other than 0
            // or 1 has no defined value.
            m_bSpatialFlag1 = at[80] != 0;
            m_bSpatialFlag2 = at[81] != 0;
            CopyFields(m_nSpatialOption, at + 82);
            return ZT_OK;
        }
    }
    if (v >= 200) {
        if ((r = StreamRead(stream, m_mRotation)).IsFailed()) return r;
        if ((r = StreamRead(stream, m_vTranslation)).IsFailed()) return r;
        if ((r = StreamRead(stream, m_vScale)).IsFailed()) return r;
        if ((r = StreamRead(stream, m_nSpatialAttribute)).IsFailed()) return r;
        // Applies to the value 512 exactly; an attribute such as 513 is kept as stored.
        if (v < 201 && m_nSpatialAttribute == 512) m_nSpatialAttribute = 0;
    } else {
        CMatrix4<float> m;
        if ((r = StreamRead(stream, m)).IsFailed()) return r;
        // The old matrix holds rotation, translation and scale in one, and SetRTS fills the
        // separate fields from it.
        SetRTS(m);
    }
    CleanRotation(m_mRotation);
    // The references changed form at 204, and below 200 there are none, which is why Link takes
    // ids for this level from 200 on.
    if (v >= 204) {
        if ((r = StreamReadLink(stream, link)).IsFailed()) return r;
        if ((r = StreamReadLink(stream, link)).IsFailed()) return r;
    } else if (v >= 200) {
        if ((r = StreamRead(stream, link)).IsFailed()) return r;
        if ((r = StreamRead(stream, link)).IsFailed()) return r;
    }
    if ((r = StreamRead(stream, m_bSpatialFlag1)).IsFailed()) return r;
    // Versions below 200 have a counted list of integers after the first flag. It must be read
    // past, or the next level would start in the middle of it.
    if (v < 200 && (r = DiscardInt32s(stream)).IsFailed()) return r;
    // The tail grew step by step: a level stored as 201 ends after the first flag, 202 adds the
    // second and 203 the option.
    if (v >= 202 && (r = StreamRead(stream, m_bSpatialFlag2)).IsFailed()) return r;
    if (v >= 203 && (r = StreamRead(stream, m_nSpatialOption)).IsFailed()) return r;
    return ZT_OK;
}

Result CSpatial::Link(CStream& stream, CStream::CMemberLink* link, CProgress* progress)
{
    const Result r = CTirak::Link(stream, link, progress);
    if (r.IsFailed()) return r;
    if (LinkVersion(link, &g_CSpatialRtti) >= 200) {
        const ZTObjectID linked = link->TakeNextID();
        // The link object can be of any class, so it is looked up without the class test that the
        // bounding mesh gets.
        m_pLinkObject = linked == 0 ? nullptr : stream.FindObject(linked);
        m_pBoundingMesh = TakeTyped<CBoundingMesh>(stream, link);
    }
    return ZT_OK;
}

Result CSpatial::RegisterUniqueObject(CStream& stream, CProgress* progress) const
{
    Result r = CTirak::RegisterUniqueObject(stream, progress);
    if (r != ZT_OK) return r;
    const CBase* held[] = {m_pLinkObject.Get(), m_pBoundingMesh.Get()};
    for (const CBase* object : held) {
        if (!object) continue;
        r = object->RegisterUniqueObject(stream, progress);
        if (r.IsFailed()) return r;
    }
    return ZT_OK;
}

uint32_t CSpatial::GetDiskUsed() const { return AddDiskUsed(CTirak::GetDiskUsed(), kSpatialLevelBytes); }

bool CSpatial::IsLinkObjectRequired() const
{
    return m_pLinkObject || m_pBoundingMesh || CTirak::IsLinkObjectRequired();
}

void CSpatial::GetHeldObjects(std::vector<CBase*>& held) const
{
    CTirak::GetHeldObjects(held);
    held.push_back(m_pLinkObject.Get());
    held.push_back(m_pBoundingMesh.Get());
}

void CSpatial::DropHeldObject(size_t index)
{
    // Indices 0 to 2 belong to the base level, 3 and 4 to this one; larger ones are ignored.
    if (index < 3) {
        CTirak::DropHeldObject(index);
    } else if (index == 3) {
        m_pLinkObject.Reset();
    } else if (index == 4) {
        m_pBoundingMesh.Reset();
    }
}

// --- CNode -------------------------------------------------------------------------

void CNode::ReleaseChildren()
{
    // Back pointers go first: a child still held elsewhere must not name a parent that no longer
    // lists it.
    for (CPointer<CSpatial>& child : m_Children) {
        if (child && child->m_pParent == this) child->m_pParent = nullptr;
    }
    m_Children.clear();
}

Result CNode::SaveVersion(CStream& stream) const { return StreamWriteVersion(stream, &g_CNodeRtti); }

const CVersion& CNode::Version(CStream& stream) const { return StoredVersion(stream, &g_CNodeRtti); }

Result CNode::Save(CStream& stream, CProgress* progress) const
{
    Result r = CSpatial::Save(stream, progress);
    if (r.IsFailed()) return r;
    // The count is stored as an int32, so a longer list is refused before this level writes
    // anything.
    if (m_Children.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return ZT_E_INVALIDARG;
    if ((r = SaveVersion(stream)).IsFailed()) return r;
    if ((r = StreamWrite(stream, m_nCustomID)).IsFailed()) return r;
    if ((r = StreamWrite(stream, m_bNodeFlag1)).IsFailed()) return r;
    if ((r = StreamWrite(stream, m_bNodeFlag2)).IsFailed()) return r;
    if ((r = StreamWrite(stream, m_bNodeFlag3)).IsFailed()) return r;
    // Counts empty slots as well, and the loop below writes an entry for each, so the count and
    // the number of entries agree.
    if ((r = StreamWrite(stream, static_cast<int32_t>(m_Children.size()))).IsFailed()) return r;
    for (const CPointer<CSpatial>& child : m_Children) {
        if ((r = StreamWrite(stream, child)).IsFailed()) return r;
    }
    return ZT_OK;
}

// Reads the node's own fields, then makes one empty slot per queued child id. Link later fills the
// slots in order, so the number of slots and the number of ids must be equal.
Result CNode::Load(CStream& stream, CStream::CMemberLink* link, CProgress* progress)
{
    Result r = CSpatial::Load(stream, link, progress);
    if (r.IsFailed()) return r;
    CVersion version;
    if ((r = StreamReadVersion(&g_CNodeRtti, stream, link, version)).IsFailed()) return r;
    const int32_t v = version.GetValue();
    // These 7 bytes hold no reference, so unlike the spatial level the block can be used without a
    // link.
    const uint8_t* at = v >= 201 ? stream.TakeAhead(4 + 3) : nullptr;
    if (at) {
        CopyFields(m_nCustomID, at);
        m_bNodeFlag1 = at[4] != 0;
        m_bNodeFlag2 = at[5] != 0;
        m_bNodeFlag3 = at[6] != 0;
    } else {
        if (v >= 200) {
            if ((r = StreamRead(stream, m_nCustomID)).IsFailed()) return r;
        } else {
            // Versions below 200 have four bytes here that are not the custom ID. They are read to
            // stay in step and dropped, and the ID keeps its present value.
            int32_t unused = 0;
            if ((r = StreamRead(stream, unused)).IsFailed()) return r;
        }
        if ((r = StreamRead(stream, m_bNodeFlag1)).IsFailed()) return r;
        if ((r = StreamRead(stream, m_bNodeFlag2)).IsFailed()) return r;
        if (v >= 201 && (r = StreamRead(stream, m_bNodeFlag3)).IsFailed()) return r;
    }
    if (v >= 200) {
        // The children go to a list of their own first: the node's present
        // ones (none for a node a stream made) lose their parent properly.
        std::vector<CPointer<CSpatial>> entries;
        r = v >= 202 ? StreamReadLink(stream, link, entries) : StreamRead(stream, link, entries);
        if (r.IsFailed()) return r;
        // A stored list without entries leaves the node's present children in place.
        if (!entries.empty()) {
            ReleaseChildren();
            m_Children = std::move(entries);
        }
    } else {
        // Old documents listed empty entries too; only real children count.
        CStream::CMemberLink scratch(nullptr);
        uint32_t count = 0;
        r = internal::StreamReadIDs(stream, &scratch, 4, count);
        if (r.IsFailed()) return r;
        // The scratch link has already taken the ids off the stream, but without a real link there
        // is nowhere to queue them for the Link pass.
        if (!link) return ZT_E_INVALIDARG;
        // Counts the ids that are kept, to size the list to match. Stored ids 12, 0 and 7 queue 12
        // and 7 and give two slots.
        size_t queued = 0;
        for (ZTObjectID id : scratch.m_PendingIDs) {
            if (id == 0) continue;
            link->AddPendingID(id);
            ++queued;
        }
        ReleaseChildren();
        m_Children.resize(queued);
    }
    return r.IsFailed() ? r : ZT_OK;
}

Result CNode::Link(CStream& stream, CStream::CMemberLink* link, CProgress* progress)
{
    const Result r = CSpatial::Link(stream, link, progress);
    if (r.IsFailed()) return r;
    for (CPointer<CSpatial>& entry : m_Children) {
        // Takes one id per slot even when the entry ends up empty, so one bad child does not shift
        // the others.
        CSpatial* child = TakeTyped<CSpatial>(stream, link);
        // A document may name a child twice, under two nodes, or above its
        // own parent; the tree stays a tree and such entries stay empty.
        if (child && (child->m_pParent || WouldCycle(child))) child = nullptr;
        // A refused child leaves its slot empty and the slot is kept. If a node lists the same id
        // twice, the first slot gets the child; the second finds its parent set and stays null.
        entry = child;
        if (child) child->m_pParent = this;
    }
    return ZT_OK;
}

Result CNode::RegisterUniqueObject(CStream& stream, CProgress* progress) const
{
    Result r = CSpatial::RegisterUniqueObject(stream, progress);
    if (r != ZT_OK) return r;
    for (const CPointer<CSpatial>& child : m_Children) {
        if (!child) continue;
        r = child->RegisterUniqueObject(stream, progress);
        if (r.IsFailed()) return r;
    }
    return ZT_OK;
}

uint32_t CNode::GetDiskUsed() const
{
    // Each slot adds 8 bytes whether filled or not, as Save writes it: 3 entries make 19 + 24 = 43
    // bytes on top of the spatial level.
    return AddDiskUsed(CSpatial::GetDiskUsed(), kNodeLevelBytes + 8 * static_cast<uint64_t>(m_Children.size()));
}

bool CNode::IsLinkObjectRequired() const
{
    // Looks at the number of slots and not at their content, so a list of empty slots also answers
    // true.
    return !m_Children.empty() || m_pLinkObject || m_pBoundingMesh || CTirak::IsLinkObjectRequired();
}

void CNode::GetHeldObjects(std::vector<CBase*>& held) const
{
    CSpatial::GetHeldObjects(held);
    for (const CPointer<CSpatial>& child : m_Children) held.push_back(child.Get());
}

void CNode::DropHeldObject(size_t index)
{
    // The five fields of the base levels take indices 0 to 4, so child i has index 5 + i.
    if (index < 5) {
        CSpatial::DropHeldObject(index);
        return;
    }
    const size_t i = index - 5;
    if (i >= m_Children.size()) return;
    CSpatial* child = m_Children[i].Get();
    if (child && child->m_pParent == this) child->m_pParent = nullptr;
    // The slot is emptied but not erased, so the indices of the children after it stay valid for
    // further calls.
    m_Children[i].Reset();
}

// --- CAudioInstance ------------------------------------------------------------------

Result CAudioInstance::SaveVersion(CStream& stream) const { return StreamWriteVersion(stream, &g_CAudioInstanceRtti); }

const CVersion& CAudioInstance::Version(CStream& stream) const { return StoredVersion(stream, &g_CAudioInstanceRtti); }

Result CAudioInstance::Save(CStream& stream, CProgress* progress) const
{
    Result r = CSpatial::Save(stream, progress);
    if (r.IsFailed()) return r;
    if ((r = SaveVersion(stream)).IsFailed()) return r;
    // The array order is the stored order, with m_fParamB before m_fParamA. The pointer array in
    // Load must list the fields in the same sequence.
    const float values[] = {m_fStart, m_fHeadTrim, m_fTailTrim, m_fFadeIn, m_fFadeOut, m_fVolume, m_fParamB, m_fParamA};
    for (float value : values) {
        if ((r = StreamWrite(stream, value)).IsFailed()) return r;
    }
    if ((r = StreamWrite(stream, m_pAudioData)).IsFailed()) return r;
    r = StreamWrite(stream, m_nID);
    return r.IsFailed() ? r : ZT_OK;
}

Result CAudioInstance::Load(CStream& stream, CStream::CMemberLink* link, CProgress* progress)
{
    Result r = CSpatial::Load(stream, link, progress);
    if (r.IsFailed()) return r;
    CVersion version;
    if ((r = StreamReadVersion(&g_CAudioInstanceRtti, stream, link, version)).IsFailed()) return r;
    const int32_t v = version.GetValue();
    float* values[] = {&m_fStart,   &m_fHeadTrim, &m_fTailTrim, &m_fFadeIn,
                       &m_fFadeOut, &m_fVolume,   &m_fParamB,   &m_fParamA};
    // The current level whole at once: eight values, the sound, the id.
    if (v >= 202 && link) {
        // 44 bytes: eight floats up to offset 32, the sound's id up to 40, then the instance id.
        // If they are not at hand in one piece, the reads below fetch the same fields one by one.
        if (const uint8_t* at = stream.TakeAhead(8 * 4 + 8 + 4)) {
            for (size_t i = 0; i < 8; ++i) CopyFields(*values[i], at + 4 * i);
            QueueIDs(link, at + 32, 1);
            CopyFields(m_nID, at + 40);
            return ZT_OK;
        }
    }
    for (float* value : values) {
        if ((r = StreamRead(stream, *value)).IsFailed()) return r;
    }
    // The sound's reference exists in all versions; only its stored form changed at 202.
    r = v >= 202 ? StreamReadLink(stream, link) : StreamRead(stream, link);
    if (r.IsFailed()) return r;
    // Below 201 no id was stored, and m_nID keeps its present value.
    if (v >= 201 && (r = StreamRead(stream, m_nID)).IsFailed()) return r;
    return ZT_OK;
}

Result CAudioInstance::Link(CStream& stream, CStream::CMemberLink* link, CProgress* progress)
{
    const Result r = CSpatial::Link(stream, link, progress);
    if (r.IsFailed()) return r;
    // The sound's id was queued last, so it can be taken only after the base levels have taken
    // theirs.
    m_pAudioData = TakeTyped<CAudioData>(stream, link);
    return ZT_OK;
}

Result CAudioInstance::RegisterUniqueObject(CStream& stream, CProgress* progress) const
{
    Result r = CSpatial::RegisterUniqueObject(stream, progress);
    if (r != ZT_OK) return r;
    if (m_pAudioData && (r = m_pAudioData->RegisterUniqueObject(stream, progress)).IsFailed()) return r;
    return ZT_OK;
}

uint32_t CAudioInstance::GetDiskUsed() const { return AddDiskUsed(CSpatial::GetDiskUsed(), kInstanceLevelBytes); }

bool CAudioInstance::IsLinkObjectRequired() const
{
    // Names the spatial level's two fields itself and then asks CTirak, so a new reference in
    // CSpatial has to be added here and in CNode too.
    return m_pAudioData || m_pLinkObject || m_pBoundingMesh || CTirak::IsLinkObjectRequired();
}

void CAudioInstance::GetHeldObjects(std::vector<CBase*>& held) const
{
    CSpatial::GetHeldObjects(held);
    held.push_back(m_pAudioData.Get());
}

void CAudioInstance::DropHeldObject(size_t index)
{
    // The sound follows the five base fields as index 5.
    if (index < 5) {
        CSpatial::DropHeldObject(index);
    } else if (index == 5) {
        m_pAudioData.Reset();
    }
}

// --- CAudioData ----------------------------------------------------------------------

Result CAudioData::SaveVersion(CStream& stream) const { return StreamWriteVersion(stream, &g_CAudioDataRtti); }

const CVersion& CAudioData::Version(CStream& stream) const { return StoredVersion(stream, &g_CAudioDataRtti); }

Result CAudioData::Save(CStream& stream, CProgress* progress) const
{
    Result r = CTirak::Save(stream, progress);
    if (r.IsFailed()) return r;
    if ((r = SaveVersion(stream)).IsFailed()) return r;
    uint8_t format[16];
    EncodeFormat(m_Format, format);
    if ((r = stream.WriteBytes(format, sizeof format)).IsFailed()) return r;
    // An absent buffer or a negative length is stored as 0, so the length written always matches
    // the bytes that follow. GetDiskUsed applies the same rule and has to stay in step.
    const int32_t length = m_pData ? std::max(m_nLength, 0) : 0;
    if ((r = StreamWrite(stream, length)).IsFailed()) return r;
    if (length > 0 && (r = stream.WriteBytes(m_pData, static_cast<uint32_t>(length))).IsFailed()) return r;
    return ZT_OK;
}

Result CAudioData::Load(CStream& stream, CStream::CMemberLink* link, CProgress* progress)
{
    Result r = CTirak::Load(stream, link, progress);
    if (r.IsFailed()) return r;
    if ((r = StreamReadVersion(&g_CAudioDataRtti, stream, link)).IsFailed()) return r;
    uint8_t raw[16];
    if ((r = stream.ReadBytes(raw, sizeof raw)).IsFailed()) return r;
    const ZTPCMFormat format = DecodeFormat(raw);
    // A format that holds no whole sample, or plays at no rate, cannot be played
    // or timed; the document is inconsistent.
    if (format.nChannels == 0 || format.wBitsPerSample < 8 || format.nSamplesPerSec == 0) return ZT_E_WRONGKIND;
    int32_t length = 0;
    if ((r = StreamRead(stream, length)).IsFailed()) return r;
    // The sign is tested before the cast, since a negative length would turn into a huge unsigned
    // one.
    if (length < 0 || static_cast<uint64_t>(length) > stream.GetReadableBytes()) return ZT_E_WRONGKIND;
    unsigned char* bytes = nullptr;
    if (stream.GetReadableBytes() != CIByteStream::kUnknownRemaining) {
        // The bytes are known to be there: one buffer, one read.
        bytes = new (std::nothrow) unsigned char[static_cast<size_t>(length) + 1];
        if (!bytes) return ZT_E_OUTOFMEMORY;
        r = stream.ReadBytes(bytes, static_cast<uint32_t>(length));
        // The buffer is a plain pointer that nothing owns yet, so it has to be freed by hand on
        // this path.
        if (r.IsFailed()) {
            delete[] bytes;
            return r;
        }
    } else {
        // Nothing bounds the length: the bytes come in pieces, so memory
        // grows only with what really arrived.
        std::vector<unsigned char> pieces;
        uint64_t left = static_cast<uint64_t>(length);
        // If a length of 1 GiB is claimed but 100 KiB arrive, the first 64 KiB piece succeeds and
        // the second fails, with no more than 128 KiB asked for.
        while (left > 0) {
            const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(left, kDiscardPiece));
            const size_t had = pieces.size();
            pieces.resize(had + take);
            if ((r = stream.ReadBytes(pieces.data() + had, take)).IsFailed()) return r;
            left -= take;
        }
        bytes = new (std::nothrow) unsigned char[pieces.size() + 1];
        if (!bytes) return ZT_E_OUTOFMEMORY;
        if (!pieces.empty()) std::memcpy(bytes, pieces.data(), pieces.size());
    }
    // The old buffer goes only after the new one is complete, so a failed read leaves the former
    // bytes, length and format together as they were.
    delete[] m_pData;
    m_pData = bytes;
    m_nLength = length;
    m_Format = format;
    return ZT_OK;
}

uint32_t CAudioData::GetDiskUsed() const
{
    // Computed in 64 bits, so a long sound saturates in AddDiskUsed and does not wrap.
    const uint64_t length = m_pData ? static_cast<uint64_t>(std::max(m_nLength, 0)) : 0;
    return AddDiskUsed(CTirak::GetDiskUsed(), kAudioDataLevelBytes + length);
}

bool CAudioData::IsLinkObjectRequired() const { return CTirak::IsLinkObjectRequired(); }

Result CAudioData::Link(CStream& stream, CStream::CMemberLink* link, CProgress* progress)
{
    return CTirak::Link(stream, link, progress);
}

Result CAudioData::RegisterUniqueObject(CStream& stream, CProgress* progress) const
{
    return CTirak::RegisterUniqueObject(stream, progress);
}

}  // namespace ZT
