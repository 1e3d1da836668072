/*
 * Decodes submitted pictures on one worker thread and hands the results back to whoever calls
 * deliver(). submit() queues a job, work() decodes without the lock, and deliver() takes decoded
 * jobs off the front. The mutex guards the queue, next_ and stopping_.
 */
#include "platform/host/PictureDecoder.h"

#include <utility>
#include <vector>

namespace kb {

PictureDecoder::~PictureDecoder() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void PictureDecoder::submit(std::string bytes, Done done) {
    auto job = std::make_shared<Job>();
    job->bytes = std::move(bytes);
    job->done = std::move(done);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
        if (!thread_.joinable()) thread_ = std::thread([this] { work(); });
    }
    wake_.notify_one();
}

void PictureDecoder::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || next_ < jobs_.size(); });
        if (stopping_) return;
        std::shared_ptr<Job> job = jobs_[next_];
        // While unlocked, deliver() may remove earlier jobs and lower next_, so the index is not
        // kept across the decode; the job itself stays queued because it is not yet marked
        // decoded.
        lock.unlock();
        std::shared_ptr<Image> image = decodeImageBytes(job->bytes);
        lock.lock();
        job->image = std::move(image);
        job->bytes = std::string();  // the encoded bytes are of no more use
        job->decoded = true;
        ++next_;
        finished_.notify_all();
    }
}

void PictureDecoder::deliver(bool all) {
    std::vector<std::shared_ptr<Job>> ready;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (all) finished_.wait(lock, [this] { return next_ == jobs_.size(); });
        while (!jobs_.empty() && jobs_.front()->decoded) {
            ready.push_back(std::move(jobs_.front()));
            jobs_.pop_front();
            // Indexes shift with the removal: with three jobs, two of them decoded, next_ goes
            // from 2 to 0, where the third now stands.
            --next_;
        }
    }
    // Outside the lock: a handler may hand over another picture.
    for (auto& job : ready)
        if (job->done) job->done(std::move(job->image));
}

size_t PictureDecoder::pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return jobs_.size();
}

}  // namespace kb
