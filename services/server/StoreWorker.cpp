/*
 * Runs storage jobs on one thread. Post queues a job with its completion under mutex_, Work takes
 * them out in order, runs each without the lock and posts the completion to io_. Stop sets the
 * flag that ends Work and makes later Post and Start calls do nothing.
 */
#include "services/server/StoreWorker.h"

#include "platform/WorkQueue.h"

#include <boost/asio/post.hpp>

#include <memory>

namespace tavorin::server {

StoreWorker::StoreWorker(boost::asio::io_context& io) : io_(io) {}

StoreWorker::~StoreWorker() { Stop(); }

void StoreWorker::Start() {
    std::lock_guard lock(mutex_);
    if (thread_.joinable() || stopping_) return;
    thread_ = std::thread([this] { Work(); });
}

void StoreWorker::Post(Job job, Done done) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        jobs_.emplace_back(std::move(job), std::move(done));
    }
    wake_.notify_one();
}

void StoreWorker::Stop() {
    // Declared outside the locked block, so dropped jobs are destroyed after mutex_ is released; a
    // destructor among them that calls Post does not deadlock.
    std::deque<std::pair<Job, Done>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(jobs_);
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void StoreWorker::Work() {
    for (;;) {
        std::pair<Job, Done> next;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // An empty queue passes the wait only when stopping, so this return also keeps front()
            // off an empty queue.
            if (stopping_) return;
            next = std::move(jobs_.front());
            jobs_.pop_front();
        }
        std::exception_ptr failure = WorkQueue::RunJob(next.first);
        // Shared, so the handler stays copyable; it is the only owner.
        auto finished = std::make_shared<std::pair<Job, Done>>(std::move(next));
        boost::asio::post(io_, [finished, failure] {
            if (finished->second) finished->second(failure);
        });
    }
}

}  // namespace tavorin::server
