#include "anim/JTPCComic.h"

#include "anim/JTPCComicPlacement.h"
#include "model/JTPCCore.h"

namespace {

constexpr int kFixedSlots = 4;  // slots 0-3 fixed effects, 4-7 comic tracks
constexpr uint8_t kLayerUnused = 0xFF;
constexpr uint8_t kLayerVisible = 1;

// The effect records of a collection that really exist: a count with no
// array has none.
int EffectCount(const _JTPCComicEffectTrackDataCollection* c)
{
    return c != nullptr && c->effects != nullptr ? c->effectCount : 0;
}

// The effect `effect` names, or null when the slots cannot hold it or the
// collection lacks it.
const _JTPCComicEffect* EffectOf(const _JTPCComicEffectTrackDataCollection* c, int effect)
{
    if (effect < 0 || effect >= kJTPCComicEffectLimit || effect >= EffectCount(c)) return nullptr;
    return &c->effects[effect];
}

bool HasComicTracks(const _JTPCAnimationData* animation)
{
    return animation != nullptr && animation->comicTracks != nullptr && animation->comicTrackCount > 0;
}

// What a slot is to show this frame, before it is started.
struct Candidate {
    int effect = -1;
    uint16_t repeat = 0;
};

}  // namespace

int JTPCResetEffectSlot(_JTPCWorkingArea* area, uint16_t slot)
{
    if (area == nullptr || slot >= kJTPCComicSlotCount) return 0;
    _JTPCComicEffectSlot& s = area->comicSlots[slot];
    s.opacity = 0;
    s.repeatCount = 0;
    s.period = 0;
    s.effect = -1;
    if (s.quadCoords != nullptr) {
        s.quadCoords[0] = {0, 0};
        s.quadCoords[1] = {ZTFIX_ONE, 0};
        s.quadCoords[2] = {0, ZTFIX_ONE};
        s.quadCoords[3] = {ZTFIX_ONE, ZTFIX_ONE};
    }
    for (_JTPCComicLayerState& layer : s.layers) {
        layer.state = kLayerUnused;
        layer.followHead = 1;
        layer.followRoll = 1;
    }
    return 1;
}

int JTPCStartEffectSlot(_JTPCWorkingArea* area, const _JTPCComicEffectTrackDataCollection* collection,
                        uint16_t effect, uint16_t slot)
{
    if (area == nullptr || slot >= kJTPCComicSlotCount) return 0;
    const _JTPCComicEffect* e = EffectOf(collection, effect);
    if (e == nullptr) return 0;
    _JTPCComicEffectSlot& s = area->comicSlots[slot];
    s.elapsed = 0;
    s.period = e->period;
    for (int j = 0; j < kJTPCComicLayerCount; ++j) {
        if (e->layerTracks[j] != nullptr) s.layers[j].frame = 0;
    }
    return 1;
}

int JTPCFindEffectKeys(_JTPCWorkingArea* area, const _JTPCComicEffectTrackDataCollection* collection,
                       const _JTPCComicLayerKey** previous, const _JTPCComicLayerKey** next, int layer, int effect,
                       uint32_t time, int slot)
{
    if (previous == nullptr || next == nullptr) return 0;
    *previous = nullptr;
    *next = nullptr;
    if (area == nullptr || slot < 0 || slot >= kJTPCComicSlotCount || layer < 0 || layer >= kJTPCComicLayerCount)
        return 0;
    const _JTPCComicEffect* e = EffectOf(collection, effect);
    if (e == nullptr) return 0;
    const _JTPCComicLayerTrack* track = e->layerTracks[layer];
    if (track == nullptr || track->keys == nullptr || track->keyCount == 0) return 0;

    const _JTPCComicLayerKey* keys = track->keys;
    const size_t last = track->keyCount - 1u;
    if (time < keys[0].time || time > keys[last].time) return 1;
    size_t i = last;
    while (i > 0 && keys[i].time > time) --i;
    *previous = &keys[i];
    *next = &keys[i < last ? i + 1 : last];
    area->comicSlots[slot].layers[layer].frameListIndex = keys[i].frameList;
    return 1;
}

int JTPCEffectLayerFromKeys(const _JTPCWorkingArea* area, _JTPCComicLayerState* state,
                            const _JTPCComicLayerKey* previous, const _JTPCComicLayerKey* next)
{
    if (area == nullptr || state == nullptr || previous == nullptr || next == nullptr) return 0;
    ZTFixed a[4], b[4];
    uint16_t vertexA = 0, vertexB = 0;
    if (JTPCEffectKeyBox(area, previous, &a[0], &a[1], &a[2], &a[3], &vertexA) == 0) return 0;
    if (JTPCEffectKeyBox(area, next, &b[0], &b[1], &b[2], &b[3], &vertexB) == 0) return 0;
    for (int i = 0; i < 4; ++i) {
        state->boxA[i] = a[i];
        state->boxB[i] = b[i];
    }
    state->vertexA = vertexA;
    state->vertexB = vertexB;
    state->timeA = previous->time;
    state->timeB = next->time;
    state->opacityA = previous->opacity;
    state->opacityB = next->opacity;
    state->state = kLayerVisible;
    const JTPCAnchorFollow follow = JTPCEffectAnchorFollow(previous->anchor);
    if (follow.head == 0) state->followHead = 0;
    if (follow.roll == 0) state->followRoll = 0;
    return 1;
}

int JTPCUpdateEffectSlot(_JTPCWorkingArea* area, const _JTPCComicEffectTrackDataCollection* collection,
                         uint16_t effect, uint16_t slot)
{
    if (area == nullptr || slot >= kJTPCComicSlotCount) return 0;
    const _JTPCComicEffect* e = EffectOf(collection, effect);
    if (e == nullptr) return 0;
    _JTPCComicEffectSlot& s = area->comicSlots[slot];
    // repeatCount x period fits 32 bits: both are 16-bit.
    if (s.repeatCount != kJTPCComicEndless && s.elapsed >= uint32_t{s.repeatCount} * s.period)
        return JTPCResetEffectSlot(area, slot);
    // An endless effect without a period has no run to be into: it stays at
    // its first moment.
    s.elapsed = s.period != 0 ? s.elapsed % s.period : 0;

    for (int j = 0; j < kJTPCComicLayerCount; ++j) {
        if (e->layerTracks[j] == nullptr) continue;
        const _JTPCComicLayerKey* previous = nullptr;
        const _JTPCComicLayerKey* next = nullptr;
        if (JTPCFindEffectKeys(area, collection, &previous, &next, j, effect, s.elapsed, slot) == 0) return 0;
        if (previous != nullptr && next != nullptr) {
            if (JTPCEffectLayerFromKeys(area, &s.layers[j], previous, next) == 0) return 0;
        } else {
            s.layers[j].state = kLayerUnused;
        }
    }
    return 1;
}

int16_t JTPCPrepareComicEffect(_JTPCWorkingArea* area, uint32_t /*duration*/, uint32_t t,
                               const _JTPCAnimationData* animation,
                               const _JTPCComicEffectTrackDataCollection* comicA,
                               const _JTPCComicEffectTrackDataCollection* comicB, _tmpJTPCStampCollect* stamps)
{
    if (area == nullptr) return -1;
    if (JTPCCheckWorkingArea(area) != JTPC_VALID) {
        JTPCSetStatus(area, JTPC_STATUS_COMIC_RESET);
        return -1;
    }
    _tmpJTPCStampCollect unused{};
    _tmpJTPCStampCollect& st = stamps != nullptr ? *stamps : unused;

    Candidate candidates[kJTPCComicSlotCount];

    // The player may write the count directly; the records hold four.
    const int fixedCount = area->fixedEffectCount < 0 ? 0
                           : area->fixedEffectCount > kJTPCFixedEffectCapacity ? kJTPCFixedEffectCapacity
                                                                               : area->fixedEffectCount;
    for (int k = 0; k < fixedCount; ++k) {
        _JTPCComicEffectSlot& s = area->comicSlots[k];
        const _JTPCFixedEffect& fixed = area->fixedEffects[k];
        s.startTime = 0;
        const uint16_t index = static_cast<uint16_t>(fixed.effect);
        if (index < EffectCount(comicB)) {
            candidates[k] = {index, kJTPCComicEndless};
            s.layer = static_cast<uint16_t>(fixed.layer);
        }
    }

    const bool hasTracks = HasComicTracks(animation);
    if (hasTracks) {
        const int trackCount = animation->comicTrackCount < kJTPCMaxComicTracks ? animation->comicTrackCount
                                                                                  : kJTPCMaxComicTracks;
        for (int i = 0; i < trackCount; ++i) {
            const _JTPCComicTrack& track = animation->comicTracks[i];
            const int k = kFixedSlots + i;
            _JTPCComicEffectSlot& s = area->comicSlots[k];
            const int keyCount = track.keys != nullptr ? track.keyCount : 0;
            for (int n = 0; n < keyCount && track.keys[n].start <= t; ++n) {
                const _JTPCComicKey& key = track.keys[n];
                // A key naming no effect of the collection starts nothing; the
                // host's key is never written, since characters prepared in
                // parallel may share it.
                const _JTPCComicEffect* e = EffectOf(comicA, key.effect);
                if (e == nullptr) continue;
                candidates[k] = {key.effect, key.repeat != 0 ? key.repeat : e->defaultRepeat};
                s.startTime = key.start;
                s.layer = track.layer;
            }
        }
    }

    int16_t result = 1;
    auto fail = [&](int16_t status) {
        if (result == 1) JTPCSetStatus(area, status);
        result = -1;
    };
    for (int k = 0; k < kJTPCComicSlotCount; ++k) {
        _JTPCComicEffectSlot& s = area->comicSlots[k];
        s.effect = -1;
        const _JTPCComicEffectTrackDataCollection* collection = comicB;
        if (k < kFixedSlots) {
            st.useSetB[k] = 1;
        } else if (!hasTracks) {
            st.index[k] = -1;
            continue;
        } else {
            collection = comicA;
            st.useSetB[k] = 0;
        }
        if (JTPCResetEffectSlot(area, static_cast<uint16_t>(k)) == 0) {
            fail(JTPC_STATUS_COMIC_RESET);
            st.index[k] = -1;
            continue;
        }
        st.index[k] = -1;
        const Candidate& c = candidates[k];
        if (c.effect < 0) continue;

        const uint16_t effect = static_cast<uint16_t>(c.effect);
        s.effect = static_cast<int16_t>(c.effect);
        st.index[k] = static_cast<int16_t>(collection->effects[c.effect].imageIndex);
        if (JTPCStartEffectSlot(area, collection, effect, static_cast<uint16_t>(k)) == 0) {
            fail(JTPC_STATUS_COMIC_START);
            JTPCResetEffectSlot(area, static_cast<uint16_t>(k));
            st.index[k] = -1;
            continue;
        }
        s.repeatCount = c.repeat;
        if (k >= kFixedSlots) s.elapsed = t - s.startTime;
        if (JTPCUpdateEffectSlot(area, collection, effect, static_cast<uint16_t>(k)) == 0) {
            // A half-updated slot would draw stale layers: the slot shows nothing.
            fail(JTPC_STATUS_COMIC_UPDATE);
            JTPCResetEffectSlot(area, static_cast<uint16_t>(k));
            st.index[k] = -1;
            continue;
        }
        bool anyVisible = false;
        for (const _JTPCComicLayerState& layer : s.layers) anyVisible = anyVisible || layer.state != kLayerUnused;
        if (!anyVisible) {
            s.effect = -1;
            st.index[k] = -1;
        }
    }
    return result;
}
