#pragma once
// Decoding the network's pictures on a thread of their own, so that a large
// one never holds up a frame. Results come back on the game thread, from
// deliver(), in the order the pictures were handed over.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/host/ImageDecode.h"

namespace kb {

class PictureDecoder {
public:
    using Done = std::function<void(std::shared_ptr<Image>)>;

    PictureDecoder() = default;
    /// Waits for the picture being decoded; the others are dropped undelivered.
    ~PictureDecoder();
    PictureDecoder(const PictureDecoder&) = delete;
    PictureDecoder& operator=(const PictureDecoder&) = delete;

    /// Hands `bytes` to the decoding thread (started on first use).
    void submit(std::string bytes, Done done);
    /// Runs `done` of the pictures decoded so far, on the calling thread.
    /// With `all`, first waits until every picture handed over is decoded,
    /// so that a run without a clock of its own (headless) gets each picture
    /// on the same tick every time.
    void deliver(bool all);
    /// Pictures handed over and not delivered yet.
    size_t pending() const;

private:
    struct Job {
        std::string bytes;
        Done done;
        std::shared_ptr<Image> image;
        bool decoded = false;
    };
    void work();

    mutable std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::deque<std::shared_ptr<Job>> jobs_;  ///< in the order handed over
    size_t next_ = 0;                        ///< index in jobs_ of the next to decode
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kb
