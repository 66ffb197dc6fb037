#pragma once
// Slow work (database statements, web requests, password hashing) kept off the main
// thread: jobs run one at a time in the order they were posted, and each job's completion
// runs back on the main thread. The inline queue runs both at once, in the caller, which is
// what tests use so that the order of operations is exactly the one the game wrote.

#include "platform/Scheduler.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace tavorin {

class WorkQueue {
public:
    using Job = std::function<void()>;
    // Gets the job's exception, or null when it finished.
    using Done = std::function<void(std::exception_ptr)>;

    virtual ~WorkQueue() = default;
    virtual void Post(Job job, Done done) = 0;

    // Runs `job` here and hands back what it threw, or null: what every queue does with a job,
    // on whatever thread it runs it.
    static std::exception_ptr RunJob(const Job& job);
};

class InlineWorkQueue final : public WorkQueue {
public:
    void Post(Job job, Done done) override;
};

// One worker thread. Completions are collected under a lock and handed to the main thread on
// its frames; destroying the queue finishes the jobs already posted and drops their
// completions.
class ThreadWorkQueue final : public WorkQueue {
public:
    explicit ThreadWorkQueue(Scheduler& mainThread);
    ~ThreadWorkQueue() override;
    void Post(Job job, Done done) override;
    // Runs the completions that are ready (the frame task calls this).
    void DeliverCompletions();

private:
    void Work();

    Scheduler& mainThread_;
    Scheduler::Handle frame_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<Job, Done>> jobs_;
    std::deque<std::pair<Done, std::exception_ptr>> completed_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace tavorin
