// ZT::CPointer<T>: the intrusive smart pointer of scene-graph objects.
//
// T carries its own reference count through AddRef() and Release(); Release
// deletes the object when the count drops to 0. A CPointer owns exactly one
// reference of the object it holds (null allowed). Copies and assignments of
// one CPointer are not synchronised; distinct CPointers naming one object may
// be used on different threads when T's count is atomic.
#pragma once

#include <cstddef>
#include <utility>

namespace ZT {

template <class T>
class CPointer {
public:
    CPointer() noexcept = default;
    CPointer(std::nullptr_t) noexcept {}
    CPointer(T* object) noexcept : m_pObject(object)
    {
        if (m_pObject) m_pObject->AddRef();
    }
    CPointer(const CPointer& other) noexcept : CPointer(other.m_pObject) {}
    CPointer(CPointer&& other) noexcept : m_pObject(std::exchange(other.m_pObject, nullptr)) {}
    template <class U>
    CPointer(const CPointer<U>& other) noexcept : CPointer(other.Get())
    {}

    ~CPointer() { Reset(); }

    // The new object gains its reference first and is stored before the old
    // one is released: a destructor that runs from that release and looks back
    // through this pointer sees the new object, never the dying one.
    CPointer& operator=(T* object) noexcept
    {
        if (object != m_pObject) {
            if (object) object->AddRef();
            T* old = std::exchange(m_pObject, object);
            if (old) old->Release();
        }
        return *this;
    }
    CPointer& operator=(const CPointer& other) noexcept { return *this = other.m_pObject; }
    CPointer& operator=(CPointer&& other) noexcept
    {
        if (this != &other) {
            T* old = std::exchange(m_pObject, std::exchange(other.m_pObject, nullptr));
            if (old) old->Release();
        }
        return *this;
    }
    CPointer& operator=(std::nullptr_t) noexcept
    {
        Reset();
        return *this;
    }

    // Releases the held object (nothing when null) and leaves this null.
    void Reset() noexcept
    {
        T* old = std::exchange(m_pObject, nullptr);
        if (old) old->Release();
    }

    T* Get() const noexcept { return m_pObject; }
    operator T*() const noexcept { return m_pObject; }
    T* operator->() const noexcept { return m_pObject; }
    T& operator*() const noexcept { return *m_pObject; }
    bool IsNull() const noexcept { return m_pObject == nullptr; }
    explicit operator bool() const noexcept { return m_pObject != nullptr; }

    friend bool operator==(const CPointer& a, const CPointer& b) noexcept { return a.m_pObject == b.m_pObject; }
    friend bool operator==(const CPointer& a, const T* b) noexcept { return a.m_pObject == b; }
    friend bool operator==(const CPointer& a, std::nullptr_t) noexcept { return a.m_pObject == nullptr; }

private:
    T* m_pObject = nullptr;
};

}  // namespace ZT
