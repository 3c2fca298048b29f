// Seeds of the WAV fuzz target: what our own writer saves, and those files
// taken apart into their chunks and laid out again in the ways other
// writers lay them out.
#include "WaveFuzzSeeds.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "ZTPlatformFS.h"
#include "ZTTestWav.h"
#include "ZTWave.h"

namespace wavefuzz {

namespace {

// A format to save, with its data length in bytes. When flag is set, Saved reads just flag and
// bytes; the other fields then merely describe the format.
struct Format {
    const char* name;
    uint32_t flag;  // a format flag, or 0 for the explicit format below
    uint16_t bits, channels;
    uint32_t rate, bytes;
};

// The odd lengths 33, 7, 25 and 41 end the data on an odd offset; 33 in 8-bit stereo and 41 in
// 16-bit mono also leave an incomplete last frame.
const Format kFormats[] = {
    {"16-bit mono 22 kHz", 0x40, 16, 1, 0, 40},   {"8-bit stereo 11 kHz", 0x20, 8, 2, 0, 33},
    {"8-bit mono 8 kHz", 0x10, 8, 1, 0, 7},       {"16-bit stereo 44.1 kHz", 0, 16, 2, 44100, 64},
    {"8-bit mono 48 kHz", 0, 8, 1, 48000, 25},    {"24-bit stereo 22 kHz", 0, 24, 2, 22050, 36},
    {"32-bit mono 22 kHz", 0, 32, 1, 22050, 32},  {"16-bit mono 16 kHz, odd length", 0, 16, 1, 16000, 41},
};

// Saves a patterned wave to path and returns the file read back. An empty result means failure,
// and WrittenSeeds then gives up the whole set.
std::vector<uint8_t> Saved(const Format& s, const std::string& path)
{
    CZTWave wave;
    if (s.flag) {
        wave.SetFormatFlag(s.flag);
    } else {
        // The average byte rate waits for the block size: 24-bit stereo gives 2 * 24 / 8 = 6, then
        // 22050 * 6 = 132300.
        WAVEFORMATEX f{1, s.channels, s.rate, 0, static_cast<uint16_t>(s.channels * s.bits / 8), s.bits, 18};
        f.nAvgBytesPerSec = s.rate * f.nBlockAlign;
        wave.SetFormat(&f);
    }
    wave.Allocate(s.bytes);
    wave.SetDataLength(s.bytes);
    unsigned char* p = wave.Lock();
    for (uint32_t i = 0; i < s.bytes; ++i) p[i] = static_cast<unsigned char>(i * 37 + 11);
    wave.Unlock(p);
    if (wave.Save(ZT::platform::Utf8ToWide(path).c_str()) != 1) return {};
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The chunks of a saved file, in order (a saved file's are well formed).
std::vector<wavetest::Chunk> ChunksOf(const std::vector<uint8_t>& file, std::vector<std::string>& ids)
{
    std::vector<wavetest::Chunk> chunks;
    for (size_t at = 12; at + 8 <= file.size();) {
        uint32_t size = 0;
        std::memcpy(&size, &file[at + 4], 4);
        // The loop condition leaves at least 8 bytes after at, so this subtraction cannot wrap; a
        // chunk running past the end stops the walk.
        if (size > file.size() - at - 8) break;
        ids.emplace_back(reinterpret_cast<const char*>(&file[at]), 4);
        chunks.push_back({nullptr, std::vector<uint8_t>(file.begin() + at + 8, file.begin() + at + 8 + size)});
        // Chunks start on even offsets, so a body of 33 bytes advances 8 + 33 + 1 = 42.
        at += 8 + size + (size & 1);
    }
    // The ids are pointers into the strings, set only now because growing the vector can move
    // short strings. The caller must pass ids empty, keep it alive and leave it unchanged while
    // the chunks are in use.
    for (size_t i = 0; i < chunks.size(); ++i) chunks[i].id = ids[i].c_str();
    return chunks;
}

// The saved file's chunks laid out again.
std::vector<Seed> Relaid(const std::string& name, const std::vector<uint8_t>& file)
{
    std::vector<std::string> ids;
    ids.reserve(16);
    std::vector<wavetest::Chunk> chunks = ChunksOf(file, ids);
    std::vector<Seed> out;
    if (chunks.size() < 2) return out;
    // Relies on the saved order, with the format chunk first and the data last.
    const wavetest::Chunk fmt = chunks[0];
    const wavetest::Chunk data = chunks.back();
    wavetest::Chunk longFmt = fmt;
    longFmt.body.resize(40, 0);  // an extended "fmt " with a zeroed tail
    // The INAM text has 5 bytes, so the closing 0 is its pad and the body comes to an even 18
    // bytes.
    const wavetest::Chunk list{"LIST", {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 5, 0, 0, 0, 'z', 't', 'w', 'a', 'v', 0}};
    const wavetest::Chunk odd{"junk", {1, 2, 3}};
    const wavetest::Chunk fact{"fact", {4, 0, 0, 0}};
    wavetest::Chunk shortData = data;
    shortData.size = static_cast<int64_t>(data.body.size()) + 1000;  // stored size past the end
    out.push_back({name + ", LIST and an odd chunk between", wavetest::Riff({fmt, list, odd, data})});
    out.push_back({name + ", fact before fmt", wavetest::Riff({fact, fmt, data})});
    out.push_back({name + ", fmt of 40 bytes", wavetest::Riff({longFmt, data})});
    out.push_back({name + ", data before fmt", wavetest::Riff({data, fmt})});
    out.push_back({name + ", data size past the end", wavetest::Riff({fmt, shortData})});
    out.push_back({name + ", RIFF size 0", wavetest::Riff({fmt, data}, 0)});
    return out;
}

}  // namespace

std::vector<Seed> WrittenSeeds()
{
    char dir[] = "/tmp/ztwavefuzzXXXXXX";
    std::vector<Seed> out;
    if (!mkdtemp(dir)) return out;
    const std::string path = std::string(dir) + "/seed.wav";
    std::vector<Seed> relaid;
    for (const Format& f : kFormats) {
        std::vector<uint8_t> file = Saved(f, path);
        if (file.empty()) {
            // One failed save drops all seeds, but the loop is left by break so that the temporary
            // file and folder are still removed.
            out.clear();
            break;
        }
        // Relaid must read the file before the next line moves it away.
        for (Seed& s : Relaid(f.name, file)) relaid.push_back(std::move(s));
        out.push_back({f.name, std::move(file)});
    }
    // The file goes first, since rmdir removes only an empty folder.
    unlink(path.c_str());
    rmdir(dir);
    // Returning before the hand-made cases are added keeps an empty result as the sign of failure.
    if (out.empty()) return out;
    for (Seed& s : relaid) out.push_back(std::move(s));
    for (wavetest::HandMadeWav& c : wavetest::HandMadeWavs()) out.push_back({c.name, std::move(c.file)});
    return out;
}

}  // namespace wavefuzz
