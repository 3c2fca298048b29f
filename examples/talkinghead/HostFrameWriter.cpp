#include "HostFrameWriter.h"

#include <algorithm>

#include "ZTImageFile.h"

namespace jtphost {

FrameWriter::FrameWriter(unsigned threads) : m_Limit(2 * std::max(1u, threads))
{
    for (unsigned i = 0; i < std::max(1u, threads); ++i) m_Threads.emplace_back([this] { Work(); });
}

FrameWriter::~FrameWriter()
{
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stop = true;
    }
    m_Ready.notify_all();
    for (std::thread& t : m_Threads) t.join();
    // Left only when a writer stopped early; their images still need freeing.
    for (Job& job : m_Queue) ZTImageDestroy(&job.image);
}

unsigned FrameWriter::DefaultThreads()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 4u);
}

Status FrameWriter::Write(const _ZTImage& image, const std::string& path)
{
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_First.Ok()) return m_First;
    }
    // Written as BGR: a quarter smaller, and never shown transparent where
    // the read-back leaves an alpha below full.
    Job job;
    job.path = path;
    if (ZTImageConvert(&image, ZT_PIXEL_BGR24, &job.image) != ZT::ZT_OK) {
        ZTImageDestroy(&job.image);
        Fail("no memory for a copy of the frame for " + path);
        const std::lock_guard<std::mutex> lock(m_Mutex);
        return m_First;
    }
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Room.wait(lock, [this] { return m_Queue.size() < m_Limit || !m_First.Ok(); });
    if (!m_First.Ok()) {
        ZTImageDestroy(&job.image);
        return m_First;
    }
    m_Queue.push_back(std::move(job));
    lock.unlock();
    m_Ready.notify_one();
    return Status::Success();
}

Status FrameWriter::Finish()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Room.wait(lock, [this] { return (m_Queue.empty() && m_Busy == 0) || !m_First.Ok(); });
    // A failure ends the wait early; the frames being written still finish.
    m_Room.wait(lock, [this] { return m_Busy == 0; });
    return m_First;
}

void FrameWriter::Fail(const std::string& message)
{
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_First.Ok()) m_First = Status::Failed(message);
    }
    m_Room.notify_all();
}

void FrameWriter::Work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Ready.wait(lock, [this] { return !m_Queue.empty() || m_Stop; });
            if (m_Queue.empty() || !m_First.Ok()) return;
            job = std::move(m_Queue.front());
            m_Queue.pop_front();
            ++m_Busy;
        }
        m_Room.notify_one();
        std::wstring wide;
        // zlib level 1 with the sub filter: the PNG coder compresses one
        // image at a time in a process, and at its default level it, not the
        // drawing, would set the pace; the files are about a fifth larger.
        constexpr int kFastPng = 11;
        const bool written = Utf8ToWide(job.path, wide)
                             && ZTImageSaveToFile(job.image, wide.c_str(), kFastPng) == ZT::ZT_OK;
        ZTImageDestroy(&job.image);
        if (!written) Fail("cannot write " + job.path);
        {
            const std::lock_guard<std::mutex> lock(m_Mutex);
            --m_Busy;
        }
        m_Room.notify_all();
    }
}

}  // namespace jtphost
