// Frames written as PNG files by a small pool of threads while the player
// draws the next ones: encoding a frame takes several times longer than
// drawing it, and separate images are independent. MagickCore's PNG coder
// compresses one image at a time within a process, so the pool mostly hides
// the encoding behind the drawing; the copies into MagickCore and the file
// writes run side by side. Every frame keeps its own name and pixels, so the
// files do not depend on the number of writers.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HostErrors.h"
#include "ZTImage.h"

namespace jtphost {

class FrameWriter {
public:
    // threads writers (at least one); at most 2 x threads frames wait.
    explicit FrameWriter(unsigned threads);
    // Waits for the frames still queued.
    ~FrameWriter();
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Queues a BGR copy of the image (BGRA or BGR) for the file at path
    // (UTF-8). Waits while the queue is full. The first failure so far, of
    // the copy or of an earlier write, is returned and nothing more is
    // queued after it.
    Status Write(const _ZTImage& image, const std::string& path);

    // Waits until every queued frame is written; the first failure, if any.
    Status Finish();

    // A writer count for this machine: a few, leaving a core to the drawing.
    static unsigned DefaultThreads();

private:
    struct Job {
        _ZTImage image{};
        std::string path;
    };
    void Work();
    void Fail(const std::string& message);

    std::mutex m_Mutex;
    std::condition_variable m_Ready;  // a job queued, or stopping
    std::condition_variable m_Room;   // room in the queue, or all written
    std::deque<Job> m_Queue;
    size_t m_Busy = 0;  // jobs taken and not yet written
    size_t m_Limit;
    bool m_Stop = false;
    Status m_First = Status::Success();
    std::vector<std::thread> m_Threads;
};

}  // namespace jtphost
