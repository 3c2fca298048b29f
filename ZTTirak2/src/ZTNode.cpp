/*
 * Maintains the scene tree through two links that must agree: a node's list holds counted
 * references to its children, and each attached child carries a back pointer to its parent.
 * Attaching, replacing and detaching change both links together, and refuse a child that already
 * has a parent or that would close a loop. The upward walks (root, ancestor and cycle tests) rely
 * on that, because they end only at a null parent. The searches, grafts and update collection run
 * downwards instead, handling the node's own level first and then its children in list order, and
 * they pass over empty slots.
 */
#include "ZTNode.h"

#include <new>

#include "ZTBoundingMesh.h"
#include "ZTControl.h"

namespace ZT {

// The children are left out: a child can name just one parent, so the new node starts with an
// empty list. The copy routines that need children add copies of them afterwards.
CNode::CNode(const CNode& other)
    : CSpatial(other),
      m_bNodeFlag1(other.m_bNodeFlag1),
      m_bNodeFlag2(other.m_bNodeFlag2),
      m_nCustomID(other.m_nCustomID),
      m_bNodeFlag3(other.m_bNodeFlag3)
{}

CNode::~CNode()
{
    // A child can outlive this node through references held elsewhere, so its back pointer is
    // cleared before the list lets go of it. Otherwise it would point at a destroyed node.
    while (!m_Children.empty()) {
        CSpatial* child = m_Children.back().Get();
        if (child && child->m_pParent == this) child->m_pParent = nullptr;
        m_Children.pop_back();
    }
}

Result CNode::Factory(CPointer<CBase>& out)
{
    CNode* node = new (std::nothrow) CNode();
    out = node;
    return node ? ZT_OK : ZT_E_OUTOFMEMORY;
}

// Walks from this node up to the root, this node included, so attaching a node to itself is caught
// too. With A above B, B.WouldCycle(A) visits B, then A, and returns true.
bool CNode::WouldCycle(const CSpatial* child) const noexcept
{
    for (const CSpatial* n = this; n; n = n->m_pParent) {
        if (n == child) return true;
    }
    return false;
}

Result CNode::AttachChild(CSpatial* child)
{
    if (!child) return ZT_NOTHING_DONE;
    // A child is not moved silently from one parent to another: the caller has to detach it first.
    // The parent test is also the cheaper one and spares the upward walk.
    if (child->m_pParent || WouldCycle(child)) return ZT_E_INVALIDARG;
    // The list takes its reference before the back pointer is set. If growing the vector throws,
    // the child does not name a parent that has no entry for it.
    m_Children.emplace_back(child);
    SetModified(true);
    child->m_pParent = this;
    return ZT_OK;
}

Result CNode::DetachChild(CSpatial* child)
{
    if (!child) return ZT_NOTHING_DONE;
    if (child->m_pParent != this) return ZT_E_INVALIDARG;
    SetModified(true);
    child->m_pParent = nullptr;
    for (auto it = m_Children.begin(); it != m_Children.end(); ++it) {
        if (it->Get() == child) {
            // The entry leaves the list before its reference is dropped, so
            // the child's destructor sees a consistent list.
            CPointer<CSpatial> hold = std::move(*it);
            // Erasing closes the gap, so later children move down by one index, unlike SetChild,
            // which keeps positions.
            m_Children.erase(it);
            return ZT_OK;
        }
    }
    // Reached when the child named this node as its parent but no entry held it; the back pointer
    // has been cleared all the same.
    return ZT_NOTHING_DONE;
}

CPointer<CSpatial> CNode::DetachChildAt(uint32_t index)
{
    if (index >= m_Children.size()) return nullptr;
    // This reference keeps the child alive once DetachChild drops the list's own. Null comes back
    // both for an index past the end and for an empty slot, and an empty slot stays in the list.
    CPointer<CSpatial> child = m_Children[index];
    if (child) DetachChild(child.Get());
    return child;
}

CPointer<CSpatial> CNode::GetChild(uint32_t index) const
{
    if (index >= m_Children.size()) return nullptr;
    return m_Children[index];
}

// Puts a child into an existing slot and returns the one it replaces. Null means either that the
// call was refused or that the slot was empty, so the result alone does not tell whether the child
// was stored.
CPointer<CSpatial> CNode::SetChild(uint32_t index, CSpatial* child)
{
    if (!child || child->m_pParent || index >= m_Children.size() || WouldCycle(child)) return nullptr;
    SetModified(true);
    // Taken before the slot is overwritten, so the replaced child survives until the caller drops
    // the returned pointer.
    CPointer<CSpatial> old = m_Children[index];
    if (old) old->m_pParent = nullptr;
    child->m_pParent = this;
    m_Children[index] = child;
    return old;
}

CNode* CNode::GetRoot() noexcept
{
    CNode* n = this;
    while (n->m_pParent) n = n->m_pParent;
    return n;
}

// The walk starts at this node, so a node counts as its own ancestor. AssignTo therefore tests for
// self-assignment separately.
bool CNode::IsMyAncestorNode(const CNode* node) const noexcept
{
    if (!node) return false;
    for (const CNode* n = this; n; n = n->m_pParent) {
        if (n == node) return true;
    }
    return false;
}

void CNode::ActiveControls(bool active)
{
    // Covers the control list of this node alone; the controls of its children keep their state.
    for (CControl* c = m_pControls.Get(); c; c = c->GetNextControl()) c->SetActive(active);
}

CBase* CNode::GetObjectByNameRtti(const wchar_t* name, const CRtti* type, bool kindOf) const
{
    if (CBase* found = CSpatial::GetObjectByNameRtti(name, type, kindOf)) return found;
    for (const CPointer<CSpatial>& child : m_Children) {
        if (CBase* found = SearchHeld(this, child.Get(), name, type, kindOf)) return found;
    }
    return nullptr;
}

void CNode::GetAllObjectsByNameRtti(std::vector<CBase*>& found, const wchar_t* name, const CRtti* type,
                                    bool kindOf) const
{
    CSpatial::GetAllObjectsByNameRtti(found, name, type, kindOf);
    for (const CPointer<CSpatial>& child : m_Children) SearchAllHeld(this, child.Get(), found, name, type, kindOf);
}

// Tests the direct children themselves and goes no deeper, whereas GetObjectByNameRtti also
// searches below them.
CTirak* CNode::GetChildObjectByNameRtti(const wchar_t* name, const CRtti* type, bool kindOf) const
{
    for (const CPointer<CSpatial>& child : m_Children) {
        if (child && child->IsNameRttiMatch(name, type, kindOf)) return child.Get();
    }
    return nullptr;
}

void CNode::GetAllChildObjectsByNameRtti(std::vector<CTirak*>& found, const wchar_t* name, const CRtti* type,
                                         bool kindOf) const
{
    for (const CPointer<CSpatial>& child : m_Children) {
        if (child && child->IsNameRttiMatch(name, type, kindOf)) found.push_back(child.Get());
    }
}

// A null name or a null id places no condition, so two nulls match any node. With a null name and
// an id of 7, every node whose custom ID is 7 matches.
bool CNode::IsNodeMatch(const wchar_t* name, const uint32_t* id) const
{
    return (!name || m_strName.compare(name) == 0) && (!id || *id == m_nCustomID);
}

// Tests the node before its children, so a match nearer the root wins over one below it on the
// same branch. Children that are not nodes are skipped, which is also what makes the static_cast
// valid.
CNode* CNode::GetNodeByNameId(const wchar_t* name, const uint32_t* id) const
{
    if (IsNodeMatch(name, id)) return const_cast<CNode*>(this);
    for (const CPointer<CSpatial>& child : m_Children) {
        if (!child || !child->IsKindOf(&g_CNodeRtti)) continue;
        // The step has to stay in scope during the recursive call; a child it does not enter is
        // passed over.
        internal::CSearchStep step(this, child.Get());
        if (!step.IsEntered()) continue;
        if (CNode* found = static_cast<const CNode*>(child.Get())->GetNodeByNameId(name, id)) return found;
    }
    return nullptr;
}

void CNode::GetAllNodesByNameId(std::vector<CNode*>& found, const wchar_t* name, const uint32_t* id) const
{
    if (IsNodeMatch(name, id)) found.push_back(const_cast<CNode*>(this));
    for (const CPointer<CSpatial>& child : m_Children) {
        if (!child || !child->IsKindOf(&g_CNodeRtti)) continue;
        internal::CSearchStep step(this, child.Get());
        if (step.IsEntered()) static_cast<const CNode*>(child.Get())->GetAllNodesByNameId(found, name, id);
    }
}

void CNode::GetAllObjectsByCustomID(std::vector<CBase*>& found, uint32_t id, const CRtti* type, bool kindOf) const
{
    // A differing id ends the search for the whole subtree, even if a node further down carries
    // the wanted id.
    if (id != m_nCustomID) return;
    // Calls the CTirak level directly and searches the link object and bounding mesh by hand. The
    // node's own GetAllObjectsByNameRtti would descend into all children without testing their
    // custom IDs.
    CTirak::GetAllObjectsByNameRtti(found, nullptr, type, kindOf);
    SearchAllHeld(this, m_pLinkObject.Get(), found, nullptr, type, kindOf);
    SearchAllHeld(this, m_pBoundingMesh.Get(), found, nullptr, type, kindOf);
    for (const CPointer<CSpatial>& child : m_Children) {
        if (!child) continue;
        if (child->IsKindOf(&g_CNodeRtti)) {
            internal::CSearchStep step(this, child.Get());
            if (step.IsEntered()) {
                static_cast<const CNode*>(child.Get())->GetAllObjectsByCustomID(found, id, type, kindOf);
            }
        } else {
            // A child that is not a node has no custom ID to test, so its matches count under this
            // node's id.
            SearchAllHeld(this, child.Get(), found, nullptr, type, kindOf);
        }
    }
}

const CRtti* CNode::GetRtti() const noexcept { return &g_CNodeRtti; }

CVersion CNode::Version() const noexcept { return CVersion(2, 2); }

// Counts slots, empty ones included: a node with 3 entries reports 272 + 4 * 3 = 284.
uint32_t CNode::GetMemoryUsed() const { return 272 + 4 * static_cast<uint32_t>(m_Children.size()); }

Result CNode::GraftTo(CTirak* target)
{
    const Result r = CSpatial::GraftTo(target);
    if (r.IsFailed()) return r;
    // The first failure stops the loop, and children grafted before it stay grafted.
    for (const CPointer<CSpatial>& child : m_Children) {
        if (!child) continue;
        const Result c = child->GraftTo(target);
        if (c.IsFailed()) return c;
    }
    return ZT_OK;
}

Result CNode::GraftToByMap(std::map<CBase*, CBase*>& copies)
{
    const Result r = CSpatial::GraftToByMap(copies);
    if (r.IsFailed()) return r;
    for (const CPointer<CSpatial>& child : m_Children) {
        if (!child) continue;
        const Result c = child->GraftToByMap(copies);
        if (c.IsFailed()) return c;
    }
    return ZT_OK;
}

Result CNode::CollectRtsUpdateObjs(std::vector<CSpatial*>& list)
{
    Result r = CSpatial::CollectRtsUpdateObjs(list);
    if (r.IsFailed()) return r;
    for (const CPointer<CSpatial>& child : m_Children) {
        if (!child) continue;
        r = child->CollectRtsUpdateObjs(list);
        if (r.IsFailed()) return r;
    }
    return ZT_OK;
}

Result CNode::GetDepth(float time, int& depth) { return CSpatial::GetDepth(time, depth); }

}  // namespace ZT
