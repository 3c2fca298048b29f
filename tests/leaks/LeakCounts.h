// What a process holds that a leak makes grow: open descriptors, threads,
// the memory pool's files and bytes, mappings of files, live texture names
// of the current OpenGL context, heap bytes in use and resident memory.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <GL/gl.h>
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "ZTMMF.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace leaktest {

// Entries of a /proc folder, "." and ".." left out; -1 when it cannot be read.
inline int CountEntries(const char* folder)
{
    DIR* dir = opendir(folder);
    if (dir == nullptr) return -1;
    int count = 0;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') ++count;
    closedir(dir);
    // The listing's own descriptor was open while it was read.
    if (std::string(folder) == "/proc/self/fd") --count;
    return count;
}

// Mappings of files (a path in /proc/self/maps): the pool's views among
// them. Anonymous ones are left out; the allocators map and merge those as
// they please. -1 when the list cannot be read.
inline int FileMappings()
{
    FILE* f = std::fopen("/proc/self/maps", "r");
    if (f == nullptr) return -1;
    int count = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, f)) {
        const char* path = std::strchr(line, '/');
        if (path != nullptr) ++count;
        // A line longer than the buffer goes on in the next read.
        while (std::strchr(line, '\n') == nullptr && std::fgets(line, sizeof line, f)) {}
    }
    std::fclose(f);
    return count;
}

// Resident bytes, from /proc/self/statm (its second field, in pages).
inline uint64_t ResidentBytes()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    unsigned long long size = 0, resident = 0;
    const int read = std::fscanf(f, "%llu %llu", &size, &resident);
    std::fclose(f);
    return read == 2 ? resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// Bytes the heap has handed out and not had back, every thread's arena
// counted (under AddressSanitizer its own count, which leaves the
// quarantine out).
inline uint64_t HeapBytesInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Texture names of the current context that name a texture. The context
// hands out names above every name in use, so a name asked for now bounds
// every one handed out so far; the highest bound seen is kept, so a texture
// deleted since still counts its range.
class TextureNames {
public:
    int Live()
    {
        GLuint probe = 0;
        glGenTextures(1, &probe);
        glDeleteTextures(1, &probe);
        if (probe > m_nHighest) m_nHighest = probe;
        int live = 0;
        for (GLuint name = 1; name < m_nHighest; ++name)
            if (glIsTexture(name)) ++live;
        return live;
    }
    GLuint Highest() const { return m_nHighest; }

private:
    GLuint m_nHighest = 0;
};

struct Counts {
    int descriptors = 0;
    int threads = 0;
    int pooledFiles = 0;
    uint64_t pooledBytes = 0;
    int textures = 0;
    int fileMappings = 0;

    bool operator==(const Counts&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Counts& c)
{
    return os << "{descriptors " << c.descriptors << ", threads " << c.threads << ", pooled files " << c.pooledFiles
              << ", pooled bytes " << c.pooledBytes << ", live textures " << c.textures << ", file mappings "
              << c.fileMappings << "}";
}

// Pooled files are counted in the folder the test gave every pool, so other
// processes' pools never count.
inline Counts Measure(TextureNames& textures, const std::wstring& poolFolder)
{
    Counts c;
    c.descriptors = CountEntries("/proc/self/fd");
    c.threads = CountEntries("/proc/self/task");
    c.pooledFiles = ZTMMFCountTempFiles(poolFolder.c_str());
    for (size_t pool = 0; pool < g_ZTMMFSys.size(); ++pool) c.pooledBytes += g_ZTMMFSys[pool].GetBytesInUse();
    c.textures = textures.Live();
    c.fileMappings = FileMappings();
    return c;
}

}  // namespace leaktest
