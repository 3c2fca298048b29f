// The class levels of the scene-graph objects: sizes and bytes written,
// every stored version read back, typed links, the rotation clean-up, cycle
// refusal and the audio checks.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "DocumentBuilder.h"
#include "MemoryByteStream.h"
#include "ZTAudioData.h"
#include "ZTAudioInstance.h"
#include "ZTBoundingMesh.h"
#include "ZTLinkedCast.h"
#include "ZTNode.h"
#include "ZTStream.h"

using namespace ZT;
using streamtest::CBuilder;
using streamtest::CMemoryByteStream;
using Bytes = std::vector<uint8_t>;

namespace {

// Compares saved frames with hand-built bytes, and loads hand-built or saved documents to check
// the fields and links that come out. The fixture swaps the factories for "CNode" and
// "CAudioInstance" with probe classes, so loaded nodes can be cast to CProbeNode and counted while
// alive. Documents come from CBuilder, where objects name each other by stored id and the links
// are made once the objects exist. Factories and counters are shared by the whole process, so the
// fixture restores the built-in factories after each test, and the spacing must go back to zero
// after use.
std::atomic<int> g_nLiveNodes{0};
std::atomic<int> g_nLiveInstances{0};

// Nodes and instances whose fields the tests can read, and that count how
// many are alive, so a leak a document builds shows.
class CProbeNode : public CNode {
public:
    CProbeNode() { ++g_nLiveNodes; }
    ~CProbeNode() override { --g_nLiveNodes; }
    static Result Factory(CPointer<CBase>& out)
    {
        out = new CProbeNode;
        return ZT_OK;
    }
    bool Flag1() const { return m_bNodeFlag1; }
    bool Flag2() const { return m_bNodeFlag2; }
    bool Flag3() const { return m_bNodeFlag3; }
    bool SpatialFlag1() const { return m_bSpatialFlag1; }
    bool SpatialFlag2() const { return m_bSpatialFlag2; }
    const std::vector<CPointer<CSpatial>>& Children() const { return m_Children; }
    void SetTransform(const CMatrix3<float>& r, const CVector3<float>& t, const CVector3<float>& s)
    {
        m_mRotation = r;
        m_vTranslation = t;
        m_vScale = s;
    }
    // The two spatial flags are derived from f1 and always differ, so a save or load that swaps
    // them is caught. With f1 true they are 0 and 1.
    void SetFields(int32_t attribute, int32_t option, bool f1, bool f2, bool f3)
    {
        m_nSpatialAttribute = attribute;
        m_nSpatialOption = option;
        m_bNodeFlag1 = f1;
        m_bNodeFlag2 = f2;
        m_bNodeFlag3 = f3;
        m_bSpatialFlag1 = !f1;
        m_bSpatialFlag2 = f1;
    }
    void SetLinkObject(CBase* object) { m_pLinkObject = object; }
    // Puts an empty entry straight into the child list, without going through AttachChild. It is
    // saved as id 0 and still takes eight bytes.
    void PushNull() { m_Children.emplace_back(); }
};

// A node whose factory first makes and drops `g_nSpacing` other objects, so
// the objects of one load get runtime ids far apart.
std::atomic<int> g_nSpacing{0};
class CSpacedNode : public CProbeNode {
public:
    static Result Factory(CPointer<CBase>& out)
    {
        // Each spacer dies at the end of its round, having used up an id. It is a plain CNode, so
        // the count of live probe nodes does not move.
        for (int i = 0; i < g_nSpacing.load(); ++i) CPointer<CNode> spacer(new CNode);
        out = new CSpacedNode;
        return ZT_OK;
    }
};

class CProbeInstance : public CAudioInstance {
public:
    CProbeInstance() { ++g_nLiveInstances; }
    ~CProbeInstance() override { --g_nLiveInstances; }
    static Result Factory(CPointer<CBase>& out)
    {
        out = new CProbeInstance;
        return ZT_OK;
    }
};

class ClassLevel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The built-in factories go in first, because the probe factories below must replace two
        // of them.
        RegisterBuiltInClassFactories();
        RegisterClassFactory("CNode", &CProbeNode::Factory);
        RegisterClassFactory("CAudioInstance", &CProbeInstance::Factory);
    }
    // Registrations outlast the fixture, so without this later tests would be given probe objects.
    void TearDown() override { RegisterBuiltInClassFactories(); }

    // Loads `bytes` as a whole document (every part, no skipping).
    Result LoadAll(CStream& stream, const Bytes& bytes)
    {
        // The byte source lives only for this call; callers look at the loaded objects afterwards
        // and do not read on from the stream.
        CMemoryByteStream in(bytes);
        return stream.Load(&in, 15, 0, nullptr);
    }
};

Bytes SavedFrame(const CBase& object)
{
    CMemoryByteStream sink;
    CStream stream;
    stream.SetByteStream(&sink);
    EXPECT_EQ(object.Save(stream, nullptr), ZT_OK);
    return sink.Bytes();
}

// Copies the bytes because the offset is often unaligned: after the name "CNode" the chunk size
// starts at byte 9. The caller must leave four bytes from `at` on.
int32_t I32At(const Bytes& b, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST_F(ClassLevel, DiskUsedIsWhatSaveWritesAndTheChunkCoversTheRest)
{
    struct Case {
        const char* what;
        CPointer<CBase> object;
        uint32_t diskUsed;  // worked out from the level tables
    };
    CPointer<CNode> none(new CNode);
    CPointer<CNode> named(new CNode);
    ASSERT_EQ(named->SetName(L"abc"), ZT_OK);
    CPointer<CNode> one(new CNode);
    ASSERT_EQ(one->AttachChild(new CNode), ZT_OK);
    CPointer<CNode> three(new CNode);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(three->AttachChild(new CAudioInstance), ZT_OK);
    // CProbeNode has no RTTI of its own, so it is saved under the name "CNode" and its sizes
    // compare directly with those of plain nodes.
    CPointer<CProbeNode> withNull(new CProbeNode);
    withNull->PushNull();
    CPointer<CAudioData> audio(new CAudioData);
    std::vector<unsigned char> samples(44100, 0x5A);
    ASSERT_EQ(audio->SetRawData(44100, samples.data()), ZT_OK);
    const Case cases[] = {
        {"node, no name, no children", none, 178},  // 5 + 0 + 28 + 32 + 94 + 19
        {"node named abc", named, 184},
        {"node, one child", one, 186},
        {"node, three children", three, 202},
        {"node, one null entry", withNull, 186},
        {"audio instance", CPointer<CBase>(new CAudioInstance), 220},  // 14 + 28 + 32 + 94 + 52
        {"audio data, 44,100 bytes", audio, 44198},                    // 10 + 28 + 32 + 28 + 44,100
        {"empty audio data", CPointer<CBase>(new CAudioData), 98},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.object->GetDiskUsed(), c.diskUsed) << c.what;
        const Bytes bytes = SavedFrame(*c.object);
        EXPECT_EQ(bytes.size(), c.diskUsed) << c.what;
        const int32_t nameLength = I32At(bytes, 0);
        // The chunk size follows the class name and covers all that comes after itself. For the
        // plain node that is 178 - 5 - 8 = 165.
        EXPECT_EQ(I32At(bytes, 4 + nameLength), int32_t(c.diskUsed) - nameLength - 8) << c.what;
    }
    // Takes off the root, tirak and spatial levels and leaves the node's own: 8 bytes of version,
    // 4 of custom id, 3 flags and 4 of child count.
    EXPECT_EQ(none->GetDiskUsed() - 33 - 32 - 94, 19u);
}

TEST_F(ClassLevel, NodeFrameBytesAreTheLayoutTables)
{
    CPointer<CProbeNode> node(new CProbeNode);
    const CMatrix3<float> r(0, 1, 0, -1, 0, 0, 0, 0, 1);
    node->SetTransform(r, CVector3<float>(1.5f, -2, 3), CVector3<float>(2, 2, 0.5f));
    node->SetFields(7, 3, true, false, true);
    // The top bit is set, so the value shows that all 32 bits survive being written as a signed
    // integer.
    node->SetCustomID(0xA1B2C3D4u);
    CPointer<CAudioInstance> child(new CAudioInstance);
    ASSERT_EQ(node->AttachChild(child), ZT_OK);
    node->PushNull();
    node->SetLinkObject(child);

    CBuilder want;
    // Two child entries add 16 bytes to the plain node's 178; the 13 taken off are the name
    // length, the name and the chunk size itself.
    want.Str("CNode").I32(178 + 16 - 13).Ver(2, 1).U64(node->GetObjectID()).WStr(u"");
    want.Ver(2, 1).U64(0).U64(0).U64(0);
    want.Ver(2, 4).Floats({0, 1, 0, -1, 0, 0, 0, 0, 1}).Floats({1.5f, -2, 3}).Floats({2, 2, 0.5f}).I32(7);
    // The link object's id comes first and the empty second reference is zero. The flags are 0 and
    // 1 because SetFields derives them from f1, which is true here.
    want.U64(child->GetObjectID()).U64(0).U8(0).U8(1).I32(3);
    // The child is named by id both here and as the link object. Its own frame is not part of the
    // node's, and the null entry keeps its place as a zero.
    want.Ver(2, 2).I32(int32_t(0xA1B2C3D4u)).U8(1).U8(0).U8(1).I32(2).U64(child->GetObjectID()).U64(0);
    EXPECT_EQ(SavedFrame(*node), want.bytes);
}

TEST_F(ClassLevel, InstanceAndAudioFrameBytesAreTheLayoutTables)
{
    CPointer<CAudioData> audio(new CAudioData);
    const unsigned char samples[] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(audio->SetRawData(6, samples), ZT_OK);
    *audio->GetFormat() = ZTPCMFormat{1, 2, 8000, 32000, 4, 16};
    CPointer<CAudioInstance> instance(new CAudioInstance);
    instance->SetAudioData(audio);
    instance->m_fStart = 10;
    instance->m_fHeadTrim = 20;
    instance->m_fTailTrim = 30;
    instance->m_fFadeIn = 40;
    instance->m_fFadeOut = 50;
    instance->m_fVolume = 0.25f;
    instance->m_fParamA = 0.5f;
    instance->m_fParamB = 0.75f;
    instance->m_nID = -9;

    CBuilder want;
    // The whole frame is 220 bytes; less 4 for the name length, 14 for the name and 4 for the
    // chunk size, that leaves 198.
    want.Str("CAudioInstance").I32(198).Ver(2, 1).U64(instance->GetObjectID()).WStr(u"");
    want.TirakLevel().SpatialLevel();
    // m_fParamB is stored before m_fParamA, so 0.75 precedes 0.5. The fields are given different
    // values so that a swap shows.
    want.Ver(2, 2).Floats({10, 20, 30, 40, 50, 0.25f, 0.75f, 0.5f}).U64(audio->GetObjectID()).I32(-9);
    EXPECT_EQ(SavedFrame(*instance), want.bytes);

    CBuilder wantAudio;
    wantAudio.Str("CAudioData").I32(98 + 6 - 18).Ver(2, 1).U64(audio->GetObjectID()).WStr(u"");
    // The format values agree with each other: 2 channels of 16 bits make 4 bytes a frame, and
    // 8000 frames a second make 32000 bytes.
    wantAudio.TirakLevel().Ver(2, 0).U16(1).U16(2).I32(8000).I32(32000).U16(4).U16(16).I32(6);
    for (unsigned char s : samples) wantAudio.U8(s);
    EXPECT_EQ(SavedFrame(*audio), wantAudio.bytes);
}

TEST_F(ClassLevel, FieldsRoundTripThroughADocument)
{
    CPointer<CProbeNode> node(new CProbeNode);
    ASSERT_EQ(node->SetName(L"r\u00F6ot\U0001F600"), ZT_OK);
    node->SetTransform(CMatrix3<float>(0, 0, 1, 0, 1, 0, -1, 0, 0), CVector3<float>(4, 5, 6), CVector3<float>(1, 2, 3));
    node->SetFields(9, 1, false, true, true);
    node->SetCustomID(77);
    CPointer<CAudioInstance> instance(new CAudioInstance);
    instance->m_fStart = 125;
    instance->m_fVolume = 0.5f;
    instance->m_fParamA = 0.25f;
    instance->m_fParamB = 2;
    instance->m_nID = 12;
    CPointer<CAudioData> audio(new CAudioData);
    const unsigned char samples[] = {9, 8, 7, 6};
    ASSERT_EQ(audio->SetRawData(4, samples), ZT_OK);
    instance->SetAudioData(audio);
    ASSERT_EQ(node->AttachChild(instance), ZT_OK);

    CStream out;
    // Only the node is added as a root. The instance and its audio data get into the document
    // because saving follows the references from there.
    ASSERT_EQ(out.AddRoot(node), ZT_OK);
    CMemoryByteStream sink;
    ASSERT_EQ(out.Save(&sink, nullptr), ZT_OK);

    CStream in;
    ASSERT_EQ(LoadAll(in, sink.Bytes()), ZT_OK);
    ASSERT_EQ(in.GetRootCount(), 1u);
    // This cast works only because the fixture's factory answers for "CNode"; the built-in class
    // would give null here.
    auto* loaded = dynamic_cast<CProbeNode*>(in.GetRoot(0));
    ASSERT_NE(loaded, nullptr);
    // Ids in a document only connect its objects to each other, so the loaded copy has a new one
    // and both can exist side by side.
    EXPECT_NE(loaded->GetObjectID(), node->GetObjectID());
    EXPECT_EQ(loaded->GetName(), node->GetName());
    EXPECT_EQ(loaded->GetCustomID(), 77u);
    EXPECT_EQ(loaded->GetSpatialAttribute(), 9);
    EXPECT_EQ(loaded->GetSpatialOption(), 1);
    EXPECT_FALSE(loaded->Flag1());
    EXPECT_TRUE(loaded->Flag2());
    EXPECT_TRUE(loaded->Flag3());
    // SetFields was given f1 as false, so the first spatial flag is true and the second false.
    EXPECT_TRUE(loaded->SpatialFlag1());
    EXPECT_FALSE(loaded->SpatialFlag2());
    EXPECT_EQ(loaded->GetTranslation().x, 4);
    EXPECT_EQ(loaded->GetScale().z, 3);
    // A quarter turn about y survives the clean-up within rounding.
    const float want[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(static_cast<const float*>(loaded->GetRotation())[i], want[i], 1e-6f);
    ASSERT_EQ(loaded->GetChildCount(), 1u);
    auto* child = dynamic_cast<CAudioInstance*>(loaded->GetChild(0).Get());
    ASSERT_NE(child, nullptr);
    // The parent is not stored in the child's frame; it is set when the node links its children.
    EXPECT_EQ(child->GetParent(), loaded);
    EXPECT_EQ(child->m_fStart, 125);
    EXPECT_EQ(child->m_fVolume, 0.5f);
    EXPECT_EQ(child->m_fParamA, 0.25f);
    EXPECT_EQ(child->m_fParamB, 2);
    EXPECT_EQ(child->m_nID, 12);
    ASSERT_NE(child->GetAudioData(), nullptr);
    ASSERT_EQ(child->GetAudioData()->GetRawDataSize(), 4);
    EXPECT_EQ(std::memcmp(child->GetAudioData()->GetRawData(), samples, 4), 0);
}

TEST_F(ClassLevel, StoredVersionBranches)
{
    struct Case {
        const char* what;
        int32_t spatialMinor;
        int32_t attribute;
        int32_t attributeWant;
    };
    // Attribute 512 meant nothing before 2.01.
    const Case cases[] = {
        {"2.00 attribute 512", 0, 512, 0}, {"2.01 attribute 512", 1, 512, 512}, {"2.00 attribute 5", 0, 5, 5}};
    for (const Case& c : cases) {
        CBuilder b;
        b.Header().EmptyParts().Root().BeginFrame("CNode").BaseLevel(5).TirakLevel();
        // This older record is 81 bytes against 94 for 2.04: the two references are 4 bytes
        // shorter each, and the second flag and the 4-byte option are absent. Reading it with the
        // newer layout would run into the node level.
        b.Ver(2, c.spatialMinor).Identity3().Floats({0, 0, 0, 1, 1, 1}).I32(c.attribute);
        b.I32(0).I32(0).U8(1);  // two 4-byte refs, flag 1
        b.NodeLevel({}).EndFrame();
        CStream in;
        ASSERT_EQ(LoadAll(in, b.bytes), ZT_OK) << c.what;
        auto* node = dynamic_cast<CNode*>(in.GetRoot(0));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetSpatialAttribute(), c.attributeWant) << c.what;
        // The option is not in this record, so the value the object was made with must remain.
        EXPECT_EQ(node->GetSpatialOption(), 2) << c.what;  // stored from 2.03 only
    }
}

TEST_F(ClassLevel, InstanceLevelVersions)
{
    struct Case {
        const char* what;
        int32_t minor;
        bool hasID;
    };
    const Case cases[] = {{"2.0: 4-byte audio id, no instance id", 0, false},
                          {"2.1: 4-byte audio id and instance id", 1, true}};
    for (const Case& c : cases) {
        CBuilder b;
        // Only the node is marked as a root. The instance and the audio data follow as objects 2
        // and 3 and are reached through their ids.
        b.Header().EmptyParts().Root().BeginFrame("CNode").BaseLevel(1).TirakLevel().SpatialLevel().NodeLevel({2});
        b.EndFrame();
        b.BeginFrame("CAudioInstance").BaseLevel(2).TirakLevel().SpatialLevel();
        // Eight different floats show which field each position fills: the seventh goes to
        // m_fParamB and the eighth to m_fParamA. The audio id after them is 4 bytes wide in both
        // versions.
        b.Ver(2, c.minor).Floats({1, 2, 3, 4, 5, 6, 7, 8}).I32(3);
        if (c.hasID) b.I32(44);
        b.EndFrame();
        b.AudioFrame(3, {1, 2});
        CStream in;
        ASSERT_EQ(LoadAll(in, b.bytes), ZT_OK) << c.what;
        auto* node = dynamic_cast<CNode*>(in.GetRoot(0));
        ASSERT_NE(node, nullptr);
        auto* instance = dynamic_cast<CAudioInstance*>(node->GetChild(0).Get());
        ASSERT_NE(instance, nullptr) << c.what;
        // Where the record holds no instance id, the field keeps its initial 0.
        EXPECT_EQ(instance->m_nID, c.hasID ? 44 : 0) << c.what;
        EXPECT_EQ(instance->m_fParamB, 7) << c.what;
        EXPECT_EQ(instance->m_fParamA, 8) << c.what;
        ASSERT_NE(instance->GetAudioData(), nullptr) << c.what;
        EXPECT_EQ(instance->GetAudioData()->GetRawDataSize(), 2) << c.what;
    }
}

TEST_F(ClassLevel, ALevelNewerThanItsClassIsRefused)
{
    struct Case {
        const char* what;
        int32_t tirakMinor, spatialMinor, nodeMinor;
        Result want;
    };
    // Each refused row raises one level by a single minor version and leaves the others at the
    // newest they accept, so the error can come only from that level. The last row shows that an
    // older level is still read.
    const Case cases[] = {
        {"tirak 2.2", 2, 4, 2, ZT_E_VERSION},
        {"spatial 2.5", 1, 5, 2, ZT_E_VERSION},
        {"node 2.3", 1, 4, 3, ZT_E_VERSION},
        {"tirak 2.0 accepted", 0, 4, 2, ZT_OK},
    };
    for (const Case& c : cases) {
        CBuilder b;
        b.Header().EmptyParts().Root().BeginFrame("CNode").BaseLevel(1);
        b.Ver(2, c.tirakMinor);
        // Tirak 2.0 stores its three references in 4 bytes each and 2.1 in 8. The layout has to
        // match the record, or the accepted row would fail for the wrong reason.
        if (c.tirakMinor >= 1) {
            b.U64(0).U64(0).U64(0);
        } else {
            b.I32(0).I32(0).I32(0);
        }
        b.Ver(2, c.spatialMinor).Identity3().Floats({0, 0, 0, 1, 1, 1}).I32(0).U64(0).U64(0).U8(1).U8(0).I32(2);
        b.Ver(2, c.nodeMinor).I32(0).U8(1).U8(1).U8(0).I32(0).EndFrame();
        CStream in;
        EXPECT_EQ(LoadAll(in, b.bytes), c.want) << c.what;
    }
}

TEST_F(ClassLevel, RotationNoiseIsZeroedOnLoad)
{
    // A turn about x whose quaternion is (cos h, sin h, 0, 0); rows as the
    // row-vector convention stores them: (1 0 0), (0 c s), (0 -s c).
    struct Case {
        const char* what;
        double halfSine;
        bool zeroed;
    };
    // The two rows lie on either side of the size below which a quaternion component counts as
    // noise.
    const Case cases[] = {{"component 5e-6 becomes 0", 5e-6, true}, {"component 2e-5 stays", 2e-5, false}};
    for (const Case& c : cases) {
        const double h = std::asin(c.halfSine);
        // The quaternion holds the half angle h, so the matrix is built from 2h. For the first row
        // the sine is about 1e-5 and the cosine rounds to 1 as a float.
        const float cs = static_cast<float>(std::cos(2 * h));
        const float sn = static_cast<float>(std::sin(2 * h));
        CBuilder b;
        b.Header().EmptyParts().Root().BeginFrame("CNode").BaseLevel(1).TirakLevel();
        b.Ver(2, 4).Floats({1, 0, 0, 0, cs, sn, 0, -sn, cs}).Floats({0, 0, 0, 1, 1, 1}).I32(0);
        b.U64(0).U64(0).U8(1).U8(0).I32(2).NodeLevel({}).EndFrame();
        CStream in;
        ASSERT_EQ(LoadAll(in, b.bytes), ZT_OK);
        auto* node = dynamic_cast<CNode*>(in.GetRoot(0));
        ASSERT_NE(node, nullptr);
        const float* m = node->GetRotation();
        if (c.zeroed) {
            const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            // The comparison is exact: with its x component gone the quaternion is that of no turn
            // at all, so not even rounding may be left.
            for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], identity[i]) << c.what << " entry " << i;
        } else {
            // The entry is 2 sin h cos h, about 2 * 2e-5 = 4e-5, and its mirror entry has the
            // opposite sign.
            EXPECT_NEAR(m[5], 4e-5f, 1e-6f) << c.what;
            EXPECT_NEAR(m[7], -4e-5f, 1e-6f) << c.what;
        }
    }
}

TEST_F(ClassLevel, EachRotationIsCleanedOnItsOwnWhateverCameBefore)
{
    // Rotations in a row where each differs from the one before, and some
    // come back: every node must get its own rotation's clean-up. A turn
    // about x by a half angle whose sine is 5e-6 loses its x component and
    // becomes the identity; one of 2e-5 keeps it, so its (1,2) entry stays
    // 2 sin h cos h, about 4e-5.
    const auto turn = [](double halfSine) {
        const double h = std::asin(halfSine);
        return std::vector<float>{1,
                                  0,
                                  0,
                                  0,
                                  static_cast<float>(std::cos(2 * h)),
                                  static_cast<float>(std::sin(2 * h)),
                                  0,
                                  -static_cast<float>(std::sin(2 * h)),
                                  static_cast<float>(std::cos(2 * h))};
    };
    const std::vector<float> noisy = turn(5e-6);
    const std::vector<float> kept = turn(2e-5);
    const std::vector<float> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The order covers a change from one rotation to another, a return to an earlier one and the
    // same one twice running. A result carried over from the node before would show at the next
    // change.
    const std::vector<const std::vector<float>*> order = {&noisy, &kept, &noisy, &identity, &kept, &kept, &noisy};
    CBuilder b;
    b.Header().EmptyParts();
    for (size_t i = 0; i < order.size(); ++i) {
        // Every node is a root of its own, and ids start at 1 because 0 means no object.
        b.Root().BeginFrame("CNode").BaseLevel(i + 1).TirakLevel().Ver(2, 4);
        for (float f : *order[i]) b.F32(f);
        b.Floats({0, 0, 0, 1, 1, 1}).I32(0).U64(0).U64(0).U8(1).U8(0).I32(2).NodeLevel({}).EndFrame();
    }
    CStream in;
    ASSERT_EQ(LoadAll(in, b.bytes), ZT_OK);
    ASSERT_EQ(in.GetRootCount(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        auto* node = dynamic_cast<CNode*>(in.GetRoot(static_cast<uint32_t>(i)));
        ASSERT_NE(node, nullptr) << i;
        const float* m = node->GetRotation();
        // Compares addresses, not values: the list points at the vectors above, so this tells
        // which rotation the node was given.
        if (order[i] == &kept) {
            EXPECT_NEAR(m[5], 4e-5f, 1e-6f) << "node " << i;
            EXPECT_NEAR(m[7], -4e-5f, 1e-6f) << "node " << i;
            EXPECT_NEAR(m[4], 1.0f, 1e-6f) << "node " << i;
        } else {
            for (int k = 0; k < 9; ++k) EXPECT_EQ(m[k], identity[k]) << "node " << i << " entry " << k;
        }
    }
}

// A document of version 1.50: no chunk sizes, no version records, 4-byte
// ids, narrow names, the old spatial matrix and the old child list.
Bytes LegacyDocument(const std::string& version, std::vector<int32_t> childIDs)
{
    CBuilder b;
    b.LegacyHeader(version);
    // "_Root" marks the object that follows as a root. The two instances below are written without
    // it, so the document has one root.
    b.Str("_Root").Str("CNode").I32(1).Str("n\xE9");  // id 1, name "n" U+00E9
    b.I32(0).I32(0).I32(0);                           // three 4-byte list heads
    // A 4x4 matrix holds the whole transform: the first three rows are the axes with the scale 2
    // in them, and the last row is the translation 7, 8, 9.
    b.Floats({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 7, 8, 9, 1});
    b.U8(1).I32(2).I32(111).I32(222);  // flag 1, two discarded values
    // The 5 is the old field that the load drops, followed by the node's first two flags. The
    // third flag is not stored at this version.
    b.I32(5).U8(0).U8(1).I32(int32_t(childIDs.size()));
    for (int32_t id : childIDs) b.I32(id);
    // The instances always get ids 7 and 9, whatever child ids the caller passes, so those are the
    // ids that can be linked.
    for (int32_t id : {7, 9}) {
        b.Str("CAudioInstance").I32(id).Str("");
        b.I32(0).I32(0).I32(0);
        b.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}).U8(1).I32(0);
        // The first float, which loads as m_fStart, repeats the object's id, so a test can tell
        // which instance ended up where. The zero after the floats is the 4-byte audio id.
        b.Floats({float(id), 0, 0, 0, 0, 1, 1, 1}).I32(0);  // no instance id before 2.01
    }
    return b.bytes;
}

TEST_F(ClassLevel, LegacyDocumentBelowTwo)
{
    CStream in;
    CMemoryByteStream bytes(LegacyDocument("1.50", {7, 0, 9}));
    // This document is built without the empty parts that the newer ones put after their header,
    // so only parts 1 and 8 are asked for.
    ASSERT_EQ(in.Load(&bytes, 1 | 8, 0, nullptr), ZT_OK);
    EXPECT_EQ(in.m_nVersion, 150);
    ASSERT_EQ(in.GetRootCount(), 1u);
    auto* node = dynamic_cast<CProbeNode*>(in.GetRoot(0));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetName(), L"n\u00E9");
    EXPECT_EQ(node->GetCustomID(), 0u);  // the old field is discarded
    EXPECT_FALSE(node->Flag1());
    EXPECT_TRUE(node->Flag2());
    EXPECT_FALSE(node->Flag3());
    EXPECT_EQ(node->GetScale().x, 2);
    EXPECT_EQ(node->GetTranslation().z, 9);
    // Ids 7, 0, 9: two children, linked to the objects under 7 and 9.
    ASSERT_EQ(node->GetChildCount(), 2u);
    auto* first = dynamic_cast<CAudioInstance*>(node->GetChild(0).Get());
    auto* second = dynamic_cast<CAudioInstance*>(node->GetChild(1).Get());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Stored ids do not survive the load, so the start time is what shows that the first entry was
    // linked to object 7 and the second to object 9.
    EXPECT_EQ(first->m_fStart, 7);
    EXPECT_EQ(second->m_fStart, 9);
    EXPECT_EQ(first->GetParent(), node);
}

TEST_F(ClassLevel, TypedLinksTakeOnlyTheirKind)
{
    // Child 3 is audio data and the instance's audio reference names a node:
    // both link as null; the link object takes anything.
    CBuilder b;
    b.Header().EmptyParts().Root().NodeFrame(1, {2, 3}, 3);
    // All three tirak references and the second spatial one name the audio data, which is none of
    // the kinds they accept. The audio reference names node 1.
    b.BeginFrame("CAudioInstance").BaseLevel(2).TirakLevel(3, 3, 3).SpatialLevel(0, 3).InstanceLevel(1).EndFrame();
    b.AudioFrame(3, {0, 0});
    CStream in;
    // A reference to the wrong kind of object is not an error; the load succeeds and only the link
    // is dropped.
    ASSERT_EQ(LoadAll(in, b.bytes), ZT_OK);
    auto* node = dynamic_cast<CNode*>(in.GetRoot(0));
    ASSERT_NE(node, nullptr);
    // The refused child keeps its place as a null entry, so code that walks the children of a
    // loaded node must expect nulls.
    ASSERT_EQ(node->GetChildCount(), 2u);
    auto* instance = dynamic_cast<CAudioInstance*>(node->GetChild(0).Get());
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(node->GetChild(1).Get(), nullptr);
    EXPECT_EQ(instance->GetAudioData(), nullptr);
    EXPECT_EQ(instance->GetControllers(), nullptr);
    EXPECT_EQ(instance->GetModifiers(), nullptr);
    EXPECT_EQ(instance->GetCustomData(), nullptr);
    EXPECT_EQ(instance->GetBoundingMesh(), nullptr);
    ASSERT_NE(node->GetLinkObject(), nullptr);
    EXPECT_TRUE(node->GetLinkObject()->IsKindOf(&g_CAudioDataRtti));
}

TEST_F(ClassLevel, CyclesADocumentBuildsAreBrokenAndNothingLeaks)
{
    struct Case {
        const char* what;
        std::vector<std::vector<uint64_t>> children;  // of nodes 1, 2, 3
        std::vector<uint64_t> links;                  // link object of nodes 1, 2, 3
        std::vector<uint32_t> childCounts;            // linked children after the load
    };
    // The link that would close a ring is dropped and the rest stay. In the ring of three, nodes 1
    // and 2 keep their child and node 3 loses its link back to node 1. A child that already has a
    // parent is not linked a second time.
    const Case cases[] = {
        {"node is its own child", {{1}, {}, {}}, {0, 0, 0}, {0, 0, 0}},
        {"two nodes hold each other", {{2}, {1}, {}}, {0, 0, 0}, {1, 0, 0}},
        {"three in a ring", {{2}, {3}, {1}}, {0, 0, 0}, {1, 1, 0}},
        {"one child under two nodes", {{3}, {3}, {}}, {0, 0, 0}, {1, 0, 0}},
        {"a child named twice", {{2, 2}, {}, {}}, {0, 0, 0}, {1, 0, 0}},
        {"link object is the node", {{}, {}, {}}, {1, 0, 0}, {0, 0, 0}},
        {"link object is the parent", {{2}, {}, {}}, {0, 1, 0}, {1, 0, 0}},
        {"links in a ring", {{}, {}, {}}, {2, 3, 1}, {0, 0, 0}},
    };
    // Each document as written, with its stored ids far apart, and read by a
    // factory that leaves its objects' own ids far apart: the lookups and the
    // cycle walk have a path for ids in a short run and one for the others.
    struct Layout {
        const char* what;
        uint64_t idStep;
        int spacing;
    };
    const Layout layouts[] = {{"ids in a run", 1, 0}, {"stored ids apart", 1'000'003, 0}, {"objects apart", 1, 500}};
    for (const Layout& layout : layouts) {
        // Registering again replaces the factory from the layout before. Both factories make probe
        // nodes, so the live count works for every layout.
        RegisterClassFactory("CNode", layout.spacing ? &CSpacedNode::Factory : &CProbeNode::Factory);
        g_nSpacing = layout.spacing;
        // Zero must stay zero, as it means no reference. With a step of 1,000,003 the ids 1, 2, 3
        // become 1, 1000004 and 2000007.
        const auto stored = [&](uint64_t id) { return id == 0 ? 0 : 1 + (id - 1) * layout.idStep; };
        for (const Case& c : cases) {
            ASSERT_EQ(g_nLiveNodes.load(), 0);
            {
                CBuilder b;
                b.Header().EmptyParts().Root();
                for (uint64_t i = 0; i < 3; ++i) {
                    std::vector<uint64_t> children;
                    for (uint64_t child : c.children[i]) children.push_back(stored(child));
                    b.NodeFrame(stored(i + 1), children, stored(c.links[i]));
                }
                CStream in;
                ASSERT_EQ(LoadAll(in, b.bytes), ZT_OK) << c.what << ", " << layout.what;
                auto* root = dynamic_cast<CNode*>(in.GetRoot(0));
                ASSERT_NE(root, nullptr);
                uint32_t linked = 0;
                // Dropped links may remain as null entries, so only the entries that hold an
                // object are counted.
                for (uint32_t i = 0; i < root->GetChildCount(); ++i) linked += root->GetChild(i) ? 1 : 0;
                EXPECT_EQ(linked, c.childCounts[0]) << c.what << ", " << layout.what;
                // Whatever is left is a tree: the searches end.
                std::vector<CBase*> found;
                // A ring left among the children would keep this search from ending, so returning
                // at all is part of the check.
                root->GetAllObjectsByNameRtti(found, nullptr, &g_CNodeRtti, false);
                EXPECT_LE(found.size(), 3u) << c.what << ", " << layout.what;
                EXPECT_EQ(root->GetRoot(), root) << c.what << ", " << layout.what;
            }
            // Nodes hold their children by counted pointers, so a ring left unbroken would keep
            // its nodes alive after the stream is gone.
            EXPECT_EQ(g_nLiveNodes.load(), 0) << c.what << ", " << layout.what << ": objects leaked";
        }
    }
    g_nSpacing = 0;
}

// Typed links remember the last cast per target class; any order of
// classes, and a class whose CBase is not at the start of the object, must
// give what dynamic_cast gives.
TEST(LinkedCast, AgreesWithDynamicCastInAnyOrder)
{
    struct CFront {
        virtual ~CFront() = default;
        int32_t padding[5] = {};
    };
    // CFront comes first, so the CNode part, and the CBase in it, lies further into the object. A
    // cast that assumes both start at the same address would go wrong here.
    class CBehind : public CFront, public CNode {};
    const CPointer<CBase> objects[] = {
        CPointer<CBase>(new CNode), CPointer<CBase>(new CAudioInstance), CPointer<CBase>(new CAudioData),
        CPointer<CBase>(static_cast<CNode*>(new CBehind)), CPointer<CBase>(new CBoundingMesh)};
    // Makes sure the compiler really laid the object out that way; casting to void pointer gives
    // the start of the whole object.
    ASSERT_NE(static_cast<void*>(objects[3].Get()), dynamic_cast<void*>(objects[3].Get()));
    // A fixed seed gives the same sequence of objects in each run, so a failing round number can
    // be repeated.
    std::mt19937 random(25);
    for (int i = 0; i < 400; ++i) {
        // Every 37th round, the first included, passes null, which must neither crash nor disturb
        // what is remembered for the rounds after it.
        CBase* object = i % 37 == 0 ? nullptr : objects[random() % std::size(objects)].Get();
        EXPECT_EQ(LinkedCast<CSpatial>(object), dynamic_cast<CSpatial*>(object)) << i;
        EXPECT_EQ(LinkedCast<CNode>(object), dynamic_cast<CNode*>(object)) << i;
        EXPECT_EQ(LinkedCast<CBoundingMesh>(object), dynamic_cast<CBoundingMesh*>(object)) << i;
        // CFront is not related to CBase, so this is a cast sideways that succeeds only for the
        // CBehind object.
        EXPECT_EQ(LinkedCast<CFront>(object), dynamic_cast<CFront*>(object)) << i;
    }
}

TEST_F(ClassLevel, AudioDataChecks)
{
    struct Case {
        const char* what;
        uint16_t channels;
        uint32_t rate;
        uint16_t bits;
        Result want;
    };
    // Each refused row has one bad value among usable ones, so a single check is behind each
    // result. The last row shows that small but valid formats pass.
    const Case cases[] = {
        {"no channels", 0, 22050, 16, ZT_E_WRONGKIND},
        {"four bits", 1, 22050, 4, ZT_E_WRONGKIND},
        {"rate 0", 2, 0, 16, ZT_E_WRONGKIND},
        {"eight-bit mono", 1, 8000, 8, ZT_OK},
    };
    for (const Case& c : cases) {
        CBuilder b;
        b.Header().EmptyParts().Root().BeginFrame("CAudioData").BaseLevel(1).TirakLevel();
        b.AudioLevel(c.channels, c.rate, c.bits, {1, 2, 3, 4}).EndFrame();
        CStream in;
        EXPECT_EQ(LoadAll(in, b.bytes), c.want) << c.what;
        // A root whose level is refused must not stay in the stream's list after the failed load.
        EXPECT_EQ(in.GetRootCount(), c.want == ZT_OK ? 1u : 0u) << c.what;
    }
}

TEST_F(ClassLevel, ANodeRegistersWhatItReachesOnceAndChildrenFirstReachedAfterIt)
{
    CPointer<CNode> root(new CNode);
    CPointer<CAudioData> shared(new CAudioData);
    // The raw pointers stay valid after attaching because the root then owns both instances.
    CAudioInstance* a = new CAudioInstance;
    CAudioInstance* b = new CAudioInstance;
    a->SetAudioData(shared);
    b->SetAudioData(shared);
    ASSERT_EQ(root->AttachChild(a), ZT_OK);
    ASSERT_EQ(root->AttachChild(b), ZT_OK);
    CStream stream;
    EXPECT_EQ(root->RegisterUniqueObject(stream, nullptr), ZT_OK);
    EXPECT_EQ(root->RegisterUniqueObject(stream, nullptr), ZT_NOTHING_DONE);
    // Registration goes depth first: the first instance brings in its audio data before the second
    // instance is reached. The second one refers to the same data, which is not listed again.
    const std::vector<CBase*> want = {root.Get(), a, shared.Get(), b};
    EXPECT_EQ(stream.m_SaveList, want);
    // Linking is needed only by objects that hold a reference: the root has children and the
    // instance has audio data. The audio data itself and a node without children have nothing to
    // link.
    EXPECT_TRUE(root->IsLinkObjectRequired());
    EXPECT_TRUE(a->IsLinkObjectRequired());
    EXPECT_FALSE(shared->IsLinkObjectRequired());
    EXPECT_FALSE(CPointer<CNode>(new CNode)->IsLinkObjectRequired());
}

}  // namespace
