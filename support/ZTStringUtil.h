// Text conversions, letter case, number texts and the parts of a file path,
// each for 8-bit (std::string) and 16-bit (std::wstring) text.
//
// Paths are the system's own: '\' and '/' both separate, '.' marks the
// extension, and a path this code builds gets a '\' (the file layer turns it
// into '/' at the OS boundary). Numbers are written and read the same way
// whatever locale the host runs under; nothing here reads or changes the
// process locale, so every function is safe on any thread.
//
// The "ToT" forms produce the build's text type, the 16-bit string.
//
// Every function returns a new string or value and keeps no state. The only
// failure is a lack of memory, after which a string result is empty (a value
// result is 0 or false); no exception leaves these functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ZT {

// --- Conversions and inspection -------------------------------------------

// 8-bit text to 16-bit: every byte becomes the character of the same value
// (0x00-0xFF), up to the first NUL byte; nothing is lost.
std::wstring ToWideString(const std::string& text);
std::wstring ToWideString(const std::wstring& text);  // an unchanged copy

// 16-bit text to 8-bit, up to the first NUL: every character up to U+00FF
// becomes the byte of the same value. A single character above U+00FF gives
// an empty result (the whole conversion fails). Never use it for paths.
std::string ToNarrowString(const std::wstring& text);
std::string ToNarrowString(const std::string& text);  // an unchanged copy

// The text as the build's text type (ToWideString of it).
std::wstring ToTString(const std::string& text);
std::wstring ToTString(const std::wstring& text);
std::wstring ToTString(const char* text);     // so a literal is not taken for a bool
std::wstring ToTString(const wchar_t* text);

// Only the 26 ASCII letters change (accented letters stay); the result ends
// at the text's first NUL.
std::string ToUpper(const std::string& text);
std::wstring ToUpper(const std::wstring& text);
std::string ToLower(const std::string& text);
std::wstring ToLower(const std::wstring& text);

// Bytes of the text before its first NUL, as it is stored: the character
// count for 8-bit text; for 16-bit text two bytes per UTF-16 unit, so a
// character above U+FFFF (a surrogate pair when stored) counts 4.
size_t GetByteLength(const std::string& text);
size_t GetByteLength(const std::wstring& text);

// --- UTF-16 units -------------------------------------------------------------
//
// Files and records store 16-bit text as UTF-16 units (char16_t), counted in
// units; in code a character is one wchar_t, which is 32 bits here. These
// convert between the two at the boundary. NUL units are ordinary units.

// Units to text: a high surrogate followed by a low one becomes the single
// character they encode; any other surrogate unit (a lone one) keeps its
// value as a character of its own; every other unit is copied.
std::wstring Utf16ToWide(const std::u16string& units);
std::wstring Utf16ToWide(const char16_t* units, size_t count);  // null with a count of 0 is empty

// Text to units: a character above U+FFFF becomes its surrogate pair; a
// character holding a surrogate value keeps it as one unit, so a lone
// surrogate read in goes out unchanged; a value beyond U+10FFFF (or a
// negative one) has no UTF-16 form and becomes U+FFFD. A high and a low
// surrogate held as two characters (as a Windows-made string holds them) go
// out as the two units, which read back as one character.
std::u16string WideToUtf16(const std::wstring& text);

// The number of units WideToUtf16 gives for the text: the count a file
// stores before the units.
size_t GetUtf16Length(const std::wstring& text);

// --- Path parts -------------------------------------------------------------

// The folder part: empty when there is no separator; the text before a
// trailing separator (C:\dir\ -> C:\dir); the text before the last separator
// when a '.' follows it (C:\dir\a.txt -> C:\dir); otherwise the whole path,
// since a last part without a '.' counts as a folder (C:\dir\sub).
std::string GetFolderPath(const std::string& path);
std::wstring GetFolderPath(const std::wstring& path);

// The text after the last separator; the whole path without one; empty when
// the path ends with a separator.
std::string GetFileName(const std::string& path);
std::wstring GetFileName(const std::wstring& path);

// The file name cut before its last '.', unchanged without one
// (C:\a\b.tar.gz -> b.tar; C:\a\.profile -> empty).
std::string GetFileTitle(const std::string& path);
std::wstring GetFileTitle(const std::wstring& path);

// The text after the last '.' anywhere in the path, without the '.'; empty
// when there is none. Separators are not looked at, so C:\old.files\readme
// gives "files\readme". Case is kept.
std::string GetFileExtension(const std::string& path);
std::wstring GetFileExtension(const std::wstring& path);

// GetFolderPath(path) + '\' + name (x.bmp and y give \y).
std::string CombinePath(const std::string& path, const std::string& name);
std::wstring CombinePath(const std::wstring& path, const std::wstring& name);

// The text cut at the start of the last occurrence of pattern, with
// replacement appended (everything from the occurrence on is dropped); the
// text unchanged when the pattern does not occur. An empty pattern occurs at
// the end, so the replacement is appended.
std::string ReplaceTail(const std::string& text, const std::string& pattern,
                        const std::string& replacement);
std::wstring ReplaceTail(const std::wstring& text, const std::wstring& pattern,
                         const std::wstring& replacement);

// The folder path with its last folder name replaced by name, ending in '\'
// (C:\a\b\ or C:\a\b with c give C:\a\c\). Backslashes only; empty when the
// folder holds none. A lone "\" with c gives \c\.
std::wstring ReplaceLastFolder(const std::wstring& folder, const std::wstring& name);

// --- Values to text ---------------------------------------------------------
//
// ToString gives 8-bit text, ToWString 16-bit, ToTString the build's type.
// Integers are 32-bit (the system's long): decimal digits, a leading '-' for
// negative values, no grouping, no '+'.
//
// With a width, '0' characters go in front until the text is as long as the
// width; the text is never shortened, and the zeros go in front of a minus
// sign (-5 at width 4 gives 00-5).
//
// A double gives 10 significant digits: with e the decimal exponent of the
// rounded leading digit, e < -1 or e > 9 gives the exponent form with the
// mantissa's trailing zeros dropped but its point kept, then e, a sign and
// three exponent digits (1e20 -> 1.e+020, 0.05 -> 5.e-002); otherwise the
// fixed form with 9 - e decimals, trailing zeros dropped, the point kept
// (100 -> 100., 0.5 -> 0.5, -250 -> -250.). Zero (of either sign) gives 0.;
// infinities give inf and -inf, not-a-number gives nan. A float is widened to
// double first.

std::string ToString(bool value);
std::string ToString(int32_t value);
std::string ToString(uint32_t value);
std::string ToString(int32_t value, uint32_t width);
std::string ToString(double value);
std::string ToString(float value);

std::wstring ToWString(bool value);
std::wstring ToWString(int32_t value);
std::wstring ToWString(uint32_t value);
std::wstring ToWString(int32_t value, uint32_t width);
std::wstring ToWString(double value);
std::wstring ToWString(float value);

std::wstring ToTString(bool value);
std::wstring ToTString(int32_t value);
std::wstring ToTString(uint32_t value);
std::wstring ToTString(int32_t value, uint32_t width);
std::wstring ToTString(double value);
std::wstring ToTString(float value);

// A pointer would silently become "true"; texts are not values.
template <class C>
std::string ToString(const C*) = delete;
template <class C>
std::wstring ToWString(const C*) = delete;

// --- Text to values ---------------------------------------------------------
//
// Leading blanks (space, tab, line feed, vertical tab, form feed, carriage
// return) are skipped; decimal digits with an optional sign (for the real
// types also a decimal point and an exponent) are read as far as they form a
// number; the rest of the text is ignored. No number, or one that does not
// fit the type, gives 0: "word", "12345678901" and (for ToULong) "-1" give 0;
// "0x10" gives 0 (the digit 0, then letters); "  42abc" gives 42. An exponent
// mark not followed by digits ends the number before it ("1.5e" gives 1.5).
// Hexadecimal, infinity and not-a-number texts are not numbers here.

int32_t ToLong(const std::string& text);
int32_t ToLong(const std::wstring& text);
uint32_t ToULong(const std::string& text);
uint32_t ToULong(const std::wstring& text);
float ToFloat(const std::string& text);
float ToFloat(const std::wstring& text);
double ToDouble(const std::string& text);
double ToDouble(const std::wstring& text);

// "true" or "false" in any case (the first 7 characters compared): the truth
// value. Otherwise the text read as a number: 1 gives true, anything else
// (another number, a word, an empty text, "true " with a blank) gives false.
bool ToBool(const std::string& text);
bool ToBool(const std::wstring& text);

}  // namespace ZT
