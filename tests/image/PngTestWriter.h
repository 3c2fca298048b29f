// A small PNG writer of the tests' own (stored deflate blocks, no filter),
// independent of the library and of MagickCore: the files it makes are the
// fixtures the decoders are checked against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zttest {

inline uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0xFFFFFFFFu)
{
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

// x as four bytes, most significant first, after v's bytes.
inline void AppendBe32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

// One chunk after out's bytes: the data's length, the type, the data and the
// check value over type and data.
inline void AppendPngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    AppendBe32(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    AppendBe32(out, Crc32(body.data(), body.size()) ^ 0xFFFFFFFFu);
}

struct PngOptions {
    bool alpha = false;           // colour type 6 (RGBA), else 2 (RGB)
    uint32_t pixelsPerMetre = 0;  // a pHYs chunk in metres when not 0
    bool srgbChunk = false;       // an sRGB chunk (perceptual)
};

// rgb: width x height pixels of 3 (or 4 with alpha) bytes R, G, B (, A).
inline std::vector<uint8_t> MakePng(int width, int height, const std::vector<uint8_t>& rgb, PngOptions options = {})
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    AppendBe32(ihdr, static_cast<uint32_t>(width));
    AppendBe32(ihdr, static_cast<uint32_t>(height));
    ihdr.insert(ihdr.end(), {8, static_cast<uint8_t>(options.alpha ? 6 : 2), 0, 0, 0});
    AppendPngChunk(out, "IHDR", ihdr);
    if (options.srgbChunk) AppendPngChunk(out, "sRGB", {0});
    if (options.pixelsPerMetre) {
        std::vector<uint8_t> phys;
        AppendBe32(phys, options.pixelsPerMetre);
        AppendBe32(phys, options.pixelsPerMetre);
        phys.push_back(1);
        AppendPngChunk(out, "pHYs", phys);
    }
    const size_t channels = options.alpha ? 4 : 3;
    std::vector<uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + static_cast<ptrdiff_t>(y * width * channels),
                   rgb.begin() + static_cast<ptrdiff_t>((y + 1) * width * channels));
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    for (size_t at = 0; at < raw.size() || at == 0;) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<ptrdiff_t>(at), raw.begin() + static_cast<ptrdiff_t>(at + n));
        at += n;
        if (last) break;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    AppendBe32(z, (b << 16) | a);
    AppendPngChunk(out, "IDAT", z);
    AppendPngChunk(out, "IEND", {});
    return out;
}

}  // namespace zttest
