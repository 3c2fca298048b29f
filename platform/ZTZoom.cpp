#include "ZTZoom.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ZT::platform {

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------- filter functions

double PointFilter(double x) { return (x >= -0.5 && x < 0.5) ? 1.0 : 0.0; }

double BoxFilter(double x)
{
    const double a = std::fabs(x);
    return a < 0.5 ? 1.0 : (a == 0.5 ? 0.5 : 0.0);
}

double TriangleFilter(double x)
{
    const double a = std::fabs(x);
    return a < 1.0 ? 1.0 - a : 0.0;
}

// Quadratic B-spline.
double QuadraticFilter(double x)
{
    const double a = std::fabs(x);
    if (a < 0.5) return 0.75 - a * a;
    if (a < 1.5) return 0.5 * (a - 1.5) * (a - 1.5);
    return 0.0;
}

// Cubic B-spline.
double CubicFilter(double x)
{
    const double a = std::fabs(x);
    if (a < 1.0) return (0.5 * a - 1.0) * a * a + 2.0 / 3.0;
    if (a < 2.0) return (2.0 - a) * (2.0 - a) * (2.0 - a) / 6.0;
    return 0.0;
}

double CatromFilter(double x)
{
    const double a = std::fabs(x);
    if (a < 1.0) return (1.5 * a - 2.5) * a * a + 1.0;
    if (a < 2.0) return ((-0.5 * a + 2.5) * a - 4.0) * a + 2.0;
    return 0.0;
}

// Mitchell-Netravali with B = C = 1/3.
double MitchellFilter(double x)
{
    constexpr double b = 1.0 / 3.0, c = 1.0 / 3.0;
    const double a = std::fabs(x);
    if (a < 1.0) {
        return ((12.0 - 9.0 * b - 6.0 * c) * a * a * a + (-18.0 + 12.0 * b + 6.0 * c) * a * a + (6.0 - 2.0 * b)) /
               6.0;
    }
    if (a < 2.0) {
        return ((-b - 6.0 * c) * a * a * a + (6.0 * b + 30.0 * c) * a * a + (-12.0 * b - 48.0 * c) * a +
                (8.0 * b + 24.0 * c)) /
               6.0;
    }
    return 0.0;
}

double GaussianFilter(double x) { return std::exp(-2.0 * x * x) * std::sqrt(2.0 / kPi); }

double SincFilter(double x)
{
    if (x == 0.0) return 1.0;
    const double px = kPi * x;
    return std::sin(px) / px;
}

// The radial counterpart of sinc, scaled to 1 at the origin.
double BesselFilter(double x)
{
    if (x == 0.0) return 1.0;
    const double px = kPi * x;
    return 2.0 * ::j1(px) / px;
}

double HanningFilter(double x) { return 0.5 + 0.5 * std::cos(kPi * x); }
double HammingFilter(double x) { return 0.54 + 0.46 * std::cos(kPi * x); }
double BlackmanFilter(double x) { return 0.42 + 0.5 * std::cos(kPi * x) + 0.08 * std::cos(2.0 * kPi * x); }

// Modified Bessel function of the first kind, order 0, by its series.
double BesselI0(double x)
{
    const double q = x * x / 4.0;
    double term = 1.0, sum = 1.0;
    for (int k = 1; k < 60 && term > sum * 1e-17; ++k) {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

double KaiserFilter(double x)
{
    constexpr double alpha = 6.5;
    const double t = 1.0 - x * x;
    if (t <= 0.0) return 0.0;
    return BesselI0(alpha * std::sqrt(t)) / BesselI0(alpha);
}

const ZoomFilter kFilters[kZoomFilterCount] = {
    {"point", PointFilter, 0.5, false},
    {"box", BoxFilter, 0.5, false},
    {"triangle", TriangleFilter, 1.0, false},
    {"quadratic", QuadraticFilter, 1.5, false},
    {"cubic", CubicFilter, 2.0, false},
    {"catrom", CatromFilter, 2.0, false},
    {"mitchell", MitchellFilter, 2.0, false},
    {"gaussian", GaussianFilter, 1.25, false},
    {"sinc", SincFilter, 4.0, true},
    {"bessel", BesselFilter, 3.2383, true},
    {"hanning", HanningFilter, 1.0, false},
    {"hamming", HammingFilter, 1.0, false},
    {"blackman", BlackmanFilter, 1.0, false},
    {"kaiser", KaiserFilter, 1.0, false},
};

// ---------------------------------------------------------------- tap tables

// For each destination pixel along one axis: the first source pixel and a
// fixed number of weights (zero-padded), so the inner loops have one shape.
struct TapTable {
    int taps = 0;
    std::vector<int32_t> first;
    std::vector<double> weights;   // first.size() * taps
    std::vector<float> weightsF;   // the same, for the byte path
    bool identity = false;         // every pixel copies its own source pixel
};

void BuildTaps(const ZoomKernel& kernel, int srcN, int dstN, double scale, const ZoomOptions& options,
               TapTable& table)
{
    // Shrinking stretches the filter over 1/scale source pixels, so every
    // source pixel contributes; enlarging keeps the filter's own width.
    const double filterScale = scale < 1.0 ? scale : 1.0;
    const double support = kernel.Support() / filterScale;

    std::vector<int32_t> lo(dstN), count(dstN);
    std::vector<double> all;
    all.reserve(static_cast<size_t>(dstN) * static_cast<size_t>(2.0 * support + 3.0));
    std::vector<size_t> offset(dstN);
    int maxTaps = 1;
    for (int x = 0; x < dstN; ++x) {
        const double centre = (x + 0.5) / scale - 0.5;
        int a = static_cast<int>(std::ceil(centre - support));
        int b = static_cast<int>(std::floor(centre + support));
        a = std::max(a, 0);
        b = std::min(b, srcN - 1);
        offset[x] = all.size();
        double sum = 0.0;
        for (int i = a; i <= b; ++i) {
            const double w = kernel((i - centre) * filterScale);
            all.push_back(w);
            sum += w;
        }
        int n = b >= a ? b - a + 1 : 0;
        if (options.trimZeroWeights) {
            int lead = 0;
            while (lead < n && all[offset[x] + lead] == 0.0) ++lead;
            int tail = n;
            while (tail > lead && all[offset[x] + tail - 1] == 0.0) --tail;
            if (lead > 0) {
                std::copy(all.begin() + offset[x] + lead, all.begin() + offset[x] + tail, all.begin() + offset[x]);
            }
            n = tail - lead;
            a += lead;
            all.resize(offset[x] + n);
        }
        if (n == 0 || !(std::fabs(sum) > 1e-12)) {
            // The filter gives this pixel nothing to weigh: take the nearest.
            all.resize(offset[x]);
            a = std::clamp(static_cast<int>(std::floor(centre + 0.5)), 0, srcN - 1);
            all.push_back(1.0);
            n = 1;
            sum = 1.0;
        }
        for (int k = 0; k < n; ++k) all[offset[x] + k] /= sum;
        lo[x] = a;
        count[x] = n;
        maxTaps = std::max(maxTaps, n);
    }

    const int taps = std::min(maxTaps, srcN);
    table.taps = taps;
    table.first.assign(dstN, 0);
    table.weights.assign(static_cast<size_t>(dstN) * taps, 0.0);
    bool identity = dstN == srcN;
    for (int x = 0; x < dstN; ++x) {
        // Keep the fixed window of taps inside the source; the weights move
        // along by the shift and the rest stay zero.
        const int first = std::max(0, std::min(lo[x], srcN - taps));
        const int shift = lo[x] - first;
        table.first[x] = first;
        double* w = &table.weights[static_cast<size_t>(x) * taps];
        for (int k = 0; k < count[x]; ++k) w[shift + k] = all[offset[x] + k];
        if (count[x] != 1 || lo[x] != x || all[offset[x]] != 1.0) identity = false;
    }
    table.identity = identity && options.simplifyFilters;
    table.weightsF.assign(table.weights.begin(), table.weights.end());
}

// ---------------------------------------------------------------- byte engine

using V4 = float __attribute__((vector_size(16)));

inline V4 Load4(const float* p)
{
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store4(float* p, V4 v) { std::memcpy(p, &v, sizeof v); }

// Rounds to nearest and clamps to 0..255 (NaN gives 0).
inline uint8_t ToByte(float v)
{
    v += 0.5f;
    v = v > 0.0f ? v : 0.0f;
    v = v < 255.0f ? v : 255.0f;
    return static_cast<uint8_t>(static_cast<int32_t>(v));
}

void ToBytes(const float* in, size_t n, uint8_t* out)
{
    size_t i = 0;
#if defined(__SSE2__)
    // The same steps sixteen values at a time: max and min return their
    // second operand for NaN, as the comparisons above do.
    const __m128 half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
    auto quad = [&](const float* p) {
        return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_loadu_ps(p), half), zero), top));
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i lo = _mm_packs_epi32(quad(in + i), quad(in + i + 4));
        const __m128i hi = _mm_packs_epi32(quad(in + i + 8), quad(in + i + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < n; ++i) out[i] = ToByte(in[i]);
}

__attribute__((noinline)) void ToFloats(const uint8_t* __restrict in, size_t n, float* __restrict out)
{
    for (size_t i = 0; i < n; ++i) out[i] = in[i];
}

// Filters a row of 3-channel float pixels along x. Each tap loads four floats
// (the pixel's three channels and the next pixel's first), so one vector
// operation weighs all three channels; the fourth lane lands on the next
// pixel's first channel and is overwritten by that pixel's store. `in` and
// `out` each have one float of slack after the row.
void FilterRowX(const float* in, const TapTable& t, int dstW, float* out)
{
    const int taps = t.taps;
    const int32_t* first = t.first.data();
    const float* w = t.weightsF.data();
    if (taps == 2) {
        for (int x = 0; x < dstW; ++x, w += 2) {
            const float* p = in + 3 * static_cast<size_t>(first[x]);
            Store4(out + 3 * static_cast<size_t>(x), Load4(p) * w[0] + Load4(p + 3) * w[1]);
        }
        return;
    }
    for (int x = 0; x < dstW; ++x, w += taps) {
        const float* p = in + 3 * static_cast<size_t>(first[x]);
        V4 acc = Load4(p) * w[0];
        for (int k = 1; k < taps; ++k) acc += Load4(p + 3 * static_cast<size_t>(k)) * w[k];
        Store4(out + 3 * static_cast<size_t>(x), acc);
    }
}

// The loops of SumRows, apart so that each is vectorised on its own.
template <class T>
__attribute__((noinline)) void ScaleRow(const T* __restrict r, float w, size_t n, float* __restrict out)
{
    for (size_t i = 0; i < n; ++i) out[i] = w * static_cast<float>(r[i]);
}

template <class T>
__attribute__((noinline)) void ScaleTwoRows(const T* __restrict r0, float w0, const T* __restrict r1, float w1,
                                            size_t n, float* __restrict out)
{
    for (size_t i = 0; i < n; ++i) out[i] = w0 * static_cast<float>(r0[i]) + w1 * static_cast<float>(r1[i]);
}

template <class T>
__attribute__((noinline)) void AddScaledRow(const T* __restrict r, float w, size_t n, float* __restrict out)
{
    for (size_t i = 0; i < n; ++i) out[i] += w * static_cast<float>(r[i]);
}

// out[i] = sum over k of w[k] * rows[k][i], added in order of k, in blocks
// that stay in the first-level cache.
template <class T>
void SumRows(const T* const* rows, const float* w, int taps, size_t n, float* out)
{
    constexpr size_t kBlock = 2048;
    for (size_t b = 0; b < n; b += kBlock) {
        const size_t len = std::min(n - b, kBlock);
        if (taps >= 2) {
            ScaleTwoRows(rows[0] + b, w[0], rows[1] + b, w[1], len, out + b);
        } else {
            ScaleRow(rows[0] + b, w[0], len, out + b);
        }
        for (int k = 2; k < taps; ++k) AddScaledRow(rows[k] + b, w[k], len, out + b);
    }
}

// Rough costs of the two pass orders, in vector operations: an x tap weighs
// a whole pixel at once, a y tap four channel values.
bool VerticalFirst(int srcW, int srcH, int dstW, int dstH, const TapTable& tx, const TapTable& ty)
{
    const double xTap = tx.identity ? 0.0 : 1.0;
    const double yTap = ty.identity ? 0.0 : 0.3;
    const double xFirst = static_cast<double>(srcH) * dstW * tx.taps * xTap +
                          static_cast<double>(dstH) * dstW * 3 * ty.taps * yTap +
                          static_cast<double>(srcH) * srcW * 3 * 0.25;
    const double yFirst = static_cast<double>(dstH) * srcW * 3 * ty.taps * yTap +
                          static_cast<double>(dstH) * dstW * tx.taps * xTap;
    return yFirst < xFirst;
}

class ByteZoom {
public:
    ByteZoom(ZoomPicture* src, const ZoomWindow& sw, ZoomPicture* dst, const ZoomWindow& dw, const TapTable& tx,
             const TapTable& ty)
        : m_src(src), m_dst(dst), m_sw(sw), m_dw(dw), m_tx(tx), m_ty(ty),
          m_srcLen(static_cast<size_t>(sw.Width()) * 3), m_dstLen(static_cast<size_t>(dw.Width()) * 3)
    {
    }

    void Run()
    {
        m_out.resize(m_dstLen);
        m_ringRow.assign(m_ty.taps, -1);
        m_rows.resize(m_ty.taps);
        if (VerticalFirst(m_sw.Width(), m_sw.Height(), m_dw.Width(), m_dw.Height(), m_tx, m_ty)) {
            RunVerticalFirst();
        } else {
            RunHorizontalFirst();
        }
    }

private:
    // Source rows are kept as bytes; each destination row sums its source
    // rows, then filters the sum along x.
    void RunVerticalFirst()
    {
        const int taps = m_ty.taps;
        m_byteRing.resize(m_srcLen * taps);
        m_column.assign(m_srcLen + 1, 0.0f);
        m_line.assign(m_dstLen + 1, 0.0f);
        std::vector<const uint8_t*>& rows = m_byteRows;
        rows.resize(taps);
        for (int y = 0; y < m_dw.Height(); ++y) {
            const int first = m_ty.first[y];
            for (int k = 0; k < taps; ++k) {
                const int r = first + k;
                const int slot = r % taps;
                uint8_t* row = &m_byteRing[slot * m_srcLen];
                if (m_ringRow[slot] != r) {
                    m_src->procs->readRowBytes(m_src, m_sw.y0 + r, m_sw.x0, m_sw.Width(), row);
                    m_ringRow[slot] = r;
                }
                rows[k] = row;
            }
            if (m_ty.identity && m_tx.identity) {
                std::memcpy(m_out.data(), rows[0], m_dstLen);
            } else {
                if (m_ty.identity) {
                    ToFloats(rows[0], m_srcLen, m_column.data());
                } else {
                    SumRows(rows.data(), &m_ty.weightsF[static_cast<size_t>(y) * taps], taps, m_srcLen,
                            m_column.data());
                }
                if (m_tx.identity) {
                    ToBytes(m_column.data(), m_dstLen, m_out.data());
                } else {
                    FilterRowX(m_column.data(), m_tx, m_dw.Width(), m_line.data());
                    ToBytes(m_line.data(), m_dstLen, m_out.data());
                }
            }
            m_dst->procs->writeRowBytes(m_dst, m_dw.y0 + y, m_dw.x0, m_dw.Width(), m_out.data());
        }
    }

    // Source rows are filtered along x as they arrive and kept as floats;
    // each destination row sums its filtered rows.
    void RunHorizontalFirst()
    {
        const int taps = m_ty.taps;
        const size_t slotLen = m_dstLen + 1;
        m_floatRing.assign(slotLen * taps, 0.0f);
        m_srcBytes.resize(m_srcLen);
        m_column.assign(m_srcLen + 1, 0.0f);
        m_line.resize(m_dstLen);
        for (int y = 0; y < m_dw.Height(); ++y) {
            const int first = m_ty.first[y];
            for (int k = 0; k < taps; ++k) {
                const int r = first + k;
                const int slot = r % taps;
                float* row = &m_floatRing[slot * slotLen];
                if (m_ringRow[slot] != r) {
                    m_src->procs->readRowBytes(m_src, m_sw.y0 + r, m_sw.x0, m_sw.Width(), m_srcBytes.data());
                    if (m_tx.identity) {
                        ToFloats(m_srcBytes.data(), m_srcLen, row);
                    } else {
                        ToFloats(m_srcBytes.data(), m_srcLen, m_column.data());
                        FilterRowX(m_column.data(), m_tx, m_dw.Width(), row);
                    }
                    m_ringRow[slot] = r;
                }
                m_rows[k] = row;
            }
            SumRows(m_rows.data(), &m_ty.weightsF[static_cast<size_t>(y) * taps], taps, m_dstLen, m_line.data());
            ToBytes(m_line.data(), m_dstLen, m_out.data());
            m_dst->procs->writeRowBytes(m_dst, m_dw.y0 + y, m_dw.x0, m_dw.Width(), m_out.data());
        }
    }

    ZoomPicture* m_src;
    ZoomPicture* m_dst;
    ZoomWindow m_sw, m_dw;
    const TapTable& m_tx;
    const TapTable& m_ty;
    size_t m_srcLen, m_dstLen;
    std::vector<int> m_ringRow;
    std::vector<uint8_t> m_byteRing;
    std::vector<const uint8_t*> m_byteRows;
    std::vector<float> m_floatRing;
    std::vector<const float*> m_rows;
    std::vector<uint8_t> m_srcBytes;
    std::vector<float> m_column;
    std::vector<float> m_line;
    std::vector<uint8_t> m_out;
};

// ---------------------------------------------------------------- BGRA engine

// Source pixels of four bytes become premultiplied floats: B, G and R times
// A, then A. Products of two bytes are exact in a float (and in 16 bits).
__attribute__((noinline)) void Premultiply(const uint8_t* __restrict in, size_t pixels, float* __restrict out)
{
    size_t i = 0;
#if defined(__SSE2__)
    // Four pixels at a time: each pixel's channels as 16-bit values times
    // (A, A, A, 1), then widened to floats.
    const __m128i zero = _mm_setzero_si128();
    const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i alphaOne = _mm_set_epi16(1, 0, 0, 0, 1, 0, 0, 0);
    auto half = [&](__m128i v16, float* o) {
        __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v16, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        a = _mm_or_si128(_mm_and_si128(a, colourLanes), alphaOne);
        const __m128i p = _mm_mullo_epi16(v16, a);
        _mm_storeu_ps(o, _mm_cvtepi32_ps(_mm_unpacklo_epi16(p, zero)));
        _mm_storeu_ps(o + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(p, zero)));
    };
    for (; i + 4 <= pixels; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i));
        half(_mm_unpacklo_epi8(v, zero), out + 4 * i);
        half(_mm_unpackhi_epi8(v, zero), out + 4 * i + 8);
    }
#endif
    for (; i < pixels; ++i) {
        const float a = in[4 * i + 3];
        out[4 * i + 0] = static_cast<float>(in[4 * i + 0]) * a;
        out[4 * i + 1] = static_cast<float>(in[4 * i + 1]) * a;
        out[4 * i + 2] = static_cast<float>(in[4 * i + 2]) * a;
        out[4 * i + 3] = a;
    }
}

// The same products kept as 16-bit values (c * a <= 65025): rows that wait
// to be summed take half the room of floats and stay in the cache.
__attribute__((noinline)) void Premultiply16(const uint8_t* __restrict in, size_t pixels, uint16_t* __restrict out)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i alphaOne = _mm_set_epi16(1, 0, 0, 0, 1, 0, 0, 0);
    auto half = [&](__m128i v16) {
        __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v16, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        a = _mm_or_si128(_mm_and_si128(a, colourLanes), alphaOne);
        return _mm_mullo_epi16(v16, a);
    };
    for (; i + 4 <= pixels; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), half(_mm_unpacklo_epi8(v, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i + 8), half(_mm_unpackhi_epi8(v, zero)));
    }
#endif
    for (; i < pixels; ++i) {
        const uint16_t a = in[4 * i + 3];
        out[4 * i + 0] = static_cast<uint16_t>(in[4 * i + 0] * a);
        out[4 * i + 1] = static_cast<uint16_t>(in[4 * i + 1] * a);
        out[4 * i + 2] = static_cast<uint16_t>(in[4 * i + 2] * a);
        out[4 * i + 3] = a;
    }
}

// Filters a row of premultiplied pixels along x, one vector per pixel.
void FilterRowX4(const float* in, const TapTable& t, int dstW, float* out)
{
    const int taps = t.taps;
    const int32_t* first = t.first.data();
    const float* w = t.weightsF.data();
    if (taps == 2) {
        for (int x = 0; x < dstW; ++x, w += 2) {
            const float* p = in + 4 * static_cast<size_t>(first[x]);
            Store4(out + 4 * static_cast<size_t>(x), Load4(p) * w[0] + Load4(p + 4) * w[1]);
        }
        return;
    }
    for (int x = 0; x < dstW; ++x, w += taps) {
        const float* p = in + 4 * static_cast<size_t>(first[x]);
        V4 acc = Load4(p) * w[0];
        for (int k = 1; k < taps; ++k) acc += Load4(p + 4 * static_cast<size_t>(k)) * w[k];
        Store4(out + 4 * static_cast<size_t>(x), acc);
    }
}

// Premultiplied sums back to bytes: the colour is scaled by the reciprocal
// of the pixel's alpha sum, so it is the alpha-weighted mean of the colours
// under the filter. A pixel that no visible source pixel reaches has colour
// 0. `scratch` holds pixels * 4 floats.
void Unpremultiply(const float* in, int pixels, float* scratch, uint8_t* out)
{
    const V4 one = {1.0f, 1.0f, 1.0f, 1.0f}, zero = {0.0f, 0.0f, 0.0f, 0.0f};
    int x = 0;
    // Four reciprocals at once; a pixel of no alpha gets factor 0 (its
    // quotient would be undefined) and keeps its alpha sum.
    for (; x + 4 <= pixels; x += 4) {
        const float* p = in + 4 * static_cast<size_t>(x);
        const V4 a = {p[3], p[7], p[11], p[15]};
        const V4 safe = a > zero ? a : one;
        const V4 r = a > zero ? one / safe : zero;
        for (int j = 0; j < 4; ++j) {
            const V4 f = {r[j], r[j], r[j], 1.0f};
            Store4(scratch + 4 * static_cast<size_t>(x + j), Load4(p + 4 * j) * f);
        }
    }
    for (; x < pixels; ++x) {
        const float* p = in + 4 * static_cast<size_t>(x);
        const float a = p[3];
        const float r = a > 0.0f ? 1.0f / a : 0.0f;
        const V4 f = {r, r, r, 1.0f};
        Store4(scratch + 4 * static_cast<size_t>(x), Load4(p) * f);
    }
    ToBytes(scratch, static_cast<size_t>(pixels) * 4, out);
}

// Rough costs of the two pass orders: an x tap weighs a whole pixel at once,
// a y tap a pixel's four values in a longer, cheaper run.
bool VerticalFirst4(int srcW, int srcH, int dstW, int dstH, const TapTable& tx, const TapTable& ty)
{
    const double xTap = tx.identity ? 0.0 : 1.0;
    const double yTap = ty.identity ? 0.0 : 0.5;
    const double xFirst = static_cast<double>(srcH) * dstW * tx.taps * xTap +
                          static_cast<double>(dstH) * dstW * ty.taps * yTap;
    const double yFirst = static_cast<double>(dstH) * srcW * ty.taps * yTap +
                          static_cast<double>(dstH) * dstW * tx.taps * xTap;
    return yFirst < xFirst;
}

class BgraZoom {
public:
    BgraZoom(const uint8_t* src, size_t srcStride, int srcW, int srcH, uint8_t* dst, size_t dstStride, int dstW,
             int dstH, const TapTable& tx, const TapTable& ty)
        : m_src(src), m_dst(dst), m_srcStride(srcStride), m_dstStride(dstStride), m_srcW(srcW), m_srcH(srcH),
          m_dstW(dstW), m_dstH(dstH), m_tx(tx), m_ty(ty)
    {
    }

    // Every buffer is taken before the first row is written, so running out
    // of memory leaves the destination untouched.
    void Run()
    {
        const bool vertical = VerticalFirst4(m_srcW, m_srcH, m_dstW, m_dstH, m_tx, m_ty);
        const size_t srcLen = static_cast<size_t>(m_srcW) * 4, dstLen = static_cast<size_t>(m_dstW) * 4;
        const size_t slotLen = vertical ? srcLen : dstLen;
        if (vertical) {
            m_ring16.assign(slotLen * m_ty.taps, 0);
            m_rows16.resize(m_ty.taps);
        } else {
            m_ring.assign(slotLen * m_ty.taps, 0.0f);
            m_rows.resize(m_ty.taps);
        }
        m_ringRow.assign(m_ty.taps, -1);
        m_column.assign(srcLen, 0.0f);
        m_line.assign(dstLen, 0.0f);
        m_out.assign(dstLen, 0.0f);
        if (vertical) {
            RunVerticalFirst(slotLen);
        } else {
            RunHorizontalFirst(slotLen);
        }
    }

private:
    const uint8_t* SrcRow(int r) const { return m_src + static_cast<size_t>(r) * m_srcStride; }
    uint8_t* DstRow(int y) const { return m_dst + static_cast<size_t>(y) * m_dstStride; }

    // Premultiplied source rows are kept (as 16-bit values); each destination
    // row sums its source rows, then filters the sum along x. A y pass that
    // copies has the single weight 1, so the sum is the row itself.
    void RunVerticalFirst(size_t slotLen)
    {
        const int taps = m_ty.taps;
        const size_t srcLen = static_cast<size_t>(m_srcW) * 4;
        for (int y = 0; y < m_dstH; ++y) {
            const int first = m_ty.first[y];
            for (int k = 0; k < taps; ++k) {
                const int r = first + k;
                const int slot = r % taps;
                uint16_t* row = &m_ring16[slot * slotLen];
                if (m_ringRow[slot] != r) {
                    Premultiply16(SrcRow(r), static_cast<size_t>(m_srcW), row);
                    m_ringRow[slot] = r;
                }
                m_rows16[k] = row;
            }
            SumRows(m_rows16.data(), &m_ty.weightsF[static_cast<size_t>(y) * taps], taps, srcLen, m_column.data());
            if (m_tx.identity) {
                Unpremultiply(m_column.data(), m_dstW, m_out.data(), DstRow(y));
            } else {
                FilterRowX4(m_column.data(), m_tx, m_dstW, m_line.data());
                Unpremultiply(m_line.data(), m_dstW, m_out.data(), DstRow(y));
            }
        }
    }

    // Source rows are premultiplied and filtered along x as they arrive;
    // each destination row sums its filtered rows.
    void RunHorizontalFirst(size_t slotLen)
    {
        const int taps = m_ty.taps;
        const size_t dstLen = static_cast<size_t>(m_dstW) * 4;
        for (int y = 0; y < m_dstH; ++y) {
            const int first = m_ty.first[y];
            for (int k = 0; k < taps; ++k) {
                const int r = first + k;
                const int slot = r % taps;
                float* row = &m_ring[slot * slotLen];
                if (m_ringRow[slot] != r) {
                    if (m_tx.identity) {
                        Premultiply(SrcRow(r), static_cast<size_t>(m_srcW), row);
                    } else {
                        Premultiply(SrcRow(r), static_cast<size_t>(m_srcW), m_column.data());
                        FilterRowX4(m_column.data(), m_tx, m_dstW, row);
                    }
                    m_ringRow[slot] = r;
                }
                m_rows[k] = row;
            }
            if (m_ty.identity) {
                Unpremultiply(m_rows[0], m_dstW, m_out.data(), DstRow(y));
            } else {
                SumRows(m_rows.data(), &m_ty.weightsF[static_cast<size_t>(y) * taps], taps, dstLen, m_line.data());
                Unpremultiply(m_line.data(), m_dstW, m_out.data(), DstRow(y));
            }
        }
    }

    const uint8_t* m_src;
    uint8_t* m_dst;
    size_t m_srcStride, m_dstStride;
    int m_srcW, m_srcH, m_dstW, m_dstH;
    const TapTable& m_tx;
    const TapTable& m_ty;
    std::vector<float> m_ring;
    std::vector<uint16_t> m_ring16;
    std::vector<int> m_ringRow;
    std::vector<const float*> m_rows;
    std::vector<const uint16_t*> m_rows16;
    std::vector<float> m_column;
    std::vector<float> m_line;
    std::vector<float> m_out;
};

// ---------------------------------------------------------------- float engine

// RGBA floats, accumulated in double: a constant picture stays exactly
// constant and values far outside 0..1 keep their precision.
class FloatZoom {
public:
    FloatZoom(ZoomPicture* src, const ZoomWindow& sw, ZoomPicture* dst, const ZoomWindow& dw, const TapTable& tx,
              const TapTable& ty)
        : m_src(src), m_dst(dst), m_sw(sw), m_dw(dw), m_tx(tx), m_ty(ty)
    {
    }

    void Run()
    {
        const size_t srcLen = static_cast<size_t>(m_sw.Width()) * 4;
        const size_t dstLen = static_cast<size_t>(m_dw.Width()) * 4;
        const int taps = m_ty.taps;
        m_srcRow.resize(srcLen);
        m_ring.resize(dstLen * taps);
        m_ringRow.assign(taps, -1);
        m_acc.resize(dstLen);
        m_out.resize(dstLen);

        const int rows = m_dw.Height();
        for (int y = 0; y < rows; ++y) {
            const int first = m_ty.first[y];
            for (int k = 0; k < taps; ++k) {
                const int r = first + k;
                const int slot = r % taps;
                if (m_ringRow[slot] != r) {
                    FilterRow(r, &m_ring[slot * dstLen]);
                    m_ringRow[slot] = r;
                }
            }
            const double* w = &m_ty.weights[static_cast<size_t>(y) * taps];
            double* acc = m_acc.data();
            std::fill(acc, acc + dstLen, 0.0);
            for (int k = 0; k < taps; ++k) {
                const double wk = w[k];
                if (wk == 0.0) continue;
                const double* row = &m_ring[((first + k) % taps) * dstLen];
                for (size_t i = 0; i < dstLen; ++i) acc[i] += wk * row[i];
            }
            for (size_t i = 0; i < dstLen; ++i) m_out[i] = static_cast<float>(acc[i]);
            m_dst->procs->writeRowRgba(m_dst, m_dw.y0 + y, m_dw.x0, m_dw.Width(), m_out.data());
        }
    }

private:
    void FilterRow(int r, double* out)
    {
        const int srcW = m_sw.Width();
        m_src->procs->readRowRgba(m_src, m_sw.y0 + r, m_sw.x0, srcW, m_srcRow.data());
        const float* in = m_srcRow.data();
        const int taps = m_tx.taps;
        const int dstW = m_dw.Width();
        for (int x = 0; x < dstW; ++x) {
            const float* p = in + static_cast<size_t>(m_tx.first[x]) * 4;
            const double* w = &m_tx.weights[static_cast<size_t>(x) * taps];
            double c[4] = {0.0, 0.0, 0.0, 0.0};
            for (int k = 0; k < taps; ++k) {
                if (w[k] == 0.0) continue;
                for (int ch = 0; ch < 4; ++ch) c[ch] += w[k] * p[4 * k + ch];
            }
            for (int ch = 0; ch < 4; ++ch) out[4 * x + ch] = c[ch];
        }
    }

    ZoomPicture* m_src;
    ZoomPicture* m_dst;
    ZoomWindow m_sw, m_dw;
    const TapTable& m_tx;
    const TapTable& m_ty;
    std::vector<float> m_srcRow;
    std::vector<double> m_ring;
    std::vector<int> m_ringRow;
    std::vector<double> m_acc;
    std::vector<float> m_out;
};

bool InsideDefinedWindow(const ZoomPicture* pic, const ZoomWindow& w)
{
    if (!pic->procs->getWindow) return true;
    int x0 = kZoomUndefined, y0 = kZoomUndefined, nx = kZoomUndefined, ny = kZoomUndefined;
    pic->procs->getWindow(pic, &x0, &y0, &nx, &ny);
    if (x0 == kZoomUndefined || y0 == kZoomUndefined || nx == kZoomUndefined || ny == kZoomUndefined) return true;
    return w.x0 >= x0 && w.y0 >= y0 && w.x1 < int64_t{x0} + nx && w.y1 < int64_t{y0} + ny;
}

// Window sizes the engines accept: every row length in floats fits an int.
constexpr int kMaxSide = 1 << 26;

bool WindowUsable(const ZoomWindow& w)
{
    return w.x0 >= 0 && w.y0 >= 0 && w.x1 >= w.x0 && w.y1 >= w.y0 && w.Width() <= kMaxSide &&
           w.Height() <= kMaxSide;
}

}  // namespace

const ZoomFilter& ZoomFilterAt(int index) { return kFilters[std::clamp(index, 0, kZoomFilterCount - 1)]; }

const ZoomFilter* ZoomFindFilter(const char* name)
{
    if (!name) return nullptr;
    for (const ZoomFilter& f : kFilters) {
        if (std::strcmp(f.name, name) == 0) return &f;
    }
    return nullptr;
}

double ZoomKernel::operator()(double x) const
{
    if (!filter) return 0.0;
    if (std::fabs(x) > filter->support) return 0.0;
    double v = filter->func(x);
    if (window) v *= window->func(x / filter->support * window->support);
    return v;
}

bool ZoomMakeKernel(const char* filterName, const char* windowName, ZoomKernel& kernel)
{
    const ZoomFilter* f = ZoomFindFilter(filterName);
    if (!f) return false;
    const ZoomFilter* w = nullptr;
    if (f->wantsWindow) {
        w = ZoomFindFilter(windowName);
        if (!w) return false;
    }
    kernel.filter = f;
    kernel.window = w;
    return true;
}

void ZoomClosePicture(ZoomPicture* pic)
{
    if (!pic) return;
    if (pic->procs && pic->procs->close) pic->procs->close(pic);
    delete pic;
}

bool ZoomPictures(ZoomPicture* src, const ZoomWindow& srcWindow, ZoomPicture* dst, ZoomWindow& dstWindow,
                  const ZoomKernel& xKernel, const ZoomKernel& yKernel, bool keepAspect,
                  const ZoomOptions& options)
{
    if (!src || !dst || !src->procs || !dst->procs || !xKernel.filter || !yKernel.filter) return false;
    if (!WindowUsable(srcWindow) || !WindowUsable(dstWindow) || !InsideDefinedWindow(src, srcWindow)) return false;
    const bool bytes = src->procs->readRowBytes && dst->procs->writeRowBytes;
    const bool floats = src->procs->readRowRgba && dst->procs->writeRowRgba;
    if (!bytes && !floats) return false;

    ZoomWindow dw = dstWindow;
    double sx = static_cast<double>(dw.Width()) / srcWindow.Width();
    double sy = static_cast<double>(dw.Height()) / srcWindow.Height();
    if (keepAspect) {
        // The tolerance keeps a product that lands on an integer from being
        // rounded up past it by the division's error.
        if (sx > sy) {
            sx = sy;
            dw.x1 = dw.x0 + static_cast<int>(std::ceil(srcWindow.Width() * sx - 1e-9)) - 1;
        } else if (sy > sx) {
            sy = sx;
            dw.y1 = dw.y0 + static_cast<int>(std::ceil(srcWindow.Height() * sy - 1e-9)) - 1;
        }
        if (!WindowUsable(dw)) return false;
    }

    try {
        TapTable tx, ty;
        BuildTaps(xKernel, srcWindow.Width(), dw.Width(), sx, options, tx);
        BuildTaps(yKernel, srcWindow.Height(), dw.Height(), sy, options, ty);
        if (dst->procs->setWindow) dst->procs->setWindow(dst, dw.x0, dw.y0, dw.Width(), dw.Height());
        if (bytes) {
            ByteZoom(src, srcWindow, dst, dw, tx, ty).Run();
        } else {
            FloatZoom(src, srcWindow, dst, dw, tx, ty).Run();
        }
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    dstWindow = dw;
    return true;
}

bool ZoomBgraPixels(const uint8_t* src, int srcWidth, int srcHeight, size_t srcStride, uint8_t* dst, int dstWidth,
                    int dstHeight, size_t dstStride, const ZoomKernel& xKernel, const ZoomKernel& yKernel,
                    const ZoomOptions& options)
{
    if (!src || !dst || !xKernel.filter || !yKernel.filter) return false;
    const ZoomWindow sw{0, 0, srcWidth - 1, srcHeight - 1}, dw{0, 0, dstWidth - 1, dstHeight - 1};
    if (srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1 || !WindowUsable(sw) || !WindowUsable(dw)) {
        return false;
    }
    const size_t srcRow = static_cast<size_t>(srcWidth) * 4, dstRow = static_cast<size_t>(dstWidth) * 4;
    if (srcStride < srcRow || dstStride < dstRow) return false;
    // Rows are read while others are written: the buffers must be apart.
    const size_t srcBytes = srcStride * static_cast<size_t>(srcHeight - 1) + srcRow;
    const size_t dstBytes = dstStride * static_cast<size_t>(dstHeight - 1) + dstRow;
    const auto s = reinterpret_cast<uintptr_t>(src), d = reinterpret_cast<uintptr_t>(dst);
    if (s < d + dstBytes && d < s + srcBytes) return false;
    try {
        TapTable tx, ty;
        BuildTaps(xKernel, srcWidth, dstWidth, static_cast<double>(dstWidth) / srcWidth, options, tx);
        BuildTaps(yKernel, srcHeight, dstHeight, static_cast<double>(dstHeight) / srcHeight, options, ty);
        BgraZoom(src, srcStride, srcWidth, srcHeight, dst, dstStride, dstWidth, dstHeight, tx, ty).Run();
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

}  // namespace ZT::platform
