// The example host: renders a talking-head clip without a display through the
// player object, as any host would, into PNG frames, the soundtrack as a WAV
// and, where ffmpeg is installed, an MP4 of both. --help lists the options.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "HostClip.h"
#include "HostFrameWriter.h"
#include "HostMux.h"
#include "HostOptions.h"
#include "HostOutput.h"
#include "HostPicture.h"
#include "HostSpeech.h"
#include "HostVisemes.h"
#include "ZTImageFile.h"
#include "ZTWave.h"

namespace {

using namespace jtphost;

// Writes the frames and the soundtrack into the output folder, reports and
// shows progress.
class FolderSink : public ClipSink {
public:
    FolderSink(std::string folder, bool report) : m_Folder(std::move(folder)), m_Report(report) {}
    FolderSink(const FolderSink&) = delete;
    FolderSink& operator=(const FolderSink&) = delete;

    // Seconds spent per stage: set-up and the player's mix of the soundtrack,
    // saving it, rendering the frames, writing them as PNG (the time the
    // drawing waits for the writers).
    struct Timings {
        double setup = 0, soundtrack = 0, render = 0, png = 0;
    };
    const Timings& Times() const { return m_Times; }
    // Called right before RenderClip, so that Begin counts only the player's set-up and not the
    // loading of the inputs.
    void Start() { m_Mark = Clock::now(); }

    // Must succeed before the first Frame call, since it creates the progress display that Frame
    // uses. It also refuses a bad frame count before anything is written.
    Status Begin(CZTWave& soundtrack, uint32_t frames) override
    {
        m_Times.setup += Since(m_Mark);
        if (frames >= kMaxFrames)
            return Status::BadInput("the clip would have " + std::to_string(frames) + " frames; at most "
                                    + std::to_string(kMaxFrames - 1) + " are written");
        const Clock::time_point saving = Clock::now();
        if (Status s = SaveSoundtrack(soundtrack); !s.Ok()) return s;
        m_Times.soundtrack += Since(saving);
        // All the frame names are checked before RemoveStaleFrames runs, so a refused name ends
        // the clip with the older frames still in place.
        for (uint32_t k = 0; k < frames; ++k)
            if (Status s = CheckOwnFile(m_Folder + "/" + FrameFileName(k)); !s.Ok()) return s;
        RemoveStaleFrames(m_Folder, frames);
        m_Frames = frames;
        m_Progress = std::make_unique<Progress>(frames, isatty(STDERR_FILENO) != 0);
        // Restarted here so that the first frame's render time leaves out the soundtrack and the
        // checks above.
        m_Mark = Clock::now();
        return Status::Success();
    }

    // Splits the time in two: from m_Mark to entry is rendering, the Write call is PNG time. The
    // report line and progress fall between the two clocks and are counted in neither.
    Status Frame(uint32_t k, uint32_t timeMs, const _ZTImage& image, const int32_t* facePoints) override
    {
        const Clock::time_point writing = Clock::now();
        m_Times.render += std::chrono::duration<double>(writing - m_Mark).count();
        // Success here does not yet mean the file is complete; Finish waits for the writers and
        // returns their result.
        if (Status s = m_Writer.Write(image, m_Folder + "/" + FrameFileName(k)); !s.Ok()) return s;
        m_Times.png += Since(writing);
        if (m_Report) std::printf("%s\n", ReportLine(k, timeMs, LipGap(facePoints), PixelChecksum(image)).c_str());
        m_Progress->Update(k + 1);
        // Frames arrive in order from 0, so k + 1 is the number handed to the writer so far.
        m_Queued = k + 1;
        m_Mark = Clock::now();
        return Status::Success();
    }

    Status SaveSoundtrack(CZTWave& wave)
    {
        const std::string path = m_Folder + "/" + kSoundtrackName;
        if (Status s = CheckOwnFile(path); !s.Ok()) return s;
        std::wstring wide;
        Utf8ToWide(path, wide);
        // The limit includes the terminating zero, so a path of exactly ZT_WAVE_PATH_CHARS
        // characters is already too long.
        if (wide.size() >= ZT_WAVE_PATH_CHARS)
            return Status::BadInput("the output folder's path is too long for the soundtrack ("
                                    + std::to_string(ZT_WAVE_PATH_CHARS - 1) + " characters at most)");
        if (wave.Save(wide.c_str(), 0, nullptr) != 1) return Status::Failed("cannot write " + path);
        return Status::Success();
    }

    // Waits for the frames still being written; the first failure, if any.
    Status Finish()
    {
        const Clock::time_point waiting = Clock::now();
        Status s = m_Writer.Finish();
        m_Times.png += Since(waiting);
        // Stays 0 when a write failed, so Written never reports frames that may be incomplete.
        if (s.Ok()) m_Written = m_Queued;
        // There is no progress display if Begin failed or was never reached, yet Finish is still
        // called then.
        if (m_Progress) m_Progress->Finish();
        return s;
    }
    uint32_t Written() const { return m_Written; }

private:
    using Clock = std::chrono::steady_clock;
    static double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

    std::string m_Folder;
    bool m_Report;
    uint32_t m_Frames = 0;
    uint32_t m_Queued = 0;
    uint32_t m_Written = 0;
    std::unique_ptr<Progress> m_Progress;
    Timings m_Times;
    Clock::time_point m_Mark = Clock::now();
    // Declared last and therefore destroyed first, while the other members still exist.
    FrameWriter m_Writer{FrameWriter::DefaultThreads()};
};

// Prints the message and hands back the exit code, so a failing step in Run can end with a single
// return.
int Fail(const Status& s)
{
    std::fprintf(stderr, "talkinghead: %s\n", s.message.c_str());
    return s.code;
}

// Reads and checks the picture, the speech and the visemes before it prepares the output folder,
// so a bad input ends the run without touching that folder. The result is the process's exit code.
int Run(int argc, char** argv)
{
    HostOptions options;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (Status s = ParseOptions(args, options); !s.Ok()) return Fail(s);
    if (options.help) {
        std::fputs(UsageText("talkinghead", ZT_EXAMPLE_DEFAULT_OUT).c_str(), stdout);
        return kExitOk;
    }
    if (options.outputFolder.empty()) options.outputFolder = ZT_EXAMPLE_DEFAULT_OUT;

    // The face: the bundled synthetic face unless a picture is given.
    FacePicture face;
    {
        std::string picture = options.picture;
        // The four points belong to one picture: the bundled face brings its own file of points, a
        // given picture uses those from the options.
        PicturePoint points[4];
        if (picture.empty()) {
            picture = ZT_EXAMPLE_FACE_PICTURE;
            if (Status s = LoadPointsFile(ZT_EXAMPLE_FACE_POINTS, points); !s.Ok()) return Fail(s);
        } else {
            for (int i = 0; i < 4; ++i) points[i] = options.points[i];
        }
        if (Status s = LoadFacePicture(picture, points, face); !s.Ok()) return Fail(s);
        if (face.scaled)
            std::fprintf(stderr, "talkinghead: the picture was scaled down to %d x %d\n", face.image.width,
                         face.image.height);
    }

    // The speech: the given WAV, or synthesised.
    CZTWave speechWave;
    Speech speech;
    if (Status s = LoadOrSynthesiseSpeech(options.wav, options.speechSeconds, speechWave, speech); !s.Ok())
        return Fail(s);

    // The visemes: the given track, or from the speech's loudness.
    std::vector<VisemeKey> visemes;
    if (!options.visemes.empty()) {
        if (Status s = LoadVisemeFile(options.visemes, visemes); !s.Ok()) return Fail(s);
    } else {
        // The frame count is rounded up, so a last partial frame gets its viseme too.
        // options.frameLimit plays no part here; it goes to the job alone.
        visemes = VisemesFromLoudness(speech.mono.data(), speech.mono.size(), speech.rate, options.fps,
                                      FrameCountFor(speech.ms, options.fps));
    }

    std::string folder;
    if (Status s = PrepareOutputFolder(options.outputFolder, folder); !s.Ok()) return Fail(s);
    FolderSink sink(folder, options.report);

    // The job holds plain pointers to face, speechWave and visemes, which are locals of Run and so
    // outlive the RenderClip call.
    ClipJob job;
    job.width = options.width;
    job.height = options.height;
    job.fps = options.fps;
    job.frameLimit = options.frameLimit;
    job.face = &face;
    job.speech = &speechWave;
    job.visemes = &visemes;
    sink.Start();
    const Status rendered = RenderClip(job, sink);
    // Called before either status is looked at, so the writers are waited for even when rendering
    // failed. The rendering error is then reported first, as the earlier cause.
    const Status written = sink.Finish();
    if (!rendered.Ok()) return Fail(rendered);
    if (!written.Ok()) return Fail(written);

    std::string video;
    double muxSeconds = 0;
    // With no frame written there is nothing to mux, and muxSeconds stays 0.
    if (options.mux && sink.Written() > 0) {
        if (Status s = CheckOwnFile(folder + "/" + kVideoName); !s.Ok()) return Fail(s);
        const auto muxing = std::chrono::steady_clock::now();
        const MuxOutcome mux = MuxClip(folder, options.fps, sink.Written());
        muxSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - muxing).count();
        // Failed ends the run with an error. Missing only prints its message and the run still
        // succeeds, without a video name in the closing line.
        if (mux.kind == MuxOutcome::Failed) return Fail(Status::Failed("no MP4: " + mux.message));
        if (mux.kind == MuxOutcome::Missing) std::fprintf(stderr, "talkinghead: %s\n", mux.message.c_str());
        if (mux.kind == MuxOutcome::Made) video = folder + "/" + kVideoName;
    }
    // Timings and messages go to stderr, which leaves the per-frame report lines on stdout easy to
    // read by another program.
    if (options.timings) {
        const FolderSink::Timings& t = sink.Times();
        std::fprintf(stderr, "timings: setup %.3f s, soundtrack %.3f s, render %.3f s, png %.3f s, mux %.3f s\n",
                     t.setup, t.soundtrack, t.render, t.png, muxSeconds);
    }
    // The test on Written keeps 0 - 1 from wrapping round to 4294967295 in the last frame's name;
    // with no frames both names are that of frame 0.
    std::fprintf(stderr, "The clip is in %s: %u frames (%s to %s), %s%s%s\n", folder.c_str(), sink.Written(),
                 FrameFileName(0).c_str(), FrameFileName(sink.Written() ? sink.Written() - 1 : 0).c_str(),
                 kSoundtrackName, video.empty() ? "" : ", ", video.empty() ? "" : kVideoName);
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv)
{
    // Run is a function of its own so that its locals, among them the picture and the frame
    // writer, are destroyed before the image library is shut down.
    const int code = Run(argc, argv);
    ZTImageMagickCleanup();
    return code;
}
