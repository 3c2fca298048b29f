// Marks what the sound engine's public headers export from libJTPlayer.so;
// the rest of the library is built with hidden visibility.
#pragma once

#if defined(__GNUC__)
#define ZT_SOUNDER_API __attribute__((visibility("default")))
#else
#define ZT_SOUNDER_API
#endif
