/*
 * A bounded queue between the drawing thread and the worker threads. add() blocks while the queue
 * holds two frames per worker. Each worker pops a job and writes its PNG under a .part name before
 * renaming it. One mutex guards the queue, the closing flag, the first error and the written
 * indices; work_ wakes workers and room_ wakes add(). remove_written() needs finish() first,
 * because only after the join is the list complete.
 */
#include "picture_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "png_file.h"

namespace capture {

// At most this many threads compress frames; the queue holds two frames for each.
const unsigned kMaxWorkers = 4;

PictureWriter::PictureWriter(std::string folder, int w, int h) : folder_(std::move(folder)), w_(w), h_(h) {
    // hardware_concurrency may return 0, and max keeps at least one worker; eight cores give four
    // workers.
    unsigned threads = std::max(1u, std::min(kMaxWorkers, std::thread::hardware_concurrency()));
    for (unsigned i = 0; i < threads; i++)
        workers_.emplace_back([this] { work(); });
}

bool PictureWriter::add(int index, std::vector<Uint8> rgb, std::string &error) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A recorded failure ends the wait at once, so the caller stops without waiting for room.
    room_.wait(lock, [this] { return queue_.size() < 2 * workers_.size() || !error_.empty(); });
    if (!error_.empty()) {
        error = error_;
        return false;
    }
    queue_.push_back({index, std::move(rgb)});
    work_.notify_one();
    return true;
}

std::string PictureWriter::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    work_.notify_all();
    for (std::thread &worker : workers_)
        worker.join();
    workers_.clear();
    return error_;
}

void PictureWriter::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            work_.wait(lock, [this] { return !queue_.empty() || closing_; });
            // Closing ends a worker only once no job is left, so finish() still writes every
            // queued frame.
            if (queue_.empty())
                return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        // Room is signalled after the lock is released and before the slow write.
        room_.notify_one();
        write(job);
    }
}

std::string PictureWriter::path_of(int index) const {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%05d.png", index);
    return folder_ + name;
}

void PictureWriter::write(const Job &job) {
    const std::string path = path_of(job.index), part = path + ".part";
    // Some 1800 frames: speed matters more than size here.
    int why = 0;
    bool written = WritePng(part.c_str(), w_, h_, job.rgb.data(), true, &why);
    if (written && std::rename(part.c_str(), path.c_str()) != 0) {
        why = errno;
        written = false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (written) {
        written_.push_back(job.index);
        return;
    }
    std::remove(part.c_str());
    // Only the first failure is kept; a later failure's half-written file is still removed.
    if (error_.empty())
        error_ = "can't write " + path + ": " + std::strerror(why);
    room_.notify_all();
}

void PictureWriter::remove_written() {
    for (int index : written_)
        std::remove(path_of(index).c_str());
    written_.clear();
}

}  // namespace capture
