/*
 * Runs posted jobs and turns whatever they throw into a value for their completion. In the
 * threaded queue a job passes from jobs_ through the worker to completed_, where a frame of the
 * main thread's scheduler picks it up. One mutex guards both deques and the stopping flag, and it
 * is not held while a job or a completion runs.
 */
#include "platform/WorkQueue.h"

namespace tavorin {

std::exception_ptr WorkQueue::RunJob(const Job& job) {
    try {
        job();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

void InlineWorkQueue::Post(Job job, Done done) {
    const std::exception_ptr failure = RunJob(job);
    if (done) done(failure);
}

// worker_ is declared last, so the mutex, the deques and the flag exist before the thread starts
// to use them.
ThreadWorkQueue::ThreadWorkQueue(Scheduler& mainThread) : mainThread_(mainThread), worker_([this] { Work(); }) {
    frame_ = mainThread_.OnFrame([this](double) { DeliverCompletions(); });
}

ThreadWorkQueue::~ThreadWorkQueue() {
    mainThread_.Cancel(frame_);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void ThreadWorkQueue::Post(Job job, Done done) {
    {
        std::lock_guard lock(mutex_);
        jobs_.emplace_back(std::move(job), std::move(done));
    }
    wake_.notify_one();
}

void ThreadWorkQueue::Work() {
    for (;;) {
        std::pair<Job, Done> next;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping, and nothing left to do
            next = std::move(jobs_.front());
            jobs_.pop_front();
        }
        const std::exception_ptr failure = RunJob(next.first);
        std::lock_guard lock(mutex_);
        completed_.emplace_back(std::move(next.second), failure);
    }
}

void ThreadWorkQueue::DeliverCompletions() {
    std::deque<std::pair<Done, std::exception_ptr>> ready;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties completed_ in one step, so a completion may call Post without
        // deadlocking on the mutex.
        ready.swap(completed_);
    }
    for (auto& [done, failure] : ready) {
        if (done) done(failure);
    }
}

}  // namespace tavorin
