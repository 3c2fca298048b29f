/*
 * Runs the ZT file, path and clock functions against the real file system and compares their
 * result codes, output arguments and effects on disk with expected values. The folder-based tests
 * share one fixture: SetUp makes a unique root, Native() names entries in it for the standard
 * library and POSIX calls that prepare and inspect the disk, and Wide() names the same entries for
 * the functions being tested. Most tests loop over a table of named cases, and the name is printed
 * on failure. Steps inside a test often build on files left by earlier steps, so their order
 * matters. The path-splitting, temporary-folder and timer tests at the end need no root.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ZTFileUtil.h"
#include "ZTPlatformFS.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder tree under the temporary folder, removed afterwards. Paths
// handed to the code under test are the system's: wide, with '\' inside.
class FileUtil : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable string and not a
        // literal. m_root is set after the check, so it stays empty if no folder was made.
        std::string templ = ZT::platform::TempDirectory() + "/zt_fileutil_XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_root = templ;
    }
    void TearDown() override
    {
        // Leave the root before deleting it. Otherwise the process would keep a deleted working
        // folder, and later tests in the same run would inherit it.
        if (!m_saved.empty()) {
            ASSERT_EQ(chdir(m_saved.c_str()), 0);
        }
        // The error_code overload reports through its argument instead of throwing, so a failed
        // clean-up does not fail a test whose checks have passed.
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    // The native path of a relative one ("a/b.txt").
    std::string Native(const std::string& relative) const { return m_root + "/" + relative; }
    // The system's path of a relative one, separators as backslashes.
    std::wstring Wide(const std::string& relative) const
    {
        // The root keeps its forward slashes and just the relative part is converted, so "a/b.txt"
        // becomes the root followed by "\a\b.txt". An empty argument gives the root without a
        // trailing separator, which is why some tests append one themselves.
        std::wstring out = ZT::platform::Utf8ToWide(m_root);
        if (!relative.empty()) out += L'\\';
        // Each byte is widened on its own, so the relative name must be ASCII. Tests with other
        // characters build their wide names by hand.
        for (char c : relative) out += c == '/' ? L'\\' : static_cast<wchar_t>(c);
        return out;
    }
    void MakeFile(const std::string& relative, const std::string& contents = "")
    {
        // Parent folders are made on demand, so a test can name a nested file without preparing
        // its path.
        fs::create_directories(fs::path(Native(relative)).parent_path());
        // The stream is a temporary, destroyed at the end of the statement. That flushes and
        // closes the file before the next line looks at it.
        std::ofstream(Native(relative), std::ios::binary) << contents;
    }
    void MakeFolder(const std::string& relative) { fs::create_directories(Native(relative)); }
    std::string ReadBack(const std::string& relative) const
    {
        std::ifstream in(Native(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void EnterRoot()
    {
        // The old folder is stored before the change because a non-empty m_saved is what tells
        // TearDown to go back.
        m_saved = fs::current_path().string();
        ASSERT_EQ(chdir(m_root.c_str()), 0);
    }

    std::string m_root;
    // The working folder to return to, empty while the test has not moved.
    std::string m_saved;
};

// Covers both forms of FileExists: the plain one that answers about an entry of either kind, and
// the one that takes a modifiable path and a base file and may change that path.
TEST_F(FileUtil, ExistenceAndTheBaseRewrite)
{
    MakeFile("file.txt", "x");
    MakeFolder("folder");
    MakeFile("proj/img.png");
    EXPECT_TRUE(ZT::FileExists(Wide("file.txt")));
    EXPECT_TRUE(ZT::FileExists(Wide("folder")));
    EXPECT_FALSE(ZT::FileExists(Wide("nothing")));
    EXPECT_FALSE(ZT::FileExists(std::wstring()));

    // With a null base there is nothing to rewrite from, so a missing path must come back
    // unchanged along with the false result.
    const std::wstring missing = Wide("a\\b\\img.png");
    std::wstring path = missing;
    EXPECT_FALSE(ZT::FileExists(path, nullptr));
    EXPECT_EQ(path, missing);

    // The base file itself does not exist; its folder is all that counts. The name img.png is
    // taken from a\b\img.png and joined to proj\, where the file was made.
    const std::wstring base = Wide("proj\\scene.ext");
    EXPECT_TRUE(ZT::FileExists(path, base.c_str()));
    EXPECT_EQ(path, Wide("proj\\img.png"));

    // The rewrite stays even when the rewritten path is missing too.
    path = Wide("a\\b\\other.png");
    EXPECT_FALSE(ZT::FileExists(path, base.c_str()));
    EXPECT_EQ(path, Wide("proj\\other.png"));

    // An existing path is never rewritten.
    path = Wide("file.txt");
    EXPECT_TRUE(ZT::FileExists(path, base.c_str()));
    EXPECT_EQ(path, Wide("file.txt"));
}

TEST_F(FileUtil, FindFileResolvesSearchFoldersInOrder)
{
    // "C:/tex" becomes a folder literally named "C:" below the root, since a colon is an ordinary
    // name character here. It lets the drive-style case find a real file once the working folder
    // is the root.
    for (const char* at : {"tex", "proj/textures", "proj/shared", "proj/sub/maps", "proj/sub/sub/dir", "C:/tex"}) {
        MakeFile(std::string(at) + "/face.bmp");
    }
    EnterRoot();  // a relative folder must never be looked up from the working folder
    // D:\old does not exist, so a hit can come just from the name face.bmp joined to one of the
    // search folders.
    const std::wstring file = L"D:\\old\\face.bmp";
    const std::wstring projBase = Wide("proj\\scene.ext");
    const std::wstring subBase = Wide("proj\\sub\\scene.ext");
    // An empty expected path means not found. Relative folders start at the base file's folder:
    // "..\shared" with proj\sub\scene.ext gives proj\shared. In the "nothing found" case
    // proj\textures does hold the file, but the base lies in proj\sub, and the parent must not be
    // tried unasked.
    const struct {
        const char* name;
        std::vector<std::wstring> folders;
        std::wstring base;
        std::wstring expected;
    } cases[] = {
        {"absolute first", {Wide("tex"), L"textures"}, projBase, Wide("tex\\face.bmp")},
        {"absolute ending in a separator", {Wide("tex") + L"\\"}, projBase, Wide("tex\\face.bmp")},
        {"missing absolute, then relative", {Wide("none"), L"textures"}, projBase, Wide("proj\\textures\\face.bmp")},
        {"parent", {L"..\\shared"}, subBase, Wide("proj\\shared\\face.bmp")},
        {"current", {L".\\maps"}, subBase, Wide("proj\\sub\\maps\\face.bmp")},
        {"slash inside", {L"sub/dir"}, subBase, Wide("proj\\sub\\sub\\dir\\face.bmp")},
        {"leading separator dropped", {L"\\textures"}, projBase, Wide("proj\\textures\\face.bmp")},
        {"empty folder is the base's", {L""}, Wide("tex\\a.b"), Wide("tex\\face.bmp")},
        {"relative skipped without a base", {L"tex"}, L"", L""},
        {"colon makes it absolute", {L"C:\\tex"}, L"", L"C:\\tex\\face.bmp"},
        {"nothing found", {L"textures"}, subBase, L""},
        {"no folders", {}, projBase, L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZT::FindFile(c.folders, file, c.base), c.expected) << c.name;
    }
}

TEST_F(FileUtil, SizesOfFilesFoldersAndMissingEntries)
{
    MakeFile("five.bin", "12345");
    MakeFolder("folder");
    // A start value that none of the entries has, so the missing case can show that a failed query
    // leaves the output alone.
    uint32_t size = 12345;
    EXPECT_EQ(ZT::GetFileSize(Wide("missing"), size), ZT::ZT_E_FILEMISSING);
    EXPECT_EQ(size, 12345u);
    EXPECT_EQ(ZT::GetFileSize(Wide("five.bin"), size), ZT::ZT_OK);
    EXPECT_EQ(size, 5u);
    // A folder is a successful query with size 0, not an error and not the size its directory
    // entry has on disk.
    EXPECT_EQ(ZT::GetFileSize(Wide("folder"), size), ZT::ZT_OK);
    EXPECT_EQ(size, 0u);
}

TEST_F(FileUtil, ReadFileData)
{
    // The explicit length keeps the zero byte in the middle; built from the literal alone, the
    // string would end after "ab".
    const std::string five("ab\0de", 5);
    MakeFile("five.bin", five);
    MakeFile("empty.bin");
    MakeFolder("folder");
    ASSERT_EQ(mkfifo(Native("pipe").c_str(), 0600), 0);  // opening it blocking would wait for a writer

    // Its address serves as a third pointer state: a block still equal to &marker was not written,
    // which differs from one set to null.
    static uint8_t marker;
    // The two forms disagree on purpose in this table. An empty file is a success for the block
    // form but an invalid argument for the buffer form, and folders, pipes and devices are an I/O
    // error for one and an invalid argument for the other. A missing entry gives the same code in
    // both.
    const struct {
        const char* name;
        std::wstring path;
        ZT::Result block;   // into a new[] block
        ZT::Result buffer;  // into a CBuffer<char>
        std::string contents;
    } cases[] = {
        {"file", Wide("five.bin"), ZT::ZT_OK, ZT::ZT_OK, five},
        {"empty file", Wide("empty.bin"), ZT::ZT_OK, ZT::ZT_E_INVALIDARG, ""},
        {"missing", Wide("missing.bin"), ZT::ZT_E_FILEMISSING, ZT::ZT_E_FILEMISSING, ""},
        {"folder", Wide("folder"), ZT::ZT_E_FILEIO, ZT::ZT_E_INVALIDARG, ""},
        {"pipe", Wide("pipe"), ZT::ZT_E_FILEIO, ZT::ZT_E_INVALIDARG, ""},
        {"device", L"/dev/zero", ZT::ZT_E_FILEIO, ZT::ZT_E_INVALIDARG, ""},
        // The OS refuses to look up a name inside a file: no such entry.
        {"path under a file", Wide("five.bin\\inner"), ZT::ZT_E_FILEMISSING, ZT::ZT_E_FILEMISSING, ""},
    };
    for (const auto& c : cases) {
        uint32_t size = 777;
        uint8_t* block = &marker;
        EXPECT_EQ(ZT::ReadFileData(c.path, size, block), c.block) << c.name;
        // The three outcomes differ in what the caller owns. Success hands over a new[] block,
        // non-null even for zero bytes, which must be freed with delete[]. A missing file writes
        // neither output. Other failures set the block to null, leaving nothing to free.
        if (c.block == ZT::ZT_OK) {
            ASSERT_NE(block, nullptr) << c.name;
            EXPECT_EQ(std::string(reinterpret_cast<char*>(block), size), c.contents) << c.name;
            delete[] block;
        } else if (c.block == ZT::ZT_E_FILEMISSING) {
            EXPECT_EQ(block, &marker) << c.name;
            EXPECT_EQ(size, 777u) << c.name;
        } else {
            EXPECT_EQ(block, nullptr) << c.name;
        }

        ZT::CBuffer<char> buffer;
        // Prior contents show whether a failing call touched the buffer: in every failing case of
        // this table "old" must survive.
        buffer.CreateBuffer(3, "old");
        EXPECT_EQ(ZT::ReadFileData(c.path, buffer), c.buffer) << c.name;
        const std::string held(buffer.GetData(), buffer.GetCount());
        EXPECT_EQ(held, c.buffer == ZT::ZT_OK ? c.contents : std::string("old")) << c.name;
    }

    // A file that exists, has a size and cannot be opened: the buffer form
    // has already replaced the old contents with a zero-filled block, which
    // it keeps. No free descriptor stops root too, so this runs everywhere;
    // it runs in a child, whose descriptor limit can be lowered freely.
    {
        // A test assertion failing in the child would be recorded in the child's copy of the
        // process and lost. The child therefore reports through its exit status and the parent
        // does the asserting.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            rlimit limit{};
            getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = 16;
            const int spare = open("/dev/null", O_RDONLY);
            // 64 lies outside the range of the four check bits, whose sum is at most 15, so a
            // failed set-up cannot be mistaken for a failed check. _exit also skips the exit
            // handlers and stream flushing inherited from the parent.
            if (spare < 0 || setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(64);
            // Duplicates fill each free descriptor number below 16. The loop ends when dup fails,
            // and from then on an open in this process fails as well.
            while (dup(spare) >= 0) {
            }
            // One bit for each check, so a single exit status can report several failures at once.
            int failed = 0;
            uint32_t size = 0;
            uint8_t* block = &marker;
            if (ZT::ReadFileData(Wide("five.bin"), size, block) != ZT::ZT_E_FILEIO) failed |= 1;
            if (block != nullptr) failed |= 2;
            ZT::CBuffer<char> buffer;
            buffer.CreateBuffer(3, "old");
            if (ZT::ReadFileData(Wide("five.bin"), buffer) != ZT::ZT_E_FILEIO) failed |= 4;
            if (std::string(buffer.GetData(), buffer.GetCount()) != std::string(5, '\0')) failed |= 8;
            _exit(failed);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child ended by a signal has no exit status to decode, so this must hold before the
        // bits are read.
        ASSERT_TRUE(WIFEXITED(status));
        const int failed = WEXITSTATUS(status);
        ASSERT_NE(failed, 64) << "the descriptor limit could not be lowered";
        EXPECT_EQ(failed & 1, 0) << "block form: not 0x80000006";
        EXPECT_EQ(failed & 2, 0) << "block form: a block handed out with the failure";
        EXPECT_EQ(failed & 4, 0) << "buffer form: not 0x80000006";
        EXPECT_EQ(failed & 8, 0) << "buffer form: not the 5-byte zero-filled block";
    }

    // The same with a file that cannot be read for its permissions (root
    // reads it anyway).
    ASSERT_EQ(chmod(Native("five.bin").c_str(), 0), 0);
    // Mode 0 does not hinder the clean-up, because deleting a file depends on the permissions of
    // its folder.
    if (geteuid() != 0) {
        uint32_t size = 0;
        uint8_t* block = &marker;
        EXPECT_EQ(ZT::ReadFileData(Wide("five.bin"), size, block), ZT::ZT_E_FILEIO);
        EXPECT_EQ(block, nullptr);
        // This buffer starts empty and still ends up with five zero bytes: the file's size can be
        // queried without read permission, and the block is made before the open fails.
        ZT::CBuffer<char> buffer;
        EXPECT_EQ(ZT::ReadFileData(Wide("five.bin"), buffer), ZT::ZT_E_FILEIO);
        EXPECT_EQ(std::string(buffer.GetData(), buffer.GetCount()), std::string(5, '\0'));
    }
}

TEST_F(FileUtil, CharacterAboveTheBasicPlaneNamesOneFileInBothForms)
{
    // U+1F600 as one wide character and as the surrogate pair a string made
    // with 16-bit wide characters holds; on disk the name is its UTF-8 bytes.
    const std::string onDisk = "\xF0\x9F\x98\x80.txt";
    MakeFile(onDisk, "smile");
    // Wide("") ends without a separator, so one is added to make a prefix for names.
    const std::wstring folder = Wide("") + L"\\";
    const std::wstring single = folder + std::wstring(1, static_cast<wchar_t>(0x1F600)) + L".txt";
    // The pair follows from 0x1F600 - 0x10000 = 0xF600: the upper ten bits 0x3D give 0xD83D and
    // the lower ten 0x200 give 0xDE00.
    const std::wstring pair =
        folder + std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)} + L".txt";
    const struct {
        const char* name;
        std::wstring path;
    } forms[] = {{"one character", single}, {"surrogate pair", pair}};
    for (const auto& f : forms) {
        EXPECT_TRUE(ZT::FileExists(f.path)) << f.name;
        uint32_t size = 0;
        EXPECT_EQ(ZT::GetFileSize(f.path, size), ZT::ZT_OK) << f.name;
        EXPECT_EQ(size, 5u) << f.name;
        ZT::CBuffer<char> buffer;
        ASSERT_EQ(ZT::ReadFileData(f.path, buffer), ZT::ZT_OK) << f.name;
        EXPECT_EQ(std::string(buffer.GetData(), buffer.GetCount()), "smile") << f.name;
    }

    // Written through the pair, the file is the one the single character names.
    ASSERT_EQ(ZT::WriteFileData(pair, "grin", 4), ZT::ZT_OK);
    EXPECT_EQ(ReadBack(onDisk), "grin");
    // A list of exactly one name also proves that writing through the pair made no second file.
    // Listed names come back with the character as one wide character, whichever form was used to
    // write.
    std::vector<std::wstring> names;
    ASSERT_EQ(ZT::ListFiles(folder + L"*.txt", names), ZT::ZT_OK);
    EXPECT_EQ(names, std::vector<std::wstring>{single.substr(folder.size())});
    ZT::RemoveFile(pair);
    EXPECT_FALSE(fs::exists(Native(onDisk)));
}

TEST_F(FileUtil, ReadFileDataRefusesFilesItsSizeCannotHold)
{
    // Sparse files: sizes without the disk space.
    const struct {
        const char* name;
        uint64_t size;
        bool blockForm;
    } cases[] = {
        {"4 GiB + 3", (uint64_t{1} << 32) + 3, true},
        {"2 GiB into a buffer", uint64_t{1} << 31, false},
    };
    for (const auto& c : cases) {
        const int fd = open(Native("big.bin").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        // The result is kept and tested after close, so the skip below does not leak the
        // descriptor. A skip ends the whole test, including the remaining cases.
        const bool sized = ftruncate(fd, static_cast<off_t>(c.size)) == 0;
        close(fd);
        if (!sized) GTEST_SKIP() << "the temporary folder's file system has no sparse file of " << c.name;

        if (c.blockForm) {
            uint32_t size = 0;
            // Any non-null address will do here; it is never read through and just makes the
            // change to null visible.
            uint8_t* block = reinterpret_cast<uint8_t*>(&size);
            EXPECT_EQ(ZT::ReadFileData(Wide("big.bin"), size, block), ZT::ZT_E_OUTOFMEMORY) << c.name;
            EXPECT_EQ(block, nullptr) << c.name;
            EXPECT_EQ(size, 3u) << c.name;  // the low 32 bits, as the size query gives them
        }
        ZT::CBuffer<char> buffer;
        buffer.CreateBuffer(3, "old");
        EXPECT_EQ(ZT::ReadFileData(Wide("big.bin"), buffer), ZT::ZT_E_OUTOFMEMORY) << c.name;
        EXPECT_EQ(std::string(buffer.GetData(), buffer.GetCount()), "old") << c.name;
    }
}

TEST_F(FileUtil, WriteFileData)
{
    MakeFolder("folder");
    MakeFile("long.bin", "a much longer old content");
    const std::string data("x\0y\xFFz", 5);
    // A null readBack marks cases with no file of ours to inspect. The existing file starts longer
    // than the five new bytes, so leftover old text would show in the comparison. Zero bytes must
    // still create the file.
    const struct {
        const char* name;
        std::wstring path;
        const void* bytes;
        uint32_t count;
        ZT::Result expected;
        const char* readBack;  // the file's contents afterwards, where it is ours
    } cases[] = {
        {"new file", Wide("new.bin"), data.data(), 5, ZT::ZT_OK, "new.bin"},
        {"existing file emptied first", Wide("long.bin"), data.data(), 5, ZT::ZT_OK, "long.bin"},
        {"zero bytes", Wide("zero.bin"), data.data(), 0, ZT::ZT_OK, "zero.bin"},
        {"missing folder", Wide("none\\new.bin"), data.data(), 5, ZT::ZT_E_FILEIO, nullptr},
        {"a folder", Wide("folder"), data.data(), 5, ZT::ZT_E_FILEIO, nullptr},
        // A full disk: the OS takes the open and refuses the data.
        {"full device", L"/dev/full", data.data(), 5, ZT::ZT_E_FILEIO, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZT::WriteFileData(c.path, c.bytes, c.count), c.expected) << c.name;
        if (c.readBack) {
            EXPECT_EQ(ReadBack(c.readBack), data.substr(0, c.count)) << c.name;
        }
    }
    // A failed write into a missing folder must not have created that folder.
    EXPECT_FALSE(fs::exists(Native("none")));

    // Null bytes with a count are refused before the file is touched.
    EXPECT_EQ(ZT::WriteFileData(Wide("long.bin"), nullptr, 4), ZT::ZT_E_INVALIDARG);
    // The expected contents are those the second table case wrote, so this check depends on the
    // loop having run.
    EXPECT_EQ(ReadBack("long.bin"), data);
}

TEST_F(FileUtil, ListFiles)
{
    for (const char* name : {"a.tmp", "B.TMP", "c.txt", "noext", "[x].tmp", "x.tmp", "\xC3\xA9t\xC3\xA9.tmp"}) {
        MakeFile(std::string("list/") + name);
    }
    // A folder whose name matches the pattern is listed like a file.
    MakeFolder("list/s.tmp");
    // Expected names are in character-code order, which puts "." first, capitals before "[", then
    // small letters, and the accented name last. The bracket case tells literal matching from a
    // character class: as a class, "[x].tmp" would match x.tmp instead.
    const struct {
        const char* name;
        std::wstring pattern;
        std::vector<std::wstring> expected;  // sorted
    } cases[] = {
        {"extension in any case", Wide("list\\*.tmp"),
         {L"B.TMP", L"[x].tmp", L"a.tmp", L"s.tmp", L"x.tmp", L"\u00E9t\u00E9.tmp"}},
        {"every entry, dot names included", Wide("list/*"),
         {L".", L"..", L"B.TMP", L"[x].tmp", L"a.tmp", L"c.txt", L"noext", L"s.tmp", L"x.tmp", L"\u00E9t\u00E9.tmp"}},
        {"star dot star has no need of a dot", Wide("list\\*.*"),
         {L".", L"..", L"B.TMP", L"[x].tmp", L"a.tmp", L"c.txt", L"noext", L"s.tmp", L"x.tmp", L"\u00E9t\u00E9.tmp"}},
        {"one character", Wide("list\\?.TMP"), {L"B.TMP", L"a.tmp", L"s.tmp", L"x.tmp"}},
        {"a bracket is itself", Wide("list\\[x].tmp"), {L"[x].tmp"}},
        {"plain name", Wide("list\\C.TXT"), {L"c.txt"}},
    };
    for (const auto& c : cases) {
        std::vector<std::wstring> names;
        ASSERT_EQ(ZT::ListFiles(c.pattern, names), ZT::ZT_OK) << c.name;
        // The order of the listing is not part of what is tested, so it is sorted before
        // comparing.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.expected) << c.name;
    }

    // The names are appended, so a second call lists them again.
    std::vector<std::wstring> names = {L"kept"};
    ASSERT_EQ(ZT::ListFiles(Wide("list\\a.*"), names), ZT::ZT_OK);
    ASSERT_EQ(ZT::ListFiles(Wide("list\\a.*"), names), ZT::ZT_OK);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"kept", L"a.tmp", L"a.tmp"}));

    // No match, a missing folder and an empty pattern after the separator share one result code.
    // The list keeps the three names collected above.
    for (const std::wstring& pattern : {Wide("list\\*.bmp"), Wide("none\\*"), Wide("list\\")}) {
        EXPECT_EQ(ZT::ListFiles(pattern, names), ZT::ZT_E_FILEMISSING);
        EXPECT_EQ(names.size(), 3u);
    }
}

// RemoveFile gives no result to check, so the disk is inspected afterwards. The folder is empty
// and could have been deleted, yet it must stay, and a missing name must pass quietly.
TEST_F(FileUtil, RemoveFile)
{
    MakeFile("gone.txt");
    MakeFolder("stays");
    ZT::RemoveFile(Wide("gone.txt"));
    ZT::RemoveFile(Wide("stays"));
    ZT::RemoveFile(Wide("never.txt"));
    EXPECT_FALSE(fs::exists(Native("gone.txt")));
    EXPECT_TRUE(fs::exists(Native("stays")));
}

TEST_F(FileUtil, MakeUniqueFileName)
{
    const std::wstring prefix = Wide("") + L"\\";
    EXPECT_EQ(ZT::MakeUniqueFileName(prefix, L"shot", L".png"), prefix + L"shot.png");
    MakeFile("shot.png");
    EXPECT_EQ(ZT::MakeUniqueFileName(prefix, L"shot", L".png"), prefix + L"shot0.png");
    MakeFolder("shot0.png");  // any entry takes the name, folders too
    EXPECT_EQ(ZT::MakeUniqueFileName(prefix, L"shot", L".png"), prefix + L"shot1.png");
    // With shot.png and shot0.png already taken, filling 1 to 997 leaves 998 as the next
    // candidate.
    for (int n = 1; n <= 997; ++n) MakeFile("shot" + std::to_string(n) + ".png");
    EXPECT_EQ(ZT::MakeUniqueFileName(prefix, L"shot", L".png"), prefix + L"shot998.png");
    // 998 is the last number tried. shot999.png is free at this point, yet the answer is an empty
    // string.
    MakeFile("shot998.png");
    EXPECT_EQ(ZT::MakeUniqueFileName(prefix, L"shot", L".png"), L"");

    // 259 characters fit the composition, 260 do not.
    const std::wstring pad(259 - 4, L'p');
    // 255 characters of padding and 4 of extension make 259. One more gives the same empty string
    // as running out of numbers, so the result does not tell the two causes apart.
    EXPECT_EQ(ZT::MakeUniqueFileName(pad, L"", L".png"), pad + L".png");
    EXPECT_EQ(ZT::MakeUniqueFileName(pad + L"p", L"", L".png"), L"");
    // The limit counts 16-bit units: U+1F600 takes two, 253 + 2 + 4 = 259 fit,
    // 254 + 2 + 4 = 260 do not.
    const std::wstring smile(1, static_cast<wchar_t>(0x1F600));
    const std::wstring fits = std::wstring(253, L'p') + smile;
    EXPECT_EQ(ZT::MakeUniqueFileName(fits, L"", L".png"), fits + L".png");
    EXPECT_EQ(ZT::MakeUniqueFileName(L"p" + fits, L"", L".png"), L"");
}

TEST(FilePaths, SplitPath)
{
    // This string and astralName must outlive the table, whose name column points into them.
    const std::wstring longName(256, L'n');
    const std::wstring smile(1, static_cast<wchar_t>(0x1F600));
    const std::wstring astralName = longName.substr(3) + smile;
    // The extension starts at the last dot of the final component, so "dir.x/file" has none and
    // ".profile" is all extension. The folder keeps its trailing separator, and a server path
    // counts as folder with an empty drive.
    const struct {
        std::wstring path;
        const wchar_t *drive, *folder, *name, *extension;
    } cases[] = {
        {L"C:\\dir\\sub\\photo.txt", L"C:", L"\\dir\\sub\\", L"photo", L".txt"},
        {L"photo", L"", L"", L"photo", L""},
        {L"/tmp/a.b.c", L"", L"/tmp/", L"a.b", L".c"},
        {L"dir.x/file", L"", L"dir.x/", L"file", L""},
        {L".profile", L"", L"", L"", L".profile"},
        {L"C:", L"C:", L"", L"", L""},
        {L"C:name.ext", L"C:", L"", L"name", L".ext"},
        {L"\\\\server\\share\\", L"", L"\\\\server\\share\\", L"", L""},
        {L"", L"", L"", L"", L""},
        {longName.substr(1), L"", L"", longName.c_str() + 1, L""},  // 255 characters fit
        {L"C:\\d\\" + longName + L".x", L"", L"", L"", L""},          // 256 do not: nothing is given
        // In 16-bit units, U+1F600 counts 2: 253 + 2 fit, 254 + 2 do not.
        {astralName, L"", L"", astralName.c_str(), L""},
        {longName.substr(2) + smile + L".x", L"", L"", L"", L""},
    };
    for (const auto& c : cases) {
        // The "?" values prove that each output is overwritten, also when the result is empty. The
        // call returns true even for a component that is too long, so empty outputs are the one
        // sign of it.
        std::wstring drive = L"?", folder = L"?", name = L"?", extension = L"?";
        EXPECT_TRUE(ZT::SplitPath(c.path, drive, folder, name, extension));
        EXPECT_EQ(drive, c.drive) << c.path.size();
        EXPECT_EQ(folder, c.folder) << c.path.size();
        EXPECT_EQ(name, c.name) << c.path.size();
        EXPECT_EQ(extension, c.extension) << c.path.size();
    }
}

TEST(FilePaths, TempFolderEndsWithASeparator)
{
    const char* saved = getenv("TMPDIR");
    // Copied at once, because changing the environment may invalidate the pointer from getenv.
    // Later the pointer is just tested for null.
    const std::string keep = saved ? saved : "";
    const struct {
        const char* tmpdir;  // null: unset
        const wchar_t* expected;
    } cases[] = {{"/var/tmp", L"/var/tmp/"}, {"/var/tmp/", L"/var/tmp/"}, {"/", L"/"}, {nullptr, L"/tmp/"}};
    for (const auto& c : cases) {
        if (c.tmpdir) {
            setenv("TMPDIR", c.tmpdir, 1);
        } else {
            unsetenv("TMPDIR");
        }
        std::wstring out = L"previous contents";
        // The return value is the length without the terminator, 9 for "/var/tmp/". The old text
        // in the output must be replaced, not appended to.
        EXPECT_EQ(ZT::GetTempFolder(out), std::wcslen(c.expected)) << c.expected;
        EXPECT_EQ(out, c.expected);
    }
    // The environment belongs to the whole process, so it is put back for later tests. A variable
    // that was unset is unset again, since an empty value is a different state.
    if (saved) {
        setenv("TMPDIR", keep.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

TEST(Timer, SecondsAdvanceWithTheClock)
{
    const double start = ZT::GetTimeInSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double later = ZT::GetTimeInSeconds();
    // sleep_for waits at least the requested time, so the lower bound is strict. The upper bound
    // is loose because a busy machine may wake the thread late.
    EXPECT_GE(later - start, 0.020);
    EXPECT_LT(later - start, 5.0);
    double previous = later;
    for (int i = 0; i < 1000; ++i) {
        const double now = ZT::GetTimeInSeconds();
        // Two quick readings may be equal, so the clock must not go back but need not advance.
        ASSERT_GE(now, previous);
        previous = now;
    }
}

}  // namespace
