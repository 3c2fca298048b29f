// ZT::CNode: the concrete tree node of the scene graph, a spatial object
// holding an ordered list of spatial children (one reference each), each
// naming the node as its parent.
//
// The operations here keep the tree a tree: a child has at most one parent,
// and a node is never attached below itself or below one of its own
// descendants. Tree changes and lookups run on one thread at a time.
#pragma once

#include <vector>

#include "ZTSpatial.h"

namespace ZT {

class CNode : public CSpatial {
public:
    CNode() noexcept = default;
    // Transform, flags and custom id; no parent, attachments or children.
    CNode(const CNode& other);
    // Every child loses its parent link (last to first) before it is released.
    ~CNode() override;

    // A new default node into out: 0, or 0x80000002 (out null).
    static Result Factory(CPointer<CBase>& out);

    uint32_t GetCustomID() const noexcept { return m_nCustomID; }
    void SetCustomID(uint32_t id) noexcept { m_nCustomID = id; }
    uint32_t GetChildCount() const noexcept { return static_cast<uint32_t>(m_Children.size()); }

    // Appends a child and makes this node its parent; marks this node, not
    // the child. 1 for null; 0x80000003 for a child that already has a
    // parent, or that is this node or one of its ancestors (a cycle).
    Result AttachChild(CSpatial* child);
    // Clears the child's parent link and drops this node's reference (which
    // may destroy it). 1 for null or a child not in the list (its parent
    // link is still cleared); 0x80000003 for a child of another node or none.
    Result DetachChild(CSpatial* child);
    // The child at index, detached, with the caller's reference; null for an
    // index out of range or a null entry.
    CPointer<CSpatial> DetachChildAt(uint32_t index);
    // The child at index with a new reference; null out of range.
    CPointer<CSpatial> GetChild(uint32_t index) const;
    // Replaces the child at index; returns the old one without a parent.
    // Null, and nothing changes, for a null or parented child, an index out
    // of range, or a child that is this node or one of its ancestors.
    CPointer<CSpatial> SetChild(uint32_t index, CSpatial* child);

    CNode* GetRoot() noexcept;
    // True for this node itself and each node up through the parent links.
    bool IsMyAncestorNode(const CNode* node) const noexcept;
    // Sets the active flag of every control in this node's control list.
    void ActiveControls(bool active);

    // The spatial search of this node, then each child's, depth-first.
    CBase* GetObjectByNameRtti(const wchar_t* name, const CRtti* type, bool kindOf) const override;
    // The spatial collection, then each child's (pre-order).
    void GetAllObjectsByNameRtti(std::vector<CBase*>& found, const wchar_t* name, const CRtti* type,
                                 bool kindOf) const override;
    // The direct children only: the first (or every) child passing the type
    // test and then the name test.
    CTirak* GetChildObjectByNameRtti(const wchar_t* name, const CRtti* type, bool kindOf) const;
    void GetAllChildObjectsByNameRtti(std::vector<CTirak*>& found, const wchar_t* name, const CRtti* type,
                                      bool kindOf) const;
    // Nodes whose name (when `name` is set) and custom id (when `id` is set)
    // match, pre-order through child nodes; the first, or all.
    CNode* GetNodeByNameId(const wchar_t* name, const uint32_t* id) const;
    void GetAllNodesByNameId(std::vector<CNode*>& found, const wchar_t* name, const uint32_t* id) const;
    // Everything of the type under this node, when its custom id is `id`;
    // child nodes are entered only when their own id matches too.
    void GetAllObjectsByCustomID(std::vector<CBase*>& found, uint32_t id, const CRtti* type, bool kindOf) const;

    const CRtti* GetRtti() const noexcept override;
    CVersion Version() const noexcept override;
    uint32_t GetMemoryUsed() const override;
    // Persistence of this level (the frame and its rules are in ZTStream.h).
    Result SaveVersion(CStream& stream) const;
    const CVersion& Version(CStream& stream) const;
    Result Load(CStream& stream, CStream::CMemberLink* link, CProgress* progress) override;
    Result Link(CStream& stream, CStream::CMemberLink* link, CProgress* progress) override;
    Result RegisterUniqueObject(CStream& stream, CProgress* progress) const override;
    Result Save(CStream& stream, CProgress* progress) const override;
    uint32_t GetDiskUsed() const override;
    bool IsLinkObjectRequired() const override;
    void GetHeldObjects(std::vector<CBase*>& held) const override;
    void DropHeldObject(size_t index) override;
    // A new node by the copy constructor: 0, or 0x80000002 (out null).
    Result CopyConstructTo(CPointer<CBase>& copy) const override;
    // The spatial copy, then a copy of every child, each naming the copy as
    // its parent; 0x80000003 for a child copy that already has a parent.
    Result DeepCopyTo(CPointer<CBase>& copy, std::map<CBase*, CBase*>& copies, CProgress* progress) const override;
    // The spatial level, then (onto a node, else 0x80000005) the custom id
    // and flags; the children move to the target, whose former children go
    // to `released` without a parent. 0x80000003, with nothing written, for
    // a target inside this node's subtree.
    Result AssignTo(CBase* target, std::vector<CPointer<CBase>>& released, CProgress* progress) override;
    // A copy of the node skeleton: this node and, recursively, its child
    // nodes, by their copy constructors. With `id` set only nodes of that
    // custom id are copied: 1 (out untouched) when this node lacks it. A
    // child subtree that fails is left out; 0x80000003 when a child copy
    // already has a parent. The map form copies each node once.
    Result CopyNodeTreeTo(CPointer<CBase>& out, const uint32_t* id) const;
    Result CopyNodeTreeTo(std::map<CBase*, CBase*>& copies, CPointer<CBase>& out, const uint32_t* id) const;
    // The spatial graft, then every child's.
    Result GraftTo(CTirak* target) override;
    Result GraftToByMap(std::map<CBase*, CBase*>& copies) override;
    // This node, then each child's collection, in child order.
    Result CollectRtsUpdateObjs(std::vector<CSpatial*>& list) override;
    Result GetDepth(float time, int& depth) override;

protected:
    // The children's bounds first (their results unexamined when there are
    // several), then the union of their world bounds, first child first.
    // 1 and the bound unchanged for a node without children.
    Result UpdateWorldBound() override;

    bool IsNodeMatch(const wchar_t* name, const uint32_t* id) const;
    // True when attaching `child` here would close a cycle.
    bool WouldCycle(const CSpatial* child) const noexcept;
    // Empties the child list, clearing the parent link of each child.
    void ReleaseChildren();

    std::vector<CPointer<CSpatial>> m_Children;
    bool m_bNodeFlag1 = true;
    bool m_bNodeFlag2 = true;
    uint32_t m_nCustomID = 0;
    bool m_bNodeFlag3 = false;
};

}  // namespace ZT
