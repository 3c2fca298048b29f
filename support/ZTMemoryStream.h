// Standard streams over a growable block of memory, for code that reads or
// writes through std::istream / std::ostream but has its data in memory (the
// HDR coder reads its input with line and block reads and writes its output
// through them). They behave like the string streams, except that contents
// enter and leave as a ZT::CBuffer<T> or a pointer with an element count.
//
//   basic_momerybuf<T>       the stream buffer
//   basic_imemorystream<T>   an input stream over one buffer (mode gets in)
//   basic_omemorystream<T>   an output stream over one buffer (mode gets out)
//   basic_memorystream<T>    an input/output stream (mode as given; in|out by default)
//
// All are built for char and wchar_t. Constructors and str(buffer) copy the
// caller's data in; CopyOut copies the contents out.
// Positions are element counts from the block's start. A written block grows
// by half its size, at least 32 elements (32, 64, 96, 144, 216, ...), up to
// 2,147,483,647 elements; a write that would go past that, or that finds no
// memory for a larger block, fails like any failed stream write. The contents
// run from the block's start to the furthest position ever written (the
// high-water mark), so seeking back and writing again never shortens them.
//
// One stream or buffer belongs to one thread at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <istream>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>

#include "ZTBuffer.h"
#include "ZTResult.h"

namespace ZT {

template <class T>
class basic_momerybuf : public std::basic_streambuf<T> {
public:
    using char_type = T;
    using traits_type = std::char_traits<T>;
    using int_type = typename traits_type::int_type;
    using pos_type = typename traits_type::pos_type;
    using off_type = typename traits_type::off_type;

    // The most elements a block can hold.
    static constexpr std::streamsize MaxElements = 0x7FFFFFFF;

    // No block yet. The mode decides what the buffer allows: without out it
    // cannot be written, without in it cannot be read; app makes a write that
    // finds no room continue at the high-water mark; ate starts writing after
    // the initial contents. trunc and binary are not looked at.
    explicit basic_momerybuf(std::ios_base::openmode mode = std::ios_base::in | std::ios_base::out);
    // As above, with a copy of the contents (none when it is empty).
    basic_momerybuf(const CBuffer<T>& contents, std::ios_base::openmode mode);
    // As above over count elements at data. A count above MaxElements, or one
    // for which no memory can be found, leaves the buffer without a block.
    basic_momerybuf(const T* data, size_t count, std::ios_base::openmode mode);
    ~basic_momerybuf() override;

    basic_momerybuf(const basic_momerybuf&) = delete;
    basic_momerybuf& operator=(const basic_momerybuf&) = delete;

    // Copies the contents into out: for a writable buffer from the block's
    // start to the later of the high-water mark and the write position, else
    // the readable elements; a buffer without contents empties out. Returns
    // ZT_OK, or ZT_E_OUTOFMEMORY when out cannot take the copy (out is then
    // empty). The positions do not move.
    Result CopyOut(CBuffer<T>& out) const;
    // Replaces the contents with a copy of contents' elements, keeping the
    // mode; an empty contents buffer leaves the buffer without a block. This
    // is the only str taking a buffer, so str(buffer) loads whether or not
    // the buffer is const; copying out is CopyOut.
    void str(const CBuffer<T>& contents);

protected:
    int_type overflow(int_type c = traits_type::eof()) override;
    int_type pbackfail(int_type c = traits_type::eof()) override;
    int_type underflow() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode which = std::ios_base::in | std::ios_base::out) override;
    pos_type seekpos(pos_type position,
                     std::ios_base::openmode which = std::ios_base::in | std::ios_base::out) override;

    // Lowers the most elements growth may reach (at most MaxElements), so
    // that the cap can be reached with a small block.
    void SetGrowthLimit(std::streamsize limit) { m_nGrowthLimit = std::clamp<std::streamsize>(limit, 0, MaxElements); }

private:
    enum : uint32_t {
        kAllocated = 1,  // the block is the buffer's own
        kConstant = 2,   // the mode lacks out
        kNoRead = 4,     // the mode lacks in
        kAppend = 8,
        kAtEnd = 16,
    };

    static uint32_t StateFromMode(std::ios_base::openmode mode) noexcept;
    void Init(const T* source, size_t count) noexcept;
    void Tidy() noexcept;
    void SetPut(T* begin, T* next, T* end) noexcept;
    void RaiseHighWater() noexcept;
    pos_type Fail() const noexcept { return pos_type(off_type(-1)); }

    // The furthest position written or made readable; null without a block.
    T* m_pHighWater = nullptr;
    uint32_t m_nState = 0;
    // The block's start. A buffer that cannot be read has no get area at all
    // ("no read position" must be gptr == egptr for the standard library's
    // inline reads), so the start is kept here for seeking and copying out.
    T* m_pBlock = nullptr;
    std::streamsize m_nGrowthLimit = MaxElements;
};

template <class T>
class basic_imemorystream : public std::basic_istream<T> {
public:
    explicit basic_imemorystream(std::ios_base::openmode mode = std::ios_base::in)
        : std::basic_istream<T>(nullptr), m_buf(mode | std::ios_base::in)
    {
        this->init(&m_buf);
    }
    explicit basic_imemorystream(const CBuffer<T>& contents, std::ios_base::openmode mode = std::ios_base::in)
        : std::basic_istream<T>(nullptr), m_buf(contents, mode | std::ios_base::in)
    {
        this->init(&m_buf);
    }
    basic_imemorystream(const T* data, size_t count, std::ios_base::openmode mode = std::ios_base::in)
        : std::basic_istream<T>(nullptr), m_buf(data, count, mode | std::ios_base::in)
    {
        this->init(&m_buf);
    }

    basic_momerybuf<T>* rdbuf() const { return const_cast<basic_momerybuf<T>*>(&m_buf); }
    Result CopyOut(CBuffer<T>& out) const { return m_buf.CopyOut(out); }
    void str(const CBuffer<T>& contents) { m_buf.str(contents); }

private:
    basic_momerybuf<T> m_buf;
};

template <class T>
class basic_omemorystream : public std::basic_ostream<T> {
public:
    explicit basic_omemorystream(std::ios_base::openmode mode = std::ios_base::out)
        : std::basic_ostream<T>(nullptr), m_buf(mode | std::ios_base::out)
    {
        this->init(&m_buf);
    }
    explicit basic_omemorystream(const CBuffer<T>& contents, std::ios_base::openmode mode = std::ios_base::out)
        : std::basic_ostream<T>(nullptr), m_buf(contents, mode | std::ios_base::out)
    {
        this->init(&m_buf);
    }
    basic_omemorystream(const T* data, size_t count, std::ios_base::openmode mode = std::ios_base::out)
        : std::basic_ostream<T>(nullptr), m_buf(data, count, mode | std::ios_base::out)
    {
        this->init(&m_buf);
    }

    basic_momerybuf<T>* rdbuf() const { return const_cast<basic_momerybuf<T>*>(&m_buf); }
    Result CopyOut(CBuffer<T>& out) const { return m_buf.CopyOut(out); }
    void str(const CBuffer<T>& contents) { m_buf.str(contents); }

private:
    basic_momerybuf<T> m_buf;
};

template <class T>
class basic_memorystream : public std::basic_iostream<T> {
public:
    explicit basic_memorystream(std::ios_base::openmode mode = std::ios_base::in | std::ios_base::out)
        : std::basic_iostream<T>(nullptr), m_buf(mode)
    {
        this->init(&m_buf);
    }
    explicit basic_memorystream(const CBuffer<T>& contents,
                                std::ios_base::openmode mode = std::ios_base::in | std::ios_base::out)
        : std::basic_iostream<T>(nullptr), m_buf(contents, mode)
    {
        this->init(&m_buf);
    }
    basic_memorystream(const T* data, size_t count,
                       std::ios_base::openmode mode = std::ios_base::in | std::ios_base::out)
        : std::basic_iostream<T>(nullptr), m_buf(data, count, mode)
    {
        this->init(&m_buf);
    }

    basic_momerybuf<T>* rdbuf() const { return const_cast<basic_momerybuf<T>*>(&m_buf); }
    Result CopyOut(CBuffer<T>& out) const { return m_buf.CopyOut(out); }
    void str(const CBuffer<T>& contents) { m_buf.str(contents); }

private:
    basic_momerybuf<T> m_buf;
};

// --- basic_momerybuf ------------------------------------------------------

template <class T>
uint32_t basic_momerybuf<T>::StateFromMode(std::ios_base::openmode mode) noexcept
{
    uint32_t state = 0;
    if (!(mode & std::ios_base::out)) state |= kConstant;
    if (!(mode & std::ios_base::in)) state |= kNoRead;
    if (mode & std::ios_base::app) state |= kAppend;
    if (mode & std::ios_base::ate) state |= kAtEnd;
    return state;
}

template <class T>
basic_momerybuf<T>::basic_momerybuf(std::ios_base::openmode mode) : m_nState(StateFromMode(mode))
{
}

template <class T>
basic_momerybuf<T>::basic_momerybuf(const CBuffer<T>& contents, std::ios_base::openmode mode)
    : m_nState(StateFromMode(mode))
{
    Init(contents.GetData(), contents.GetCount());
}

template <class T>
basic_momerybuf<T>::basic_momerybuf(const T* data, size_t count, std::ios_base::openmode mode)
    : m_nState(StateFromMode(mode))
{
    Init(data, count);
}

template <class T>
basic_momerybuf<T>::~basic_momerybuf()
{
    Tidy();
}

template <class T>
void basic_momerybuf<T>::SetPut(T* begin, T* next, T* end) noexcept
{
    this->setp(begin, end);
    // Offsets stay below 2^31 (the block's cap), so one step of pbump suffices.
    this->pbump(static_cast<int>(next - begin));
}

template <class T>
void basic_momerybuf<T>::RaiseHighWater() noexcept
{
    if (this->pptr() && this->pptr() > m_pHighWater) m_pHighWater = this->pptr();
}

template <class T>
void basic_momerybuf<T>::Init(const T* source, size_t count) noexcept
{
    m_pHighWater = nullptr;
    if (count == 0 || !source || count > static_cast<size_t>(MaxElements)) return;
    if ((m_nState & kConstant) && (m_nState & kNoRead)) return;
    T* block = new (std::nothrow) T[count];
    if (!block) return;
    traits_type::copy(block, source, count);
    m_pBlock = block;
    m_pHighWater = block + count;
    if (!(m_nState & kNoRead)) this->setg(block, block, block + count);
    if (!(m_nState & kConstant)) SetPut(block, (m_nState & kAtEnd) ? block + count : block, block + count);
    m_nState |= kAllocated;
}

template <class T>
void basic_momerybuf<T>::Tidy() noexcept
{
    if (m_nState & kAllocated) delete[] m_pBlock;
    this->setg(nullptr, nullptr, nullptr);
    this->setp(nullptr, nullptr);
    m_nState &= ~static_cast<uint32_t>(kAllocated);
    m_pHighWater = nullptr;
    m_pBlock = nullptr;
}

template <class T>
typename basic_momerybuf<T>::int_type basic_momerybuf<T>::overflow(int_type c)
{
    if ((m_nState & kAppend) && this->pptr() && this->pptr() < m_pHighWater) {
        SetPut(this->pbase(), m_pHighWater, this->epptr());
    }
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (this->pptr() && this->pptr() < this->epptr()) {
        *this->pptr() = traits_type::to_char_type(c);
        this->pbump(1);
        return c;
    }
    if (m_nState & kConstant) return traits_type::eof();

    const std::streamsize oldSize = this->pptr() ? this->epptr() - m_pBlock : 0;
    std::streamsize increment = std::max<std::streamsize>(oldSize / 2, 32);
    while (increment > 0 && oldSize + increment > m_nGrowthLimit) increment /= 2;
    // At the cap no larger block exists; storing anyway would write past the
    // end of the present one.
    if (increment == 0) return traits_type::eof();
    const std::streamsize newSize = oldSize + increment;
    T* block = new (std::nothrow) T[static_cast<size_t>(newSize)];
    if (!block) return traits_type::eof();

    if (oldSize == 0) {
        if (m_nState & kAllocated) delete[] m_pBlock;
        m_pBlock = block;
        m_pHighWater = block;
        SetPut(block, block, block + newSize);
        if (m_nState & kNoRead) {
            this->setg(nullptr, nullptr, nullptr);
        } else {
            this->setg(block, block, block + 1);
        }
    } else {
        traits_type::copy(block, m_pBlock, static_cast<size_t>(oldSize));
        const ptrdiff_t highOffset = m_pHighWater - m_pBlock;
        const ptrdiff_t putOffset = this->pptr() - m_pBlock;
        const ptrdiff_t getOffset = this->gptr() ? this->gptr() - m_pBlock : 0;
        if (m_nState & kAllocated) delete[] m_pBlock;
        m_pBlock = block;
        m_pHighWater = block + highOffset;
        SetPut(block, block + putOffset, block + newSize);
        if (m_nState & kNoRead) {
            this->setg(nullptr, nullptr, nullptr);
        } else {
            this->setg(block, block + getOffset, block + putOffset + 1);
        }
    }
    m_nState |= kAllocated;
    *this->pptr() = traits_type::to_char_type(c);
    this->pbump(1);
    return c;
}

template <class T>
typename basic_momerybuf<T>::int_type basic_momerybuf<T>::underflow()
{
    T* const next = this->gptr();
    if (!next) return traits_type::eof();
    if (next < this->egptr()) return traits_type::to_int_type(*next);
    if ((m_nState & kNoRead) || !this->pptr() || (this->pptr() <= next && m_pHighWater <= next)) {
        return traits_type::eof();
    }
    // Whatever has been written since becomes readable.
    RaiseHighWater();
    this->setg(this->eback(), next, m_pHighWater);
    return traits_type::to_int_type(*next);
}

template <class T>
typename basic_momerybuf<T>::int_type basic_momerybuf<T>::pbackfail(int_type c)
{
    T* const next = this->gptr();
    const bool isEof = traits_type::eq_int_type(c, traits_type::eof());
    if (!next || next == this->eback()) return traits_type::eof();
    if (!isEof && !traits_type::eq(traits_type::to_char_type(c), next[-1]) && (m_nState & kConstant)) {
        return traits_type::eof();
    }
    this->gbump(-1);
    if (isEof) return traits_type::not_eof(c);
    *this->gptr() = traits_type::to_char_type(c);
    return c;
}

template <class T>
typename basic_momerybuf<T>::pos_type basic_momerybuf<T>::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                                   std::ios_base::openmode which)
{
    RaiseHighWater();
    // Offsets this far out can never be valid; refusing them first keeps the
    // additions below from overflowing.
    constexpr off_type kFar = off_type(1) << 40;
    if (offset < -kFar || offset > kFar) return Fail();

    T* const next = this->gptr();
    if ((which & std::ios_base::in) && next) {
        const off_type high = m_pHighWater - m_pBlock;
        if (direction == std::ios_base::end) {
            offset += high;
        } else if (direction == std::ios_base::cur) {
            if (which & std::ios_base::out) return Fail();
            offset += next - m_pBlock;
        } else if (direction != std::ios_base::beg) {
            return Fail();
        }
        if (offset < 0 || offset > high) return Fail();
        T* const target = m_pBlock + offset;
        // A read position past what was made readable takes the readable end
        // along (everything below the high-water mark is contents).
        this->setg(this->eback(), target, target > this->egptr() ? m_pHighWater : this->egptr());
        if ((which & std::ios_base::out) && this->pptr()) SetPut(this->pbase(), target, this->epptr());
        return pos_type(offset);
    }
    if ((which & std::ios_base::out) && this->pptr()) {
        const off_type high = m_pHighWater - m_pBlock;
        if (direction == std::ios_base::end) {
            offset += high;
        } else if (direction == std::ios_base::cur) {
            offset += this->pptr() - m_pBlock;
        } else if (direction != std::ios_base::beg) {
            return Fail();
        }
        if (offset < 0 || offset > high) return Fail();
        SetPut(this->pbase(), m_pBlock + offset, this->epptr());
        return pos_type(offset);
    }
    return Fail();
}

template <class T>
typename basic_momerybuf<T>::pos_type basic_momerybuf<T>::seekpos(pos_type position, std::ios_base::openmode which)
{
    RaiseHighWater();
    if (position == Fail()) return Fail();
    return seekoff(off_type(position), std::ios_base::beg, which);
}

template <class T>
Result basic_momerybuf<T>::CopyOut(CBuffer<T>& out) const
{
    const T* from = nullptr;
    ptrdiff_t count = 0;
    if (!(m_nState & kConstant) && this->pptr()) {
        from = this->pbase();
        count = std::max(m_pHighWater, this->pptr()) - from;
    } else if (!(m_nState & kNoRead) && this->gptr()) {
        from = this->eback();
        count = this->egptr() - from;
    }
    // A count of 0 would leave out's old contents in place.
    if (count <= 0) {
        out.Free();
        return ZT_OK;
    }
    return out.CreateBuffer(static_cast<uint32_t>(count), from);
}

template <class T>
void basic_momerybuf<T>::str(const CBuffer<T>& contents)
{
    Tidy();
    Init(contents.GetData(), contents.GetCount());
}

extern template class basic_momerybuf<char>;
extern template class basic_momerybuf<wchar_t>;
extern template class basic_imemorystream<char>;
extern template class basic_imemorystream<wchar_t>;
extern template class basic_omemorystream<char>;
extern template class basic_omemorystream<wchar_t>;
extern template class basic_memorystream<char>;
extern template class basic_memorystream<wchar_t>;

}  // namespace ZT
