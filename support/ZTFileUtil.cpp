/*
 * Carries wide-character paths to the platform layer: a path is converted with
 * platform::NativePath, the native entry is queried, and only then is it opened, read, written or
 * matched. Conversion and string building can throw, so they sit in try blocks whose handlers turn
 * the exception into a result code, false or an empty string. FindFile and MakeUniqueFileName
 * build candidate paths and probe them through the one-argument FileExists, while SplitPath works
 * on text alone. Several functions assemble their result in locals and swap it out last, so a
 * failure halfway does not leave a mixed output.
 */
#include "ZTFileUtil.h"

#include <limits>
#include <new>

#include "ZTPlatformFS.h"
#include "ZTPlatformFile.h"
#include "ZTPlatformTimer.h"
#include "ZTStringUtil.h"

namespace ZT {

namespace {

// The limits are those of fixed buffers of 16-bit characters, so they count
// UTF-16 units: a character above U+FFFF takes two.
constexpr size_t kMaxSplitPart = 255;
constexpr size_t kMaxCandidate = 259;

bool IsSeparator(wchar_t c) noexcept
{
    return c == L'\\' || c == L'/';
}

bool EndsWithSeparator(const std::wstring& text) noexcept
{
    // The empty test must come first, because back() on an empty string is undefined.
    return !text.empty() && IsSeparator(text.back());
}

bool IsAbsoluteFolder(const std::wstring& folder) noexcept
{
    // rfind with position 0 tries only the start of the string, so it is a prefix test that does
    // not scan the rest.
    return folder.find(L':') != std::wstring::npos || folder.rfind(L"\\\\", 0) == 0 ||
           (!folder.empty() && folder[0] == L'/');
}

// The folder a relative search folder names, resolved against the folder
// `resolved` starts as (the base path's folder).
std::wstring ResolveRelative(std::wstring folder, std::wstring resolved)
{
    // Each pass erases at least one character or leaves the loop, so it terminates. With resolved
    // "C:\game\bin", the folder "..\maps\" first cuts it to "C:\game", then appends "\maps"; the
    // trailing separator is dropped by the first branch, so the result ends without one.
    while (!folder.empty()) {
        if (IsSeparator(folder[0])) {
            folder.erase(0, 1);
        } else if (folder.rfind(L".\\", 0) == 0) {
            folder.erase(0, 2);
        } else if (folder.rfind(L"..\\", 0) == 0) {
            size_t p = std::wstring::npos;
            for (size_t i = resolved.size(); i-- > 0;) {
                if (IsSeparator(resolved[i])) {
                    p = i;
                    break;
                }
            }
            // Nothing left to climb: the rest of the folder is not looked at.
            if (p == std::wstring::npos) break;
            // Cuts at the separator itself, so the next part appended with its own '\' does not
            // double it.
            resolved.resize(p);
            folder.erase(0, 3);
        } else {
            size_t p = 0;
            while (p < folder.size() && !IsSeparator(folder[p])) ++p;
            resolved += L'\\';
            resolved.append(folder, 0, p);
            folder.erase(0, p);
        }
    }
    return resolved;
}

}  // namespace

double GetTimeInSeconds()
{
    const double frequency = static_cast<double>(platform::PerformanceFrequency());
    // Both values are converted to double before dividing; an integer division would lose the
    // fraction of a second.
    return static_cast<double>(platform::PerformanceCounter()) / frequency;
}

bool FileExists(const std::wstring& path)
{
    try {
        return platform::QueryEntry(platform::NativePath(path)).kind != platform::EntryKind::Missing;
    } catch (...) {
        return false;
    }
}

bool FileExists(std::wstring& path, const wchar_t* base)
{
    if (FileExists(path)) return true;
    if (!base) return false;
    try {
        // Built aside and swapped in only when complete, so an exception leaves the caller's path
        // as it was.
        std::wstring rewritten = GetFolderPath(std::wstring(base));
        rewritten += L'\\';
        rewritten += GetFileName(path);
        path.swap(rewritten);
    } catch (...) {
        return false;
    }
    return FileExists(path);
}

std::wstring FindFile(const std::vector<std::wstring>& folders, const std::wstring& file, const std::wstring& base)
{
    try {
        // Only the last part of file is used, so any folder written in it plays no role in the
        // search.
        const std::wstring name = GetFileName(file);
        for (const std::wstring& folder : folders) {
            std::wstring candidate;
            if (IsAbsoluteFolder(folder)) {
                candidate = folder;
                if (!EndsWithSeparator(candidate)) candidate += L'\\';
                candidate += name;
            } else {
                if (base.empty()) continue;
                candidate = ResolveRelative(folder, GetFolderPath(base));
                candidate += L'\\';
                candidate += name;
            }
            if (FileExists(candidate)) return candidate;
        }
    } catch (...) {
    }
    // Reached when no candidate exists and also after an exception, so the caller cannot tell the
    // two apart.
    return {};
}

uint32_t GetTempFolder(std::wstring& out)
{
    try {
        std::wstring folder = platform::Utf8ToWide(platform::TempDirectory());
        if (!EndsWithSeparator(folder)) folder += L'/';
        // The swap comes after everything that can throw; the handler then has only to empty out.
        out.swap(folder);
        return static_cast<uint32_t>(out.size());
    } catch (...) {
        out.clear();
        return 0;
    }
}

void RemoveFile(const std::wstring& path)
{
    try {
        platform::RemoveFile(platform::NativePath(path));
    } catch (...) {
    }
}

Result GetFileSize(const std::wstring& path, uint32_t& size)
{
    try {
        const platform::EntryStatus entry = platform::QueryEntry(platform::NativePath(path));
        if (entry.kind == platform::EntryKind::Missing) return ZT_E_FILEMISSING;
        size = static_cast<uint32_t>(entry.size);
        return ZT_OK;
    } catch (...) {
        return ZT_E_OUTOFMEMORY;
    }
}

Result ReadFileData(const std::wstring& path, uint32_t& size, uint8_t*& block)
{
    std::string native;
    try {
        native = platform::NativePath(path);
    } catch (...) {
        block = nullptr;
        return ZT_E_OUTOFMEMORY;
    }
    const platform::EntryStatus entry = platform::QueryEntry(native);
    if (entry.kind == platform::EntryKind::Missing) return ZT_E_FILEMISSING;
    // Set before the size check, so the caller gets the low 32 bits even when the file is refused:
    // 4,294,967,301 bytes gives 5.
    size = static_cast<uint32_t>(entry.size);
    // The size is handed out in 32 bits; a larger file would be read cut
    // short and look complete.
    if (entry.size > std::numeric_limits<uint32_t>::max()) {
        block = nullptr;
        return ZT_E_OUTOFMEMORY;
    }
    // For size 0 this still yields a non-null pointer, so a null one means only that allocation
    // failed.
    uint8_t* data = new (std::nothrow) uint8_t[size];
    if (!data) {
        block = nullptr;
        return ZT_E_OUTOFMEMORY;
    }
    platform::CFileReader file;
    // The size was queried before the open, so the file may have shrunk since; a short read counts
    // as failure. Until block is assigned below, data is owned here and must be freed on each
    // early return.
    if (file.Open(native) != platform::CFileReader::OpenResult::Opened || file.Read(data, size) != size) {
        delete[] data;
        block = nullptr;
        return ZT_E_FILEIO;
    }
    file.Close();
    block = data;
    return ZT_OK;
}

Result ReadFileData(const std::wstring& path, CBuffer<char>& buffer)
{
    std::string native;
    try {
        native = platform::NativePath(path);
    } catch (...) {
        return ZT_E_OUTOFMEMORY;
    }
    const platform::EntryStatus entry = platform::QueryEntry(native);
    if (entry.kind == platform::EntryKind::Missing) return ZT_E_FILEMISSING;
    if (entry.size > CBuffer<char>::MaxCount) return ZT_E_OUTOFMEMORY;
    // Tested before CreateBuffer so that the old contents survive an empty file; from CreateBuffer
    // on they may be lost.
    if (entry.size == 0) return ZT_E_INVALIDARG;
    const uint32_t size = static_cast<uint32_t>(entry.size);
    if (buffer.CreateBuffer(size).IsFailed()) return ZT_E_OUTOFMEMORY;
    platform::CFileReader file;
    if (file.Open(native) != platform::CFileReader::OpenResult::Opened) return ZT_E_FILEIO;
    if (file.Read(buffer.GetData(), size) != size) return ZT_E_FILEIO;
    file.Close();
    return ZT_OK;
}

Result WriteFileData(const std::wstring& path, const void* bytes, uint32_t count)
{
    // Must precede Create, which empties an existing file. Null bytes with a count of 0 pass and
    // leave an empty file.
    if (!bytes && count > 0) return ZT_E_INVALIDARG;
    std::string native;
    try {
        native = platform::NativePath(path);
    } catch (...) {
        return ZT_E_OUTOFMEMORY;
    }
    platform::CFileWriter file;
    if (!file.Create(native)) return ZT_E_FILEIO;
    // Kept in a variable instead of returned at once, so the file is closed even after a failed
    // write.
    const bool written = file.Write(bytes, count);
    // The close is checked too: a write the OS only takes on trust can still
    // fail to reach the disk.
    const bool closed = file.Close();
    return written && closed ? ZT_OK : ZT_E_FILEIO;
}

Result ListFiles(const std::wstring& pattern, std::vector<std::wstring>& names)
{
    try {
        const std::string native = platform::NativePath(pattern);
        const size_t sep = native.rfind('/');
        const std::string folder = sep == std::string::npos ? std::string() : native.substr(0, sep == 0 ? 1 : sep);
        const std::string last = sep == std::string::npos ? native : native.substr(sep + 1);
        std::vector<std::string> found;
        if (!platform::MatchDirectory(folder, last, found) || found.empty()) return ZT_E_FILEMISSING;
        std::vector<std::wstring> wide;
        wide.reserve(found.size());
        for (const std::string& name : found) wide.push_back(platform::Utf8ToWide(name));
        // With the conversions done and the room reserved, the moves below neither reallocate nor
        // throw, so names gains all the matches or none.
        names.reserve(names.size() + wide.size());
        for (std::wstring& name : wide) names.push_back(std::move(name));
        return ZT_OK;
    } catch (...) {
        return ZT_E_OUTOFMEMORY;
    }
}

bool SplitPath(const std::wstring& path, std::wstring& drive, std::wstring& folder, std::wstring& name,
               std::wstring& extension)
{
    try {
        size_t at = 0;
        std::wstring d, f, n, e;
        if (path.size() >= 2 && path[1] == L':') {
            d = path.substr(0, 2);
            at = 2;
        }
        size_t folderEnd = at;  // one past the last separator
        size_t dot = std::wstring::npos;
        // One pass records the last separator and the last dot. For C:\dir\sub\photo.txt, at is 2,
        // folderEnd becomes 11 and dot 16, so the folder takes 9 characters and the name 5.
        for (size_t i = at; i < path.size(); ++i) {
            if (IsSeparator(path[i])) {
                folderEnd = i + 1;
            } else if (path[i] == L'.') {
                dot = i;
            }
        }
        f = path.substr(at, folderEnd - at);
        // A dot before the last separator belongs to a folder: "a.b\c" has the name "c" and no
        // extension. The last dot wins, so "a.tar.gz" splits into "a.tar" and ".gz", and
        // ".profile" is all extension.
        if (dot != std::wstring::npos && dot >= folderEnd) {
            n = path.substr(folderEnd, dot - folderEnd);
            e = path.substr(dot);
        } else {
            n = path.substr(folderEnd);
        }
        if (GetUtf16Length(f) > kMaxSplitPart || GetUtf16Length(n) > kMaxSplitPart ||
            GetUtf16Length(e) > kMaxSplitPart) {
            d.clear(), f.clear(), n.clear(), e.clear();
        }
        // path is not read after this point, so an output may be the same string as path.
        drive.swap(d);
        folder.swap(f);
        name.swap(n);
        extension.swap(e);
    } catch (...) {
        drive.clear(), folder.clear(), name.clear(), extension.clear();
    }
    return true;
}

std::wstring MakeUniqueFileName(const std::wstring& prefix, const std::wstring& title, const std::wstring& suffix)
{
    try {
        std::wstring candidate = prefix + title + suffix;
        if (GetUtf16Length(candidate) > kMaxCandidate) return {};
        if (!FileExists(candidate)) return candidate;
        // The plain name was tried above, so pic.png is followed by pic0.png, then pic1.png, up to
        // pic998.png.
        for (int32_t n = 0; n <= 998; ++n) {
            candidate = prefix + title + ToWString(n) + suffix;
            // Candidates only grow with n; none after this one can fit.
            if (GetUtf16Length(candidate) > kMaxCandidate) return {};
            if (!FileExists(candidate)) return candidate;
        }
    } catch (...) {
    }
    return {};
}

}  // namespace ZT
