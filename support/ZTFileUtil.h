// File, folder and timer helpers for the rest of the system: existence and
// size, whole files read into memory and written from it, a file searched
// for in a list of folders, wildcard listing, the temporary folder, deletion,
// path splitting, a free file name, and a clock in seconds.
//
// Paths are the system's 16-bit strings with '\' or '/' separators; they
// reach the OS as UTF-8 with '/'. Failures are ZT::Result codes, or false or
// an empty string where the function says so; no exception leaves here.
// Nothing keeps state: every function is as thread-safe as the OS's file
// services, and a file another thread or process changes meanwhile may give
// either outcome.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZTBuffer.h"
#include "ZTResult.h"

namespace ZT {

// Seconds from an arbitrary fixed start, from the high-resolution counter;
// for measuring intervals only.
double GetTimeInSeconds();

// True when the entry exists: a file or a folder (links are followed).
bool FileExists(const std::wstring& path);

// True when path exists. Otherwise, with a base path (NUL-terminated, may be
// null), path is replaced by GetFolderPath(base) + '\' + GetFileName(path)
// and the result is whether that exists; path stays replaced even when the
// result is false. With a null base the result is false and path unchanged.
bool FileExists(std::wstring& path, const wchar_t* base);

// Looks for a file named as file's last part in each folder in list order and
// returns the first candidate that exists, or an empty string.
//   An absolute folder (holding ':', beginning with "\\" or, the form every
//   absolute native path has, with '/') gets a '\' unless it ends with a
//   separator, then the name.
//   A relative folder is resolved against GetFolderPath(base): a leading
//   separator is dropped, ".\" is dropped, "..\" removes the last part of the
//   folder built so far (and ends the resolution when that has no separator
//   left), any other part is appended with '\'. With an empty base relative
//   folders are skipped.
std::wstring FindFile(const std::vector<std::wstring>& folders, const std::wstring& file, const std::wstring& base);

// Fills out with the user's temporary folder, ending in a separator ('/'
// here, as the platform gives it), and returns its length in characters.
// Returns 0 with out empty when there is no memory for it.
uint32_t GetTempFolder(std::wstring& out);

// Deletes the file when the OS allows; reports nothing.
void RemoveFile(const std::wstring& path);

// ZT_OK with size the low 32 bits of the entry's size (0 for a folder), or
// ZT_E_FILEMISSING with size untouched.
Result GetFileSize(const std::wstring& path, uint32_t& size);

// Reads a whole regular file into a new[] block that the caller then owns and
// releases with delete[] (an empty file gives ZT_OK, size 0 and a zero-length
// block). size receives the file size as GetFileSize gives it whenever the
// file exists.
//   ZT_E_FILEMISSING: no such entry; size and block untouched.
//   ZT_E_OUTOFMEMORY: no block for the contents (also a file of 4 GiB or
//     more, whose size does not fit); block null.
//   ZT_E_FILEIO: the file cannot be opened, is not a regular file (a folder,
//     a device, a pipe), or gave fewer bytes than its size; block null.
// A block is never handed out with a failure.
Result ReadFileData(const std::wstring& path, uint32_t& size, uint8_t*& block);

// Reads a whole regular file into buffer.
//   ZT_E_FILEMISSING: no such entry; buffer untouched.
//   ZT_E_INVALIDARG: the entry is empty (a folder counts as empty); buffer untouched.
//   ZT_E_OUTOFMEMORY: the file is too large for a buffer (2 GiB or more;
//     buffer untouched), or its block cannot be made (buffer empty).
//   ZT_E_FILEIO: the file cannot be opened or is not a regular file (buffer
//     holds a zero-filled block of its size), or gave fewer bytes (buffer
//     holds what was read, the rest zero).
// On any failure the old contents of buffer may be gone; check the result.
Result ReadFileData(const std::wstring& path, CBuffer<char>& buffer);

// Creates the file, or empties an existing one, and writes count bytes.
// ZT_OK only when every byte has been handed to the OS and the file closed
// without error (a count of 0 leaves an empty file). ZT_E_FILEIO when the
// file cannot be opened for writing, or when a write or the close fails (a
// full disk): what was written stays. ZT_E_INVALIDARG for null bytes with a
// count above 0, before the file is touched.
Result WriteFileData(const std::wstring& path, const void* bytes, uint32_t count);

// Appends to names the name (without folder) of every entry matching
// pattern, a path whose last part may hold the wildcards * and ? (letters
// match in either case), in the order the OS reports them; "." and ".." and
// sub-folders are included when they match. ZT_E_FILEMISSING when nothing
// matches or the folder cannot be read, ZT_E_OUTOFMEMORY when the names do
// not fit in memory; names is then unchanged.
Result ListFiles(const std::wstring& pattern, std::vector<std::wstring>& names);

// Splits path into a drive (a letter and ':' when the second character is a
// colon, else empty), a folder with its leading and trailing separators, a
// name without extension and an extension with its '.'. C:\dir\sub\photo.txt
// gives C:, \dir\sub\, photo and .txt. A folder, name or extension longer
// than 255 16-bit units (a character above U+FFFF counts 2) leaves all four
// outputs empty (a shortened part would name another file). Always true.
bool SplitPath(const std::wstring& path, std::wstring& drive, std::wstring& folder, std::wstring& name,
               std::wstring& extension);

// The first of prefix+title+suffix, then prefix+title+n+suffix for n = 0 to
// 998 (decimal, no leading zeros), that names no existing entry; an empty
// string when all 1,000 exist, or once a candidate exceeds 259 16-bit units
// (a character above U+FFFF counts 2).
// The name is free only at the moment of the test; open it with exclusive
// creation where another process could take it.
std::wstring MakeUniqueFileName(const std::wstring& prefix, const std::wstring& title, const std::wstring& suffix);

}  // namespace ZT
