// Seeds for the fuzz target, written by the stream's own writer.
#include <vector>

#include "StreamFuzzTarget.h"
#include "ZTAudioData.h"
#include "ZTAudioInstance.h"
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
    return seeds;
}

}  // namespace streamfuzz
