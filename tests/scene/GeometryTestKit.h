// Concrete classes for the geometry, bounding-mesh and skin tests: a
// geometry with its own type record and factory that copies its positions to
// its world positions in its transform step, a copyable recording control, a
// data control, a control that moves its owner in the transform step, and a
// class derived from the skin.
#pragma once

#include <new>

#include "SceneTestKit.h"
#include "ZTBoneSkinControl.h"
#include "ZTDataControl.h"
#include "ZTGeometry.h"

namespace scenetest {

inline constexpr ZT::CRtti g_TestGeometryRtti{"CTestGeometry", &ZT::g_CGeometryRtti, 1, 0};

class TestGeometry : public ZT::CGeometry {
public:
    TestGeometry() = default;
    TestGeometry(const TestGeometry& other) : ZT::CGeometry(other), copyLocalToWorld(other.copyLocalToWorld) {}

    static ZT::Result Factory(ZT::CPointer<ZT::CBase>& out)
    {
        TestGeometry* g = new (std::nothrow) TestGeometry();
        out = g;
        return g ? ZT::ZT_OK : ZT::ZT_E_OUTOFMEMORY;
    }
    ZT::Result CopyConstructTo(ZT::CPointer<ZT::CBase>& copy) const override
    {
        TestGeometry* g = new (std::nothrow) TestGeometry(*this);
        copy = g;
        return g ? ZT::ZT_OK : ZT::ZT_E_OUTOFMEMORY;
    }
    const ZT::CRtti* GetRtti() const noexcept override { return &g_TestGeometryRtti; }
    ZT::CVersion Version() const noexcept override { return ZT::CVersion(1, 0); }
    ZT::Result CollectRtsUpdateObjs(std::vector<ZT::CSpatial*>& list) override
    {
        return ZT::CSpatial::CollectRtsUpdateObjs(list);
    }
    ZT::Result GetDepth(float time, int& depth) override { return ZT::CSpatial::GetDepth(time, depth); }
    // The positions to deform go into the world positions before the data
    // step, where a skin reads them.
    ZT::Result UpdateWorldRTS(float time) override
    {
        const ZT::Result r = ZT::CSpatial::UpdateWorldRTS(time);
        if (copyLocalToWorld && m_XYZBuffer.GetCount() == m_WorldXYZBuffer.GetCount()) {
            for (uint32_t i = 0; i < m_XYZBuffer.GetCount(); ++i)
                m_WorldXYZBuffer.GetData()[i] = m_XYZBuffer.GetData()[i];
        }
        return r;
    }

    using ZT::CGeometry::m_bBoundDirty;
    using ZT::CGeometry::m_bGeometryFlag1;
    using ZT::CGeometry::m_bGeometryFlag2;
    using ZT::CGeometry::m_bGeometryFlag3;
    using ZT::CGeometry::m_bSkinned;
    using ZT::CGeometry::m_LocalBound;
    using ZT::CGeometry::m_mWorld;
    using ZT::CGeometry::m_WorldBound;
    using ZT::CGeometry::UpdateWorldData;

    bool copyLocalToWorld = true;
};

// A keyed control that can be copied, recording its data steps.
class CopyableControl : public TestControl {
public:
    CopyableControl() = default;
    CopyableControl(const CopyableControl& other) : TestControl(other) {}
    ZT::Result CopyConstructTo(ZT::CPointer<ZT::CBase>& copy) const override
    {
        if (failCopy) return ZT::ZT_E_OUTOFMEMORY;
        copy = new CopyableControl(*this);
        return ZT::ZT_OK;
    }
    bool failCopy = false;
};

class TestDataControl : public ZT::CDataControl {
public:
    using ZT::CDataControl::m_pNextControl;
    using ZT::CDataControl::m_pObject;
    ZT::Result UpdateWorldData(float time) override
    {
        ++dataSteps;
        return ZT::CDataControl::UpdateWorldData(time);
    }
    float MaxControlTime() const override { return 1.0f; }
    ZT::Result DoDataUpdate() override { return ZT::ZT_OK; }
    int dataSteps = 0;
};

// Sets its owner's world matrix to a translation by `step` x the time in the
// transform step, as an animating control would.
class MoverControl : public ZT::CControl {
public:
    ZT::Result UpdateWorldData(float) override { return ZT::ZT_OK; }
    float MaxControlTime() const override { return 100.0f; }
    ZT::Result UpdateWorldRTS(float time) override
    {
        TestNode* node = static_cast<TestNode*>(m_pObject);
        node->m_mWorld = ZT::CMatrix4<float>::Identity;
        node->m_mWorld(3, 0) = step.x * time;
        node->m_mWorld(3, 1) = step.y * time;
        node->m_mWorld(3, 2) = step.z * time;
        return ZT::ZT_OK;
    }
    ZT::Result DoRTSUpdate() override { return ZT::ZT_OK; }
    ZT::Result DoDataUpdate() override { return ZT::ZT_OK; }
    ZT::CVector3<float> step{0.0f, 0.0f, 0.0f};
};

inline constexpr ZT::CRtti g_DerivedSkinRtti{"CDerivedSkin", &ZT::g_CBoneSkinControlRtti, 1, 0};

class DerivedSkin : public ZT::CBoneSkinControl {
public:
    const ZT::CRtti* GetRtti() const noexcept override { return &g_DerivedSkinRtti; }
};

// A skin whose links and fields the tests set directly.
class OpenSkin : public ZT::CBoneSkinControl {
public:
    using ZT::CBoneSkinControl::m_bones;
    using ZT::CBoneSkinControl::m_indexLists;
    using ZT::CBoneSkinControl::m_pNextControl;
    using ZT::CBoneSkinControl::m_referenceMatrices;
    using ZT::CBoneSkinControl::m_skinWeights;
};

inline ZT::CMatrix4<float> Translation(float x, float y, float z)
{
    ZT::CMatrix4<float> m = ZT::CMatrix4<float>::Identity;
    m(3, 0) = x;
    m(3, 1) = y;
    m(3, 2) = z;
    return m;
}

}  // namespace scenetest
