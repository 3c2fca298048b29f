/*
 * Supplies the overrides of a control type that adds no work of its own: copying, assigning and
 * world-data updates go straight to CControl, while Factory refuses with ZT_E_INVALIDARG.
 */
#include "ZTDataControl.h"

namespace ZT {

CDataControl::~CDataControl() = default;

Result CDataControl::Factory(CPointer<CBase>&) { return ZT_E_INVALIDARG; }

const CRtti* CDataControl::GetRtti() const noexcept { return &g_CDataControlRtti; }

CVersion CDataControl::Version() const noexcept { return CVersion(2, 0); }

Result CDataControl::DeepCopyTo(CPointer<CBase>& copy, std::map<CBase*, CBase*>& copies, CProgress* progress) const
{
    return CControl::DeepCopyTo(copy, copies, progress);
}

Result CDataControl::AssignTo(CBase* target, std::vector<CPointer<CBase>>& released, CProgress* progress)
{
    return CControl::AssignTo(target, released, progress);
}

Result CDataControl::UpdateWorldData(float time) { return CControl::UpdateWorldData(time); }

// Ignores the time and changes no state; ZT_NOTHING_DONE tells the caller so.
Result CDataControl::UpdateWorldRTS(float) { return ZT_NOTHING_DONE; }

Result CDataControl::DoRTSUpdate() { return ZT_NOTHING_DONE; }

}  // namespace ZT
