#include "BackgroundReads.h"

#include "Connection.h"
#include "Failure.h"
#include "Statement.h"

BackgroundReads::BackgroundReads(std::shared_ptr<Connection> copied, bool streaming)
    : copied_(copied->recipe()), option_(streaming ? copied->dialect().streamingOption() : QString()),
      cancels_(copied->dialect().cancelsFromAnotherThread()), worker_([this](std::stop_token stop) { run(stop); })
{
}

BackgroundReads::~BackgroundReads()
{
    dropAll();
    worker_.request_stop();
    wake_.notify_all();
    worker_.join();
    own_.reset(); // closed on the window's thread once the worker is done
}

void BackgroundReads::post(Job job, Failed failed)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.emplace_back(std::move(job), std::move(failed));
    }
    wake_.notify_one();
}

void BackgroundReads::dropAll()
{
    std::lock_guard lock(mutex_);
    jobs_.clear();
    ++drops_;
    // ODBC lets another thread cancel a statement that is executing or
    // fetching; the handle cannot go meanwhile (Running waits for the lock).
    if (running_ != SQL_NULL_HSTMT && cancels_)
        SQLCancel(running_);
}

BackgroundReads::Running::Running(BackgroundReads& reads, SQLHSTMT statement) : reads_(reads)
{
    std::lock_guard lock(reads_.mutex_);
    reads_.running_ = statement;
}

BackgroundReads::Running::~Running()
{
    std::lock_guard lock(reads_.mutex_);
    reads_.running_ = SQL_NULL_HSTMT;
}

Connection& BackgroundReads::connection()
{
    // Broken, or left closed by a reconnection that failed: opened anew.
    if (own_ && (!own_->isOpen() || own_->isDead()))
        own_->reconnect();
    if (!own_)
        own_ = copied_.openAnother(option_);
    return *own_;
}

void BackgroundReads::run(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        std::pair<Job, Failed> next;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, stop, [this] { return !jobs_.empty(); });
            if (stop.stop_requested() || jobs_.empty())
                return;
            next = std::move(jobs_.front());
            jobs_.pop_front();
            dropsAtStart_ = drops_;
        }
        try {
            next.first(connection(), *this);
        } catch (const AppError& e) {
            // A broken connection is opened again by the next job.
            next.second(e.description());
        } catch (const std::exception& e) {
            next.second(QString::fromLocal8Bit(e.what()));
        }
    }
}

qint64 ReadCount(Connection& connection, const SqlQuery& query, BackgroundReads* reads)
{
    Statement statement(connection);
    std::optional<BackgroundReads::Running> running;
    if (reads)
        running.emplace(*reads, statement.handle());
    statement.execute(query.sql, query.parameters);
    if (!statement.fetch())
        return 0;
    return statement.text(1).text().toLongLong();
}

void PostCounts(BackgroundReads& counts, const WindowQueries& queries, const SqlDialect& dialect,
                std::function<void(qint64 shown, qint64 table, bool exact)> counted, BackgroundReads::Failed failed)
{
    const SqlQuery shown = queries.count(true);
    const SqlQuery all = queries.count(false);
    const bool filtered = queries.isFiltered();
    const SqlDialect::CatalogueQuery approximate = dialect.approximateRowCountQuery(queries.table());
    counts.dropAll();
    counts.post(
        [=](Connection& connection, BackgroundReads& reads) {
            if (!filtered && !approximate.sql.isEmpty()) {
                // Only a quicker first figure: a catalogue the user may not
                // read, or a server without it, leaves the exact count to say.
                std::optional<qint64> about;
                try {
                    about = ReadCount(connection, {approximate.sql, approximate.parameters}, &reads);
                } catch (const AppError&) {
                    if (connection.isDead() || reads.droppedSinceStart())
                        throw;
                }
                if (about)
                    counted(*about, *about, false);
            }
            const qint64 rows = ReadCount(connection, shown, &reads);
            counted(rows, filtered ? ReadCount(connection, all, &reads) : rows, true);
        },
        std::move(failed));
}
