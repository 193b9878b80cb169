#pragma once
// A connection of its own on a thread of its own, for the reads of a table
// held as windows: windows of rows, counts, the next row a find matches. The
// window's thread posts a job and goes on; the job runs here, in the order
// posted, and hands its answer back to the window's thread itself (a queued
// call on an object that lives there, dropped if that object is gone).
//
// The connection is opened on the first job, from the one it copies, and
// opened again when a job finds it broken.

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class Connection;

class BackgroundReads {
public:
    explicit BackgroundReads(std::shared_ptr<Connection> copied);
    ~BackgroundReads();
    BackgroundReads(const BackgroundReads&) = delete;
    BackgroundReads& operator=(const BackgroundReads&) = delete;

    // A job gets the connection; a failure it throws reaches failed.
    using Job = std::function<void(Connection&)>;
    using Failed = std::function<void(const QString& message)>;
    void post(Job job, Failed failed);
    // Drops the jobs not yet started (a new order makes them useless).
    void dropWaiting();

private:
    void run(std::stop_token stop);
    Connection& connection();

    std::shared_ptr<Connection> copied_;
    std::shared_ptr<Connection> own_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<std::pair<Job, Failed>> jobs_;
    std::jthread worker_;
};
