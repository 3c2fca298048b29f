// The object-stream document: layout as written, loading back, header and
// skip cases, hostile input and truncation at every byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "CountingAllocator.h"
#include "DocumentBuilder.h"
#include "MemoryByteStream.h"
#include "ZTAudioData.h"
#include "ZTAudioInstance.h"
#include "ZTNode.h"
#include "ZTStream.h"

using namespace ZT;
using streamtest::CBuilder;
using streamtest::CMemoryByteStream;
using Bytes = std::vector<uint8_t>;

namespace {

// Saves small object graphs through CStream into memory, walks or reloads the resulting bytes, and
// feeds the loader hand-built documents with odd versions, unknown classes, wrong lengths and
// cuts. Scene and SaveScene supply documents made by the writer, while CBuilder supplies those the
// writer would not produce. ObjectFrames finds frame borders from the lengths alone, independently
// of the loader, and both the layout test and the truncation test rely on it. The tests share the
// global class factory registry, which the fixture fills before each one, and the heap counters
// that CAllocationScope resets.
const CRtti kThumbnailRtti("CThumbnail", &g_CBaseRtti, 2, 1);

// A thumbnail class of the tests' own: only the root level.
class CTestThumbnail : public CBase {
public:
    // The name in this RTTI matches the key under which SetUp registers Factory. The loader picks
    // a factory by the class name in the frame, so a thumbnail could not be read back if the two
    // differed.
    const CRtti* GetRtti() const noexcept override { return &kThumbnailRtti; }
    static Result Factory(CPointer<CBase>& out)
    {
        out = new CTestThumbnail;
        return ZT_OK;
    }
};

// Registration is repeated before each test because the registry is global and one test below
// destroys it. CThumbnail is added separately, as RegisterBuiltInClassFactories alone leaves it
// without a factory.
class Document : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterBuiltInClassFactories();
        RegisterClassFactory("CThumbnail", &CTestThumbnail::Factory);
    }
};

// Copies with memcpy because fields follow strings of any length and so may be unaligned. The
// value is taken in host byte order, which matches the stored low-byte-first order on a
// little-endian machine. The caller must make sure that four bytes exist at the offset.
int32_t I32At(const Bytes& b, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The object part as (root tag?, class name, frame start) read from the
// bytes by the layout: string, chunk size, chunk bytes.
struct Frame {
    bool root;
    std::string className;
    size_t start;
};
// Meant for complete documents from a successful save: lengths are used as they stand, without
// bounds checks. The offset given must be the start of the object part, which is 23 when the
// thumbnail and extended-information tags are both empty.
std::vector<Frame> ObjectFrames(const Bytes& b, size_t at)
{
    std::vector<Frame> frames;
    while (at < b.size()) {
        // The start is taken before a possible root tag, so the tag counts as part of its frame.
        // The truncation test depends on this: a cut between "_Root" and the class name is not a
        // frame border.
        Frame f{false, "", at};
        int32_t n = I32At(b, at);
        std::string s(b.begin() + at + 4, b.begin() + at + 4 + n);
        at += 4 + n;
        if (s == "_Root") {
            f.root = true;
            n = I32At(b, at);
            s.assign(b.begin() + at + 4, b.begin() + at + 4 + n);
            at += 4 + n;
        }
        f.className = s;
        // The chunk size does not count its own four bytes, hence the added 4. A childless,
        // unnamed node stores 165, and the next frame starts 169 bytes after the size field.
        at += 4 + I32At(b, at);
        frames.push_back(f);
    }
    return frames;
}

// A root node with two instances sharing one audio data object.
struct Scene {
    CPointer<CNode> root{new CNode};
    CPointer<CAudioData> audio{new CAudioData};
    // Plain pointers that are not deleted here; the constructor hands both to the root through
    // AttachChild.
    CAudioInstance* first = new CAudioInstance;
    CAudioInstance* second = new CAudioInstance;
    Scene()
    {
        root->SetName(L"track");
        first->SetName(L"one");
        second->SetName(L"two");
        first->m_fStart = 100;
        second->m_fStart = 200;
        const unsigned char samples[] = {1, 2, 3, 4, 5, 6, 7, 8};
        audio->SetRawData(8, samples);
        first->SetAudioData(audio);
        second->SetAudioData(audio);
        root->AttachChild(first);
        root->AttachChild(second);
    }
};

// Call it once for a given stream and scene, because adding the same root again returns
// ZT_NOTHING_DONE and fails the first check. A second save must call Save directly. The checks are
// EXPECT rather than ASSERT since gtest's ASSERT macros need a function returning void.
Bytes SaveScene(CStream& out, const Scene& scene)
{
    EXPECT_EQ(out.AddRoot(scene.root), ZT_OK);
    CMemoryByteStream sink;
    EXPECT_EQ(out.Save(&sink, nullptr), ZT_OK);
    // A whole save must reserve exactly the number of bytes it writes, so a size estimate that
    // drifts from the written layout shows up in each test that saves through here.
    EXPECT_EQ(sink.reservedTotal, sink.Bytes().size());
    return sink.Bytes();
}

TEST_F(Document, FourFramesWrittenAndLoadedBack)
{
    Scene scene;
    CStream out;
    const Bytes bytes = SaveScene(out, scene);
    // Header, empty thumbnail and extended-information tags.
    ASSERT_GE(bytes.size(), 23u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 7), "_ZTQuon");
    EXPECT_EQ(I32At(bytes, 7), 3);
    EXPECT_EQ(I32At(bytes, 11), 0);
    EXPECT_EQ(I32At(bytes, 15), 0);
    EXPECT_EQ(I32At(bytes, 19), 0);
    const std::vector<Frame> frames = ObjectFrames(bytes, 23);
    ASSERT_EQ(frames.size(), 4u);
    // Objects are written depth first: the audio data comes directly after the first instance that
    // refers to it. The second instance refers to the same object and adds no further copy, which
    // leaves four frames instead of five.
    const char* order[] = {"CNode", "CAudioInstance", "CAudioData", "CAudioInstance"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(frames[i].className, order[i]);
        EXPECT_EQ(frames[i].root, i == 0);
    }
    // 15 + 4 + 4, "_Root" 9, then the four frames.
    const uint64_t want = 23 + 9 + (178 + 16 + 10) + (220 + 6) + (98 + 8) + (220 + 6);
    EXPECT_EQ(bytes.size(), want);

    CStream in;
    CMemoryByteStream source(bytes);
    ASSERT_EQ(in.Load(&source, 15, 0, nullptr), ZT_OK);
    ASSERT_EQ(in.GetRootCount(), 1u);
    auto* root = dynamic_cast<CNode*>(in.GetRoot(0));
    ASSERT_NE(root, nullptr);
    // Stored ids serve to resolve references within the document. The loaded root has an id of its
    // own, so it does not clash with the original, which is still alive here.
    EXPECT_NE(root->GetObjectID(), scene.root->GetObjectID());
    EXPECT_EQ(root->GetName(), L"track");
    ASSERT_EQ(root->GetChildCount(), 2u);
    auto* a = dynamic_cast<CAudioInstance*>(root->GetChild(0).Get());
    auto* b = dynamic_cast<CAudioInstance*>(root->GetChild(1).Get());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetName(), L"one");
    EXPECT_EQ(b->GetName(), L"two");
    EXPECT_EQ(a->m_fStart, 100);
    EXPECT_EQ(b->m_fStart, 200);
    EXPECT_EQ(a->GetParent(), root);
    EXPECT_EQ(b->GetParent(), root);
    ASSERT_NE(a->GetAudioData(), nullptr);
    EXPECT_EQ(a->GetAudioData(), b->GetAudioData());
    EXPECT_NE(a->GetAudioData(), scene.audio.Get());
    EXPECT_EQ(a->GetAudioData()->GetRawDataSize(), 8);
    // The tables are emptied after the load.
    EXPECT_EQ(in.FindObject(scene.root->GetObjectID()), nullptr);
}

TEST_F(Document, TwoSavesWriteTheSameBytes)
{
    Scene scene;
    CStream out;
    const Bytes first = SaveScene(out, scene);
    CMemoryByteStream sink;
    ASSERT_EQ(out.Save(&sink, nullptr), ZT_OK);
    EXPECT_EQ(sink.Bytes(), first);
    // Asking for the size between two saves must not leave objects marked as already written, or
    // the next save would come out shorter.
    uint32_t total = 0;
    ASSERT_EQ(out.GetTotalSize(total), ZT_OK);
    EXPECT_EQ(total, first.size());
    CMemoryByteStream again;
    ASSERT_EQ(out.Save(&again, nullptr), ZT_OK);
    EXPECT_EQ(again.Bytes(), first);
}

TEST_F(Document, ThumbnailAndExtendedInformationRoundTrip)
{
    Scene scene;
    CStream out;
    CPointer<CTestThumbnail> thumb(new CTestThumbnail);
    thumb->SetName(L"thumb");
    out.SetThumbnail(thumb);
    CPointer<CNode> info(new CNode);
    info->SetName(L"info");
    ASSERT_EQ(out.AddExtendInfo(info), ZT_OK);
    out.m_ExtendInfo.emplace_back();  // an empty entry is passed over
    const Bytes bytes = SaveScene(out, scene);

    CStream in;
    CMemoryByteStream source(bytes);
    ASSERT_EQ(in.Load(&source, 15, 0, nullptr), ZT_OK);
    ASSERT_NE(in.GetThumbnail(), nullptr);
    EXPECT_EQ(in.GetThumbnail()->GetName(), L"thumb");
    ASSERT_EQ(in.GetExtendInfoCount(), 1u);
    EXPECT_EQ(in.GetExtendInfo(0)->GetName(), L"info");
    EXPECT_EQ(in.GetRootCount(), 1u);
}

TEST_F(Document, PartsAndTheirTags)
{
    CPointer<CTestThumbnail> held(new CTestThumbnail);
    CStream in;
    in.SetThumbnail(held);
    CBuilder b;
    b.Header().EmptyParts().Root().NodeFrame(1, {});
    {
        CMemoryByteStream source(b.bytes);
        // With no part requested the loader must return before reading, so the position stays at
        // 0.
        EXPECT_EQ(in.Load(&source, 0, 0, nullptr), ZT_NOTHING_DONE);
        EXPECT_EQ(source.Position(), 0u);
    }
    {
        // An empty thumbnail tag keeps what the stream held.
        CMemoryByteStream source(b.bytes);
        EXPECT_EQ(in.Load(&source, 15, 0, nullptr), ZT_OK);
        EXPECT_EQ(in.GetThumbnail(), held.Get());
        EXPECT_EQ(in.GetRootCount(), 1u);
    }
    {
        CMemoryByteStream source(b.bytes);
        // The same bytes gave a root with 15, but with 1 | 2 the root is left alone. The two tags
        // are empty, so nothing was loaded and the result says so instead of ZT_OK.
        EXPECT_EQ(in.Load(&source, 1 | 2, 0, nullptr), ZT_NOTHING_DONE);
    }
}

TEST_F(Document, HeaderVersions)
{
    struct Case {
        const char* what;
        Bytes header;
        Result want;
        int32_t version;
    };
    const auto current = [](int32_t major, int32_t minor) { return CBuilder().Header(major, minor).bytes; };
    const auto legacy = [](const std::string& text) { return CBuilder().LegacyHeader(text).bytes; };
    // The expected number is major * 100 + minor, so 2.05 gives 205. A minor of 100 has to be
    // refused because 2 * 100 + 100 would equal version 3.00. The huge major does not fit in 32
    // bits once multiplied, yet must still be reported as too new. Legacy "2.5x" also gives 205:
    // the minor is the number 5, not 50, and the trailing letter is ignored.
    const Case cases[] = {
        {"3.00", current(3, 0), ZT_OK, 300},
        {"2.05", current(2, 5), ZT_OK, 205},
        {"3.01", current(3, 1), ZT_E_VERSION, 0},
        {"major negative", current(-1, 0), ZT_E_WRONGKIND, 0},
        {"minor negative", current(2, -5), ZT_E_WRONGKIND, 0},
        {"minor 100", current(2, 100), ZT_E_WRONGKIND, 0},
        {"huge major", current(0x7FFFFFFF, 99), ZT_E_VERSION, 0},
        {"legacy 1.50", legacy("1.50"), ZT_OK, 150},
        {"legacy 2.5x", legacy("2.5x"), ZT_OK, 205},
        {"legacy 2.-5", legacy("2.-5"), ZT_E_WRONGKIND, 0},
        {"legacy text without point", legacy("150"), ZT_E_WRONGKIND, 0},
        {"legacy 3.01", legacy("3.01"), ZT_E_VERSION, 0},
        {"neither tag", CBuilder().Raw("_ZTQuoX").I32(3).I32(0).bytes, ZT_E_WRONGKIND, 0},
    };
    for (const Case& c : cases) {
        CStream in;
        CMemoryByteStream source(c.header);
        EXPECT_EQ(in.Load(&source, 1, 0, nullptr), c.want) << c.what;
        if (c.want == ZT_OK) {
            EXPECT_EQ(in.m_nVersion, c.version) << c.what;
        }
    }
}

TEST_F(Document, UnknownClassesAreSkippedOnlyWhenAllowed)
{
    CBuilder b;
    b.Header().EmptyParts().Root().NodeFrame(1, {2, 3});
    // The body after the base level is no known layout, so the loader can reach the next frame
    // only through the chunk size.
    b.BeginFrame("CSomethingElse").BaseLevel(2).Raw("whatever").EndFrame();
    b.InstanceFrame(3, 0);
    {
        CStream in;
        CMemoryByteStream source(b.bytes);
        ASSERT_EQ(in.Load(&source, 15, 8, nullptr), ZT_OK);
        auto* root = dynamic_cast<CNode*>(in.GetRoot(0));
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->GetChildCount(), 2u);
        EXPECT_EQ(root->GetChild(0).Get(), nullptr);  // the skipped object links as null
        EXPECT_NE(root->GetChild(1).Get(), nullptr);
    }
    {
        CStream in;
        CMemoryByteStream source(b.bytes);
        // Bits 2 and 4 do not permit the skip that 8 does. Node 1 was already read when the
        // unknown class is met, but the failed load must not leave it behind as a root.
        EXPECT_EQ(in.Load(&source, 15, 2 | 4, nullptr), ZT_E_NOFACTORY);
        EXPECT_EQ(in.GetRootCount(), 0u);
    }
}

TEST_F(Document, ALegacyThumbnailIsNeverSkipped)
{
    RegisterClassFactory("CThumbnail", &CTestThumbnail::Factory);
    CBuilder b;
    // This legacy layout has a tag, an integer and the name, but no chunk size. Nothing tells
    // where an object of an unknown class would end, so it cannot be passed over.
    b.LegacyHeader("1.50").Str("_TirakThumbnail").I32(3).Str("t");
    {
        CStream in;
        CMemoryByteStream source(b.bytes);
        EXPECT_EQ(in.Load(&source, 1 | 2, 0, nullptr), ZT_OK);
        ASSERT_NE(in.GetThumbnail(), nullptr);
        EXPECT_EQ(in.GetThumbnail()->GetName(), L"t");
    }
    // Emptying the registry and restoring the built-in classes takes away just the CThumbnail
    // factory. The next test gets it back from SetUp.
    DestroyClassFactoryRegistry();
    RegisterBuiltInClassFactories();
    {
        CStream in;
        CMemoryByteStream source(b.bytes);
        // 14 includes bit 8, which lets an unknown class be skipped in a current document. Here it
        // must make no difference.
        EXPECT_EQ(in.Load(&source, 1 | 2, 14, nullptr), ZT_E_NOFACTORY);
    }
}

TEST_F(Document, LevelsAreHeldToTheirChunkAndNewerBytesSkipped)
{
    // A chunk four bytes longer than the levels: the extra bytes are passed
    // over and the next frame still loads.
    CBuilder longer;
    longer.Header().EmptyParts().Root().BeginFrame("CNode").BaseLevel(1).TirakLevel().SpatialLevel().NodeLevel({2});
    // The extra value is added before EndFrame, so the patched chunk size covers it.
    longer.I32(0x12345678).EndFrame().InstanceFrame(2, 0);
    {
        CStream in;
        CMemoryByteStream source(longer.bytes);
        ASSERT_EQ(in.Load(&source, 15, 0, nullptr), ZT_OK);
        auto* root = dynamic_cast<CNode*>(in.GetRoot(0));
        ASSERT_NE(root, nullptr);
        EXPECT_NE(root->GetChild(0).Get(), nullptr);
    }
    // A chunk one byte short: the node level may not read the next frame.
    CBuilder shorter;
    shorter.Header().EmptyParts().Root().NodeFrame(1, {});
    // Offset 41 is the low byte of the chunk size: 23 for header and empty tags, 9 for "_Root",
    // then 4 + 5 for "CNode". Taking one from 165 needs no borrow from the next byte. The last
    // byte of the child count then lies outside the chunk but is still present in the source, so
    // it is the chunk limit that must stop the read, not the end of the data.
    const size_t chunkAt = 23 + 9 + 4 + 5;
    shorter.bytes[chunkAt] = static_cast<uint8_t>(shorter.bytes[chunkAt] - 1);
    shorter.I32(0);
    CStream in;
    CMemoryByteStream source(shorter.bytes);
    EXPECT_EQ(in.Load(&source, 15, 0, nullptr), ZT_E_WRONGKIND);
}

TEST_F(Document, AReferenceToAMissingObjectLinksAsNull)
{
    CBuilder b;
    b.Header().EmptyParts().Root().NodeFrame(1, {42}, 43);
    CStream in;
    CMemoryByteStream source(b.bytes);
    ASSERT_EQ(in.Load(&source, 15, 0, nullptr), ZT_OK);
    auto* root = dynamic_cast<CNode*>(in.GetRoot(0));
    ASSERT_NE(root, nullptr);
    // The missing child keeps its place as a null entry instead of being removed, so callers
    // walking the children must expect null.
    EXPECT_EQ(root->GetChildCount(), 1u);
    EXPECT_EQ(root->GetChild(0).Get(), nullptr);
    EXPECT_EQ(root->GetLinkObject(), nullptr);
}

TEST_F(Document, IncrementalReadingLinksAndMergesDuplicates)
{
    CBuilder b;
    // There is no header here: ReadOneObject starts directly at the object part, and references
    // stay unresolved until LinkAll.
    b.Root().NodeFrame(1, {2}).InstanceFrame(2, 0);
    b.BeginFrame("CNode").BaseLevel(1, u"again").TirakLevel().SpatialLevel().NodeLevel({}, 5).EndFrame();
    CStream in;
    CMemoryByteStream source(b.bytes);
    CPointer<CBase> first, second, third;
    ASSERT_EQ(in.ReadOneObject(&source, nullptr, first, false), ZT_OK);
    ASSERT_EQ(in.ReadOneObject(&source, nullptr, second, false), ZT_OK);
    ASSERT_EQ(in.ReadOneObject(&source, nullptr, third, false), ZT_OK);
    // A repeated id does not replace the first object, since others may already refer to it. The
    // repeat waits in this list until LinkAll assigns its contents onto the first.
    EXPECT_EQ(in.m_DuplicateObjects.size(), 1u);
    ASSERT_EQ(in.LinkAll(), ZT_OK);
    auto* node = dynamic_cast<CNode*>(first.Get());
    ASSERT_NE(node, nullptr);
    // The duplicate was assigned onto the object first read under id 1.
    EXPECT_EQ(node->GetName(), L"again");
    EXPECT_EQ(node->GetCustomID(), 5u);
    EXPECT_TRUE(in.m_DuplicateObjects.empty());
    CStream::LoadTable copy;
    in.GetLoadedObjects(copy);
    // Three frames leave two entries because ids 1 and 1 share one. The table is indexed by stored
    // id, so copy[1] is the first object. Unlike Load, LinkAll leaves the table filled, and
    // entries are taken out by RemoveLoadedObject.
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_TRUE(copy[1]->m_bLinked);
    EXPECT_EQ(copy[1]->GetObject(), first.Get());
    EXPECT_TRUE(in.RemoveLoadedObject(1));
    EXPECT_FALSE(in.RemoveLoadedObject(1));
}

TEST_F(Document, RootOperations)
{
    CPointer<CNode> a(new CNode), b(new CNode);
    CStream s;
    EXPECT_EQ(s.AddRoot(nullptr), ZT_E_INVALIDARG);
    EXPECT_EQ(s.AddRoot(a), ZT_OK);
    EXPECT_EQ(s.AddRoot(a), ZT_NOTHING_DONE);
    // Index 1 is just past the single root: SetRoot replaces an existing entry and does not
    // append.
    EXPECT_EQ(s.SetRoot(1, b), ZT_E_INVALIDARG);
    EXPECT_EQ(s.SetRoot(0, a), ZT_NOTHING_DONE);
    EXPECT_EQ(s.SetRoot(0, b), ZT_OK);
    EXPECT_TRUE(s.IsRoot(b));
    EXPECT_FALSE(s.IsRoot(a));
    EXPECT_EQ(s.RemoveRoot(a), ZT_NOTHING_DONE);
    EXPECT_EQ(s.RemoveRoot(b), ZT_OK);
    EXPECT_EQ(s.GetRootCount(), 0u);
    EXPECT_EQ(s.GetRoot(0), nullptr);
    CMemoryByteStream sink;
    EXPECT_EQ(s.SaveObject(&sink, nullptr, nullptr), ZT_E_WRONGKIND);
}

// --- Hostile input ---------------------------------------------------------------

struct Hostile {
    const char* what;
    Bytes bytes;
    Result want;  // with the byte stream telling what is left
};

std::vector<Hostile> HostileTable()
{
    // Returns a fresh builder by value for each entry, so the cases do not add to each other's
    // bytes.
    const auto doc = [] { return CBuilder().Header().EmptyParts(); };
    std::vector<Hostile> t;
    t.push_back({"name length negative", doc().Root().BeginFrame("CNode").Ver(2, 1).U64(1).I32(-1).EndFrame().bytes,
                 ZT_E_WRONGKIND});
    t.push_back({"name length huge", doc().Root().BeginFrame("CNode").Ver(2, 1).U64(1).I32(0x7FFFFFF0).EndFrame().bytes,
                 ZT_E_WRONGKIND});
    t.push_back({"class name huge", doc().Root().I32(0x7FFFFFFF).Raw("CNode").bytes, ZT_E_WRONGKIND});
    t.push_back({"class name negative", doc().I32(-7).bytes, ZT_E_WRONGKIND});
    t.push_back({"chunk negative", doc().Root().Str("CNode").I32(-4).bytes, ZT_E_WRONGKIND});
    t.push_back({"chunk past the data", doc().Root().Str("CNode").I32(0x7FFFFFFF).Ver(2, 1).bytes, ZT_E_WRONGKIND});
    CBuilder children = doc().Root().BeginFrame("CNode").BaseLevel(1).TirakLevel().SpatialLevel();
    // Copying the shared prefix also copies the remembered position of the chunk size, so EndFrame
    // patches the copy correctly. At 8 bytes per id this count would claim about 16 GiB, and must
    // be refused before any space is set aside for it.
    t.push_back({"child count huge",
                 CBuilder(children).Ver(2, 2).I32(0).U8(1).U8(1).U8(0).I32(0x7FFFFFFF).EndFrame().bytes,
                 ZT_E_WRONGKIND});
    t.push_back({"child count negative", CBuilder(children).Ver(2, 2).I32(0).U8(1).U8(1).U8(0).I32(-2).EndFrame().bytes,
                 ZT_E_WRONGKIND});
    CBuilder audio = doc().Root().BeginFrame("CAudioData").BaseLevel(1).TirakLevel();
    // The format fields agree with each other: 22050 samples of 2 bytes give 44100 bytes per
    // second. That leaves the sample length as the one wrong value.
    audio.Ver(2, 0).U16(1).U16(1).I32(22050).I32(44100).U16(2).U16(16);
    t.push_back({"audio length huge", CBuilder(audio).I32(0x7FFFFFFF).EndFrame().bytes, ZT_E_WRONGKIND});
    t.push_back({"audio length negative", CBuilder(audio).I32(-100).EndFrame().bytes, ZT_E_WRONGKIND});
    t.push_back({"extended information count huge",
                 CBuilder().Header().Str("").Str("_ExtendInfo").I32(0x7FFFFFFF).bytes, ZT_E_WRONGKIND});
    // A document without extended information stores an empty tag, so a named tag followed by a
    // count of 0 is inconsistent and refused.
    t.push_back(
        {"extended information count 0", CBuilder().Header().Str("").Str("_ExtendInfo").I32(0).bytes, ZT_E_WRONGKIND});
    t.push_back({"extended information count negative", CBuilder().Header().Str("").Str("_ExtendInfo").I32(-1).bytes,
                 ZT_E_WRONGKIND});
    t.push_back({"wrong thumbnail tag", CBuilder().Header().Str("_Thumb").bytes, ZT_E_WRONGKIND});
    t.push_back({"wrong extended information tag", CBuilder().Header().Str("").Str("_Extend").bytes, ZT_E_WRONGKIND});
    t.push_back({"reference vector count huge",
                 CBuilder(children).Ver(2, 1).I32(0).U8(1).U8(1).U8(1).I32(0x3FFFFFFF).EndFrame().bytes,
                 ZT_E_WRONGKIND});
    // Legacy objects carry no chunk size, so no frame limit can catch a bad count; it has to be
    // held against what is left of the data.
    CBuilder legacy;
    legacy.LegacyHeader("1.50").Str("_Root").Str("CNode").I32(1).Str("").I32(0).I32(0).I32(0);
    legacy.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}).U8(1);
    t.push_back({"old spatial count huge", CBuilder(legacy).I32(0x7FFFFFFF).bytes, ZT_E_WRONGKIND});
    t.push_back({"old spatial count negative", CBuilder(legacy).I32(-3).bytes, ZT_E_WRONGKIND});
    CBuilder legacyNode = legacy;
    legacyNode.I32(0).I32(0).U8(1).U8(1);
    t.push_back({"old child count huge", CBuilder(legacyNode).I32(0x7FFFFFFF).bytes, ZT_E_WRONGKIND});
    return t;
}

TEST_F(Document, HostileInputIsRefusedAndCostsLittle)
{
    for (bool tellsRemaining : {true, false}) {
        for (const Hostile& h : HostileTable()) {
            const std::string what = std::string(h.what) + (tellsRemaining ? "" : " (size unknown)");
            CPointer<CTestThumbnail> held(new CTestThumbnail);
            CPointer<CNode> info(new CNode);
            CPointer<CNode> root(new CNode);
            CStream in;
            // The stream starts with contents of its own, so the checks at the end can tell what a
            // failed load touches: thumbnail and extended information stay, while the root added
            // here is gone.
            in.SetThumbnail(held);
            in.AddExtendInfo(info);
            in.AddRoot(root);
            CMemoryByteStream source(h.bytes, tellsRemaining);
            const auto start = std::chrono::steady_clock::now();
            Result r = ZT_OK;
            int64_t peak = 0;
            {
                // The scope's constructor resets the global counters, so each case starts from
                // zero. The block holds little besides Load and closes before the checks, keeping
                // the heap use of gtest's messages out of the peak.
                streamtest::CAllocationScope scope;
                r = in.Load(&source, 15, 0, nullptr);
                peak = scope.Peak();
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_TRUE(r.IsFailed()) << what;
            // Without a known size a forged length ends at the data's end, a
            // read failure rather than inconsistent data.
            if (tellsRemaining) {
                EXPECT_EQ(r, h.want) << what;
            }
            EXPECT_LT(seconds, 2.0) << what;
            // The limit follows the real input size, not the claimed one. The 41-byte "class name
            // huge" case may use 41 * 4 + 262144 = 262308 bytes, while its length field claims
            // nearly 2 GiB.
            EXPECT_LT(peak, static_cast<int64_t>(h.bytes.size()) * 4 + 256 * 1024) << what;
            // The caller's thumbnail and extended information are as they were.
            EXPECT_EQ(in.GetThumbnail(), held.Get()) << what;
            ASSERT_EQ(in.GetExtendInfoCount(), 1u) << what;
            EXPECT_EQ(in.GetExtendInfo(0), info.Get()) << what;
            EXPECT_EQ(in.GetRootCount(), 0u) << what;
        }
    }
}

// --- Truncation ---------------------------------------------------------------------

TEST_F(Document, TruncationAtEveryByte)
{
    Scene scene;
    CStream out;
    CPointer<CTestThumbnail> thumb(new CTestThumbnail);
    out.SetThumbnail(thumb);
    CPointer<CNode> info(new CNode);
    out.AddExtendInfo(info);
    const Bytes bytes = SaveScene(out, scene);
    // Where the object part starts: after header, thumbnail part and the
    // extended-information part, each of known size.
    const size_t objectsAt = 15 + (14 + thumb->GetDiskUsed()) + (19 + info->GetDiskUsed());
    std::vector<size_t> boundaries;
    for (const Frame& f : ObjectFrames(bytes, objectsAt)) boundaries.push_back(f.start);
    boundaries.push_back(bytes.size());
    // Four frame starts and the end of the data. A document cut at one of these holds whole frames
    // only and cannot be told from a shorter one, so it loads.
    ASSERT_EQ(boundaries.size(), 5u);
    for (bool tellsRemaining : {true, false}) {
        // The upper bound is included so that the uncut document is tried as well.
        for (size_t k = 0; k <= bytes.size(); ++k) {
            CStream in;
            CMemoryByteStream source(bytes, tellsRemaining);
            source.FailAt(k);
            const Result r = in.Load(&source, 15, 0, nullptr);
            const bool boundary = std::find(boundaries.begin(), boundaries.end(), k) != boundaries.end();
            if (boundary) {
                ASSERT_EQ(r, ZT_OK) << "cut at " << k;
                // A cut exactly at the start of the object part leaves a valid document without
                // roots. From the second border on the root frame is complete, and children that
                // were cut away link as null.
                EXPECT_EQ(in.GetRootCount(), k > objectsAt ? 1u : 0u) << "cut at " << k;
            } else {
                ASSERT_TRUE(r.IsFailed()) << "cut at " << k;
                // Frames read completely before the cut must not survive the failure as a
                // half-loaded root.
                EXPECT_EQ(in.GetRootCount(), 0u);
            }
        }
    }
}

}  // namespace
