// Runs a piece of work that must end: a search or refusal that loops would
// otherwise hang the test run, so the process is ended when it overruns.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

namespace scenetest {

template <class Fn>
void RunWithin(std::chrono::milliseconds limit, Fn&& fn)
{
    auto done = std::async(std::launch::async, std::forward<Fn>(fn));
    if (done.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "work did not end within %lld ms\n", static_cast<long long>(limit.count()));
        std::_Exit(3);
    }
    done.get();
}

}  // namespace scenetest
