// A host as the example builds one, driving the player through its public
// interface: the synthetic face fitted as one character, speech made by the
// example's synthesiser with visemes from its loudness, the clip's head
// moves and blinks, the idle animation, OpenGL drawing read back into an
// image. The face picture lives in pooled memory, so the pool's files come
// and go with every cycle.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "HostClip.h"
#include "HostPlayerSetup.h"
#include "HostSpeech.h"
#include "HostVisemes.h"
#include "ZTMMF.h"
#include "ZTSyntheticFace.h"
#include "ZTWave.h"
#include "model/JTPCFaceModel.h"

namespace leaktest {

// Every pool's files in a private folder for the test's life: counted there
// alone, and removed with it.
class PrivatePoolFolder {
public:
    PrivatePoolFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zt-leaks-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr) return;
        m_Native = buffer.data();
        // The pool removes its folder when it empties: a folder of its own
        // inside ours, so ours stays to be removed here.
        m_Native += "/pool";
        m_Wide.assign(m_Native.begin(), m_Native.end());
        bool ok = true;
        for (int pool = 0; pool < ZTMMF_POOL_COUNT; ++pool) {
            wchar_t previous[ZTMMF_DIR_CHARS] = {};
            ok = ZTMMFGetTempDir(pool, previous, ZTMMF_DIR_CHARS) && ok;
            m_Previous[pool] = previous;
            ok = ZTMMFConfigure(pool, m_Wide.c_str(), L"ZT_", 0) && ok;
        }
        m_bOk = ok;
    }
    // The pools go back to their folders before, so later tests of the
    // process find them usable.
    ~PrivatePoolFolder()
    {
        for (int pool = 0; pool < ZTMMF_POOL_COUNT; ++pool)
            if (!m_Previous[pool].empty()) ZTMMFConfigure(pool, m_Previous[pool].c_str(), L"ZT_", 0);
        std::error_code ignored;
        if (!m_Native.empty()) std::filesystem::remove_all(std::filesystem::path(m_Native).parent_path(), ignored);
    }
    bool ok() const { return m_bOk; }
    const std::wstring& Folder() const { return m_Wide; }

private:
    std::string m_Native;
    std::wstring m_Wide;
    std::wstring m_Previous[ZTMMF_POOL_COUNT];
    bool m_bOk = false;
};

// The host's inputs for one character: the face picture (pooled pixels) with
// its four control points, the speech and its visemes.
struct HostInputs {
    jtphost::FacePicture face;
    // On the heap: the host reads it sample by sample (DescribeSpeech), and
    // each sample read of a pooled wave maps and unmaps a view of it.
    CZTWave speech{0};
    std::vector<jtphost::VisemeKey> visemes;
    jtphost::ClipJob job;

    // Fails the calling test (ASSERT-style: check HasFatalFailure) when a
    // step fails.
    void Make(int width, int height, double speechSeconds)
    {
        const zttest::SyntheticFace synthetic = zttest::MakeSyntheticFace(JTPCGetBuiltInFaceModel(), 240, 200);
        _ZTImage wrapped{};
        ASSERT_NE(ZTImageWrap(&wrapped, synthetic.width, synthetic.height, ZT_PIXEL_BGRA32, false,
                              const_cast<uint8_t*>(synthetic.bgra.data())),
                  nullptr);
        ZTImageReset(&face.image, ZT_MEMORY_POOLED, false, 96, 96);
        ASSERT_EQ(ZTImageCopy(&face.image, &wrapped), ZT::ZT_OK);
        ASSERT_EQ(face.image.memoryKind, ZT_MEMORY_POOLED);
        for (int i = 0; i < 4; ++i)
            face.points[i] = {synthetic.points[i][0] / 65536.0, synthetic.points[i][1] / 65536.0};

        ASSERT_TRUE(
            jtphost::MakeSpeechWave(jtphost::SynthesiseSpeech(speechSeconds), jtphost::kSpeechRate, speech).Ok());
        jtphost::Speech described;
        ASSERT_TRUE(jtphost::DescribeSpeech(speech, described).Ok());
        job.width = width;
        job.height = height;
        job.fps = 30;
        visemes = jtphost::VisemesFromLoudness(described.mono.data(), described.mono.size(), described.rate, job.fps,
                                               jtphost::FrameCountFor(described.ms, job.fps));
        job.face = &face;
        job.speech = &speech;
        job.visemes = &visemes;
    }
};

// Distinct 4-byte pixels of a picture, counted up to 64 (a blank frame has
// one).
inline size_t DistinctColours(const uint8_t* pixels, int width, int height, size_t stride)
{
    std::vector<uint32_t> seen;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t c;
            std::memcpy(&c, pixels + size_t(y) * stride + size_t(x) * 4, 4);
            if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
            if (seen.size() >= 64) return seen.size();
        }
    return seen.size();
}

// A frame image the player reads back into, released with the scope.
struct FrameImage {
    _ZTImage image{};
    FrameImage(int width, int height) { EXPECT_EQ(ZTImageCreate(&image, width, height, ZT_PIXEL_BGRA32), ZT::ZT_OK); }
    ~FrameImage() { ZTImageDestroy(&image); }
    FrameImage(const FrameImage&) = delete;
    FrameImage& operator=(const FrameImage&) = delete;

    // A checksum of the pixels (FNV-1a), to tell frames apart.
    uint64_t Checksum() const
    {
        uint64_t h = 1469598103934665603ull;
        const auto* p = static_cast<const uint8_t*>(image.data);
        for (size_t i = 0; i < size_t(image.stride) * size_t(image.height); ++i) h = (h ^ p[i]) * 1099511628211ull;
        return h;
    }
    // Distinct colours of the frame, counted up to 64 (a blank frame has one).
    size_t DistinctColours() const
    {
        return leaktest::DistinctColours(static_cast<const uint8_t*>(image.data), image.width, image.height,
                                         static_cast<size_t>(image.stride));
    }
};

}  // namespace leaktest
