// A host of the installed package: the public headers, libJTPlayer.so and
// the host's own OSMesa context, nothing else of the project. One character
// from a face picture and its four control points, one frame drawn and read
// back and saved as frame.png, the soundtrack mixed, saved as a WAV file and
// read back, and a short play through the audio engine.
//
// Usage: jtplayer-consumer <face.png> <face.points> <work-dir>
// Prints what it checked; exits 1 naming the first step that failed.
#include <GL/osmesa.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "JTPlayerObject.h"
#include "ZTImageFile.h"
#include "ZTWave.h"

extern "C" const char* JTPlayerLibraryVersion();

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr uint32_t kRate = 22050;

int Fail(const std::string& step)
{
    std::fprintf(stderr, "jtplayer-consumer: %s\n", step.c_str());
    return 1;
}

bool Check(uint32_t result, const char* step, std::string& failed)
{
    if (result == 0) return true;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", result);
    failed = std::string(step) + " returned " + code;
    return false;
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

class Events : public CJTPOEventInterface {
public:
    int GetCurrentMan() override { return 0; }
};

struct Image {
    _ZTImage image{};
    ~Image() { ZTImageDestroy(&image); }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) return Fail("usage: jtplayer-consumer <face.png> <face.points> <work-dir>");
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    if (std::string(JTPlayerLibraryVersion()) != "0.1.0") return Fail("the library's version is not 0.1.0");

    // The face picture and its points: outer eye corners, then mouth corners.
    Image face;
    if (ZTImageLoadFromFile(face.image, Wide(argv[1]).c_str()) != ZT::ZT_OK)
        return Fail("cannot load the face picture");
    double xy[8];
    {
        std::ifstream in(argv[2]);
        char comma;
        for (int i = 0; i < 8; ++i)
            if (!(in >> xy[i]) || (i < 7 && !(in >> comma))) return Fail("cannot read the points file");
    }

    // The host's context, with the depth buffer the player's picking needs.
    const int attribs[] = {OSMESA_FORMAT,
                           OSMESA_BGRA,
                           OSMESA_DEPTH_BITS,
                           24,
                           OSMESA_STENCIL_BITS,
                           0,
                           OSMESA_PROFILE,
                           OSMESA_COMPAT_PROFILE,
                           0};
    OSMesaContext context = OSMesaCreateContextAttribs(attribs, nullptr);
    if (!context) return Fail("no OSMesa context");
    std::vector<unsigned char> buffer(static_cast<size_t>(kWidth) * kHeight * 4);
    if (!OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, kWidth, kHeight))
        return Fail("cannot make the OSMesa context current");

    std::string failed;
    Image frame;
    Events events;
    auto points = std::make_unique<_JTPCControlPoint>();
    CZTWave tone;
    CZTWave soundtrack;
    CZTWave reread;
    const std::string wavPath = std::string(argv[3]) + "/soundtrack.wav";
    size_t distinct = 0;
    size_t lit = 0;
    bool ok = ZTImageCreate(&frame.image, kWidth, kHeight, ZT_PIXEL_BGRA32) == ZT::ZT_OK;
    if (!ok) failed = "no memory for the frame";

    // A second of a 440 Hz tone, the character's speech.
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, kRate, kRate * 2, 2, 16, 0};
    if (ok && (tone.SetFormat(&format) != 1 || tone.Allocate(kRate * 2) != 1)) {
        ok = false;
        failed = "no memory for the tone";
    }
    if (ok) {
        tone.SetDataLength(kRate * 2);
        for (uint32_t i = 0; i < kRate; ++i) {
            const auto v = static_cast<int16_t>(std::lround(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / kRate)));
            tone.SetSample(i, v, v);
        }
    }

    CJTPlayerObject player;
    // 0 means the audio engine started: with no sound card, on the virtual device.
    ok = ok && Check(player.Initialize(), "Initialize", failed);
    ok = ok && Check(player.SetNumOfChar(1), "SetNumOfChar", failed);
    ok = ok && Check(player.SetPlayerProperty(70, 0, 1, 0), "OpenGL drawing (property 70)", failed);
    ok = ok && Check(player.SetOpenGLViewport(CRect{0, 0, kWidth, kHeight}, 1), "SetOpenGLViewport", failed);
    ok = ok && Check(player.RegistEventInterface(&events), "RegistEventInterface", failed);
    ok = ok && Check(player.InitControlPoint(points.get()), "InitControlPoint", failed);
    if (ok) {
        points->type = JTPC_POINTS_TYPE0;
        for (int i = 0; i < 4; ++i)
            points->points[i] = {static_cast<ZTFixed>(std::lround(xy[2 * i] * 65536.0)),
                                 static_cast<ZTFixed>(std::lround(xy[2 * i + 1] * 65536.0))};
    }
    ok = ok
         && Check(player.SetModel(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, points.get()),
                  "SetModel", failed);
    ok = ok && Check(player.SetMainImage(&face.image, nullptr), "SetMainImage", failed);
    ok = ok && Check(player.UpdatePlayerCtrlPoint(0, points.get(), 1), "UpdatePlayerCtrlPoint (fitting)", failed);
    ok = ok && Check(player.SetOGLModelTexture(), "SetOGLModelTexture", failed);
    ok = ok && Check(player.SetAudio(&tone), "SetAudio", failed);
    ok = ok && Check(player.ProcessAudio(), "ProcessAudio", failed);

    // One frame, read back into the image: a blank one means the library's
    // OpenGL calls went somewhere other than this context.
    ok = ok && Check(player.Render(0, &frame.image), "Render", failed);
    if (ok && !frame.image.data) {
        ok = false;
        failed = "the frame has no pixels in memory";
    }
    if (ok) {
        std::set<uint32_t> colours;
        const auto* row0 = static_cast<const unsigned char*>(frame.image.data);
        for (int y = 0; y < kHeight; ++y) {
            const unsigned char* p = row0 + static_cast<size_t>(y) * frame.image.stride;
            for (int x = 0; x < kWidth; ++x, p += 4) {
                const uint32_t bgr = p[0] | (p[1] << 8) | (p[2] << 16);
                if (bgr != 0) ++lit;
                if (colours.size() < 100000) colours.insert(bgr);
            }
        }
        distinct = colours.size();
        if (lit < static_cast<size_t>(kWidth) * kHeight / 2 || distinct < 64) {
            ok = false;
            failed = "the frame is blank (" + std::to_string(lit) + " lit pixels, " + std::to_string(distinct)
                     + " colours)";
        }
    }

    // Kept beside the soundtrack, to be looked at.
    const std::string framePath = std::string(argv[3]) + "/frame.png";
    if (ok && ZTImageSaveToFile(frame.image, Wide(framePath).c_str()) != ZT::ZT_OK) {
        ok = false;
        failed = "cannot save " + framePath;
    }

    // The soundtrack: the player's mix of its timeline, saved and read back.
    ok = ok && Check(player.GetPlayerWave(soundtrack, 0.0f, 1.0f, &format, nullptr), "GetPlayerWave", failed);
    if (ok && soundtrack.GetDataLength() == 0) {
        ok = false;
        failed = "the soundtrack is empty";
    }
    if (ok && soundtrack.Save(Wide(wavPath).c_str(), 0, nullptr) != 1) {
        ok = false;
        failed = "cannot save " + wavPath;
    }
    if (ok && reread.Load(Wide(wavPath).c_str(), 0, 0xFFFFFFFF, nullptr) != 1) {
        ok = false;
        failed = "cannot read " + wavPath + " back";
    }
    int peak = 0;
    if (ok) {
        const WAVEFORMATEX* back = reread.GetFormat();
        if (!back || back->nSamplesPerSec != kRate || back->nChannels != 1 || back->wBitsPerSample != 16
            || reread.GetDataLength() != soundtrack.GetDataLength()) {
            ok = false;
            failed = "the WAV file read back differs in format or length";
        }
        for (uint32_t i = 0; ok && i < reread.GetDataLength() / 2; ++i) {
            const int16_t a = reread.GetSample(i).first;
            if (a != soundtrack.GetSample(i).first) {
                ok = false;
                failed = "the WAV file read back differs at frame " + std::to_string(i);
            }
            peak = std::max(peak, std::abs(static_cast<int>(a)));
        }
        if (ok && peak == 0) {
            ok = false;
            failed = "the soundtrack is silent";
        }
    }

    // A short play through the audio engine's device (without a sound card,
    // the virtual device, which keeps time like one): the position must
    // move while it plays.
    uint32_t position = 0;
    ok = ok && Check(player.SetPlayerProperty(56, 0, 0, 0), "the start (property 56)", failed);
    ok = ok && Check(player.SetPlayerProperty(58, 0, 1000, 0), "the end (property 58)", failed);
    ok = ok && Check(player.Play(), "Play", failed);
    for (int i = 0; ok && i < 300 && position < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        position = player.GetPosition();
    }
    if (ok && (position < 200 || !player.IsPlaying())) {
        ok = false;
        failed = "the play did not move (position " + std::to_string(position) + " ms)";
    }
    if (ok) ok = Check(player.Stop(), "Stop", failed);

    // Textures go with the context still current.
    const uint32_t finalized = player.Finalize();
    if (ok) ok = Check(finalized, "Finalize", failed);
    OSMesaDestroyContext(context);
    if (!ok) return Fail(failed);
    std::printf("frame: %zu lit pixels, %zu colours; soundtrack: %u bytes, peak %d, read back equal; played to %u ms\n",
                lit, distinct, soundtrack.GetDataLength(), peak, position);
    return 0;
}
