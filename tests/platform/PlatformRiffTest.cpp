// The RIFF walker over memory: chunks found inside their parent only, pad
// bytes after odd sizes, sizes that reach past the parent or the source.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ZTPlatformRiff.h"

namespace {

using ZT::platform::CMemoryByteSource;
using ZT::platform::CRiffReader;
using ZT::platform::MakeFourCC;
using ZT::platform::RiffChunk;

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Chunk(std::vector<uint8_t>& out, const char* id, uint32_t size, const std::vector<uint8_t>& body)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(id[i]));
    Put32(out, size);
    out.insert(out.end(), body.begin(), body.end());
}

std::vector<uint8_t> Form(uint32_t riffSize, const std::vector<uint8_t>& chunks)
{
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    Put32(out, riffSize);
    out.insert(out.end(), {'T', 'E', 'S', 'T'});
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

constexpr uint32_t kTest = MakeFourCC('T', 'E', 'S', 'T');
constexpr uint32_t kAaaa = MakeFourCC('a', 'a', 'a', 'a');
constexpr uint32_t kBbbb = MakeFourCC('b', 'b', 'b', 'b');

TEST(PlatformRiff, FindsChunksPastOddSizedOnesAndTheirPad)
{
    std::vector<uint8_t> chunks;
    Chunk(chunks, "aaaa", 3, {1, 2, 3, 0});  // odd size, pad byte
    Chunk(chunks, "bbbb", 2, {7, 8});
    const std::vector<uint8_t> file = Form(static_cast<uint32_t>(4 + chunks.size()), chunks);
    CMemoryByteSource source(file.data(), file.size());
    CRiffReader reader(source);
    RiffChunk riff;
    ASSERT_TRUE(reader.DescendRiff(kTest, riff));
    EXPECT_EQ(riff.dataStart, 12u);
    EXPECT_EQ(riff.end, file.size());
    RiffChunk b;
    ASSERT_TRUE(reader.Descend(riff, kBbbb, b));
    EXPECT_EQ(b.size, 2u);
    EXPECT_EQ(b.dataStart, 12u + 12u + 8u);
    uint8_t bytes[3] = {};
    EXPECT_FALSE(reader.Read(b, bytes, 3));  // more than the chunk holds
    CMemoryByteSource again(file.data(), file.size());
    CRiffReader second(again);
    ASSERT_TRUE(second.DescendRiff(kTest, riff));
    RiffChunk a;
    ASSERT_TRUE(second.Descend(riff, kAaaa, a));
    ASSERT_TRUE(second.Read(a, bytes, 2));
    EXPECT_EQ(bytes[1], 2);
    ASSERT_TRUE(second.Ascend(riff, a));
    ASSERT_TRUE(second.Descend(riff, kBbbb, b));
    ASSERT_TRUE(second.Read(b, bytes, 2));
    EXPECT_EQ(bytes[0], 7);
    // Chunks are found only after the current position.
    EXPECT_FALSE(second.Descend(riff, kAaaa, a));
}

TEST(PlatformRiff, SizesPastTheParentOrTheSourceFindNothing)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool riff, found;
    };
    std::vector<uint8_t> big;
    Chunk(big, "bbbb", 0xFFFFFFF0u, {1, 2, 3, 4});
    std::vector<uint8_t> skipBig;
    Chunk(skipBig, "aaaa", 0x7FFFFFFFu, {1, 2, 3, 4});
    std::vector<uint8_t> fits;
    Chunk(fits, "bbbb", 4, {1, 2, 3, 4});
    const Case cases[] = {
        {"chunk past the source", Form(4 + 12, big), true, false},
        {"unknown chunk past the source", Form(4 + 12, skipBig), true, false},
        {"chunk past its parent", Form(4 + 8, fits), true, false},
        {"parent cut at the source's end", Form(0xFFFFFFFFu, fits), true, true},
        {"other form", [&] {
             std::vector<uint8_t> f = Form(4 + 12, fits);
             f[8] = 'X';
             return f;
         }(),
         false, false},
        {"header only", {'R', 'I', 'F', 'F', 4, 0, 0, 0}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMemoryByteSource source(c.file.data(), c.file.size());
        CRiffReader reader(source);
        RiffChunk riff;
        ASSERT_EQ(reader.DescendRiff(kTest, riff), c.riff);
        if (!c.riff) continue;
        EXPECT_LE(riff.end, c.file.size());
        RiffChunk b;
        EXPECT_EQ(reader.Descend(riff, kBbbb, b), c.found);
    }
}

}  // namespace
