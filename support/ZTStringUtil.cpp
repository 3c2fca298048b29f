#include "ZTStringUtil.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace ZT {

namespace {

// String work can only fail for lack of memory; the result is then the
// type's empty value and no exception leaves the library.
template <class F>
auto NoThrow(F&& work) noexcept -> decltype(work())
{
    try {
        return work();
    } catch (...) {
        return {};
    }
}

constexpr char16_t kReplacementUnit = 0xFFFD;

constexpr bool IsHighSurrogate(char32_t unit) noexcept
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool IsLowSurrogate(char32_t unit) noexcept
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The UTF-16 units one character takes (a value with no UTF-16 form takes
// the one unit of its replacement).
constexpr size_t Utf16Units(wchar_t c) noexcept
{
    const uint32_t value = static_cast<uint32_t>(c);
    return value > 0xFFFF && value <= 0x10FFFF ? 2 : 1;
}

template <class C>
constexpr bool IsSeparator(C c) noexcept
{
    return c == C('\\') || c == C('/');
}

template <class C>
size_t LastSeparator(const std::basic_string<C>& path) noexcept
{
    for (size_t i = path.size(); i-- > 0;) {
        if (IsSeparator(path[i])) return i;
    }
    return std::basic_string<C>::npos;
}

template <class C>
std::basic_string<C> UpToNul(const std::basic_string<C>& text)
{
    const size_t nul = text.find(C(0));
    return nul == std::basic_string<C>::npos ? text : text.substr(0, nul);
}

template <class C>
std::basic_string<C> MapAsciiCase(const std::basic_string<C>& text, C first, C last, int shift)
{
    std::basic_string<C> out = UpToNul(text);
    for (C& c : out) {
        if (c >= first && c <= last) c = static_cast<C>(c + shift);
    }
    return out;
}

template <class C>
std::basic_string<C> FolderPath(const std::basic_string<C>& path)
{
    const size_t sep = LastSeparator(path);
    if (sep == std::basic_string<C>::npos) return {};
    if (sep + 1 == path.size()) return path.substr(0, sep);
    const size_t dot = path.rfind(C('.'));
    if (dot != std::basic_string<C>::npos && dot > sep) return path.substr(0, sep);
    return path;
}

template <class C>
std::basic_string<C> FileName(const std::basic_string<C>& path)
{
    const size_t sep = LastSeparator(path);
    return sep == std::basic_string<C>::npos ? path : path.substr(sep + 1);
}

template <class C>
std::basic_string<C> FileTitle(const std::basic_string<C>& path)
{
    std::basic_string<C> name = FileName(path);
    const size_t dot = name.rfind(C('.'));
    if (dot != std::basic_string<C>::npos) name.resize(dot);
    return name;
}

template <class C>
std::basic_string<C> FileExtension(const std::basic_string<C>& path)
{
    const size_t dot = path.rfind(C('.'));
    return dot == std::basic_string<C>::npos ? std::basic_string<C>() : path.substr(dot + 1);
}

template <class C>
std::basic_string<C> Combine(const std::basic_string<C>& path, const std::basic_string<C>& name)
{
    std::basic_string<C> out = FolderPath(path);
    out += C('\\');
    out += name;
    return out;
}

template <class C>
std::basic_string<C> Tail(const std::basic_string<C>& text, const std::basic_string<C>& pattern,
                          const std::basic_string<C>& replacement)
{
    const size_t at = text.rfind(pattern);
    if (at == std::basic_string<C>::npos) return text;
    std::basic_string<C> out = text.substr(0, at);
    out += replacement;
    return out;
}

template <class C>
std::basic_string<C> Widen(const std::string& ascii)
{
    return std::basic_string<C>(ascii.begin(), ascii.end());
}

// --- Number texts -------------------------------------------------------

std::string IntegerText(int64_t value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

std::string PaddedText(int32_t value, uint32_t width)
{
    std::string text = IntegerText(value);
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

// Ten significant digits in the system's general format (point always kept,
// three exponent digits). The digits and the exponent come from a correctly
// rounded, locale-free scientific conversion, so the exponent is that of the
// rounded value: 9,999,999,999.6 gives 1.e+010.
std::string DoubleText(double value)
{
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0.0) return "0.";

    char sci[32];
    const auto end = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 9).ptr;
    // sci is [-]d.ddddddddde(+|-)xx[x]
    const char* p = sci;
    const bool negative = *p == '-';
    if (negative) ++p;
    char digits[10];
    int n = 0;
    for (; *p != 'e'; ++p) {
        if (*p != '.') digits[n++] = *p;
    }
    ++p;  // 'e'
    int exponent = 0;
    std::from_chars(*p == '+' ? p + 1 : p, end, exponent);

    std::string out;
    if (negative) out += '-';
    int kept = 10;
    if (exponent < -1 || exponent > 9) {
        while (kept > 1 && digits[kept - 1] == '0') --kept;
        out += digits[0];
        out += '.';
        out.append(digits + 1, digits + kept);
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        char exp3[8];
        const auto e = std::to_chars(exp3, exp3 + sizeof exp3, magnitude).ptr;
        out.append(static_cast<size_t>(3 - std::min<ptrdiff_t>(3, e - exp3)), '0');
        out.append(exp3, e);
        return out;
    }
    // Fixed form: the integer digits, the point, then 9 - e decimals with
    // their trailing zeros dropped.
    const int integerDigits = exponent + 1;  // 0 when the leading digit is in the tenths
    int last = 10;
    while (last > std::max(integerDigits, 0) && digits[last - 1] == '0') --last;
    if (integerDigits <= 0) {
        out += "0.";
        out.append(digits, digits + last);
    } else {
        out.append(digits, digits + integerDigits);
        out += '.';
        out.append(digits + integerDigits, digits + last);
    }
    return out;
}

// --- Number parsing -------------------------------------------------------
//
// A number is read from the text as a classic-locale stream would read it:
// blanks skipped, then the longest run that forms a number. Only ASCII
// characters can belong to a number; a 16-bit text is reduced to them first.

template <class C>
constexpr bool IsBlank(C c) noexcept
{
    return c == C(' ') || (c >= C('\t') && c <= C('\r'));
}

template <class C>
constexpr bool IsDigit(C c) noexcept
{
    return c >= C('0') && c <= C('9');
}

// The characters of the number at the start of text (after blanks), as ASCII;
// empty when there is none. `real` admits a point and an exponent.
template <class C>
std::string NumberRun(const std::basic_string<C>& text, bool real)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && IsBlank(text[i])) ++i;
    std::string run;
    if (i < n && (text[i] == C('+') || text[i] == C('-'))) run += static_cast<char>(text[i++]);
    size_t mantissaDigits = 0;
    while (i < n && IsDigit(text[i])) {
        run += static_cast<char>(text[i++]);
        ++mantissaDigits;
    }
    if (real && i < n && text[i] == C('.')) {
        run += '.';
        ++i;
        while (i < n && IsDigit(text[i])) {
            run += static_cast<char>(text[i++]);
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) return {};
    if (real && i < n && (text[i] == C('e') || text[i] == C('E'))) {
        size_t j = i + 1;
        if (j < n && (text[j] == C('+') || text[j] == C('-'))) ++j;
        if (j < n && IsDigit(text[j])) {
            run += 'e';
            for (++i; i < j; ++i) run += static_cast<char>(text[i]);
            while (i < n && IsDigit(text[i])) run += static_cast<char>(text[i++]);
        }
    }
    return run;
}

// The integer at the start of text when it lies in [least, greatest]; 0 otherwise.
template <class C>
int64_t ParseInteger(const std::basic_string<C>& text, int64_t least, int64_t greatest)
{
    const std::string run = NumberRun(text, false);
    if (run.empty()) return 0;
    const char* first = run.data();
    const char* last = run.data() + run.size();
    if (*first == '+') ++first;
    int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last || value < least || value > greatest) return 0;
    return value;
}

template <class T, class C>
T ParseReal(const std::basic_string<C>& text)
{
    const std::string run = NumberRun(text, true);
    if (run.empty()) return 0;
    const char* first = run.data();
    const char* last = run.data() + run.size();
    if (*first == '+') ++first;
    T value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec != std::errc() || ptr != last) return 0;
    return value;
}

template <class C>
bool ParseBool(const std::basic_string<C>& text)
{
    // The words are compared on a copy of at most 7 characters, which a
    // longer text can never equal; such a text is read as a number.
    const std::basic_string<C> word = MapAsciiCase(text.substr(0, 7), C('A'), C('Z'), 'a' - 'A');
    if (word == Widen<C>("true")) return true;
    if (word == Widen<C>("false")) return false;
    return ParseInteger(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()) == 1;
}

constexpr int64_t kLongMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kLongMax = std::numeric_limits<int32_t>::max();
constexpr int64_t kULongMax = std::numeric_limits<uint32_t>::max();

}  // namespace

// --- Conversions and inspection -------------------------------------------

std::wstring ToWideString(const std::string& text)
{
    return NoThrow([&] {
        const std::string bytes = UpToNul(text);
        std::wstring out(bytes.size(), L'\0');
        for (size_t i = 0; i < bytes.size(); ++i) {
            out[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
        }
        return out;
    });
}

std::wstring ToWideString(const std::wstring& text)
{
    return NoThrow([&] { return text; });
}

std::string ToNarrowString(const std::wstring& text)
{
    return NoThrow([&] {
        const std::wstring chars = UpToNul(text);
        std::string out(chars.size(), '\0');
        for (size_t i = 0; i < chars.size(); ++i) {
            const uint32_t c = static_cast<uint32_t>(chars[i]);
            if (c > 0xFF) return std::string();
            out[i] = static_cast<char>(static_cast<unsigned char>(c));
        }
        return out;
    });
}

std::string ToNarrowString(const std::string& text)
{
    return NoThrow([&] { return text; });
}

std::wstring ToTString(const std::string& text) { return ToWideString(text); }
std::wstring ToTString(const std::wstring& text) { return ToWideString(text); }

std::wstring ToTString(const char* text)
{
    return text ? NoThrow([&] { return ToWideString(std::string(text)); }) : std::wstring();
}

std::wstring ToTString(const wchar_t* text)
{
    return text ? NoThrow([&] { return std::wstring(text); }) : std::wstring();
}

std::string ToUpper(const std::string& text)
{
    return NoThrow([&] { return MapAsciiCase(text, 'a', 'z', 'A' - 'a'); });
}

std::wstring ToUpper(const std::wstring& text)
{
    return NoThrow([&] { return MapAsciiCase(text, L'a', L'z', 'A' - 'a'); });
}

std::string ToLower(const std::string& text)
{
    return NoThrow([&] { return MapAsciiCase(text, 'A', 'Z', 'a' - 'A'); });
}

std::wstring ToLower(const std::wstring& text)
{
    return NoThrow([&] { return MapAsciiCase(text, L'A', L'Z', 'a' - 'A'); });
}

size_t GetByteLength(const std::string& text)
{
    const size_t nul = text.find('\0');
    return nul == std::string::npos ? text.size() : nul;
}

size_t GetByteLength(const std::wstring& text)
{
    size_t units = 0;
    for (wchar_t c : text) {
        if (c == L'\0') break;
        units += Utf16Units(c);
    }
    return 2 * units;
}

// --- UTF-16 units -------------------------------------------------------------

std::wstring Utf16ToWide(const char16_t* units, size_t count)
{
    return NoThrow([&] {
        std::wstring out;
        if (!units) return out;
        out.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const char32_t unit = units[i];
            if (IsHighSurrogate(unit) && i + 1 < count && IsLowSurrogate(units[i + 1])) {
                const char32_t low = units[++i];
                out.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
            } else {
                out.push_back(static_cast<wchar_t>(unit));
            }
        }
        return out;
    });
}

std::wstring Utf16ToWide(const std::u16string& units) { return Utf16ToWide(units.data(), units.size()); }

std::u16string WideToUtf16(const std::wstring& text)
{
    return NoThrow([&] {
        std::u16string out;
        out.reserve(text.size());
        for (wchar_t c : text) {
            const uint32_t value = static_cast<uint32_t>(c);
            if (value <= 0xFFFF) {
                out.push_back(static_cast<char16_t>(value));
            } else if (value <= 0x10FFFF) {
                const uint32_t offset = value - 0x10000;
                out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
                out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
            } else {
                out.push_back(kReplacementUnit);
            }
        }
        return out;
    });
}

size_t GetUtf16Length(const std::wstring& text)
{
    size_t units = 0;
    for (wchar_t c : text) units += Utf16Units(c);
    return units;
}

// --- Path parts -------------------------------------------------------------

std::string GetFolderPath(const std::string& path) { return NoThrow([&] { return FolderPath(path); }); }
std::wstring GetFolderPath(const std::wstring& path) { return NoThrow([&] { return FolderPath(path); }); }
std::string GetFileName(const std::string& path) { return NoThrow([&] { return FileName(path); }); }
std::wstring GetFileName(const std::wstring& path) { return NoThrow([&] { return FileName(path); }); }
std::string GetFileTitle(const std::string& path) { return NoThrow([&] { return FileTitle(path); }); }
std::wstring GetFileTitle(const std::wstring& path) { return NoThrow([&] { return FileTitle(path); }); }
std::string GetFileExtension(const std::string& path) { return NoThrow([&] { return FileExtension(path); }); }
std::wstring GetFileExtension(const std::wstring& path) { return NoThrow([&] { return FileExtension(path); }); }

std::string CombinePath(const std::string& path, const std::string& name)
{
    return NoThrow([&] { return Combine(path, name); });
}

std::wstring CombinePath(const std::wstring& path, const std::wstring& name)
{
    return NoThrow([&] { return Combine(path, name); });
}

std::string ReplaceTail(const std::string& text, const std::string& pattern, const std::string& replacement)
{
    return NoThrow([&] { return Tail(text, pattern, replacement); });
}

std::wstring ReplaceTail(const std::wstring& text, const std::wstring& pattern,
                         const std::wstring& replacement)
{
    return NoThrow([&] { return Tail(text, pattern, replacement); });
}

std::wstring ReplaceLastFolder(const std::wstring& folder, const std::wstring& name)
{
    return NoThrow([&] {
        const size_t n = folder.size();
        if (n == 0) return std::wstring();
        size_t p = folder.rfind(L'\\', n - 1);
        // Before a trailing backslash the search starts one place earlier,
        // except when that backslash is the first character: then it finds
        // the same one again (a lone "\" gives "\name\").
        if (p != std::wstring::npos && p == n - 1) p = folder.rfind(L'\\', p == 0 ? 0 : p - 1);
        if (p == std::wstring::npos) return std::wstring();
        std::wstring out = folder.substr(0, p + 1);
        out += name;
        out += L'\\';
        return out;
    });
}

// --- Values to text ---------------------------------------------------------

std::string ToString(bool value) { return NoThrow([&] { return std::string(value ? "true" : "false"); }); }
std::string ToString(int32_t value) { return NoThrow([&] { return IntegerText(value); }); }
std::string ToString(uint32_t value) { return NoThrow([&] { return IntegerText(value); }); }
std::string ToString(int32_t value, uint32_t width) { return NoThrow([&] { return PaddedText(value, width); }); }
std::string ToString(double value) { return NoThrow([&] { return DoubleText(value); }); }
std::string ToString(float value) { return ToString(static_cast<double>(value)); }

std::wstring ToWString(bool value) { return NoThrow([&] { return std::wstring(value ? L"true" : L"false"); }); }
std::wstring ToWString(int32_t value) { return NoThrow([&] { return Widen<wchar_t>(IntegerText(value)); }); }
std::wstring ToWString(uint32_t value) { return NoThrow([&] { return Widen<wchar_t>(IntegerText(value)); }); }

std::wstring ToWString(int32_t value, uint32_t width)
{
    return NoThrow([&] { return Widen<wchar_t>(PaddedText(value, width)); });
}

std::wstring ToWString(double value) { return NoThrow([&] { return Widen<wchar_t>(DoubleText(value)); }); }
std::wstring ToWString(float value) { return ToWString(static_cast<double>(value)); }

std::wstring ToTString(bool value) { return ToWString(value); }
std::wstring ToTString(int32_t value) { return ToWString(value); }
std::wstring ToTString(uint32_t value) { return ToWString(value); }
std::wstring ToTString(int32_t value, uint32_t width) { return ToWString(value, width); }
std::wstring ToTString(double value) { return ToWString(value); }
std::wstring ToTString(float value) { return ToWString(value); }

// --- Text to values ---------------------------------------------------------

int32_t ToLong(const std::string& text)
{
    return NoThrow([&] { return static_cast<int32_t>(ParseInteger(text, kLongMin, kLongMax)); });
}

int32_t ToLong(const std::wstring& text)
{
    return NoThrow([&] { return static_cast<int32_t>(ParseInteger(text, kLongMin, kLongMax)); });
}

uint32_t ToULong(const std::string& text)
{
    return NoThrow([&] { return static_cast<uint32_t>(ParseInteger(text, 0, kULongMax)); });
}

uint32_t ToULong(const std::wstring& text)
{
    return NoThrow([&] { return static_cast<uint32_t>(ParseInteger(text, 0, kULongMax)); });
}

float ToFloat(const std::string& text) { return NoThrow([&] { return ParseReal<float>(text); }); }
float ToFloat(const std::wstring& text) { return NoThrow([&] { return ParseReal<float>(text); }); }
double ToDouble(const std::string& text) { return NoThrow([&] { return ParseReal<double>(text); }); }
double ToDouble(const std::wstring& text) { return NoThrow([&] { return ParseReal<double>(text); }); }

bool ToBool(const std::string& text) { return NoThrow([&] { return ParseBool(text); }); }
bool ToBool(const std::wstring& text) { return NoThrow([&] { return ParseBool(text); }); }

}  // namespace ZT
