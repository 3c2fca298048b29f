// ZT::CBuffer<T>: an owning array of trivially copyable elements with its
// count, the form in which whole blocks of data travel between subsystems
// (memory-stream contents, files read into memory, encoded images, geometry
// arrays).
//
// Invariant: GetData() holds exactly GetCount() elements, and the count is 0
// exactly when the data is null. Not thread-safe; one owner at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "ZTResult.h"

namespace ZT {

// Releases an array made with new[] through the address of its pointer and
// leaves the pointer null. Safe on a null pointer.
template <class T>
inline void DeleteArray(T** array) noexcept
{
    if (array) {
        delete[] *array;
        *array = nullptr;
    }
}

template <class T>
class CBuffer {
    static_assert(std::is_trivially_copyable_v<T>, "CBuffer copies its elements as bytes");

public:
    // The largest count a buffer can hold: the count field is a signed 32-bit value.
    static constexpr uint32_t MaxCount = 0x7FFFFFFFu;

    CBuffer() noexcept = default;

    // A deep copy; a source that cannot be copied for lack of memory gives an
    // empty buffer.
    CBuffer(const CBuffer& other) : m_nCount(0), m_pData(nullptr), m_nReserved(0)
    {
        if (other.m_nCount > 0) {
            CreateBuffer(static_cast<uint32_t>(other.m_nCount), other.m_pData);
        }
    }

    CBuffer(CBuffer&& other) noexcept
        : m_nCount(std::exchange(other.m_nCount, 0)), m_pData(std::exchange(other.m_pData, nullptr))
    {
    }

    CBuffer& operator=(const CBuffer& other)
    {
        if (this != &other) {
            if (other.m_nCount > 0) {
                CreateBuffer(static_cast<uint32_t>(other.m_nCount), other.m_pData);
            } else {
                Free();
            }
        }
        return *this;
    }

    CBuffer& operator=(CBuffer&& other) noexcept
    {
        if (this != &other) {
            Free();
            m_nCount = std::exchange(other.m_nCount, 0);
            m_pData = std::exchange(other.m_pData, nullptr);
        }
        return *this;
    }

    virtual ~CBuffer() { delete[] m_pData; }

    // Replaces the contents with `count` elements copied from `source`, or
    // zero bytes when `source` is null. `source` may point into this buffer's
    // own array.
    // Returns ZT_OK; ZT_E_INVALIDARG for a count of 0 or above MaxCount (the
    // old contents are kept); ZT_E_OUTOFMEMORY when the array cannot be made
    // (the buffer is then empty).
    Result CreateBuffer(uint32_t count, const T* source = nullptr)
    {
        if (count == 0 || count > MaxCount) {
            return ZT_E_INVALIDARG;
        }
        T* fresh = new (std::nothrow) T[count];
        if (!fresh) {
            Free();
            return ZT_E_OUTOFMEMORY;
        }
        const size_t bytes = static_cast<size_t>(count) * sizeof(T);
        // The copy is made before the old array goes, so a source inside it stays valid.
        if (source) {
            std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(source), bytes);
        } else {
            std::memset(static_cast<void*>(fresh), 0, bytes);
        }
        delete[] m_pData;
        m_pData = fresh;
        m_nCount = static_cast<int32_t>(count);
        return ZT_OK;
    }

    void Free() noexcept
    {
        delete[] m_pData;
        m_pData = nullptr;
        m_nCount = 0;
    }

    // Empties the buffer and, for a count above 0, gives it `count` zero
    // elements: the way a loader sizes a buffer for an array it is about to
    // read. Unlike CreateBuffer, a count of 0 empties the buffer, so a stored
    // empty array never leaves the previous elements behind.
    // Returns ZT_OK; ZT_E_INVALIDARG for a count above MaxCount (the old
    // contents are kept); ZT_E_OUTOFMEMORY when the array cannot be made (the
    // buffer is then empty).
    Result Reset(uint32_t count = 0) noexcept
    {
        if (count > MaxCount) {
            return ZT_E_INVALIDARG;
        }
        // The old array goes first: a loader's arrays can be large.
        Free();
        return count == 0 ? ZT_OK : CreateBuffer(count);
    }

    // Takes ownership of `array` (made with new[], `count` elements) in place
    // of the old contents. An array of 0 elements is released at once, since
    // an empty buffer holds none.
    // Returns ZT_OK; ZT_E_INVALIDARG, with nothing taken and the buffer
    // unchanged, for a count above MaxCount, a null array with a count above
    // 0, or the buffer's own array.
    Result Adopt(T* array, uint32_t count) noexcept
    {
        if (count > MaxCount || (!array && count > 0) || (array && array == m_pData)) {
            return ZT_E_INVALIDARG;
        }
        Free();
        if (count == 0) {
            delete[] array;
            return ZT_OK;
        }
        m_pData = array;
        m_nCount = static_cast<int32_t>(count);
        return ZT_OK;
    }

    // Hands the array to the caller, who releases it with delete[] (or
    // DeleteArray); `count`, when given, receives its element count. The
    // buffer is left empty. Null (count 0) for an empty buffer.
    [[nodiscard]] T* Release(uint32_t* count = nullptr) noexcept
    {
        if (count) {
            *count = GetCount();
        }
        m_nCount = 0;
        return std::exchange(m_pData, nullptr);
    }

    uint32_t GetCount() const noexcept { return static_cast<uint32_t>(m_nCount); }
    // The true size of the elements in memory (a wchar_t is 4 bytes on Linux).
    size_t GetSizeInBytes() const noexcept { return static_cast<size_t>(m_nCount) * sizeof(T); }
    // The elements, or null for an empty buffer. The caller may read and write
    // them but never free them.
    T* GetData() noexcept { return m_pData; }
    const T* GetData() const noexcept { return m_pData; }

private:
    int32_t m_nCount = 0;
    T* m_pData = nullptr;
    int32_t m_nReserved = 0;  // kept for the record's layout; never read
};

}  // namespace ZT
