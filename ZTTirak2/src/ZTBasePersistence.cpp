// The root level of every object's frame in an object stream.
#include <cstring>
#include <limits>

#include "ZTBase.h"
#include "ZTStream.h"
#include "ZTStringUtil.h"

namespace ZT {

namespace {

// Class name length, chunk size field, version record, id and name count.
constexpr uint64_t kBaseFixedBytes = 4 + 4 + 8 + 8 + 4;

uint64_t BaseDiskUsed(const CBase& object)
{
    return std::strlen(object.GetRtti()->GetName()) + StreamSize(object.GetName()) - 4 + kBaseFixedBytes;
}

}  // namespace

Result CBase::SaveVersion(CStream& stream) const { return StreamWriteVersion(stream, &g_CBaseRtti); }

const CVersion& CBase::Version(CStream& stream) const
{
    static const CVersion kNone;
    const auto found = stream.m_ClassVersions.find(&g_CBaseRtti);
    return found == stream.m_ClassVersions.end() ? kNone : found->second;
}

uint32_t CBase::GetDiskUsed() const
{
    // Saturates: Save refuses an object this large rather than write a wrong size.
    const uint64_t bytes = BaseDiskUsed(*this);
    return bytes > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                        : static_cast<uint32_t>(bytes);
}

Result CBase::Save(CStream& stream, CProgress*) const
{
    const char* className = GetRtti()->GetName();
    const uint64_t nameLength = std::strlen(className);
    const uint64_t total = GetDiskUsed();
    // The chunk covers every level after its own field; a size that does not
    // fit the field (or that the levels could not have summed) is refused.
    if (total == std::numeric_limits<uint32_t>::max() || total < nameLength + 8
        || total - nameLength - 8 > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        return ZT_E_INVALIDARG;
    }
    Result r = StreamWrite(stream, className);
    if (r.IsFailed()) return r;
    r = StreamWrite(stream, static_cast<int32_t>(total - nameLength - 8));
    if (r.IsFailed()) return r;
    r = SaveVersion(stream);
    if (r.IsFailed()) return r;
    r = StreamWrite(stream, m_ObjectID);
    if (r.IsFailed()) return r;
    return StreamWrite(stream, m_strName);
}

Result CBase::Load(CStream& stream, CStream::CMemberLink* link, CProgress*)
{
    CVersion version;
    Result r = StreamReadVersion(&g_CBaseRtti, stream, link, version);
    if (r.IsFailed()) return r;
    ZTObjectID storedID = 0;
    if (version <= CVersion(2, 0)) {
        uint32_t id32 = 0;
        r = StreamRead(stream, id32);
        storedID = id32;
    } else {
        r = StreamRead(stream, storedID);
    }
    if (r.IsFailed()) return r;
    // The object keeps its own id; the stored one only lets references find it.
    stream.RegisterLoadedObject(link, storedID);
    return StreamRead(stream, m_strName);
}

Result CBase::RegisterUniqueObject(CStream& stream, CProgress*) const
{
    // One search of the table, not two.
    if (!stream.m_LoadedObjects.emplace(m_ObjectID, nullptr).second) return ZT_NOTHING_DONE;
    // The save list only reads the objects it names.
    stream.m_SaveList.push_back(const_cast<CBase*>(this));
    return ZT_OK;
}

}  // namespace ZT
