// Marks the image operations a host calls through libJTPlayer.so (records,
// conversion, resizing and image files); the rest of the library is built
// with hidden visibility.
#pragma once

#if defined(__GNUC__)
#define ZT_IMAGE_API __attribute__((visibility("default")))
#else
#define ZT_IMAGE_API
#endif
