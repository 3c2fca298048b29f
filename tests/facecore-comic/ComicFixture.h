// Fixtures of the comic-effect tests: a pretend-fitted face and builders of
// the host's effect collections and comic tracks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "InitialisedArea.h"
#include "anim/JTPCAnimRecords.h"
#include "anim/JTPCComicRecords.h"

// Whole mesh units as ZTFixed.
constexpr ZTFixed M(int v) { return ZTIntToFix(v); }

// An initialised area with a fitted face as far as the comic step looks: a
// face picture of width x height pixels, the mesh at 512 x 512 units (on a
// 512 x 512 picture a pixel is mesh units + 256) and vertices placed so that
// every face measure is its own round length:
//   0: x16-x15 = 40    1: y168-y32 = 180   2: x8-x0 = 100    3: y9-y10 = 24
//   4: x1-x11 = 80     5: y12-y13 = 36     6: x2-x3 = 60     7: y32-y33 = 28
//   8: x21-x19 = 72    9: y17-y18 = 52     12: x1-x0 = 220   13: y10 (20) + frame y offset
// Vertex 5 sits at (-64, 96); vertices 8 (0, 10) and 11 (40, 30) have their
// midpoint at (20, 20).
class ComicFace {
public:
    explicit ComicFace(int width = 512, int height = 512)
    {
        _JTPCWorkingArea* a = m_area.Get();
        a->globalArea = &m_global;
        a->faceWidth = static_cast<uint16_t>(width);
        a->faceHeight = static_cast<uint16_t>(height);
        a->meshHalfWidth = a->meshHalfHeight = M(256);
        a->meshWidth = a->meshHeight = M(512);
        for (_JTPCPoint3& p : a->arrays.vertices) p = {0, 0, 0};
        auto at = [&](int n, int x, int y) { a->arrays.vertices[n] = {M(x), M(y), 0}; };
        at(0, -100, 0);
        at(1, 120, 0);
        at(2, 60, 0);
        at(3, 0, 0);
        at(5, -64, 96);
        at(8, 0, 10);
        at(9, 0, 44);
        at(10, 0, 20);
        at(11, 40, 30);
        at(12, 0, 50);
        at(13, 0, 14);
        at(15, -20, 0);
        at(16, 20, 0);
        at(17, 0, 26);
        at(18, 0, -26);
        at(19, -36, 0);
        at(21, 36, 0);
        at(32, 0, -60);
        at(33, 0, -88);
        at(168, 0, 120);
    }

    // The clip rectangle x, y, w, h in face pixels with aspect num / den.
    void SetClipRect(int x, int y, int w, int h, int num, int den)
    {
        m_global.clipRect[0] = x;
        m_global.clipRect[1] = y;
        m_global.clipRect[2] = w;
        m_global.clipRect[3] = h;
        m_global.clipRect[4] = num;
        m_global.clipRect[5] = den;
        m_global.clipRectSet = 1;
    }

    _JTPCWorkingArea* Get() const { return m_area.Get(); }
    _JTPCWorkingArea* operator->() const { return m_area.Get(); }
    _JTPCGlobalArea& Global() { return m_global; }
    int InitResult() const { return m_area.Result(); }

private:
    InitialisedArea m_area;
    _JTPCGlobalArea m_global{};
};

// A layer key: box of width/256 of widthMeasure by height/256 of
// heightMeasure, point `align` of it on `anchor`, no offset.
inline _JTPCComicLayerKey LayerKey(uint16_t time, uint8_t anchor, uint8_t align, uint8_t widthMeasure,
                                   uint16_t width, uint8_t heightMeasure, uint16_t height, uint8_t opacity = 255,
                                   uint8_t frameList = 0)
{
    _JTPCComicLayerKey k{};
    k.time = time;
    k.frameList = frameList;
    k.opacity = opacity;
    k.widthMeasure = widthMeasure;
    k.heightMeasure = heightMeasure;
    k.anchor = anchor;
    k.align = align;
    k.width = width;
    k.height = height;
    return k;
}

// The fixture's usual key: a 64 x 32 box (width 32/256 of the 512-unit frame,
// height 16/256 of it) with its top-left corner on vertex 5 at (-64, 96), so
// its box is (-64, 96, 0, 64).
inline _JTPCComicLayerKey BoxKey(uint16_t time, uint8_t opacity = 255)
{
    return LayerKey(time, 5, 0, 10, 32, 11, 16, opacity);
}

// An effect as the tests describe it; a layer of nullopt has no track.
struct EffectSpec {
    uint16_t period = 1000;
    uint16_t defaultRepeat = 1;
    uint16_t imageIndex = 0;
    std::array<std::optional<std::vector<_JTPCComicLayerKey>>, 4> layers;
};

// A host's effect collection, its records owned here.
class ComicCollection {
public:
    explicit ComicCollection(std::vector<EffectSpec> specs) : m_specs(std::move(specs))
    {
        m_tracks.resize(m_specs.size() * 4);
        m_effects.resize(m_specs.size());
        for (size_t e = 0; e < m_specs.size(); ++e) {
            _JTPCComicEffect& effect = m_effects[e];
            effect = {};
            effect.imageIndex = m_specs[e].imageIndex;
            effect.period = m_specs[e].period;
            effect.defaultRepeat = m_specs[e].defaultRepeat;
            for (int j = 0; j < 4; ++j) {
                const auto& keys = m_specs[e].layers[j];
                if (!keys) continue;
                _JTPCComicLayerTrack& track = m_tracks[e * 4 + j];
                track = {keys->empty() ? nullptr : keys->data(), static_cast<uint16_t>(keys->size()), 0};
                effect.layerTracks[j] = &track;
            }
        }
        m_collection.effectCount = static_cast<uint16_t>(m_effects.size());
        m_collection.effects = m_effects.empty() ? nullptr : m_effects.data();
    }
    ComicCollection(const ComicCollection&) = delete;
    ComicCollection& operator=(const ComicCollection&) = delete;

    _JTPCComicEffectTrackDataCollection* Get() { return &m_collection; }
    _JTPCComicLayerTrack& Track(size_t effect, int layer) { return m_tracks[effect * 4 + layer]; }

private:
    std::vector<EffectSpec> m_specs;
    std::vector<_JTPCComicLayerTrack> m_tracks;
    std::vector<_JTPCComicEffect> m_effects;
    _JTPCComicEffectTrackDataCollection m_collection{};
};

// An animation with up to four comic tracks and nothing else.
class ComicAnimation {
public:
    struct TrackSpec {
        uint16_t layer = 1;
        std::vector<_JTPCComicKey> keys;
    };

    explicit ComicAnimation(std::vector<TrackSpec> tracks) : m_specs(std::move(tracks))
    {
        for (TrackSpec& s : m_specs) {
            _JTPCComicTrack t{};
            t.keyCount = static_cast<uint16_t>(s.keys.size());
            t.keys = s.keys.empty() ? nullptr : s.keys.data();
            t.layer = s.layer;
            m_tracks.push_back(t);
        }
        m_animation.comicTrackCount = static_cast<uint16_t>(m_tracks.size());
        m_animation.comicTracks = m_tracks.empty() ? nullptr : m_tracks.data();
    }
    ComicAnimation(const ComicAnimation&) = delete;
    ComicAnimation& operator=(const ComicAnimation&) = delete;

    _JTPCAnimationData* Get() { return &m_animation; }
    const std::vector<_JTPCComicKey>& Keys(size_t track) const { return m_specs[track].keys; }

private:
    std::vector<TrackSpec> m_specs;
    std::vector<_JTPCComicTrack> m_tracks;
    _JTPCAnimationData m_animation{};
};
