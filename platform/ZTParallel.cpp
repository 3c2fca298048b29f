#include "ZTParallel.h"

#if defined(__SANITIZE_THREAD__)
#include <thread>
#include <vector>
#else
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#endif

namespace ZT::platform {

void ParallelFor(int count, const std::function<void(int)>& body)
{
    if (count <= 0) return;
#if defined(__SANITIZE_THREAD__)
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) threads.emplace_back(body, i);
    for (std::thread& t : threads) t.join();
#else
    tbb::parallel_for(tbb::blocked_range<int>(0, count, 1), [&body](const tbb::blocked_range<int>& range) {
        for (int i = range.begin(); i != range.end(); ++i) body(i);
    });
#endif
}

}  // namespace ZT::platform
