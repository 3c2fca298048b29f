#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>

#include "ZTPlatformFS.h"

namespace {

TEST(PlatformFS, Utf8Conversions)
{
    const struct {
        const char* name;
        std::wstring wide;
        std::string utf8;
    } cases[] = {
        {"ascii", L"abc", "abc"},
        {"latin-1", L"\u00E9t\u00E9", "\xC3\xA9t\xC3\xA9"},
        {"bmp", L"\u20AC", "\xE2\x82\xAC"},
        {"astral", std::wstring(1, static_cast<wchar_t>(0x1F600)), "\xF0\x9F\x98\x80"},
        {"empty", L"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZT::platform::WideToUtf8(c.wide), c.utf8) << c.name;
        EXPECT_EQ(ZT::platform::Utf8ToWide(c.utf8), c.wide) << c.name;
    }
    const std::wstring bad = {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)};
    EXPECT_EQ(ZT::platform::WideToUtf8(bad), "\xEF\xBF\xBD\xEF\xBF\xBD");

    // Surrogates held as wide characters, as a string made with 16-bit wide
    // characters holds them: a pair is one code point, anything else stays
    // not a character. The bytes are U+1F600's (F0 9F 98 80) and U+FFFD's.
    auto chars = [](std::initializer_list<uint32_t> values) {
        std::wstring out;
        for (uint32_t v : values) out.push_back(static_cast<wchar_t>(v));
        return out;
    };
    const struct {
        const char* name;
        std::wstring wide;
        std::string utf8;
    } surrogates[] = {
        {"pair", chars({'a', 0xD83D, 0xDE00, 'b'}), "a\xF0\x9F\x98\x80" "b"},
        {"lowest pair", chars({0xD800, 0xDC00}), "\xF0\x90\x80\x80"},
        {"highest pair", chars({0xDBFF, 0xDFFF}), "\xF4\x8F\xBF\xBF"},
        {"lone high at the end", chars({'a', 0xD83D}), "a\xEF\xBF\xBD"},
        {"lone low", chars({0xDE00, 'a'}), "\xEF\xBF\xBD" "a"},
        {"low before high", chars({0xDE00, 0xD83D}), "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"two highs, then a low", chars({0xD83D, 0xD83D, 0xDE00}), "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const auto& c : surrogates) {
        EXPECT_EQ(ZT::platform::WideToUtf8(c.wide), c.utf8) << c.name;
    }
    EXPECT_EQ(ZT::platform::NativePath(chars({'d', '\\', 0xD83D, 0xDE00})), "d/\xF0\x9F\x98\x80");
    const struct {
        const char* name;
        std::string bytes;
        std::wstring wide;
    } malformed[] = {
        {"lone continuation", "a\x80" "b", L"a\uFFFDb"},
        {"truncated at end", "a\xC3", L"a\uFFFD"},
        {"overlong", "\xC0\xAF", L"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : malformed) {
        EXPECT_EQ(ZT::platform::Utf8ToWide(c.bytes), c.wide) << c.name;
    }
}

TEST(PlatformFS, NativePathTurnsBackslashes)
{
    EXPECT_EQ(ZT::platform::NativePath(L"C:\\dir\\f\u00E9.txt"), "C:/dir/f\xC3\xA9.txt");
}

TEST(PlatformFS, TempDirectoryFollowsTmpdir)
{
    const char* saved = getenv("TMPDIR");
    const std::string keep = saved ? saved : "";
    const struct {
        const char* value;
        const char* expected;
    } cases[] = {{"/var/tmp/", "/var/tmp"}, {"relative/dir", "/tmp"}, {"", "/tmp"}, {"/", "/"}};
    for (const auto& c : cases) {
        setenv("TMPDIR", c.value, 1);
        EXPECT_EQ(ZT::platform::TempDirectory(), c.expected) << c.value;
    }
    unsetenv("TMPDIR");
    EXPECT_EQ(ZT::platform::TempDirectory(), "/tmp");
    if (saved) setenv("TMPDIR", keep.c_str(), 1);
}

TEST(PlatformFS, ListDirectory)
{
    char tmpl[] = "/tmp/zt_list_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const int fd = open((dir + "/file.bin").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "12345", 5), 5);
    close(fd);
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
    ASSERT_EQ(symlink("file.bin", (dir + "/link").c_str()), 0);

    std::vector<ZT::platform::DirEntry> entries;
    ASSERT_TRUE(ZT::platform::ListDirectory(dir, entries));
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.name < b.name; });
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "file.bin");
    EXPECT_TRUE(entries[0].isRegular);
    EXPECT_EQ(entries[0].size, 5u);
    EXPECT_EQ(entries[1].name, "link");
    EXPECT_FALSE(entries[1].isRegular) << "links are not followed";
    EXPECT_EQ(entries[2].name, "sub");
    EXPECT_TRUE(entries[2].isDirectory);

    EXPECT_FALSE(ZT::platform::ListDirectory(dir + "/missing", entries));
    EXPECT_TRUE(entries.empty());

    unlink((dir + "/link").c_str());
    unlink((dir + "/file.bin").c_str());
    rmdir((dir + "/sub").c_str());
    rmdir(dir.c_str());
}

}  // namespace
