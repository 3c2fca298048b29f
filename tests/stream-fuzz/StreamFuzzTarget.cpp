// Fuzz target: a whole object-stream document loaded from bytes in memory.
// The first byte picks the parts read (low four bits) and the skip bits
// (high four); the rest is the document. Every built-in class can be made,
// and a thumbnail class of the target's own. A document that loads is saved
// again and must load back. Built into the replay test with any compiler,
// and into a libFuzzer binary where the compiler has one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "StreamFuzzTarget.h"
#include "ZTBase.h"
#include "ZTGeometry.h"
#include "ZTStream.h"

namespace {

const ZT::CRtti kFuzzThumbnailRtti("CThumbnail", &ZT::g_CBaseRtti, 2, 1);

class CFuzzThumbnail : public ZT::CBase {
public:
    const ZT::CRtti* GetRtti() const noexcept override { return &kFuzzThumbnailRtti; }
    static ZT::Result Factory(ZT::CPointer<ZT::CBase>& out)
    {
        out = new CFuzzThumbnail;
        return ZT::ZT_OK;
    }
};

const ZT::CRtti kFuzzGeometryRtti("CFuzzGeometry", &ZT::g_CGeometryRtti, 1, 0);

class CFuzzGeometry : public ZT::CGeometry {
public:
    const ZT::CRtti* GetRtti() const noexcept override { return &kFuzzGeometryRtti; }
    ZT::Result CollectRtsUpdateObjs(std::vector<ZT::CSpatial*>& list) override
    {
        return ZT::CSpatial::CollectRtsUpdateObjs(list);
    }
    ZT::Result GetDepth(float time, int& depth) override { return ZT::CSpatial::GetDepth(time, depth); }
};

// Bytes in memory, read once; Remaining() tells what is left.
class CFuzzBytes : public ZT::CIByteStream {
public:
    CFuzzBytes(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
    bool IsEnd() override { return m_nPos >= m_nSize; }
    uint64_t Remaining() override { return m_nSize - m_nPos; }
    ZT::Result Reserve(uint32_t, uint32_t) override { return ZT::ZT_OK; }
    ZT::Result Read(void* buffer, uint32_t bufferSize, uint32_t count, ZT::CProgress*) override
    {
        if (count > bufferSize || count > m_nSize - m_nPos) return ZT::ZT_E_FILEIO;
        std::memcpy(buffer, m_pData + m_nPos, count);
        m_nPos += count;
        return ZT::ZT_OK;
    }
    ZT::Result Write(const void* buffer, uint32_t count, ZT::CProgress*) override
    {
        const auto* p = static_cast<const uint8_t*>(buffer);
        written.insert(written.end(), p, p + count);
        return ZT::ZT_OK;
    }
    ZT::Result Skip(uint32_t count) override
    {
        if (count > m_nSize - m_nPos) return ZT::ZT_E_FILEIO;
        m_nPos += count;
        return ZT::ZT_OK;
    }
    std::vector<uint8_t> written;

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};

void RegisterOnce()
{
    static const bool done = [] {
        ZT::RegisterBuiltInClassFactories();
        ZT::RegisterClassFactory("CThumbnail", &CFuzzThumbnail::Factory);
        ZT::RegisterClassFactory("CFuzzGeometry", &streamfuzz::MakeGeometry);
        return true;
    }();
    (void)done;
}

}  // namespace

namespace streamfuzz {

void RegisterFactories() { RegisterOnce(); }

ZT::Result MakeGeometry(ZT::CPointer<ZT::CBase>& out)
{
    out = new CFuzzGeometry;
    return ZT::ZT_OK;
}

}  // namespace streamfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RegisterOnce();
    if (size == 0) return 0;
    const uint32_t parts = data[0] & 0x0F;
    const uint32_t skip = (data[0] >> 4) & 0x0E;
    CFuzzBytes bytes(data + 1, size - 1);
    ZT::CStream stream;
    const ZT::Result r = stream.Load(&bytes, parts, skip, nullptr);
    if (r.IsFailed() || !(parts & ZT::CStream::kPartHeader)) return 0;
    // What loaded is saved and loads back with as many roots.
    CFuzzBytes sink(nullptr, 0);
    if (stream.Save(&sink, nullptr).IsFailed()) return 0;
    CFuzzBytes again(sink.written.data(), sink.written.size());
    ZT::CStream reread;
    if (reread.Load(&again, 15, 0, nullptr).IsFailed() || reread.GetRootCount() != stream.GetRootCount()) std::abort();
    return 0;
}
