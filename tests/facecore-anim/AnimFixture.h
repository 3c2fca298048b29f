// An initialised working area after the per-frame reset, and tracks built
// from key vectors the test owns.
#pragma once

#include <cstdint>
#include <vector>

#include "InitialisedArea.h"
#include "model/JTPCCoreAPI.h"
#include "anim/JTPCAnimRecords.h"

class AnimArea {
public:
    AnimArea()
    {
        CJTPlayerCoreAPI::JTPCInitializeHSEData(m_area.Get());
        m_area->earliestKeyTime = kNoEarliest;
        m_area->liveValues = {};
    }
    _JTPCWorkingArea* Get() const { return m_area.Get(); }
    _JTPCWorkingArea* operator->() const { return m_area.Get(); }

    static constexpr uint32_t kNoEarliest = 0xFFFFFFFFu;

private:
    InitialisedArea m_area;
};

template <class Key>
_JTPCTrack TrackOf(const std::vector<Key>& keys, uint16_t weight = 255)
{
    return {static_cast<uint32_t>(keys.size()), keys.empty() ? nullptr : keys.data(), weight, 0};
}

// A track that claims keys it does not have.
inline _JTPCTrack CountWithoutKeys(uint32_t count, uint16_t weight = 255) { return {count, nullptr, weight, 0}; }

// 0 to 255 as the area's fraction w/255, as the description defines it.
inline ZTFixed Frac(uint32_t w) { return ZTFixDiv(static_cast<ZTFixed>(w << 16), 255 << 16); }
