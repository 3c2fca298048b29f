// Helpers of the example host's tests: a scratch folder per test, files
// written byte for byte, and a run of the program with its exit and stderr.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace hosttest {

// A fresh folder under $TMPDIR (or /tmp), removed with its files.
class ScratchFolder {
public:
    ScratchFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zt-example-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data())) m_Path = buffer.data();
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        if (!m_Path.empty()) std::filesystem::remove_all(m_Path, ignored);
    }
    const std::string& Path() const { return m_Path; }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

inline bool WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct RunResult {
    bool exited = false;  // ended by exit (not by a signal)
    int code = -1;
    std::string err;
    std::string out;
};

// Runs the program (a name without '/' is looked up on PATH) with the
// arguments and extra environment entries (NAME=value, ahead of the
// inherited ones), stdout and stderr into files of the scratch folder.
inline RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                            const ScratchFolder& scratch, const std::vector<std::string>& extraEnv = {})
{
    std::vector<char*> env;
    for (const std::string& e : extraEnv) env.push_back(const_cast<char*>(e.c_str()));
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(nullptr);
    const std::string errPath = scratch / "stderr.txt", outPath = scratch / "stdout.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    RunResult r;
    pid_t pid = 0;
    const bool onPath = program.find('/') == std::string::npos;
    if ((onPath ? posix_spawnp : posix_spawn)(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data()) == 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {}
        r.exited = WIFEXITED(status);
        r.code = r.exited ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    r.err = ReadBytes(errPath);
    r.out = ReadBytes(outPath);
    return r;
}

// A canonical 44-byte-header PCM WAV; dataBytes may be cut short of what the
// header claims (claimed, when not 0).
inline std::string Wav(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data, uint32_t claimed = 0)
{
    std::string out;
    auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    };
    auto u16 = [&out](uint32_t v) {
        for (int i = 0; i < 2; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    };
    const uint32_t size = claimed ? claimed : static_cast<uint32_t>(data.size());
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    out += "RIFF";
    u32(36 + size);
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * align);
    u16(align);
    u16(bits);
    out += "data";
    u32(size);
    out += data;
    return out;
}

}  // namespace hosttest
