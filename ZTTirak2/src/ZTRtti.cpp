// Every type record of the scene graph, constant-initialised in this one
// translation unit so that their addresses are unique and valid before any
// static initialiser runs.
#include "ZTRtti.h"

namespace ZT {

constinit const CRtti g_CBaseRtti{"CBase", nullptr, 2, 1};
constinit const CRtti g_CTirakRtti{"CTirak", &g_CBaseRtti, 2, 1};
constinit const CRtti g_CSpatialRtti{"CSpatial", &g_CTirakRtti, 2, 4};
constinit const CRtti g_CNodeRtti{"CNode", &g_CSpatialRtti, 2, 2};
constinit const CRtti g_CAudioInstanceRtti{"CAudioInstance", &g_CSpatialRtti, 2, 2};
constinit const CRtti g_CAudioDataRtti{"CAudioData", &g_CTirakRtti, 2, 0};
constinit const CRtti g_CBoundingMeshRtti{"CBoundingMesh", &g_CTirakRtti, 2, 2};
constinit const CRtti g_CGeometryRtti{"CGeometry", &g_CSpatialRtti, 2, 1};
constinit const CRtti g_CControlRtti{"CControl", &g_CTirakRtti, 2, 2};
constinit const CRtti g_CDataControlRtti{"CDataControl", &g_CControlRtti, 2, 0};
constinit const CRtti g_CBoneSkinControlRtti{"CBoneSkinControl", &g_CDataControlRtti, 2, 1};
constinit const CRtti g_CModifierRtti{"CModifier", &g_CControlRtti, 2, 0};
constinit const CRtti g_CCustomDataRtti{"CCustomData", &g_CTirakRtti, 2, 0};

}  // namespace ZT
