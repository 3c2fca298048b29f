// Small builders shared by the wave tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ZTWave.h"

namespace wavetest {

// Builds PCM formats and moves raw bytes into and out of a CZTWave, so that tests can state sounds
// as plain vectors. Fill sets the format, allocates, sets the data length and only then copies
// between Lock and Unlock. Bytes reads back through the same pair of calls, and Samples16 reads
// through Bytes. When Lock gives null both skip the copy, so Bytes then returns zeros of the right
// length.
inline WAVEFORMATEX Pcm(uint32_t rate, uint16_t bits, uint16_t channels)
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.cbSize = 18;
    return f;
}

// A wave of the format holding exactly these bytes.
inline void Fill(CZTWave& wave, const WAVEFORMATEX& format, const std::vector<uint8_t>& bytes)
{
    wave.SetFormat(&format);
    wave.Allocate(static_cast<uint32_t>(bytes.size()));
    wave.SetDataLength(static_cast<uint32_t>(bytes.size()));
    unsigned char* p = wave.Lock();
    if (p && !bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    wave.Unlock(p);
}

// 16-bit little-endian bytes of the samples.
inline std::vector<uint8_t> Le16(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> out;
    for (int16_t s : samples) {
        out.push_back(static_cast<uint8_t>(s & 0xFF));
        out.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
    }
    return out;
}

inline std::vector<uint8_t> Bytes(CZTWave& wave)
{
    std::vector<uint8_t> out(wave.GetDataLength());
    unsigned char* p = wave.Lock();
    if (p && !out.empty()) std::memcpy(out.data(), p, out.size());
    wave.Unlock(p);
    return out;
}

inline std::vector<int16_t> Samples16(CZTWave& wave)
{
    const std::vector<uint8_t> b = Bytes(wave);
    std::vector<int16_t> out;
    // The i + 1 bound drops an odd last byte. Bytes 0x18, 0xFC join to 0xFC18, which the cast
    // turns into -1000.
    for (size_t i = 0; i + 1 < b.size(); i += 2) out.push_back(static_cast<int16_t>(b[i] | (b[i + 1] << 8)));
    return out;
}

}  // namespace wavetest
