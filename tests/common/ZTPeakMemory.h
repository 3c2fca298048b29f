// How much address space a piece of work reserves at its peak, measured in
// a forked child so that nothing the work leaves behind reaches the test:
// the growth of the child's peak virtual size (VmPeak), which counts every
// block the work asks for, touched or not, even when it is given back at
// once. -1 when the child could not be run.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>

namespace ZT::test {

// The process's VmPeak in bytes; -1 when unknown.
inline int64_t PeakVirtualBytes()
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    int64_t kib = -1;
    while (std::fgets(line, sizeof line, f)) {
        long long value = 0;
        if (std::sscanf(line, "VmPeak: %lld kB", &value) == 1) kib = value;
    }
    std::fclose(f);
    return kib < 0 ? -1 : kib * 1024;
}

inline int64_t PeakGrowthOf(const std::function<void()>& work)
{
    int fds[2];
    if (pipe(fds) != 0) return -1;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        close(fds[0]);
        const int64_t before = PeakVirtualBytes();
        work();
        const int64_t after = PeakVirtualBytes();
        const int64_t growth = before < 0 || after < 0 ? -1 : after - before;
        const ssize_t written = write(fds[1], &growth, sizeof growth);
        _exit(written == sizeof growth ? 0 : 1);
    }
    close(fds[1]);
    int64_t growth = -1;
    if (read(fds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
    close(fds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return growth;
}

}  // namespace ZT::test
