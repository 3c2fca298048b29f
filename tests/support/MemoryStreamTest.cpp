#include <gtest/gtest.h>

#include <concepts>
#include <cstring>
#include <type_traits>
#include <istream>
#include <ostream>
#include <string>

#include "ZTMemoryStream.h"

namespace {

using std::ios_base;

template <class C>
std::basic_string<C> Text(const std::string& ascii)
{
    return std::basic_string<C>(ascii.begin(), ascii.end());
}

template <class C>
std::basic_string<C> Contents(const ZT::CBuffer<C>& buffer)
{
    return buffer.GetData() ? std::basic_string<C>(buffer.GetData(), buffer.GetCount()) : std::basic_string<C>();
}

template <class C>
ZT::CBuffer<C> BufferOf(const std::string& ascii)
{
    const std::basic_string<C> text = Text<C>(ascii);
    ZT::CBuffer<C> buffer;
    if (!text.empty()) buffer.CreateBuffer(static_cast<uint32_t>(text.size()), text.data());
    return buffer;
}

// A buffer that shows the size of its block and can lower its growth cap.
template <class C>
class ProbeBuf : public ZT::basic_momerybuf<C> {
public:
    using ZT::basic_momerybuf<C>::basic_momerybuf;
    std::ptrdiff_t Capacity() const { return this->epptr() - this->pbase(); }
    void LimitGrowth(std::streamsize limit) { this->SetGrowthLimit(limit); }
};

template <class C>
class MemoryStream : public ::testing::Test {};
using CharTypes = ::testing::Types<char, wchar_t>;
TYPED_TEST_SUITE(MemoryStream, CharTypes);

TYPED_TEST(MemoryStream, WrittenBlockGrowsByHalfAtLeast32)
{
    using C = TypeParam;
    const struct {
        size_t written;
        std::ptrdiff_t capacity;
    } cases[] = {{1, 32}, {3, 32}, {32, 32}, {33, 64}, {64, 64}, {65, 96}, {97, 144}, {145, 216}, {217, 324}};
    for (const auto& c : cases) {
        ProbeBuf<C> buf(ios_base::out);
        std::basic_ostream<C> out(&buf);
        std::basic_string<C> text;
        for (size_t i = 0; i < c.written; ++i) text += static_cast<C>('a' + i % 26);
        out << text;
        ASSERT_TRUE(out.good()) << c.written;
        EXPECT_EQ(buf.Capacity(), c.capacity) << c.written;
        ZT::CBuffer<C> copy;
        ASSERT_EQ(buf.CopyOut(copy), ZT::ZT_OK);
        EXPECT_EQ(Contents(copy), text) << c.written;
    }
}

TYPED_TEST(MemoryStream, OutputWithNothingWrittenCopiesOutEmpty)
{
    using C = TypeParam;
    ZT::basic_omemorystream<C> out;
    ZT::CBuffer<C> copy = BufferOf<C>("stale");
    EXPECT_EQ(out.CopyOut(copy), ZT::ZT_OK);
    EXPECT_EQ(copy.GetCount(), 0u);
    EXPECT_EQ(copy.GetData(), nullptr);
    EXPECT_EQ(out.tellp(), -1);  // no block, so no write position
}

TYPED_TEST(MemoryStream, InputReadsItsCopyOnceAndRefusesWrites)
{
    using C = TypeParam;
    std::basic_string<C> source = Text<C>("hello");
    ZT::basic_imemorystream<C> in(source.data(), source.size());
    source[0] = C('j');  // the stream holds its own copy
    C got[8] = {};
    in.read(got, 8);
    EXPECT_EQ(in.gcount(), 5);
    EXPECT_EQ(std::basic_string<C>(got, 5), Text<C>("hello"));
    EXPECT_TRUE(in.eof());
    ZT::CBuffer<C> copy;
    in.CopyOut(copy);
    EXPECT_EQ(Contents(copy), Text<C>("hello"));
    EXPECT_TRUE(std::char_traits<C>::eq_int_type(in.rdbuf()->sputc(C('x')), std::char_traits<C>::eof()));
    in.CopyOut(copy);
    EXPECT_EQ(Contents(copy), Text<C>("hello"));
}

TYPED_TEST(MemoryStream, UnreadableStreamFailsReadsWithoutTouchingTheBlock)
{
    // A buffer that may not be read has no get area at all; the standard
    // library's inline reads compare and dereference its pointers directly.
    using C = TypeParam;
    ZT::basic_memorystream<C> out(ios_base::out);
    EXPECT_TRUE(std::char_traits<C>::eq_int_type(out.get(), std::char_traits<C>::eof()));
    out.clear();
    out << Text<C>("abc");
    ASSERT_TRUE(out.good());
    EXPECT_TRUE(std::char_traits<C>::eq_int_type(out.rdbuf()->sgetc(), std::char_traits<C>::eof()));
    EXPECT_TRUE(std::char_traits<C>::eq_int_type(out.rdbuf()->sungetc(), std::char_traits<C>::eof()));
    EXPECT_TRUE(std::char_traits<C>::eq_int_type(out.get(), std::char_traits<C>::eof()));
    out.clear();
    out.unget();
    EXPECT_TRUE(out.fail());
    out.clear();
    std::basic_string<C> line;
    EXPECT_FALSE(std::getline(out, line));
    ZT::CBuffer<C> copy;
    out.CopyOut(copy);
    EXPECT_EQ(Contents(copy), Text<C>("abc"));
}

TYPED_TEST(MemoryStream, RewritingAfterSeekBackNeverShortens)
{
    using C = TypeParam;
    // Append moves the write position only when a write finds no room, so a
    // seek back followed by a short write lands at the seek in both modes.
    for (const ios_base::openmode mode : {ios_base::out, ios_base::out | ios_base::app}) {
        ZT::basic_omemorystream<C> out(mode);
        out << Text<C>("0123456789");
        out.seekp(0);
        out << Text<C>("ab");
        EXPECT_EQ(out.tellp(), 2);
        ZT::CBuffer<C> copy;
        out.CopyOut(copy);
        EXPECT_EQ(Contents(copy), Text<C>("ab23456789")) << "mode " << mode;
    }
}

TYPED_TEST(MemoryStream, InitialContentsAndWhereWritingStarts)
{
    using C = TypeParam;
    const struct {
        ios_base::openmode mode;
        const char* expected;
    } cases[] = {
        {ios_base::out, "XYc"},
        {ios_base::out | ios_base::app, "XYc"},  // the block has room, so no move to the end
        {ios_base::out | ios_base::ate, "abcXY"},
    };
    for (const auto& c : cases) {
        ZT::basic_omemorystream<C> out(BufferOf<C>("abc"), c.mode);
        out << Text<C>("XY");
        ZT::CBuffer<C> copy;
        out.CopyOut(copy);
        EXPECT_EQ(Contents(copy), Text<C>(c.expected)) << "mode " << c.mode;
    }
}

TYPED_TEST(MemoryStream, ReadBackWhatWasWrittenWithoutSeeking)
{
    using C = TypeParam;
    ZT::basic_memorystream<C> io;
    io << Text<C>("hello");
    std::basic_string<C> word;
    io >> word;
    EXPECT_EQ(word, Text<C>("hello"));
    EXPECT_TRUE(io.eof());
    io.clear();
    io << Text<C>(" world and more than thirty-two elements");  // grows the block while a read is under way
    std::basic_string<C> rest;
    std::getline(io, rest);
    EXPECT_EQ(rest, Text<C>(" world and more than thirty-two elements"));
    ZT::CBuffer<C> copy;
    io.CopyOut(copy);
    EXPECT_EQ(Contents(copy), Text<C>("hello world and more than thirty-two elements"));
}

TYPED_TEST(MemoryStream, Seeks)
{
    using C = TypeParam;
    using Traits = std::char_traits<C>;
    using Off = typename Traits::off_type;
    using Pos = typename Traits::pos_type;
    const Pos invalid = Pos(Off(-1));
    const std::basic_string<C> digits = Text<C>("0123456789");
    ZT::basic_memorystream<C> io(digits.data(), digits.size());
    auto* buf = io.rdbuf();

    EXPECT_EQ(buf->pubseekoff(3, ios_base::beg, ios_base::in | ios_base::out), Pos(3));
    EXPECT_EQ(buf->pubseekoff(0, ios_base::cur, ios_base::in), Pos(3));
    EXPECT_EQ(buf->pubseekoff(0, ios_base::cur, ios_base::out), Pos(3));

    // Relative to "the current position" of both is ambiguous; out of range moves nothing.
    const struct {
        const char* name;
        Off offset;
        ios_base::seekdir direction;
        ios_base::openmode which;
    } refused[] = {
        {"cur with in|out", 0, ios_base::cur, ios_base::in | ios_base::out},
        {"past the end", 11, ios_base::beg, ios_base::in},
        {"past the end from end", 1, ios_base::end, ios_base::in | ios_base::out},
        {"before the start", -4, ios_base::cur, ios_base::in},
        {"out before the start", -1, ios_base::beg, ios_base::out},
        {"far beyond", Off(1) << 62, ios_base::cur, ios_base::out},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(buf->pubseekoff(c.offset, c.direction, c.which), invalid) << c.name;
        EXPECT_EQ(buf->pubseekoff(0, ios_base::cur, ios_base::in), Pos(3)) << c.name;
        EXPECT_EQ(buf->pubseekoff(0, ios_base::cur, ios_base::out), Pos(3)) << c.name;
    }
    EXPECT_EQ(buf->pubseekpos(invalid, ios_base::in), invalid);

    EXPECT_EQ(buf->pubseekoff(-2, ios_base::end, ios_base::in), Pos(8));
    EXPECT_EQ(io.get(), Traits::to_int_type(C('8')));
    EXPECT_EQ(buf->pubseekpos(10, ios_base::out), Pos(10));
    io << C('A');  // the block was full: it grows, and the read can continue into it
    EXPECT_EQ(io.get(), Traits::to_int_type(C('9')));
    EXPECT_EQ(io.get(), Traits::to_int_type(C('A')));
    EXPECT_EQ(buf->pubseekoff(0, ios_base::end, ios_base::in), Pos(11));

    // A read position may move anywhere in what has been written so far.
    ZT::basic_memorystream<C> fresh;
    fresh << Text<C>("abcdef");
    EXPECT_EQ(fresh.rdbuf()->pubseekpos(5, ios_base::in), Pos(5));
    EXPECT_EQ(fresh.get(), Traits::to_int_type(C('f')));
}

TYPED_TEST(MemoryStream, PutBack)
{
    using C = TypeParam;
    using Traits = std::char_traits<C>;
    const std::basic_string<C> ab = Text<C>("ab");
    {
        ZT::basic_imemorystream<C> in(ab.data(), ab.size());
        EXPECT_TRUE(in.unget().fail());  // nothing read yet
        in.clear();
        EXPECT_EQ(in.get(), Traits::to_int_type(C('a')));
        EXPECT_FALSE(in.putback(C('a')).fail());
        EXPECT_EQ(in.get(), Traits::to_int_type(C('a')));
        EXPECT_TRUE(in.putback(C('x')).fail());  // an input-only block is not changed
        ZT::CBuffer<C> copy;
        in.CopyOut(copy);
        EXPECT_EQ(Contents(copy), ab);
    }
    {
        ZT::basic_memorystream<C> io(ab.data(), ab.size());
        EXPECT_EQ(io.get(), Traits::to_int_type(C('a')));
        EXPECT_FALSE(io.putback(C('x')).fail());
        EXPECT_EQ(io.get(), Traits::to_int_type(C('x')));
        ZT::CBuffer<C> copy;
        io.CopyOut(copy);
        EXPECT_EQ(Contents(copy), Text<C>("xb"));
    }
}

TYPED_TEST(MemoryStream, ReplacingContents)
{
    using C = TypeParam;
    ZT::basic_memorystream<C> io;
    io << Text<C>("a longer text than what replaces it");
    io.str(BufferOf<C>("xyz"));
    ZT::CBuffer<C> copy;
    io.CopyOut(copy);
    EXPECT_EQ(copy.GetCount(), 3u);
    EXPECT_EQ(Contents(copy), Text<C>("xyz"));
    std::basic_string<C> word;
    io >> word;
    EXPECT_EQ(word, Text<C>("xyz"));

    io.str(ZT::CBuffer<C>());  // empty: no block at all
    io.CopyOut(copy);
    EXPECT_EQ(copy.GetCount(), 0u);
}

// str(buffer) loads, whether or not the caller's buffer is const, on the
// buffer and on each stream class; nothing else spells it.
template <class S, class C>
constexpr bool kStrLoads = requires(S& s, ZT::CBuffer<C>& mutableBuffer, const ZT::CBuffer<C>& constBuffer) {
    { s.str(mutableBuffer) } -> std::same_as<void>;
    { s.str(constBuffer) } -> std::same_as<void>;
};
// A const stream cannot be loaded, and str never copies out.
template <class S, class C>
constexpr bool kConstStrRefused = !requires(const S& s, ZT::CBuffer<C>& buffer) { s.str(buffer); };

TYPED_TEST(MemoryStream, StrLoadsAMutableBufferIntoAnEmptyStream)
{
    using C = TypeParam;
    static_assert(kStrLoads<ZT::basic_momerybuf<C>, C> && kConstStrRefused<ZT::basic_momerybuf<C>, C>);
    static_assert(kStrLoads<ZT::basic_imemorystream<C>, C> && kConstStrRefused<ZT::basic_imemorystream<C>, C>);
    static_assert(kStrLoads<ZT::basic_omemorystream<C>, C> && kConstStrRefused<ZT::basic_omemorystream<C>, C>);
    static_assert(kStrLoads<ZT::basic_memorystream<C>, C> && kConstStrRefused<ZT::basic_memorystream<C>, C>);

    // The caller's buffer is not const: it must still be read, not emptied.
    auto check = [](auto& stream, const char* name) {
        ZT::CBuffer<C> three = BufferOf<C>("pqr");
        stream.str(three);
        EXPECT_EQ(Contents(three), Text<C>("pqr")) << name << ": the caller's buffer is kept";
        ZT::CBuffer<C> copy;
        ASSERT_EQ(stream.CopyOut(copy), ZT::ZT_OK) << name;
        EXPECT_EQ(copy.GetCount(), 3u) << name;
        EXPECT_EQ(Contents(copy), Text<C>("pqr")) << name;
    };
    ZT::basic_momerybuf<C> buf(ios_base::in | ios_base::out);
    check(buf, "buffer");
    ZT::basic_imemorystream<C> in;
    check(in, "input stream");
    ZT::basic_omemorystream<C> out;
    check(out, "output stream");
    ZT::basic_memorystream<C> io;
    check(io, "input/output stream");

    // What was loaded reads back through the stream.
    std::basic_string<C> word;
    in >> word;
    EXPECT_EQ(word, Text<C>("pqr"));
    io >> word;
    EXPECT_EQ(word, Text<C>("pqr"));
}

TYPED_TEST(MemoryStream, GrowthStopsAtTheCapInsteadOfWritingPastTheBlock)
{
    using C = TypeParam;
    ProbeBuf<C> buf(ios_base::out);
    buf.LimitGrowth(40);  // 32, then 40 (the increment halved to fit), then no room to grow
    std::basic_ostream<C> out(&buf);
    out << std::basic_string<C>(40, C('w'));
    ASSERT_TRUE(out.good());
    EXPECT_EQ(buf.Capacity(), 40);
    out << C('!');
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(buf.Capacity(), 40);
    ZT::CBuffer<C> copy;
    buf.CopyOut(copy);
    EXPECT_EQ(Contents(copy), std::basic_string<C>(40, C('w')));
}

// The HDR reader's way: a header of text lines, then a block of binary data.
TEST(MemoryStreamHdr, LineReadsThenBlockRead)
{
    std::string image = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 3\n";
    const unsigned char pixels[] = {2, 2, 0, 3, 0x80, 0x0A, 0x00, 0xFF, 0x0A, 0x0D, 0x81, 0x7E};
    image.append(reinterpret_cast<const char*>(pixels), sizeof pixels);
    ZT::basic_imemorystream<char> in(image.data(), image.size());
    std::istream& stream = in;  // handed on as a plain standard stream

    std::string line;
    ASSERT_TRUE(std::getline(stream, line));
    EXPECT_EQ(line, "#?RADIANCE");
    ASSERT_TRUE(std::getline(stream, line));
    EXPECT_EQ(line, "FORMAT=32-bit_rle_rgbe");
    ASSERT_TRUE(std::getline(stream, line));
    EXPECT_EQ(line, "");
    int height = 0, width = 0;
    char ySign = 0, yAxis = 0, xSign = 0, xAxis = 0;
    stream >> ySign >> yAxis >> height >> xSign >> xAxis >> width;
    EXPECT_EQ(height, 2);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(stream.get(), '\n');

    unsigned char block[sizeof pixels + 4] = {};
    stream.read(reinterpret_cast<char*>(block), sizeof block);
    EXPECT_EQ(stream.gcount(), static_cast<std::streamsize>(sizeof pixels));
    EXPECT_EQ(std::memcmp(block, pixels, sizeof pixels), 0);
    EXPECT_TRUE(stream.eof());
}

// The HDR writer's way: a default-made output stream, copied out at the end.
TEST(MemoryStreamHdr, WriterOutputCopiedOut)
{
    ZT::basic_omemorystream<char> out;
    std::ostream& stream = out;
    stream << "#?RADIANCE\n" << "FORMAT=32-bit_rle_rgbe\n\n" << "-Y " << 480 << " +X " << 640 << "\n";
    std::string binary(5000, '\0');
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7);
    stream.write(binary.data(), static_cast<std::streamsize>(binary.size()));
    ASSERT_TRUE(stream.good());
    ZT::CBuffer<char> bytes;
    ASSERT_EQ(out.rdbuf()->CopyOut(bytes), ZT::ZT_OK);
    const std::string expected = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 480 +X 640\n" + binary;
    EXPECT_EQ(Contents(bytes), expected);
}

}  // namespace
