// The live window: the example's talking head played in real time with its
// sound, in a GLFW window, through the player object as a host drives it.
// The player draws each frame straight into the window's back buffer (or,
// with --tiled, into an image that is then put on screen). Needs a display;
// Esc or closing the window ends it.
#define GL_GLEXT_PROTOTYPES
#include <GLFW/glfw3.h>
#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "HostClip.h"
#include "HostOptions.h"
#include "HostPicture.h"
#include "HostPlayerSetup.h"
#include "HostSpeech.h"
#include "HostVisemes.h"
#include "ZTImageFile.h"
#include "ZTWave.h"

namespace {

using namespace jtphost;

constexpr unsigned kPropTargetImage = 13;
constexpr unsigned kPropForceRender = 18;
constexpr unsigned kPropRenderTime = 20;
constexpr unsigned kPropStartMs = 56;
constexpr unsigned kPropEndMs = 58;
constexpr uint32_t kMaxWaitMs = 100;  // the window stays responsive whatever the player asks

struct LiveOptions {
    int width = 640;
    int height = 480;
    std::string wav;             // empty: synthesised speech
    double speechSeconds = 6.0;  // length of the synthesised speech
    double secondsLimit = -1;    // > 0: ends by itself after this long
    std::string screenshot;      // the last frame as a PNG, when given
    std::string captureDir;      // every captureEvery-th frame as a PNG here
    int captureEvery = 15;       // frames shown from one capture to the next
    bool tiled = false;          // drawn in tiles into the frame image, then shown
    bool help = false;
};

const char* const kUsage =
    "usage: talkinghead-live [options]\n"
    "Plays the talking head in a window with its sound; Esc or closing the window ends it.\n"
    "  --width N, --height N   window size (default 640 x 480)\n"
    "  --wav FILE              the speech (default: synthesised)\n"
    "  --speech-seconds S      length of the synthesised speech (default 6)\n"
    "  --seconds-limit S       end by itself after S seconds\n"
    "  --screenshot FILE.png   write the last frame shown\n"
    "  --capture DIR           write every Nth frame shown as DIR/frame-NNNNNN.png\n"
    "  --capture-every N       (default 15; frame numbers count from 0)\n"
    "  --tiled                 the player draws into an image, which is then put on screen\n";

int Fail(const Status& s)
{
    std::fprintf(stderr, "talkinghead-live: %s\n", s.message.c_str());
    return s.code;
}

bool ParseNumber(const char* text, double low, double high, double& out)
{
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(v >= low && v <= high)) return false;
    out = v;
    return true;
}

Status ParseLive(int argc, char** argv, LiveOptions& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "--tiled") {
            (a == "--help" ? o.help : o.tiled) = true;
            continue;
        }
        if (i + 1 >= argc) return Status::BadInput("unknown option or missing value: " + a);
        const char* v = argv[++i];
        double n = 0;
        if ((a == "--width" || a == "--height") && ParseNumber(v, kMinFrameSide, kMaxFrameSide, n))
            (a == "--width" ? o.width : o.height) = static_cast<int>(n);
        else if (a == "--speech-seconds" && ParseNumber(v, kMinSpeechSeconds, kMaxSpeechSeconds, n))
            o.speechSeconds = n;
        else if (a == "--seconds-limit" && ParseNumber(v, 0.001, 86400.0, n))
            o.secondsLimit = n;
        else if (a == "--wav")
            o.wav = v;
        else if (a == "--capture-every" && ParseNumber(v, 1, 1e6, n))
            o.captureEvery = static_cast<int>(n);
        else if (a == "--screenshot")
            o.screenshot = v;
        else if (a == "--capture")
            o.captureDir = v;
        else
            return Status::BadInput("bad option or value: " + a + " " + v);
    }
    return Status::Success();
}

// The back buffer, bottom row first (BGRA), whatever pack state the
// player's drawing left.
void ReadBackBuffer(int width, int height, std::vector<unsigned char>& rows)
{
    rows.resize(static_cast<size_t>(width) * height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
}

// A top-down BGRA image into the back buffer, over the whole window, with
// none of the drawing state the player leaves behind.
void ShowImage(const _ZTImage& image, int width, int height)
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, width, height);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, image.stride / 4);
    glPixelZoom(1.0f, -1.0f);
    glWindowPos2i(0, height);
    glDrawPixels(image.width, image.height, GL_BGRA, GL_UNSIGNED_BYTE, image.data);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelZoom(1.0f, 1.0f);
}

// Rows read back by ReadBackBuffer, written top-down as a PNG.
Status SaveScreenshot(const std::vector<unsigned char>& rows, int width, int height, const std::string& path)
{
    _ZTImage image{};
    if (ZTImageCreate(&image, width, height, ZT_PIXEL_BGRA32) != ZT::ZT_OK) return Status::Failed("no memory");
    auto* pixels = static_cast<unsigned char*>(image.data);
    if (!pixels) {
        ZTImageDestroy(&image);
        return Status::Failed("no memory");
    }
    for (int y = 0; y < height; ++y)
        std::copy_n(&rows[static_cast<size_t>(height - 1 - y) * width * 4], static_cast<size_t>(width) * 4,
                    pixels + static_cast<size_t>(y) * image.stride);
    std::wstring wide;
    Utf8ToWide(path, wide);
    const ZT::Result r = ZTImageSaveToFile(image, wide.c_str());
    ZTImageDestroy(&image);
    if (r != ZT::ZT_OK) return Status::Failed("cannot write " + path);
    return Status::Success();
}

// The frame number as the capture's file name.
std::string CaptureName(const std::string& dir, uint32_t frame)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06u.png", frame);
    return (std::filesystem::path(dir) / name).string();
}

// The host's callbacks, counting the frames the player finished: a frame
// that fails (in the direct path, for one, a frame without the frame image)
// makes no AfterUpdate call, and the player's results stay 0 all the same.
class LiveEvents : public HostEvents {
public:
    void AfterUpdate(_ZTImage*, const wchar_t*) override { ++drawn; }
    uint32_t drawn = 0;
};

// A GLFW window whose GL context is current on this thread.
class Window {
public:
    ~Window()
    {
        if (m_Window) glfwDestroyWindow(m_Window);
        if (m_Started) glfwTerminate();
    }
    Status Open(int width, int height)
    {
        m_Started = glfwInit() == GLFW_TRUE;
        if (!m_Started) return Status::Failed("cannot start GLFW (is there a display?)");
        glfwWindowHint(GLFW_DEPTH_BITS, 24);
        glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
        m_Window = glfwCreateWindow(width, height, "talking head", nullptr, nullptr);
        if (!m_Window) return Status::Failed("cannot open a window with an OpenGL context");
        glfwMakeContextCurrent(m_Window);
        glfwSwapInterval(1);
        return Status::Success();
    }
    GLFWwindow* Get() const { return m_Window; }

private:
    bool m_Started = false;
    GLFWwindow* m_Window = nullptr;
};

int Run(int argc, char** argv)
{
    LiveOptions options;
    if (Status s = ParseLive(argc, argv, options); !s.Ok()) return Fail(s);
    if (options.help) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (!options.captureDir.empty() && !std::filesystem::is_directory(options.captureDir))
        return Fail(Status::BadInput("no such folder: " + options.captureDir));

    FacePicture face;
    PicturePoint points[4];
    if (Status s = LoadPointsFile(ZT_EXAMPLE_FACE_POINTS, points); !s.Ok()) return Fail(s);
    if (Status s = LoadFacePicture(ZT_EXAMPLE_FACE_PICTURE, points, face); !s.Ok()) return Fail(s);

    CZTWave speechWave;
    Speech speech;
    if (Status s = LoadOrSynthesiseSpeech(options.wav, options.speechSeconds, speechWave, speech); !s.Ok())
        return Fail(s);
    const int fps = 30;
    const std::vector<VisemeKey> visemes = VisemesFromLoudness(speech.mono.data(), speech.mono.size(), speech.rate, fps,
                                                               FrameCountFor(speech.ms, fps));

    Window window;
    if (Status s = window.Open(options.width, options.height); !s.Ok()) return Fail(s);
    int width = options.width, height = options.height;
    glfwGetFramebufferSize(window.Get(), &width, &height);

    ClipJob job;
    job.width = width;
    job.height = height;
    job.fps = fps;
    job.face = &face;
    job.speech = &speechWave;
    job.visemes = &visemes;

    PlayerModel model;
    OwnedImage frame;
    if (ZTImageCreate(&frame.image, width, height, ZT_PIXEL_BGRA32) != ZT::ZT_OK || !frame.image.data)
        return Fail(Status::Failed("no memory for the frame image"));
    LiveEvents events;  // outlives the player's Finalize
    CJTPlayerObject player;
    bool audio = false;
    // Direct: the player draws each frame straight into the window's back
    // buffer. Tiled: it draws in tiles, reads them back into `frame`, which is
    // then put into the window.
    Status s = SetUpPlayer(player, job, options.tiled ? 1 : 0, model, audio);
    if (s.Ok()) s = CheckPlayer(player.RegistEventInterface(&events), "RegistEventInterface");
    // Drawing straight into the window needs the frame image too: the player
    // takes the frame's size and pixel type from it, and without it draws
    // nothing. It is not written then.
    if (s.Ok())
        s = CheckPlayer(player.SetPlayerProperty(kPropTargetImage, 0, 0, reinterpret_cast<intptr_t>(&frame.image)),
                        "the frame image (property 13)");
    // Without an audio engine nothing plays: the face shows its idle animation.
    if (s.Ok() && !audio) std::fprintf(stderr, "talkinghead-live: the player's audio engine did not start\n");
    if (s.Ok() && audio) s = CheckPlayer(player.SetPlayerProperty(kPropStartMs, 0, 0, 0), "the start (property 56)");
    if (s.Ok() && audio)
        s = CheckPlayer(player.SetPlayerProperty(kPropEndMs, 0, speech.ms, 0), "the end (property 58)");
    if (s.Ok() && audio) s = CheckPlayer(player.Play(), "Play");

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    uint32_t shown = 0;
    std::vector<unsigned char> lastFrame, captured;
    while (s.Ok() && !glfwWindowShouldClose(window.Get())) {
        glfwPollEvents();
        if (glfwGetKey(window.Get(), GLFW_KEY_ESCAPE) == GLFW_PRESS) break;
        if (options.secondsLimit > 0
            && std::chrono::duration<double>(Clock::now() - start).count() >= options.secondsLimit)
            break;
        // After the speech the face lives on in its idle animation.
        if (!player.IsPlaying()) player.SetPlayerProperty(kPropForceRender, 0, 1, 0);
        player.SetPlayerProperty(kPropRenderTime, 0, static_cast<long>(player.GetPosition()), 0);
        uint32_t wait = 0;
        const uint32_t drawnBefore = events.drawn;
        player.ProcessRender(wait);
        if (options.tiled) {
            ShowImage(frame.image, width, height);
        } else if (events.drawn == drawnBefore) {
            // A failed frame leaves the back buffer half drawn or stale.
            glDisable(GL_SCISSOR_TEST);
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        // Read before the swap, while the back buffer still holds the frame.
        if (!options.screenshot.empty()) ReadBackBuffer(width, height, lastFrame);
        if (!options.captureDir.empty() && shown % static_cast<uint32_t>(options.captureEvery) == 0) {
            ReadBackBuffer(width, height, captured);
            s = SaveScreenshot(captured, width, height, CaptureName(options.captureDir, shown));
        }
        glfwSwapBuffers(window.Get());
        ++shown;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait, kMaxWaitMs)));
    }
    player.Stop();
    // Textures go with the context still current.
    const uint32_t finalized = player.Finalize();
    if (s.Ok()) s = CheckPlayer(finalized, "Finalize");
    if (s.Ok() && !options.screenshot.empty() && !lastFrame.empty())
        s = SaveScreenshot(lastFrame, width, height, options.screenshot);
    std::fprintf(stderr, "talkinghead-live: %u frames shown, %u drawn by the player (%s)\n", shown, events.drawn,
                 options.tiled ? "tiled" : "direct");
    if (s.Ok() && shown > 0 && events.drawn == 0) s = Status::Failed("the player drew no frame");
    return s.Ok() ? kExitOk : Fail(s);
}

}  // namespace

int main(int argc, char** argv)
{
    const int code = Run(argc, argv);
    ZTImageMagickCleanup();
    return code;
}
