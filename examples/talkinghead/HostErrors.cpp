/*
 * Decodes UTF-8 strictly, one code point at a time: the lead byte sets how many bytes follow and
 * the smallest value that length may carry, and a violation ends the decoding with the output
 * untouched.
 */
#include "HostErrors.h"

#include <cstdint>

namespace jtphost {

bool Utf8ToWide(const std::string& text, std::wstring& out)
{
    std::wstring result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        uint32_t value = 0;
        uint32_t least = 0;
        if (lead < 0x80) {
            value = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, value = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, value = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, value = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (i + extra >= text.size() && extra > 0) return false;  // cut short
        for (int k = 1; k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each following byte adds six bits: C3 A9 starts at 3 and becomes 3 * 64 + 0x29 =
            // 0xE9.
            value = value << 6 | (next & 0x3F);
        }
        // C0 80 decodes to 0, below the 0x80 a two-byte form must reach, so it is refused.
        if (extra > 0 && value < least) return false;
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        result.push_back(static_cast<wchar_t>(value));
        i += extra + 1;
    }
    out = std::move(result);
    return true;
}

}  // namespace jtphost
