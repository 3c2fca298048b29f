/*
 * Finds the stretch of the speech that holds the open-mouth keys and shifts the viseme keys to its
 * start.
 */
#include "HostClip.h"

#include <algorithm>

namespace jtphost {

namespace {
constexpr uint32_t kLeadMs = 200;  // the clip starts this long before the first open key
constexpr uint32_t kTailMs = 300;  // and ends this long after the last
}  // namespace

ClipSpan SpanOfSpeech(const std::vector<VisemeKey>& visemes, uint32_t speechMs)
{
    uint32_t first = UINT32_MAX, last = 0;
    for (const VisemeKey& k : visemes) {
        if (k.weight == 0) continue;
        first = std::min(first, k.time);
        last = std::max(last, k.time);
    }
    if (first == UINT32_MAX) return {0, std::max<uint32_t>(speechMs, 1)};
    const uint32_t start = first > kLeadMs ? first - kLeadMs : 0;
    // Open keys from 1000 to 4900 in 5000 ms of speech give start 800 and end 5000, so length
    // 4200. The 64-bit sums keep the tail from wrapping.
    const uint64_t end = std::max<uint64_t>(uint64_t{last} + 1, std::min<uint64_t>(speechMs, uint64_t{last} + kTailMs));
    return {start, static_cast<uint32_t>(std::max<uint64_t>(end - start, 1))};
}

std::vector<VisemeKey> KeysFrom(const std::vector<VisemeKey>& visemes, uint32_t startMs)
{
    std::vector<VisemeKey> out;
    for (const VisemeKey& k : visemes) {
        if (k.time < startMs) continue;
        out.push_back({k.time - startMs, k.viseme, k.weight});
    }
    // The front key is the earliest only if the input is in time order. The inserted rest key
    // defines time 0 even when no key is left.
    if (out.empty() || out.front().time != 0) out.insert(out.begin(), {0, kVisemeRest, 0});
    return out;
}

}  // namespace jtphost
