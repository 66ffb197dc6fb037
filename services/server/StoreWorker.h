#pragma once
// The node's storage thread: jobs that touch a database run on it one at a time, in the
// order they were posted, and each job's completion is posted back to the I/O thread's
// io_context with what the job threw. The job itself travels back with its completion, so
// whatever it holds (a call, a connection's state) is released on the I/O thread too.
//
// One thread owns the storage connections: an SQLite connection must not be used by two
// threads at once, and one thread keeps each connection's statements in the order they were
// asked for.

#include <boost/asio/io_context.hpp>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace tavorin::server {

class StoreWorker {
public:
    using Job = std::function<void()>;
    using Done = std::function<void(std::exception_ptr)>;

    explicit StoreWorker(boost::asio::io_context& io);
    // Stop()s.
    ~StoreWorker();
    StoreWorker(const StoreWorker&) = delete;
    StoreWorker& operator=(const StoreWorker&) = delete;

    void Start();
    // Any thread. After Stop() a posted job is dropped.
    void Post(Job job, Done done);
    // Drops the jobs not yet started, waits for the one that runs and joins the thread. The
    // completions already posted run only if the io_context still runs them.
    void Stop();

private:
    void Work();

    boost::asio::io_context& io_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<Job, Done>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tavorin::server
