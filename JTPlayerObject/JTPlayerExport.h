// What the shared library exports. The library is built with hidden
// visibility, so only the classes and functions marked here are reachable
// from a host; their layout and members are the library's interface.
#pragma once

#define JTP_EXPORT __attribute__((visibility("default")))
