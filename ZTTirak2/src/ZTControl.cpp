#include "ZTControl.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <utility>

#include "ZTChainStep.h"
#include "ZTCopyJournal.h"
#include "ZTMath.h"

namespace ZT {

thread_local const CBase* internal::CChainStep::t_pDriven = nullptr;

namespace {

// Half a control time unit, rounded to float: two times closer than this are
// one key.
constexpr float kKeyTolerance = static_cast<float>((1.0 / 60.0) / 2.0);

// Transition lengths at or below this have no window to rise through.
constexpr float kMinTransitionLength = 0.00001f;

bool IsOnKey(float time, float key) noexcept
{
    const float d = time - key;
    return std::fabs(d) < kKeyTolerance;
}

// A key is reached once the time is on it or clearly past it.
bool IsReached(float time, float key) noexcept
{
    const float d = time - key;
    return d >= kKeyTolerance || IsOnKey(time, key);
}

// Key counts beyond what the index type can name are searched as if the
// vector ended there, so every index handed out stays valid.
template <typename Index>
Index KeyCount(const std::vector<float>& keys) noexcept
{
    constexpr size_t kMax = static_cast<size_t>(std::numeric_limits<Index>::max());
    return static_cast<Index>(keys.size() < kMax ? keys.size() : kMax);
}

// Steps 4 on of the two single-index searches, from a start key in range.
// The backward walk stops at key 0 at the latest: the callers have found the
// time not before keys[0], which is exactly keys[0] > time being false.
template <typename Index>
CControl::IndexResult SearchFromHint(float time, const std::vector<float>& keys, Index n, Index& index) noexcept
{
    if (IsOnKey(time, keys[index])) return CControl::OnKey;
    if (time > keys[index]) {
        for (Index k = index + 1; k < n && keys[k] <= time; ++k) index = k;
        return IsOnKey(time, keys[index]) ? CControl::OnKey : CControl::BetweenForward;
    }
    while (keys[index] > time) --index;
    return CControl::BetweenBackward;
}

}  // namespace

CControl::CControl(const CControl& other)
    : CTirak(other),
      m_nLoopMode(other.m_nLoopMode),
      m_fSpeed(other.m_fSpeed),
      m_fControlParam(other.m_fControlParam),
      m_fPriority(other.m_fPriority),
      m_bActive(other.m_bActive)
{}

CControl::~CControl()
{
    // One link at a time: releasing the next control from here would nest one
    // destructor per element, and a long chain would run out of stack. Links
    // whose only holder is this chain are emptied before they die; the first
    // one held elsewhere keeps the rest of the chain.
    CPointer<CControl> next = std::move(m_pNextControl);
    // The acquiring load pairs with the release of the references dropped
    // by other threads.
    while (next && next->m_nRefCount.load(std::memory_order_acquire) == 1) {
        CPointer<CControl> after = std::move(next->m_pNextControl);
        next = std::move(after);
    }
}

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
    if (internal::CChainStep::IsDriven(this)) return nullptr;
    CBase* found = nullptr;
    internal::WalkChain(
        m_pNextControl.Get(), [](const CControl* c) { return c->m_pNextControl.Get(); },
        [&](const CControl* c) {
            internal::CChainStep step(c);
            found = SearchHeld(this, c, name, type, kindOf);
            return found == nullptr;
        });
    return found;
}

void CControl::GetAllObjectsByNameRtti(std::vector<CBase*>& found, const wchar_t* name, const CRtti* type,
                                       bool kindOf) const
{
    CTirak::GetAllObjectsByNameRtti(found, name, type, kindOf);
    if (internal::CChainStep::IsDriven(this)) return;
    internal::WalkChain(
        m_pNextControl.Get(), [](const CControl* c) { return c->m_pNextControl.Get(); },
        [&](const CControl* c) {
            internal::CChainStep step(c);
            SearchAllHeld(this, c, found, name, type, kindOf);
            return true;
        });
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
    // The owner stays the target's: it is still in its owner's list, which
    // must be able to find and detach it there.
    t->m_nLoopMode = m_nLoopMode;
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

Result CControl::DeepCopyTo(CPointer<CBase>& copy, std::map<CBase*, CBase*>& copies, CProgress* progress) const
{
    internal::CCopyJournal journal(copies);
    const Result r = CTirak::DeepCopyTo(copy, copies, progress);
    if (r.IsFailed() || r == ZT_NOTHING_DONE) return r;
    if (!m_pNextControl || internal::CChainStep::IsDriven(this)) return ZT_OK;
    // The copies are linked only once all of them exist: a failure part-way
    // leaves every copy made so far without a next control.
    std::vector<CPointer<CBase>> chain{copy};
    Result failure = ZT_OK;
    internal::WalkChain(
        m_pNextControl.Get(), [](const CControl* c) { return c->m_pNextControl.Get(); },
        [&](const CControl* c) {
            internal::CChainStep step(c);
            CPointer<CBase> next;
            const Result cr = c->DeepCopyTo(next, copies, progress);
            if (cr.IsFailed()) {
                failure = cr;
                return false;
            }
            chain.push_back(next);
            // A control copied before brings the copy of its own chain.
            return cr != ZT_NOTHING_DONE;
        });
    if (failure.IsFailed()) return failure;
    for (size_t i = chain.size() - 1; i > 0; --i) {
        CControl* before = static_cast<CControl*>(chain[i - 1].Get());
        before->m_pNextControl = static_cast<CControl*>(chain[i].Get());
        before->SetModified(true);
    }
    return ZT_OK;
}

Result CControl::GraftTo(CTirak* target)
{
    const Result r = CTirak::GraftTo(target);
    if (r.IsFailed()) return r;
    if (internal::CChainStep::IsDriven(this)) return ZT_OK;
    Result result = ZT_OK;
    internal::WalkChain(
        m_pNextControl.Get(), [](CControl* c) { return c->m_pNextControl.Get(); },
        [&](CControl* c) {
            internal::CChainStep step(c);
            result = c->GraftTo(target);
            return !result.IsFailed();
        });
    return result;
}

Result CControl::GraftToByMap(std::map<CBase*, CBase*>& copies)
{
    const Result r = CTirak::GraftToByMap(copies);
    if (r.IsFailed()) return r;
    if (internal::CChainStep::IsDriven(this)) return ZT_OK;
    Result result = ZT_OK;
    internal::WalkChain(
        m_pNextControl.Get(), [](CControl* c) { return c->m_pNextControl.Get(); },
        [&](CControl* c) {
            internal::CChainStep step(c);
            result = c->GraftToByMap(copies);
            return !result.IsFailed();
        });
    return result;
}

float CControl::GetControlTime(float time, float length, float& loops) const noexcept
{
    loops = 0.0f;
    const float x = time * m_fSpeed;
    if (m_nLoopMode == 0 || x <= 0.0f) return x;
    if (!(length > 0.0f)) return 0.0f;
    const float q = x / length;
    loops = std::floor(q);
    const float f = q - loops;
    if (m_nLoopMode == 1) return f * length;
    // The parity of the count, not the count itself: a float count can be far
    // beyond any integer type (or NaN), and every float from 2^24 up is even.
    const bool odd = std::fmod(loops, 2.0f) != 0.0f;
    return odd ? length - f * length : f * length;
}

CControl::IndexResult CControl::GetKeyInfo(float time, const std::vector<float>& keys, int hint, int& index) noexcept
{
    index = -1;
    const int n = KeyCount<int>(keys);
    if (n == 0) return NoKeys;
    if (time < keys[0]) return BeforeFirst;
    if (time > keys[n - 1]) {
        index = n - 1;
        return AfterLast;
    }
    index = hint < 0 ? 0 : (hint > n - 1 ? n - 1 : hint);
    return SearchFromHint(time, keys, n, index);
}

CControl::IndexResult CControl::GetKeyInfo(float time, const std::vector<float>& keys, uint32_t hint,
                                           uint32_t& index) noexcept
{
    index = hint;
    const uint32_t n = KeyCount<uint32_t>(keys);
    if (n == 0) return NoKeys;
    if (time < keys[0]) return BeforeFirst;
    if (time > keys[n - 1]) {
        index = n - 1;
        return AfterLast;
    }
    if (index >= n) index = 0;
    return SearchFromHint(time, keys, n, index);
}

CControl::IndexResult CControl::GetKeyInfo(float time, const std::vector<float>& keys, uint32_t& hint, float& ratio,
                                           uint32_t& prev, uint32_t& next) noexcept
{
    const uint32_t n = KeyCount<uint32_t>(keys);
    if (n == 0) return NoKeys;
    if (time <= keys[0]) {
        ratio = 0.0f;
        hint = prev = next = 0;
        return BeforeFirst;
    }
    if (time >= keys[n - 1]) {
        ratio = 0.0f;
        hint = prev = next = n - 1;
        return AfterLast;
    }
    if (hint >= n) hint = 0;
    IndexResult result;
    // Both walks end inside the vector: the tests above are exactly the
    // negations of the walks' conditions at the last and the first key.
    if (time >= keys[hint]) {
        while (keys[hint + 1] <= time) ++hint;
        prev = hint;
        next = hint + 1;
        result = BetweenForward;
    } else if (time < keys[hint]) {
        uint32_t p = hint - 1;
        while (keys[p] > time) {
            hint = p;
            --p;
        }
        prev = p;
        next = hint;
        hint = p;
        result = BetweenBackward;
    } else {
        // Only a NaN time gets here; with hint 0 a backward step would leave
        // the vector.
        ratio = 0.0f;
        prev = next = hint;
        return OnKey;
    }
    ratio = (time - keys[prev]) / (keys[next] - keys[prev]);
    return result;
}

CControl::IndexResult CControl::GetKeyInfo(float time, const std::vector<float>& keys,
                                           const std::vector<float>& lengths, const std::vector<ETransitionType>& types,
                                           uint32_t& hint, float& ratio, uint32_t& prev, uint32_t& next) noexcept
{
    const uint32_t n = KeyCount<uint32_t>(keys);
    if (n == 0) return NoKeys;
    // Every key found below is looked up in both: refuse rather than read
    // past their end.
    if (lengths.size() < n || types.size() < n) return NoKeys;
    if (keys[0] - time >= kKeyTolerance || IsOnKey(time, keys[0])) {
        ratio = 0.0f;
        hint = prev = next = 0;
        return BeforeFirst;
    }
    if (IsReached(time, keys[n - 1])) {
        ratio = 0.0f;
        hint = prev = next = n - 1;
        return AfterLast;
    }
    if (hint >= n) hint = 0;
    IndexResult result;
    // The first key lies clearly before the time and the last key is not
    // reached, so neither walk can leave the vector.
    if (time - keys[hint] >= kKeyTolerance) {
        next = hint + 1;
        while (IsReached(time, keys[next])) {
            hint = next;
            ++next;
        }
        prev = hint;
        result = BetweenForward;
    } else if (keys[hint] - time >= kKeyTolerance) {
        prev = hint - 1;
        while (keys[prev] - time >= kKeyTolerance) {
            hint = prev;
            --prev;
        }
        next = hint;
        hint = prev;
        result = BetweenBackward;
    } else {
        ratio = 0.0f;
        prev = next = hint;
        return OnKey;
    }
    const float length = CMath<float>::Min(keys[next] - keys[prev], lengths[next]);
    float r = CMath<float>::Min(keys[next] - time, length);
    if (length > kMinTransitionLength) r = (length - r) / length;
    ratio = AdjustTransitionRatio(r, types[next]);
    return result;
}

float CControl::AdjustTransitionRatio(float ratio, ETransitionType type) noexcept
{
    const float r = ratio;
    switch (type) {
    case TransitionHold:
        return 0.0f;
    case TransitionEaseOut:
        return r * (2.0f - r);
    case TransitionEaseIn:
        return r * r;
    case TransitionFastEnds:
        if (static_cast<double>(r) < 0.5) return 2.0f * r * (1.0f - r);
        return 1.0f - 2.0f * r * (1.0f - r);
    case TransitionEaseInOut:
        if (static_cast<double>(r) < 0.5) return 2.0f * r * r;
        return -2.0f * r * r + 4.0f * r - 1.0f;
    default:
        return r;
    }
}

void CControl::GetInsertIndex(const std::vector<float>& keys, float time, uint32_t& index, bool& exists) noexcept
{
    exists = false;
    index = 0;
    const uint32_t n = KeyCount<uint32_t>(keys);
    for (uint32_t k = 0; k < n; ++k) {
        if (IsOnKey(time, keys[k])) {
            exists = true;
            index = k;
            return;
        }
        if (keys[k] > time) {
            index = k;
            return;
        }
        index = k + 1;
    }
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
