// ZT::CControl: the abstract base of everything that animates a scene-graph
// object from time, and ZT::CModifier, the kind the modifier lists hold.
//
// A control sits in the control (or modifier) list of one owner, which it
// names through m_pObject (no reference held), and links to the next control
// of that list through m_pNextControl (one reference held). The world update
// asks it for its transform step, data step and update depth.
#pragma once

#include <vector>

#include "ZTTirak.h"

namespace ZT {

class CControl : public CTirak {
public:
    enum IndexResult : int32_t {
        NoKeys = 0,
        BeforeFirst = 1,
        BetweenBackward = 2,
        OnKey = 3,
        BetweenForward = 4,
        AfterLast = 5,
    };
    enum ETransitionType : int32_t {
        TransitionHold = 1,
        TransitionEaseOut = 2,
        TransitionEaseIn = 3,
        TransitionFastEnds = 4,
        TransitionEaseInOut = 5,
    };

    CControl() noexcept = default;
    // Loop mode, speed, parameter, priority and active flag; the copy has no
    // owner and no next control.
    CControl(const CControl& other);
    ~CControl() override;

    // 0x80000003: controls are not created by class name.
    static Result Factory(CPointer<CBase>& out);

    CTirak* GetObject() const noexcept { return m_pObject; }
    CControl* GetNextControl() const noexcept { return m_pNextControl.Get(); }
    bool IsActive() const noexcept { return m_bActive; }
    void SetActive(bool active) noexcept { m_bActive = active; }

    // For this control and each one chained behind it, in chain order: marks
    // it, then SetObject(owner).
    void SetListObject(CTirak* owner);

    // One sixtieth of the control's time unit.
    static float UnitControlTime() noexcept { return static_cast<float>(1.0 / 60.0); }

    // The tirak search of this control, then the rest of the chain.
    CBase* GetObjectByNameRtti(const wchar_t* name, const CRtti* type, bool kindOf) const override;
    void GetAllObjectsByNameRtti(std::vector<CBase*>& found, const wchar_t* name, const CRtti* type,
                                 bool kindOf) const override;
    const CRtti* GetRtti() const noexcept override;
    CVersion Version() const noexcept override;
    // The tirak level, then the control fields (the owner too) and the next
    // control, shared; the target's old next control goes to `released`.
    // 0x80000005 for a target that is not a control, or a modifier target
    // whose new chain would hold a control that is not a modifier.
    Result AssignTo(CBase* target, std::vector<CPointer<CBase>>& released, CProgress* progress) override;
    uint32_t GetMemoryUsed() const override;

    // 0 while active, 1 (nothing done) when not. Pure: concrete controls
    // override it and may call this body.
    Result UpdateWorldData(float time) override = 0;
    // The tirak graft, then the rest of the chain.
    Result GraftTo(CTirak* target) override;
    Result GraftToByMap(std::map<CBase*, CBase*>& copies) override;

    virtual void SetObject(CTirak* owner);
    virtual float MaxControlTime() const = 0;
    // 0 while active, 1 when not; pure with this body, as UpdateWorldData.
    virtual Result UpdateWorldRTS(float time) = 0;
    virtual Result UpdateWorldPriority(int32_t value);
    // Adds nothing to the owner's update depth: 1, depth unchanged.
    virtual Result GetUpdateDepth(float time, int& depth);
    virtual bool IsSyncRequired() const;
    virtual Result DoRTSUpdate() = 0;
    virtual Result DoDataUpdate() = 0;
    virtual bool IsKeyActive(int32_t value) const;
    virtual void CollectPriorityInfo(float time, float span, std::vector<float>& times, std::vector<float>& priorities,
                                     std::vector<float>& values);
    virtual int IsHigherPriority(float time, float& bestTime, float& bestPriority);
    virtual bool IsPersist(int32_t value) const;
    virtual float GetPriority(int32_t value) const;

protected:
    friend class CTirak;

    int32_t m_nLoopMode = 0;
    CTirak* m_pObject = nullptr;
    float m_fSpeed = 1.0f;
    float m_fControlParam = 1.0f;
    float m_fPriority = 0.0f;
    bool m_bActive = true;
    CPointer<CControl> m_pNextControl;
};

// The kind the modifier lists hold: a control handled through the control
// links alone. No such class exists in this system; hosts derive from it.
class CModifier : public CControl {
public:
    CModifier() noexcept = default;
    CModifier(const CModifier& other) : CControl(other) {}

    const CRtti* GetRtti() const noexcept override;
    CVersion Version() const noexcept override;
};

}  // namespace ZT
