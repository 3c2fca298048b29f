// Object-stream levels of bounding meshes, geometry, controls and bone
// skins: sizes against hand counts, every stored version, round trips,
// the conversion of skins stored bone by bone, and hostile documents.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DocumentBuilder.h"
#include "MemoryByteStream.h"
#include "ZTAudioData.h"
#include "ZTBoneSkinControl.h"
#include "ZTBoundingMesh.h"
#include "ZTGeometry.h"
#include "ZTNode.h"
#include "ZTStream.h"

using namespace ZT;
using streamtest::CBuilder;
using streamtest::CMemoryByteStream;
using Bytes = std::vector<uint8_t>;

namespace {

// The name given here is the one the frames carry and the one the factory is registered under, so
// the three spellings of "CTestGeometry" must agree. Its parent is the geometry descriptor, which
// keeps the class inside the geometry family for type checks.
const CRtti kGeoRtti("CTestGeometry", &g_CGeometryRtti, 1, 0);

// A concrete geometry, and mesh and skin classes the tests can look into;
// the factories registered under the stored class names make these.
class Geo : public CGeometry {
public:
    // Ownership of the new object passes to `out`. The function has no failure path.
    static Result Factory(CPointer<CBase>& out)
    {
        out = new Geo;
        return ZT_OK;
    }
    const CRtti* GetRtti() const noexcept override { return &kGeoRtti; }
    // Both overrides go straight to the CSpatial bodies. That is enough for tests that build,
    // store and load geometry.
    Result CollectRtsUpdateObjs(std::vector<CSpatial*>& list) override { return CSpatial::CollectRtsUpdateObjs(list); }
    Result GetDepth(float time, int& depth) override { return CSpatial::GetDepth(time, depth); }
    using CGeometry::m_bGeometryFlag1;
    using CGeometry::m_LocalBound;
};

// The class has no descriptor of its own, so it is saved as "CBoundingMesh". Loading that name
// gives a Mesh again because the fixture puts this factory under it.
class Mesh : public CBoundingMesh {
public:
    static Result Factory(CPointer<CBase>& out)
    {
        out = new Mesh;
        return ZT_OK;
    }
    using CBoundingMesh::m_bMeshFlag2;
};

// Like Mesh, this keeps the stored name of its base. The using-declarations open the skin and
// control fields, so the tests can compare loaded values and also put a skin into states the
// public calls do not reach, such as a spare empty vertex entry.
class Skin : public CBoneSkinControl {
public:
    static Result Factory(CPointer<CBase>& out)
    {
        out = new Skin;
        return ZT_OK;
    }
    using CBoneSkinControl::m_bones;
    using CBoneSkinControl::m_fControlParam;
    using CBoneSkinControl::m_fPriority;
    using CBoneSkinControl::m_fSpeed;
    using CBoneSkinControl::m_nLoopMode;
    using CBoneSkinControl::m_referenceMatrices;
    using CBoneSkinControl::m_skinWeights;
};

class Levels : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The built-in factories go in first and the test ones after them, so that the stored
        // names of mesh and skin lead to Mesh and Skin. The tests rely on this when they
        // static_cast loaded objects to those classes; with the plain library classes those casts
        // would be invalid.
        RegisterBuiltInClassFactories();
        RegisterClassFactory("CTestGeometry", &Geo::Factory);
        RegisterClassFactory("CBoundingMesh", &Mesh::Factory);
        RegisterClassFactory("CBoneSkinControl", &Skin::Factory);
    }
    // Puts the library's own factories back under the mesh and skin names, so later tests in the
    // same process do not get the classes of this fixture.
    void TearDown() override { RegisterBuiltInClassFactories(); }
};

// One frame through SaveObject: the result and the bytes written.
Bytes SaveOne(const CBase* object, Result& r)
{
    CStream s;
    CMemoryByteStream out;
    // The result goes to the caller and the bytes are returned either way. A refused object is
    // expected to leave the buffer empty, which the random test checks.
    r = s.SaveObject(&out, nullptr, object);
    return out.Bytes();
}

// Frames read one by one and linked among themselves.
std::vector<CPointer<CBase>> LoadFrames(const Bytes& bytes, Result& r)
{
    CStream s;
    CMemoryByteStream in(bytes);
    // The smart pointers in this list keep the objects alive after the local stream is gone. Mesh,
    // control and bone links are plain pointers, so a caller must hold the whole list for as long
    // as it follows them.
    std::vector<CPointer<CBase>> objects;
    r = ZT_OK;
    while (!in.IsEnd()) {
        CPointer<CBase> o;
        // A failed read drops what was read so far and returns an empty list. Callers must
        // therefore check `r` before they index the result.
        if ((r = s.ReadOneObject(&in, nullptr, o, false)).IsFailed()) return {};
        objects.push_back(o);
    }
    // Linking has to wait until the last frame is read, because a frame may name an object that
    // comes later. If linking fails the objects are still returned, with the failure in `r`.
    r = s.LinkAll();
    return objects;
}

// The caller supplies the stream because the tests reach the loaded objects through its roots; the
// stream has to outlive the pointers taken from it.
Result LoadDoc(const Bytes& bytes, CStream& s)
{
    CMemoryByteStream in(bytes);
    return s.Load(&in, 15, 0, nullptr);
}

Bytes SaveDoc(CStream& s)
{
    CMemoryByteStream out;
    // EXPECT is used since the ASSERT macros need a function returning void. A failed save is
    // reported, and the test goes on with whatever was written.
    EXPECT_EQ(s.Save(&out, nullptr), ZT_OK);
    return out.Bytes();
}

int32_t I32At(const Bytes& b, size_t at)
{
    // Copying the four bytes avoids a misaligned read, since the offsets in use, such as 17, are
    // not multiples of four. The caller must make sure that `at` + 4 lies within the buffer.
    int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The CBase, CTirak and (for spatial objects) CSpatial levels of a frame
// with an empty name.
CBuilder& TirakHead(CBuilder& b, const std::string& cls, uint64_t id, uint64_t controls = 0)
{
    // The frame is left open: the caller adds the remaining levels of the class and then calls
    // EndFrame. For a spatial class the next call has to be SpatialLevel. `controls` is the id of
    // the first control in the object's list, 0 for none.
    return b.BeginFrame(cls).BaseLevel(id).TirakLevel(controls);
}

// A control level of the given version with owner and next control ids.
CBuilder& ControlLevel(CBuilder& b, int32_t minor, uint64_t owner, uint64_t next, float a = 0.5f, float c = 3.0f,
                       uint8_t active = 1)
{
    // Below 2.01 three values nobody keeps stand where priority and
    // parameter are.
    b.Ver(2, minor).I32(1).F32(a).F32(c);
    // Version 2.00 has one more word here than the later ones. Together with `a` and `c` it makes
    // the three dropped values, so a reader that skipped only two would take this word for the
    // speed.
    if (minor == 0) b.I32(0x12345678);
    b.F32(2.0f).U8(active);
    if (minor >= 2) return b.U64(owner).U64(next);
    // Before 2.02 the owner and next ids take 4 bytes instead of 8, so ids passed with an older
    // version must fit in 32 bits.
    return b.I32(static_cast<int32_t>(owner)).I32(static_cast<int32_t>(next));
}

// --- Sizes -----------------------------------------------------------------------------

TEST_F(Levels, GoldenMeshGeometryAndSkinFrames)
{
    // The mesh keeps only a plain pointer to the followed object, so this node has to stay alive
    // until the checks on the mesh are done.
    CPointer<CNode> followed(new CNode);
    CPointer<Mesh> mesh(new Mesh);
    ASSERT_EQ(mesh->CreateXYZBuffer(4), ZT_OK);
    ASSERT_EQ(mesh->CreateTriIndexBuffer(2), ZT_OK);
    const uint32_t corners[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(mesh->GetTriIndexBuffer().GetData(), corners, sizeof corners);
    for (int i = 0; i < 4; ++i) mesh->GetXYZBuffer().GetData()[i] = CVector3<float>(float(i), 2.0f * i, -1.0f);
    mesh->SetSpatial(followed);
    // By hand: 17 bytes of class name with its length, 4 of frame length, 52 for the two base
    // levels and 105 for the mesh level give 178.
    EXPECT_EQ(mesh->GetDiskUsed(), 178u);
    Result r;
    Bytes frame = SaveOne(mesh, r);
    ASSERT_EQ(r, ZT_OK);
    ASSERT_EQ(frame.size(), 178u);
    // The class name has 13 letters after a 4-byte length, so the frame length stands at offset
    // 17. It counts what follows it: 178 - 17 - 4 = 157.
    EXPECT_EQ(I32At(frame, 17), 157);
    CBuilder level;
    // The mesh level holds the version pair, the followed object, the next mesh, the triangle
    // count with its corners, the position count with its positions, and the flag byte. That is 8
    // + 8 + 8 + 4 + 24 + 4 + 48 + 1 = 105 bytes.
    level.Ver(2, 2).U64(followed->GetObjectID()).U64(0).I32(2);
    for (uint32_t c : corners) level.I32(static_cast<int32_t>(c));
    level.I32(4);
    for (int i = 0; i < 4; ++i) level.Floats({float(i), 2.0f * i, -1.0f});
    level.U8(1);
    ASSERT_EQ(level.bytes.size(), 105u);
    EXPECT_EQ(Bytes(frame.end() - 105, frame.end()), level.bytes);

    CPointer<Mesh> empty(new Mesh);
    // Without 24 bytes of corners and 48 of positions the frame shrinks from 178 to 106. Both
    // counts are still written as zero.
    EXPECT_EQ(empty->GetDiskUsed(), 106u);
    frame = SaveOne(empty, r);
    ASSERT_EQ(frame.size(), 106u);
    EXPECT_EQ(I32At(frame, 17), 85);

    CPointer<Geo> geo(new Geo);
    ASSERT_EQ(geo->CreateXYZBuffer(3), ZT_OK);
    frame = SaveOne(geo, r);
    ASSERT_EQ(r, ZT_OK);
    ASSERT_EQ(frame.size(), geo->GetDiskUsed());
    CBuilder g;
    // After the position count and positions come nine words: material ids present, normal count
    // and presence, a second count and presence, the map size and three map presence words. Then
    // follow the linked object's id and the flag, so 8 + 4 + 36 + 36 + 8 + 1 = 93 bytes.
    g.Ver(2, 1).I32(3).Floats({0, 0, 0, 0, 0, 0, 0, 0, 0}).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0);
    g.I32(0).I32(0).I32(0).U64(0).U8(0);
    ASSERT_EQ(g.bytes.size(), 93u);
    EXPECT_EQ(Bytes(frame.end() - 93, frame.end()), g.bytes);
    // The memory estimates: the base's 60 plus a fixed share, and for a
    // geometry the bytes of its buffers (3 positions and 3 world positions).
    EXPECT_EQ(mesh->GetMemoryUsed(), 156u);
    // Three positions and three world positions of 12 bytes each make the 72. The mesh above
    // answers 156 although it holds four positions, so its buffers do not enter its estimate.
    EXPECT_EQ(geo->GetMemoryUsed(), 60u + 336u + 72u);

    CPointer<Skin> skin(new Skin);
    EXPECT_EQ(skin->GetDiskUsed(), 145u);
    EXPECT_EQ(skin->GetMemoryUsed(), 236u);
    frame = SaveOne(skin, r);
    ASSERT_EQ(frame.size(), 145u);
    // This class name has 16 letters, which moves the frame length to offset 20: 145 - 20 - 4 =
    // 121.
    EXPECT_EQ(I32At(frame, 20), 121);
    CBuilder s;
    // Two version pairs stand in a row because the level between control and skin stores nothing
    // else. The three zero words are the counts of reference matrices, vertex entries and bones: 8
    // + 8 + 12 = 28 bytes.
    s.Ver(2, 0).Ver(2, 1).I32(0).I32(0).I32(0);
    EXPECT_EQ(Bytes(frame.end() - 28, frame.end()), s.bytes);

    CPointer<CNode> bone(new CNode);
    CPointer<Skin> one(new Skin);
    ASSERT_EQ(one->AddReferenceBone(bone, CMatrix4<float>::Identity), ZT_OK);
    ASSERT_EQ(one->AddSkinWeight(0, bone, 0.75f), ZT_OK);
    // Growing the list by hand adds a vertex without influences. The frame gains 64 bytes for the
    // matrix, 4 + 4 + 1 for the first vertex (count, weight, bone index), 4 for the empty one and
    // 8 for the bone's id, so 145 + 85 = 230.
    one->m_skinWeights.resize(2);
    EXPECT_EQ(one->GetDiskUsed(), 230u);
    frame = SaveOne(one, r);
    ASSERT_EQ(r, ZT_OK);
    EXPECT_EQ(frame.size(), 230u);
}

// Random objects built through the public operations: the size answered is
// the size written, every saved one loads back equal, every refused one
// writes nothing.
TEST_F(Levels, DiskUsedIsWhatSaveWritesAndSavedObjectsLoadBack)
{
    // The seed is fixed, so a failing trial, whose number the assertions print, can be met again
    // by running the same build.
    std::mt19937 rng(27);
    const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    int saved = 0;
    int refused = 0;
    for (int trial = 0; trial < 300; ++trial) {
        CPointer<CBase> object;
        // The skin's bones (plain pointers) live as long as the trial.
        std::vector<CPointer<CNode>> bones;
        // Mesh, geometry and skin take turns, 100 trials each. The checks after loading use the
        // same `trial % 3` to know which class they may cast to.
        switch (trial % 3) {
        case 0: {
            CPointer<Mesh> m(new Mesh);
            // The two buffers are created in either order and the position count may be 0, so the
            // save also meets meshes whose triangles were asked for before, or without, any
            // positions.
            const bool indicesFirst = pick(2) == 0;
            const uint32_t v = pick(6), t = 1 + pick(4);
            if (indicesFirst) m->CreateTriIndexBuffer(t);
            if (v) m->CreateXYZBuffer(v);
            if (!indicesFirst) m->CreateTriIndexBuffer(t);
            for (uint32_t i = 0; i < m->GetXYZBuffer().GetCount(); ++i)
                m->GetXYZBuffer().GetData()[i] = CVector3<float>(float(pick(9)), float(i), 0.5f);
            for (uint32_t i = 0; i < m->GetTriIndexBuffer().GetCount(); ++i)
                m->GetTriIndexBuffer().GetData()[i] = pick(v);
            m->m_bMeshFlag2 = pick(2) == 0;
            // `object` shares ownership, so the mesh survives when `m` goes out of scope at the
            // end of this case.
            object = m.Get();
            break;
        }
        case 1: {
            CPointer<Geo> g(new Geo);
            // Five random steps may repeat a buffer with another size or ask for material ids
            // before there are positions. The results are ignored on purpose: whatever state comes
            // out must either save at its stated size or be refused.
            for (int step = 0; step < 5; ++step) {
                switch (pick(5)) {
                case 0:
                    g->CreateXYZBuffer(1 + pick(5));
                    break;
                case 1:
                    g->CreateXYZMtlID();
                    break;
                case 2:
                    g->CreateNormalBuffer(1 + pick(4));
                    break;
                case 3:
                    g->CreateColorBuffer(1 + pick(4));
                    break;
                default:
                    g->CreateVertexMap(1 + pick(4));
                    break;
                }
            }
            for (uint32_t i = 0; i < g->GetXYZBuffer().GetCount(); ++i)
                g->GetXYZBuffer().GetData()[i] = CVector3<float>(float(pick(7)), -1.0f, float(i));
            g->m_bGeometryFlag1 = pick(2) == 0;
            object = g.Get();
            break;
        }
        default: {
            CPointer<Skin> s(new Skin);
            bones.resize(pick(4));
            for (auto& b : bones) {
                b = new CNode;
                CMatrix4<float> m = CMatrix4<float>::Identity;
                m[0][3] = float(pick(5));
                s->AddReferenceBone(b, m);
            }
            // Up to eight weights of 0.1 to 0.9 fall on vertices 0 to 4, so some vertices get
            // several influences and others none. With no bones there is nothing to attach a
            // weight to and the loop does not run.
            for (int w = 0; w < 8 && !bones.empty(); ++w)
                s->AddSkinWeight(static_cast<int32_t>(pick(5)), bones[pick(bones.size())], 0.1f * (1 + pick(9)));
            // The index lists are not stored but rebuilt on loading. Building them here gives the
            // original something to be compared with.
            s->BuildIndex();
            s->m_nLoopMode = static_cast<int32_t>(pick(3));
            s->m_fSpeed = 0.25f * pick(8);
            object = s.Get();
            break;
        }
        }
        Result r;
        const Bytes frame = SaveOne(object, r);
        if (r.IsFailed()) {
            // A refusal is legal only with this code and with nothing written, so that a failed
            // save cannot leave half a frame behind.
            EXPECT_EQ(r, ZT_E_WRONGKIND);
            EXPECT_TRUE(frame.empty());
            ++refused;
            continue;
        }
        ++saved;
        // The assertion stops the test at the first mismatch, as the steps below load these bytes
        // and cut fixed offsets out of them.
        ASSERT_EQ(frame.size(), object->GetDiskUsed()) << trial;
        const auto loaded = LoadFrames(frame, r);
        ASSERT_EQ(r, ZT_OK) << trial;
        ASSERT_EQ(loaded.size(), 1u);
        // Saved again, the loaded object gives the same bytes but for the
        // references that did not come along (the bones and the id).
        const Bytes again = SaveOne(loaded[0], r);
        ASSERT_EQ(r, ZT_OK);
        ASSERT_EQ(again.size(), frame.size()) << trial;
        if (trial % 3 == 0) {
            auto* a = static_cast<Mesh*>(object.Get());
            auto* b = static_cast<Mesh*>(loaded[0].Get());
            // A mesh may hold a triangle count without index data behind it. Such a mesh is stored
            // with zero triangles, so that is what the loaded one must report.
            EXPECT_EQ(b->GetTriangleCount(), a->GetTriIndexBuffer().GetData() ? a->GetTriangleCount() : 0u);
            EXPECT_EQ(b->m_bMeshFlag2, a->m_bMeshFlag2);
            ASSERT_EQ(b->GetXYZBuffer().GetCount(), a->GetXYZBuffer().GetCount());
            // An empty buffer may have a null data pointer, which memcmp must not be given even
            // for zero bytes. The triangle comparison below has the same guard.
            if (a->GetXYZBuffer().GetCount() > 0) {
                EXPECT_EQ(0, std::memcmp(a->GetXYZBuffer().GetData(), b->GetXYZBuffer().GetData(),
                                         a->GetXYZBuffer().GetSizeInBytes()));
            }
            if (b->GetTriangleCount() > 0) {
                EXPECT_EQ(0, std::memcmp(a->GetTriIndexBuffer().GetData(), b->GetTriIndexBuffer().GetData(),
                                         a->GetTriIndexBuffer().GetSizeInBytes()));
            }
            // World positions are not part of the frame. Loading still has to provide a world
            // buffer with as many entries as there are positions.
            EXPECT_EQ(b->GetWorldXYZBuffer().GetCount(), a->GetXYZBuffer().GetCount());
        } else if (trial % 3 == 2) {
            auto* a = static_cast<Skin*>(object.Get());
            auto* b = static_cast<Skin*>(loaded[0].Get());
            // The bones themselves are not in the saved frame, so their slots come back empty.
            // Only the number of slots can be compared, not the pointers.
            EXPECT_EQ(b->m_referenceMatrices.size(), a->m_referenceMatrices.size());
            EXPECT_EQ(b->m_bones.size(), a->m_bones.size());
            ASSERT_EQ(b->m_skinWeights.size(), a->m_skinWeights.size());
            for (size_t i = 0; i < a->m_skinWeights.size(); ++i) {
                EXPECT_EQ(b->m_skinWeights[i].weights, a->m_skinWeights[i].weights);
                EXPECT_EQ(b->m_skinWeights[i].blendWeights, a->m_skinWeights[i].blendWeights);
            }
            EXPECT_EQ(b->GetIndexLists(), a->GetIndexLists());
            EXPECT_TRUE(b->GetBoneMatrices().empty());
            EXPECT_EQ(b->m_fSpeed, a->m_fSpeed);
            EXPECT_EQ(b->m_nLoopMode, a->m_nLoopMode);
        }
        // Past the object id (which a loaded object gets anew) the bytes match.
        if (trial % 3 == 1) {
            // The first 17 bytes are the class name and the next 4 the frame length. The 20 after
            // that belong to the head of the object, which contains the id.
            EXPECT_EQ(Bytes(again.begin() + 41, again.end()), Bytes(frame.begin() + 41, frame.end()));
        }
    }
    // These lower bounds keep the test from passing emptily, for instance if nearly everything
    // were refused or nothing ever was.
    EXPECT_GT(saved, 100);
    EXPECT_GT(refused, 5);
}

// --- Stored versions --------------------------------------------------------------------

TEST_F(Levels, MeshAndGeometryVersions)
{
    // Mesh 2.00 and 2.01: 4-byte ids; 2.00 has no flag and keeps it true.
    for (int minor : {0, 1, 2}) {
        // The followed node comes first with id 5, so it is objects[0] and the mesh is objects[1].
        // The mesh names it by id in the width of its version.
        CBuilder b;
        b.NodeFrame(5, {});
        TirakHead(b, "CBoundingMesh", 6).Ver(2, minor);
        if (minor < 2) {
            b.I32(5).I32(0);
        } else {
            b.U64(5).U64(0);
        }
        b.I32(1).I32(0).I32(1).I32(2).I32(3).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
        if (minor >= 1) b.U8(0);
        b.EndFrame();
        Result r;
        const auto objects = LoadFrames(b.bytes, r);
        ASSERT_EQ(r, ZT_OK) << minor;
        auto* mesh = static_cast<Mesh*>(objects[1].Get());
        EXPECT_EQ(mesh->GetSpatial(), objects[0].Get()) << minor;
        EXPECT_EQ(mesh->GetTriangleCount(), 1u);
        // Versions 2.01 and 2.02 store the flag byte as 0 and must read false. Version 2.00 has no
        // such byte, so the flag keeps its initial true.
        EXPECT_EQ(mesh->m_bMeshFlag2, minor == 0) << minor;
        EXPECT_EQ(mesh->GetXYZBuffer().GetData()[1].x, 1.0f);
    }
    // Geometry 2.00: the linked object as a 4-byte id. A presence word of 7
    // counts as present; the local bound is recomputed.
    for (int minor : {0, 1}) {
        CBuilder b;
        b.NodeFrame(5, {});
        TirakHead(b, "CTestGeometry", 6).SpatialLevel().Ver(2, minor);
        // Three positions, then the material ids 4, 5 and 6, one per position, behind their
        // presence word. In the next row the first four zeros leave out two optional buffers, 2 is
        // the map size, and the second 7 announces the only stored map, with entries 1 and 0.
        b.I32(3).Floats({0, 0, 0, 2, 0, 0, 0, 2, 0}).I32(7).I32(4).I32(5).I32(6);
        b.I32(0).I32(0).I32(0).I32(0).I32(2).I32(7).I32(1).I32(0).I32(0).I32(0);
        if (minor == 0) {
            b.I32(5);
        } else {
            b.U64(5);
        }
        b.U8(2).EndFrame();
        Result r;
        const auto objects = LoadFrames(b.bytes, r);
        ASSERT_EQ(r, ZT_OK) << minor;
        auto* geo = static_cast<Geo*>(objects[1].Get());
        EXPECT_EQ(geo->GetLinkedObject(), objects[0].Get());
        ASSERT_EQ(geo->GetMtlIDBuffer().GetCount(), 3u);
        EXPECT_EQ(geo->GetMtlIDBuffer().GetData()[2], 6u);
        EXPECT_EQ(geo->GetXYZMap().GetCount(), 2u);
        EXPECT_EQ(geo->GetNormalMap().GetCount(), 0u);
        EXPECT_TRUE(geo->m_bGeometryFlag1);
        // The positions (0,0,0), (2,0,0) and (0,2,0) span a box from (0,0,0) to (2,2,0) with
        // centre (1,1,0). Each of them lies sqrt(2) from that centre, which is the radius. None of
        // these values is in the frame.
        const CBound<float>& bound = geo->m_LocalBound;
        EXPECT_EQ(bound.Min(), CVector3<float>(0, 0, 0));
        EXPECT_EQ(bound.Max(), CVector3<float>(2, 2, 0));
        EXPECT_EQ(bound.Center(), CVector3<float>(1, 1, 0));
        EXPECT_FLOAT_EQ(bound.Radius(), std::sqrt(2.0f));
        // A flag byte of 2 is written back as 1.
        const Bytes again = SaveOne(geo, r);
        ASSERT_EQ(r, ZT_OK);
        EXPECT_EQ(again.back(), 1);
    }
}

TEST_F(Levels, StreamOlderThan200HasNoVersionPairsAndNoChunks)
{
    // Frames of a 1.50 stream: class name, then the levels straight away;
    // ids are 4 bytes and names narrow.
    CBuilder b;
    b.Str("CBoundingMesh").I32(5).Str("m").I32(0).I32(0).I32(0);
    // The mesh follows id 6, the geometry that is read after it, while that geometry links back to
    // id 5. Both links can be resolved only once the two frames are in. No flag byte ends the mesh
    // level, so the flag stays true.
    b.I32(6).I32(0).I32(1).I32(0).I32(2).I32(1).I32(3).Floats({0, 0, 0, 4, 0, 0, 0, 4, 0});
    b.Str("CTestGeometry").I32(6).Str("").I32(0).I32(0).I32(0);
    b.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 2, 1, 1}).U8(1).I32(0);
    b.I32(1).Floats({1, 1, 1}).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(5).U8(1);
    CStream s;
    // The version must be set before the first read, as there is no document header to take it
    // from. Without frame lengths, a level that reads one byte too many or too few would also
    // spoil the next frame.
    s.m_nVersion = 150;
    CMemoryByteStream in(b.bytes);
    CPointer<CBase> mesh, geo;
    ASSERT_EQ(s.ReadOneObject(&in, nullptr, mesh, false), ZT_OK);
    ASSERT_EQ(s.ReadOneObject(&in, nullptr, geo, false), ZT_OK);
    ASSERT_EQ(s.LinkAll(), ZT_OK);
    auto* m = static_cast<Mesh*>(mesh.Get());
    auto* g = static_cast<Geo*>(geo.Get());
    EXPECT_EQ(m->GetSpatial(), g);
    EXPECT_TRUE(m->m_bMeshFlag2);
    EXPECT_EQ(m->GetTriangleCount(), 1u);
    EXPECT_EQ(m->GetXYZBuffer().GetCount(), 3u);
    EXPECT_EQ(g->GetLinkedObject(), m);
    EXPECT_EQ(g->GetXYZBuffer().GetCount(), 1u);
    EXPECT_TRUE(g->m_bGeometryFlag1);
    EXPECT_EQ(g->m_LocalBound.Min(), CVector3<float>(1, 1, 1));
}

// A skin frame with the given control level; the rest empty (2.1).
CBuilder& SkinFrame(CBuilder& b, uint64_t id, int controlMinor, uint64_t owner, uint64_t next, float a, float c,
                    uint8_t active = 1)
{
    // The two counts of matrices and vertices and the bone count are zero, so such a skin needs
    // nothing but its owner and next control from the other frames.
    TirakHead(b, "CBoneSkinControl", id);
    ControlLevel(b, controlMinor, owner, next, a, c, active);
    return b.Ver(2, 0).Ver(2, 1).I32(0).I32(0).I32(0).EndFrame();
}

TEST_F(Levels, ControlVersionsEachByItsOwnStoredVersion)
{
    // One document mixing control versions: 2.00 takes priority 0 and
    // parameter 1 whatever was stored, 2.01 and 2.02 keep theirs.
    CBuilder b;
    SkinFrame(b, 7, 2, 0, 0, 0.5f, 3.0f, 2);
    // Its next control is id 7, the frame before it. Besides the version rules, this checks that a
    // 4-byte id finds an object whose own frame uses 8-byte ids.
    SkinFrame(b, 8, 0, 0, 7, 0.5f, 3.0f);
    SkinFrame(b, 9, 1, 0, 0, 0.25f, 4.0f);
    Result r;
    const auto objects = LoadFrames(b.bytes, r);
    ASSERT_EQ(r, ZT_OK);
    const auto* current = static_cast<Skin*>(objects[0].Get());
    const auto* old = static_cast<Skin*>(objects[1].Get());
    const auto* middle = static_cast<Skin*>(objects[2].Get());
    EXPECT_EQ(current->m_fPriority, 0.5f);
    EXPECT_EQ(current->m_fControlParam, 3.0f);
    EXPECT_EQ(old->m_fPriority, 0.0f);
    EXPECT_EQ(old->m_fControlParam, 1.0f);
    EXPECT_EQ(middle->m_fPriority, 0.25f);
    EXPECT_EQ(middle->m_fControlParam, 4.0f);
    for (const Skin* s : {current, old, middle}) {
        EXPECT_EQ(s->m_nLoopMode, 1);
        EXPECT_EQ(s->m_fSpeed, 2.0f);
        EXPECT_TRUE(s->IsActive());
    }
    EXPECT_EQ(old->GetNextControl(), current);
    // Flag byte 2 reads true and is written 1; no owner, no next: two zero ids.
    const Bytes again = SaveOne(current, r);
    ASSERT_EQ(r, ZT_OK);
    // The frame ends with the 41-byte control level and the 28 bytes of an empty skin. Within the
    // control level the flag follows the version pair, the loop mode and three floats, at 8 + 4 +
    // 12 = 24, and the two 8-byte ids fill offsets 25 to 40.
    const size_t control = again.size() - 28 - 41;
    EXPECT_EQ(again[control + 24], 1);
    EXPECT_EQ(Bytes(again.begin() + control + 25, again.begin() + control + 41), Bytes(16, 0));
    EXPECT_EQ(current->IsLinkObjectRequired(), false);
}

// --- Skins in documents -------------------------------------------------------------------

struct Figure {
    CPointer<CNode> root;
    CPointer<Geo> geo;
    CPointer<Skin> skin;
    std::vector<CPointer<CNode>> bones;
};

Figure MakeFigure(int boneCount, uint32_t vertices)
{
    Figure f;
    f.root = new CNode;
    f.geo = new Geo;
    f.geo->CreateXYZBuffer(vertices);
    // The geometry is attached before the bones, which makes it child 0 and bone i child 1 + i.
    // The tests find loaded bones by these positions.
    f.root->AttachChild(f.geo);
    f.skin = new Skin;
    for (int i = 0; i < boneCount; ++i) {
        f.bones.emplace_back(new CNode);
        f.root->AttachChild(f.bones.back());
        CMatrix4<float> m = CMatrix4<float>::Identity;
        // Bone i gets the value i + 1 in its matrix, so a matrix that ends up with the wrong bone
        // after loading is noticed.
        m[1][3] = float(i + 1);
        f.skin->AddReferenceBone(f.bones.back(), m);
    }
    f.geo->AttachControl(f.skin);
    return f;
}

const Skin* FindSkin(const CStream& s)
{
    const auto* root = dynamic_cast<const CNode*>(s.GetRoot(0));
    if (!root) return nullptr;
    for (uint32_t i = 0; i < root->GetChildCount(); ++i) {
        // The first geometry among the children decides: if the head of its control list is not a
        // Skin, the answer is null and no later child is tried. The pointer belongs to the
        // stream's objects and must not be used after the stream.
        if (const auto* g = dynamic_cast<const Geo*>(root->GetChild(i).Get()))
            return dynamic_cast<const Skin*>(g->GetControllers());
    }
    return nullptr;
}

TEST_F(Levels, SkinRoundTripRebuildsBlendWeightsAndLists)
{
    Figure f = MakeFigure(3, 4);
    // Vertex 0 gets two influences, vertex 2 one and vertex 1 none. The weight list therefore ends
    // at vertex 2 and has 3 entries, although the geometry has 4 vertices.
    f.skin->AddSkinWeight(0, f.bones[0], 0.5f);
    f.skin->AddSkinWeight(0, f.bones[2], 0.25f);
    f.skin->AddSkinWeight(2, f.bones[1], 1.0f);
    f.skin->BuildIndex();
    CStream out;
    out.AddRoot(f.root);
    const Bytes doc = SaveDoc(out);
    CStream in;
    ASSERT_EQ(LoadDoc(doc, in), ZT_OK);
    const Skin* skin = FindSkin(in);
    ASSERT_NE(skin, nullptr);
    const auto* root = static_cast<const CNode*>(in.GetRoot(0));
    ASSERT_EQ(skin->m_bones.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(skin->m_bones[i], root->GetChild(1 + i).Get());
        EXPECT_EQ(skin->m_referenceMatrices[i][1][3], float(i + 1));
    }
    EXPECT_EQ(skin->GetObject(), root->GetChild(0).Get());
    ASSERT_EQ(skin->m_skinWeights.size(), 3u);
    EXPECT_EQ(skin->m_skinWeights[0].weights, (std::vector<float>{0.5f, 0.25f}));
    EXPECT_EQ(skin->m_skinWeights[0].boneIndices, f.skin->m_skinWeights[0].boneIndices);
    // The second influence of vertex 0 is the third bone, and the index is a position in the
    // skin's bone list, hence 2.
    EXPECT_EQ(skin->m_skinWeights[0].boneIndices[1], 2);
    // The frame stores one float and one index byte per influence and no blend weights. Equal
    // values here mean that loading calculated them again as BuildIndex did.
    EXPECT_EQ(skin->m_skinWeights[0].blendWeights, f.skin->m_skinWeights[0].blendWeights);
    EXPECT_EQ(skin->GetIndexLists(), f.skin->GetIndexLists());
    EXPECT_TRUE(skin->GetBoneMatrices().empty());
    EXPECT_TRUE(skin->HasPackedIndex());
}

TEST_F(Levels, BonesOutsideTheDocumentComeBackEmptyAndThePassRefuses)
{
    // A bone no root reaches is not saved: its slot comes back empty, still
    // counts for linking, and the pass refuses to run.
    Figure f = MakeFigure(1, 2);
    // This node is never attached to the root, so the save does not reach it. The local pointer
    // keeps it alive because the skin holds it only as a plain pointer.
    CPointer<CNode> loose(new CNode);
    f.skin->AddReferenceBone(loose, CMatrix4<float>::Identity);
    f.skin->AddSkinWeight(1, loose, 1.0f);
    f.skin->BuildIndex();
    CStream out;
    out.AddRoot(f.root);
    CStream in;
    ASSERT_EQ(LoadDoc(SaveDoc(out), in), ZT_OK);
    auto* skin = const_cast<Skin*>(FindSkin(in));
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->m_bones.size(), 2u);
    EXPECT_NE(skin->m_bones[0], nullptr);
    EXPECT_EQ(skin->m_bones[1], nullptr);
    // The skin still asks for linking even though one of its slots is empty. A skin without owner,
    // next control and bones answers false, as the control version test shows.
    EXPECT_TRUE(skin->IsLinkObjectRequired());
    EXPECT_EQ(skin->UpdateWorldData(0.0f), ZT_E_FAIL);
}

TEST_F(Levels, PlainPointersToObjectsNoRootHoldsAreCleared)
{
    // A mesh following an object no root reaches, and a control whose owner
    // is not the object whose list holds it.
    CBuilder b;
    b.Header().EmptyParts().Root();
    // The root names control 4 and mesh 2. Both point at node 3, which is in the document but
    // neither a root nor held by anything. Once loading lets go of it, a pointer kept to it would
    // dangle, so it must be cleared.
    b.BeginFrame("CNode").BaseLevel(1).TirakLevel(4).SpatialLevel(0, 2).NodeLevel({}).EndFrame();
    TirakHead(b, "CBoundingMesh", 2).Ver(2, 2).U64(3).U64(0).I32(0).I32(0).U8(1).EndFrame();
    b.NodeFrame(3, {});
    SkinFrame(b, 4, 2, 3, 0, 0, 1);
    b.NodeFrame(5, {});
    // Neither this skin nor its owner, node 5, is reached from the root. Nothing is checked about
    // them; the load has to get through their removal.
    SkinFrame(b, 6, 2, 5, 0, 0, 1);
    CStream in;
    ASSERT_EQ(LoadDoc(b.bytes, in), ZT_OK);
    const auto* root = static_cast<const CNode*>(in.GetRoot(0));
    ASSERT_NE(root->GetBoundingMesh(), nullptr);
    EXPECT_EQ(root->GetBoundingMesh()->GetSpatial(), nullptr);
    ASSERT_NE(root->GetControllers(), nullptr);
    EXPECT_EQ(root->GetControllers()->GetObject(), nullptr);

    // The same skin owned by the root it sits on keeps its owner.
    CBuilder kept;
    // The counterpart: here the owner, id 1, is the root itself and stays alive, so clearing the
    // pointer would lose a good link.
    kept.Header().EmptyParts().Root();
    kept.BeginFrame("CNode").BaseLevel(1).TirakLevel(4).SpatialLevel().NodeLevel({}).EndFrame();
    SkinFrame(kept, 4, 2, 1, 0, 0, 1);
    CStream again;
    ASSERT_EQ(LoadDoc(kept.bytes, again), ZT_OK);
    EXPECT_EQ(again.GetRoot(0)->GetRtti(), &g_CNodeRtti);
    EXPECT_EQ(static_cast<const CNode*>(again.GetRoot(0))->GetControllers()->GetObject(), again.GetRoot(0));
}

// --- Skins stored bone by bone -------------------------------------------------------------

struct Pair20 {
    int bone;  // index into the case's bones
    uint32_t vertex;
    float weight;
};

// A document: root node (id 1) over a geometry (id 2, `vertices`
// positions, the skin id 3 in its list) and bones ids 10, 11, ...; the skin
// stored in the older layout with one record per bone in `bones` order.
Bytes Document20(int boneCount, uint32_t vertices, const std::vector<Pair20>& pairs, uint64_t owner = 2,
                 std::vector<uint32_t> boneIDs = {})
{
    if (boneIDs.empty()) {
        // By default there is one record per bone with ids from 10 upwards. A caller may pass
        // other ids to get repeated or unknown ones; the bone nodes in the document still follow
        // `boneCount`.
        for (int i = 0; i < boneCount; ++i) boneIDs.push_back(10 + i);
    }
    std::vector<uint64_t> children{2};
    for (int i = 0; i < boneCount; ++i) children.push_back(10 + i);
    CBuilder b;
    b.Header().EmptyParts().Root().NodeFrame(1, children);
    TirakHead(b, "CTestGeometry", 2, 3).SpatialLevel().Ver(2, 1).I32(static_cast<int32_t>(vertices));
    for (uint32_t v = 0; v < vertices; ++v) b.Floats({float(v), 0, 0});
    b.I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).U64(0).U8(0).EndFrame();
    TirakHead(b, "CBoneSkinControl", 3);
    // The second pair is 2.0 where a current skin has 2.1, and this selects the layout with one
    // record per bone. Such a skin does not say how many vertices it covers, so the conversion
    // needs the geometry behind `owner`.
    ControlLevel(b, 2, owner, 0).Ver(2, 0).Ver(2, 0).I32(static_cast<int32_t>(boneIDs.size()));
    for (size_t i = 0; i < boneIDs.size(); ++i) {
        b.I32(static_cast<int32_t>(boneIDs[i]));
        // The record number goes into the top right matrix element. A test can tell from it which
        // record a loaded bone's matrix came from.
        b.Floats({1, 0, 0, float(i), 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        std::vector<Pair20> mine;
        for (const Pair20& p : pairs) {
            // `bone` in a pair counts records, not bone nodes. The two differ when the caller
            // passes its own id list.
            if (p.bone == static_cast<int>(i)) mine.push_back(p);
        }
        b.I32(static_cast<int32_t>(mine.size()));
        for (const Pair20& p : mine) b.I32(static_cast<int32_t>(p.vertex)).F32(p.weight);
    }
    b.EndFrame();
    // The bones follow the skin in the document, so the conversion cannot run while the skin's
    // frame is read. It has to wait until the ids are linked.
    for (int i = 0; i < boneCount; ++i) b.NodeFrame(10 + i, {});
    return b.bytes;
}

struct ConvertCase {
    const char* name;
    int bones;
    uint32_t vertices;
    std::vector<Pair20> pairs;
    // Per vertex: weights, blend weights, bone indices (positions).
    std::vector<std::vector<float>> weights;
    // Blend weights and bone indices have at least four entries per vertex, padded with zeros,
    // even where `weights` is shorter or empty.
    std::vector<std::vector<float>> blends;
    std::vector<std::vector<uint8_t>> indices;
    // List k names the vertices with k influences. With vertex 0 free and vertex 1 under one bone
    // the lists are {0} and {1}; a single vertex with six influences gives six empty lists and
    // then {0}.
    std::vector<std::vector<uint32_t>> lists;
};

TEST_F(Levels, ConversionOfSkinsStoredBoneByBone)
{
    // Bones are numbered in ascending object id: bone i of a case (stored id
    // 10 + i, loaded in that order) is position i.
    const float q = 0.25f;
    // Weights are sorted in falling order and only the four largest keep their value; the rest
    // become zero with index 0 but stay in the count. If the weights sum to less than one, the
    // shortfall is shared equally: 0.5 and 0.25 lack 0.25, so each gains 0.125, giving 0.625 and
    // 0.375. A lone 0.25 becomes 1. A sum above one is left as it is. In the ties, a newcomer
    // replaces the smallest kept weight only if it is larger, and of two equal smallest ones the
    // earlier goes.
    const std::vector<ConvertCase> cases = {
        {"no bones", 0, 2, {}, {{}, {}}, {{0, 0, 0, 0}, {0, 0, 0, 0}}, {{0, 0, 0, 0}, {0, 0, 0, 0}}, {{0, 1}}},
        {"one of 0.25",
         1,
         2,
         {{0, 1, q}},
         {{}, {q}},
         {{0, 0, 0, 0}, {1, 0, 0, 0}},
         {{0, 0, 0, 0}, {0, 0, 0, 0}},
         {{0}, {1}}},
        {"six influences",
         6,
         1,
         {{0, 0, 0.1f}, {1, 0, 0.6f}, {2, 0, 0.2f}, {3, 0, 0.05f}, {4, 0, 0.3f}, {5, 0, 0.15f}},
         {{0.6f, 0.3f, 0.2f, 0.15f, 0, 0}},
         {{0.6f, 0.3f, 0.2f, 0.15f, 0, 0}},
         {{1, 4, 2, 5, 0, 0}},
         {{}, {}, {}, {}, {}, {}, {0}}},
        // Met 0.1, 0.2 (A), 0.2 (B), 0.3, 0.4, 0.5: bone B survives.
        {"tie, rising",
         6,
         1,
         {{0, 0, 0.1f}, {1, 0, 0.2f}, {2, 0, 0.2f}, {3, 0, 0.3f}, {4, 0, 0.4f}, {5, 0, 0.5f}},
         {{0.5f, 0.4f, 0.3f, 0.2f, 0, 0}},
         {{0.5f, 0.4f, 0.3f, 0.2f, 0, 0}},
         {{5, 4, 3, 2, 0, 0}},
         {{}, {}, {}, {}, {}, {}, {0}}},
        // Met 0.5, 0.4, 0.3, 0.2 (A), 0.2 (B): bone A survives.
        {"tie, falling",
         5,
         1,
         {{0, 0, 0.5f}, {1, 0, 0.4f}, {2, 0, 0.3f}, {3, 0, 0.2f}, {4, 0, 0.2f}},
         {{0.5f, 0.4f, 0.3f, 0.2f, 0}},
         {{0.5f, 0.4f, 0.3f, 0.2f, 0}},
         {{0, 1, 2, 3, 0}},
         {{}, {}, {}, {}, {}, {0}}},
        {"zero weight counts nowhere",
         2,
         1,
         {{0, 0, 0.0f}, {1, 0, 0.5f}},
         {{0.5f}},
         {{1.0f, 0, 0, 0}},
         {{1, 0, 0, 0}},
         {{}, {0}}},
        {"a vertex twice",
         1,
         1,
         {{0, 0, 0.25f}, {0, 0, 0.5f}},
         {{0.5f, 0.25f}},
         {{0.625f, 0.375f, 0, 0}},
         {{0, 0, 0, 0}},
         {{}, {}, {0}}},
        {"sum above one unscaled",
         2,
         1,
         {{0, 0, 0.75f}, {1, 0, 0.5f}},
         {{0.75f, 0.5f}},
         {{0.75f, 0.5f, 0, 0}},
         {{0, 1, 0, 0}},
         {{}, {}, {0}}},
        {"opposite weights topped up",
         2,
         1,
         {{0, 0, 0.3f}, {1, 0, -0.3f}},
         {{0.3f, -0.3f}},
         {{0.3f + 0.5f, -0.3f + 0.5f, 0, 0}},
         {{0, 1, 0, 0}},
         {{}, {}, {0}}},
    };
    for (const ConvertCase& c : cases) {
        SCOPED_TRACE(c.name);
        CStream in;
        ASSERT_EQ(LoadDoc(Document20(c.bones, c.vertices, c.pairs), in), ZT_OK);
        const Skin* skin = FindSkin(in);
        ASSERT_NE(skin, nullptr);
        // The per-bone records are consumed during loading; none may be left waiting once the
        // document is linked.
        EXPECT_FALSE(skin->HasPending20Data());
        const auto* root = static_cast<const CNode*>(in.GetRoot(0));
        ASSERT_EQ(skin->m_bones.size(), static_cast<size_t>(c.bones));
        for (int i = 0; i < c.bones; ++i) {
            EXPECT_EQ(skin->m_bones[i], root->GetChild(1 + i).Get());
            EXPECT_EQ(skin->m_referenceMatrices[i][0][3], float(i));
        }
        ASSERT_EQ(skin->m_skinWeights.size(), c.vertices);
        for (uint32_t v = 0; v < c.vertices; ++v) {
            EXPECT_EQ(skin->m_skinWeights[v].weights, c.weights[v]) << v;
            EXPECT_EQ(skin->m_skinWeights[v].blendWeights, c.blends[v]) << v;
            EXPECT_EQ(skin->m_skinWeights[v].boneIndices, c.indices[v]) << v;
        }
        EXPECT_EQ(skin->GetIndexLists(), c.lists);
        // After a conversion there is one bone matrix per bone, whereas a skin loaded from the
        // current layout starts with none.
        EXPECT_EQ(skin->GetBoneMatrices().size(), static_cast<size_t>(c.bones));

        // Converted, saved and loaded: the same bones, matrices and weights.
        CStream out;
        // The source stream `in` stays alive through the save and the comparison, as `skin` points
        // into it. The second document is written in the current layout, so this also checks that
        // converted data survives there.
        out.AddRoot(in.GetRoot(0));
        CStream back;
        ASSERT_EQ(LoadDoc(SaveDoc(out), back), ZT_OK);
        const Skin* again = FindSkin(back);
        ASSERT_NE(again, nullptr);
        const auto* root2 = static_cast<const CNode*>(back.GetRoot(0));
        ASSERT_EQ(again->m_bones.size(), skin->m_bones.size());
        for (int i = 0; i < c.bones; ++i) EXPECT_EQ(again->m_bones[i], root2->GetChild(1 + i).Get());
        for (size_t i = 0; i < skin->m_referenceMatrices.size(); ++i)
            EXPECT_EQ(0, std::memcmp(&again->m_referenceMatrices[i], &skin->m_referenceMatrices[i], 64));
        for (uint32_t v = 0; v < c.vertices; ++v) EXPECT_EQ(again->m_skinWeights[v].weights, c.weights[v]);
    }
}

TEST_F(Levels, OlderSkinRecordsRepeatedOrUnresolvedAreDropped)
{
    // Stored ids 10, 10 (a repeat: the first record stays), 99 (no such
    // object) and 11.
    CStream in;
    ASSERT_EQ(
        LoadDoc(Document20(2, 2, {{0, 0, 0.5f}, {1, 1, 0.5f}, {2, 1, 0.25f}, {3, 1, 0.75f}}, 2, {10, 10, 99, 11}), in),
        ZT_OK);
    const Skin* skin = FindSkin(in);
    ASSERT_NE(skin, nullptr);
    // Of the four records only the first and the last remain. The repeated record would have put
    // 0.5 on vertex 1 and the unknown id 0.25; neither may show up in the weights.
    ASSERT_EQ(skin->m_bones.size(), 2u);
    EXPECT_NE(skin->m_bones[0], nullptr);
    EXPECT_NE(skin->m_bones[1], nullptr);
    EXPECT_EQ(skin->m_skinWeights[0].weights, std::vector<float>{0.5f});
    EXPECT_EQ(skin->m_skinWeights[1].weights, std::vector<float>{0.75f});
    // The second bone comes from record 3, so its matrix carries a 3. Dropping a record must drop
    // its matrix and weights with it, or the lists would shift against each other.
    EXPECT_EQ(skin->m_referenceMatrices[1][0][3], 3.0f);
}

// --- Hostile documents -------------------------------------------------------------------

TEST_F(Levels, HostileCountsIndicesAndReferencesAreRefused)
{
    // The counts are written as given, but at most four positions follow. A count of 1000
    // therefore claims far more than the frame holds, and a negative count is followed by none.
    const auto meshDoc = [](int32_t t, std::vector<int32_t> idx, int32_t v) {
        CBuilder b;
        b.Header().EmptyParts().Root();
        TirakHead(b, "CBoundingMesh", 2).Ver(2, 2).U64(0).U64(0).I32(t);
        for (int32_t i : idx) b.I32(i);
        b.I32(v);
        for (int32_t i = 0; i < v && i < 4; ++i) b.Floats({0, 0, 0});
        return b.U8(1).EndFrame().bytes;
    };
    // The words fill the geometry level from its position count on, in the order of the level. A
    // row stops at the word that must be refused, so what the missing words would mean does not
    // matter.
    const auto geoDoc = [](std::vector<int32_t> words) {
        CBuilder b;
        b.Header().EmptyParts().Root();
        TirakHead(b, "CTestGeometry", 2).SpatialLevel().Ver(2, 1);
        for (int32_t w : words) b.I32(w);
        return b.U64(0).U8(0).EndFrame().bytes;
    };
    // The words are the matrix count R, the vertex count S with an influence count n per vertex,
    // and the bone count B with two words per id. In {0, 0, 1, 0, 0} there is one bone with id 0
    // but no matrix.
    const auto skinDoc = [](std::vector<int32_t> words) {
        CBuilder b;
        b.Header().EmptyParts().Root();
        TirakHead(b, "CBoneSkinControl", 3);
        ControlLevel(b, 2, 0, 0).Ver(2, 0).Ver(2, 1);
        for (int32_t w : words) b.I32(w);
        return b.EndFrame().bytes;
    };
    struct Row {
        const char* name;
        Bytes doc;
        Result expected;
    };
    // Two refusals are told apart: a count or index that cannot be right gives ZT_E_WRONGKIND,
    // while data marked present with a count of zero gives ZT_E_INVALIDARG. The last two rows mark
    // the limit of a one-byte bone index: with 256 bones the highest is 255, and one more bone
    // does not fit.
    const std::vector<Row> rows = {
        {"T negative", meshDoc(-1, {}, 0), ZT_E_WRONGKIND},
        {"T huge", meshDoc(0x7FFFFFFF, {}, 0), ZT_E_WRONGKIND},
        {"corner not below V", meshDoc(1, {0, 1, 3}, 3), ZT_E_WRONGKIND},
        {"triangles, no positions", meshDoc(1, {0, 0, 0}, 0), ZT_E_WRONGKIND},
        {"V negative", meshDoc(0, {}, -2), ZT_E_WRONGKIND},
        {"V beyond the frame", meshDoc(0, {}, 1000), ZT_E_WRONGKIND},
        {"P negative", geoDoc({-1}), ZT_E_WRONGKIND},
        {"P beyond the frame", geoDoc({0x10000000}), ZT_E_WRONGKIND},
        {"material ids without positions", geoDoc({0, 1}), ZT_E_INVALIDARG},
        {"N negative", geoDoc({0, 0, -5, 1}), ZT_E_WRONGKIND},
        {"normals present, N 0", geoDoc({0, 0, 0, 1}), ZT_E_INVALIDARG},
        {"K huge", geoDoc({0, 0, 0, 0, 0x7FFFFFFF, 1}), ZT_E_WRONGKIND},
        {"M huge", geoDoc({0, 0, 0, 0, 0, 0, 0x7FFFFFF0, 1}), ZT_E_WRONGKIND},
        {"map present, M 0", geoDoc({0, 0, 0, 0, 0, 0, 0, 0, 1}), ZT_E_INVALIDARG},
        {"R negative", skinDoc({-1}), ZT_E_WRONGKIND},
        {"R huge", skinDoc({0x7FFFFFFF}), ZT_E_WRONGKIND},
        {"S negative", skinDoc({0, -1}), ZT_E_WRONGKIND},
        {"S huge", skinDoc({0, 0x7FFFFFFF}), ZT_E_WRONGKIND},
        {"n negative", skinDoc({0, 1, -3}), ZT_E_WRONGKIND},
        {"n huge", skinDoc({0, 1, 0x7FFFFFFF}), ZT_E_WRONGKIND},
        {"B negative", skinDoc({0, 0, -1}), ZT_E_WRONGKIND},
        {"B huge", skinDoc({0, 0, 0x7FFFFFFF}), ZT_E_WRONGKIND},
        {"R unlike B", skinDoc({0, 0, 1, 0, 0}), ZT_E_WRONGKIND},
        {"older: vertex not below V", Document20(1, 2, {{0, 2, 0.5f}}), ZT_E_WRONGKIND},
        {"older: owner missing", Document20(1, 2, {{0, 1, 0.5f}}, 0), ZT_E_WRONGKIND},
        {"older: owner a node", Document20(1, 2, {{0, 1, 0.5f}}, 1), ZT_E_WRONGKIND},
        {"older: 257 bones", Document20(257, 1, {}), ZT_E_WRONGKIND},
        {"older: 256 bones", Document20(256, 1, {{255, 0, 0.5f}}), ZT_OK},
    };
    for (const Row& row : rows) {
        CStream s;
        EXPECT_EQ(LoadDoc(row.doc, s), row.expected) << row.name;
        // A refused document must not leave a partly loaded root in the stream.
        EXPECT_EQ(s.GetRootCount(), row.expected == ZT_OK ? 1u : 0u) << row.name;
    }
    // The bone index stored as byte 1 with one bone is refused too.
    CBuilder one;
    one.Header().EmptyParts().Root();
    TirakHead(one, "CBoneSkinControl", 3);
    ControlLevel(one, 2, 0, 0).Ver(2, 0).Ver(2, 1).I32(1).Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // One vertex with one influence of weight 1 and bone index 1, then one bone with id 0. With a
    // single bone, 0 is the only index allowed.
    one.I32(1).I32(1).F32(1.0f).U8(1).I32(1).U64(0).EndFrame();
    CStream s;
    EXPECT_EQ(LoadDoc(one.bytes, s), ZT_E_WRONGKIND);
    // Behind the index byte stand the bone count (4 bytes) and the bone id (8 bytes), so it is the
    // 13th byte from the end. Changing it alone to 0 makes the document load, which proves that
    // the index was the cause of the refusal.
    one.bytes[one.bytes.size() - 13] = 0;
    CStream t;
    EXPECT_EQ(LoadDoc(one.bytes, t), ZT_OK);
}

TEST_F(Levels, HostileLinksLoadSafely)
{
    // A mesh following itself as its own next mesh, a skin that is its own
    // next control, and ids naming audio data as bone and owner.
    CBuilder b;
    b.Header().EmptyParts().Root();
    b.BeginFrame("CNode").BaseLevel(1).TirakLevel(3).SpatialLevel(0, 2).NodeLevel({}).EndFrame();
    TirakHead(b, "CBoundingMesh", 2).Ver(2, 2).U64(2).U64(2).I32(0).I32(0).U8(1).EndFrame();
    TirakHead(b, "CBoneSkinControl", 3);
    // Owner 4 and the bone id 4 both name the audio object: the id exists but its class fits
    // neither place. The next id 3 is the skin itself, and a list with such a link would never
    // end.
    ControlLevel(b, 2, 4, 3).Ver(2, 0).Ver(2, 1).I32(1).Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    b.I32(0).I32(1).U64(4).EndFrame();
    b.AudioFrame(4, {1, 2, 3, 4});
    CStream in;
    ASSERT_EQ(LoadDoc(b.bytes, in), ZT_OK);
    const auto* root = static_cast<const CNode*>(in.GetRoot(0));
    const CBoundingMesh* mesh = root->GetBoundingMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetSpatial(), nullptr);
    EXPECT_EQ(mesh->GetNextMesh(), nullptr);
    auto* skin = static_cast<Skin*>(root->GetControllers());
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->GetNextControl(), nullptr);
    EXPECT_EQ(skin->GetObject(), nullptr);
    ASSERT_EQ(skin->m_bones.size(), 1u);
    EXPECT_EQ(skin->m_bones[0], nullptr);
    // The skin has neither an owner nor a usable bone. The code shows that the missing owner is
    // noticed first; with an owner and an empty bone slot the pass answers ZT_E_FAIL instead.
    EXPECT_EQ(skin->UpdateWorldData(0.0f), ZT_E_INVALIDARG);
}

TEST_F(Levels, OneVertexListedAMillionTimesConvertsQuickly)
{
    std::vector<Pair20> pairs;
    pairs.reserve(1000000);
    // The weights run through 1, 1/2, 1/3 and so on to 1/997 over and over. The largest value, 1,
    // occurs about a thousand times, so the four kept weights are all 1.
    for (int i = 0; i < 1000000; ++i) pairs.push_back({0, 0, 1.0f / float(1 + i % 997)});
    const Bytes doc = Document20(1, 1, pairs);
    // The document is built before the clock starts; the time covers loading, linking and
    // conversion.
    const auto start = std::chrono::steady_clock::now();
    CStream in;
    ASSERT_EQ(LoadDoc(doc, in), ZT_OK);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Skin* skin = FindSkin(in);
    ASSERT_NE(skin, nullptr);
    // The list keeps its full length of a million, but from the fifth place on the weights are
    // zero.
    ASSERT_EQ(skin->m_skinWeights[0].weights.size(), 1000000u);
    EXPECT_EQ(skin->m_skinWeights[0].weights[0], 1.0f);
    EXPECT_EQ(skin->m_skinWeights[0].weights[3], 1.0f);
    EXPECT_EQ(skin->m_skinWeights[0].weights[4], 0.0f);
    EXPECT_LT(seconds, 10.0);  // quadratic would take hours
}

TEST_F(Levels, TruncatedDocumentsWithEveryClassFailCleanly)
{
    Figure f = MakeFigure(2, 3);
    f.skin->AddSkinWeight(0, f.bones[0], 0.5f);
    f.skin->AddSkinWeight(2, f.bones[1], 0.5f);
    f.skin->BuildIndex();
    CPointer<Mesh> mesh(new Mesh);
    mesh->CreateXYZBuffer(3);
    mesh->CreateTriIndexBuffer(1);
    // Mesh, geometry, skin and linked object refer to one another across frames, so many of the
    // cuts below leave ids whose objects were not read.
    mesh->SetSpatial(f.geo);
    f.geo->AttachBoundingMesh(mesh);
    f.geo->CreateNormalBuffer(3);
    f.geo->CreateVertexMap(3);
    f.geo->SetLinkedObject(f.bones[0]);
    CPointer<CAudioData> audio(new CAudioData);
    CStream out;
    out.AddRoot(f.root);
    out.AddRoot(audio);
    const Bytes whole = SaveDoc(out);
    const Bytes older = Document20(2, 3, {{0, 0, 0.5f}, {1, 2, 0.25f}});
    for (const Bytes* doc : {&whole, &older}) {
        {
            CStream s;
            // Both documents must load uncut first; otherwise the failures below would say nothing
            // about the cuts.
            ASSERT_EQ(LoadDoc(*doc, s), ZT_OK);
        }
        int loaded = 0;
        for (size_t k = 0; k < doc->size(); ++k) {
            CStream s;
            CMemoryByteStream in(*doc);
            // Each byte position of the document becomes the point of failure once, with a new
            // stream every time so that nothing carries over from the previous cut. The main
            // demand is that each load returns, whatever its result.
            in.FailAt(k);
            if (s.Load(&in, 15, 0, nullptr) == ZT_OK) ++loaded;
        }
        // Only cuts between whole objects load (as a shorter document).
        EXPECT_LT(loaded, 12);
    }
}

}  // namespace
