// The root level of an object's frame, with a test class that has only that
// level and calls itself "CNode".
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "MemoryByteStream.h"
#include "ZTBase.h"
#include "ZTStream.h"

using namespace ZT;
using streamtest::CMemoryByteStream;
using streamtest::PutI32;
using streamtest::PutU64;
using Bytes = std::vector<uint8_t>;

namespace {

// Saves root-level objects into memory and loads levels built by hand or cut from a saved frame,
// comparing bytes, sizes, names and id lookups. Save writes the class name and chunk size in front
// of the level, but Load starts after them, so the load tests supply only what follows. A Load
// here needs a stream with its byte source set and a member link made for the object. The stream's
// version picks the stored format, and a level that loads is entered in the stream's table under
// its stored id.
const CRtti kRootOnlyRtti("CNode", &g_CBaseRtti, 2, 1);

class CRootOnly : public CBase {
public:
    const CRtti* GetRtti() const noexcept override { return &kRootOnlyRtti; }
};

Bytes Saved(const CBase& object)
{
    // Save is called on the object and not on the stream, so the bytes are one bare frame with no
    // document header.
    CMemoryByteStream sink;
    CStream stream;
    stream.SetByteStream(&sink);
    EXPECT_EQ(object.Save(stream, nullptr), ZT_OK);
    return sink.Bytes();
}

// The frame worked out by hand: int32 5, "CNode", int32 chunk, 2, 1, the
// 8-byte id, the name count and its units.
Bytes ExpectedFrame(ZTObjectID id, const std::u16string& units)
{
    Bytes b;
    PutI32(b, 5);
    for (char c : std::string("CNode")) b.push_back(uint8_t(c));
    // The chunk counts what follows it: 8 bytes of version, 8 of id, 4 of name count, then two per
    // unit. "abc" gives 26, and the 13 bytes in front make the frame 39.
    PutI32(b, int32_t(20 + 2 * units.size()));
    PutI32(b, 2);
    PutI32(b, 1);
    PutU64(b, id);
    PutI32(b, int32_t(units.size()));
    // Units go out low byte first, so 0xD83D becomes 3D D8.
    for (char16_t u : units) {
        b.push_back(uint8_t(u & 0xFF));
        b.push_back(uint8_t(u >> 8));
    }
    return b;
}

TEST(BaseFrame, SizesAndBytes)
{
    struct Case {
        const wchar_t* name;
        std::u16string units;
        uint32_t diskUsed;
    };
    // The last row has four units, two plain ones and a surrogate pair, so it takes 33 + 8 = 41
    // bytes.
    const Case cases[] = {
        {L"", u"", 33},                        // 4 + 5 + 4 + 8 + 8 + 4
        {L"abc", u"abc", 39},                  // three characters add 6
        {L"\U0001F600", u"\xD83D\xDE00", 37},  // one above U+FFFF adds 4
        {L"a\u00E9\U00010000", u"a\u00E9\xD800\xDC00", 41},
    };
    for (const Case& c : cases) {
        CPointer<CRootOnly> object(new CRootOnly);
        ASSERT_EQ(object->SetName(c.name), ZT_OK);
        EXPECT_EQ(object->GetDiskUsed(), c.diskUsed);
        const Bytes bytes = Saved(*object);
        EXPECT_EQ(bytes.size(), c.diskUsed);
        EXPECT_EQ(bytes, ExpectedFrame(object->GetObjectID(), c.units));
    }
}

TEST(BaseFrame, AFailedWriteEndsTheSave)
{
    CPointer<CRootOnly> object(new CRootOnly);
    ASSERT_EQ(object->SetName(L"abc"), ZT_OK);
    // For "abc" k runs from 0 to 38, so the failure lands in every field of the 39-byte frame.
    // Save must hand back the stream's own error each time.
    for (uint64_t k = 0; k < object->GetDiskUsed(); ++k) {
        CMemoryByteStream sink;
        sink.FailAt(k);
        CStream stream;
        stream.SetByteStream(&sink);
        EXPECT_EQ(object->Save(stream, nullptr), streamtest::kShortRead) << k;
    }
}

// What the stream hands a root level's Load: everything after the chunk size.
Bytes BaseLevel(int32_t major, int32_t minor, uint64_t id, uint32_t idBytes, const Bytes& name)
{
    Bytes b;
    PutI32(b, major);
    PutI32(b, minor);
    // With idBytes 4 only the low half of the id is stored: 0x99AABBCC becomes CC BB AA 99.
    for (uint32_t i = 0; i < idBytes; ++i) b.push_back(uint8_t(id >> (8 * i)));
    b.insert(b.end(), name.begin(), name.end());
    return b;
}

TEST(BaseFrame, LoadsEveryStoredVersion)
{
    const Bytes wideAbc{3, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0};
    struct Case {
        const char* what;
        int32_t streamVersion;
        Bytes level;
        Result expected;
        ZTObjectID storedID;
        std::wstring name;
    };
    // The 1.50 row is an id of 77, a length of 2 and two one-byte characters, where 0xE9 must
    // widen to U+00E9. A refused level must leave the name as "old".
    const Case cases[] = {
        {"2.1: 8-byte id", 300, BaseLevel(2, 1, 0x1122334455667788ull, 8, wideAbc), ZT_OK, 0x1122334455667788ull,
         L"abc"},
        {"2.0: 4-byte id", 300, BaseLevel(2, 0, 0x99AABBCC, 4, wideAbc), ZT_OK, 0x99AABBCC, L"abc"},
        {"2.2: newer than the class", 300, BaseLevel(2, 2, 1, 8, wideAbc), ZT_E_VERSION, 0, L"old"},
        {"1.50 document: no record, 4-byte id, narrow name", 150, Bytes{77, 0, 0, 0, 2, 0, 0, 0, 0x41, 0xE9}, ZT_OK, 77,
         L"A\u00E9"},
    };
    for (const Case& c : cases) {
        CMemoryByteStream source(c.level);
        CStream stream;
        stream.SetByteStream(&source);
        // No document header is read here, so the version it would give is set by hand; 150 stands
        // for 1.50 and selects the format without a version record.
        stream.m_nVersion = c.streamVersion;
        CPointer<CRootOnly> object(new CRootOnly);
        ASSERT_EQ(object->SetName(L"old"), ZT_OK);
        // The stored id serves only to look the object up during the load; the object keeps the id
        // it was made with.
        const ZTObjectID ownID = object->GetObjectID();
        CPointer<CStream::CMemberLink> link(new CStream::CMemberLink(object));
        EXPECT_EQ(object->Load(stream, link, nullptr), c.expected) << c.what;
        EXPECT_EQ(object->GetName(), c.name) << c.what;
        EXPECT_EQ(object->GetObjectID(), ownID) << c.what;
        if (c.expected == ZT_OK) {
            // A wrong id or name width would leave bytes over or run short, so reaching the exact
            // end proves the layout.
            EXPECT_TRUE(source.IsEnd()) << c.what;
            EXPECT_EQ(stream.FindObject(c.storedID), object.Get()) << c.what;
        } else {
            EXPECT_TRUE(stream.m_LoadedObjects.empty()) << c.what;
        }
    }
}

TEST(BaseFrame, AStoredIdOfZeroFindsNothing)
{
    CMemoryByteStream source(BaseLevel(2, 1, 0, 8, {0, 0, 0, 0}));
    CStream stream;
    stream.SetByteStream(&source);
    CPointer<CRootOnly> object(new CRootOnly);
    CPointer<CStream::CMemberLink> link(new CStream::CMemberLink(object));
    EXPECT_EQ(object->Load(stream, link, nullptr), ZT_OK);
    // Zero is what a null reference is stored as, so an object must not become reachable under it.
    EXPECT_EQ(stream.FindObject(0), nullptr);
    EXPECT_TRUE(stream.m_LoadedObjects.empty());
}

TEST(BaseFrame, SavedLevelLoadsBackAndTruncationFails)
{
    CPointer<CRootOnly> saved(new CRootOnly);
    ASSERT_EQ(saved->SetName(L"n\U0001F600"), ZT_OK);
    const Bytes frame = Saved(*saved);
    // The stream reads the class name and chunk size itself: 4 + 5 + 4 bytes.
    const Bytes level(frame.begin() + 13, frame.end());
    for (bool tells : {true, false}) {
        // The name takes three units, so the level is 26 bytes and k runs from 0 to 26. Only the
        // last value leaves it whole; every shorter cut must fail, also one that falls between two
        // fields.
        for (size_t k = 0; k <= level.size(); ++k) {
            CMemoryByteStream source(level, tells);
            source.FailAt(k);
            CStream stream;
            stream.SetByteStream(&source);
            CPointer<CRootOnly> object(new CRootOnly);
            CPointer<CStream::CMemberLink> link(new CStream::CMemberLink(object));
            const Result r = object->Load(stream, link, nullptr);
            if (k == level.size()) {
                EXPECT_EQ(r, ZT_OK);
                EXPECT_EQ(object->GetName(), L"n\U0001F600");
                EXPECT_EQ(stream.FindObject(saved->GetObjectID()), object.Get());
            } else {
                EXPECT_TRUE(r.IsFailed()) << "cut at " << k;
            }
        }
    }
}

TEST(BaseFrame, EachObjectIsRegisteredForSavingOnce)
{
    CStream stream;
    CPointer<CRootOnly> a(new CRootOnly);
    CPointer<CRootOnly> b(new CRootOnly);
    EXPECT_EQ(a->RegisterUniqueObject(stream, nullptr), ZT_OK);
    EXPECT_EQ(b->RegisterUniqueObject(stream, nullptr), ZT_OK);
    EXPECT_EQ(a->RegisterUniqueObject(stream, nullptr), ZT_NOTHING_DONE);
    // The save list keeps the order of first registration, and the repeated call for the first
    // object adds nothing.
    EXPECT_EQ(stream.m_SaveList, (std::vector<CBase*>{a.Get(), b.Get()}));
    EXPECT_EQ(stream.m_LoadedObjects.size(), 2u);
    // The root level holds no references, so there is nothing to link and the null link is
    // accepted.
    EXPECT_EQ(a->Link(stream, nullptr, nullptr), ZT_NOTHING_DONE);
}

}  // namespace

namespace {

TEST(BaseFrame, TheLevelsOwnVersion)
{
    CPointer<CRootOnly> object(new CRootOnly);
    CMemoryByteStream sink;
    CStream out;
    out.SetByteStream(&sink);
    // Nothing has been loaded through this stream, so no version is known for the object.
    EXPECT_EQ(object->Version(out).GetValue(), 0);
    ASSERT_EQ(object->SaveVersion(out), ZT_OK);
    EXPECT_EQ(sink.Bytes(), (Bytes{2, 0, 0, 0, 1, 0, 0, 0}));

    // The id is four bytes wide because the record says 2.0; the version then reads back as 2 *
    // 100 + 0 = 200.
    CMemoryByteStream source(BaseLevel(2, 0, 5, 4, {0, 0, 0, 0}));
    CStream in;
    in.SetByteStream(&source);
    CPointer<CStream::CMemberLink> link(new CStream::CMemberLink(object));
    ASSERT_EQ(object->Load(in, link, nullptr), ZT_OK);
    EXPECT_EQ(object->Version(in).GetValue(), 200);
}

}  // namespace
