/*
 * Implements the root level of every scene object: its id, reference-counted lifetime, name and
 * type matching, and the innermost step of copying and assignment. Searches passing from a holder
 * to a held object go through SearchHeld or SearchAllHeld, which track the current path per thread
 * so that reference loops end. Deep copies share a map from originals to copies for a similar
 * purpose.
 */
#include "ZTBase.h"

#include <algorithm>

#include "ZTCopyJournal.h"

namespace ZT {

namespace {

// Ids are taken by incrementing first, so the first object gets 1.
std::atomic<uint64_t> ZTObjectIDCounter{0};

// Relaxed order is enough because only uniqueness matters; no other data is published through the
// counter.
ZTObjectID NextObjectID() noexcept { return ZTObjectIDCounter.fetch_add(1, std::memory_order_relaxed) + 1; }

// The objects whose searches are running on this thread, outermost first.
thread_local std::vector<const CBase*> t_SearchPath;

}  // namespace

CBase::CBase() noexcept : m_ObjectID(NextObjectID()) {}

// A copy keeps the name but draws a new id, so ids stay unique per object.
CBase::CBase(const CBase& other) : m_strName(other.m_strName), m_ObjectID(NextObjectID()) {}

CBase::~CBase() = default;

void CBase::Release() const noexcept
{
    // acq_rel: the thread that deletes sees every write made before the other
    // threads dropped their references.
    if (m_nRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete this;
    }
}

Result CBase::SetName(const std::wstring& name)
{
    for (wchar_t c : name) {
        // The cast turns negative values of a signed wchar_t into large ones, so they are refused
        // as well. The whole name is checked before the assignment, and a refused one leaves the
        // old name in place.
        if (static_cast<uint32_t>(c) > 0x10FFFFu) return ZT_E_INVALIDARG;
    }
    m_strName = name;
    return ZT_OK;
}

bool CBase::IsNameRttiMatch(const wchar_t* name, const CRtti* type, bool kindOf) const
{
    if (type) {
        const CRtti* own = GetRtti();
        // For a CNode object and the CSpatial record, the kind test matches but the exact test
        // does not. A null type or null name places no condition.
        if (kindOf ? !own->IsKindOf(type) : own != type) return false;
    }
    return !name || m_strName.compare(name) == 0;
}

CBase* CBase::GetObjectByNameRtti(const wchar_t* name, const CRtti* type, bool kindOf) const
{
    return IsNameRttiMatch(name, type, kindOf) ? const_cast<CBase*>(this) : nullptr;
}

void CBase::GetAllObjectsByNameRtti(std::vector<CBase*>& found, const wchar_t* name, const CRtti* type,
                                    bool kindOf) const
{
    if (IsNameRttiMatch(name, type, kindOf)) found.push_back(const_cast<CBase*>(this));
}

const CRtti* CBase::GetRtti() const noexcept { return &g_CBaseRtti; }

CVersion CBase::Version() const noexcept { return CVersion(2, 1); }

Result CBase::CopyConstructTo(CPointer<CBase>&) const { return ZT_E_INVALIDARG; }

Result CBase::DeepCopyTo(CPointer<CBase>& copy, std::map<CBase*, CBase*>& copies, CProgress*) const
{
    CBase* self = const_cast<CBase*>(this);
    // An object reached again yields its first copy, so sharing and loops in the source reappear
    // among the copies.
    if (auto it = copies.find(self); it != copies.end()) {
        copy = it->second;
        return ZT_NOTHING_DONE;
    }
    const Result r = CopyConstructTo(copy);
    // Entered before derived levels copy what they hold, so a reference leading back here finds
    // this copy.
    copies[self] = copy.Get();
    internal::CCopyJournal::Note(self, copy.Get());
    return r;
}

Result CBase::AssignTo(CBase* target, std::vector<CPointer<CBase>>&, CProgress*)
{
    if (!target) return ZT_E_INVALIDARG;
    // Onto itself every level would free or move what it then copies from.
    if (target == this) return ZT_NOTHING_DONE;
    target->m_strName = m_strName;
    return ZT_OK;
}

Result CBase::Link(CStream&, CStream::CMemberLink*, CProgress*) { return ZT_NOTHING_DONE; }

Result CBase::PrepareSave(CStream&, CProgress*) { return ZT_OK; }

Result CBase::SaveXml(CStream&, CProgress*) const { return ZT_E_INVALIDARG; }

Result CBase::_SaveXml(CStream&, CProgress*) const { return ZT_E_INVALIDARG; }

uint32_t CBase::GetMemoryUsed() const { return 60; }

bool CBase::IsLinkObjectRequired() const { return false; }

CBase* CBase::SearchHeld(const CBase* from, const CBase* held, const wchar_t* name, const CRtti* type, bool kindOf)
{
    if (!held) return nullptr;
    // Must live until the nested search returns, since its destructor takes the entries off the
    // path again.
    internal::CSearchStep step(from, held);
    return step.IsEntered() ? held->GetObjectByNameRtti(name, type, kindOf) : nullptr;
}

void CBase::SearchAllHeld(const CBase* from, const CBase* held, std::vector<CBase*>& found, const wchar_t* name,
                          const CRtti* type, bool kindOf)
{
    if (!held) return;
    internal::CSearchStep step(from, held);
    if (step.IsEntered()) held->GetAllObjectsByNameRtti(found, name, type, kindOf);
}

namespace internal {

CSearchStep::CSearchStep(const CBase* from, const CBase* to)
{
    std::vector<const CBase*>& path = t_SearchPath;
    // Both entries are made room for first, so a failed allocation leaves
    // the path as it was.
    if (path.capacity() < path.size() + 2) path.reserve(std::max<size_t>(16, 2 * path.capacity()));
    // Only the outermost step adds its starting object; deeper ones start from an object already
    // on the path.
    if (path.empty()) {
        path.push_back(from);
        m_bPushedFrom = true;
    }
    // If A holds B and B holds A, a search from A enters B, finds A on the path and stops there.
    // Only the current path counts, so an object held by two branches is searched once through
    // each.
    if (std::find(path.begin(), path.end(), to) == path.end()) {
        path.push_back(to);
        m_bEntered = true;
    }
}

CSearchStep::~CSearchStep()
{
    std::vector<const CBase*>& path = t_SearchPath;
    // Steps nest strictly, so the last entry is this step's own; the held object was pushed after
    // the starting one and leaves first.
    if (m_bEntered) path.pop_back();
    if (m_bPushedFrom) path.pop_back();
}

}  // namespace internal

}  // namespace ZT
