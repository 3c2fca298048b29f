// The records of QD2Image.h: QD2Image, the face core's view of pixels owned
// by someone else, and QD2Point, a small two-dimensional integer point. The
// working area embeds them, so hosts see these; the calls stay inside.
//
// Every routine of the core that reads or writes pixels takes a QD2Image.
// A descriptor never owns, copies or frees its pixels, and the core assumes
// packed rows: stride is always width x bytesPerPixel.
#pragma once

#include <cstdint>

struct QD2Image {
    int32_t width;          // pixels per row
    int32_t height;         // rows
    int32_t bytesPerPixel;  // 4, 3, 2, 2, 2, 1 for types 0 to 5
    int32_t stride;         // width x bytesPerPixel
    int32_t type;           // the image library's pixel type, 0 to 5 (6 has no descriptor)
    // Bytes 0 to 2 the key colour (first, second, third colour byte); byte 3
    // 0xFF while keying is on, 0 while it is off.
    uint32_t colourKey;
    void* pixels;           // first row
};

// Bytes per pixel of descriptor types 0 to 5.
inline constexpr int32_t kQD2BytesPerPixel[6] = {4, 3, 2, 2, 2, 1};

// Two signed 32-bit coordinates. Integer arithmetic wraps modulo 2^32;
// products and quotients with a float are truncated toward zero, and a result
// outside the 32-bit range (or NaN) gives 0x80000000. Dividing by an integer 0
// gives (0, 0).
struct QD2Point {
    int32_t x = 0;
    int32_t y = 0;

    constexpr QD2Point() noexcept = default;
    constexpr QD2Point(int32_t px, int32_t py) noexcept : x(px), y(py) {}
    // The point (v, v).
    constexpr explicit QD2Point(int32_t v) noexcept : x(v), y(v) {}

    constexpr void Clear() noexcept { x = y = 0; }
    constexpr void Set(int32_t px, int32_t py) noexcept
    {
        x = px;
        y = py;
    }

    // Two points are equal when both coordinates are.
    friend constexpr bool operator==(QD2Point a, QD2Point b) noexcept = default;

    friend QD2Point operator+(QD2Point a, QD2Point b) noexcept;
    friend QD2Point operator-(QD2Point a, QD2Point b) noexcept;
    friend QD2Point operator*(QD2Point a, int k) noexcept;
    friend QD2Point operator*(QD2Point a, float f) noexcept;
    friend QD2Point operator/(QD2Point a, int k) noexcept;
    friend QD2Point operator/(QD2Point a, float f) noexcept;
};
