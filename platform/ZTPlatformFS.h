// File-system services the support library's pooled memory and file helpers
// share: the system's paths are 16-bit-style wide strings with '\' or '/'
// separators; the OS takes UTF-8 with '/'.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ZT::platform {

// Wide string (one code point per wchar_t) to UTF-8. A high surrogate
// followed by a low one is joined into the one code point they encode, so a
// Windows-made string and its one-character form give the same bytes; any
// other code point that is not a valid Unicode scalar value (a lone
// surrogate, a value beyond U+10FFFF) becomes U+FFFD.
std::string WideToUtf8(const std::wstring& text);
// UTF-8 to wide string; each malformed byte becomes U+FFFD.
std::wstring Utf8ToWide(const std::string& text);

// A system path as the OS takes it: UTF-8, every '\' turned into '/'.
std::string NativePath(const std::wstring& path);

// The user's temporary folder: $TMPDIR when it names an absolute path, else
// "/tmp". Never ends with '/'.
std::string TempDirectory();

struct DirEntry {
    std::string name;      // the entry's own name, no folder part
    bool isDirectory = false;
    bool isRegular = false;
    uint64_t size = 0;     // bytes, for regular files
};

// Lists the entries of a folder ("." and ".." left out). False when the folder
// cannot be opened; `entries` is then empty.
bool ListDirectory(const std::string& nativeDir, std::vector<DirEntry>& entries);

}  // namespace ZT::platform
