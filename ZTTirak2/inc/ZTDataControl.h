// ZT::CDataControl: the abstract kind of control that only updates data. It
// has no transform step: its UpdateWorldRTS and DoRTSUpdate answer 1
// (nothing done) whatever the active flag.
#pragma once

#include "ZTControl.h"

namespace ZT {

class CDataControl : public CControl {
public:
    CDataControl() noexcept = default;
    CDataControl(const CDataControl& other) : CControl(other) {}
    ~CDataControl() override;

    // 0x80000003: data controls are not created by class name.
    static Result Factory(CPointer<CBase>& out);

    const CRtti* GetRtti() const noexcept override;
    CVersion Version() const noexcept override;
    Result DeepCopyTo(CPointer<CBase>& copy, std::map<CBase*, CBase*>& copies, CProgress* progress) const override;
    Result AssignTo(CBase* target, std::vector<CPointer<CBase>>& released, CProgress* progress) override;
    // Persistence of this level: its version pair alone.
    Result SaveVersion(CStream& stream) const;
    const CVersion& Version(CStream& stream) const;
    Result Load(CStream& stream, CStream::CMemberLink* link, CProgress* progress) override;
    Result Save(CStream& stream, CProgress* progress) const override;
    uint32_t GetDiskUsed() const override;

    // 0 while active, 1 when not; pure with this body.
    Result UpdateWorldData(float time) override = 0;
    float MaxControlTime() const override = 0;
    Result UpdateWorldRTS(float time) override;
    Result DoRTSUpdate() override;
    Result DoDataUpdate() override = 0;
};

}  // namespace ZT
