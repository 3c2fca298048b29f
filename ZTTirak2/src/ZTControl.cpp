#include "ZTControl.h"

#include <cmath>

namespace ZT {

namespace {

// Half a control time unit, rounded to float: two times closer than this are
// one key.
constexpr float kKeyTolerance = static_cast<float>((1.0 / 60.0) / 2.0);

}  // namespace

CControl::CControl(const CControl& other)
    : CTirak(other),
      m_nLoopMode(other.m_nLoopMode),
      m_fSpeed(other.m_fSpeed),
      m_fControlParam(other.m_fControlParam),
      m_fPriority(other.m_fPriority),
      m_bActive(other.m_bActive)
{}

CControl::~CControl() { m_pNextControl.Reset(); }

Result CControl::Factory(CPointer<CBase>&) { return ZT_E_INVALIDARG; }

void CControl::SetListObject(CTirak* owner)
{
    for (CControl* c = this; c; c = c->m_pNextControl.Get()) {
        c->SetModified(true);
        c->SetObject(owner);
    }
}

void CControl::SetObject(CTirak* owner)
{
    m_pObject = owner;
    SetModified(true);
}

CBase* CControl::GetObjectByNameRtti(const wchar_t* name, const CRtti* type, bool kindOf) const
{
    if (CBase* found = CTirak::GetObjectByNameRtti(name, type, kindOf)) return found;
    return SearchHeld(this, m_pNextControl.Get(), name, type, kindOf);
}

void CControl::GetAllObjectsByNameRtti(std::vector<CBase*>& found, const wchar_t* name, const CRtti* type,
                                       bool kindOf) const
{
    CTirak::GetAllObjectsByNameRtti(found, name, type, kindOf);
    SearchAllHeld(this, m_pNextControl.Get(), found, name, type, kindOf);
}

const CRtti* CControl::GetRtti() const noexcept { return &g_CControlRtti; }

CVersion CControl::Version() const noexcept { return CVersion(2, 2); }

Result CControl::AssignTo(CBase* target, std::vector<CPointer<CBase>>& released, CProgress* progress)
{
    const Result r = CTirak::AssignTo(target, released, progress);
    if (r.IsFailed()) return r;
    if (!target->IsKindOf(&g_CControlRtti)) return ZT_E_WRONGKIND;
    CControl* t = static_cast<CControl*>(target);
    if (t == this) return ZT_OK;
    // A modifier's chain is a modifier list: it takes no other kind of control.
    if (t->IsKindOf(&g_CModifierRtti)) {
        for (const CControl* c = m_pNextControl.Get(); c; c = c->m_pNextControl.Get()) {
            if (!c->IsKindOf(&g_CModifierRtti)) return ZT_E_WRONGKIND;
        }
    }
    t->m_nLoopMode = m_nLoopMode;
    t->m_pObject = m_pObject;
    t->m_fSpeed = m_fSpeed;
    t->m_fControlParam = m_fControlParam;
    t->m_fPriority = m_fPriority;
    t->m_bActive = m_bActive;
    if (t->m_pNextControl) released.emplace_back(t->m_pNextControl.Get());
    t->m_pNextControl = m_pNextControl;
    return ZT_OK;
}

uint32_t CControl::GetMemoryUsed() const { return CBase::GetMemoryUsed() + 48; }

Result CControl::UpdateWorldData(float) { return m_bActive ? ZT_OK : ZT_NOTHING_DONE; }

Result CControl::UpdateWorldRTS(float) { return m_bActive ? ZT_OK : ZT_NOTHING_DONE; }

Result CControl::GraftTo(CTirak* target)
{
    const Result r = CTirak::GraftTo(target);
    if (r.IsFailed()) return r;
    return m_pNextControl ? m_pNextControl->GraftTo(target) : ZT_OK;
}

Result CControl::GraftToByMap(std::map<CBase*, CBase*>& copies)
{
    const Result r = CTirak::GraftToByMap(copies);
    if (r.IsFailed()) return r;
    return m_pNextControl ? m_pNextControl->GraftToByMap(copies) : ZT_OK;
}

Result CControl::UpdateWorldPriority(int32_t) { return ZT_NOTHING_DONE; }

Result CControl::GetUpdateDepth(float, int&) { return ZT_NOTHING_DONE; }

bool CControl::IsSyncRequired() const { return false; }

bool CControl::IsKeyActive(int32_t) const { return true; }

void CControl::CollectPriorityInfo(float time, float span, std::vector<float>& times, std::vector<float>& priorities,
                                   std::vector<float>& values)
{
    const float t = time * m_fSpeed;
    const float e = t + span * m_fSpeed;
    if (t >= 0.0f) {
        if (MaxControlTime() > t) {
            times.push_back(time);
            priorities.push_back(m_fPriority);
            values.push_back(200.0f);
        }
    } else if (t < 0.0f && e > 0.0f) {
        times.push_back(0.0f / m_fSpeed);
        priorities.push_back(m_fPriority);
        values.push_back(200.0f);
    }
}

int CControl::IsHigherPriority(float time, float& bestTime, float& bestPriority)
{
    if (!(bestPriority < m_fPriority) || !m_bActive) return 0;
    const float d = time - bestTime;
    if (d >= kKeyTolerance || std::fabs(d) < kKeyTolerance) {
        bestTime = time;
        bestPriority = m_fPriority;
        return 2;
    }
    return 0;
}

bool CControl::IsPersist(int32_t) const { return true; }

float CControl::GetPriority(int32_t) const { return m_fPriority; }

const CRtti* CModifier::GetRtti() const noexcept { return &g_CModifierRtti; }

CVersion CModifier::Version() const noexcept { return CVersion(2, 0); }

}  // namespace ZT
