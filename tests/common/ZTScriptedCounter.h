// A scripted counter source for the counter layer's test hook: each
// collection takes the next step of the script; a step without a sample, or
// a collection past the script's end, cannot be read.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ZTPlatformCountersInternal.h"

namespace ZT::test {

using CounterScript = std::vector<std::optional<ZT::platform::RawCounterSample>>;

inline ZT::platform::internal::CounterSampler ScriptedSampler(CounterScript script)
{
    struct State {
        CounterScript steps;
        size_t next = 0;
    };
    auto state = std::make_shared<State>(State {std::move(script), 0});
    return [state](ZT::platform::RawCounterSample& sample) {
        if (state->next >= state->steps.size()) return false;
        const std::optional<ZT::platform::RawCounterSample>& step = state->steps[state->next++];
        if (!step) return false;
        sample = *step;
        return true;
    };
}

}  // namespace ZT::test
