// Span lists for the contour-curve tests.
#pragma once

#include <cstdint>
#include <vector>

namespace zt_test {

// A span list with the given counts per span (entries 0, as the curve does
// not read them), ended by -1.
inline std::vector<int16_t> SpanList(const std::vector<int>& counts)
{
    std::vector<int16_t> out;
    for (int k : counts) {
        out.push_back(static_cast<int16_t>(k));
        for (int i = 0; i < k; ++i) out.push_back(0);
    }
    out.push_back(-1);
    return out;
}

}  // namespace zt_test
