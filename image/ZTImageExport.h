// Marks the image library's public calls that libJTPlayer.so exports to
// hosts; the rest of the library is built with hidden visibility.
#pragma once

#if defined(__GNUC__)
#define ZT_IMAGE_API __attribute__((visibility("default")))
#else
#define ZT_IMAGE_API
#endif
