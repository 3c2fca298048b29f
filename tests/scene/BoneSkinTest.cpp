// The bone skin: adding bones and weights, the index build (blend weights
// from tests/scene/reference/blend_weights.py), the pass on exact data (integer
// translations, so any correct order of operations gives the same floats),
// the first/later pass difference, the faults refused before anything is
// written, grafts, assignment, and the packed pass against the listed one.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "GeometryTestKit.h"

using namespace ZT;
using scenetest::OpenSkin;
using scenetest::TestGeometry;
using scenetest::TestNode;
using scenetest::Translation;
using V = CVector3<float>;

namespace {

// NaN compares unequal to itself, so expectations that hold this value must go through SameBits,
// not through EXPECT_EQ.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Compares the bit patterns. A NaN then matches the same NaN, while 0.0f and -0.0f, which == takes
// as equal, count as different.
bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// Four bones translated by integers, a geometry translated by (8, 0, 0) and
// vertices in lists 0, 1, 2 and 6.
struct SkinScene {
    // The scene holds these references itself, so the bones outlive a graft that points the skin
    // at other nodes.
    CPointer<TestNode> bones[4];
    CPointer<TestGeometry> geometry = new TestGeometry();
    // A raw pointer: the scene keeps no reference of its own to the skin and reaches it after the
    // constructor has attached it to the geometry.
    OpenSkin* skin = new OpenSkin();

    // The order matters. Bones come before the weights that name them, and BuildIndex comes after
    // the last weight, because a weight added later drops the packed form that the packed pass
    // runs on.
    explicit SkinScene(const CMatrix4<float>& world = Translation(8, 0, 0))
    {
        // The reference matrices are the identity, so a bone moves a vertex by its own translation
        // times the blend weight. Vertex 2 takes half of (1, 2, 3) and half of (3, 0, 1), which is
        // (2, 1, 2), and so goes from (2, 2, 2) to (4, 3, 4).
        const V t[4] = {V(1, 2, 3), V(3, 0, 1), V(0, 4, 0), V(4, 2, 0)};
        for (int i = 0; i < 4; ++i) {
            bones[i] = new TestNode();
            bones[i]->SetName(L"bone" + std::to_wstring(i));
            bones[i]->m_mWorld = Translation(t[i].x, t[i].y, t[i].z);
            EXPECT_EQ(skin->AddReferenceBone(bones[i].Get(), CMatrix4<float>::Identity), ZT_OK);
        }
        EXPECT_EQ(geometry->CreateXYZBuffer(4), ZT_OK);
        V* local = geometry->GetXYZBuffer().GetData();
        local[0] = V(1, 1, 1);
        local[1] = V(0, 0, 0);
        local[2] = V(2, 2, 2);
        local[3] = V(-1, 0, 1);
        geometry->m_mWorld = world;
        EXPECT_EQ(skin->AddSkinWeight(1, bones[0].Get(), 1.0f), ZT_OK);
        EXPECT_EQ(skin->AddSkinWeight(2, bones[0].Get(), 0.5f), ZT_OK);
        EXPECT_EQ(skin->AddSkinWeight(2, bones[1].Get(), 0.5f), ZT_OK);
        // Six weights on bones 0, 1, 2, 3, 0, 1 put vertex 3 in list 6, but the first four alone
        // blend. Their sum is 1, and the mean of the four translations is (2, 2, 1), so (-1, 0, 1)
        // goes to (1, 2, 2). The two weights of 0.5 would shift that result if they were counted.
        const float six[6] = {0.25f, 0.25f, 0.25f, 0.25f, 0.5f, 0.5f};
        for (int j = 0; j < 6; ++j) EXPECT_EQ(skin->AddSkinWeight(3, bones[j % 4].Get(), six[j]), ZT_OK);
        skin->BuildIndex();
        EXPECT_EQ(geometry->AttachControl(skin), ZT_OK);
    }

    // The geometry's two steps, as the world update runs them.
    Result Pass()
    {
        // The transform step has to come first: it refills the world positions from the local
        // ones, and the skin then works on the world positions in place.
        const Result r = geometry->UpdateWorldRTS(0.0f);
        if (r.IsFailed()) return r;
        return geometry->UpdateWorldData(0.0f);
    }
    std::vector<V> Positions() const
    {
        // A copy, so that a test can hold the positions from before a pass against those after it.
        const CBuffer<V>& w = geometry->GetWorldXYZBuffer();
        return std::vector<V>(w.GetData(), w.GetData() + w.GetCount());
    }
};

}  // namespace

TEST(BoneSkinTest, TypeRecordAndFactory)
{
    EXPECT_STREQ(g_CBoneSkinControlRtti.GetName(), "CBoneSkinControl");
    EXPECT_EQ(g_CBoneSkinControlRtti.GetBase(), &g_CDataControlRtti);
    CPointer<CBase> out;
    ASSERT_EQ(CBoneSkinControl::Factory(out), ZT_OK);
    EXPECT_EQ(out->GetRtti(), &g_CBoneSkinControlRtti);
    EXPECT_EQ(out->Version(), CVersion(201));
    CBoneSkinControl* s = static_cast<CBoneSkinControl*>(out.Get());
    EXPECT_EQ(s->MaxControlTime(), 0.0f);
    // A new control has nothing to do in these two steps. The skinning happens in UpdateWorldData.
    EXPECT_EQ(s->DoDataUpdate(), ZT_NOTHING_DONE);
    EXPECT_EQ(s->UpdateWorldRTS(0.0f), ZT_NOTHING_DONE);
}

TEST(BoneSkinTest, AddingBonesAndWeights)
{
    CPointer<TestNode> bone = new TestNode(), stranger = new TestNode();
    CPointer<OpenSkin> skin = new OpenSkin();
    EXPECT_EQ(skin->AddReferenceBone(nullptr, CMatrix4<float>::Identity), ZT_E_FAIL);
    EXPECT_EQ(skin->AddReferenceBone(bone.Get(), CMatrix4<float>::Identity), ZT_OK);
    // The bone counts as known by its pointer, although the matrix differs this time. The two
    // lists must stay the same length, since a pass refuses a skin with fewer matrices than bones.
    EXPECT_EQ(skin->AddReferenceBone(bone.Get(), Translation(1, 1, 1)), ZT_NOTHING_DONE);
    EXPECT_EQ(skin->GetBones().size(), 1u);
    EXPECT_EQ(skin->GetReferenceMatrices().size(), 1u);

    // Naming vertex 10 grows the array to 11 entries. Entries 0 to 9 are filled in without
    // weights, and BuildIndex would put them in list 0.
    EXPECT_EQ(skin->AddSkinWeight(10, bone.Get(), 0.5f), ZT_OK);
    ASSERT_EQ(skin->GetSkinWeights().size(), 11u);
    EXPECT_TRUE(skin->GetSkinWeights()[9].weights.empty());
    EXPECT_EQ(skin->GetSkinWeights()[10].boneIndices, std::vector<uint8_t>{0});

    // Vertex 20 lies past the 11 entries, so that case also shows that the bone is checked before
    // the array grows: a refused call leaves the size at 11.
    struct Case {
        const char* what;
        int32_t vertex;
        CSpatial* bone;
        Result expected;
    };
    const Case cases[] = {
        {"null bone", 0, nullptr, ZT_E_FAIL},
        {"bone never added", 20, stranger.Get(), ZT_E_FAIL},
        {"negative vertex", -1, bone.Get(), ZT_E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(skin->AddSkinWeight(c.vertex, c.bone, 1.0f), c.expected);
        EXPECT_EQ(skin->GetSkinWeights().size(), 11u);
    }

    // One byte names a bone: the 257th cannot be named.
    std::vector<CPointer<TestNode>> many;
    // The first bone already has index 0, so many[i] gets index i + 1: many[254] is 255, the
    // largest value of a byte, and many[255] is 256. Adding that last bone still succeeds; the
    // refusal comes when a weight has to name it.
    for (int i = 0; i < 256; ++i) {
        many.push_back(new TestNode());
        ASSERT_EQ(skin->AddReferenceBone(many.back().Get(), CMatrix4<float>::Identity), ZT_OK);
    }
    EXPECT_EQ(skin->AddSkinWeight(1, many[254].Get(), 1.0f), ZT_OK);
    EXPECT_EQ(skin->GetSkinWeights()[1].boneIndices, std::vector<uint8_t>{255});
    EXPECT_EQ(skin->AddSkinWeight(1, many[255].Get(), 1.0f), ZT_E_INVALIDARG);
    // The refused weight left no half entry behind: vertex 1 still has the one weight from
    // many[254].
    EXPECT_EQ(skin->GetSkinWeights()[1].weights.size(), 1u);

    // Cleared first, so that the flag seen below can only have been set by RemoveAll.
    skin->ClearModified();
    skin->RemoveAll();
    EXPECT_TRUE(skin->IsModified());
    EXPECT_TRUE(skin->GetBones().empty());
    EXPECT_TRUE(skin->GetSkinWeights().empty());
    EXPECT_TRUE(skin->GetReferenceMatrices().empty());
}

// BuildIndex sums the first four weights. A sum below 1 and not 0 has its shortfall shared out
// equally, by addition and not by scaling: 0.7 and 0.1 fall short by 0.2, so both gain 0.1 and
// become about 0.8 and 0.2, where scaling would give 0.875 and 0.125. A sum of 0, of 1 or more, or
// NaN leaves the weights as they are.
TEST(BoneSkinTest, BuildIndexBlendWeights)
{
    struct Case {
        const char* what;
        std::vector<float> weights;
        // The list number is the full count of weights, even above four. Five weights of 0.2 go to
        // list 5, yet the first four, with the sum 0.8, gain 0.05 each and blend as 0.25.
        size_t list;
        float blend[4];
    };
    // The negative case follows the same sum: -0.5 falls short of 1 by 1.5, and -0.5 + 1.5 is 1.
    // The expected values written as bits are the rounded float results, which a decimal literal
    // could miss by one step.
    const Case cases[] = {
        {"no weights", {}, 0, {0, 0, 0, 0}},
        {"0.25", {0.25f}, 1, {1, 0, 0, 0}},
        {"0.2, 0.2", {0.2f, 0.2f}, 2, {0.5f, 0.5f, 0, 0}},
        {"0.6, 0.6: never scaled down", {0.6f, 0.6f}, 2, {0.6f, 0.6f, 0, 0}},
        {"0.5, 0.5", {0.5f, 0.5f}, 2, {0.5f, 0.5f, 0, 0}},
        {"five of 0.2", {0.2f, 0.2f, 0.2f, 0.2f, 0.2f}, 5, {0.25f, 0.25f, 0.25f, 0.25f}},
        {"0.3, -0.3: sum 0", {0.3f, -0.3f}, 2, {0.3f, -0.3f, 0, 0}},
        {"-0.5", {-0.5f}, 1, {1, 0, 0, 0}},
        {"0, 0", {0.0f, 0.0f}, 2, {0, 0, 0, 0}},
        {"0.7, 0.1", {0.7f, 0.1f}, 2, {std::bit_cast<float>(0x3F4CCCCCu), std::bit_cast<float>(0x3E4CCCCCu), 0, 0}},
        {"three of 0.1",
         {0.1f, 0.1f, 0.1f},
         3,
         {std::bit_cast<float>(0x3EAAAAABu), std::bit_cast<float>(0x3EAAAAABu), std::bit_cast<float>(0x3EAAAAABu), 0}},
        {"NaN sum: left as they are", {kNaN, 0.5f}, 2, {kNaN, 0.5f, 0, 0}},
    };
    CPointer<TestNode> bone = new TestNode();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPointer<OpenSkin> skin = new OpenSkin();
        ASSERT_EQ(skin->AddReferenceBone(bone.Get(), CMatrix4<float>::Identity), ZT_OK);
        // This call only creates the entry for vertex 0. The weights and indices are then written
        // directly, which also allows the case without weights, one that AddSkinWeight cannot
        // produce for a vertex it names.
        ASSERT_EQ(skin->AddSkinWeight(0, bone.Get(), 0.0f), ZT_OK);
        skin->m_skinWeights[0].weights = c.weights;
        skin->m_skinWeights[0].boneIndices.assign(c.weights.size(), 0);
        // The second build must give the same result. It would not if the blend weights were fed
        // back into the stored weights, or if the padding of the bone indices grew with each
        // build.
        for (int run = 0; run < 2; ++run) {
            skin->BuildIndex();
            ASSERT_EQ(skin->GetIndexLists().size(), c.list + 1);
            EXPECT_EQ(skin->GetIndexLists()[c.list], std::vector<uint32_t>{0});
            const auto& w = skin->GetSkinWeights()[0];
            ASSERT_EQ(w.blendWeights.size(), 4u);
            for (int j = 0; j < 4; ++j) EXPECT_TRUE(SameBits(w.blendWeights[j], c.blend[j])) << j;
            // The indices are padded to four so that they match the four blend weights. A vertex
            // with five weights keeps its five.
            EXPECT_EQ(w.boneIndices.size(), std::max<size_t>(4, c.weights.size()));
            // The stored weights stay as they were added.
            ASSERT_EQ(w.weights.size(), c.weights.size());
            for (size_t j = 0; j < c.weights.size(); ++j) EXPECT_TRUE(SameBits(w.weights[j], c.weights[j])) << j;
        }
    }
}

TEST(BoneSkinTest, BuildIndexLists)
{
    CPointer<TestNode> bone = new TestNode();
    CPointer<OpenSkin> skin = new OpenSkin();
    skin->BuildIndex();
    // Without vertices there is still list 0, and it is empty.
    EXPECT_EQ(skin->GetIndexLists(), std::vector<std::vector<uint32_t>>{{}});
    ASSERT_EQ(skin->AddReferenceBone(bone.Get(), CMatrix4<float>::Identity), ZT_OK);
    // Vertex 1 is skipped here, yet it gets an entry when vertex 2 is added. List n holds the
    // vertices with n weights: vertex 1 in list 0, nothing in list 1, vertices 0 and 2 in list 2.
    for (const int v : {0, 0, 2, 2}) ASSERT_EQ(skin->AddSkinWeight(v, bone.Get(), 0.5f), ZT_OK);
    EXPECT_FALSE(skin->HasPackedIndex());
    skin->BuildIndex();
    EXPECT_TRUE(skin->HasPackedIndex());
    const std::vector<std::vector<uint32_t>> expected = {{1}, {}, {0, 2}};
    EXPECT_EQ(skin->GetIndexLists(), expected);
    // A vertex without weights is padded as well. These zeros name bone 0 without giving it any
    // effect, as its blend weights are 0 too.
    EXPECT_EQ(skin->GetSkinWeights()[1].boneIndices, (std::vector<uint8_t>{0, 0, 0, 0}));
    // A later weight drops the packed form and leaves the lists until the
    // next build.
    ASSERT_EQ(skin->AddSkinWeight(1, bone.Get(), 0.5f), ZT_OK);
    EXPECT_FALSE(skin->HasPackedIndex());
    EXPECT_EQ(skin->GetIndexLists(), expected);
}

TEST(BoneSkinTest, UpdateDepthIsAboveEveryBone)
{
    CPointer<TestNode> b3 = new TestNode(), b7 = new TestNode();
    b3->depthBase = 3;
    b7->depthBase = 7;
    // Marked dirty after depthBase has changed, so that a depth cached earlier is not used in its
    // place.
    b3->SetDepthDirty(true);
    b7->SetDepthDirty(true);
    CPointer<CBoneSkinControl> skin = new CBoneSkinControl();
    // The depth is passed in and out. The skin raises it to one above its deepest bone and does
    // not lower it: bones at 3 and 7 turn 2 into 8, while 10 stays 10. Without bones it stays as
    // it came.
    int depth = 2;
    EXPECT_EQ(skin->GetUpdateDepth(0.0f, depth), ZT_OK);
    EXPECT_EQ(depth, 2);
    ASSERT_EQ(skin->AddReferenceBone(b3.Get(), CMatrix4<float>::Identity), ZT_OK);
    ASSERT_EQ(skin->AddReferenceBone(b7.Get(), CMatrix4<float>::Identity), ZT_OK);
    EXPECT_EQ(skin->GetUpdateDepth(0.0f, depth), ZT_OK);
    EXPECT_EQ(depth, 8);
    depth = 10;
    EXPECT_EQ(skin->GetUpdateDepth(0.0f, depth), ZT_OK);
    EXPECT_EQ(depth, 10);
}

// The first pass applies the bones alone to weighted vertices. Once the geometry is marked as
// skinned, a pass also applies the inverse world matrix, so vertex 1 goes from (1, 2, 3) to (-7,
// 2, 3) under a world translation of (8, 0, 0). Vertex 0 has no weights and takes the world matrix
// in both kinds of pass.
TEST(BoneSkinTest, PassesOnExactData)
{
    struct Case {
        const char* what;
        CMatrix4<float> world;
        std::vector<V> first, second, third;
    };
    const Case cases[] = {
        {"world a translation by (8, 0, 0)",
         Translation(8, 0, 0),
         {V(9, 1, 1), V(1, 2, 3), V(4, 3, 4), V(1, 2, 2)},
         // Later passes put the inverse world matrix in front.
         {V(9, 1, 1), V(-7, 2, 3), V(-4, 3, 4), V(-7, 2, 2)},
         // Without a refill the positions compound.
         {V(17, 1, 1), V(-14, 4, 6), V(-10, 4, 6), V(-13, 4, 3)}},
        {"world the identity: first and later passes alike",
         CMatrix4<float>::Identity,
         {V(1, 1, 1), V(1, 2, 3), V(4, 3, 4), V(1, 2, 2)},
         {V(1, 1, 1), V(1, 2, 3), V(4, 3, 4), V(1, 2, 2)},
         {V(1, 1, 1), V(2, 4, 6), V(6, 4, 6), V(3, 4, 3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool packed : {true, false}) {
            SCOPED_TRACE(packed ? "packed" : "listed");
            // A new scene for each form, because a pass changes both the positions and the mark
            // that tells a first pass from a later one.
            SkinScene s(c.world);
            ASSERT_EQ(s.geometry->UpdateWorldRTS(0.0f), ZT_OK);
            ASSERT_EQ(s.skin->SkinPass(packed), ZT_OK);
            EXPECT_TRUE(s.geometry->IsSkinned());
            EXPECT_EQ(s.Positions(), c.first);
            // This refill puts the local positions back, so the second result differs from the
            // first only through the inverse world matrix.
            ASSERT_EQ(s.geometry->UpdateWorldRTS(0.0f), ZT_OK);
            ASSERT_EQ(s.skin->SkinPass(packed), ZT_OK);
            EXPECT_EQ(s.Positions(), c.second);
            // No refill here, so the pass starts from its own output: vertex 1 goes from (-7, 2,
            // 3) by (1, 2, 3) and then by (-8, 0, 0) to (-14, 4, 6).
            ASSERT_EQ(s.skin->SkinPass(packed), ZT_OK);
            EXPECT_EQ(s.Positions(), c.third);
        }
    }
    // Through the geometry's own steps.
    SkinScene s;
    ASSERT_EQ(s.Pass(), ZT_OK);
    EXPECT_EQ(s.Positions(), cases[0].first);
    ASSERT_EQ(s.geometry->UpdateWorldBound(), ZT_OK);
    // The bound comes from the skinned positions: 9 is the x of vertex 0, while 3 and 4 are the y
    // and z of vertex 2.
    EXPECT_EQ(s.geometry->GetWorldBound().m_vMax, V(9, 3, 4));
}

TEST(BoneSkinTest, EmptySkinAndInactiveSkin)
{
    CPointer<TestGeometry> g = new TestGeometry();
    CBoneSkinControl* skin = new CBoneSkinControl();
    ASSERT_EQ(g->AttachControl(skin), ZT_OK);
    // An inactive skin must not mark the geometry as skinned, or the first real pass would be
    // treated as a later one and apply the inverse world matrix.
    skin->SetActive(false);
    EXPECT_EQ(skin->UpdateWorldData(0.0f), ZT_NOTHING_DONE);
    EXPECT_FALSE(g->IsSkinned());
    skin->SetActive(true);
    // A skin without bones or vertices still counts as a pass and sets the mark.
    EXPECT_EQ(skin->UpdateWorldData(0.0f), ZT_OK);
    EXPECT_TRUE(g->IsSkinned());
    // A skin without an owner has no positions to work on, which is an error and not a step with
    // nothing to do.
    CPointer<CBoneSkinControl> loose = new CBoneSkinControl();
    EXPECT_EQ(loose->UpdateWorldData(0.0f), ZT_E_INVALIDARG);
}

TEST(BoneSkinTest, FaultsAreRefusedBeforeAnythingIsWritten)
{
    // ListedOnly is for a fault planted in the index lists after the build, which the packed form,
    // built earlier, does not contain.
    enum Path { Both, ListedOnly };
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas below must not capture. An ASSERT that fails
        // inside one leaves the lambda only, not the test.
        void (*spoil)(SkinScene&);
        // Set where the fault lies in data that BuildIndex reads: without a new build the packed
        // form would still hold the good bone index, and its pass would not meet the bad one.
        bool rebuild;
        Path path;
        Result expected;
    };
    const Case cases[] = {
        {"a null bone", [](SkinScene& s) { s.skin->m_bones[1] = nullptr; }, false, Both, ZT_E_FAIL},
        {"fewer reference matrices than bones", [](SkinScene& s) { s.skin->m_referenceMatrices.pop_back(); }, false,
         Both, ZT_E_WRONGKIND},
        {"a bone index past the bones", [](SkinScene& s) { s.skin->m_skinWeights[2].boneIndices[1] = 9; }, true, Both,
         ZT_E_WRONGKIND},
        {"a vertex past the world positions", [](SkinScene& s) { ASSERT_EQ(s.geometry->CreateXYZBuffer(3), ZT_OK); },
         false, Both, ZT_E_WRONGKIND},
        {"a listed vertex past the weights", [](SkinScene& s) { s.skin->m_indexLists[0].push_back(40); }, false,
         ListedOnly, ZT_E_WRONGKIND},
        {"a singular world matrix on a later pass",
         [](SkinScene& s) {
             // The mark makes the next pass a later one, which needs the inverse of the world
             // matrix. The zero matrix has none.
             s.geometry->m_bSkinned = true;
             s.geometry->m_mWorld = CMatrix4<float>::Zero;
         },
         false, Both, ZT_E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool packed : {true, false}) {
            if (packed && c.path == ListedOnly) continue;
            SCOPED_TRACE(packed ? "packed" : "listed");
            SkinScene s;
            ASSERT_EQ(s.geometry->UpdateWorldRTS(0.0f), ZT_OK);
            // The fault is planted after the refill, so the world positions hold known values that
            // a partly written pass would disturb.
            c.spoil(s);
            if (c.rebuild) s.skin->BuildIndex();
            s.geometry->copyLocalToWorld = false;
            const bool skinned = s.geometry->m_bSkinned;
            // Read after the fault is planted, because one case replaces the buffer with one of
            // three vertices.
            const std::vector<V> before = s.Positions();
            EXPECT_EQ(s.skin->SkinPass(packed), c.expected);
            EXPECT_EQ(s.Positions(), before);
            // A refused pass must not change the mark either, or the next good pass would use the
            // wrong one of the two formulas.
            EXPECT_EQ(s.geometry->m_bSkinned, skinned);
        }
    }
}

TEST(BoneSkinTest, OwnerThatIsNoGeometryIsRefused)
{
    CPointer<TestNode> node = new TestNode();
    CBoneSkinControl* skin = new CBoneSkinControl();
    ASSERT_EQ(node->AttachControl(skin), ZT_OK);
    // The kind of the owner is checked when the skin runs, not when it is attached: AttachControl
    // accepted the node. The node's own step then hands the same error on to its caller.
    EXPECT_EQ(skin->UpdateWorldData(0.0f), ZT_E_WRONGKIND);
    EXPECT_EQ(node->UpdateWorldData(0.0f), ZT_E_WRONGKIND);
}

// Both grafts look up the new bones before they store one, so a single missing bone leaves the
// skin on its old set instead of on a mixture of two skeletons.
TEST(BoneSkinTest, GraftsRebindEveryBoneOrNone)
{
    SkinScene s;
    CPointer<TestNode> target = new TestNode();
    std::vector<TestNode*> twins;
    // Three of the four names exist under the target, so the failure comes after three successful
    // lookups.
    for (int i = 0; i < 3; ++i) {
        twins.push_back(new TestNode());
        twins.back()->SetName(L"bone" + std::to_wstring(i));
        ASSERT_EQ(target->AttachChild(twins.back()), ZT_OK);
    }
    const std::vector<CSpatial*> before = s.skin->GetBones();
    EXPECT_EQ(s.skin->GraftTo(target.Get()), ZT_E_GRAFTNOTFOUND);
    EXPECT_EQ(s.skin->GetBones(), before);
    EXPECT_EQ(s.skin->GraftTo(nullptr), ZT_E_INVALIDARG);

    std::map<CBase*, CBase*> copies{{before[0], twins[0]}, {before[1], twins[1]}, {before[2], twins[2]}};
    EXPECT_EQ(s.skin->GraftToByMap(copies), ZT_E_GRAFTNOTFOUND);
    EXPECT_EQ(s.skin->GetBones(), before);
    // A failed lookup must not add an entry to the caller's map, as operator[] would.
    EXPECT_EQ(copies.size(), 3u);

    TestNode* fourth = new TestNode();
    fourth->SetName(L"bone3");
    ASSERT_EQ(target->AttachChild(fourth), ZT_OK);
    ASSERT_EQ(s.skin->GraftTo(target.Get()), ZT_OK);
    EXPECT_EQ(s.skin->GetBones(), (std::vector<CSpatial*>{twins[0], twins[1], twins[2], fourth}));
    // The skin now points at the twins, so the way back needs them as keys. The older entries from
    // the originals to the twins remain in the map and do no harm, as a bone is looked up once and
    // the result is not followed further.
    copies[twins[0]] = before[0];
    copies[twins[1]] = before[1];
    copies[twins[2]] = before[2];
    copies[fourth] = before[3];
    ASSERT_EQ(s.skin->GraftToByMap(copies), ZT_OK);
    EXPECT_EQ(s.skin->GetBones(), before);
}

TEST(BoneSkinTest, CopyAndAssignment)
{
    SkinScene s;
    CPointer<CBase> copy;
    ASSERT_EQ(s.skin->CopyConstructTo(copy), ZT_OK);
    const CBoneSkinControl* c = static_cast<CBoneSkinControl*>(copy.Get());
    // The copy has no owner until it is attached, but it refers to the same bones and carries the
    // built index, so it can run a packed pass without another BuildIndex.
    EXPECT_EQ(c->GetObject(), nullptr);
    EXPECT_EQ(c->GetBones(), s.skin->GetBones());
    EXPECT_EQ(c->GetIndexLists(), s.skin->GetIndexLists());
    EXPECT_TRUE(c->HasPackedIndex());

    CPointer<TestGeometry> other = new TestGeometry();
    CBoneSkinControl* target = new CBoneSkinControl();
    ASSERT_EQ(other->AttachControl(target), ZT_OK);
    std::vector<CPointer<CBase>> released;
    ASSERT_EQ(s.skin->AssignTo(target, released, nullptr), ZT_OK);
    // Assignment replaces the skin data but not the attachment: the target stays with its own
    // geometry instead of moving to that of the source.
    EXPECT_EQ(target->GetObject(), other.Get());
    EXPECT_EQ(target->GetBones(), s.skin->GetBones());
    EXPECT_EQ(target->GetSkinWeights().size(), 4u);
    EXPECT_EQ(target->GetReferenceMatrices().size(), 4u);
    EXPECT_TRUE(target->GetBoneMatrices().empty());

    CPointer<scenetest::TestDataControl> data = new scenetest::TestDataControl();
    // A control of another type and an object that is no control at all are refused in the same
    // way.
    EXPECT_EQ(s.skin->AssignTo(data.Get(), released, nullptr), ZT_E_WRONGKIND);
    CPointer<TestNode> node = new TestNode();
    EXPECT_EQ(s.skin->AssignTo(node.Get(), released, nullptr), ZT_E_WRONGKIND);

    // A deep copy of the geometry copies the skin; its bones are re-bound
    // by the graft that follows.
    std::map<CBase*, CBase*> copies;
    CPointer<CBase> g;
    ASSERT_EQ(s.geometry->DeepCopyTo(g, copies, nullptr), ZT_OK);
    // The map leads from an original to its copy, so the copied skin can be found without
    // searching the new geometry.
    const CBoneSkinControl* skinCopy = static_cast<CBoneSkinControl*>(copies.at(s.skin));
    EXPECT_EQ(skinCopy->GetObject(), g.Get());
    EXPECT_EQ(skinCopy->GetBones(), s.skin->GetBones());
}

TEST(BoneSkinTest, PackedPassIsBitIdenticalToTheListedPass)
{
    // A fixed seed, so that a failing round can be run again with the same numbers.
    std::mt19937 rng(26);
    std::uniform_real_distribution<float> value(-4.0f, 4.0f);
    std::uniform_int_distribution<int> pick(0, 9);
    // About one draw in ten is -0.0f and one in ten 0.0f. The sign of a zero can depend on which
    // terms are added and in what order, which random values alone would hardly show.
    const auto draw = [&]() {
        const int p = pick(rng);
        if (p == 0) return -0.0f;
        if (p == 1) return 0.0f;
        return value(rng);
    };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Runs through 1 to 7 bones, so rounds 0, 7 and 14 test a single bone.
        const int boneCount = 1 + round % 7;
        std::vector<CPointer<TestNode>> bones;
        CPointer<OpenSkin> skin = new OpenSkin();
        for (int b = 0; b < boneCount; ++b) {
            bones.push_back(new TestNode());
            CMatrix4<float> m;
            for (int e = 0; e < 16; ++e) m[e / 4][e % 4] = draw();
            // Keeps this element between 1 and 5, where the draws above could have left it at
            // zero.
            m(3, 3) = 1.0f + std::fabs(value(rng));
            bones.back()->m_mWorld = m;
            CMatrix4<float> r = Translation(draw(), draw(), draw());
            // One term off the diagonal, so the reference matrix is more than a translation and
            // the order of the matrix products matters.
            r(0, 1) = draw();
            ASSERT_EQ(skin->AddReferenceBone(bones.back().Get(), r), ZT_OK);
        }
        const int vertices = 200;
        for (int v = 0; v < vertices; ++v) {
            const int n = v % 7;  // 0 to 6 weights
            for (int j = 0; j < n; ++j) {
                const int p = pick(rng);
                // Zeros of both signs and negative weights are mixed in, so the sums meet the
                // special cases of BuildIndex as well as ordinary values between -1 and 1.
                const float w = p == 0 ? -0.0f : (p == 1 ? -0.25f : (p == 2 ? 0.0f : value(rng) * 0.25f));
                // The bone is drawn anew for each weight, so one vertex may name the same bone
                // twice.
                ASSERT_EQ(skin->AddSkinWeight(v, bones[pick(rng) % boneCount].Get(), w), ZT_OK);
            }
        }
        skin->BuildIndex();
        CPointer<TestGeometry> ga = new TestGeometry(), gb = new TestGeometry();
        for (TestGeometry* g : {ga.Get(), gb.Get()}) {
            ASSERT_EQ(g->CreateXYZBuffer(vertices), ZT_OK);
            g->copyLocalToWorld = false;
        }
        for (int v = 0; v < vertices; ++v) {
            // Drawn once and stored in both buffers: two separate draws would give the geometries
            // different input.
            const V p(draw(), draw(), draw());
            ga->GetWorldXYZBuffer().GetData()[v] = p;
            gb->GetWorldXYZBuffer().GetData()[v] = p;
        }
        CMatrix4<float> world = Translation(draw(), draw(), draw());
        // With 2 here and a single shear term below, the determinant is 2, so the later passes can
        // invert the matrix.
        world(0, 0) = 2.0f;
        world(1, 2) = draw();
        ga->m_mWorld = world;
        gb->m_mWorld = world;
        CPointer<CBase> other;
        // Copied after BuildIndex and before a pass has run, so both skins start from the same
        // index and state.
        ASSERT_EQ(skin->CopyConstructTo(other), ZT_OK);
        OpenSkin* a = skin.Get();
        CBoneSkinControl* b = static_cast<CBoneSkinControl*>(other.Get());
        ASSERT_EQ(ga->AttachControl(a), ZT_OK);
        ASSERT_EQ(gb->AttachControl(b), ZT_OK);
        // First pass, then two later passes.
        for (int pass = 0; pass < 3; ++pass) {
            SCOPED_TRACE(pass);
            ASSERT_EQ(a->SkinPass(true), ZT_OK);
            ASSERT_EQ(b->SkinPass(false), ZT_OK);
            // Compares bytes, so a zero with the wrong sign fails, and a NaN passes if its bits
            // are the same on both sides.
            EXPECT_EQ(
                std::memcmp(ga->GetWorldXYZBuffer().GetData(), gb->GetWorldXYZBuffer().GetData(), vertices * sizeof(V)),
                0);
        }
    }
}

// Bones that move in their transform step, at a depth above the geometries':
// only the skins' update depth puts the geometries after them. Several
// geometries share a level, so their skins run in parallel.
TEST(WorldUpdateParallel, SkinRunsAfterItsBones)
{
    CPointer<TestNode> root = new TestNode();
    TestNode* bones[2];
    const V steps[2] = {V(1, 0, 0), V(0, 2, 0)};
    for (int i = 0; i < 2; ++i) {
        bones[i] = new TestNode();
        // Far deeper than the geometries would be by their place under the root, so a geometry
        // updated by that place alone would be skinned with bones that have not moved yet.
        bones[i]->depthBase = 0x200000;
        scenetest::MoverControl* mover = new scenetest::MoverControl();
        mover->step = steps[i];
        ASSERT_EQ(bones[i]->AttachControl(mover), ZT_OK);
        ASSERT_EQ(root->AttachChild(bones[i]), ZT_OK);
    }
    std::vector<TestGeometry*> geometries;
    for (int g = 0; g < 6; ++g) {
        TestGeometry* geometry = new TestGeometry();
        geometry->m_mWorld = CMatrix4<float>::Identity;
        ASSERT_EQ(geometry->CreateXYZBuffer(2), ZT_OK);
        // Vertex 0 is not written and stays at the (0, 0, 0) it was created with; the expected (4,
        // 0, 0) below relies on that.
        geometry->GetXYZBuffer().GetData()[1] = V(1, 1, 1);
        CBoneSkinControl* skin = new CBoneSkinControl();
        // The six skins share the two bones, so the bones must be finished before the first of the
        // skins runs.
        for (TestNode* b : bones) ASSERT_EQ(skin->AddReferenceBone(b, CMatrix4<float>::Identity), ZT_OK);
        ASSERT_EQ(skin->AddSkinWeight(0, bones[0], 1.0f), ZT_OK);
        ASSERT_EQ(skin->AddSkinWeight(1, bones[0], 0.5f), ZT_OK);
        ASSERT_EQ(skin->AddSkinWeight(1, bones[1], 0.5f), ZT_OK);
        skin->BuildIndex();
        ASSERT_EQ(geometry->AttachControl(skin), ZT_OK);
        ASSERT_EQ(root->AttachChild(geometry), ZT_OK);
        geometries.push_back(geometry);
    }
    ASSERT_EQ(root->UpdateGS(4.0f, 0.0f, 0.0f, false), ZT_OK);
    for (TestGeometry* g : geometries) {
        EXPECT_GT(g->GetCachedDepth(), 0x200000);
        // The bones' matrices at time 4: translations (4, 0, 0) and (0, 8, 0).
        EXPECT_EQ(g->GetWorldXYZBuffer().GetData()[0], V(4, 0, 0));
        // Half of (4, 0, 0) and half of (0, 8, 0) make (2, 4, 0), added to the local (1, 1, 1).
        EXPECT_EQ(g->GetWorldXYZBuffer().GetData()[1], V(3, 5, 1));
        EXPECT_EQ(g->GetWorldBound().m_vMax, V(4, 5, 1));
    }
}
