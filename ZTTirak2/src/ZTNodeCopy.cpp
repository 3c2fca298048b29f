// Deep copies, assignment and node-skeleton copies of the tirak, spatial and
// node levels, and of audio data and audio instances.
#include <cstring>
#include <new>

#include "ZTAudioData.h"
#include "ZTAudioInstance.h"
#include "ZTBoundingMesh.h"
#include "ZTControl.h"
#include "ZTCopyJournal.h"
#include "ZTNode.h"

namespace ZT {

namespace internal {

namespace {

// The owning journal in force on this thread, or null while no copy runs. Being per thread, it
// lets copies on different threads run without sharing entries.
thread_local CCopyJournal* t_pJournal = nullptr;

}  // namespace

// A journal becomes the owner when none is in force or when the one in force serves another map.
// The nested DeepCopyTo levels of one copy all pass the same map, so just the outermost call owns
// a journal and the inner ones add to its entries.
CCopyJournal::CCopyJournal(std::map<CBase*, CBase*>& copies)
    : m_pCopies(&copies), m_pOuter(t_pJournal), m_bOwner(!t_pJournal || t_pJournal->m_pCopies != &copies)
{
    if (m_bOwner) t_pJournal = this;
}

CCopyJournal::~CCopyJournal()
{
    // An inner level ends while the copy is still being put together, when many copies are not yet
    // attached to anything. Cleaning up there would release copies that are about to be used.
    if (!m_bOwner) return;
    t_pJournal = m_pOuter;
    // A copy held by the journal alone is reachable from no other copy; its
    // release may leave others held by the journal alone, hence the rounds.
    for (bool again = true; again;) {
        again = false;
        for (CEntry& e : m_Entries) {
            // A count of 1 means the entry itself is the last holder. The finished root copy is
            // normally held by the caller's pointer as well, so it is kept.
            if (!e.copy || e.copy->GetRefCount() != 1) continue;
            auto it = m_pCopies->find(e.source);
            // The map stores plain pointers, so its entry has to go before the copy does or it
            // would dangle. The comparison leaves the entry alone if the source has since been
            // mapped to another copy.
            if (it != m_pCopies->end() && it->second == e.copy.Get()) m_pCopies->erase(it);
            e.copy.Reset();
            // Example: copy A holds copy B, and B comes first in the entries. Round one skips B at
            // count 2 and releases A; round two finds B at count 1 and releases it; round three
            // changes nothing and ends the loop.
            again = true;
        }
    }
}

// The entry holds a counted reference, which keeps the copy alive while only the plain map pointer
// knows it. Without a journal in force the call does nothing.
void CCopyJournal::Note(CBase* source, CBase* copy)
{
    if (t_pJournal && copy) t_pJournal->m_Entries.push_back({source, copy});
}

}  // namespace internal

Result CTirak::DeepCopyTo(CPointer<CBase>& copy, std::map<CBase*, CBase*>& copies, CProgress* progress) const
{
    internal::CCopyJournal journal(copies);
    const Result r = CBase::DeepCopyTo(copy, copies, progress);
    // ZT_NOTHING_DONE is passed up unchanged, and the derived levels stop on it as well, so none
    // of them adds held objects to a copy this call did not fill.
    if (r.IsFailed() || r == ZT_NOTHING_DONE) return r;
    CTirak* out = static_cast<CTirak*>(copy.Get());
    if (m_pControls) {
        CPointer<CBase> c;
        const Result cr = m_pControls->DeepCopyTo(c, copies, progress);
        // On failure the copy made so far stays in the caller's pointer, without the objects that
        // would have followed.
        if (cr.IsFailed()) return cr;
        if (c) out->AttachControl(static_cast<CControl*>(c.Get()));
    }
    if (m_pModifiers) {
        CPointer<CBase> m;
        const Result mr = m_pModifiers->DeepCopyTo(m, copies, progress);
        if (mr.IsFailed()) return mr;
        if (m) out->AttachModifier(static_cast<CModifier*>(m.Get()));
    }
    if (m_pCustomData) {
        CPointer<CBase> d;
        const Result dr = m_pCustomData->DeepCopyTo(d, copies, progress);
        if (dr.IsFailed()) return dr;
        if (d) out->AttachCustomData(static_cast<CCustomData*>(d.Get()));
    }
    return ZT_OK;
}

Result CSpatial::DeepCopyTo(CPointer<CBase>& copy, std::map<CBase*, CBase*>& copies, CProgress* progress) const
{
    internal::CCopyJournal journal(copies);
    const Result r = CTirak::DeepCopyTo(copy, copies, progress);
    if (r.IsFailed() || r == ZT_NOTHING_DONE) return r;
    CSpatial* out = static_cast<CSpatial*>(copy.Get());
    if (m_pLinkObject) {
        CPointer<CBase> link;
        const Result lr = m_pLinkObject->DeepCopyTo(link, copies, progress);
        if (lr.IsFailed()) return lr;
        // The link object may be of any class, so it is stored as it comes, without a cast or an
        // attach call. A null copy simply leaves the link empty.
        out->m_pLinkObject = link;
    }
    if (m_pBoundingMesh) {
        CPointer<CBase> mesh;
        const Result mr = m_pBoundingMesh->DeepCopyTo(mesh, copies, progress);
        if (mr.IsFailed()) return mr;
        if (mesh) out->AttachBoundingMesh(static_cast<CBoundingMesh*>(mesh.Get()));
    }
    return ZT_OK;
}

Result CNode::CopyConstructTo(CPointer<CBase>& copy) const
{
    CNode* node = new (std::nothrow) CNode(*this);
    copy = node;
    return node ? ZT_OK : ZT_E_OUTOFMEMORY;
}

// Fills the copy level by level: the base levels first, then a deep copy of each child, appended
// in list order. Empty slots are dropped, so the copy's indices can differ from the source's.
Result CNode::DeepCopyTo(CPointer<CBase>& copy, std::map<CBase*, CBase*>& copies, CProgress* progress) const
{
    internal::CCopyJournal journal(copies);
    const Result r = CSpatial::DeepCopyTo(copy, copies, progress);
    if (r.IsFailed() || r == ZT_NOTHING_DONE) return r;
    CNode* out = static_cast<CNode*>(copy.Get());
    for (const CPointer<CSpatial>& child : m_Children) {
        if (!child) continue;
        CPointer<CBase> c;
        const Result cr = child->DeepCopyTo(c, copies, progress);
        if (cr.IsFailed()) return cr;
        if (!c) continue;
        CSpatial* s = static_cast<CSpatial*>(c.Get());
        // The map can hand back a copy that already sits under another node. Appending it here
        // would put it in two lists with a single back pointer, so the whole copy fails instead.
        if (s->m_pParent) return ZT_E_INVALIDARG;
        out->SetModified(true);
        s->m_pParent = out;
        out->m_Children.emplace_back(s);
    }
    return ZT_OK;
}

// Hands this node's content over to the target. The children are moved, not shared, since each can
// have one parent, so this node ends with an empty list. With 3 children here and 2 in the target,
// the target ends with 3, this node with 0, and the 2 former ones go to `released`.
Result CNode::AssignTo(CBase* target, std::vector<CPointer<CBase>>& released, CProgress* progress)
{
    // Moving the children into a node of this subtree would make that node
    // its own descendant.
    if (target && target != this && target->IsKindOf(&g_CNodeRtti)
        && static_cast<CNode*>(target)->IsMyAncestorNode(this)) {
        return ZT_E_INVALIDARG;
    }
    const Result r = CSpatial::AssignTo(target, released, progress);
    // Self-assignment must stop here: the steps below would treat the node's own children as
    // former ones and clear their parent.
    if (r.IsFailed() || target == this) return r;
    if (!target->IsKindOf(&g_CNodeRtti)) return ZT_E_WRONGKIND;
    CNode* t = static_cast<CNode*>(target);
    t->m_nCustomID = m_nCustomID;
    t->m_bNodeFlag1 = m_bNodeFlag1;
    t->m_bNodeFlag2 = m_bNodeFlag2;
    t->m_bNodeFlag3 = m_bNodeFlag3;
    // The room is made before any back pointer changes, so the vector does not have to grow, and
    // possibly throw, halfway through the loop.
    released.reserve(released.size() + t->m_Children.size());
    // The former children are in no list any more, so they name no parent:
    // the target may go while the caller still holds them.
    for (const CPointer<CSpatial>& old : t->m_Children) {
        if (!old) continue;
        if (old->m_pParent == t) old->m_pParent = nullptr;
        // This reference keeps the former child alive when the target's list is replaced below;
        // the caller decides when it goes.
        released.emplace_back(old.Get());
    }
    std::vector<CPointer<CSpatial>> moved;
    // The swap empties this node's list in one step, so the moved children are never listed by
    // both nodes.
    moved.swap(m_Children);
    if (!moved.empty()) SetModified(true);
    for (const CPointer<CSpatial>& child : moved) {
        if (child) child->m_pParent = t;
    }
    t->m_Children = std::move(moved);
    return ZT_OK;
}

// Copies the skeleton of the tree: nodes only, without other children. A null id takes each node
// reached, while a given id cuts off a subtree at the first node that differs, whatever lies below
// it.
Result CNode::CopyNodeTreeTo(CPointer<CBase>& out, const uint32_t* id) const
{
    if (id && *id != m_nCustomID) return ZT_NOTHING_DONE;
    // A local pointer receives the new node first, so `out` is left untouched when construction
    // fails.
    CPointer<CBase> made;
    const Result r = CopyConstructTo(made);
    if (r.IsFailed()) return r;
    out = made;
    CNode* node = static_cast<CNode*>(out.Get());
    for (const CPointer<CSpatial>& child : m_Children) {
        if (!child || !child->IsKindOf(&g_CNodeRtti)) continue;
        CPointer<CBase> c;
        // A child that yields anything but ZT_OK, such as one with a different id, is left out and
        // the loop goes on with its siblings.
        if (static_cast<const CNode*>(child.Get())->CopyNodeTreeTo(c, id) != ZT_OK || !c) continue;
        CNode* n = static_cast<CNode*>(c.Get());
        if (n->m_pParent) return ZT_E_INVALIDARG;
        node->SetModified(true);
        n->m_pParent = node;
        node->m_Children.emplace_back(n);
    }
    return ZT_OK;
}

Result CNode::CopyNodeTreeTo(std::map<CBase*, CBase*>& copies, CPointer<CBase>& out, const uint32_t* id) const
{
    if (id && *id != m_nCustomID) return ZT_NOTHING_DONE;
    CBase* self = const_cast<CNode*>(this);
    // A node already in the map is not copied again. The id test comes first, so a node with the
    // wrong id gives nothing even if a copy of it exists.
    if (auto it = copies.find(self); it != copies.end()) {
        out = it->second;
        return ZT_OK;
    }
    // Declared before `made` and so destroyed after it. When the journal counts references, the
    // local pointer no longer adds one.
    internal::CCopyJournal journal(copies);
    CPointer<CBase> made;
    const Result r = CopyConstructTo(made);
    if (r.IsFailed()) return r;
    out = made;
    // Recorded before the children are visited, so a lookup of this node further down finds this
    // copy instead of starting another.
    copies[self] = out.Get();
    internal::CCopyJournal::Note(self, out.Get());
    CNode* node = static_cast<CNode*>(out.Get());
    for (const CPointer<CSpatial>& child : m_Children) {
        if (!child || !child->IsKindOf(&g_CNodeRtti)) continue;
        CPointer<CBase> c;
        if (static_cast<const CNode*>(child.Get())->CopyNodeTreeTo(copies, c, id) != ZT_OK || !c) continue;
        CNode* n = static_cast<CNode*>(c.Get());
        if (n->m_pParent) return ZT_E_INVALIDARG;
        node->SetModified(true);
        n->m_pParent = node;
        node->m_Children.emplace_back(n);
    }
    return ZT_OK;
}

Result CAudioData::CopyConstructTo(CPointer<CBase>& copy) const
{
    CPointer<CAudioData> made = new (std::nothrow) CAudioData(*this);
    if (!made) return ZT_E_OUTOFMEMORY;
    // The length follows the bytes, so a copy without bytes has length 0.
    made->m_nLength = 0;
    // Each object deletes its own buffer, so the bytes are duplicated and not shared. If the
    // allocation fails, `made` releases the unfinished object and `copy` keeps its former value.
    if (m_nLength > 0 && m_pData) {
        unsigned char* bytes = new (std::nothrow) unsigned char[static_cast<size_t>(m_nLength)];
        if (!bytes) return ZT_E_OUTOFMEMORY;
        std::memcpy(bytes, m_pData, static_cast<size_t>(m_nLength));
        made->m_pData = bytes;
        made->m_nLength = m_nLength;
    }
    copy = made.Get();
    return ZT_OK;
}

Result CAudioData::AssignTo(CBase* target, std::vector<CPointer<CBase>>& released, CProgress* progress)
{
    const Result r = CTirak::AssignTo(target, released, progress);
    // Assigning to itself would delete the very buffer that is about to be read.
    if (r.IsFailed() || target == this) return r;
    if (!target->IsKindOf(&g_CAudioDataRtti)) return ZT_E_WRONGKIND;
    CAudioData* t = static_cast<CAudioData*>(target);
    t->m_Format = m_Format;
    delete[] t->m_pData;
    // Pointer and length are reset before the new allocation, so a failure leaves the target with
    // no sound and not with a pointer to freed bytes.
    t->m_pData = nullptr;
    t->m_nLength = 0;
    if (!m_pData || m_nLength <= 0) return ZT_OK;
    unsigned char* bytes = new (std::nothrow) unsigned char[static_cast<size_t>(m_nLength)];
    if (!bytes) return ZT_E_OUTOFMEMORY;
    std::memcpy(bytes, m_pData, static_cast<size_t>(m_nLength));
    t->m_pData = bytes;
    t->m_nLength = m_nLength;
    return ZT_OK;
}

Result CAudioInstance::CopyConstructTo(CPointer<CBase>& copy) const
{
    CAudioInstance* instance = new (std::nothrow) CAudioInstance(*this);
    copy = instance;
    return instance ? ZT_OK : ZT_E_OUTOFMEMORY;
}

Result CAudioInstance::DeepCopyTo(CPointer<CBase>& copy, std::map<CBase*, CBase*>& copies, CProgress* progress) const
{
    internal::CCopyJournal journal(copies);
    const Result r = CSpatial::DeepCopyTo(copy, copies, progress);
    if (r.IsFailed() || r == ZT_NOTHING_DONE) return r;
    if (!m_pAudioData) return ZT_OK;
    CPointer<CBase> data;
    const Result dr = m_pAudioData->DeepCopyTo(data, copies, progress);
    if (dr.IsFailed()) return dr;
    // A missing copy of the sound is an error here, whereas the levels below skip a control or
    // mesh that yields no copy.
    if (!data) return ZT_E_OUTOFMEMORY;
    CAudioInstance* out = static_cast<CAudioInstance*>(copy.Get());
    out->m_pAudioData = static_cast<CAudioData*>(data.Get());
    out->SetModified(true);
    return ZT_OK;
}

Result CAudioInstance::AssignTo(CBase* target, std::vector<CPointer<CBase>>& released, CProgress* progress)
{
    const Result r = CSpatial::AssignTo(target, released, progress);
    if (r.IsFailed() || target == this) return r;
    if (!target->IsKindOf(&g_CAudioInstanceRtti)) return ZT_E_WRONGKIND;
    CAudioInstance* t = static_cast<CAudioInstance*>(target);
    t->m_nID = m_nID;
    t->m_fStart = m_fStart;
    t->m_fHeadTrim = m_fHeadTrim;
    t->m_fTailTrim = m_fTailTrim;
    t->m_fFadeIn = m_fFadeIn;
    t->m_fFadeOut = m_fFadeOut;
    t->m_fVolume = m_fVolume;
    t->m_fParamB = m_fParamB;
    t->m_fParamA = m_fParamA;
    // The target's former sound goes to the caller, so it is not destroyed in the middle of the
    // assignment.
    if (t->m_pAudioData) released.emplace_back(t->m_pAudioData.Get());
    // Both instances refer to the same sound object afterwards; DeepCopyTo is the call that gives
    // an instance a sound of its own.
    t->m_pAudioData = m_pAudioData;
    return ZT_OK;
}

}  // namespace ZT
