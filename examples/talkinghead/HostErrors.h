// What the example host reports to its caller: a message and an exit code.
#pragma once

#include <string>

namespace jtphost {

// Exit codes of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;    // a step of the library or of ffmpeg failed
inline constexpr int kExitBadInput = 2;  // an option, picture, WAV or viseme file we refuse

// The outcome of one step: ok, or an exit code with the message to print.
struct Status {
    int code = kExitOk;
    std::string message;

    bool Ok() const { return code == kExitOk; }
    static Status Success() { return {}; }
    static Status BadInput(std::string text) { return {kExitBadInput, std::move(text)}; }
    static Status Failed(std::string text) { return {kExitFailed, std::move(text)}; }
};

// UTF-8 bytes (a path or argument) as a wide string; false for bytes that are
// not UTF-8 (overlong forms, surrogates and values above U+10FFFF included).
bool Utf8ToWide(const std::string& text, std::wstring& out);

}  // namespace jtphost
