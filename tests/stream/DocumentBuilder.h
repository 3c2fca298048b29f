// Hand-made documents and frames for the stream tests, written field by
// field from the layout tables (not by the writer under test), so any
// stored version can be produced.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "MemoryByteStream.h"

namespace streamtest {

class CBuilder {
public:
    std::vector<uint8_t> bytes;

    CBuilder& I32(int32_t v)
    {
        PutI32(bytes, v);
        return *this;
    }
    CBuilder& U64(uint64_t v)
    {
        PutU64(bytes, v);
        return *this;
    }
    CBuilder& F32(float v)
    {
        uint32_t u = 0;
        std::memcpy(&u, &v, 4);
        return I32(static_cast<int32_t>(u));
    }
    CBuilder& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    CBuilder& U16(uint16_t v)
    {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    CBuilder& Raw(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    // Narrow string: int32 length and the bytes.
    CBuilder& Str(const std::string& s)
    {
        I32(static_cast<int32_t>(s.size()));
        return Raw(s);
    }
    // Wide string from version 2.00: int32 count of UTF-16 units.
    CBuilder& WStr(const std::u16string& s)
    {
        I32(static_cast<int32_t>(s.size()));
        for (char16_t u : s) U16(static_cast<uint16_t>(u));
        return *this;
    }
    CBuilder& Ver(int32_t major, int32_t minor) { return I32(major).I32(minor); }
    CBuilder& Floats(std::initializer_list<float> fs)
    {
        for (float f : fs) F32(f);
        return *this;
    }
    // Identity rotation, translation, scale 1.
    CBuilder& Identity3() { return Floats({1, 0, 0, 0, 1, 0, 0, 0, 1}); }

    // A frame: class-name string and a chunk size patched by EndFrame.
    CBuilder& BeginFrame(const std::string& className)
    {
        Str(className);
        m_nChunkAt = bytes.size();
        return I32(0);
    }
    CBuilder& EndFrame()
    {
        const int32_t chunk = static_cast<int32_t>(bytes.size() - m_nChunkAt - 4);
        for (int i = 0; i < 4; ++i)
            bytes[m_nChunkAt + i] = static_cast<uint8_t>(static_cast<uint32_t>(chunk) >> (8 * i));
        return *this;
    }

    // The base level of 2.1: version, 8-byte id, wide name.
    CBuilder& BaseLevel(uint64_t id, const std::u16string& name = u"") { return Ver(2, 1).U64(id).WStr(name); }
    CBuilder& TirakLevel(uint64_t controls = 0, uint64_t modifiers = 0, uint64_t custom = 0)
    {
        return Ver(2, 1).U64(controls).U64(modifiers).U64(custom);
    }
    // The spatial level of 2.4 with an identity transform.
    CBuilder& SpatialLevel(uint64_t linkObject = 0, uint64_t mesh = 0)
    {
        Ver(2, 4).Identity3().Floats({0, 0, 0}).Floats({1, 1, 1}).I32(0);
        return U64(linkObject).U64(mesh).U8(1).U8(0).I32(2);
    }
    CBuilder& NodeLevel(std::vector<uint64_t> children, uint32_t customID = 0)
    {
        Ver(2, 2).I32(static_cast<int32_t>(customID)).U8(1).U8(1).U8(0).I32(static_cast<int32_t>(children.size()));
        for (uint64_t c : children) U64(c);
        return *this;
    }
    CBuilder& InstanceLevel(uint64_t audio, int32_t id = 0)
    {
        return Ver(2, 2).Floats({0, 0, 0, 0, 0, 1, 1, 1}).U64(audio).I32(id);
    }
    CBuilder& AudioLevel(uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& samples)
    {
        Ver(2, 0).U16(1).U16(channels).I32(static_cast<int32_t>(rate));
        I32(static_cast<int32_t>(rate * channels * (bits / 8)))
            .U16(static_cast<uint16_t>(channels * (bits / 8)))
            .U16(bits);
        I32(static_cast<int32_t>(samples.size()));
        bytes.insert(bytes.end(), samples.begin(), samples.end());
        return *this;
    }

    // Whole frames of the current layout.
    CBuilder& NodeFrame(uint64_t id, std::vector<uint64_t> children, uint64_t linkObject = 0)
    {
        return BeginFrame("CNode").BaseLevel(id).TirakLevel().SpatialLevel(linkObject).NodeLevel(children).EndFrame();
    }
    CBuilder& InstanceFrame(uint64_t id, uint64_t audio)
    {
        return BeginFrame("CAudioInstance").BaseLevel(id).TirakLevel().SpatialLevel().InstanceLevel(audio).EndFrame();
    }
    CBuilder& AudioFrame(uint64_t id, const std::vector<uint8_t>& samples)
    {
        return BeginFrame("CAudioData").BaseLevel(id).TirakLevel().AudioLevel(1, 22050, 16, samples).EndFrame();
    }

    // "_ZTQuon" with a version, an empty thumbnail and extended-information tag.
    CBuilder& Header(int32_t major = 3, int32_t minor = 0) { return Raw("_ZTQuon").I32(major).I32(minor); }
    CBuilder& EmptyParts() { return Str("").Str(""); }
    CBuilder& Root() { return Str("_Root"); }

    // "ZTTirak", nine uninterpreted bytes and five bytes of version text.
    CBuilder& LegacyHeader(const std::string& text)
    {
        Raw("ZTTirak").Raw("123456789");
        std::string five = text;
        five.resize(5, '\0');
        return Raw(five);
    }

private:
    size_t m_nChunkAt = 0;
};

}  // namespace streamtest
