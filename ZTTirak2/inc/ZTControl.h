// ZT::CControl: the abstract base of everything that animates a scene-graph
// object from time, and ZT::CModifier, the kind the modifier lists hold.
//
// A control sits in the control (or modifier) list of one owner, which it
// names through m_pObject (no reference held), and links to the next control
// of that list through m_pNextControl (one reference held). The world update
// asks it for its transform step, data step and update depth.
#pragma once

#include <cstdint>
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
    // Releases the next control; a chain of any length is released without
    // nesting one destructor per element.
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

    // Maps a world time onto this control's own time: time x speed, wrapped
    // into [0, length] by the loop mode (0 none, 1 loop, else ping-pong).
    // loops receives the number of whole lengths the scaled time contains (0
    // when nothing wraps). A scaled time <= 0, or loop mode 0, comes back as
    // it is; a length <= 0 or NaN gives 0. Non-finite inputs take the same
    // steps (NaN or infinity out, never undefined behaviour). Any thread.
    float GetControlTime(float time, float length, float& loops) const noexcept;

    // Key searches over ascending key times (the order is relied on, not
    // checked); two times are one key when closer than half a control time
    // unit. No key outside the vectors is ever read, whatever the order or a
    // NaN among the times. Any thread.
    //
    // index: the last key at or before the time, or the hinted key (clamped
    // into range) when the time is on it; -1 before the first key.
    static IndexResult GetKeyInfo(float time, const std::vector<float>& keys, int hint, int& index) noexcept;
    // As above, but index starts as the hint and is left so on results 0 and
    // 1 (it may then be out of range); a hint past the end restarts at 0.
    static IndexResult GetKeyInfo(float time, const std::vector<float>& keys, uint32_t hint, uint32_t& index) noexcept;
    // The pair of keys around the time, without tolerance: keys[prev] <= time
    // < keys[next] and ratio the linear position between them (results 2 and
    // 4); on or outside the ends ratio 0 and prev = next = hint at the end
    // key; a NaN time gives 3, ratio 0, prev = next = hint. hint is left on
    // prev for the next call. No keys: 0, outputs unchanged.
    static IndexResult GetKeyInfo(float time, const std::vector<float>& keys, uint32_t& hint, float& ratio,
                                  uint32_t& prev, uint32_t& next) noexcept;
    // The pair of keys around the time with tolerance, and ratio the shaped
    // progress of the transition into keys[next]: lengths and types give, per
    // key, the length and shape of the transition that ends at it (the length
    // capped at the gap between the keys). No keys, or lengths or types
    // shorter than keys: 0, outputs unchanged.
    static IndexResult GetKeyInfo(float time, const std::vector<float>& keys, const std::vector<float>& lengths,
                                  const std::vector<ETransitionType>& types, uint32_t& hint, float& ratio,
                                  uint32_t& prev, uint32_t& next) noexcept;

    // One sixtieth of the control's time unit.
    static float UnitControlTime() noexcept { return static_cast<float>(1.0 / 60.0); }

    // Shapes a linear transition ratio r by the transition type; an unknown
    // type (0 included) leaves r as it is.
    static float AdjustTransitionRatio(float ratio, ETransitionType type) noexcept;

    // Where a key for the time goes to keep keys ascending: exists true and
    // index the key already within tolerance of the time, else exists false
    // and index the first key after the time (keys.size() when none is).
    static void GetInsertIndex(const std::vector<float>& keys, float time, uint32_t& index, bool& exists) noexcept;

    // The tirak search of this control, then the rest of the chain.
    CBase* GetObjectByNameRtti(const wchar_t* name, const CRtti* type, bool kindOf) const override;
    void GetAllObjectsByNameRtti(std::vector<CBase*>& found, const wchar_t* name, const CRtti* type,
                                 bool kindOf) const override;
    const CRtti* GetRtti() const noexcept override;
    CVersion Version() const noexcept override;
    // The tirak copy, then copies of the rest of the chain linked behind it
    // (no owner until attached). A failure leaves the copy without a next
    // control.
    Result DeepCopyTo(CPointer<CBase>& copy, std::map<CBase*, CBase*>& copies, CProgress* progress) const override;
    // The tirak level, then the control fields and the next control, shared;
    // the target keeps its own owner, and its old next control goes to
    // `released`.
    // 0x80000005 for a target that is not a control, or a modifier target
    // whose new chain would hold a control that is not a modifier.
    Result AssignTo(CBase* target, std::vector<CPointer<CBase>>& released, CProgress* progress) override;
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
    // The owner stays only when it outlives the load and its control or
    // modifier list reaches this control.
    void DropUnheldReferences(const CStream::ObjectSet& kept) override;
    bool HasUnheldReferences() const override;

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
