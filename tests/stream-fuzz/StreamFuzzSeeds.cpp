// Seeds for the fuzz target, written by the stream's own writer: every
// class, the geometry and control levels with their chains, a thumbnail and
// extended information; and, laid out byte by byte where no writer of ours
// makes them, the older skin layout and a document under the legacy header.
#include <cstring>
#include <string>
#include <vector>

#include "StreamFuzzTarget.h"
#include "ZTAudioData.h"
#include "ZTAudioInstance.h"
#include "ZTBoneSkinControl.h"
#include "ZTBoundingMesh.h"
#include "ZTGeometry.h"
#include "ZTNode.h"
#include "ZTStream.h"

namespace streamfuzz {

namespace {

class CSink : public ZT::CIByteStream {
public:
    bool IsEnd() override { return true; }
    ZT::Result Reserve(uint32_t, uint32_t) override { return ZT::ZT_OK; }
    ZT::Result Read(void*, uint32_t, uint32_t, ZT::CProgress*) override { return ZT::ZT_E_FILEIO; }
    ZT::Result Write(const void* buffer, uint32_t count, ZT::CProgress*) override
    {
        const auto* p = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + count);
        return ZT::ZT_OK;
    }
    ZT::Result Skip(uint32_t) override { return ZT::ZT_E_FILEIO; }
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> Written(ZT::CStream& stream, uint8_t selector)
{
    CSink sink;
    sink.bytes.push_back(selector);
    stream.Save(&sink, nullptr);
    return sink.bytes;
}

// A skinned figure: a geometry with every buffer, a hit-test mesh, a
// linked object and a skin over two bones, all under one root.
std::vector<uint8_t> SkinnedFigure()
{
    ZT::CPointer<ZT::CNode> root(new ZT::CNode);
    ZT::CPointer<ZT::CBase> made;
    MakeGeometry(made);
    auto* geometry = static_cast<ZT::CGeometry*>(made.Get());
    geometry->CreateXYZBuffer(3);
    geometry->CreateXYZMtlID();
    geometry->CreateNormalBuffer(3);
    geometry->CreateColorBuffer(3);
    geometry->CreateVertexMap(3);
    for (uint32_t i = 0; i < 3; ++i) geometry->GetXYZBuffer().GetData()[i] = ZT::CVector3<float>(float(i), 1.0f, 0.0f);
    root->AttachChild(geometry);
    ZT::CPointer<ZT::CNode> bones[2] = {new ZT::CNode, new ZT::CNode};
    ZT::CPointer<ZT::CBoneSkinControl> skin(new ZT::CBoneSkinControl);
    for (auto& bone : bones) {
        root->AttachChild(bone);
        skin->AddReferenceBone(bone, ZT::CMatrix4<float>::Identity);
    }
    skin->AddSkinWeight(0, bones[0], 0.5f);
    skin->AddSkinWeight(0, bones[1], 0.25f);
    skin->AddSkinWeight(2, bones[1], 1.0f);
    skin->BuildIndex();
    geometry->AttachControl(skin);
    geometry->SetLinkedObject(bones[0]);
    ZT::CPointer<ZT::CBoundingMesh> mesh(new ZT::CBoundingMesh);
    mesh->CreateXYZBuffer(3);
    mesh->CreateTriIndexBuffer(1);
    mesh->GetTriIndexBuffer().GetData()[1] = 1;
    mesh->GetTriIndexBuffer().GetData()[2] = 2;
    mesh->SetSpatial(geometry);
    geometry->AttachBoundingMesh(mesh);
    ZT::CStream stream;
    stream.AddRoot(root);
    return Written(stream, 0x0F);
}

// The older skin layout has no writer: a root over a geometry (id 2, two
// positions) whose skin (id 3) is stored bone by bone over bones 4 and 5,
// laid out field by field.
std::vector<uint8_t> OlderSkin()
{
    std::vector<uint8_t> b{0x0F};
    const auto i32 = [&](int64_t v) {
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * k)));
    };
    const auto u64 = [&](uint64_t v) {
        i32(static_cast<int64_t>(v & 0xFFFFFFFFu));
        i32(static_cast<int64_t>(v >> 32));
    };
    const auto f32 = [&](float f) {
        uint32_t u = 0;
        std::memcpy(&u, &f, 4);
        i32(u);
    };
    const auto str = [&](const std::string& s) {
        i32(static_cast<int64_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    };
    size_t chunkAt = 0;
    const auto begin = [&](const std::string& cls, uint64_t id, uint64_t controls) {
        str(cls);
        chunkAt = b.size();
        i32(0);
        i32(2), i32(1), u64(id), i32(0);                // base level, empty name
        i32(2), i32(1), u64(controls), u64(0), u64(0);  // tirak level
    };
    const auto end = [&]() {
        const uint32_t chunk = static_cast<uint32_t>(b.size() - chunkAt - 4);
        for (int k = 0; k < 4; ++k) b[chunkAt + k] = static_cast<uint8_t>(chunk >> (8 * k));
    };
    const auto spatial = [&]() {
        i32(2), i32(4);
        for (float f : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 1.f, 1.f}) f32(f);
        i32(0), u64(0), u64(0);
        b.push_back(1), b.push_back(0);
        i32(2);
    };
    const auto node = [&](uint64_t id, std::vector<uint64_t> children) {
        begin("CNode", id, 0);
        spatial();
        i32(2), i32(2), i32(0);
        b.push_back(1), b.push_back(1), b.push_back(0);
        i32(static_cast<int64_t>(children.size()));
        for (uint64_t c : children) u64(c);
        end();
    };
    for (char c : std::string("_ZTQuon")) b.push_back(static_cast<uint8_t>(c));
    i32(3), i32(0), str(""), str(""), str("_Root");
    node(1, {2, 4, 5});
    begin("CFuzzGeometry", 2, 3);
    spatial();
    i32(2), i32(1), i32(2);
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f}) f32(f);
    for (int k = 0; k < 9; ++k) i32(0);
    u64(0), b.push_back(0);
    end();
    begin("CBoneSkinControl", 3, 0);
    i32(2), i32(2), i32(0), f32(0), f32(1), f32(1), b.push_back(1), u64(2), u64(0);
    i32(2), i32(0), i32(2), i32(0), i32(2);
    for (uint32_t bone : {4u, 5u}) {
        i32(bone);
        for (int k = 0; k < 16; ++k) f32(k % 5 == 0 ? 1.f : 0.f);
        i32(2), i32(0), f32(0.5f), i32(1), f32(0.25f);
    }
    end();
    node(4, {});
    node(5, {});
    return b;
}

// Two geometries side by side, each with a chain of two hit-test meshes
// and of two skins, one geometry linked to the other: the chains of the
// geometry and control levels.
std::vector<uint8_t> ChainedControls(uint8_t selector)
{
    ZT::CPointer<ZT::CNode> root(new ZT::CNode);
    ZT::CPointer<ZT::CNode> bone(new ZT::CNode);
    root->AttachChild(bone);
    ZT::CGeometry* geometries[2] = {};
    for (ZT::CGeometry*& geometry : geometries) {
        ZT::CPointer<ZT::CBase> made;
        MakeGeometry(made);
        geometry = static_cast<ZT::CGeometry*>(made.Get());
        geometry->CreateXYZBuffer(4);
        geometry->CreateVertexMap(4);
        for (uint32_t i = 0; i < 4; ++i) geometry->GetXYZBuffer().GetData()[i] = ZT::CVector3<float>(0.5f, float(i), -1.0f);
        root->AttachChild(geometry);
        for (int k = 0; k < 2; ++k) {
            ZT::CPointer<ZT::CBoneSkinControl> skin(new ZT::CBoneSkinControl);
            skin->AddReferenceBone(bone, ZT::CMatrix4<float>::Identity);
            skin->AddSkinWeight(static_cast<uint32_t>(k), bone, 0.75f);
            skin->BuildIndex();
            geometry->AttachControl(skin);
            ZT::CPointer<ZT::CBoundingMesh> mesh(new ZT::CBoundingMesh);
            mesh->CreateXYZBuffer(3);
            mesh->CreateTriIndexBuffer(1);
            mesh->GetTriIndexBuffer().GetData()[1] = 2;
            mesh->GetTriIndexBuffer().GetData()[2] = 1;
            geometry->AttachBoundingMesh(mesh);
        }
    }
    geometries[1]->SetLinkedObject(geometries[0]);
    ZT::CStream stream;
    stream.AddRoot(root);
    return Written(stream, selector);
}

// A document below 2.00, which no writer of ours makes any more: the legacy
// header, no chunk sizes, no version records, 4-byte ids, narrow names, the
// old spatial matrix and child list; a node over two audio instances, with
// the old thumbnail in front when `thumbnail` is set.
std::vector<uint8_t> LegacyDocument(bool thumbnail)
{
    std::vector<uint8_t> b{static_cast<uint8_t>(thumbnail ? 0x0F : 0x09)};
    const auto raw = [&](const std::string& s) {
        for (char c : s) b.push_back(static_cast<uint8_t>(c));
    };
    const auto i32 = [&](int64_t v) {
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * k)));
    };
    const auto f32 = [&](std::initializer_list<float> fs) {
        for (float f : fs) {
            uint32_t u = 0;
            std::memcpy(&u, &f, 4);
            i32(u);
        }
    };
    const auto str = [&](const std::string& s) {
        i32(static_cast<int64_t>(s.size()));
        raw(s);
    };
    raw("ZTTirak");
    raw("123456789");
    raw(std::string("1.50", 4) + std::string(1, '\0'));
    if (thumbnail) str("_TirakThumbnail"), i32(3), str("t");
    str("_Root"), str("CNode"), i32(1), str("n\xE9");
    i32(0), i32(0), i32(0);
    f32({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 7, 8, 9, 1});
    b.push_back(1), i32(2), i32(111), i32(222);
    i32(5), b.push_back(0), b.push_back(1), i32(3), i32(7), i32(0), i32(9);
    for (int32_t id : {7, 9}) {
        str("CAudioInstance"), i32(id), str("");
        i32(0), i32(0), i32(0);
        f32({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), b.push_back(1), i32(0);
        f32({float(id), 0, 0, 0, 0, 1, 1, 1}), i32(0);
    }
    return b;
}

}  // namespace

std::vector<std::vector<uint8_t>> WrittenSeeds()
{
    RegisterFactories();
    std::vector<std::vector<uint8_t>> seeds;
    ZT::CPointer<ZT::CNode> root(new ZT::CNode);
    root->SetName(L"root");
    ZT::CPointer<ZT::CNode> inner(new ZT::CNode);
    ZT::CPointer<ZT::CAudioData> audio(new ZT::CAudioData);
    const unsigned char samples[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    audio->SetRawData(sizeof samples, samples);
    for (int i = 0; i < 2; ++i) {
        auto* instance = new ZT::CAudioInstance;
        instance->SetAudioData(audio);
        instance->m_nID = i;
        inner->AttachChild(instance);
    }
    root->AttachChild(inner);
    {
        ZT::CStream stream;
        stream.AddRoot(root);
        seeds.push_back(Written(stream, 0x0F));
        seeds.push_back(Written(stream, 0xEF));
    }
    {
        ZT::CStream stream;
        stream.AddRoot(root);
        stream.AddRoot(audio);
        ZT::CPointer<ZT::CNode> info(new ZT::CNode);
        stream.AddExtendInfo(info);
        seeds.push_back(Written(stream, 0x0F));
    }
    {
        ZT::CStream stream;
        seeds.push_back(Written(stream, 0x0F));
    }
    seeds.push_back(SkinnedFigure());
    seeds.push_back(OlderSkin());
    seeds.push_back(ChainedControls(0x0F));
    seeds.push_back(ChainedControls(0xEF));
    seeds.push_back(LegacyDocument(false));
    seeds.push_back(LegacyDocument(true));
    return seeds;
}

}  // namespace streamfuzz
