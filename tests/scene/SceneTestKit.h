// Small concrete classes for the scene-graph tests: a control, a modifier and
// a custom-data object that count their steps and destructions, and nodes and
// instances that open their protected fields to the tests.
#pragma once

#include <atomic>
#include <vector>

#include "ZTAudioData.h"
#include "ZTAudioInstance.h"
#include "ZTBoundingMesh.h"
#include "ZTControl.h"
#include "ZTNode.h"

namespace scenetest {

// Destructions of the test classes below, across all tests.
inline std::atomic<int> g_Destroyed{0};

// Stands in for a concrete control whose answers a test sets beforehand. Its methods count their
// calls before they return, so steps that report a failure are counted too.
class TestControl : public ZT::CControl {
public:
    using ZT::CControl::m_fPriority;
    using ZT::CControl::m_fSpeed;
    using ZT::CControl::m_nLoopMode;
    using ZT::CControl::m_pNextControl;
    using ZT::CControl::m_pObject;
    ~TestControl() override { ++g_Destroyed; }

    ZT::Result UpdateWorldData(float time) override
    {
        ++dataSteps;
        lastTime = time;
        return dataResult;
    }
    float MaxControlTime() const override { return 10.0f; }
    ZT::Result UpdateWorldRTS(float) override
    {
        ++rtsSteps;
        return rtsResult;
    }
    ZT::Result DoRTSUpdate() override
    {
        ++doRts;
        return ZT::ZT_OK;
    }
    ZT::Result DoDataUpdate() override
    {
        ++doData;
        return doDataResult;
    }
    // Adds to the running maximum in depth and never lowers it. A failure set by the test comes
    // first, then the answer of dependsOn, then reportedDepth. With reportedDepth 2, a depth of 1
    // becomes 2 and a depth of 5 stays 5, both with ZT_OK, while -1 gives ZT_NOTHING_DONE.
    ZT::Result GetUpdateDepth(float time, int& depth) override
    {
        ++depthQueries;
        if (failDepth) return ZT::ZT_E_FAIL;
        if (dependsOn) return dependsOn->GetNextDepth(time, depth);
        if (reportedDepth >= 0 && reportedDepth > depth) depth = reportedDepth;
        return reportedDepth >= 0 ? ZT::ZT_OK : ZT::ZT_NOTHING_DONE;
    }
    bool IsSyncRequired() const override
    {
        ++syncQueries;
        return sync;
    }

    int dataSteps = 0, rtsSteps = 0, doRts = 0, doData = 0;
    // The -1 marks that no update has arrived yet, as long as tests pass times from 0 upwards.
    float lastTime = -1.0f;
    ZT::Result dataResult = ZT::ZT_OK, rtsResult = ZT::ZT_OK, doDataResult = ZT::ZT_OK;
    int reportedDepth = -1;
    bool failDepth = false;
    int depthQueries = 0;
    // Mutable because IsSyncRequired is const and still counts its calls.
    mutable int syncQueries = 0;
    // A plain pointer without a reference, so the test must keep the object alive while depths are
    // queried.
    ZT::CSpatial* dependsOn = nullptr;
    bool sync = false;
};

// Only data steps are counted here. The other steps succeed without leaving a trace, so a test
// cannot tell whether they ran.
class TestModifier : public ZT::CModifier {
public:
    ~TestModifier() override { ++g_Destroyed; }
    ZT::Result UpdateWorldData(float) override
    {
        ++dataSteps;
        return ZT::ZT_OK;
    }
    float MaxControlTime() const override { return 0.0f; }
    ZT::Result UpdateWorldRTS(float) override { return ZT::ZT_OK; }
    ZT::Result DoRTSUpdate() override { return ZT::ZT_OK; }
    ZT::Result DoDataUpdate() override { return ZT::ZT_OK; }
    int dataSteps = 0;
};

class TestCustomData : public ZT::CCustomData {
public:
    using ZT::CCustomData::m_pNextCustomData;
    ~TestCustomData() override { ++g_Destroyed; }
    ZT::Result UpdateWorldData(float) override
    {
        ++dataSteps;
        return ZT::ZT_OK;
    }
    int dataSteps = 0;
};

class TestNode : public ZT::CNode {
public:
    TestNode() = default;
    // Only the CNode part is copied, so depthBase starts again at 0 in the copy, whatever the
    // source had.
    TestNode(const TestNode& other) : ZT::CNode(other) {}
    ~TestNode() override { ++g_Destroyed; }
    using ZT::CNode::m_bNodeFlag1;
    using ZT::CNode::m_bNodeFlag2;
    using ZT::CNode::m_bNodeFlag3;
    using ZT::CNode::m_bSpatialFlag1;
    using ZT::CNode::m_bSpatialFlag2;
    using ZT::CNode::m_bSpatialFlag3;
    using ZT::CNode::m_Children;
    using ZT::CNode::m_LocalBound;
    using ZT::CNode::m_mWorld;
    using ZT::CNode::m_nDepth;
    using ZT::CNode::m_nSpatialAttribute;
    using ZT::CNode::m_nSpatialOption;
    using ZT::CNode::m_pBoundingMesh;
    using ZT::CNode::m_pLinkObject;
    using ZT::CNode::m_pParent;
    using ZT::CNode::m_WorldBound;
    using ZT::CNode::UpdateWorldBound;

    // Makes the copy a TestNode as well, so that its destruction is counted in g_Destroyed like
    // that of its source.
    ZT::Result CopyConstructTo(ZT::CPointer<ZT::CBase>& copy) const override
    {
        copy = new TestNode(*this);
        return ZT::ZT_OK;
    }
    // Returns the preset value, which lets a test choose the base depth of a node without building
    // a tree for it.
    int DepthBase() override { return depthBase; }
    int depthBase = 0;
};

class TestInstance : public ZT::CAudioInstance {
public:
    ~TestInstance() override { ++g_Destroyed; }
    using ZT::CAudioInstance::m_WorldBound;
    using ZT::CAudioInstance::UpdateWorldBound;
};

// Adds nothing but the count at destruction, which shows when the last reference to the data is
// gone.
class TestAudioData : public ZT::CAudioData {
public:
    ~TestAudioData() override { ++g_Destroyed; }
};

class TestMesh : public ZT::CBoundingMesh {
public:
    ~TestMesh() override { ++g_Destroyed; }
};

}  // namespace scenetest
