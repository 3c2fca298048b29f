// WAV files made by hand, byte by byte, for the reader tests and the fuzz
// replay: chunk builders and the table of header and chunk cases with the
// load, probe and duration results each must give.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace wavetest {

inline void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

inline void PutId(std::vector<uint8_t>& out, const char* id)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(id[i]));
}

struct Chunk {
    const char* id;
    std::vector<uint8_t> body;
    int64_t size = -1;  // stored size; -1: the body's
};

// "RIFF" of form "WAVE" around the chunks, each padded to an even size.
inline std::vector<uint8_t> Riff(const std::vector<Chunk>& chunks, int64_t riffSize = -1)
{
    std::vector<uint8_t> body;
    PutId(body, "WAVE");
    for (const Chunk& c : chunks) {
        PutId(body, c.id);
        Put32(body, static_cast<uint32_t>(c.size >= 0 ? c.size : static_cast<int64_t>(c.body.size())));
        body.insert(body.end(), c.body.begin(), c.body.end());
        if (c.body.size() & 1) body.push_back(0);
    }
    std::vector<uint8_t> out;
    PutId(out, "RIFF");
    Put32(out, static_cast<uint32_t>(riffSize >= 0 ? riffSize : static_cast<int64_t>(body.size())));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline std::vector<uint8_t> Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t avg, uint16_t align, uint16_t bits)
{
    std::vector<uint8_t> f;
    Put16(f, tag);
    Put16(f, channels);
    Put32(f, rate);
    Put32(f, avg);
    Put16(f, align);
    Put16(f, bits);
    return f;
}

inline std::vector<uint8_t> Noise(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (uint8_t& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

// The data of the loadable cases: 100 ms of 22,050 Hz 16-bit mono.
inline std::vector<uint8_t> HandMadeData()
{
    return Noise(4410, 11);
}

struct HandMadeWav {
    const char* name;
    std::vector<uint8_t> file;
    int load, probe, duration;  // duration in ms
};

// Loadable rows hold a 22,050 Hz 16-bit mono "fmt " and HandMadeData().
inline std::vector<HandMadeWav> HandMadeWavs()
{
    const std::vector<uint8_t> pcm = Fmt(1, 1, 22050, 44100, 2, 16);
    const std::vector<uint8_t> data = HandMadeData();
    std::vector<uint8_t> fmt18 = pcm;
    fmt18.push_back(0xAB);
    fmt18.push_back(0xCD);
    const std::vector<uint8_t> fmt14(pcm.begin(), pcm.begin() + 14);
    const std::vector<uint8_t> truncated =
        Riff({{"fmt ", pcm}, {"data", std::vector<uint8_t>(data.begin(), data.begin() + 100), 4410}});
    const std::vector<uint8_t> hugeData = Riff({{"fmt ", pcm}, {"data", std::vector<uint8_t>(64, 1), 0xFFFFFFF0}});
    return {
        {"plain", Riff({{"fmt ", pcm}, {"data", data}}), 1, 1, 100},
        {"fmt of 18 bytes", Riff({{"fmt ", fmt18}, {"data", data}}), 1, 1, 100},
        {"LIST between", Riff({{"fmt ", pcm}, {"LIST", Noise(30, 2)}, {"data", data}}), 1, 1, 100},
        {"odd chunk and its pad between", Riff({{"fmt ", pcm}, {"junk", {1, 2, 3}}, {"data", data}}), 1, 1, 100},
        {"chunk before fmt", Riff({{"fact", {4, 0, 0, 0}}, {"fmt ", pcm}, {"data", data}}), 1, 1, 100},
        {"RIFF size past the file", Riff({{"fmt ", pcm}, {"data", data}}, 0xFFFFFFFF), 1, 1, 100},
        {"data before fmt", Riff({{"data", data}, {"fmt ", pcm}}), 0, 1, 0},
        {"no data", Riff({{"fmt ", pcm}}), 0, 1, 0},
        {"tag 3", Riff({{"fmt ", Fmt(3, 1, 22050, 88200, 4, 32)}, {"data", data}}), 2, 2, 0},
        {"tag 0xFFFE", Riff({{"fmt ", Fmt(0xFFFE, 1, 22050, 44100, 2, 16)}, {"data", data}}), 2, 2, 0},
        {"96 kHz", Riff({{"fmt ", Fmt(1, 1, 96000, 192000, 2, 16)}, {"data", data}}), 3, 3, 0},
        {"7,999 Hz", Riff({{"fmt ", Fmt(1, 1, 7999, 15998, 2, 16)}, {"data", data}}), 3, 3, 0},
        {"64 bits", Riff({{"fmt ", Fmt(1, 1, 22050, 176400, 8, 64)}, {"data", data}}), 4, 4, 0},
        {"bits 0", Riff({{"fmt ", Fmt(1, 1, 22050, 44100, 2, 0)}, {"data", data}}), 4, 4, 0},
        {"bits 12", Riff({{"fmt ", Fmt(1, 1, 22050, 44100, 2, 12)}, {"data", data}}), 4, 4, 0},
        {"fmt of 14 bytes", Riff({{"fmt ", fmt14}, {"data", data}}), 4, 4, 0},
        {"channels 0", Riff({{"fmt ", Fmt(1, 0, 22050, 44100, 2, 16)}, {"data", data}}), 0, 0, 0},
        {"average bytes 0", Riff({{"fmt ", Fmt(1, 1, 22050, 0, 2, 16)}, {"data", data}}), 0, 0, 0},
        {"empty data", Riff({{"fmt ", pcm}, {"data", {}}}), 0, 1, 0},
        {"truncated data", truncated, 0, 1, 0},
        {"data size 0xFFFFFFF0 in a small file", hugeData, 0, 1, 0},
        {"fmt past the file", Riff({{"fmt ", pcm, 4000}}), 0, 0, 0},
        {"not a RIFF file", Noise(200, 5), 0, 0, 0},
        {"empty file", {}, 0, 0, 0},
    };
}

}  // namespace wavetest
