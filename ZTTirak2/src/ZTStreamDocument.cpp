// The object-stream document: header, thumbnail, extended information and
// the object frames, the class-factory registry, and the link phase that
// turns stored ids back into references.
//
// Documents come from outside, so every size read is checked against what
// the data can still hold, each object's levels are held to its chunk, and
// a load that fails shows nothing half-read.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "ZTAudioData.h"
#include "ZTAudioInstance.h"
#include "ZTBase.h"
#include "ZTBoneSkinControl.h"
#include "ZTBoundingMesh.h"
#include "ZTNode.h"
#include "ZTStream.h"

namespace ZT {

namespace {

// Both stream tags are 7 characters long, so ReadHeader can read kTagBytes once and compare the
// result with either.
constexpr char kTag[] = "_ZTQuon";
constexpr char kLegacyTag[] = "ZTTirak";
constexpr size_t kTagBytes = 7;
constexpr int32_t kWrittenMajor = 3;
constexpr int32_t kWrittenMinor = 0;

constexpr char kThumbnailTag[] = "_Thumbnail";
constexpr char kLegacyThumbnailTag[] = "_TirakThumbnail";
constexpr char kLegacyThumbnailClass[] = "CThumbnail";
constexpr char kExtendInfoTag[] = "_ExtendInfo";
constexpr char kRootTag[] = "_Root";
constexpr char kLegacyRootTag[] = "_TirakRoot";

// These sizes have to match what the writing methods put out, because Save reserves by them. A
// string takes 4 bytes of length plus its characters without the terminator, hence the - 1:
// kHeaderBytes is 7 + 8 = 15, kThumbnailTagBytes 4 + 10 = 14, kExtendInfoHeadBytes 4 + 11 + 4 = 19
// and kRootTagBytes 4 + 5 = 9.
constexpr uint64_t kHeaderBytes = kTagBytes + 8;
constexpr uint64_t kEmptyStringBytes = 4;
constexpr uint64_t kThumbnailTagBytes = 4 + sizeof kThumbnailTag - 1;
constexpr uint64_t kExtendInfoHeadBytes = 4 + sizeof kExtendInfoTag - 1 + 4;
constexpr uint64_t kRootTagBytes = 4 + sizeof kRootTag - 1;
// The least a frame can take: its class-name length and its chunk size.
constexpr uint64_t kLeastFrameBytes = 8;

// Reserve is given its sizes as uint32_t, so totals are summed in 64 bits and compared with this
// limit before they are narrowed.
constexpr uint64_t kMaxDocument = std::numeric_limits<uint32_t>::max();

struct CRegistry {
    std::mutex lock;
    std::map<std::string, ZTClassFactory> factories;
    // Moves on with every change, so a stream knows when what it looked up
    // may have changed; 0 is never a current generation.
    std::atomic<uint64_t> generation{1};
};

// Class names a stream remembers the factory of; a document naming more
// distinct classes looks the rest up each time.
constexpr size_t kFactoryCacheSize = 8;

// A function-local static is built on the first call, so a registration made during another file's
// static initialisation still finds a registry.
CRegistry& Registry()
{
    static CRegistry registry;
    return registry;
}

bool IsRootTag(const std::string& s)
{
    const std::string_view text(s);
    return text == std::string_view(kRootTag, sizeof kRootTag - 1)
           || text == std::string_view(kLegacyRootTag, sizeof kLegacyRootTag - 1);
}

}  // namespace

// --- Registry -----------------------------------------------------------------------

std::map<std::string, ZTClassFactory> GetClassFactoryRegistry()
{
    CRegistry& registry = Registry();
    std::lock_guard<std::mutex> hold(registry.lock);
    return registry.factories;
}

// Returns null for an unregistered name. The pointer is copied out and the lock released before
// the caller uses it, so a factory may itself call into the registry without locking the mutex
// twice.
ZTClassFactory FindClassFactory(const std::string& name)
{
    CRegistry& registry = Registry();
    std::lock_guard<std::mutex> hold(registry.lock);
    const auto found = registry.factories.find(name);
    return found == registry.factories.end() ? nullptr : found->second;
}

// A name registered again replaces its earlier factory. The generation moves inside the same
// locked section as the map, which is how streams learn that their m_FactoryCache is out of date.
Result RegisterClassFactory(const std::string& name, ZTClassFactory factory)
{
    if (name.empty() || !factory) return ZT_E_INVALIDARG;
    CRegistry& registry = Registry();
    try {
        std::lock_guard<std::mutex> hold(registry.lock);
        registry.factories[name] = factory;
        registry.generation.fetch_add(1, std::memory_order_release);
    } catch (const std::bad_alloc&) {
        return ZT_E_OUTOFMEMORY;
    }
    return ZT_OK;
}

// Until this has run, or the same classes were registered by other means, ReadObject finds no
// factory for them and fails or skips their frames.
void RegisterBuiltInClassFactories()
{
    RegisterClassFactory(g_CNodeRtti.GetName(), &CNode::Factory);
    RegisterClassFactory(g_CAudioInstanceRtti.GetName(), &CAudioInstance::Factory);
    RegisterClassFactory(g_CAudioDataRtti.GetName(), &CAudioData::Factory);
    RegisterClassFactory(g_CBoundingMeshRtti.GetName(), &CBoundingMesh::Factory);
    RegisterClassFactory(g_CBoneSkinControlRtti.GetName(), &CBoneSkinControl::Factory);
}

void DestroyClassFactoryRegistry()
{
    CRegistry& registry = Registry();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.factories.clear();
    registry.generation.fetch_add(1, std::memory_order_release);
}

// The generation is read before the lookup. If the registry changes in between, the entry is filed
// under the older number, and the next call clears the cache and looks again. A null result is
// remembered too, until the registry next changes.
ZTClassFactory CStream::FindFactory(const std::string& className)
{
    const uint64_t generation = Registry().generation.load(std::memory_order_acquire);
    if (generation != m_nFactoryGeneration) {
        m_FactoryCache.clear();
        m_nFactoryGeneration = generation;
    }
    for (const auto& entry : m_FactoryCache) {
        if (entry.first == className) return entry.second;
    }
    const ZTClassFactory factory = FindClassFactory(className);
    if (m_FactoryCache.size() < kFactoryCacheSize) m_FactoryCache.emplace_back(className, factory);
    return factory;
}

// --- Roots and extended information --------------------------------------------------

CBase* CStream::GetRoot(uint32_t index) const noexcept
{
    return index < m_Roots.size() ? m_Roots[index].Get() : nullptr;
}

bool CStream::IsRoot(const CBase* object) const noexcept
{
    if (!object) return false;
    return std::any_of(m_Roots.begin(), m_Roots.end(), [&](const CPointer<CBase>& r) { return r.Get() == object; });
}

Result CStream::AddRoot(CBase* object)
{
    if (!object) return ZT_E_INVALIDARG;
    if (IsRoot(object)) return ZT_NOTHING_DONE;
    m_Roots.emplace_back(object);
    return ZT_OK;
}

// Replaces an existing entry and never extends the list. An object that is already a root, at this
// index or another, changes nothing, which keeps the roots distinct.
Result CStream::SetRoot(uint32_t index, CBase* object)
{
    if (!object || index >= m_Roots.size()) return ZT_E_INVALIDARG;
    if (IsRoot(object)) return ZT_NOTHING_DONE;
    m_Roots[index] = object;
    return ZT_OK;
}

// AddRoot and SetRoot keep the roots distinct, so the search can stop at the first match.
Result CStream::RemoveRoot(const CBase* object)
{
    if (!object) return ZT_E_INVALIDARG;
    for (auto it = m_Roots.begin(); it != m_Roots.end(); ++it) {
        if (it->Get() == object) {
            m_Roots.erase(it);
            return ZT_OK;
        }
    }
    return ZT_NOTHING_DONE;
}

CBase* CStream::GetExtendInfo(uint32_t index) const noexcept
{
    return index < m_ExtendInfo.size() ? m_ExtendInfo[index].Get() : nullptr;
}

Result CStream::AddExtendInfo(CBase* object)
{
    if (!object) return ZT_E_INVALIDARG;
    m_ExtendInfo.emplace_back(object);
    return ZT_OK;
}

// AddExtendInfo accepts the same object twice, and one call here takes out just the first entry of
// it.
bool CStream::RemoveExtendInfo(const CBase* object)
{
    for (auto it = m_ExtendInfo.begin(); it != m_ExtendInfo.end(); ++it) {
        if (it->Get() == object) {
            m_ExtendInfo.erase(it);
            return true;
        }
    }
    return false;
}

// --- Loading ------------------------------------------------------------------------

Result CStream::Load(CIByteStream* stream, uint32_t parts, uint32_t skipUnknown, CProgress* progress)
{
    // The old roots and tables go before the arguments are checked, so even a refused call leaves
    // no roots of an earlier load behind. The thumbnail and extended information stay until
    // LoadParts replaces them.
    SetByteStream(stream, progress);
    m_Roots.clear();
    ClearTables();
    if (parts != 0 && !stream) return ZT_E_INVALIDARG;
    Result r = ZT_E_OUTOFMEMORY;
    try {
        r = LoadParts(parts, skipUnknown);
    } catch (...) {
        // Whatever is thrown while loading, such as by a container that cannot grow, becomes an
        // ordinary failure here, so the cleanup below runs for it as well.
        r = ZT_E_OUTOFMEMORY;
    }
    if (r.IsFailed()) {
        ClearTables();
        m_Roots.clear();
    }
    DropFrameAhead();
    return r;
}

Result CStream::LoadParts(uint32_t parts, uint32_t skipUnknown)
{
    // Each part goes to a holder of its own and reaches the stream only
    // once the whole load has succeeded.
    Result result = ZT_NOTHING_DONE;
    // The parts are read in the order SaveParts writes them. A part that is not asked for is not
    // skipped in the data either, so the byte stream must already stand at the first one
    // requested. Without kPartHeader the layout follows the m_nVersion the stream object already
    // has.
    if (parts & kPartHeader) {
        result = ReadHeader();
        if (result.IsFailed()) return result;
    }
    CPointer<CBase> thumbnail;
    bool haveThumbnail = false;
    if (parts & kPartThumbnail) {
        result = ReadThumbnail((skipUnknown & kPartThumbnail) != 0, thumbnail);
        if (result.IsFailed()) return result;
        // ZT_NOTHING_DONE means the document stores no thumbnail; the one the stream already has
        // is then kept.
        haveThumbnail = result == ZT_OK;
    }
    std::vector<CPointer<CBase>> info;
    bool haveInfo = false;
    if ((parts & kPartExtendInfo) && m_nVersion >= 200) {
        result = ReadExtendInfo((skipUnknown & kPartExtendInfo) != 0, info);
        if (result.IsFailed()) return result;
        haveInfo = result == ZT_OK;
    }
    std::vector<CPointer<CBase>> roots;
    if (parts & kPartObjects) {
        result = ReadRoots((skipUnknown & kPartObjects) != 0, roots);
        if (result.IsFailed()) return result;
    }
    if (haveThumbnail) m_pThumbnail = thumbnail;
    if (haveInfo) m_ExtendInfo = std::move(info);
    m_Roots = std::move(roots);
    return result;
}

// Accepts two layouts: the current tag followed by two integers, or the older tag followed by 14
// bytes with the version as text at offset 9. Both end as major * 100 + minor, so the text "1.20"
// becomes 120, and the 3 and 0 written by WriteHeaderBytes become 300. m_nVersion changes only
// after the checks have passed.
Result CStream::ReadHeader()
{
    ClearFrameLimit();
    char tag[kTagBytes + 1] = {};
    Result r = ReadBytes(tag, kTagBytes);
    if (r.IsFailed()) return r;
    int32_t major = 0;
    int32_t minor = 0;
    if (std::memcmp(tag, kTag, kTagBytes) == 0) {
        if ((r = StreamRead(*this, major)).IsFailed()) return r;
        if ((r = StreamRead(*this, minor)).IsFailed()) return r;
    } else if (std::memcmp(tag, kLegacyTag, kTagBytes) == 0) {
        uint8_t rest[14];
        if ((r = ReadBytes(rest, sizeof rest)).IsFailed()) return r;
        // The version text is five bytes with no terminator of its own.
        char text[6] = {};
        std::memcpy(text, rest + 9, 5);
        int parsedMajor = 0;
        int parsedMinor = 0;
        if (std::sscanf(text, "%1d.%2d", &parsedMajor, &parsedMinor) != 2) return ZT_E_WRONGKIND;
        major = parsedMajor;
        minor = parsedMinor;
    } else {
        return ZT_E_WRONGKIND;
    }
    // A minor above 99 would run into the next major: 1.100 would come out as 200 and select the
    // chunked layout.
    if (major < 0 || minor < 0 || minor > 99) return ZT_E_WRONGKIND;
    // Worked out in 64 bits, since a stored major near the int32_t limit would overflow when
    // multiplied by 100.
    const int64_t version = static_cast<int64_t>(major) * 100 + minor;
    if (version > kCurrentVersion) return ZT_E_VERSION;
    m_nVersion = static_cast<int32_t>(version);
    return ZT_OK;
}

// Reads one object under its tag. Both tables are emptied on entry and again at the end, so
// entries filed by stored id do not mix with those of the parts read afterwards.
Result CStream::ReadThumbnail(bool allowSkip, CPointer<CBase>& thumbnail)
{
    m_LoadedObjects.clear();
    m_DuplicateObjects.clear();
    std::string tag;
    Result r = StreamRead(*this, tag);
    if (r.IsFailed()) return r;
    // The older layout must carry its tag and names no class, so the class is fixed here. It has
    // no chunk size either, so there is nothing to skip by and allowSkip is not passed on.
    if (m_nVersion < 200) {
        if (tag != kLegacyThumbnailTag) return ZT_E_WRONGKIND;
        r = ReadObject(thumbnail, kLegacyThumbnailClass, false);
    } else {
        // WriteThumbnailBytes puts an empty string in this place when there is no thumbnail.
        if (tag.empty()) return ZT_NOTHING_DONE;
        if (tag != kThumbnailTag) return ZT_E_WRONGKIND;
        std::string className;
        if ((r = StreamRead(*this, className)).IsFailed()) return r;
        r = ReadObject(thumbnail, className, allowSkip);
    }
    m_LoadedObjects.clear();
    m_DuplicateObjects.clear();
    return r;
}

Result CStream::ReadExtendInfo(bool allowSkip, std::vector<CPointer<CBase>>& info)
{
    m_LoadedObjects.clear();
    m_DuplicateObjects.clear();
    std::string tag;
    Result r = StreamRead(*this, tag);
    if (r.IsFailed()) return r;
    if (tag.empty()) return ZT_NOTHING_DONE;
    if (tag != kExtendInfoTag) return ZT_E_WRONGKIND;
    int32_t count = 0;
    // An empty list is written as an empty string in place of the tag, so after a tag a count of
    // zero or less is malformed.
    if (StreamRead(*this, count).IsFailed() || count <= 0) return ZT_E_WRONGKIND;
    // Refuses a count the remaining data cannot hold before any entry is read: 1000 entries need
    // at least 8000 bytes.
    if (static_cast<uint64_t>(count) * kLeastFrameBytes > GetReadableBytes()) return ZT_E_WRONGKIND;
    // Entries are appended as they arrive, never sized ahead by the count.
    for (int32_t i = 0; i < count; ++i) {
        std::string className;
        if ((r = StreamRead(*this, className)).IsFailed()) return r;
        CPointer<CBase> object;
        if ((r = ReadObject(object, className, allowSkip)).IsFailed()) return r;
        // An entry of an unknown class that was skipped leaves object null and is not stored.
        if (object) info.push_back(object);
    }
    m_LoadedObjects.clear();
    m_DuplicateObjects.clear();
    return r;
}

// Reads frames until the byte stream ends, so the objects have to be the last part. Each frame is
// a class name and its object, with a root tag in front when the object is a root. Objects without
// the tag are not returned; after the tables are cleared they are reachable only through the
// references that linking made.
Result CStream::ReadRoots(bool allowSkip, std::vector<CPointer<CBase>>& roots)
{
    ClearTables();
    Result r = ZT_OK;
    while (!m_pByteStream->IsEnd()) {
        std::string s;
        // The string is either a root tag or already the class name; after a tag, the name is read
        // into the same variable.
        if ((r = StreamRead(*this, s)).IsFailed()) return r;
        const bool isRoot = IsRootTag(s);
        if (isRoot && (r = StreamRead(*this, s)).IsFailed()) return r;
        CPointer<CBase> object;
        if ((r = ReadObject(object, s, allowSkip)).IsFailed()) return r;
        if (isRoot && object
            && std::none_of(roots.begin(), roots.end(), [&](const CPointer<CBase>& p) { return p == object; })) {
            roots.push_back(object);
        }
    }
    r = LinkObjects(m_LoadedObjects);
    // Runs even when linking failed: the objects linked so far may already refer to each other in
    // a ring, which reference counts alone would never free. A result of true means the chains are
    // too deep to be released by recursion.
    if (BreakCycles()) {
        ReleaseLoadedFlat();
        return ZT_E_WRONGKIND;
    }
    // Comes after BreakCycles, which gathers m_UnheldHolders, and before the tables are cleared,
    // while the loaded objects are still filed there.
    DropUnheldReferences(roots);
    m_LoadedObjects.clear();
    m_DuplicateObjects.clear();
    return r.IsFailed() ? r : ZT_OK;
}

// Reads what follows a class name: from version 200 on a chunk size, then the object's own data.
// The size bounds what Load may read and lets an unknown class or an unread tail be passed over. A
// skipped frame returns without touching destination, so callers have to test it for null.
Result CStream::ReadObject(CPointer<CBase>& destination, const std::string& className, bool allowSkip)
{
    // The size field belongs to no frame, so a limit left behind by an earlier failed read must
    // not apply to it.
    ClearFrameLimit();
    bool chunked = false;
    uint32_t chunk = 0;
    if (m_nVersion >= 200) {
        int32_t stored = 0;
        const Result r = StreamRead(*this, stored);
        if (r.IsFailed()) return r;
        if (stored < 0 || static_cast<uint64_t>(stored) > GetReadableBytes()) return ZT_E_WRONGKIND;
        chunk = static_cast<uint32_t>(stored);
        chunked = true;
    }
    const ZTClassFactory factory = FindFactory(className);
    if (!factory) {
        // Skipping needs a size. Documents before version 200 leave chunk at 0, so an unknown
        // class there fails even with allowSkip.
        if (allowSkip && chunk != 0) return m_pByteStream->Skip(chunk);
        return ZT_E_NOFACTORY;
    }
    CPointer<CBase> object;
    Result r = factory(object);
    if (r.IsFailed()) return r;
    if (!object) return ZT_E_OUTOFMEMORY;
    // The range of runtime ids made by the load is what BreakCycles later passes to CWalkHeights,
    // which can then index heights by id.
    m_nMadeFirst = std::min(m_nMadeFirst, object->GetObjectID());
    m_nMadeLast = std::max(m_nMadeLast, object->GetObjectID());
    CMemberLink* link = new (std::nothrow) CMemberLink(object.Get());
    if (!link) return ZT_E_OUTOFMEMORY;
    // Keeps the link alive for the whole of Load, whether or not anything else comes to refer to
    // it.
    const CPointer<CMemberLink> hold(link);
    if (chunked) {
        SetFrameLimit(chunk);
        if ((r = ReadFrameAhead(chunk)).IsFailed()) return r;
    }
    // This flag, and left after the load, are taken before the two calls below reset what they
    // come from. If Load used 80 bytes of a 100-byte chunk, left is 20, and skipping those puts
    // the stream at the next frame.
    const bool ahead = m_bFrameAhead;
    r = object->Load(*this, link, m_pProgress);
    const uint64_t left = GetFrameLeft();
    ClearFrameLimit();
    DropFrameAhead();
    if (r.IsFailed()) return r;
    // What a newer level of the class added is passed over (a frame read
    // ahead is already past).
    if (chunked && !ahead && left > 0) {
        if ((r = m_pByteStream->Skip(static_cast<uint32_t>(left))).IsFailed()) return r;
    }
    destination = object;
    return ZT_OK;
}

Result CStream::LinkObjects(LoadTable& table)
{
    // Linking only looks the loaded table up, never changes it.
    BuildFindIndex();
    m_bFindIndex = true;
    Result r = ZT_OK;
    // The table walks the stored ids in ascending order.
    for (auto& entry : table) {
        CMemberLink* link = entry.second.Get();
        // Links already done are passed over, so a second run over the same table, or over entries
        // from SetLoadedObjects, does not link an object twice.
        if (!link || link->m_bLinked || !link->GetObject()) continue;
        r = link->GetObject()->Link(*this, link, nullptr);
        if (r.IsFailed()) break;
        link->m_bLinked = true;
    }
    // The index describes the table as it is now, so it is given up before anything can change the
    // table again.
    m_bFindIndex = false;
    m_FindIndex.clear();
    m_FindRun.clear();
    return r.IsFailed() ? r : ZT_OK;
}

namespace {

// The heights of the objects a walk has met, by address: open addressing in
// one block, as a walk over a whole document meets every object once. A
// slot is named by its index, valid until the table next grows.
class CHeightTable {
public:
    explicit CHeightTable(size_t objects)
    {
        // A power of two lets a mask stand in for a modulo, and at least twice as many slots as
        // expected objects keeps the probes short: 10 objects give 32 slots.
        size_t slots = 16;
        while (slots < 2 * objects) slots *= 2;
        m_Slots.assign(slots, {nullptr, 0});
    }
    // The object's slot; a free one (null object) when it has not been met.
    size_t Find(const CBase* object) const noexcept
    {
        // The probe below is sure to end, because Claim keeps at least half of the slots free.
        const size_t mask = m_Slots.size() - 1;
        size_t at = Hash(object) & mask;
        while (m_Slots[at].first && m_Slots[at].first != object) at = (at + 1) & mask;
        return at;
    }
    std::pair<const CBase*, size_t>& At(size_t at) noexcept { return m_Slots[at]; }
    const std::pair<const CBase*, size_t>& At(size_t at) const noexcept { return m_Slots[at]; }
    // Files an object not met before in its free slot `at` (from Find).
    void Claim(size_t at, const CBase* object, size_t height)
    {
        m_Slots[at] = {object, height};
        // With 16 slots the ninth object gives 18 > 16 and doubles the block. Slot indexes from
        // earlier Find calls are void after that.
        if (++m_nUsed * 2 > m_Slots.size()) Grow();
    }

private:
    static size_t Hash(const CBase* object) noexcept
    {
        // The low bits of the product depend only on the low bits of the address, which alignment
        // makes alike for many objects, so the shift brings higher bits down to where the mask
        // reads them.
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(object) * 0x9E3779B97F4A7C15ull) >> 20);
    }
    void Grow()
    {
        // The larger empty block is built first and swapped in, after which old holds the entries.
        // They are placed anew because the mask, and with it the slot where a probe starts, has
        // changed.
        std::vector<std::pair<const CBase*, size_t>> old(m_Slots.size() * 2, {nullptr, 0});
        old.swap(m_Slots);
        const size_t mask = m_Slots.size() - 1;
        for (const auto& entry : old) {
            if (!entry.first) continue;
            size_t at = Hash(entry.first) & mask;
            while (m_Slots[at].first) at = (at + 1) & mask;
            m_Slots[at] = entry;
        }
    }
    std::vector<std::pair<const CBase*, size_t>> m_Slots;
    size_t m_nUsed = 0;
};

// The heights a walk notes, by object. The objects of one load were made
// one after another, so their runtime ids mostly form a short run: a block
// indexed by id holds them with no hashing. Objects outside the run, or all
// of them when the run is too sparse (other threads made many objects
// meanwhile), go to the table by address.
class CWalkHeights {
public:
    // Has to differ from height 0, which BreakCycles uses for an object still on the path.
    static constexpr size_t kUnmet = std::numeric_limits<size_t>::max();

    CWalkHeights(ZTObjectID first, ZTObjectID last, size_t objects)
        : m_Spill(IsShortIdRun(first, last, objects) ? 0 : objects)
    {
        if (IsShortIdRun(first, last, objects)) {
            m_nFirst = first;
            // One entry for each id, both ends included: ids 100 to 104 give 5 entries. When the
            // run is refused, m_Dense stays empty and the lookups fall through to m_Spill.
            m_Dense.assign(static_cast<size_t>(last - first) + 1, kUnmet);
        }
    }
    // The object's height, or kUnmet when the walk has not met it.
    size_t Get(const CBase* object) const noexcept
    {
        // An id below m_nFirst wraps around to a huge unsigned number, so this one comparison
        // turns away ids on both sides of the run.
        const uint64_t at = object->GetObjectID() - m_nFirst;
        if (at < m_Dense.size()) return m_Dense[at];
        const auto& slot = m_Spill.At(m_Spill.Find(object));
        return slot.first ? slot.second : kUnmet;
    }
    void Set(const CBase* object, size_t height)
    {
        const uint64_t at = object->GetObjectID() - m_nFirst;
        if (at < m_Dense.size()) {
            m_Dense[at] = height;
            return;
        }
        const size_t slot = m_Spill.Find(object);
        if (m_Spill.At(slot).first) {
            m_Spill.At(slot).second = height;
        } else {
            m_Spill.Claim(slot, object, height);
        }
    }

private:
    ZTObjectID m_nFirst = 0;
    std::vector<size_t> m_Dense;
    CHeightTable m_Spill;
};

}  // namespace

// If A holds B and C, and B holds C, then C finishes with height 1, B with 2 and A with 3; a
// reference from C back to A would be dropped. Returns true when the tallest height exceeds
// kMaxLoadDepth, in which case the callers go to ReleaseLoadedFlat instead of letting the objects
// go by ordinary release.
bool CStream::BreakCycles()
{
    // One depth-first walk with a stack of its own (a document can nest
    // deeper than the thread's stack would allow): a reference to an object
    // still on the path closes a cycle and is dropped. Each finished object
    // notes its height, the longest chain of references below it and
    // itself, which is what a release of it recurses through. A frame keeps
    // the height its references reached so far: each reference adds its
    // object's height once that is known (at once for an object finished
    // before, when it finishes for one entered from here; one on the path
    // adds nothing). The held objects of the whole path share one vector,
    // each frame its own span.
    constexpr size_t kOnPath = 0;
    // begin and end bound the object's span in held, next is the index of the reference to look at
    // next, and height starts at 1 for the object itself.
    struct Frame {
        CBase* object;
        size_t begin;
        size_t end;
        size_t next;
        size_t height;
    };
    CWalkHeights heights(m_nMadeFirst, m_nMadeLast, m_LoadedObjects.size() + m_DuplicateObjects.size());
    std::vector<Frame> path;
    std::vector<CBase*> held;
    size_t tallest = 0;
    m_UnheldHolders.clear();
    const auto enter = [&](CBase* object) {
        heights.Set(object, kOnPath);
        if (object->HasUnheldReferences()) m_UnheldHolders.push_back(object);
        const size_t begin = held.size();
        object->GetHeldObjects(held);
        path.push_back(Frame{object, begin, held.size(), begin, 1});
    };
    const auto walkFrom = [&](CBase* start) {
        if (!start || heights.Get(start) != CWalkHeights::kUnmet) return;
        enter(start);
        while (!path.empty()) {
            Frame& top = path.back();
            if (top.next == top.end) {
                const size_t height = top.height;
                heights.Set(top.object, height);
                tallest = std::max(tallest, height);
                // The finished object's span is the last one in held, so cutting back to its begin
                // leaves the spans of the frames below it whole.
                held.resize(top.begin);
                path.pop_back();
                if (!path.empty()) path.back().height = std::max(path.back().height, height + 1);
                continue;
            }
            // Moved on before a child is entered, so the walk continues with the following
            // reference when it comes back to this frame.
            const size_t index = top.next++;
            CBase* object = held[index];
            if (!object) continue;
            const size_t found = heights.Get(object);
            if (found == CWalkHeights::kUnmet) {
                // This pushes onto path and may move its frames, so top must not be used after it.
                enter(object);
            } else if (found == kOnPath) {
                // The object wants the position in its own list: with begin 4 and index 6 that is
                // 2. The span was filled once on entry, so dropping one reference must not
                // renumber the later ones.
                top.object->DropHeldObject(index - top.begin);
            } else {
                top.height = std::max(top.height, found + 1);
            }
        }
    };
    for (auto& entry : m_LoadedObjects) {
        if (entry.second) walkFrom(entry.second->GetObject());
    }
    // LinkAll links the duplicates as well, so they can be part of a cycle or a deep chain like
    // the others.
    for (auto& entry : m_DuplicateObjects) {
        if (entry.second) walkFrom(entry.second->GetObject());
    }
    return tallest > kMaxLoadDepth;
}

// Takes apart chains too deep for ordinary release, where freeing one object frees the next from
// inside it. First a reference to everything reachable is gathered in all, then each object drops
// what it holds. While all keeps them alive no drop destroys a gathered object, and by the time
// all goes they no longer hold each other, so even a chain of 100000 is freed without nesting.
void CStream::ReleaseLoadedFlat()
{
    std::vector<CPointer<CBase>> all;
    std::unordered_set<const CBase*> seen;
    const auto add = [&](CBase* object) {
        if (object && seen.insert(object).second) all.emplace_back(object);
    };
    for (auto& entry : m_LoadedObjects) add(entry.second ? entry.second->GetObject() : nullptr);
    for (auto& entry : m_DuplicateObjects) add(entry.second ? entry.second->GetObject() : nullptr);
    std::vector<CBase*> held;
    // Walked by index, because add appends to all during the loop and would invalidate iterators.
    // The appended objects get their turn too, which is how the search reaches everything below
    // the tables.
    for (size_t i = 0; i < all.size(); ++i) {
        held.clear();
        all[i]->GetHeldObjects(held);
        for (CBase* object : held) add(object);
    }
    for (CPointer<CBase>& object : all) {
        held.clear();
        object->GetHeldObjects(held);
        for (size_t index = 0; index < held.size(); ++index) object->DropHeldObject(index);
    }
    m_LoadedObjects.clear();
    m_DuplicateObjects.clear();
}

// Reads a single frame without linking it; LinkAll does that after the last call. The tables are
// not emptied here, so several calls can build up one set of objects. A root tag is read past but
// not recorded. The caller's object is set only on success, and to null when the class was
// skipped.
Result CStream::ReadOneObject(CIByteStream* stream, CProgress* progress, CPointer<CBase>& object, bool allowSkip)
{
    if (!stream) return ZT_E_INVALIDARG;
    SetByteStream(stream, progress);
    try {
        std::string s;
        Result r = StreamRead(*this, s);
        if (r.IsFailed()) return r;
        if (IsRootTag(s) && (r = StreamRead(*this, s)).IsFailed()) return r;
        CPointer<CBase> read;
        if ((r = ReadObject(read, s, allowSkip)).IsFailed()) return r;
        object = read;
        return ZT_OK;
    } catch (...) {
        ClearFrameLimit();
        DropFrameAhead();
        return ZT_E_OUTOFMEMORY;
    }
}

Result CStream::MergeDuplicates()
{
    // Keeps what the targets gave up alive until the loop is done, so that no assignment destroys
    // an object a later one still works with.
    std::vector<CPointer<CBase>> released;
    for (auto& entry : m_DuplicateObjects) {
        CMemberLink* link = entry.second.Get();
        if (!link || !link->GetObject()) continue;
        CBase* target = FindObject(entry.first);
        const Result r = link->GetObject()->AssignTo(target, released, nullptr);
        if (r.IsFailed()) return r;
        link->m_bLinked = true;
    }
    return ZT_OK;
}

Result CStream::LinkAll()
{
    try {
        Result r = LinkObjects(m_LoadedObjects);
        // The duplicates are linked before they are merged, so that AssignTo hands over references
        // that have been resolved.
        if (r.IsSucceeded()) r = LinkObjects(m_DuplicateObjects);
        if (BreakCycles()) {
            ReleaseLoadedFlat();
            return ZT_E_WRONGKIND;
        }
        if (r.IsSucceeded()) r = MergeDuplicates();
        m_DuplicateObjects.clear();
        return r.IsFailed() ? r : ZT_OK;
    } catch (...) {
        return ZT_E_OUTOFMEMORY;
    }
}

void CStream::GetLoadedObjects(LoadTable& table) const
{
    table.clear();
    for (const auto& entry : m_LoadedObjects) {
        // The copy is a new link to the same object, marked as linked so that LinkObjects leaves
        // it alone.
        CMemberLink* copy = new CMemberLink(entry.second ? entry.second->GetObject() : nullptr);
        copy->m_bLinked = true;
        table[entry.first] = copy;
    }
}

void CStream::SetLoadedObjects(const LoadTable& table)
{
    m_LoadedObjects.clear();
    for (const auto& entry : table) {
        CMemberLink* copy = new CMemberLink(entry.second ? entry.second->GetObject() : nullptr);
        copy->m_bLinked = true;
        m_LoadedObjects[entry.first] = copy;
    }
}

bool CStream::RemoveLoadedObject(ZTObjectID storedID) { return m_LoadedObjects.erase(storedID) != 0; }

// --- Saving -------------------------------------------------------------------------

uint64_t CStream::GetThumbnailSize() const
{
    if (!m_pThumbnail) return kEmptyStringBytes;
    return kThumbnailTagBytes + m_pThumbnail->GetDiskUsed();
}

// Returns the size of the section and raises largest to its biggest piece, or leaves largest alone
// when there is nothing to store. Two objects of 100 and 50 bytes give 19 + 150 = 169 and a
// largest of at least 100.
uint64_t CStream::GetExtendInfoSize(uint64_t& largest) const
{
    uint64_t total = kExtendInfoHeadBytes;
    bool any = false;
    for (const CPointer<CBase>& object : m_ExtendInfo) {
        if (!object) continue;
        any = true;
        const uint64_t size = object->GetDiskUsed();
        total += size;
        largest = std::max(largest, size);
    }
    if (!any) return kEmptyStringBytes;
    largest = std::max(largest, kExtendInfoHeadBytes);
    return total;
}

// Lets each root register itself, then sizes m_SaveList, the same list WriteObjectBytes writes: an
// object's own size, plus 9 bytes for the tag if it is a root. total and largest come in with the
// earlier parts already counted and are only raised.
Result CStream::PrepareObjects(uint64_t& total, uint64_t& largest)
{
    for (const CPointer<CBase>& root : m_Roots) {
        if (!root) continue;
        const Result r = root->RegisterUniqueObject(*this, nullptr);
        if (r.IsFailed()) return r;
    }
    if (!m_Roots.empty()) largest = std::max(largest, kRootTagBytes);
    for (const CBase* object : m_SaveList) {
        if (IsRoot(object)) total += kRootTagBytes;
        const uint64_t size = object->GetDiskUsed();
        total += size;
        largest = std::max(largest, size);
    }
    return ZT_OK;
}

Result CStream::Save(CIByteStream* stream, CProgress* progress)
{
    if (!stream) return ZT_E_INVALIDARG;
    SetByteStream(stream, progress);
    // While this is set ReserveAlone does nothing, so the one reservation SaveParts makes for the
    // whole document stands.
    m_bSizesKnown = true;
    Result r = ZT_E_OUTOFMEMORY;
    try {
        r = SaveParts();
    } catch (...) {
        r = ZT_E_OUTOFMEMORY;
    }
    m_bSizesKnown = false;
    // SaveParts ends the gathering on its normal path; this second call covers an exception that
    // left it halfway.
    EndWriteGathering();
    return r;
}

Result CStream::SaveParts()
{
    ClearTables();
    uint64_t largest = kHeaderBytes;
    const uint64_t thumbnail = GetThumbnailSize();
    largest = std::max(largest, thumbnail);
    uint64_t total = kHeaderBytes + thumbnail + GetExtendInfoSize(largest);
    Result r = PrepareObjects(total, largest);
    if (r.IsFailed()) return r;
    // Checked before the casts below, which would otherwise cut an oversized total down to its low
    // 32 bits.
    if (total > kMaxDocument) return ZT_E_INVALIDARG;
    r = m_pByteStream->Reserve(static_cast<uint32_t>(total), static_cast<uint32_t>(largest));
    if (r.IsFailed()) return r;
    BeginWriteGathering();
    // This is the order LoadParts reads in. The first failure stops the chain, and the flush is
    // made only when all four parts succeeded.
    if ((r = WriteHeaderBytes()).IsSucceeded() && (r = WriteThumbnailBytes()).IsSucceeded()
        && (r = WriteExtendInfoBytes()).IsSucceeded() && (r = WriteObjectBytes()).IsSucceeded()) {
        r = FlushWrites();
    }
    EndWriteGathering();
    return r;
}

Result CStream::GetTotalSize(uint32_t& total)
{
    try {
        uint64_t largest = kHeaderBytes;
        const uint64_t thumbnail = GetThumbnailSize();
        uint64_t sum = kHeaderBytes + thumbnail + GetExtendInfoSize(largest);
        // The size Save would write, and Save starts from an empty table.
        ClearTables();
        const Result r = PrepareObjects(sum, largest);
        if (r.IsFailed()) return r;
        if (sum > kMaxDocument) return ZT_E_INVALIDARG;
        total = static_cast<uint32_t>(sum);
        return ZT_OK;
    } catch (...) {
        return ZT_E_OUTOFMEMORY;
    }
}

// Fills m_SaveList for WriteObjects, which writes the list as it stands and does not register the
// roots itself.
Result CStream::AddToSaveList(const CBase* object)
{
    if (!object) return ZT_E_INVALIDARG;
    try {
        const Result r = object->RegisterUniqueObject(*this, nullptr);
        return r.IsFailed() ? r : ZT_OK;
    } catch (...) {
        return ZT_E_OUTOFMEMORY;
    }
}

// Used by the methods that write one part on its own and so have to reserve for it themselves.
// During Save the space for the whole document has already been reserved.
Result CStream::ReserveAlone(uint64_t total, uint64_t largest)
{
    if (m_bSizesKnown) return ZT_OK;
    if (total > kMaxDocument) return ZT_E_INVALIDARG;
    return m_pByteStream->Reserve(static_cast<uint32_t>(total), static_cast<uint32_t>(largest));
}

Result CStream::WriteHeaderBytes()
{
    Result r = WriteBytes(kTag, kTagBytes);
    if (r.IsFailed()) return r;
    if ((r = StreamWrite(*this, kWrittenMajor)).IsFailed()) return r;
    return StreamWrite(*this, kWrittenMinor);
}

Result CStream::WriteThumbnailBytes()
{
    if (!m_pThumbnail) return StreamWrite(*this, "");
    const Result r = StreamWrite(*this, kThumbnailTag);
    if (r.IsFailed()) return r;
    return m_pThumbnail->Save(*this, m_pProgress);
}

Result CStream::WriteExtendInfoBytes()
{
    // Empty entries are passed over, so the count says what follows.
    const int32_t count = static_cast<int32_t>(
        std::count_if(m_ExtendInfo.begin(), m_ExtendInfo.end(), [](const CPointer<CBase>& p) { return bool(p); }));
    if (count == 0) return StreamWrite(*this, "");
    Result r = StreamWrite(*this, kExtendInfoTag);
    if (r.IsFailed()) return r;
    if ((r = StreamWrite(*this, count)).IsFailed()) return r;
    for (const CPointer<CBase>& object : m_ExtendInfo) {
        if (object && (r = object->Save(*this, m_pProgress)).IsFailed()) return r;
    }
    return ZT_OK;
}

Result CStream::WriteObjectBytes()
{
    // IsRoot searches the whole root list on each call; a hash set keeps the cost of a long save
    // list with many roots from growing with the product of the two.
    std::unordered_set<const CBase*> roots;
    for (const CPointer<CBase>& root : m_Roots) roots.insert(root.Get());
    for (const CBase* object : m_SaveList) {
        Result r = ZT_OK;
        if (roots.count(object) && (r = StreamWrite(*this, kRootTag)).IsFailed()) return r;
        if ((r = object->Save(*this, m_pProgress)).IsFailed()) return r;
    }
    // The list is used up by a complete write, so a further WriteObjects has nothing to write
    // until it is filled again. After a failure it is left as it was.
    m_SaveList.clear();
    return ZT_OK;
}

Result CStream::WriteHeader(CIByteStream* stream, CProgress* progress)
{
    if (!stream) return ZT_E_INVALIDARG;
    SetByteStream(stream, progress);
    const Result r = ReserveAlone(kHeaderBytes, kHeaderBytes);
    return r.IsFailed() ? r : WriteHeaderBytes();
}

Result CStream::WriteThumbnail(CIByteStream* stream, CProgress* progress)
{
    if (!stream) return ZT_E_INVALIDARG;
    SetByteStream(stream, progress);
    const uint64_t size = GetThumbnailSize();
    const Result r = ReserveAlone(size, size);
    return r.IsFailed() ? r : WriteThumbnailBytes();
}

Result CStream::WriteExtendInfo(CIByteStream* stream, CProgress* progress)
{
    if (!stream) return ZT_E_INVALIDARG;
    SetByteStream(stream, progress);
    uint64_t largest = 0;
    const uint64_t size = GetExtendInfoSize(largest);
    // With nothing to store, largest is still 0, yet the empty string that marks this takes 4
    // bytes.
    const Result r = ReserveAlone(size, std::max(largest, kEmptyStringBytes));
    return r.IsFailed() ? r : WriteExtendInfoBytes();
}

Result CStream::WriteObjects(CIByteStream* stream, CProgress* progress)
{
    if (!stream) return ZT_E_INVALIDARG;
    SetByteStream(stream, progress);
    try {
        uint64_t total = 0;
        uint64_t largest = 0;
        for (const CBase* object : m_SaveList) {
            if (IsRoot(object)) {
                total += kRootTagBytes;
                largest = std::max(largest, kRootTagBytes);
            }
            const uint64_t size = object->GetDiskUsed();
            total += size;
            largest = std::max(largest, size);
        }
        const Result r = ReserveAlone(total, largest);
        return r.IsFailed() ? r : WriteObjectBytes();
    } catch (...) {
        return ZT_E_OUTOFMEMORY;
    }
}

// Writes the bare object, with no header and no root tag, whether or not it is a root of this
// stream.
Result CStream::SaveObject(CIByteStream* stream, CProgress* progress, const CBase* object)
{
    if (!object) return ZT_E_WRONGKIND;
    if (!stream) return ZT_E_INVALIDARG;
    SetByteStream(stream, progress);
    const uint64_t size = object->GetDiskUsed();
    const Result r = ReserveAlone(size, size);
    return r.IsFailed() ? r : object->Save(*this, m_pProgress);
}

Result CStream::SaveObjects(CIByteStream* stream, CProgress* progress, const std::vector<CBase*>& objects)
{
    if (!stream) return ZT_E_INVALIDARG;
    SetByteStream(stream, progress);
    uint64_t total = 0;
    // The whole list is checked and sized before the first byte is written, so a null entry fails
    // the call without leaving half of the objects in the output.
    for (const CBase* object : objects) {
        if (!object) return ZT_E_WRONGKIND;
        total += object->GetDiskUsed();
    }
    Result r = ReserveAlone(total, 0);
    if (r.IsFailed()) return r;
    for (const CBase* object : objects) {
        if ((r = object->Save(*this, m_pProgress)).IsFailed()) return r;
    }
    return ZT_OK;
}

}  // namespace ZT
