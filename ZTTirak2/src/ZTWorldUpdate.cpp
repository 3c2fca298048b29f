// The world update: depth-ordered passes over a subtree, the objects of one
// depth level run in parallel, and the bound pass of nodes, their children
// in parallel.
#include <algorithm>
#include <utility>
#include <vector>

#include "ZTNode.h"
#include "ZTParallel.h"

namespace ZT {

namespace {

// Both steps of one object; the data step runs even when the transform step
// failed. The first failure is the object's result.
Result RunSteps(CSpatial* object, float time)
{
    Result result = ZT_OK;
    try {
        result = object->UpdateWorldRTS(time);
    } catch (...) {
        result = ZT_E_OUTOFMEMORY;
    }
    try {
        const Result data = object->UpdateWorldData(time);
        if (!result.IsFailed()) result = data;
    } catch (...) {
        if (!result.IsFailed()) result = ZT_E_OUTOFMEMORY;
    }
    return result;
}

// The body of a level of two objects or more: each object's result goes to
// its own slot, so a failure is seen after the level whichever thread ran it.
class CParallelWorldRTSBody {
public:
    CParallelWorldRTSBody(float time, std::vector<CSpatial*>& level, std::vector<Result>& results)
        : m_fTime(time), m_pBegin(level.data()), m_pResults(results.data())
    {}
    void operator()(void* item) const
    {
        CSpatial** slot = static_cast<CSpatial**>(item);
        m_pResults[slot - m_pBegin] = RunSteps(*slot, m_fTime);
    }

private:
    float m_fTime;
    CSpatial** m_pBegin;
    Result* m_pResults;
};

// The level map: objects by ascending depth, objects of one depth in
// collection order. A sorted vector gives the order of a multimap without a
// node allocation per object.
using CLevelMap = std::vector<std::pair<int, CSpatial*>>;

void SortLevels(CLevelMap& levels)
{
    std::stable_sort(levels.begin(), levels.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

Result RunLevels(const CLevelMap& levels, float time)
{
    std::vector<CSpatial*> level;
    std::vector<void*> slots;
    std::vector<Result> results;
    for (auto it = levels.begin(); it != levels.end();) {
        const int depth = it->first;
        level.clear();
        for (; it != levels.end() && it->first == depth; ++it) level.push_back(it->second);
        if (level.size() == 1) {
            Result r = level[0]->UpdateWorldRTS(time);
            if (r.IsFailed()) return r;
            r = level[0]->UpdateWorldData(time);
            if (r.IsFailed()) return r;
            continue;
        }
        results.assign(level.size(), ZT_OK);
        slots.resize(level.size());
        for (size_t i = 0; i < level.size(); ++i) slots[i] = &level[i];
        const CParallelWorldRTSBody body(time, level, results);
        platform::ParallelForEach(slots.data(), slots.size(), [&body](void* item) { body(item); });
        // Every object had both steps; the first failure in level order now
        // ends the pass as a lone object's would.
        for (const Result& r : results) {
            if (r.IsFailed()) return r;
        }
    }
    return ZT_OK;
}

// The body of the bound loop: each child's bound pass, its result in its own
// slot.
class CParallelWorldBoundBody {
public:
    CParallelWorldBoundBody(std::vector<CSpatial*>& children, std::vector<Result>& results, Result (*bound)(CSpatial*))
        : m_pChildren(children.data()), m_pResults(results.data()), m_pBound(bound)
    {}
    void operator()(int i) const
    {
        CPointer<CSpatial> hold(m_pChildren[i]);
        try {
            m_pResults[i] = m_pBound(m_pChildren[i]);
        } catch (...) {
            m_pResults[i] = ZT_E_OUTOFMEMORY;
        }
    }

private:
    CSpatial** m_pChildren;
    Result* m_pResults;
    Result (*m_pBound)(CSpatial*);
};

}  // namespace

Result CSpatial::UpdateGS(float start, float span, float rate, bool propagate)
{
    try {
        const float end = start + span;
        if (rate > 0.0f) {
            const float step = 1.0f / rate;
            // A step of 0 never leaves start, and a huge count of passes
            // holds the caller for good: both are refused up front.
            if (!(step > 0.0f) || static_cast<double>(span) * static_cast<double>(rate) > MaxSyncPasses) {
                return ZT_E_INVALIDARG;
            }
            for (float t = start + step; t < end;) {
                const Result r = SyncGSWorldRTS(t);
                if (r.IsFailed()) return r;
                const float next = t + step;
                if (next == t) break;
                t = next;
            }
        }
        Result r = UpdateGSWorldRTS(end);
        if (r.IsFailed()) return r;
        r = UpdateWorldBound();
        if (r.IsFailed()) return r;
        if (propagate && m_pParent) {
            static_cast<CSpatial*>(m_pParent)->UpdateWorldBound();
            m_pParent->PropagateBoundToRoot();
        }
        return ZT_OK;
    } catch (...) {
        return ZT_E_OUTOFMEMORY;
    }
}

Result CSpatial::UpdateGSWorldRTS(float time)
{
    std::vector<CSpatial*> objects;
    Result r = CollectRtsUpdateObjs(objects);
    if (r.IsFailed()) return r;
    for (CSpatial* o : objects) o->m_bDepthDirty = true;
    CLevelMap levels;
    levels.reserve(objects.size());
    for (CSpatial* o : objects) {
        int d = 0;
        r = o->GetDepth(time, d);
        if (r.IsFailed()) return r;
        levels.emplace_back(d, o);
    }
    SortLevels(levels);
    return RunLevels(levels, time);
}

Result CSpatial::SyncGSWorldRTS(float time)
{
    std::vector<CSpatial*> objects;
    Result r = CollectRtsUpdateObjs(objects);
    if (r.IsFailed()) return r;
    for (CSpatial* o : objects) o->m_bDepthDirty = true;
    for (CSpatial* o : objects) {
        if (!o->IsSyncRequired()) continue;
        int d = 0;
        r = o->GetDepth(time, d);
        if (r.IsFailed()) return r;
    }
    CLevelMap levels;
    for (CSpatial* o : objects) {
        if (o->m_bDepthDirty) continue;
        int d = 0;
        r = o->GetDepth(time, d);
        if (r.IsFailed()) return r;
        levels.emplace_back(d, o);
    }
    SortLevels(levels);
    return RunLevels(levels, time);
}

void CSpatial::PropagateBoundToRoot()
{
    for (CNode* p = m_pParent; p; p = p->m_pParent) static_cast<CSpatial*>(p)->UpdateWorldBound();
}

Result CNode::UpdateWorldBound()
{
    std::vector<CSpatial*> children;
    children.reserve(m_Children.size());
    for (const CPointer<CSpatial>& child : m_Children) {
        if (child) children.push_back(child.Get());
    }
    if (children.empty()) return ZT_NOTHING_DONE;
    if (children.size() == 1) {
        const Result r = children[0]->UpdateWorldBound();
        if (r.IsFailed()) return r;
    } else {
        std::vector<Result> results(children.size(), ZT_OK);
        const CParallelWorldBoundBody body(children, results,
                                           [](CSpatial* child) { return child->UpdateWorldBound(); });
        platform::ParallelForRange(static_cast<int>(children.size()), [&body](int i) { body(i); });
        // Every child had its pass; a failed one leaves this bound as it was.
        for (const Result& r : results) {
            if (r.IsFailed()) return r;
        }
    }
    m_WorldBound = children[0]->m_WorldBound;
    for (size_t i = 1; i < children.size(); ++i) m_WorldBound += children[i]->m_WorldBound;
    return ZT_OK;
}

}  // namespace ZT
