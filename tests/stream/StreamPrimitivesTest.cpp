/*
 * Checks how single values, texts, references and version records pass through a stream, using a
 * byte stream in memory as both sink and source. Written bytes are compared with layouts worked
 * out by hand, and hand-made bytes are read back under a chosen stream version. References come in
 * as ids that queue on a load context, in reading order, until they are taken one by one. The
 * later tests feed in hostile counts, short frames and cut data, and expect a failure code. The
 * last ones cover the table of loaded objects and the context's hold on its object.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CountingAllocator.h"
#include "MemoryByteStream.h"
#include "ZTMatrix3.h"
#include "ZTNode.h"
#include "ZTStream.h"
#include "ZTVector3.h"

using namespace ZT;
using streamtest::CMemoryByteStream;
using streamtest::kShortRead;
using streamtest::PutI32;
using streamtest::PutU64;
using Bytes = std::vector<uint8_t>;

namespace {

// The bytes one write primitive produces.
template <class Fn>
Bytes Written(Fn write)
{
    // Each call gets a fresh sink, so the result holds the bytes of this one write. The sink is
    // declared before the stream and so is destroyed after it.
    CMemoryByteStream sink;
    CStream stream;
    stream.SetByteStream(&sink);
    // EXPECT is needed here because a failing ASSERT returns without a value, which a function
    // returning bytes can't do.
    EXPECT_EQ(write(stream), ZT_OK);
    return sink.Bytes();
}

// The maker is a plain function pointer, so a row can use only a lambda without captures. It runs
// when the test calls it, not while the table is being set up.
struct Golden {
    const char* what;
    Bytes (*make)();
    Bytes expected;
};

// Expected bytes worked out by hand from the little-endian layouts.
const Golden kGolden[] = {
    {"int32 -2",
     [] { return Written([](CStream& s) { return StreamWrite(s, int32_t(-2)); }); },
     {0xFE, 0xFF, 0xFF, 0xFF}},
    {"uint32",
     [] { return Written([](CStream& s) { return StreamWrite(s, uint32_t(0x11223344)); }); },
     {0x44, 0x33, 0x22, 0x11}},
    {"uint64 id",
     [] { return Written([](CStream& s) { return StreamWrite(s, uint64_t(0x0102030405060708ull)); }); },
     {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
    {"float 1.0", [] { return Written([](CStream& s) { return StreamWrite(s, 1.0f); }); }, {0x00, 0x00, 0x80, 0x3F}},
    {"flag true", [] { return Written([](CStream& s) { return StreamWrite(s, true); }); }, {0x01}},
    {"flag false", [] { return Written([](CStream& s) { return StreamWrite(s, false); }); }, {0x00}},
    {"narrow empty", [] { return Written([](CStream& s) { return StreamWrite(s, std::string()); }); }, {0, 0, 0, 0}},
    {"narrow abc",
     [] { return Written([](CStream& s) { return StreamWrite(s, "abc"); }); },
     {3, 0, 0, 0, 'a', 'b', 'c'}},
    {"narrow null pointer",
     [] { return Written([](CStream& s) { return StreamWrite(s, (const char*)nullptr); }); },
     {0, 0, 0, 0}},
    {"wide empty", [] { return Written([](CStream& s) { return StreamWrite(s, std::wstring()); }); }, {0, 0, 0, 0}},
    // U+1F600 is the pair D83D DE00: two units, four bytes.
    {"wide with a pair",
     [] { return Written([](CStream& s) { return StreamWrite(s, std::wstring(L"a\U0001F600")); }); },
     {3, 0, 0, 0, 'a', 0, 0x3D, 0xD8, 0x00, 0xDE}},
    {"null reference",
     [] { return Written([](CStream& s) { return StreamWrite(s, (const CBase*)nullptr); }); },
     {0, 0, 0, 0, 0, 0, 0, 0}},
    {"version of CNode",
     [] { return Written([](CStream& s) { return StreamWriteVersion(s, &g_CNodeRtti); }); },
     {2, 0, 0, 0, 2, 0, 0, 0}},
    {"vector3",
     [] { return Written([](CStream& s) { return StreamWrite(s, CVector3<float>(1.0f, 2.0f, -2.0f)); }); },
     {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0, 0xC0}},
};

TEST(StreamPrimitives, WritesTheGoldenBytes)
{
    for (const Golden& g : kGolden) {
        // EXPECT lets the remaining rows run after a mismatch, and the streamed name tells which
        // row it was.
        EXPECT_EQ(g.make(), g.expected) << g.what;
    }
}

TEST(StreamPrimitives, AReferenceIsTheObjectsId)
{
    CPointer<CNode> node(new CNode);
    Bytes expected;
    // The id is known only at run time, so this case can't be a row of the golden table. The
    // expected eight bytes are built from the node itself.
    PutU64(expected, node->GetObjectID());
    EXPECT_EQ(Written([&](CStream& s) { return StreamWrite(s, node); }), expected);
}

TEST(StreamPrimitives, SizesMatchTheBytesWritten)
{
    // The text is four UTF-16 units, as the middle character takes two. With the four-byte length
    // that makes 4 + 2 * 4 = 12 bytes, however wide wchar_t is.
    const std::wstring wide = L"x\U0001F600\u00E9";
    EXPECT_EQ(StreamSize(wide), Written([&](CStream& s) { return StreamWrite(s, wide); }).size());
    EXPECT_EQ(StreamSize(wide), 4u + 2 * 4);
    EXPECT_EQ(StreamSize(std::string("abc")), 7u);
    // A list of references is a four-byte count and eight bytes for each id: 4 + 3 * 8 = 28.
    EXPECT_EQ(StreamSizeOfReferences(3), 28u);
}

// Reading through a stream over the given bytes.
struct Reader {
    explicit Reader(Bytes bytes, bool tellsRemaining = true, int32_t version = 300)
        : source(std::move(bytes), tellsRemaining)
    {
        stream.SetByteStream(&source);
        // The version is major times 100 plus minor, so 300 is 3.00. It decides how the primitives
        // read, for example whether wide text is stored narrow.
        stream.m_nVersion = version;
    }
    // The stream is bound to the address of this member, so a Reader has to stay where it was made
    // while its stream is in use.
    CMemoryByteStream source;
    CStream stream;
};

TEST(StreamPrimitives, ReadsBackWhatWasWritten)
{
    const std::wstring name = L"n\U0001F600\u00E9";
    // Nine different values make a swapped row or column show up in the byte comparison.
    const CMatrix3<float> rotation{0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f};
    CMemoryByteStream sink;
    CStream out;
    out.SetByteStream(&sink);
    ASSERT_EQ(StreamWrite(out, int32_t(-7)), ZT_OK);
    ASSERT_EQ(StreamWrite(out, 2.5f), ZT_OK);
    ASSERT_EQ(StreamWrite(out, true), ZT_OK);
    ASSERT_EQ(StreamWrite(out, std::string("abc")), ZT_OK);
    ASSERT_EQ(StreamWrite(out, name), ZT_OK);
    ASSERT_EQ(StreamWrite(out, rotation), ZT_OK);

    // The data carries no type marks, so the reads below must follow the order of the writes
    // exactly.
    Reader in(sink.Bytes());
    int32_t i = 0;
    float f = 0;
    bool flag = false;
    std::string narrow;
    std::wstring wide;
    CMatrix3<float> m;
    ASSERT_EQ(StreamRead(in.stream, i), ZT_OK);
    ASSERT_EQ(StreamRead(in.stream, f), ZT_OK);
    ASSERT_EQ(StreamRead(in.stream, flag), ZT_OK);
    ASSERT_EQ(StreamRead(in.stream, narrow), ZT_OK);
    ASSERT_EQ(StreamRead(in.stream, wide), ZT_OK);
    ASSERT_EQ(StreamRead(in.stream, m), ZT_OK);
    EXPECT_EQ(i, -7);
    EXPECT_EQ(f, 2.5f);
    EXPECT_TRUE(flag);
    EXPECT_EQ(narrow, "abc");
    EXPECT_EQ(wide, name);
    EXPECT_EQ(std::memcmp(&m, &rotation, sizeof m), 0);
    // Reaching the end shows that the reads together took as many bytes as the writes produced.
    EXPECT_TRUE(in.source.IsEnd());
}

TEST(StreamPrimitives, AnyNonZeroFlagByteIsTrue)
{
    for (uint8_t byte : {uint8_t(1), uint8_t(2), uint8_t(0x80), uint8_t(0xFF)}) {
        Reader in({byte});
        bool flag = false;
        ASSERT_EQ(StreamRead(in.stream, flag), ZT_OK);
        EXPECT_TRUE(flag) << int(byte);
    }
    Reader zero({0});
    // Starting from true proves that a zero byte is stored as false and not merely skipped.
    bool flag = true;
    ASSERT_EQ(StreamRead(zero.stream, flag), ZT_OK);
    EXPECT_FALSE(flag);
}

TEST(StreamPrimitives, WideTextByStreamVersion)
{
    struct Case {
        const char* what;
        int32_t version;
        Bytes bytes;
        std::wstring expected;
    };
    // The length counts bytes below 2.00 and 16-bit units from there on. In the pair case 3D D8 00
    // DE are the units D83D and DE00, and 0x10000 + (0x3D << 10) + 0x200 gives 0x1F600.
    const Case cases[] = {
        // Below 2.00 names are narrow, each byte the character of its value.
        {"1.50 narrow", 150, {2, 0, 0, 0, 0x41, 0xE9}, L"A\u00E9"},
        {"1.99 narrow", 199, {1, 0, 0, 0, 0xFF}, L"\u00FF"},
        {"2.00 UTF-16", 200, {1, 0, 0, 0, 0xE9, 0x00}, L"\u00E9"},
        {"a pair becomes one character", 300, {2, 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE}, L"\U0001F600"},
        {"a lone high surrogate keeps its value",
         300,
         {2, 0, 0, 0, 0x00, 0xD8, 'z', 0},
         std::wstring{wchar_t(0xD800), L'z'}},
        {"a lone low surrogate keeps its value", 300, {1, 0, 0, 0, 0x00, 0xDC}, std::wstring{wchar_t(0xDC00)}},
        {"empty", 300, {0, 0, 0, 0}, L""},
    };
    for (const Case& c : cases) {
        Reader in(c.bytes, true, c.version);
        // The old text must be gone after every case, the empty one included: a length of 0 clears
        // the target.
        std::wstring text = L"old";
        ASSERT_EQ(StreamRead(in.stream, text), ZT_OK) << c.what;
        EXPECT_EQ(text, c.expected) << c.what;
        EXPECT_TRUE(in.source.IsEnd()) << c.what;
    }
}

TEST(StreamPrimitives, ReferencesAreQueuedOnTheLoadContext)
{
    // A current reference 5, a legacy one 0xFFFFFFFF (upper half 0), a null one.
    Bytes bytes;
    PutU64(bytes, 5);
    PutI32(bytes, -1);
    PutU64(bytes, 0);
    Reader in(bytes);
    CPointer<CStream::CMemberLink> link(new CStream::CMemberLink(nullptr));
    // StreamReadLink takes eight bytes and StreamRead on a context takes four, so the calls must
    // match the order in which the ids were put. The four FF bytes widen as an unsigned value,
    // without spreading the sign into the upper half.
    ASSERT_EQ(StreamReadLink(in.stream, link), ZT_OK);
    ASSERT_EQ(StreamRead(in.stream, link.Get()), ZT_OK);
    ASSERT_EQ(StreamReadLink(in.stream, link), ZT_OK);
    EXPECT_EQ(link->m_PendingIDs, (std::vector<ZTObjectID>{5, 0xFFFFFFFFull, 0}));
    EXPECT_EQ(link->TakeNextID(), 5u);
    EXPECT_EQ(link->TakeNextID(), 0xFFFFFFFFull);
    EXPECT_EQ(link->TakeNextID(), 0u);
    // Past the end a level gets 0, which links null.
    EXPECT_EQ(link->TakeNextID(), 0u);
    // The cursor stops at the number of queued ids, so the extra take above did not move it.
    EXPECT_EQ(link->m_nCursor, 3u);
}

TEST(StreamPrimitives, VectorsOfReferences)
{
    // This pointer keeps the node alive through all the blocks, including the last one, whose raw
    // pointers hold no count.
    CPointer<CNode> kept(new CNode);
    {
        // Count 0 leaves the vector as it is and queues nothing.
        Reader in({0, 0, 0, 0});
        CPointer<CStream::CMemberLink> link(new CStream::CMemberLink(nullptr));
        std::vector<CPointer<CSpatial>> refs{CPointer<CSpatial>(kept.Get())};
        ASSERT_EQ(StreamReadLink(in.stream, link, refs), ZT_OK);
        ASSERT_EQ(refs.size(), 1u);
        EXPECT_EQ(refs[0].Get(), kept.Get());
        EXPECT_TRUE(link->m_PendingIDs.empty());
    }
    {
        // Three current ids, 0 among them: three null entries, all queued.
        Bytes bytes;
        PutI32(bytes, 3);
        PutU64(bytes, 7);
        PutU64(bytes, 0);
        // This id needs its upper half: read as four bytes it would come out as 9.
        PutU64(bytes, 0x100000009ull);
        Reader in(bytes);
        CPointer<CStream::CMemberLink> link(new CStream::CMemberLink(nullptr));
        std::vector<CPointer<CSpatial>> refs{CPointer<CSpatial>(kept.Get())};
        ASSERT_EQ(StreamReadLink(in.stream, link, refs), ZT_OK);
        ASSERT_EQ(refs.size(), 3u);
        // Reading only sizes the vector. The old entry is replaced by null as well, and the ids
        // wait on the context until objects are linked.
        for (const auto& r : refs) EXPECT_EQ(r.Get(), nullptr);
        EXPECT_EQ(link->m_PendingIDs, (std::vector<ZTObjectID>{7, 0, 0x100000009ull}));
    }
    {
        // Two legacy ids into raw pointers' and counted pointers' vectors.
        Bytes bytes;
        PutI32(bytes, 2);
        PutI32(bytes, 4);
        PutI32(bytes, 9);
        Reader in(bytes);
        CPointer<CStream::CMemberLink> link(new CStream::CMemberLink(nullptr));
        std::vector<CPointer<CSpatial>> refs;
        ASSERT_EQ(StreamRead(in.stream, link.Get(), refs), ZT_OK);
        EXPECT_EQ(refs.size(), 2u);
        EXPECT_EQ(link->m_PendingIDs, (std::vector<ZTObjectID>{4, 9}));
    }
    {
        Bytes bytes;
        PutI32(bytes, 1);
        PutU64(bytes, 3);
        Reader in(bytes);
        CPointer<CStream::CMemberLink> link(new CStream::CMemberLink(nullptr));
        // Two old entries and a count of one show that the vector also shrinks to the count read.
        std::vector<CBase*> raw{kept.Get(), kept.Get()};
        ASSERT_EQ(StreamReadLink(in.stream, link, raw), ZT_OK);
        EXPECT_EQ(raw, (std::vector<CBase*>{nullptr}));
        EXPECT_EQ(link->m_PendingIDs, (std::vector<ZTObjectID>{3}));
    }
}

TEST(StreamPrimitives, LongListsOfQueuedIdsKeepTheirOrder)
{
    // Single ids queued first, then a vector of ids; a vector cut short
    // takes back what it queued, however many were queued before it.
    struct Case {
        uint32_t singles;
        uint32_t listed;
        bool cut;
    };
    // The rows vary how many ids are queued before the list, since a failed list must remove its
    // own ids and leave the earlier ones.
    const Case cases[] = {{0, 8, false}, {0, 9, false}, {3, 5, false}, {3, 6, false},  {7, 20, false},
                          {0, 9, true},  {3, 6, true},  {8, 4, true},  {12, 30, true}, {2, 300, false}};
    for (const Case& c : cases) {
        Bytes bytes;
        std::vector<ZTObjectID> want;
        for (uint32_t i = 0; i < c.singles; ++i) {
            PutU64(bytes, 1000 + i);
            want.push_back(1000 + i);
        }
        PutI32(bytes, static_cast<int32_t>(c.listed));
        std::vector<ZTObjectID> listed;
        for (uint32_t i = 0; i < c.listed; ++i) {
            // Every third id is 0, so null references have to keep their place among the others.
            // The rest lie above 32 bits, which would show a lost upper half.
            PutU64(bytes, (i % 3 == 0) ? 0 : 0x200000000ull + i);
            listed.push_back((i % 3 == 0) ? 0 : 0x200000000ull + i);
        }
        // The last id keeps five of its eight bytes, while the count before the list still
        // promises all of them.
        if (c.cut) bytes.resize(bytes.size() - 3);
        Reader in(bytes);
        CPointer<CStream::CMemberLink> link(new CStream::CMemberLink(nullptr));
        for (uint32_t i = 0; i < c.singles; ++i) ASSERT_EQ(StreamReadLink(in.stream, link.Get()), ZT_OK);
        std::vector<CPointer<CSpatial>> refs;
        const Result r = StreamReadLink(in.stream, link.Get(), refs);
        const std::string what = std::to_string(c.singles) + " then " + std::to_string(c.listed);
        // After a cut the expected list stays at the single ids, so anything left over from the
        // failed vector shows up in the comparison below.
        if (c.cut) {
            EXPECT_TRUE(r.IsFailed()) << what;
        } else {
            EXPECT_EQ(r, ZT_OK) << what;
            want.insert(want.end(), listed.begin(), listed.end());
        }
        EXPECT_EQ(link->m_PendingIDs, want) << what;
        // Taking an id only moves the cursor. The list itself stays whole, which is why it can be
        // compared in full again after the last addition.
        for (ZTObjectID id : want) EXPECT_EQ(link->TakeNextID(), id) << what;
        EXPECT_EQ(link->TakeNextID(), 0u) << what;
        // More ids after a take-back go after the ones kept.
        link->AddPendingID(77);
        want.push_back(77);
        EXPECT_EQ(link->m_PendingIDs, want) << what;
    }
}

TEST(StreamPrimitives, VersionRecords)
{
    struct Case {
        const char* what;
        int32_t streamVersion;
        int32_t major, minor;
        Result expected;
        int32_t stored;  // 0: nothing stored
        // A record is two int32 values, and both are consumed even when the version is then
        // refused.
        uint64_t bytesRead;
    };
    // Records against CBase, whose own version is 2.1.
    const Case cases[] = {
        {"2.1 accepted", 300, 2, 1, ZT_OK, 201, 8},
        {"2.0 accepted", 300, 2, 0, ZT_OK, 200, 8},
        {"1.5 accepted", 300, 1, 5, ZT_OK, 105, 8},
        {"2.2 newer", 300, 2, 2, ZT_E_VERSION, 0, 8},
        {"3.0 newer", 300, 3, 0, ZT_E_VERSION, 0, 8},
        {"huge major newer, no overflow", 300, 0x7FFFFFFF, 99, ZT_E_VERSION, 0, 8},
        {"negative major", 300, -1, 50, ZT_E_WRONGKIND, 0, 8},
        {"negative minor", 300, 2, -5, ZT_E_WRONGKIND, 0, 8},
        {"minor above 99", 300, 1, 100, ZT_E_WRONGKIND, 0, 8},
        {"a 1.50 stream reads nothing", 150, 9, 9, ZT_OK, 150, 0},
    };
    for (const Case& c : cases) {
        Bytes bytes;
        PutI32(bytes, c.major);
        PutI32(bytes, c.minor);
        Reader in(bytes, true, c.streamVersion);
        CPointer<CStream::CMemberLink> link(new CStream::CMemberLink(nullptr));
        EXPECT_EQ(StreamReadVersion(&g_CBaseRtti, in.stream, link), c.expected) << c.what;
        EXPECT_EQ(in.source.Position(), c.bytesRead) << c.what;
        // The lookup uses find, because indexing would add the very entry whose absence is being
        // checked.
        const auto found = in.stream.m_ClassVersions.find(&g_CBaseRtti);
        if (c.stored == 0) {
            EXPECT_EQ(found, in.stream.m_ClassVersions.end()) << c.what;
            // A class without a record on this context answers version 0.
            EXPECT_EQ(link->GetLevelVersion(&g_CBaseRtti).GetValue(), 0) << c.what;
        } else {
            ASSERT_NE(found, in.stream.m_ClassVersions.end()) << c.what;
            EXPECT_EQ(found->second.GetValue(), c.stored) << c.what;
            EXPECT_EQ(link->GetLevelVersion(&g_CBaseRtti).GetValue(), c.stored) << c.what;
        }
    }
}

TEST(StreamPrimitives, EachContextKeepsItsOwnLevelVersions)
{
    Bytes bytes;
    PutI32(bytes, 2);
    PutI32(bytes, 0);
    PutI32(bytes, 2);
    PutI32(bytes, 2);
    Reader in(bytes);
    CPointer<CStream::CMemberLink> first(new CStream::CMemberLink(nullptr));
    CPointer<CStream::CMemberLink> second(new CStream::CMemberLink(nullptr));
    ASSERT_EQ(StreamReadVersion(&g_CNodeRtti, in.stream, first), ZT_OK);
    ASSERT_EQ(StreamReadVersion(&g_CNodeRtti, in.stream, second), ZT_OK);
    // Two objects of one class can carry different records, here 2.0 and 2.2. The stream's table
    // keeps only the latest, 202, so the version of one object's level has to be asked of its own
    // context.
    EXPECT_EQ(first->GetLevelVersion(&g_CNodeRtti).GetValue(), 200);
    EXPECT_EQ(second->GetLevelVersion(&g_CNodeRtti).GetValue(), 202);
    EXPECT_EQ(in.stream.m_ClassVersions[&g_CNodeRtti].GetValue(), 202);
}

// One hostile length or count, read by one primitive.
struct Hostile {
    const char* what;
    int32_t count;
    // Every row is called with a context, which the text rows ignore, so that one signature fits
    // them all.
    Result (*read)(CStream&, CStream::CMemberLink*);
};

const Hostile kHostile[] = {
    {"narrow -1", -1,
     [](CStream& s, CStream::CMemberLink*) {
         std::string t("keep");
         return StreamRead(s, t);
     }},
    {"narrow huge", 0x7FFFFFFF,
     [](CStream& s, CStream::CMemberLink*) {
         std::string t;
         return StreamRead(s, t);
     }},
    {"wide -1", -1,
     [](CStream& s, CStream::CMemberLink*) {
         std::wstring t;
         return StreamRead(s, t);
     }},
    {"wide huge", 0x7FFFFFFF,
     [](CStream& s, CStream::CMemberLink*) {
         std::wstring t;
         return StreamRead(s, t);
     }},
    {"wide 2^30 units", 0x40000000,
     [](CStream& s, CStream::CMemberLink*) {
         // 2^30 units are 2^31 bytes, more than an int32 can hold, so a byte size worked out in
         // that type would overflow.
         std::wstring t;
         return StreamRead(s, t);
     }},
    {"references -1", -1,
     [](CStream& s, CStream::CMemberLink* l) {
         std::vector<CPointer<CSpatial>> v;
         return StreamReadLink(s, l, v);
     }},
    {"references huge", 0x7FFFFFFF,
     [](CStream& s, CStream::CMemberLink* l) {
         // At eight bytes an id this count stands for almost 16 GiB, so the vector can't be sized
         // from the count alone.
         std::vector<CPointer<CSpatial>> v;
         return StreamReadLink(s, l, v);
     }},
    {"raw references huge", 0x7FFFFFFF,
     [](CStream& s, CStream::CMemberLink* l) {
         std::vector<CBase*> v;
         return StreamReadLink(s, l, v);
     }},
    {"legacy references huge", 0x7FFFFFFF,
     [](CStream& s, CStream::CMemberLink* l) {
         std::vector<CPointer<CSpatial>> v;
         return StreamRead(s, l, v);
     }},
    {"legacy references -2^31", INT32_MIN,
     [](CStream& s, CStream::CMemberLink* l) {
         // Four times -2^31 is -2^33, whose low 32 bits are zero. A size worked out in 32 bits
         // would look like that of an empty list, so the sign has to be tested on the count
         // itself.
         std::vector<CPointer<CSpatial>> v;
         return StreamRead(s, l, v);
     }},
};

// A hostile count followed by a little real data (200 bytes): with
// Remaining() the count is refused before anything is read; without it the
// data is read in bounded pieces until the source runs dry, and the memory
// taken stays near the input's size. Negative counts are refused either way.
TEST(StreamPrimitives, HostileCountsAreRefusedWithinBoundedMemory)
{
    for (bool tells : {true, false}) {
        for (const Hostile& h : kHostile) {
            Bytes bytes;
            PutI32(bytes, h.count);
            bytes.resize(bytes.size() + 200, 0x41);
            Reader in(bytes, tells);
            CPointer<CStream::CMemberLink> link(new CStream::CMemberLink(nullptr));
            Result r;
            int64_t peak = 0;
            {
                // The input and the context are made before this scope opens, so the peak covers
                // the read alone. It has to be fetched before the scope closes.
                streamtest::CAllocationScope scope;
                r = h.read(in.stream, link);
                peak = scope.Peak();
            }
            const char* mode = tells ? "with Remaining" : "without Remaining";
            if (h.count < 0 || tells) {
                EXPECT_EQ(r, ZT_E_WRONGKIND) << h.what << ", " << mode;
                // Position 4 means that the count was taken and none of the 200 bytes behind it.
                EXPECT_EQ(in.source.Position(), 4u) << h.what << ", " << mode;
            } else {
                EXPECT_EQ(r, kShortRead) << h.what << ", " << mode;
                // The first piece was taken: the scope does count.
                EXPECT_GT(peak, 0) << h.what << ", " << mode;
            }
            // One bounded piece and its bookkeeping at most.
            EXPECT_LT(peak, 4 * 64 * 1024 + 4096) << h.what << ", " << mode;
            // A refused or failed list must leave no ids behind, or later takes would hand them to
            // the wrong members.
            EXPECT_TRUE(link->m_PendingIDs.empty()) << h.what << ", " << mode;
        }
    }
}

TEST(StreamPrimitives, AFailedStringReadLeavesTheTargetAlone)
{
    // A length of ten (int32, little-endian), five bytes there.
    const Bytes bytes = {10, 0, 0, 0, 'x', 'x', 'x', 'x', 'x'};
    for (bool tells : {true, false}) {
        Reader in(bytes, tells);
        std::string text = "keep";
        // Only failure is asked for, not a certain code, since the two modes can fail at different
        // points.
        EXPECT_TRUE(StreamRead(in.stream, text).IsFailed());
        EXPECT_EQ(text, "keep");
    }
}

// The frame a class level reads within: nothing past its end is read, even
// when the byte stream could give it.
TEST(StreamPrimitives, ReadsStayWithinTheFrame)
{
    Bytes bytes;
    PutI32(bytes, 6);
    bytes.resize(bytes.size() + 16, 'y');
    for (bool tells : {true, false}) {
        Reader in(bytes, tells);
        // The frame ends at byte 8. The length takes four bytes and leaves four, so a text of six
        // is refused although the source still holds sixteen.
        in.stream.SetFrameLimit(8);
        std::string text = "keep";
        EXPECT_EQ(StreamRead(in.stream, text), ZT_E_WRONGKIND);
        EXPECT_EQ(text, "keep");
        EXPECT_EQ(in.source.Position(), 4u);
        EXPECT_EQ(in.stream.GetFrameLeft(), 4u);
        // An id of eight bytes doesn't fit in the four left. The refusal consumes nothing, as the
        // four-byte read after it still succeeds and brings the frame to exactly 0.
        uint64_t id = 0;
        EXPECT_EQ(StreamRead(in.stream, id), ZT_E_WRONGKIND);
        uint32_t word = 0;
        EXPECT_EQ(StreamRead(in.stream, word), ZT_OK);
        EXPECT_EQ(in.stream.GetFrameLeft(), 0u);
        // With the limit gone, the same read that would have crossed the frame's end succeeds.
        in.stream.ClearFrameLimit();
        EXPECT_EQ(StreamRead(in.stream, word), ZT_OK);
    }
}

// Everything the primitives write, cut at every byte k: each read sequence
// fails there with a failure code, with or without Remaining().
TEST(StreamPrimitives, TruncationAtEveryByteFails)
{
    CMemoryByteStream sink;
    CStream out;
    out.SetByteStream(&sink);
    ASSERT_EQ(StreamWrite(out, int32_t(1)), ZT_OK);
    ASSERT_EQ(StreamWrite(out, std::string("narrow")), ZT_OK);
    ASSERT_EQ(StreamWrite(out, std::wstring(L"w\U0001F600")), ZT_OK);
    ASSERT_EQ(StreamWrite(out, true), ZT_OK);
    ASSERT_EQ(StreamWriteVersion(out, &g_CNodeRtti), ZT_OK);
    // A count and two ids written one by one have the layout of a list of references, and are read
    // back as one below.
    ASSERT_EQ(StreamWrite(out, int32_t(2)), ZT_OK);
    ASSERT_EQ(StreamWrite(out, uint64_t(11)), ZT_OK);
    ASSERT_EQ(StreamWrite(out, uint64_t(12)), ZT_OK);
    const Bytes all = sink.Bytes();

    // The first failure skips all later reads, so the code returned is the one from the cut.
    auto readAll = [](CStream& s) {
        CPointer<CStream::CMemberLink> link(new CStream::CMemberLink(nullptr));
        int32_t i = 0;
        std::string n;
        std::wstring w;
        bool f = false;
        std::vector<CPointer<CSpatial>> refs;
        Result r = StreamRead(s, i);
        if (r.IsSucceeded()) r = StreamRead(s, n);
        if (r.IsSucceeded()) r = StreamRead(s, w);
        if (r.IsSucceeded()) r = StreamRead(s, f);
        if (r.IsSucceeded()) r = StreamReadVersion(&g_CNodeRtti, s, link);
        if (r.IsSucceeded()) r = StreamReadLink(s, link, refs);
        // Values are compared only after every read succeeded. A mismatch turns into ZT_E_FAIL,
        // which the loop below tells apart from an ordinary read failure.
        if (r.IsSucceeded()
            && (i != 1 || n != "narrow" || w != L"w\U0001F600" || !f || refs.size() != 2
                || link->m_PendingIDs != std::vector<ZTObjectID>{11, 12})) {
            r = ZT_E_FAIL;
        }
        return r;
    };
    for (bool tells : {true, false}) {
        // The data is 4 + 10 + 10 + 1 + 8 + 20 = 53 bytes, so the cuts run from 0 to 52 and fall
        // inside each value as well as between values.
        for (size_t k = 0; k < all.size(); ++k) {
            CMemoryByteStream source(all, tells);
            source.FailAt(k);
            CStream in;
            in.SetByteStream(&source);
            const Result r = readAll(in);
            EXPECT_TRUE(r.IsFailed()) << "cut at " << k;
            EXPECT_NE(r, ZT_E_FAIL) << "cut at " << k;
        }
        // The uncut data must pass the same reads, which ties the failures above to the cuts.
        CMemoryByteStream whole(all, tells);
        CStream in;
        in.SetByteStream(&whole);
        EXPECT_EQ(readAll(in), ZT_OK);
    }
}

TEST(StreamPrimitives, AFailedWriteIsReturned)
{
    // The text takes eight bytes, four of length and four of characters. Limits 0 and 2 fall in
    // the length, 4 and 5 in the characters.
    for (uint64_t k : {0, 2, 4, 5}) {
        CMemoryByteStream sink;
        sink.FailAt(k);
        CStream out;
        out.SetByteStream(&sink);
        EXPECT_EQ(StreamWrite(out, std::wstring(L"ab")), kShortRead) << k;
    }
    // A stream without a byte stream must refuse both directions with a code.
    CStream unbound;
    EXPECT_EQ(StreamWrite(unbound, int32_t(1)), ZT_E_INVALIDARG);
    int32_t v = 0;
    EXPECT_EQ(StreamRead(unbound, v), ZT_E_INVALIDARG);
}

TEST(StreamPrimitives, NullLoadContextIsRefused)
{
    // The twelve bytes are a well-formed list of one reference, so the null context is the only
    // reason to refuse. The position check at the end shows that it is tested before any byte is
    // taken.
    Reader in({1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    std::vector<CPointer<CSpatial>> refs;
    EXPECT_EQ(StreamReadLink(in.stream, nullptr), ZT_E_INVALIDARG);
    EXPECT_EQ(StreamRead(in.stream, static_cast<CStream::CMemberLink*>(nullptr)), ZT_E_INVALIDARG);
    EXPECT_EQ(StreamReadLink(in.stream, nullptr, refs), ZT_E_INVALIDARG);
    EXPECT_EQ(in.source.Position(), 0u);
}

TEST(StreamLoadedObjects, IdZeroIsNeverFiledAndDuplicatesGoAside)
{
    CStream stream;
    CPointer<CNode> a(new CNode);
    CPointer<CNode> b(new CNode);
    CPointer<CNode> c(new CNode);
    CPointer<CStream::CMemberLink> la(new CStream::CMemberLink(a));
    CPointer<CStream::CMemberLink> lb(new CStream::CMemberLink(b));
    CPointer<CStream::CMemberLink> lc(new CStream::CMemberLink(c));
    // This context shares node a with la, so the refusal below is due to the id 0 and not to the
    // object.
    CPointer<CStream::CMemberLink> lz(new CStream::CMemberLink(a));

    EXPECT_FALSE(stream.RegisterLoadedObject(lz, 0));
    EXPECT_EQ(stream.FindObject(0), nullptr);
    EXPECT_TRUE(stream.RegisterLoadedObject(la, 40));
    EXPECT_TRUE(stream.RegisterLoadedObject(lb, 40));   // the first duplicate goes aside
    EXPECT_FALSE(stream.RegisterLoadedObject(lc, 40));  // a second one is dropped
    EXPECT_FALSE(stream.RegisterLoadedObject(nullptr, 40));
    // The object filed first keeps answering for the id after a duplicate has arrived.
    EXPECT_EQ(stream.FindObject(40), a.Get());
    EXPECT_EQ(stream.FindObject(41), nullptr);
    EXPECT_EQ(stream.FindObject(0), nullptr);
    ASSERT_EQ(stream.m_DuplicateObjects.size(), 1u);
    EXPECT_EQ(stream.m_DuplicateObjects[40].Get(), lb.Get());
    EXPECT_EQ(stream.m_LoadedObjects.count(0), 0u);

    // The nodes outlive this call through the pointers above, so a null answer afterwards means
    // that the table was emptied, not that an object died.
    stream.ClearTables();
    EXPECT_EQ(stream.FindObject(40), nullptr);
}

TEST(StreamLoadedObjects, TheContextHoldsItsObject)
{
    CNode* raw = new CNode;
    // This pointer holds the first count and keeps the node alive after the context is gone, so
    // the last check can still read it.
    CPointer<CNode> watch(raw);
    {
        CPointer<CStream::CMemberLink> link(new CStream::CMemberLink(raw));
        EXPECT_EQ(raw->GetRefCount(), 2);
        EXPECT_EQ(link->m_ObjectID, 0u);
        // The constructor leaves the id at 0, and SetObject takes it from the object. Setting the
        // object already held must keep the count balanced, as the return to 1 below shows.
        link->SetObject(raw);
        EXPECT_EQ(link->m_ObjectID, raw->GetObjectID());
        EXPECT_FALSE(link->m_bLinked);
    }
    EXPECT_EQ(raw->GetRefCount(), 1);
}

}  // namespace
