/*
 * Keeps three singly linked lists on one object: controls, modifiers and custom data. The object
 * holds each list by its head and each element holds its successor. Attaching appends a whole
 * chain after refusing one that would form a loop, and detaching unlinks a single element.
 * Controls and modifiers also carry a plain pointer back to their owner, which has to be set and
 * cleared along with the links. Searches, grafts and the timed update take the lists in the order
 * controls, modifiers, custom data.
 */
#include "ZTTirak.h"

#include "ZTControl.h"

namespace ZT {

namespace {

CControl* LastInChain(CControl* c) noexcept
{
    if (c) {
        while (c->GetNextControl()) c = c->GetNextControl();
    }
    return c;
}

bool ChainContains(const CControl* head, const CControl* wanted) noexcept
{
    for (const CControl* c = head; c; c = c->GetNextControl()) {
        if (c == wanted) return true;
    }
    return false;
}

// True when some element of the chain starting at `first` is already in the
// list starting at `head`: appending the chain would close a loop.
bool ChainReachesList(const CControl* first, const CControl* head) noexcept
{
    // With a list X, Y and a chain Z, Y, the first chain element passes and the second is found:
    // appending would give X, Y, Z, Y and so on without end, and the walks here stop only at a
    // null successor.
    for (const CControl* c = first; c; c = c->GetNextControl()) {
        if (ChainContains(head, c)) return true;
    }
    return false;
}

bool DataChainContains(const CCustomData* head, const CCustomData* wanted) noexcept
{
    for (const CCustomData* d = head; d; d = d->GetNextCustomData()) {
        if (d == wanted) return true;
    }
    return false;
}

}  // namespace

CTirak::CTirak() noexcept = default;

// The lists are not copied; beyond the base part only the depth flag is taken. AssignTo is the way
// to share lists.
CTirak::CTirak(const CTirak& other) : CBase(other), m_bDepthDirty(other.m_bDepthDirty) {}

// Takes the name alone; lists and depth flag stay as they were.
CTirak& CTirak::operator=(const CTirak& other)
{
    if (this != &other) m_strName = other.m_strName;
    return *this;
}

CTirak::~CTirak()
{
    // Elements still naming this object as owner may outlive it (their list
    // heads can be shared with an assignment target): they are left without
    // an owner instead of naming a destroyed one.
    for (CControl* c = m_pControls.Get(); c; c = c->GetNextControl()) {
        // In a shared list an element may name another object, and that link must stay, so only
        // links to this object are cleared.
        if (c->m_pObject == this) c->m_pObject = nullptr;
    }
    for (CControl* c = m_pModifiers.Get(); c; c = c->GetNextControl()) {
        if (c->m_pObject == this) c->m_pObject = nullptr;
    }
    // The heads are released after both walks, since a release can destroy the elements being
    // walked.
    m_pCustomData.Reset();
    m_pModifiers.Reset();
    m_pControls.Reset();
}

Result CTirak::Factory(CPointer<CBase>&) { return ZT_E_INVALIDARG; }

CControl* CTirak::GetLastController() const noexcept { return LastInChain(m_pControls.Get()); }

CModifier* CTirak::GetLastModifier() const noexcept
{
    // Every element of the modifier list is a modifier: AttachModifier
    // refuses chains holding anything else.
    return static_cast<CModifier*>(LastInChain(m_pModifiers.Get()));
}

CCustomData* CTirak::GetLastCustomData() const noexcept
{
    CCustomData* d = m_pCustomData.Get();
    if (d) {
        while (d->GetNextCustomData()) d = d->GetNextCustomData();
    }
    return d;
}

Result CTirak::AttachControl(CControl* control)
{
    // An element has one successor link and one owner, so it cannot serve two lists. The checks
    // come before the first change, so a refused call leaves both sides as they were.
    if (!control || control->m_pObject || ChainReachesList(control, m_pControls.Get())) return ZT_E_INVALIDARG;
    SetModified(true);
    control->SetModified(true);
    control->SetObject(this);
    if (control->m_pNextControl) control->m_pNextControl->SetListObject(this);
    if (!m_pControls) {
        m_pControls = control;
    } else {
        // For a list A, B and a chain C, D the result is A, B, C, D. Only B's link changes, so B
        // is marked as modified too.
        CControl* last = GetLastController();
        last->m_pNextControl = control;
        last->SetModified(true);
    }
    return ZT_OK;
}

Result CTirak::AttachModifier(CModifier* modifier)
{
    if (!modifier || modifier->m_pObject || ChainReachesList(modifier, m_pModifiers.Get())) return ZT_E_INVALIDARG;
    // The whole chain is checked before anything changes, since GetLastModifier and DetachModifier
    // cast elements of this list without a check of their own.
    for (const CControl* c = modifier; c; c = c->GetNextControl()) {
        if (!c->IsKindOf(&g_CModifierRtti)) return ZT_E_INVALIDARG;
    }
    SetModified(true);
    modifier->SetModified(true);
    modifier->SetObject(this);
    if (modifier->m_pNextControl) modifier->m_pNextControl->SetListObject(this);
    if (!m_pModifiers) {
        m_pModifiers = modifier;
    } else {
        CControl* last = LastInChain(m_pModifiers.Get());
        last->m_pNextControl = modifier;
        last->SetModified(true);
    }
    return ZT_OK;
}

Result CTirak::InsertControlAtBefore(CControl* at, CControl* control)
{
    if (!at || !control || !m_pControls || at->m_pObject != this) return ZT_E_INVALIDARG;
    // A control of some list (this one included) would be cut out of it or
    // close this list into a loop.
    if (control->m_pObject || ChainContains(m_pControls.Get(), control)) return ZT_E_INVALIDARG;
    SetModified(true);
    if (m_pControls.Get() == at) {
        // The list head may be the only reference to this element. Overwriting the head would
        // release it before control's link takes it over, so it is held across both assignments.
        CPointer<CControl> hold(at);
        m_pControls = control;
        control->m_pNextControl = at;
        control->SetModified(true);
        control->SetObject(this);
        return ZT_OK;
    }
    for (CControl* c = m_pControls.Get(); c; c = c->GetNextControl()) {
        if (c->m_pNextControl.Get() == at) {
            // Linking control to its successor first keeps that element referenced when the
            // predecessor lets go, so no extra hold is needed. Inserting N before C in A, B, C
            // gives A, B, N, C.
            control->m_pNextControl = at;
            control->SetModified(true);
            c->m_pNextControl = control;
            c->SetModified(true);
            control->SetObject(this);
            return ZT_OK;
        }
    }
    // Reached when the element names this object as owner but is not in the control list, as with
    // an attached modifier.
    return ZT_E_WRONGKIND;
}

Result CTirak::DetachControl(CControl* control)
{
    if (!control || !m_pControls || control->m_pObject != this) return ZT_E_INVALIDARG;
    SetModified(true);
    if (m_pControls.Get() == control) {
        control->SetObject(nullptr);
        // The list may hold the last reference; without this one, moving the head could destroy
        // the element while its link is still to be reset.
        CPointer<CControl> hold(control);
        m_pControls = control->m_pNextControl;
        // Without this the detached element would still lead into the list, and attaching it again
        // would be refused because its chain reaches elements already there.
        control->m_pNextControl.Reset();
        control->SetModified(true);
        return ZT_OK;
    }
    for (CControl* c = m_pControls.Get(); c; c = c->GetNextControl()) {
        // The links run one way, so the predecessor has to be searched for. Detaching B from A, B,
        // C makes A lead to C and leaves B without a successor.
        if (c->m_pNextControl.Get() == control) {
            control->SetObject(nullptr);
            CPointer<CControl> hold(control);
            c->m_pNextControl = control->m_pNextControl;
            c->SetModified(true);
            control->m_pNextControl.Reset();
            control->SetModified(true);
            return ZT_OK;
        }
    }
    return ZT_E_WRONGKIND;
}

Result CTirak::DetachModifier(CModifier* modifier)
{
    if (!modifier || !m_pModifiers || modifier->m_pObject != this) return ZT_E_INVALIDARG;
    SetModified(true);
    if (m_pModifiers.Get() == modifier) {
        modifier->SetObject(nullptr);
        CPointer<CModifier> hold(modifier);
        m_pModifiers = static_cast<CModifier*>(modifier->m_pNextControl.Get());
        modifier->m_pNextControl.Reset();
        modifier->SetModified(true);
        return ZT_OK;
    }
    for (CControl* c = m_pModifiers.Get(); c; c = c->GetNextControl()) {
        if (c->m_pNextControl.Get() == modifier) {
            modifier->SetObject(nullptr);
            CPointer<CModifier> hold(modifier);
            c->m_pNextControl = modifier->m_pNextControl;
            c->SetModified(true);
            modifier->m_pNextControl.Reset();
            modifier->SetModified(true);
            return ZT_OK;
        }
    }
    return ZT_E_WRONGKIND;
}

void CTirak::RemoveControls()
{
    if (!m_pControls) return;
    SetModified(true);
    // Owners are cleared while the list can still be reached; elements held elsewhere would
    // otherwise go on naming this object after the reset.
    m_pControls->SetListObject(nullptr);
    m_pControls.Reset();
}

void CTirak::RemoveModifiers()
{
    if (!m_pModifiers) return;
    SetModified(true);
    m_pModifiers->SetListObject(nullptr);
    m_pModifiers.Reset();
}

Result CTirak::AttachCustomData(CCustomData* data)
{
    if (!data) return ZT_E_INVALIDARG;
    for (const CCustomData* d = data; d; d = d->GetNextCustomData()) {
        if (DataChainContains(m_pCustomData.Get(), d)) return ZT_E_INVALIDARG;
    }
    SetModified(true);
    if (!m_pCustomData) {
        m_pCustomData = data;
    } else {
        CCustomData* last = GetLastCustomData();
        last->m_pNextCustomData = data;
        last->SetModified(true);
    }
    return ZT_OK;
}

Result CTirak::DetachCustomData(CCustomData* data)
{
    if (!data) return ZT_E_INVALIDARG;
    SetModified(true);
    // An empty list and an element that is not in the list give the same result; only null counts
    // as an invalid argument.
    if (!m_pCustomData) return ZT_E_WRONGKIND;
    if (m_pCustomData.Get() == data) {
        CPointer<CCustomData> hold(data);
        m_pCustomData = data->m_pNextCustomData;
        data->m_pNextCustomData.Reset();
        data->SetModified(true);
        return ZT_OK;
    }
    for (CCustomData* d = m_pCustomData.Get(); d; d = d->GetNextCustomData()) {
        if (d->m_pNextCustomData.Get() == data) {
            CPointer<CCustomData> hold(data);
            d->m_pNextCustomData = data->m_pNextCustomData;
            d->SetModified(true);
            data->m_pNextCustomData.Reset();
            data->SetModified(true);
            return ZT_OK;
        }
    }
    return ZT_E_WRONGKIND;
}

CBase* CTirak::GetObjectByNameRtti(const wchar_t* name, const CRtti* type, bool kindOf) const
{
    // The first match wins: with equal names this object comes before its controls, then
    // modifiers, then custom data.
    if (CBase* found = CBase::GetObjectByNameRtti(name, type, kindOf)) return found;
    if (CBase* found = SearchHeld(this, m_pControls.Get(), name, type, kindOf)) return found;
    if (CBase* found = SearchHeld(this, m_pModifiers.Get(), name, type, kindOf)) return found;
    return SearchHeld(this, m_pCustomData.Get(), name, type, kindOf);
}

void CTirak::GetAllObjectsByNameRtti(std::vector<CBase*>& found, const wchar_t* name, const CRtti* type,
                                     bool kindOf) const
{
    CBase::GetAllObjectsByNameRtti(found, name, type, kindOf);
    SearchAllHeld(this, m_pControls.Get(), found, name, type, kindOf);
    SearchAllHeld(this, m_pModifiers.Get(), found, name, type, kindOf);
    SearchAllHeld(this, m_pCustomData.Get(), found, name, type, kindOf);
}

const CRtti* CTirak::GetRtti() const noexcept { return &g_CTirakRtti; }

CVersion CTirak::Version() const noexcept { return CVersion(2, 1); }

Result CTirak::AssignTo(CBase* target, std::vector<CPointer<CBase>>& released, CProgress* progress)
{
    const Result r = CBase::AssignTo(target, released, progress);
    if (r.IsFailed() || target == this) return r;
    if (!target->IsKindOf(&g_CTirakRtti)) return ZT_E_WRONGKIND;
    CTirak* t = static_cast<CTirak*>(target);
    t->m_bDepthDirty = m_bDepthDirty;
    // The target's old head is kept in released before it is overwritten, so this assignment
    // cannot destroy the old list; it lives at least until the caller drops that reference.
    if (t->m_pControls) released.emplace_back(t->m_pControls.Get());
    // Both objects now share the same elements, not copies. Owner links are not touched and go on
    // naming the object they named before.
    t->m_pControls = m_pControls;
    if (t->m_pModifiers) released.emplace_back(t->m_pModifiers.Get());
    t->m_pModifiers = m_pModifiers;
    if (t->m_pCustomData) released.emplace_back(t->m_pCustomData.Get());
    t->m_pCustomData = m_pCustomData;
    return ZT_OK;
}

uint32_t CTirak::GetMemoryUsed() const { return 76; }

Result CTirak::UpdateWorldData(float time)
{
    for (CControl* c = m_pControls.Get(); c; c = c->GetNextControl()) {
        // Lists can be shared after AssignTo, and objects of one depth are updated in parallel, so
        // two threads can reach the same element. The lock covers both steps of one element and is
        // released before the next is locked.
        std::lock_guard<std::mutex> hold(StepLockOf(c));
        Result r = c->UpdateWorldData(time);
        if (r.IsFailed()) return r;
        r = c->DoDataUpdate();
        if (r.IsFailed()) return r;
    }
    for (CControl* m = m_pModifiers.Get(); m; m = m->GetNextControl()) {
        std::lock_guard<std::mutex> hold(StepLockOf(m));
        const Result r = m->UpdateWorldData(time);
        if (r.IsFailed()) return r;
    }
    for (CCustomData* d = m_pCustomData.Get(); d; d = d->GetNextCustomData()) {
        std::lock_guard<std::mutex> hold(StepLockOf(d));
        const Result r = d->UpdateWorldData(time);
        if (r.IsFailed()) return r;
    }
    return ZT_OK;
}

Result CTirak::GraftTo(CTirak* target)
{
    if (!target) return ZT_E_INVALIDARG;
    // Empty lists are skipped, so an object with none returns ZT_OK. A failure returns at once and
    // does not undo lists already grafted.
    if (m_pControls) {
        const Result r = m_pControls->GraftTo(target);
        if (r.IsFailed()) return r;
    }
    if (m_pModifiers) {
        const Result r = m_pModifiers->GraftTo(target);
        if (r.IsFailed()) return r;
    }
    if (m_pCustomData) {
        const Result r = m_pCustomData->GraftTo(target);
        if (r.IsFailed()) return r;
    }
    return ZT_OK;
}

Result CTirak::GraftToByMap(std::map<CBase*, CBase*>& copies)
{
    if (m_pControls) {
        const Result r = m_pControls->GraftToByMap(copies);
        if (r.IsFailed()) return r;
    }
    if (m_pModifiers) {
        const Result r = m_pModifiers->GraftToByMap(copies);
        if (r.IsFailed()) return r;
    }
    if (m_pCustomData) {
        const Result r = m_pCustomData->GraftToByMap(copies);
        if (r.IsFailed()) return r;
    }
    return ZT_OK;
}

CCustomData::~CCustomData() = default;

CBase* CCustomData::GetObjectByNameRtti(const wchar_t* name, const CRtti* type, bool kindOf) const
{
    // What this element holds is searched before its successor, so a search that starts at the
    // list head can move down the chain.
    if (CBase* found = CTirak::GetObjectByNameRtti(name, type, kindOf)) return found;
    return SearchHeld(this, m_pNextCustomData.Get(), name, type, kindOf);
}

void CCustomData::GetAllObjectsByNameRtti(std::vector<CBase*>& found, const wchar_t* name, const CRtti* type,
                                          bool kindOf) const
{
    CTirak::GetAllObjectsByNameRtti(found, name, type, kindOf);
    SearchAllHeld(this, m_pNextCustomData.Get(), found, name, type, kindOf);
}

const CRtti* CCustomData::GetRtti() const noexcept { return &g_CCustomDataRtti; }

CVersion CCustomData::Version() const noexcept { return CVersion(2, 0); }

}  // namespace ZT
