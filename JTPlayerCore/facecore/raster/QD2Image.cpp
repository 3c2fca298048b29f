/*
 * Fills in image descriptors over pixels held by the caller and does arithmetic on integer points.
 * QD2ImageInit has to run before the two key calls, because it clears the colourKey they modify.
 * Point sums and integer products are formed in unsigned arithmetic, while float results pass
 * through the truncation helper.
 */
#include "raster/QD2Image.h"

#include <cstdint>

#include "ZTFixed.h"

namespace {

constexpr uint32_t kKeyOn = 0xFF000000u;

constexpr int32_t Wrap(uint32_t v) noexcept { return static_cast<int32_t>(v); }

// A float result truncated toward zero; what does not fit, and NaN, gives
// 0x80000000 as the processor's own conversion does.
int32_t TruncateFloat(float v) noexcept { return ZT::internal::TruncateToFix(static_cast<double>(v)); }

int32_t DivideInt(int32_t a, int k) noexcept
{
    if (k == 0) return 0;
    // INT32_MIN / -1 does not fit; it wraps to itself.
    if (k == -1) return Wrap(0u - static_cast<uint32_t>(a));
    return a / k;
}

}  // namespace

int QD2ImageInit(QD2Image* d, int width, int height, int type, void* pixels)
{
    if (!d) return 0;
    d->height = height;
    d->width = width;
    d->type = type;
    // The unsigned cast turns -1 into 4294967295, so one comparison rejects negative types as well
    // as 6 and up before type indexes the table.
    if (static_cast<unsigned>(type) > 5u) return 0;
    d->bytesPerPixel = kQD2BytesPerPixel[type];
    d->stride = Wrap(static_cast<uint32_t>(width) * static_cast<uint32_t>(d->bytesPerPixel));
    d->colourKey = 0;
    d->pixels = pixels;
    return 1;
}

int QD2ImageSetColorKey(QD2Image* d, int first, int second, int third)
{
    if (!d) return 0;
    // Arguments 1, 2, 3 give 0xFF030201.
    d->colourKey = kKeyOn | (static_cast<uint32_t>(third) & 0xFFu) << 16 |
                   (static_cast<uint32_t>(second) & 0xFFu) << 8 | (static_cast<uint32_t>(first) & 0xFFu);
    return 1;
}

int QD2ImageEnableColorKey(QD2Image* d, int on)
{
    if (!d) return 0;
    // Only the top byte changes, so 0xFF030201 becomes 0x00030201 and switching on again restores
    // it.
    d->colourKey = on ? (d->colourKey | kKeyOn) : (d->colourKey & ~kKeyOn);
    return 1;
}

QD2Point operator+(QD2Point a, QD2Point b) noexcept
{
    return {Wrap(static_cast<uint32_t>(a.x) + static_cast<uint32_t>(b.x)),
            Wrap(static_cast<uint32_t>(a.y) + static_cast<uint32_t>(b.y))};
}

QD2Point operator-(QD2Point a, QD2Point b) noexcept
{
    return {Wrap(static_cast<uint32_t>(a.x) - static_cast<uint32_t>(b.x)),
            Wrap(static_cast<uint32_t>(a.y) - static_cast<uint32_t>(b.y))};
}

QD2Point operator*(QD2Point a, int k) noexcept
{
    const uint32_t uk = static_cast<uint32_t>(k);
    return {Wrap(static_cast<uint32_t>(a.x) * uk), Wrap(static_cast<uint32_t>(a.y) * uk)};
}

QD2Point operator*(QD2Point a, float f) noexcept
{
    // A float holds 24 significant bits, so a coordinate of 16777217 is already rounded to
    // 16777216 before the multiplication.
    return {TruncateFloat(static_cast<float>(a.x) * f), TruncateFloat(static_cast<float>(a.y) * f)};
}

QD2Point operator/(QD2Point a, int k) noexcept { return {DivideInt(a.x, k), DivideInt(a.y, k)}; }

QD2Point operator/(QD2Point a, float f) noexcept
{
    // Unlike the integer overload, f == 0 gives 0x80000000, since the quotient is infinite or NaN.
    return {TruncateFloat(static_cast<float>(a.x) / f), TruncateFloat(static_cast<float>(a.y) / f)};
}
