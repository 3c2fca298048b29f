// The span fillers: per row of a triangle, sample the texture at every
// covered pixel and write the pixel in the target's format.
//
// Every filler is one instance of a span loop with a per-pixel kernel; the
// kernels below mirror the filler table row by row. Pixels are read and
// written with exactly their own bytes, and a texel address is formed only
// for a texel that exists, so neither buffer needs slack after its last pixel.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/JTPCRaster.h"

namespace {

// Zones of a texel fraction in the filtered modes: below 0.3 the near texel,
// from 0.7 the far one, in between their average.
constexpr uint32_t kLowZone = 19661;
constexpr uint32_t kHighZone = 45875;
constexpr uint32_t kHalf = 0x8000;

constexpr int32_t CeilFix(int32_t a) noexcept { return (a >> 16) + ((a & 0xFFFF) != 0 ? 1 : 0); }

template <int Bytes>
inline uint32_t Load(const unsigned char* p) noexcept
{
    if constexpr (Bytes == 4) {
        uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
    } else if constexpr (Bytes == 3) {
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    } else if constexpr (Bytes == 2) {
        uint16_t w;
        std::memcpy(&w, p, 2);
        return w;
    } else {
        return p[0];
    }
}

template <int Bytes>
inline void Store(unsigned char* p, uint32_t w) noexcept
{
    if constexpr (Bytes == 4) {
        std::memcpy(p, &w, 4);
    } else if constexpr (Bytes == 3) {
        p[0] = static_cast<unsigned char>(w);
        p[1] = static_cast<unsigned char>(w >> 8);
        p[2] = static_cast<unsigned char>(w >> 16);
    } else if constexpr (Bytes == 2) {
        const uint16_t h = static_cast<uint16_t>(w);
        std::memcpy(p, &h, 2);
    } else {
        p[0] = static_cast<unsigned char>(w);
    }
}

constexpr int kTypeBytes[6] = {4, 3, 2, 2, 2, 1};

// The texture as the kernels address it. u and v are 16.16 texel positions;
// a point is inside when 0 <= u <= uMax and 0 <= v <= vMax.
struct TextureView {
    const unsigned char* pixels;
    ptrdiff_t stride;
    ptrdiff_t bpp;
    int32_t width;
    int32_t height;
    int32_t uMax;
    int32_t vMax;
    bool keyOn;
    uint32_t key;  // the colour key as an RGB565 word

    [[gnu::always_inline]] explicit TextureView(const QD2Image& t) noexcept
        : pixels(static_cast<const unsigned char*>(t.pixels)),
          stride(t.stride),
          bpp(t.bytesPerPixel),
          width(t.width),
          height(t.height),
          uMax(LastPosition(t.width)),
          vMax(LastPosition(t.height)),
          keyOn((t.colourKey >> 24) != 0),
          key((t.colourKey >> 8 & 0xF800) | (t.colourKey >> 5 & 0x07E0) | (t.colourKey >> 3 & 0x001F))
    {
    }

    // (size - 1) x 65,536, held at the largest position 16.16 can name.
    static int32_t LastPosition(int32_t size) noexcept
    {
        return static_cast<int32_t>(std::min<int64_t>((int64_t{size} - 1) << 16, INT32_MAX));
    }

    bool Inside(int32_t u, int32_t v) const noexcept { return u >= 0 && u <= uMax && v >= 0 && v <= vMax; }
    // The bilinear filler's inside: 0 <= floor(u) < width and 0 <= floor(v) < height.
    bool InsideCells(int32_t u, int32_t v) const noexcept
    {
        return u >= 0 && v >= 0 && (u >> 16) < width && (v >> 16) < height;
    }
    const unsigned char* At(int32_t u, int32_t v) const noexcept
    {
        return pixels + static_cast<ptrdiff_t>(v >> 16) * stride + static_cast<ptrdiff_t>(u >> 16) * bpp;
    }
    // Offsets to the right and lower neighbours: 0 at the last column or row,
    // where the taps fall back to the texel itself.
    ptrdiff_t Right(int32_t u) const noexcept { return bpp & -static_cast<ptrdiff_t>(u < uMax); }
    ptrdiff_t Down(int32_t v) const noexcept { return stride & -static_cast<ptrdiff_t>(v < vMax); }
    const unsigned char* Clamped(int32_t u, int32_t v) const noexcept
    {
        return At(std::clamp(u, 0, uMax), std::clamp(v, 0, vMax));
    }
};

// The columns of one row and the texture position at its first pixel.
struct SpanStart {
    int32_t x;
    int32_t end;
    uint32_t u;
    uint32_t v;
};

[[gnu::always_inline]] inline bool SetUpSpan(const JTPCRasterEdges& e, int32_t x1, SpanStart& s) noexcept
{
    s.x = std::clamp(CeilFix(e.xLeft), 0, x1);
    s.end = std::clamp(CeilFix(e.xRight), 0, x1);
    if (s.x >= s.end) return false;
    const int32_t d = static_cast<int32_t>((static_cast<uint32_t>(s.x) << 16) - static_cast<uint32_t>(e.xLeft));
    s.u = static_cast<uint32_t>(e.u) + static_cast<uint32_t>(ZTFixMul(d, e.dudx));
    s.v = static_cast<uint32_t>(e.v) + static_cast<uint32_t>(ZTFixMul(d, e.dvdx));
    return true;
}

// The span loop every filler shares. The target advances one pixel per
// column whether the kernel writes it or not.
template <class Kernel>
void RunSpan(const JTPCRasterEdges* e, const JTPCRasterSampling* s, unsigned char* row, const JTPCRasterTarget* t)
{
    SpanStart span;
    if (!SetUpSpan(*e, t->x1, span)) return;
    const Kernel kernel(*s);
    constexpr int bytes = Kernel::kTargetBytes;
    unsigned char* out = row + static_cast<ptrdiff_t>(span.x) * bytes;
    uint32_t u = span.u;
    uint32_t v = span.v;
    const uint32_t du = static_cast<uint32_t>(e->dudx);
    const uint32_t dv = static_cast<uint32_t>(e->dvdx);
    for (int32_t x = span.x; x < span.end; ++x) {
        kernel.Pixel(out, static_cast<int32_t>(u), static_cast<int32_t>(v));
        out += bytes;
        u += du;
        v += dv;
    }
}

// --- Filtered taps -------------------------------------------------------------

// The four texels a filtered sample averages. Along each axis a fraction in
// the low zone takes the near texel, in the high zone the far one, in the
// middle both; a texel is repeated where fewer than four are used, which
// leaves every average exact (floor((2a + 2b) / 4) = floor((a + b) / 2)), so
// one four-tap average serves all nine zones without a branch.
struct Taps {
    const unsigned char* p[4];
};

inline ptrdiff_t Select(ptrdiff_t offset, bool take) noexcept { return offset & -static_cast<ptrdiff_t>(take); }

template <bool Generic>
inline Taps FilterTaps(const unsigned char* tl, ptrdiff_t dx, ptrdiff_t dy, uint32_t fu, uint32_t fv) noexcept
{
    // The generic filler counts the low bound itself as low.
    constexpr uint32_t pastLow = Generic ? kLowZone + 1 : kLowZone;
    const ptrdiff_t c0 = Select(dx, fu >= kHighZone);
    const ptrdiff_t c1 = Select(dx, fu >= pastLow);
    const ptrdiff_t r0 = Select(dy, fv >= kHighZone);
    const ptrdiff_t r1 = Select(dy, fv >= pastLow);
    return {{tl + r0 + c0, tl + r0 + c1, tl + r1 + c0, tl + r1 + c1}};
}

// Byte-wise averages of 32-bit and 24-bit texels, rounded down.
struct ByteAverage {
    static uint32_t Avg4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) noexcept
    {
#if defined(__SSE2__)
        // The four words widened to 16-bit channels and summed in one register.
        const __m128i zero = _mm_setzero_si128();
        const auto word = [](uint32_t w) { return _mm_cvtsi32_si128(static_cast<int>(w)); };
        const __m128i ab = _mm_unpacklo_epi8(_mm_unpacklo_epi32(word(a), word(b)), zero);
        const __m128i cd = _mm_unpacklo_epi8(_mm_unpacklo_epi32(word(c), word(d)), zero);
        __m128i sum = _mm_add_epi16(ab, cd);
        sum = _mm_srli_epi16(_mm_add_epi16(sum, _mm_srli_si128(sum, 8)), 2);
        return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
#else
        // Two channels per 32-bit word in 16-bit lanes, which four bytes cannot overflow.
        const uint32_t lo = (a & 0x00FF00FFu) + (b & 0x00FF00FFu) + (c & 0x00FF00FFu) + (d & 0x00FF00FFu);
        const uint32_t hi = (a >> 8 & 0x00FF00FFu) + (b >> 8 & 0x00FF00FFu) + (c >> 8 & 0x00FF00FFu) +
                            (d >> 8 & 0x00FF00FFu);
        return (lo >> 2 & 0x00FF00FFu) | (hi >> 2 & 0x00FF00FFu) << 8;
#endif
    }
};

// Field-wise averages of RGB565 texels, rounded down.
struct FieldAverage {
    static constexpr uint32_t kR = 0xF800, kG = 0x07E0, kB = 0x001F;
    static uint32_t Avg4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) noexcept
    {
        return (((a & kR) + (b & kR) + (c & kR) + (d & kR)) >> 2 & kR) |
               (((a & kG) + (b & kG) + (c & kG) + (d & kG)) >> 2 & kG) |
               (((a & kB) + (b & kB) + (c & kB) + (d & kB)) >> 2 & kB);
    }
};

template <int Bytes, class Average>
inline uint32_t Combine(const Taps& t) noexcept
{
    return Average::Avg4(Load<Bytes>(t.p[0]), Load<Bytes>(t.p[1]), Load<Bytes>(t.p[2]), Load<Bytes>(t.p[3]));
}

// --- Samples of the specialised fillers ------------------------------------------

enum class Outside {
    Red,    // the texel 0x00FF0000: red, alpha 0
    Clamp,  // the texel under the point clamped into the texture
    Keep,   // with the keep-outside flag the pixel is left; otherwise clamp
    Zero,   // a texel of zero bytes: black, alpha 0
};

struct Texel {
    uint32_t word;       // the sampled colour (a 32-bit texel's alpha in byte 3, averaged)
    uint32_t alpha;      // a 32-bit texel's alpha at the nearest texel
    bool tapsOpaque;     // no texel the sample draws on has alpha 0
    bool keyed;          // an RGB565 tap equals the texture's colour key
};

template <int Bytes>
inline bool AllOpaque(const Taps& t) noexcept
{
    if constexpr (Bytes != 4) {
        return true;
    } else {
        return (t.p[0][3] != 0) & (t.p[1][3] != 0) & (t.p[2][3] != 0) & (t.p[3][3] != 0);
    }
}

// Returns false when the pixel is to be left as it is.
template <int Bytes, class Average, Outside Rule>
inline bool SampleFiltered(const TextureView& tex, int32_t u, int32_t v, uint32_t flags, Texel& s) noexcept
{
    if (tex.Inside(u, v)) {
        const unsigned char* tl = tex.At(u, v);
        const ptrdiff_t dx = tex.Right(u);
        const ptrdiff_t dy = tex.Down(v);
        const uint32_t fu = static_cast<uint32_t>(u) & 0xFFFF;
        const uint32_t fv = static_cast<uint32_t>(v) & 0xFFFF;
        const Taps taps = FilterTaps<false>(tl, dx, dy, fu, fv);
        s.word = Combine<Bytes, Average>(taps);
        if constexpr (Bytes == 4) {
            s.alpha = tl[Select(dx, fu >= kHalf) + Select(dy, fv >= kHalf) + 3];
        } else {
            s.alpha = 0xFF;
        }
        s.tapsOpaque = AllOpaque<Bytes>(taps);
        if constexpr (Bytes == 2) {
            s.keyed = tex.keyOn && (Load<2>(tl) == tex.key || Load<2>(tl + dx) == tex.key ||
                                    Load<2>(tl + dy) == tex.key || Load<2>(tl + dy + dx) == tex.key);
        } else {
            s.keyed = false;
        }
        return true;
    }
    s.keyed = false;
    if constexpr (Rule == Outside::Red) {
        s.word = 0x00FF0000u;
        s.alpha = 0;
        s.tapsOpaque = false;
        return true;
    } else if constexpr (Rule == Outside::Zero) {
        s.word = 0;
        s.alpha = 0;
        s.tapsOpaque = false;
        return true;
    } else {
        if (Rule == Outside::Keep && (flags & JTPC_RASTER_FLAG_KEEP_OUTSIDE) != 0) return false;
        const unsigned char* p = tex.Clamped(u, v);
        s.word = Load<Bytes>(p);
        s.alpha = Bytes == 4 ? p[3] : 0xFF;
        s.tapsOpaque = s.alpha != 0;
        return true;
    }
}

// Nearest sampling rounds to the closer texel where that texel exists;
// outside the texture it samples zero bytes.
template <int Bytes>
inline void SampleNearest(const TextureView& tex, int32_t u, int32_t v, Texel& s) noexcept
{
    if (!tex.Inside(u, v)) {
        s = Texel{0, 0, false, false};
        return;
    }
    const uint32_t fu = static_cast<uint32_t>(u) & 0xFFFF;
    const uint32_t fv = static_cast<uint32_t>(v) & 0xFFFF;
    const unsigned char* p = tex.At(u, v) + Select(tex.Right(u), fu >= kHalf) + Select(tex.Down(v), fv >= kHalf);
    s.word = Load<Bytes>(p);
    s.alpha = Bytes == 4 ? p[3] : 0xFF;
    s.tapsOpaque = s.alpha != 0;
    s.keyed = Bytes == 2 && tex.keyOn && s.word == tex.key;
}

// --- Blends --------------------------------------------------------------------

// Exact quotients n / p for the Over blend: n < 2^17 and 2 <= p <= 512, where
// n x ceil(2^32 / p) >> 32 equals the integer division.
struct Reciprocals {
    uint32_t r[513];
};
constexpr Reciprocals MakeReciprocals() noexcept
{
    Reciprocals t{};
    for (uint32_t p = 2; p <= 512; ++p) t.r[p] = static_cast<uint32_t>(((uint64_t{1} << 32) + p - 1) / p);
    return t;
}
constexpr Reciprocals kReciprocals = MakeReciprocals();

inline uint32_t Divide(uint32_t n, uint32_t p) noexcept
{
    return static_cast<uint32_t>((uint64_t{n} * kReciprocals.r[p]) >> 32);
}

inline uint32_t Channel(uint32_t w, int k) noexcept { return w >> (8 * k) & 0xFF; }

// A 32-bit sample over a 32-bit pixel.
template <bool UseOpacity>
inline void Over(unsigned char* out, uint32_t s, uint32_t sa, uint32_t m) noexcept
{
    if (!UseOpacity && sa == 0xFF) {
        // a = 256 makes P = 256 and every channel s, over any pixel.
        Store<4>(out, s | 0xFF000000u);
        return;
    }
    const uint32_t d = Load<4>(out);
    const uint32_t da = d >> 24;
    const uint32_t a = UseOpacity ? (sa * (m + 1)) >> 8 : sa + 1;
    uint32_t w;
    if (da != 0) {
        const uint32_t b = da + 1;
        const uint32_t ab = a * b;
        const uint32_t p = a + b - (ab >> 8);
        w = (p - 1) << 24;
        for (int k = 0; k < 3; ++k) {
            const uint32_t dc = Channel(d, k);
            w |= Divide(a * Channel(s, k) + b * dc - ((ab * dc) >> 8), p) << (8 * k);
        }
    } else if (!UseOpacity) {
        w = (s & 0x00FFFFFFu) | sa << 24;
    } else {
        w = a << 24;
        for (int k = 0; k < 3; ++k) w |= ((Channel(s, k) * (sa + 1)) >> 8) << (8 * k);
    }
    Store<4>(out, w);
}

inline uint32_t MixChannel(uint32_t s, uint32_t d, uint32_t weight) noexcept
{
    // ((s - d) w + 256 d) >> 8, which is never negative for w <= 256.
    return (s * weight + d * (256 - weight)) >> 8;
}

template <bool UseOpacity>
inline uint32_t MixWeight(uint32_t sa, uint32_t m) noexcept
{
    return UseOpacity ? ((m + 1) * (sa + 1)) >> 8 : sa + 1;
}

// A 32-bit sample mixed into a 24-bit pixel by its alpha.
template <bool UseOpacity>
inline void Mix(unsigned char* out, uint32_t s, uint32_t sa, uint32_t m) noexcept
{
    if (sa == 0) return;
    const uint32_t w = MixWeight<UseOpacity>(sa, m);
    const uint32_t d = Load<3>(out);
    uint32_t r = 0;
    for (int k = 0; k < 3; ++k) r |= MixChannel(Channel(s, k), Channel(d, k), w) << (8 * k);
    Store<3>(out, r);
}

// A 32-bit sample mixed into an RGB565 pixel, its fields widened to 8 bits.
template <bool UseOpacity>
inline void Mix565(unsigned char* out, uint32_t s, uint32_t sa, uint32_t m) noexcept
{
    const uint32_t w = MixWeight<UseOpacity>(sa, m);
    const uint32_t d = Load<2>(out);
    const uint32_t red = MixChannel(Channel(s, 2), (d >> 11) << 3, w);
    const uint32_t green = MixChannel(Channel(s, 1), (d >> 5 & 0x3F) << 2, w);
    const uint32_t blue = MixChannel(Channel(s, 0), (d & 0x1F) << 3, w);
    Store<2>(out, (red >> 3) << 11 | (green >> 2) << 5 | blue >> 3);
}

// Each RGB565 field moved toward the sample's by m / 256, rounded down.
inline void Fade565(unsigned char* out, uint32_t s, uint32_t m) noexcept
{
    const uint32_t d = Load<2>(out);
    uint32_t r = 0;
    for (const uint32_t mask : {0xF800u, 0x07E0u, 0x001Fu}) {
        const int shift = mask == 0xF800u ? 11 : (mask == 0x07E0u ? 5 : 0);
        const int32_t fd = static_cast<int32_t>((d & mask) >> shift);
        const int32_t fs = static_cast<int32_t>((s & mask) >> shift);
        const int32_t f = fd + (((fs - fd) * static_cast<int32_t>(m)) >> 8);
        r |= static_cast<uint32_t>(f) << shift & mask;
    }
    Store<2>(out, r);
}

// --- Specialised kernels ---------------------------------------------------------

struct KernelBase {
    TextureView tex;
    uint32_t flags;
    uint32_t m;
    explicit KernelBase(const JTPCRasterSampling& s) noexcept : tex(*s.texture), flags(s.flags), m(s.opacity) {}
};

// Samples a texel of SrcBytes bytes the way the filler's mode and outside rule say.
template <int SrcBytes, class Average, bool Filtered, Outside Rule>
struct Sampler : KernelBase {
    using KernelBase::KernelBase;
    bool Sample(int32_t u, int32_t v, Texel& s) const noexcept
    {
        if constexpr (Filtered) {
            return SampleFiltered<SrcBytes, Average, Rule>(tex, u, v, flags, s);
        } else {
            SampleNearest<SrcBytes>(tex, u, v, s);
            return true;
        }
    }
};

// BGRA <- BGRA (F1, F2, N1, N2): Over with the nearest texel's alpha.
template <bool Filtered, Outside Rule, bool UseOpacity>
struct OverKernel : Sampler<4, ByteAverage, Filtered, Rule> {
    static constexpr int kTargetBytes = 4;
    using Sampler<4, ByteAverage, Filtered, Rule>::Sampler;
    void Pixel(unsigned char* out, int32_t u, int32_t v) const noexcept
    {
        Texel s;
        if (this->Sample(u, v, s)) Over<UseOpacity>(out, s.word, s.alpha, this->m);
    }
};

// BGRA <- BGR (F3, F4, N3, N4): the colour with alpha 0xFF, or the opacity.
template <bool Filtered, Outside Rule, bool UseOpacity>
struct OpaqueKernel : Sampler<3, ByteAverage, Filtered, Rule> {
    static constexpr int kTargetBytes = 4;
    using Sampler<3, ByteAverage, Filtered, Rule>::Sampler;
    void Pixel(unsigned char* out, int32_t u, int32_t v) const noexcept
    {
        Texel s;
        if (this->Sample(u, v, s)) Store<4>(out, (s.word & 0x00FFFFFFu) | (UseOpacity ? this->m : 0xFFu) << 24);
    }
};

// BGR <- BGRA (F5, F6, N5, N6): Mix with the nearest texel's alpha.
template <bool Filtered, Outside Rule, bool UseOpacity>
struct MixKernel : Sampler<4, ByteAverage, Filtered, Rule> {
    static constexpr int kTargetBytes = 3;
    using Sampler<4, ByteAverage, Filtered, Rule>::Sampler;
    void Pixel(unsigned char* out, int32_t u, int32_t v) const noexcept
    {
        Texel s;
        if (this->Sample(u, v, s)) Mix<UseOpacity>(out, s.word, s.alpha, this->m);
    }
};

// BGR <- BGR (F7, N7): the three bytes.
template <bool Filtered, Outside Rule>
struct CopyBgrKernel : Sampler<3, ByteAverage, Filtered, Rule> {
    static constexpr int kTargetBytes = 3;
    using Sampler<3, ByteAverage, Filtered, Rule>::Sampler;
    void Pixel(unsigned char* out, int32_t u, int32_t v) const noexcept
    {
        Texel s;
        if (this->Sample(u, v, s)) Store<3>(out, s.word);
    }
};

// RGB565 <- BGRA (F8, F9, N8, N9): Mix565 with the averaged alpha, nothing
// written where a texel drawn on is transparent.
template <bool Filtered, Outside Rule, bool UseOpacity>
struct Mix565Kernel : Sampler<4, ByteAverage, Filtered, Rule> {
    static constexpr int kTargetBytes = 2;
    using Sampler<4, ByteAverage, Filtered, Rule>::Sampler;
    void Pixel(unsigned char* out, int32_t u, int32_t v) const noexcept
    {
        Texel s;
        if (this->Sample(u, v, s) && s.tapsOpaque) Mix565<UseOpacity>(out, s.word, s.word >> 24, this->m);
    }
};

// RGB565 <- RGB565 without opacity (F10, N10): the sample.
template <bool Filtered, Outside Rule>
struct Copy565Kernel : Sampler<2, FieldAverage, Filtered, Rule> {
    static constexpr int kTargetBytes = 2;
    using Sampler<2, FieldAverage, Filtered, Rule>::Sampler;
    void Pixel(unsigned char* out, int32_t u, int32_t v) const noexcept
    {
        Texel s;
        if (this->Sample(u, v, s)) Store<2>(out, s.word);
    }
};

// RGB565 <- RGB565 with opacity (F11, N11): keyed texels leave the pixel,
// others fade it toward the sample.
template <bool Filtered, Outside Rule>
struct Fade565Kernel : Sampler<2, FieldAverage, Filtered, Rule> {
    static constexpr int kTargetBytes = 2;
    using Sampler<2, FieldAverage, Filtered, Rule>::Sampler;
    void Pixel(unsigned char* out, int32_t u, int32_t v) const noexcept
    {
        Texel s;
        if (this->Sample(u, v, s) && !s.keyed) Fade565(out, s.word, this->m);
    }
};

constexpr bool kFiltered = true;
constexpr bool kNearest = false;

void SpanF1(const JTPCRasterEdges* e, const JTPCRasterSampling* s, unsigned char* r, const JTPCRasterTarget* t)
{
    RunSpan<OverKernel<kFiltered, Outside::Red, false>>(e, s, r, t);
}
void SpanF2(const JTPCRasterEdges* e, const JTPCRasterSampling* s, unsigned char* r, const JTPCRasterTarget* t)
{
    RunSpan<OverKernel<kFiltered, Outside::Clamp, true>>(e, s, r, t);
}
void SpanF3(const JTPCRasterEdges* e, const JTPCRasterSampling* s, unsigned char* r, const JTPCRasterTarget* t)
{
    RunSpan<OpaqueKernel<kFiltered, Outside::Keep, false>>(e, s, r, t);
}
void SpanF4(const JTPCRasterEdges* e, const JTPCRasterSampling* s, unsigned char* r, const JTPCRasterTarget* t)
{
    RunSpan<OpaqueKernel<kFiltered, Outside::Keep, true>>(e, s, r, t);
}
void SpanF5(const JTPCRasterEdges* e, const JTPCRasterSampling* s, unsigned char* r, const JTPCRasterTarget* t)
{
    RunSpan<MixKernel<kFiltered, Outside::Keep, false>>(e, s, r, t);
}
void SpanF6(const JTPCRasterEdges* e, const JTPCRasterSampling* s, unsigned char* r, const JTPCRasterTarget* t)
{
    RunSpan<MixKernel<kFiltered, Outside::Keep, true>>(e, s, r, t);
}
void SpanF7(const JTPCRasterEdges* e, const JTPCRasterSampling* s, unsigned char* r, const JTPCRasterTarget* t)
{
    RunSpan<CopyBgrKernel<kFiltered, Outside::Keep>>(e, s, r, t);
}
void SpanF8(const JTPCRasterEdges* e, const JTPCRasterSampling* s, unsigned char* r, const JTPCRasterTarget* t)
{
    RunSpan<Mix565Kernel<kFiltered, Outside::Clamp, false>>(e, s, r, t);
}
void SpanF9(const JTPCRasterEdges* e, const JTPCRasterSampling* s, unsigned char* r, const JTPCRasterTarget* t)
{
    RunSpan<Mix565Kernel<kFiltered, Outside::Clamp, true>>(e, s, r, t);
}
void SpanF10(const JTPCRasterEdges* e, const JTPCRasterSampling* s, unsigned char* r, const JTPCRasterTarget* t)
{
    RunSpan<Copy565Kernel<kFiltered, Outside::Clamp>>(e, s, r, t);
}
void SpanF11(const JTPCRasterEdges* e, const JTPCRasterSampling* s, unsigned char* r, const JTPCRasterTarget* t)
{
    RunSpan<Fade565Kernel<kFiltered, Outside::Zero>>(e, s, r, t);
}
void SpanN1(const JTPCRasterEdges* e, const JTPCRasterSampling* s, unsigned char* r, const JTPCRasterTarget* t)
{
    RunSpan<OverKernel<kNearest, Outside::Zero, false>>(e, s, r, t);
}
void SpanN2(const JTPCRasterEdges* e, const JTPCRasterSampling* s, unsigned char* r, const JTPCRasterTarget* t)
{
    RunSpan<OverKernel<kNearest, Outside::Zero, true>>(e, s, r, t);
}
void SpanN3(const JTPCRasterEdges* e, const JTPCRasterSampling* s, unsigned char* r, const JTPCRasterTarget* t)
{
    RunSpan<OpaqueKernel<kNearest, Outside::Zero, false>>(e, s, r, t);
}
void SpanN4(const JTPCRasterEdges* e, const JTPCRasterSampling* s, unsigned char* r, const JTPCRasterTarget* t)
{
    RunSpan<OpaqueKernel<kNearest, Outside::Zero, true>>(e, s, r, t);
}
void SpanN5(const JTPCRasterEdges* e, const JTPCRasterSampling* s, unsigned char* r, const JTPCRasterTarget* t)
{
    RunSpan<MixKernel<kNearest, Outside::Zero, false>>(e, s, r, t);
}
void SpanN6(const JTPCRasterEdges* e, const JTPCRasterSampling* s, unsigned char* r, const JTPCRasterTarget* t)
{
    RunSpan<MixKernel<kNearest, Outside::Zero, true>>(e, s, r, t);
}
void SpanN7(const JTPCRasterEdges* e, const JTPCRasterSampling* s, unsigned char* r, const JTPCRasterTarget* t)
{
    RunSpan<CopyBgrKernel<kNearest, Outside::Zero>>(e, s, r, t);
}
void SpanN8(const JTPCRasterEdges* e, const JTPCRasterSampling* s, unsigned char* r, const JTPCRasterTarget* t)
{
    RunSpan<Mix565Kernel<kNearest, Outside::Zero, false>>(e, s, r, t);
}
void SpanN9(const JTPCRasterEdges* e, const JTPCRasterSampling* s, unsigned char* r, const JTPCRasterTarget* t)
{
    RunSpan<Mix565Kernel<kNearest, Outside::Zero, true>>(e, s, r, t);
}
void SpanN10(const JTPCRasterEdges* e, const JTPCRasterSampling* s, unsigned char* r, const JTPCRasterTarget* t)
{
    RunSpan<Copy565Kernel<kNearest, Outside::Zero>>(e, s, r, t);
}
void SpanN11(const JTPCRasterEdges* e, const JTPCRasterSampling* s, unsigned char* r, const JTPCRasterTarget* t)
{
    RunSpan<Fade565Kernel<kNearest, Outside::Zero>>(e, s, r, t);
}

// --- Generic channel tables ------------------------------------------------------

// One row per pixel type 0..5: channels 0..2 are blue, green and red (or the
// one byte of type 5), channel 3 is alpha. A type without an alpha channel
// reads as opaque; packing drops what the target type cannot hold.
struct ChannelRow {
    uint32_t mask[4];
    uint32_t shift[4];
};
constexpr ChannelRow kRows[6] = {
    {{0xFF, 0xFF, 0xFF, 0xFF}, {0, 8, 16, 24}},
    {{0xFF, 0xFF, 0xFF, 0}, {0, 8, 16, 0}},
    {{0x1F, 0x3F, 0x1F, 0}, {0, 5, 11, 0}},
    {{0x1F, 0x1F, 0x1F, 0}, {0, 5, 10, 0}},
    {{0x0F, 0x0F, 0x0F, 0}, {0, 4, 8, 0}},
    {{0xFF, 0, 0, 0}, {0, 0, 0, 0}},
};
constexpr uint32_t kOpaque = 0xFF;

struct Channels {
    int32_t c[4];
};

template <int Type>
inline Channels Unpack(uint32_t w) noexcept
{
    constexpr ChannelRow row = kRows[Type];
    Channels ch;
    for (int k = 0; k < 4; ++k) ch.c[k] = static_cast<int32_t>(w >> row.shift[k] & row.mask[k]);
    if constexpr (row.mask[3] == 0) ch.c[3] = kOpaque;
    return ch;
}

template <int Type>
inline uint32_t Pack(const Channels& ch) noexcept
{
    constexpr ChannelRow row = kRows[Type];
    uint32_t w = 0;
    for (int k = 0; k < 4; ++k) w |= (static_cast<uint32_t>(ch.c[k]) & row.mask[k]) << row.shift[k];
    return w;
}

template <int Src>
inline Channels UnpackAt(const unsigned char* p) noexcept
{
    return Unpack<Src>(Load<kTypeBytes[Src]>(p));
}

// JTPCSpanFilteredAny for one pair: generic zones, per-channel averages,
// zero outside the texture, every pixel written.
template <int Src, int Dst>
struct GenericFilteredKernel : KernelBase {
    static constexpr int kTargetBytes = kTypeBytes[Dst];
    using KernelBase::KernelBase;
    void Pixel(unsigned char* out, int32_t u, int32_t v) const noexcept
    {
        Channels r{};
        if (tex.Inside(u, v)) {
            const Taps t = FilterTaps<true>(tex.At(u, v), tex.Right(u), tex.Down(v), static_cast<uint32_t>(u) & 0xFFFF,
                                            static_cast<uint32_t>(v) & 0xFFFF);
            const Channels a = UnpackAt<Src>(t.p[0]);
            const Channels b = UnpackAt<Src>(t.p[1]);
            const Channels c = UnpackAt<Src>(t.p[2]);
            const Channels d = UnpackAt<Src>(t.p[3]);
            for (int k = 0; k < 4; ++k) r.c[k] = (a.c[k] + b.c[k] + c.c[k] + d.c[k]) >> 2;
        }
        Store<kTargetBytes>(out, Pack<Dst>(r));
    }
};

// JTPCSpanNearestAny for one pair: the texel under the point, not rounded;
// zero outside. Equal types copy the pixel's bytes.
template <int Src, int Dst>
struct GenericNearestKernel : KernelBase {
    static constexpr int kTargetBytes = kTypeBytes[Dst];
    using KernelBase::KernelBase;
    void Pixel(unsigned char* out, int32_t u, int32_t v) const noexcept
    {
        const bool inside = tex.Inside(u, v);
        if constexpr (Src == Dst) {
            Store<kTargetBytes>(out, inside ? Load<kTargetBytes>(tex.At(u, v)) : 0);
        } else {
            Store<kTargetBytes>(out, inside ? Pack<Dst>(UnpackAt<Src>(tex.At(u, v))) : 0);
        }
    }
};

// JTPCSpanBilinear for one pair: four taps weighted by the 16-bit fractions,
// channel = (TL << 16 + (TR - TL) fu + (BL - TL) fv + (BR - TR - BL + TL) fuv) >> 16
// with fuv = fu x fv >> 16. The fixed-point products of that form are exact
// integer products at these magnitudes, and regrouped by tap the same sum is
// TL w00 + TR w10 + BL w01 + BR w11 with weights that are never negative and
// add up to 65,536, so no partial sum leaves 0 .. 255 x 65,536.
template <int Src, int Dst>
struct BilinearKernel : KernelBase {
    static constexpr int kTargetBytes = kTypeBytes[Dst];
    using KernelBase::KernelBase;

    void Pixel(unsigned char* out, int32_t u, int32_t v) const noexcept
    {
        if (!tex.InsideCells(u, v)) return;
        const unsigned char* tl = tex.At(u, v);
        const uint32_t fu = static_cast<uint32_t>(u) & 0xFFFF;
        const uint32_t fv = static_cast<uint32_t>(v) & 0xFFFF;
        const uint32_t fuv = static_cast<uint32_t>(ZTFixMul(static_cast<int32_t>(fu), static_cast<int32_t>(fv)));
        const uint32_t w[4] = {0x10000 - fu - fv + fuv, fu - fuv, fv - fuv, fuv};
#if defined(__SSE2__)
        // Byte channels (BGRA, BGR) are weighed four at a time; every type
        // can take the per-channel path below.
        if constexpr (Src == 0 || Src == 1) {
            // Neighbouring pixels of a magnified texture share their taps
            // (the neighbour offsets follow from the texel itself).
            if (tl != m_cachedTexel) {
                m_cachedTexel = tl;
                m_taps.template Load<Src>(tl, tex.Right(u), tex.Down(v));
            }
            uint32_t word = m_taps.Weigh(w);
            if constexpr (Src != 0) word |= kOpaque << 24;
            if constexpr (Dst == 0 || Dst == 1) {
                Store<kTargetBytes>(out, word);
            } else {
                Store<kTargetBytes>(out, Pack<Dst>(Unpack<0>(word)));
            }
            return;
        }
#endif
        {
            const ptrdiff_t dx = tex.Right(u);
            const ptrdiff_t dy = tex.Down(v);
            const unsigned char* taps[4] = {tl, tl + dx, tl + dy, tl + dy + dx};
            uint32_t sum[4] = {};
            for (int k = 0; k < 4; ++k) {
                const Channels c = UnpackAt<Src>(taps[k]);
                for (int j = 0; j < 4; ++j) sum[j] += static_cast<uint32_t>(c.c[j]) * w[k];
            }
            Channels r;
            for (int j = 0; j < 4; ++j) r.c[j] = static_cast<int32_t>(sum[j] >> 16);
            Store<kTargetBytes>(out, Pack<Dst>(r));
        }
    }

private:
#if defined(__SSE2__)
    // The four taps as 16-bit channels, the two of each row interleaved, so
    // that one multiply-add per row weighs both taps of every channel. The
    // weights (up to 65,536) are split into w >> 8 and w & 0xFF to fit the
    // signed 16-bit operands: c w = ((c (w >> 8)) << 8) + c (w & 0xFF).
    struct ByteTaps {
        __m128i top;     // TL.c, TR.c for c = 0 .. 3
        __m128i bottom;  // BL.c, BR.c

        template <int Type>
        void Load(const unsigned char* tl, ptrdiff_t dx, ptrdiff_t dy) noexcept
        {
            const __m128i zero = _mm_setzero_si128();
            const auto word = [](const unsigned char* p) {
                return _mm_cvtsi32_si128(static_cast<int>(::Load<kTypeBytes[Type]>(p)));
            };
            top = _mm_unpacklo_epi8(_mm_unpacklo_epi8(word(tl), word(tl + dx)), zero);
            bottom = _mm_unpacklo_epi8(_mm_unpacklo_epi8(word(tl + dy), word(tl + dy + dx)), zero);
        }

        uint32_t Weigh(const uint32_t w[4]) const noexcept
        {
            const auto pair = [](uint32_t a, uint32_t b) { return _mm_set1_epi32(static_cast<int>(b << 16 | a)); };
            const __m128i high = _mm_add_epi32(_mm_madd_epi16(top, pair(w[0] >> 8, w[1] >> 8)),
                                               _mm_madd_epi16(bottom, pair(w[2] >> 8, w[3] >> 8)));
            const __m128i low = _mm_add_epi32(_mm_madd_epi16(top, pair(w[0] & 0xFF, w[1] & 0xFF)),
                                              _mm_madd_epi16(bottom, pair(w[2] & 0xFF, w[3] & 0xFF)));
            const __m128i sum = _mm_srli_epi32(_mm_add_epi32(_mm_slli_epi32(high, 8), low), 16);
            const __m128i halves = _mm_packs_epi32(sum, sum);
            const __m128i bytes = _mm_packus_epi16(halves, halves);
            return static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
        }
    };
    mutable const unsigned char* m_cachedTexel = nullptr;
    mutable ByteTaps m_taps{};
#endif
};

template <template <int, int> class Kernel, int Src, int Dst>
void GenericSpan(const JTPCRasterEdges* e, const JTPCRasterSampling* s, unsigned char* r, const JTPCRasterTarget* t)
{
    RunSpan<Kernel<Src, Dst>>(e, s, r, t);
}

using PairTable = std::array<JTPCRasterSpanFiller, 36>;

template <template <int, int> class Kernel, size_t... I>
constexpr PairTable MakePairTable(std::index_sequence<I...>) noexcept
{
    return {{GenericSpan<Kernel, static_cast<int>(I / 6), static_cast<int>(I % 6)>...}};
}

// Indexed by texture type x 6 + target type.
constexpr PairTable kBilinear = MakePairTable<BilinearKernel>(std::make_index_sequence<36>{});
constexpr PairTable kFilteredAny = MakePairTable<GenericFilteredKernel>(std::make_index_sequence<36>{});
constexpr PairTable kNearestAny = MakePairTable<GenericNearestKernel>(std::make_index_sequence<36>{});

void Dispatch(const PairTable& table, const JTPCRasterEdges* e, const JTPCRasterSampling* s, unsigned char* row,
              const JTPCRasterTarget* t)
{
    if (e == nullptr || s == nullptr || s->texture == nullptr || t == nullptr || t->target == nullptr) return;
    const int src = s->texture->type;
    const int dst = t->target->type;
    if (src < 0 || src > 5 || dst < 0 || dst > 5) return;
    table[static_cast<size_t>(src * 6 + dst)](e, s, row, t);
}

// The specialised fillers by (target type, texture type, opacity flag).
struct Selection {
    int target;
    int texture;
    int useOpacity;  // -1: either
    JTPCRasterSpanFiller filtered;
    JTPCRasterSpanFiller nearest;
};
constexpr Selection kSelection[] = {
    {0, 0, 0, SpanF1, SpanN1},  {0, 0, 1, SpanF2, SpanN2},  {0, 1, 0, SpanF3, SpanN3},
    {0, 1, 1, SpanF4, SpanN4},  {1, 0, 0, SpanF5, SpanN5},  {1, 0, 1, SpanF6, SpanN6},
    {1, 1, -1, SpanF7, SpanN7}, {2, 0, 0, SpanF8, SpanN8},  {2, 0, 1, SpanF9, SpanN9},
    {2, 2, 0, SpanF10, SpanN10}, {2, 2, 1, SpanF11, SpanN11},
};

const Selection* FindSelection(int targetType, const JTPCRasterSampling* s) noexcept
{
    const int useOpacity = (s->flags & JTPC_RASTER_FLAG_OPACITY) != 0 ? 1 : 0;
    for (const Selection& row : kSelection) {
        if (row.target == targetType && row.texture == s->texture->type &&
            (row.useOpacity < 0 || row.useOpacity == useOpacity)) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

JTPCRasterSpanFiller JTPCSelectFilteredSpan(int targetType, const JTPCRasterSampling* sampling)
{
    if (sampling == nullptr || sampling->texture == nullptr) return nullptr;
    const Selection* row = FindSelection(targetType, sampling);
    return row != nullptr ? row->filtered : JTPCSpanFilteredAny;
}

JTPCRasterSpanFiller JTPCSelectNearestSpan(int targetType, const JTPCRasterSampling* sampling)
{
    if (sampling == nullptr || sampling->texture == nullptr) return nullptr;
    const Selection* row = FindSelection(targetType, sampling);
    return row != nullptr ? row->nearest : JTPCSpanNearestAny;
}

void JTPCSpanBilinear(const JTPCRasterEdges* edges, const JTPCRasterSampling* sampling, unsigned char* row,
                      const JTPCRasterTarget* target)
{
    Dispatch(kBilinear, edges, sampling, row, target);
}

void JTPCSpanFilteredAny(const JTPCRasterEdges* edges, const JTPCRasterSampling* sampling, unsigned char* row,
                         const JTPCRasterTarget* target)
{
    Dispatch(kFilteredAny, edges, sampling, row, target);
}

void JTPCSpanNearestAny(const JTPCRasterEdges* edges, const JTPCRasterSampling* sampling, unsigned char* row,
                        const JTPCRasterTarget* target)
{
    Dispatch(kNearestAny, edges, sampling, row, target);
}
