// The block pool as hosts see it: a vtable pointer, then count, size,
// storage and flags; hosts may build it themselves or derive from it, so its
// size is part of the interface (20 bytes in a 32-bit build).
#include "MemBuffer.h"

#if defined(__i386__)
static_assert(sizeof(CMemBuffer) == 20);
#else
static_assert(sizeof(CMemBuffer) == 32);
#endif
static_assert(sizeof(int) == 4);
