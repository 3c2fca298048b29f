// ZT::CTirak: the scene-graph level that carries attachments.
//
// Three singly linked lists hang on every tirak object, each held by counted
// references (the head field and each element's next link own one reference
// to what they point to): the control list and the modifier list (elements
// chained by ZT::CControl::m_pNextControl, each naming this object as owner)
// and the custom-data list (chained by ZT::CCustomData's next link, no
// owner). Lists change on one thread at a time.
#pragma once

#include <mutex>

#include "ZTBase.h"

namespace ZT {

class CControl;
class CModifier;
class CCustomData;

class CTirak : public CBase {
public:
    CTirak() noexcept;
    // The name and the depth flag; the lists start empty (attachments are
    // never shared by a copy).
    CTirak(const CTirak& other);
    // Assigns the name only; lists and depth flag stay.
    CTirak& operator=(const CTirak& other);
    ~CTirak() override;

    // 0x80000003: no bare tirak object is created by class name.
    static Result Factory(CPointer<CBase>& out);

    CControl* GetControllers() const noexcept { return m_pControls.Get(); }
    CModifier* GetModifiers() const noexcept { return m_pModifiers.Get(); }
    CCustomData* GetCustomData() const noexcept { return m_pCustomData.Get(); }
    // The last element of a list (null when it is empty).
    CControl* GetLastController() const noexcept;
    CModifier* GetLastModifier() const noexcept;
    CCustomData* GetLastCustomData() const noexcept;

    // Appends an unowned control (or modifier) together with everything
    // chained behind it; all of them become owned by this object and marked.
    // 0x80000003: null, already owned, or a chain that reaches this object's
    // list (it would close a loop); for modifiers also a chain holding an
    // element that is not a modifier.
    Result AttachModifier(CModifier* modifier);
    // Puts an unowned control directly ahead of `at` in the control list.
    // 0x80000003: a null argument, an empty list, `at` not owned by this
    // object, or `control` already owned or in this list; 0x80000005: `at`
    // not reachable from the head.
    Result InsertControlAtBefore(CControl* at, CControl* control);
    // Takes one element out of its list. 0x80000003: null, empty list, not
    // owned by this object; 0x80000005: not reachable from the head. The
    // list's reference is dropped: a caller that keeps the control holds a
    // reference of its own across the call.
    Result DetachControl(CControl* control);
    Result DetachModifier(CModifier* modifier);
    // Empties the list; every element loses its owner.
    void RemoveControls();
    void RemoveModifiers();
    // 0x80000003: null, or data whose chain reaches this object's list.
    Result AttachCustomData(CCustomData* data);
    // 0x80000003: null; 0x80000005: empty list or not found (this object is
    // marked either way).
    Result DetachCustomData(CCustomData* data);

    bool IsDepthDirty() const noexcept { return m_bDepthDirty; }
    void SetDepthDirty(bool dirty) noexcept { m_bDepthDirty = dirty; }

    // This object, then the control, modifier and custom-data lists.
    CBase* GetObjectByNameRtti(const wchar_t* name, const CRtti* type, bool kindOf) const override;
    void GetAllObjectsByNameRtti(std::vector<CBase*>& found, const wchar_t* name, const CRtti* type,
                                 bool kindOf) const override;
    const CRtti* GetRtti() const noexcept override;
    CVersion Version() const noexcept override;
    // Shares this object's list heads with the target (a tirak object, else
    // 0x80000005 after the name was copied); the target's old heads go to
    // `released`.
    Result AssignTo(CBase* target, std::vector<CPointer<CBase>>& released, CProgress* progress) override;
    // The base copy, then copies of the first control, modifier and
    // custom-data object (each copying the rest of its chain) attached to it.
    Result DeepCopyTo(CPointer<CBase>& copy, std::map<CBase*, CBase*>& copies, CProgress* progress) const override;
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

    // The data step: each control's UpdateWorldData and DoDataUpdate, then
    // each modifier's and each custom-data object's UpdateWorldData; the
    // first failure is returned.
    virtual Result UpdateWorldData(float time);
    // Forwards the graft to the three lists; the first failure is returned.
    virtual Result GraftTo(CTirak* target);
    virtual Result GraftToByMap(std::map<CBase*, CBase*>& copies);
    virtual Result AttachControl(CControl* control);

protected:
    // The lock held around each step call made into this object as an
    // attachment of another: one attachment can hang from several objects of
    // one level of the world update (audio data shared by instances, lists
    // shared by assignment), whose steps run at the same time.
    static std::mutex& StepLockOf(const CTirak* object) noexcept { return object->m_StepLock; }

    CPointer<CControl> m_pControls;
    CPointer<CModifier> m_pModifiers;
    CPointer<CCustomData> m_pCustomData;
    bool m_bDepthDirty = false;
    mutable std::mutex m_StepLock;
};

// The kind of object the custom-data list holds. No such class exists in this
// system; hosts derive from it. Abstract.
class CCustomData : public CTirak {
public:
    CCustomData() noexcept = default;
    // A copy is in no list.
    CCustomData(const CCustomData& other) : CTirak(other) {}
    ~CCustomData() override;

    CCustomData* GetNextCustomData() const noexcept { return m_pNextCustomData.Get(); }

    // The tirak search, then the rest of the chain.
    CBase* GetObjectByNameRtti(const wchar_t* name, const CRtti* type, bool kindOf) const override;
    void GetAllObjectsByNameRtti(std::vector<CBase*>& found, const wchar_t* name, const CRtti* type,
                                 bool kindOf) const override;
    const CRtti* GetRtti() const noexcept override;
    CVersion Version() const noexcept override;
    Result UpdateWorldData(float time) override = 0;

protected:
    friend class CTirak;
    CPointer<CCustomData> m_pNextCustomData;
};

}  // namespace ZT
