// The PNG frames of a capture into a folder: frame_00000.png, ... Each is
// written as NAME.part and renamed when whole.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>

namespace capture {

// Writes the PNG frames on worker threads while the demo draws the next
// ones: compressing a frame takes far longer than drawing it.
class PictureWriter {
public:
    PictureWriter(std::string folder, int w, int h);
    ~PictureWriter() { finish(); }
    PictureWriter(const PictureWriter &) = delete;
    PictureWriter &operator=(const PictureWriter &) = delete;

    // Queues frame `index` (w x h R, G, B bytes), waiting while the queue is
    // full. False once a write has failed, with the reason in `error`.
    bool add(int index, std::vector<Uint8> rgb, std::string &error);

    // Waits for every queued frame: the first failure, or "".
    std::string finish();

    // After finish(): removes the frames this writer wrote, for a capture
    // that failed.
    void remove_written();

private:
    struct Job {
        int index;
        std::vector<Uint8> rgb;
    };

    void work();
    void write(const Job &job);
    std::string path_of(int index) const;

    const std::string folder_;
    const int w_, h_;
    std::mutex mutex_;
    std::condition_variable work_, room_;
    std::deque<Job> queue_;
    bool closing_ = false;
    std::string error_;
    std::vector<int> written_;
    std::vector<std::thread> workers_;
};

}  // namespace capture
