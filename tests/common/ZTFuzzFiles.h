// The files a fuzz harness shares with its tests and its runner: the seeds
// its seed tool writes into a folder, and the inputs kept in its corpus
// folder, read back by its replay test.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zttest {

struct FuzzFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Every file of a folder into `files`, in name order so a failure names
// the same input on every run; false when the folder cannot be read.
inline bool ReadFuzzFolder(const std::string& dir, std::vector<FuzzFile>& files)
{
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return false;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(dir + "/" + e->d_name, std::ios::binary);
        files.push_back({e->d_name, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})});
    }
    closedir(d);
    std::sort(files.begin(), files.end(), [](const FuzzFile& a, const FuzzFile& b) { return a.name < b.name; });
    return true;
}

// Every file of a folder below the source tree (ZT_TEST_SOURCE_DIR); empty
// when the folder cannot be read, which a replay test must treat as a
// failure.
inline std::vector<FuzzFile> ReadKeptCorpus(const std::string& relative)
{
    std::vector<FuzzFile> files;
    const char* top = std::getenv("ZT_TEST_SOURCE_DIR");
    if (top != nullptr) ReadFuzzFolder(std::string(top) + "/" + relative, files);
    return files;
}

// The whole of a seed tool: each seed into the folder named on the command
// line as seed-<n><suffix>. 2 for a wrong command line; 1 when there is no
// seed (the writer behind them failed: `why` says how) or a file cannot be
// written, so the runner never fuzzes from an empty start unawares.
inline int WriteSeedFiles(int argc, char** argv, const std::vector<std::vector<uint8_t>>& seeds, const char* why,
                          const char* suffix = "")
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[0], why);
        return 1;
    }
    int n = 0;
    for (const auto& seed : seeds) {
        const std::string path = std::string(argv[1]) + "/seed-" + std::to_string(n++) + suffix;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
        if (!out) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace zttest
