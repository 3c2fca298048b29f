// Helpers the wave buffer and its file readers share: what makes a format
// block usable and how samples of each width map to the 16-bit domain.
#pragma once

#include <cstdint>

#include "ZTWave.h"

namespace ZT::sound {

// A format the frame arithmetic can work with: without channels, a rate, an
// average byte rate or a whole-byte width of 8 to 32 bits every frame count
// would divide by zero or mis-step.
inline bool IsUsableFormat(const WAVEFORMATEX* format)
{
    if (!format) return false;
    const uint16_t bits = format->wBitsPerSample;
    return format->nChannels != 0 && format->nSamplesPerSec != 0 && format->nAvgBytesPerSec != 0 &&
           (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

inline uint32_t FrameBytes(const WAVEFORMATEX& format)
{
    return static_cast<uint32_t>(format.nChannels) * (format.wBitsPerSample / 8u);
}

inline int16_t ReadSample(const unsigned char* p, unsigned bits)
{
    switch (bits) {
    case 8: return static_cast<int16_t>((static_cast<int>(p[0]) - 128) * 256);
    case 16: return static_cast<int16_t>(p[0] | (p[1] << 8));
    case 24: return static_cast<int16_t>(p[1] | (p[2] << 8));
    case 32: return static_cast<int16_t>(p[2] | (p[3] << 8));
    default: return 0;
    }
}

inline void WriteSample(unsigned char* p, unsigned bits, int16_t value)
{
    const auto lo = static_cast<unsigned char>(value & 0xFF);
    const auto hi = static_cast<unsigned char>((value >> 8) & 0xFF);
    switch (bits) {
    case 8: p[0] = static_cast<unsigned char>((value >> 8) - 128); break;
    case 16: p[0] = lo; p[1] = hi; break;
    case 24: p[0] = 0; p[1] = lo; p[2] = hi; break;
    case 32: p[0] = 0; p[1] = 0; p[2] = lo; p[3] = hi; break;
    default: break;
    }
}

// What a sample reads back as after being stored in `bits`: only 8-bit
// storage drops information.
inline int16_t StoredValue(int16_t value, unsigned bits)
{
    return bits == 8 ? static_cast<int16_t>((value >> 8) * 256) : value;
}

}  // namespace ZT::sound
