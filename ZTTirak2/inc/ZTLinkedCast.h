// The typed view of an object a link phase found, for the stored references
// that only take objects of one class. A load meets the same few classes
// over and over, so the answer of the last full cast on this thread is kept
// per target class, by the object's dynamic type and the place of the CBase
// it was reached through inside the whole object: the same pair always
// casts to the same offset, or never.
#pragma once

#include <cstddef>
#include <typeinfo>

#include "ZTBase.h"

namespace ZT {

template <class T>
T* LinkedCast(CBase* object) noexcept
{
    if (!object) return nullptr;
    struct CMemo {
        const std::type_info* type = nullptr;
        std::ptrdiff_t inWhole = 0;
        bool isKind = false;
        std::ptrdiff_t toTarget = 0;
    };
    thread_local CMemo memo;
    const std::type_info* type = &typeid(*object);
    const std::ptrdiff_t inWhole = reinterpret_cast<const char*>(object)
                                   - static_cast<const char*>(dynamic_cast<const void*>(object));
    if (type != memo.type || inWhole != memo.inWhole) {
        T* found = dynamic_cast<T*>(object);
        memo.type = type;
        memo.inWhole = inWhole;
        memo.isKind = found != nullptr;
        memo.toTarget = found ? reinterpret_cast<char*>(found) - reinterpret_cast<char*>(object) : 0;
    }
    return memo.isKind ? reinterpret_cast<T*>(reinterpret_cast<char*>(object) + memo.toTarget) : nullptr;
}

}  // namespace ZT
