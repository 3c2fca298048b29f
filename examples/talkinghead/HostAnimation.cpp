/*
 * Turns viseme keys and a length into the keyframe tracks of a clip, and a period into those of an
 * idle loop. Each builder first fills the key vectors of the output struct, then points the tracks
 * at them and the animation data at the tracks. Changing a key vector afterwards can leave its
 * track with a stale pointer or count, so build again instead.
 */
#include "HostAnimation.h"

#include <cstring>

namespace jtphost {

namespace {

void SetTrack(_JTPCTrack& track, const void* keys, size_t count)
{
    track.keyCount = static_cast<uint32_t>(count);
    track.keys = count ? keys : nullptr;
    track.weight = 255;
    track.padding10 = 0;
}

}  // namespace

BlinkTemplates::BlinkTemplates()
{
    channels[0] = {5, 0, 0};
    channels[1] = {6, 0, 0};
    std::memset(&blink, 0, sizeof blink);
    blink.channelCount = 2;
    for (uint16_t& v : blink.boneValues) v = 127;
    blink.targetWeights[kBlinkTarget] = 255;
    blink.channels = channels;
    collection.templateCount = 1;
    collection.templates = &blink;
}

std::vector<_JTPCExpressionKey> BlinkKeys(uint32_t lengthMs, uint32_t firstMs, uint32_t everyMs)
{
    std::vector<_JTPCExpressionKey> keys;
    keys.push_back({0, 0, 0, 0});
    // A blink is added only if it ends within the length: 10000 ms with the defaults gives blinks
    // at 1200, 4800 and 8400, the last ending at 8570. The 64-bit time cannot wrap near the top of
    // the range, and a zero interval leaves just the rest key.
    for (uint64_t t = firstMs; everyMs > 0 && t + kBlinkMs <= lengthMs; t += everyMs) {
        const uint32_t s = static_cast<uint32_t>(t);
        keys.push_back({s, 0, 0, 0});
        keys.push_back({s + kBlinkCloseMs, 0, 255, 0});
        keys.push_back({s + kBlinkMs, 0, 0, 0});
    }
    return keys;
}

std::vector<_JTPCHeadMoveKey> HeadMoveKeys(uint32_t lengthMs)
{
    // With 3000 ms the nod peaks at 500 and ends at 750, and the turn peaks at 1500 and ends at
    // 1750. Tripling this rounded-down third cannot overflow.
    const uint32_t third = lengthMs / 3;
    // x nods, y turns; values on the face core's -255..255 scale, where 255
    // turns the head by 8 degrees.
    return {
        {0, 0, 0, 0, 0},
        {third / 4, 0, 0, 0, 0},
        {third / 2, 160, 0, 0, 0},
        {third * 3 / 4, 0, 0, 0, 0},
        {third + third / 4, 0, 0, 0, 0},
        {third + third / 2, 0, 220, 0, 0},
        {third + third * 3 / 4, 0, 0, 0, 0},
        {lengthMs, 0, 0, 0, 0},
    };
}

void BuildClipAnimation(const std::vector<VisemeKey>& visemes, uint32_t lengthMs, ClipAnimation& out)
{
    // Cleared first because the loop appends; the other two vectors are replaced whole.
    out.visemeKeys.clear();
    for (const VisemeKey& k : visemes) out.visemeKeys.push_back({k.time, k.viseme, k.weight});
    out.blinkKeys = BlinkKeys(lengthMs);
    out.headKeys = HeadMoveKeys(lengthMs);
    SetTrack(out.visemeTrack, out.visemeKeys.data(), out.visemeKeys.size());
    SetTrack(out.expressionTrack, out.blinkKeys.data(), out.blinkKeys.size());
    SetTrack(out.headTrack, out.headKeys.data(), out.headKeys.size());
    out.data = {};
    out.data.expressionTrack = &out.expressionTrack;
    out.data.headMoveTrack = &out.headTrack;
    out.data.visemeTrack = &out.visemeTrack;
    // An empty clip still gets a run of 1 ms.
    out.clip = {0, lengthMs > 0 ? lengthMs : 1, 1};
}

void BuildIdleAnimation(IdleAnimation& out)
{
    const uint32_t p = out.periodMs;
    // A period of 6000 gives blinks at 1200 and 4200; the next would start at 7200, past the end.
    out.blinkKeys = BlinkKeys(p, p / 5, p / 2);
    out.headKeys = {
        {0, 0, 0, 0, 0}, {p / 4, 40, -70, 20, 0}, {p / 2, -30, 60, -16, 0}, {p * 3 / 4, 30, 30, 12, 0}, {p, 0, 0, 0, 0},
    };
    out.eyeKeys = {
        {0, {0, 0, 0, 0}},           {p * 2 / 5, {0, 0, 0, 0}},   {p * 9 / 20, {12, 0, 12, 0}},
        {p * 3 / 5, {12, 0, 12, 0}}, {p * 13 / 20, {0, 0, 0, 0}}, {p, {0, 0, 0, 0}},
    };
    SetTrack(out.expressionTrack, out.blinkKeys.data(), out.blinkKeys.size());
    SetTrack(out.headTrack, out.headKeys.data(), out.headKeys.size());
    SetTrack(out.eyeTrack, out.eyeKeys.data(), out.eyeKeys.size());
    out.data = {};
    out.data.expressionTrack = &out.expressionTrack;
    out.data.headMoveTrack = &out.headTrack;
    out.data.eyeballMoveTrack = &out.eyeTrack;
}

}  // namespace jtphost
