#pragma once
// A connection of its own on a thread of its own, for the reads of a table
// held as windows: windows of rows, counts, the next row a find matches. The
// window's thread posts a job and goes on; the job runs here, in the order
// posted, and hands its answer back to the window's thread itself (a queued
// call on an object that lives there, dropped if that object is gone).
//
// The connection is opened on the first job, the way the one it copies was
// opened when this was made (the worker never touches that one, which its
// own thread may reconnect meanwhile), and opened again when a job finds it
// broken.

#include "Connection.h"
#include "Odbc.h"
#include "WindowQueries.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class BackgroundReads {
public:
    // A streaming connection hands over a long read's rows as they come
    // (SqlDialect::streamingOption): for one statement at a time, outside
    // a transaction.
    explicit BackgroundReads(std::shared_ptr<Connection> copied, bool streaming = false);
    ~BackgroundReads();
    BackgroundReads(const BackgroundReads&) = delete;
    BackgroundReads& operator=(const BackgroundReads&) = delete;

    // A job gets the connection and marks the statement it runs (Running),
    // so that it can be cancelled; a failure it throws reaches failed.
    using Job = std::function<void(Connection&, BackgroundReads&)>;
    using Failed = std::function<void(const QString& message)>;
    void post(Job job, Failed failed);
    // Drops the jobs not yet started and cancels the statement running (a
    // new order or a write makes them useless); the cancelled job fails.
    // Where the driver cannot be cancelled from here, the running job
    // ends as it will; its answer is dropped by whoever asked.
    void dropAll();
    // Whether the job running was dropped since it started: a statement of
    // it that failed may have been cancelled, and the job is to end.
    bool droppedSinceStart() const { return drops_ != dropsAtStart_; }

    // Marks a statement as the one running for as long as it lives.
    class Running {
    public:
        Running(BackgroundReads& reads, SQLHSTMT statement);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        BackgroundReads& reads_;
    };

private:
    void run(std::stop_token stop);
    Connection& connection();

    const ConnectionRecipe copied_; // taken on the thread that made this
    const QString option_;
    const bool cancels_;
    std::shared_ptr<Connection> own_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<std::pair<Job, Failed>> jobs_;
    SQLHSTMT running_ = SQL_NULL_HSTMT; // under mutex_
    std::atomic<quint64> drops_ = 0;
    quint64 dropsAtStart_ = 0; // the worker's own
    std::jthread worker_;
};

// The number a counting statement gives; with reads given, the statement
// can be cancelled from the window's thread while it runs.
qint64 ReadCount(Connection& connection, const SqlQuery& query, BackgroundReads* reads = nullptr);

// Counts a view on `counts`, dropping what it was doing: the catalogue's
// approximate count first where the server keeps one and the view is not
// filtered, then the exact ones. `counted` hears the rows of the view and
// of the table, on the reading's thread.
void PostCounts(BackgroundReads& counts, const WindowQueries& queries, const SqlDialect& dialect,
                std::function<void(qint64 shown, qint64 table, bool exact)> counted, BackgroundReads::Failed failed);
