// MagickCore as the image library uses it: set up before the first call
// into it, and ended only by the library's cleanup.
//
// For the image library's own sources, which include MagickCore's headers;
// the library's interface never does.
#pragma once

#include "ZTImageFile.h"

namespace ZT::internal {

// Starts MagickCore when it is not running (without its signal handlers,
// which belong to the host) and keeps it to the calling thread: its OpenMP
// thread limit is set to one, so its resizes and decoders never add threads
// beside the task scheduler's workers, and its resource limits are the
// ones of ZTImageSetMagickLimits. Safe to call from any thread, any number of times;
// after MagickEnd it starts MagickCore again.
// When the host has started MagickCore itself, nothing is changed: the
// host's thread limit and other settings stay as it set them.
void MagickStart() noexcept;

// Ends MagickCore when MagickStart started it; a host's MagickCore is left
// running. The next MagickStart starts it again. Not while another thread
// is inside MagickCore.
void MagickEnd() noexcept;

// The limits ZTImageSetMagickLimits last set (or the first ones).
ZTImageMagickLimits MagickLimits() noexcept;

}  // namespace ZT::internal
