#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <locale>
#include <string>

#include "ZTStringUtil.h"

namespace {

// The tables are written in 8-bit ASCII and widened for the 16-bit twins.
template <class C>
std::basic_string<C> Text(const std::string& ascii)
{
    return std::basic_string<C>(ascii.begin(), ascii.end());
}

template <class C>
class PathParts : public ::testing::Test {};
using CharTypes = ::testing::Types<char, wchar_t>;
TYPED_TEST_SUITE(PathParts, CharTypes);

TYPED_TEST(PathParts, Table)
{
    using C = TypeParam;
    using S = std::basic_string<C>;
    enum Op { Folder, Name, Title, Extension, Combine, Tail };
    const struct {
        Op op;
        std::string a, b, c;
        std::string expected;
    } cases[] = {
        {Folder, "file.txt", "", "", ""},
        {Folder, "C:\\dir\\", "", "", "C:\\dir"},
        {Folder, "C:/dir/a.b", "", "", "C:/dir"},
        {Folder, "C:\\dir\\a.txt", "", "", "C:\\dir"},
        {Folder, "C:\\dir.x\\file", "", "", "C:\\dir.x\\file"},
        {Folder, "C:\\dir\\sub", "", "", "C:\\dir\\sub"},
        {Folder, "C:\\a/b.c", "", "", "C:\\a"},
        {Name, "C:\\dir\\", "", "", ""},
        {Name, "name", "", "", "name"},
        {Name, "C:/dir\\x.y", "", "", "x.y"},
        {Title, "C:\\a\\b.tar.gz", "", "", "b.tar"},
        {Title, "C:\\a\\.profile", "", "", ""},
        {Title, "C:\\a.d\\readme", "", "", "readme"},
        {Extension, "image.PNG", "", "", "PNG"},
        {Extension, "C:\\dir\\file", "", "", ""},
        {Extension, "archive.", "", "", ""},
        {Extension, "C:\\old.files\\readme", "", "", "files\\readme"},
        {Combine, "C:\\dir\\old.bmp", "new.bmp", "", "C:\\dir\\new.bmp"},
        {Combine, "C:\\dir", "x", "", "C:\\dir\\x"},
        {Combine, "x.bmp", "y", "", "\\y"},
        {Combine, "C:/dir/", "x", "", "C:/dir\\x"},
        {Tail, "a.bmp.bak", ".bmp", ".png", "a.png"},
        {Tail, "a.txt", ".bmp", ".png", "a.txt"},
        {Tail, "x.bmp.bmp", ".bmp", "!", "x.bmp!"},
        {Tail, "ab", "", "x", "abx"},
    };
    for (const auto& c : cases) {
        const S a = Text<C>(c.a), b = Text<C>(c.b), r = Text<C>(c.c);
        S got;
        switch (c.op) {
        case Folder: got = ZT::GetFolderPath(a); break;
        case Name: got = ZT::GetFileName(a); break;
        case Title: got = ZT::GetFileTitle(a); break;
        case Extension: got = ZT::GetFileExtension(a); break;
        case Combine: got = ZT::CombinePath(a, b); break;
        case Tail: got = ZT::ReplaceTail(a, b, r); break;
        }
        EXPECT_EQ(got, Text<C>(c.expected)) << "op " << c.op << " of " << c.a << " " << c.b << " " << c.c;
    }
}

TEST(PathParts, ReplaceLastFolder)
{
    const struct {
        const wchar_t* folder;
        const wchar_t* name;
        const wchar_t* expected;
    } cases[] = {
        {L"C:\\a\\b\\", L"c", L"C:\\a\\c\\"},
        {L"C:\\a\\b", L"c", L"C:\\a\\c\\"},
        {L"abc", L"c", L""},
        {L"", L"c", L""},
        {L"\\", L"c", L"\\c\\"},
        {L"C:/a/b/", L"c", L""},  // slashes are not looked at
        {L"\\b\\", L"c", L"\\c\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZT::ReplaceLastFolder(c.folder, c.name), c.expected) << c.folder;
    }
}

TEST(TextConversion, BytesMapToCharactersOfTheSameValue)
{
    EXPECT_EQ(ZT::ToWideString(std::string()), L"");
    EXPECT_EQ(ZT::ToWideString(std::string("\x41\xE9")), std::wstring({L'\x41', L'\xE9'}));
    EXPECT_EQ(ZT::ToWideString(std::string("ab\0cd", 5)), L"ab");
    EXPECT_EQ(ZT::ToNarrowString(std::wstring(L"abc")), "abc");
    EXPECT_EQ(ZT::ToNarrowString(std::wstring({L'\xE9'})), "\xE9");
    EXPECT_EQ(ZT::ToNarrowString(std::wstring(L"ab\0cd", 5)), "ab");

    // Every byte survives the way to 16 bits and back.
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    const std::wstring wide = ZT::ToWideString(all);
    ASSERT_EQ(wide.size(), 255u);
    for (int b = 1; b < 256; ++b) EXPECT_EQ(static_cast<uint32_t>(wide[b - 1]), static_cast<uint32_t>(b));
    EXPECT_EQ(ZT::ToNarrowString(wide), all);

    // One character above U+00FF anywhere empties the whole result.
    const struct {
        const char* name;
        std::wstring text;
    } lost[] = {
        {"euro sign in the middle", L"a\u20ACb"},
        {"U+0100 first", std::wstring({wchar_t(0x100), L'a'})},
        {"astral last", std::wstring({L'a', wchar_t(0x1F600)})},
    };
    for (const auto& c : lost) EXPECT_EQ(ZT::ToNarrowString(c.text), "") << c.name;

    // The same-width forms copy; the build's text type is the 16-bit string,
    // and a literal is text, not a truth value.
    EXPECT_EQ(ZT::ToWideString(std::wstring(L"x\u20AC")), L"x\u20AC");
    EXPECT_EQ(ZT::ToNarrowString(std::string("\xE9z")), "\xE9z");
    EXPECT_EQ(ZT::ToTString(std::string("\xE9")), std::wstring({L'\xE9'}));
    EXPECT_EQ(ZT::ToTString("abc"), L"abc");
    EXPECT_EQ(ZT::ToTString(L"abc"), L"abc");
}

TEST(TextConversion, CaseMapsOnlyAsciiLetters)
{
    EXPECT_EQ(ZT::ToUpper(std::string("a1-\xE9z")), "A1-\xE9Z");
    EXPECT_EQ(ZT::ToUpper(std::wstring({L'a', L'1', L'-', L'\xE9', L'z'})),
              std::wstring({L'A', L'1', L'-', L'\xE9', L'Z'}));
    EXPECT_EQ(ZT::ToLower(std::string("ABC\xC9[@")), "abc\xC9[@");
    EXPECT_EQ(ZT::ToLower(std::wstring({L'\xC9', L'A', wchar_t(0x100)})), std::wstring({L'\xC9', L'a', wchar_t(0x100)}));
    EXPECT_EQ(ZT::ToUpper(std::string("ab\0cd", 5)), "AB");
    EXPECT_EQ(ZT::ToLower(std::string()), "");
}

// Units and characters from their values.
std::u16string Units(std::initializer_list<uint32_t> values)
{
    std::u16string out;
    for (uint32_t v : values) out.push_back(static_cast<char16_t>(v));
    return out;
}

std::wstring Chars(std::initializer_list<uint32_t> values)
{
    std::wstring out;
    for (uint32_t v : values) out.push_back(static_cast<wchar_t>(v));
    return out;
}

TEST(TextConversion, ByteLength)
{
    EXPECT_EQ(ZT::GetByteLength(std::wstring(L"abc")), 6u);
    EXPECT_EQ(ZT::GetByteLength(std::string("abc")), 3u);
    EXPECT_EQ(ZT::GetByteLength(std::string("ab\0c", 4)), 2u);
    EXPECT_EQ(ZT::GetByteLength(std::wstring(L"ab\0c", 4)), 4u);
    EXPECT_EQ(ZT::GetByteLength(std::wstring()), 0u);
    // Stored as 16-bit units, U+1F600 is a pair: 4 bytes, as on the platform
    // whose strings are 16-bit.
    EXPECT_EQ(ZT::GetByteLength(Chars({'a', 0x1F600})), 6u);
    EXPECT_EQ(ZT::GetByteLength(Chars({'a', 0xD83D, 0xDE00, 0, 0x1F600})), 6u);
}

TEST(TextConversion, Utf16BothWays)
{
    // Units as a file stores them against the characters they stand for;
    // pairs worked by hand: 0x10000 + (high - 0xD800) * 0x400 + (low - 0xDC00).
    const struct {
        const char* name;
        std::u16string units;
        std::wstring text;
    } cases[] = {
        {"empty", Units({}), Chars({})},
        {"ascii", Units({'a', 'b'}), Chars({'a', 'b'})},
        {"last units of the basic plane", Units({0xE000, 0xFFFD, 0xFFFF}), Chars({0xE000, 0xFFFD, 0xFFFF})},
        {"U+1F600 as a pair", Units({'x', 0xD83D, 0xDE00, 'y'}), Chars({'x', 0x1F600, 'y'})},
        {"lowest pair", Units({0xD800, 0xDC00}), Chars({0x10000})},
        {"highest pair", Units({0xDBFF, 0xDFFF}), Chars({0x10FFFF})},
        {"lone high at the end", Units({'a', 0xD83D}), Chars({'a', 0xD83D})},
        {"lone high before a letter", Units({0xD83D, 'a'}), Chars({0xD83D, 'a'})},
        {"lone low", Units({0xDE00, 'a'}), Chars({0xDE00, 'a'})},
        {"low before high", Units({0xDE00, 0xD83D}), Chars({0xDE00, 0xD83D})},
        {"two highs, then a low", Units({0xD83D, 0xD83D, 0xDE00}), Chars({0xD83D, 0x1F600})},
        {"embedded NUL", Units({'a', 0, 'b'}), Chars({'a', 0, 'b'})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZT::Utf16ToWide(c.units), c.text) << c.name;
        EXPECT_EQ(ZT::Utf16ToWide(c.units.data(), c.units.size()), c.text) << c.name;
        EXPECT_EQ(ZT::WideToUtf16(c.text), c.units) << c.name;
        EXPECT_EQ(ZT::GetUtf16Length(c.text), c.units.size()) << c.name;
    }
    EXPECT_EQ(ZT::Utf16ToWide(nullptr, 0), L"");

    // Texts that only go one way.
    const struct {
        const char* name;
        std::wstring text;
        std::u16string units;
    } outgoing[] = {
        // A Windows-made string holds the pair as two characters: the same units.
        {"pair held as two characters", Chars({0xD83D, 0xDE00}), Units({0xD83D, 0xDE00})},
        {"beyond U+10FFFF", Chars({'a', 0x110000}), Units({'a', 0xFFFD})},
        {"negative", Chars({static_cast<uint32_t>(-1)}), Units({0xFFFD})},
    };
    for (const auto& c : outgoing) {
        EXPECT_EQ(ZT::WideToUtf16(c.text), c.units) << c.name;
        EXPECT_EQ(ZT::GetUtf16Length(c.text), c.units.size()) << c.name;
    }
    EXPECT_EQ(ZT::Utf16ToWide(ZT::WideToUtf16(Chars({0xD83D, 0xDE00}))), Chars({0x1F600}));
}

// Each value's text, in all three forms.
void ExpectText(const std::string& narrow, const std::wstring& wide, const std::wstring& t, const std::string& expected,
                const std::string& label)
{
    EXPECT_EQ(narrow, expected) << label;
    EXPECT_EQ(wide, Text<wchar_t>(expected)) << label;
    EXPECT_EQ(t, Text<wchar_t>(expected)) << label;
}

TEST(NumberText, Integers)
{
    const struct {
        int32_t value;
        const char* expected;
    } signedCases[] = {
        {0, "0"}, {42, "42"}, {-7, "-7"}, {std::numeric_limits<int32_t>::min(), "-2147483648"},
        {std::numeric_limits<int32_t>::max(), "2147483647"},
    };
    for (const auto& c : signedCases) {
        ExpectText(ZT::ToString(c.value), ZT::ToWString(c.value), ZT::ToTString(c.value), c.expected, c.expected);
    }
    const struct {
        uint32_t value;
        const char* expected;
    } unsignedCases[] = {{0u, "0"}, {4294967295u, "4294967295"}, {2147483648u, "2147483648"}};
    for (const auto& c : unsignedCases) {
        ExpectText(ZT::ToString(c.value), ZT::ToWString(c.value), ZT::ToTString(c.value), c.expected, c.expected);
    }
    const struct {
        int32_t value;
        uint32_t width;
        const char* expected;
    } padded[] = {
        {7, 3, "007"}, {1234, 2, "1234"}, {-5, 4, "00-5"}, {42, 0, "42"}, {0, 1, "0"}, {0, 5, "00000"},
    };
    for (const auto& c : padded) {
        ExpectText(ZT::ToString(c.value, c.width), ZT::ToWString(c.value, c.width), ZT::ToTString(c.value, c.width),
                   c.expected, c.expected);
    }
    ExpectText(ZT::ToString(true), ZT::ToWString(true), ZT::ToTString(true), "true", "true");
    ExpectText(ZT::ToString(false), ZT::ToWString(false), ZT::ToTString(false), "false", "false");
}

TEST(NumberText, Doubles)
{
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        // Fixed form: 9 - e decimals, trailing zeros dropped, the point kept.
        {100.0, "100."},
        {0.5, "0.5"},
        {2.25, "2.25"},
        {-250.0, "-250."},
        {1.0, "1."},
        {123.456, "123.456"},
        {3.14159265358979, "3.141592654"},      // rounded to 10 significant digits
        {0.123456789012, "0.123456789"},        // 0.1234567890 with its zero dropped
        {1234567890.0, "1234567890."},          // exponent 9: no decimals, point kept
        {999999999.95, "1000000000."},          // rounding carries into exponent 9
        {0.099999999995, "0.1"},                // ... and from exponent -2 up to -1
        {0.0, "0."},
        {-0.0, "0."},
        // Exponent form below e = -1 and above e = 9: three exponent digits.
        {1e20, "1.e+020"},
        {0.05, "5.e-002"},
        {9999999999.6, "1.e+010"},              // the exponent of the rounded value
        {1e-5, "1.e-005"},
        {-1.5e-7, "-1.5e-007"},
        {1.25e100, "1.25e+100"},
        {1e308, "1.e+308"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cases) {
        ExpectText(ZT::ToString(c.value), ZT::ToWString(c.value), ZT::ToTString(c.value), c.expected, c.expected);
    }
    // A float is widened first: 0.1f is 0.100000001490116...
    ExpectText(ZT::ToString(0.1f), ZT::ToWString(0.1f), ZT::ToTString(0.1f), "0.1000000015", "0.1f");
    ExpectText(ZT::ToString(0.5f), ZT::ToWString(0.5f), ZT::ToTString(0.5f), "0.5", "0.5f");
}

template <class C>
class NumberParsing : public ::testing::Test {};
TYPED_TEST_SUITE(NumberParsing, CharTypes);

TYPED_TEST(NumberParsing, Integers)
{
    using C = TypeParam;
    const struct {
        std::string text;
        int32_t expected;
    } longs[] = {
        {"  42abc", 42}, {"word", 0}, {"12345678901", 0}, {"0x10", 0}, {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"2147483647", 2147483647}, {"2147483648", 0}, {"99999999999999999999", 0}, {"+7", 7},
        {"\t\n\v\f\r 9", 9}, {"- 5", 0}, {"-", 0}, {"", 0}, {"007", 7},
    };
    for (const auto& c : longs) EXPECT_EQ(ZT::ToLong(Text<C>(c.text)), c.expected) << c.text;
    const struct {
        std::string text;
        uint32_t expected;
    } ulongs[] = {
        {"4294967295", 4294967295u}, {"4294967296", 0}, {"-1", 0}, {"-0", 0}, {" 17 18", 17}, {"x1", 0},
    };
    for (const auto& c : ulongs) EXPECT_EQ(ZT::ToULong(Text<C>(c.text)), c.expected) << c.text;
}

TYPED_TEST(NumberParsing, Reals)
{
    using C = TypeParam;
    const struct {
        std::string text;
        double expected;
    } doubles[] = {
        {"1.5e3", 1500.0}, {" -2.5x", -2.5}, {"1.5e", 1.5}, {"2e+x", 2.0}, {".5", 0.5}, {"5.", 5.0},
        {"1E-2", 0.01}, {".", 0.0}, {"1e400", 0.0}, {"word", 0.0}, {"0x10", 0.0}, {"inf", 0.0}, {"nan", 0.0},
        {"+0.25", 0.25},
    };
    for (const auto& c : doubles) EXPECT_EQ(ZT::ToDouble(Text<C>(c.text)), c.expected) << c.text;
    const struct {
        std::string text;
        float expected;
    } floats[] = {{"0.1", 0.1f}, {"1e40", 0.0f}, {"-3.5", -3.5f}, {"16777217", 16777216.0f}};
    for (const auto& c : floats) EXPECT_EQ(ZT::ToFloat(Text<C>(c.text)), c.expected) << c.text;
}

TYPED_TEST(NumberParsing, TruthValues)
{
    using C = TypeParam;
    const struct {
        std::string text;
        bool expected;
    } cases[] = {
        {"TRUE", true}, {"True", true}, {"true", true}, {"FALSE", false}, {"1", true}, {" 1", true},
        {"+1", true}, {"1xyz", true}, {"0", false}, {"2", false}, {"-1", false}, {"", false},
        {"true ", false}, {"yes", false}, {"truest", false},
        // Eight characters or more are never the words; read as a number.
        {"00000001", true}, {"TRUEtrue", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ZT::ToBool(Text<C>(c.text)), c.expected) << "[" << c.text << "]";
}

// A decimal comma, as some hosts' locales have it.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(TextConversion, LocaleIsNeitherReadNorChanged)
{
    const std::string savedC = std::setlocale(LC_ALL, nullptr);
    const std::locale savedCpp;
    // A UTF-8 C locale makes a lone 0xE9 byte invalid for mbstowcs; a comma
    // locale would change the number texts of a stream that used it.
    const char* utf8 = std::setlocale(LC_ALL, "C.UTF-8");
    const std::string hostC = std::setlocale(LC_ALL, nullptr);
    const std::locale host(std::locale::classic(), new CommaPunct);
    std::locale::global(host);
    std::setlocale(LC_ALL, hostC.c_str());  // locale::global may have reset the C locale

    EXPECT_EQ(ZT::ToWideString(std::string("\xE9")), std::wstring({L'\xE9'}));
    EXPECT_EQ(ZT::ToNarrowString(std::wstring({L'\xE9'})), "\xE9");
    EXPECT_EQ(ZT::ToUpper(std::string("a\xE9")), "A\xE9");
    EXPECT_EQ(ZT::ToString(2.25), "2.25");
    EXPECT_EQ(ZT::ToString(int32_t{1234567}), "1234567");
    EXPECT_EQ(ZT::ToDouble(std::string("2.25")), 2.25);
    EXPECT_EQ(ZT::ToLong(std::string("1,234")), 1);

    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), hostC) << (utf8 ? "C.UTF-8 host" : "C host");
    EXPECT_TRUE(std::locale() == host);

    std::locale::global(savedCpp);
    std::setlocale(LC_ALL, savedC.c_str());
}

}  // namespace
