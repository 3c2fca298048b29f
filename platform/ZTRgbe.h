// Radiance RGBE pictures (.hdr): the header lines and run-length encoded
// RGBE scanlines, over standard streams and C files.
//
// Pixels are three floats per pixel (red, green, blue), rows top first. A
// float colour becomes RGBE as a shared exponent of its largest component:
// with m, e = frexp(max), each component c is stored as trunc(c x 256 / 2^e)
// and the exponent as e + 128; a largest component below 1e-32 is stored as
// four zeros. Back, a byte c with exponent byte E is c x 2^(E - 136), and
// E = 0 gives 0. Negative components and NaN are stored as 0, components
// beyond the largest float as the largest float.
//
// Scanlines of widths 8 to 32,767 are written run-length encoded (4 bytes 2,
// 2, width high, width low, then each channel's bytes as runs of 3..127 equal
// bytes, 128 + count, and literals of 1..128 bytes, count first); other
// widths flat (4 bytes a pixel). The reader takes both, and checks what comes
// from the file: header lines of at most 4,095 bytes and at most 64 KiB in
// all, the orientation "-Y h +X w" with h and w above 0 and h x w x 12 below
// 2^31, the encoded width of each scanline, every run and literal within its
// scanline, and the end of the data.
//
// Every function returns 0 on success, non-zero on failure. Any thread, for
// streams and files it owns.
#pragma once

#include <cstdint>
#include <cstdio>
#include <istream>
#include <ostream>

namespace ZT::platform {

inline constexpr uint32_t RGBE_VALID_PROGRAMTYPE = 0x1;
inline constexpr uint32_t RGBE_VALID_GAMMA = 0x2;
inline constexpr uint32_t RGBE_VALID_EXPOSURE = 0x4;

// What the header holds besides the size; each field counts only when its
// bit is set in valid.
struct RgbeHeader {
    uint32_t valid;
    char programType[16];  // the text after "#?", terminated
    float gamma;
    float exposure;
};

// Writes "#?<program type or RGBE>\n", "GAMMA=<g>\n" and "EXPOSURE=<e>\n"
// when valid, "FORMAT=32-bit_rle_rgbe\n\n" and "-Y <height> +X <width>\n".
// The header may be null.
int RgbeWriteHeader(std::ostream& out, int width, int height, const RgbeHeader* header);
int RgbeWriteHeader(FILE* out, int width, int height, const RgbeHeader* header);

// Reads the header up to and with the size line. header may be null.
// Refuses a missing "#?" line, a format other than 32-bit_rle_rgbe, a size
// line other than "-Y h +X w", and the sizes the summary above names.
int RgbeReadHeader(std::istream& in, int& width, int& height, RgbeHeader* header);
int RgbeReadHeader(FILE* in, int& width, int& height, RgbeHeader* header);

// Writes height scanlines of width pixels from width x height x 3 floats.
int RgbeWritePixelsRle(std::ostream& out, const float* data, int width, int height);
int RgbeWritePixelsRle(FILE* out, const float* data, int width, int height);

// Reads height scanlines of width pixels into width x height x 3 floats.
int RgbeReadPixelsRle(std::istream& in, float* data, int width, int height);
int RgbeReadPixelsRle(FILE* in, float* data, int width, int height);

// The fewest bytes height scanlines of width pixels can be stored in (run-
// length scanlines of four channels in runs of 127, other widths flat); 0
// for sizes of 0 or less. A reader that knows how many bytes are left
// refuses a header declaring more pixels than they can hold before making
// room for them.
int64_t RgbeMinimumPixelBytes(int width, int height);

// One colour to RGBE and back, as the summary above says.
void RgbeFromFloat(const float rgb[3], uint8_t rgbe[4]);
void RgbeToFloat(const uint8_t rgbe[4], float rgb[3]);

}  // namespace ZT::platform
