/*
 * Serves the grid's rows from a cache of 256-row windows. cell and row ask for missing or stale
 * windows: request posts a read to the reads_ worker, and arrived stores the answer once it is
 * queued back to the object's thread. The ...Now methods instead read on the main connection and
 * wait. Counts run on the counts_ worker, and counted settles shown_, table_ and exact_, drops
 * windows past the end and starts the anchor walk, whose steps also run on counts_. Each answer
 * carries the generation, count generation or walk number current when it was posted, and is
 * dropped if that has moved on since.
 */
#include "RowWindows.h"

#include "Connection.h"
#include "RowFetcher.h"
#include "Statement.h"

#include <QMetaObject>

namespace {

// Reads the rows of a query; with reads given, the statement can be
// cancelled from the window's thread while it runs.
RowStore readRows(Connection& connection, const SqlQuery& query, int columns, bool reversed,
                  BackgroundReads* reads = nullptr)
{
    // The Running guard is held in an optional until the function returns, so the statement stays
    // registered through execute and every fetch.
    Statement statement(connection);
    std::optional<BackgroundReads::Running> running;
    if (reads)
        running.emplace(*reads, statement.handle());
    statement.execute(query.sql, query.parameters);
    const std::vector<ColumnInfo> described = statement.describeAll();
    RowStore rows(columns);
    RowFetcher fetcher(statement, ChooseFetchPlan(RowFetcher::getDataExtensions(connection.handle()), described));
    bool finished = false;
    // Fetches in batches of 4096 rows until the fetcher reports the result exhausted; every row is
    // held in memory before returning.
    while (!finished)
        fetcher.fetch(rows, 4096, finished);
    // A reversed query reads the window backwards from the view's far end; copying its rows last
    // to first puts them back in view order, e.g. rows read as 9983..9728 come out as 9728..9983.
    if (!reversed)
        return rows;
    RowStore turned(columns);
    for (qsizetype r = rows.rowCount() - 1; r >= 0; --r)
        turned.appendRow(rows.row(r));
    return turned;
}

// Zero, negative or unparsable values of the variable fall back to the default step of 65536 rows.
qint64 AnchorRows()
{
    bool ok = false;
    const qint64 set = qEnvironmentVariableIntValue("TABLOOM_ANCHOR_ROWS", &ok);
    return ok && set > 0 ? set : 65536;
}

} // namespace

RowWindows::RowWindows(std::shared_ptr<Connection> connection, WindowQueries queries, QObject* parent)
    : ViewRows(parent), queries_(std::move(queries)), anchorRows_(AnchorRows()), connection_(std::move(connection)),
      counts_(std::make_unique<BackgroundReads>(connection_)), reads_(std::make_unique<BackgroundReads>(connection_))
{
    // The first screen, read here: it needs no second login. Its failure
    // is the opening's own.
    RowStore first = readRows(*connection_, queries_.window(0, kWindowRows), queries_.columnCount(), false);
    // A first window shorter than 256 rows is the whole table, so its size is the exact count (100
    // rows: shown_ = table_ = 100, exact). A full window may have more rows after it, so a count
    // is posted.
    shown_ = table_ = first.rowCount();
    exact_ = shown_ < kWindowRows;
    keep(0, std::move(first));
    if (!exact_)
        count();
}

RowWindows::~RowWindows()
{
    // Both workers are released in the body, reads_ first, before any other member is destroyed.
    reads_.reset();
    counts_.reset();
}

RowWindows::Window* RowWindows::windowOf(qint64 row)
{
    // Row 600 is window 2, offset 88. A window that was read short has no row at the offsets past
    // its end, so such a row gives null. Every hit counts as a use for eviction in keep.
    auto found = windows_.find(row / kWindowRows);
    if (found == windows_.end() || row % kWindowRows >= found->second.rows.rowCount())
        return nullptr;
    found->second.lastUse = ++uses_;
    return &found->second;
}

std::optional<CellValue> RowWindows::cell(qint64 row, int column)
{
    if (row < 0 || row >= shown_)
        return std::nullopt;
    const qint64 number = row / kWindowRows;
    auto found = windows_.find(number);
    // A window of this generation that came back short is not asked for
    // again: the table holds fewer rows than counted, and a count is on its way.
    if (found == windows_.end() || found->second.generation != generation_)
        request(number);
    // A stale window still answers with its old values until its new read arrives. A missing one
    // reads as absent, and windowArrived follows once the read lands. request does nothing while
    // stalled or while the window is already being read.
    if (found == windows_.end() || row % kWindowRows >= found->second.rows.rowCount())
        return std::nullopt;
    found->second.lastUse = ++uses_;
    return found->second.rows.value(row % kWindowRows, column);
}

std::optional<Row> RowWindows::row(qint64 row)
{
    // cell both asks for the window and reports whether the row is there, so windowOf below cannot
    // return null.
    if (!cell(row, 0))
        return std::nullopt;
    return windowOf(row)->rows.row(row % kWindowRows);
}

RowWindows::Window* RowWindows::currentWindowNow(qint64 row)
{
    if (row < 0 || row >= shown_)
        return nullptr;
    // The blocking counterpart of cell: a current window is used as it is; otherwise the window is
    // read on the main connection now.
    Window* window = windowOf(row);
    if (window && window->generation == generation_)
        return window;
    const qint64 number = row / kWindowRows;
    bool reversed = false;
    const SqlQuery query = queryFor(number, reversed);
    keep(number, readRows(*connection_, query, queries_.columnCount(), reversed));
    reading_.erase(number); // an answer on its way is one read too many, not wrong
    return windowOf(row); // none when the table shrank meanwhile
}

Row RowWindows::rowNow(qint64 row)
{
    Window* window = currentWindowNow(row);
    // A row the table no longer has comes back as a row of columnCount default cells instead of
    // failing.
    return window ? window->rows.row(row % kWindowRows) : Row(size_t(queries_.columnCount()));
}

CellValue RowWindows::valueNow(qint64 row, int column)
{
    Window* window = currentWindowNow(row);
    return window ? window->rows.value(row % kWindowRows, column) : CellValue::Null();
}

qint64 RowWindows::rowWithKeyNow(const std::vector<CellValue>& key)
{
    const std::optional<SqlQuery> query = queries_.withKey(key);
    if (!query)
        return -1;
    const RowStore found = readRows(*connection_, *query, queries_.columnCount(), false);
    if (found.rowCount() == 0)
        return -1;
    // The row's place is the number of rows before it in the view's order. A key at place 1500
    // while 1000 rows are known makes shown_ 1501.
    const qint64 row = ReadCount(*connection_, queries_.rowsBefore(found.row(0)));
    if (row >= shown_) {
        shown_ = row + 1;
        table_ = std::max(table_, shown_);
        emit countChanged();
    }
    return row;
}

SqlQuery RowWindows::queryFor(qint64 number, bool& reversed) const
{
    // After the window before, by its last row: no rows skipped over on the
    // server. Otherwise by place, from whichever end of the view is nearer.
    auto before = windows_.find(number - 1);
    // Seeking is used only when the window before is of this generation and full, because then its
    // last row is exactly the row before this window, and no rows are skipped on the server.
    if (number > 0 && before != windows_.end() && before->second.generation == generation_ &&
        before->second.rows.rowCount() == kWindowRows && queries_.canSeek()) {
        reversed = false;
        return queries_.after(before->second.rows.row(kWindowRows - 1), kWindowRows);
    }
    const qint64 first = number * kWindowRows;
    const qint64 end = std::min(shown_, first + kWindowRows);
    // Reversed when the count is exact, the window is not empty, and fewer rows lie after it than
    // before. With shown_ 10000, window 38 (first 9728, end 9984) has 16 rows after it and 9728
    // before, so it is read as window(16, 256, true).
    reversed = exact_ && first > shown_ - end && end > first;
    // From the nearest anchor before the window, when nearer than an end.
    auto anchor = anchors_.upper_bound(first - 1);
    // upper_bound(first - 1) is the first anchor at or past first, so one step back gives the last
    // anchor before first. An anchor at 65536 with first at 70000 skips 4463 rows, and it is used
    // only when that is fewer than the chosen end would skip.
    if (anchor != anchors_.begin()) {
        --anchor;
        const qint64 skip = first - anchor->first - 1;
        if (skip < (reversed ? shown_ - end : first)) {
            reversed = false;
            return queries_.after(anchor->second, kWindowRows, skip);
        }
    }
    if (reversed)
        return queries_.window(shown_ - end, end - first, true);
    return queries_.window(first, kWindowRows);
}

void RowWindows::request(qint64 number)
{
    if (stalled_ || reading_.count(number))
        return;
    // Only one read per window is in flight at a time. The query is built here on the object's
    // thread from the state as it stands now.
    reading_.insert(number);
    bool reversed = false;
    const SqlQuery query = queryFor(number, reversed);
    const quint64 generation = generation_;
    const int columns = queries_.columnCount();
    reads_->post(
        [this, query, generation, number, columns, reversed](Connection& connection, BackgroundReads& reads) {
            // The rows are put in a shared_ptr so the queued lambda can stay copyable while it
            // carries them to arrived.
            auto rows = std::make_shared<RowStore>(readRows(connection, query, columns, reversed, &reads));
            QMetaObject::invokeMethod(this, [=, this] { arrived(generation, number, rows); }, Qt::QueuedConnection);
        },
        [this, generation](const QString& message) {
            QMetaObject::invokeMethod(this, [=, this] { failed(generation, message); }, Qt::QueuedConnection);
        });
}

void RowWindows::keep(qint64 number, RowStore rows)
{
    // A new window evicts the least recently used one, found by a linear scan of lastUse, which
    // keeps the cache at 64 windows. A window that is read again replaces its entry in place.
    if (windows_.size() >= kWindowsKept && !windows_.count(number)) {
        auto oldest = windows_.begin();
        for (auto w = windows_.begin(); w != windows_.end(); ++w)
            if (w->second.lastUse < oldest->second.lastUse)
                oldest = w;
        windows_.erase(oldest);
    }
    Window& window = windows_[number];
    window.rows = std::move(rows);
    window.generation = generation_;
    window.lastUse = ++uses_;
}

void RowWindows::arrived(quint64 generation, qint64 number, std::shared_ptr<RowStore> rows)
{
    // Older answers are dropped without touching reading_, which was cleared when the generation
    // moved on.
    if (generation != generation_)
        return;
    reading_.erase(number);
    const qint64 first = number * kWindowRows;
    // got is checked below against min(256, rows left). With shown_ 1000, window 3 (first 768)
    // expects 232 rows, so if 200 arrive a recount is posted unless one is already in flight.
    const qint64 got = rows->rowCount();
    keep(number, std::move(*rows));
    // Fewer rows than counted: others deleted some since. The count is
    // read again, and with it the windows, whose places have moved.
    if (exact_ && got < std::min(kWindowRows, shown_ - first) && !countInFlight_)
        count();
    // Before the count is known the view grows with the rows read.
    if (!exact_ && first + got > shown_) {
        // For example, with shown_ 512, window 2 bringing 100 rows makes shown_ 612.
        shown_ = first + got;
        table_ = std::max(table_, shown_);
        emit countChanged();
    }
    if (ordering_) {
        // ordering_ was set by setView; whichever window of the new generation lands first ends
        // it.
        ordering_ = false;
        emit orderReady();
    }
    // The range is inclusive; an empty window signals nothing.
    if (got > 0)
        emit windowArrived(first, first + got - 1);
}

void RowWindows::failed(quint64 generation, const QString& message)
{
    if (generation != generation_)
        return;
    // A failure stops all further asking: reads in flight are forgotten, stalled_ blocks request
    // until setView or readAgain clears it, and a pending count is no longer awaited.
    reading_.clear();
    ordering_ = false;
    stalled_ = true;
    countInFlight_ = false;
    emit readFailed(message);
}

void RowWindows::count()
{
    // Rows came or went: the anchors' places are no longer sure.
    ++anchorWalk_;
    anchors_.clear();
    countInFlight_ = true;
    // Answers of any earlier count are dropped in counted. The success callback may come more than
    // once, first approximate and then exact.
    const quint64 generation = ++countGeneration_;
    PostCounts(
        *counts_, queries_, queries_.dialect(),
        [=, this](qint64 rows, qint64 table, bool exact) {
            QMetaObject::invokeMethod(this, [=, this] { counted(generation, rows, table, exact); },
                                      Qt::QueuedConnection);
        },
        [this, generation](const QString& message) {
            // A count failure is reported under the current generation_, so failed always takes it
            // unless a later count has been asked for meanwhile.
            QMetaObject::invokeMethod(
                this, [=, this] { if (generation == countGeneration_) failed(generation_, message); },
                Qt::QueuedConnection);
        });
}

void RowWindows::counted(quint64 generation, qint64 shown, qint64 table, bool exact)
{
    if (generation != countGeneration_)
        return;
    // An approximate answer keeps the count marked in flight while the exact one is awaited.
    countInFlight_ = !exact;
    if (!exact) {
        // The catalogue's figure may lag the table (statistics not yet
        // gathered say 0): it never stands in for a count already exact,
        // nor takes away rows already read and the windows that hold them.
        if (exact_)
            return;
        shown = std::max(shown, shown_);
        table = std::max(table, table_);
    }
    // An exact count that differs from an exact one already held means rows came or went. The
    // generation moves on, so every window is read again when next shown, and reads in flight are
    // dropped when they arrive.
    if (exact && exact_ && shown != shown_) {
        ++generation_;
        reading_.clear();
    }
    exact_ = exact;
    shown_ = shown;
    table_ = table;
    // Windows past the new end hold rows that are gone.
    for (auto w = windows_.begin(); w != windows_.end();)
        w = w->first * kWindowRows >= shown_ ? windows_.erase(w) : std::next(w);
    // Anchor places depend on an exact count, so only an exact count starts a walk.
    if (exact)
        walkAnchors();
    emit countChanged();
}

void RowWindows::walkAnchors()
{
    ++anchorWalk_;
    anchors_.clear();
    // With the default step of 65536, a walk needs more than 262144 rows. The first anchor is the
    // row at place anchorRows_.
    if (exact_ && !queries_.sort().isActive() && queries_.canSeek() && shown_ > 4 * anchorRows_)
        stepAnchors(std::nullopt, anchorRows_, anchorWalk_);
}

void RowWindows::stepAnchors(std::optional<Row> from, qint64 place, quint64 walk)
{
    // Each later step skips anchorRows_ - 1 rows after the previous anchor, landing exactly
    // anchorRows_ places on.
    const SqlQuery query = from ? queries_.after(*from, 1, anchorRows_ - 1) : queries_.window(anchorRows_, 1);
    const int columns = queries_.columnCount();
    // Steps run one at a time on the counts connection, each posting the next only after the last
    // one is stored. The walk stops at an empty read or when the next place would pass shown_.
    counts_->post(
        [=, this](Connection& connection, BackgroundReads& reads) {
            RowStore found = readRows(connection, query, columns, false, &reads);
            if (found.rowCount() == 0)
                return;
            QMetaObject::invokeMethod(
                this,
                [=, this, row = found.row(0)] {
                    // A count or view change since the walk began has bumped anchorWalk_, so a
                    // late step neither stores an anchor nor continues.
                    if (walk != anchorWalk_)
                        return;
                    anchors_[place] = row;
                    if (place + anchorRows_ < shown_)
                        stepAnchors(row, place + anchorRows_, walk);
                },
                Qt::QueuedConnection);
        },
        [](const QString&) {
            // Anchors only make jumps quicker: without them a jump skips rows on the server.
        });
}

void RowWindows::setView(SortSpec sort, const RowFilter& filter, bool filterChanged)
{
    // Every window is cleared because the new order or filter puts different rows at each place.
    reads_->dropAll();
    queries_.setView(sort, filter);
    ++generation_;
    windows_.clear();
    reading_.clear();
    stalled_ = false;
    ordering_ = true;
    request(0);
    // A changed filter changes how many rows show. An unchanged one with an exact count keeps that
    // count, and only the anchors are walked again.
    if (filterChanged || !exact_) {
        exact_ = false;
        count();
    } else {
        walkAnchors(); // the key's order again, or another sort
    }
}

void RowWindows::readAgain(bool recount)
{
    // Unlike setView, the windows are kept: the new generation marks them stale, so they show
    // their old rows until cell asks for them again. A filtered view is always recounted.
    reads_->dropAll();
    ++generation_;
    reading_.clear();
    stalled_ = false;
    if (recount || queries_.isFiltered())
        count();
}

void RowWindows::adjustCount(qint64 delta)
{
    // Both counts are clamped at zero, and no countChanged is emitted here.
    shown_ = std::max<qint64>(0, shown_ + delta);
    table_ = std::max<qint64>(0, table_ + delta);
}

void RowWindows::find(std::optional<qint64>, std::optional<Row> from, const QString& text, bool forward)
{
    // The worker gets its own copy of the queries, so a later setView does not change a search
    // already under way.
    const WindowQueries queries = queries_;
    const quint64 generation = generation_;
    reads_->post(
        [=, this](Connection& connection, BackgroundReads& reads) {
            const int columns = queries.columnCount();
            RowStore match = readRows(connection, queries.nextMatch(from ? &*from : nullptr, text, forward), columns,
                                      false, &reads);
            if (match.rowCount() == 0) {
                QMetaObject::invokeMethod(this, [=, this] { if (generation == generation_) emit notFound(); },
                                          Qt::QueuedConnection);
                return;
            }
            const Row values = match.row(0);
            // The match's view row is the count of rows before it, read on the same worker
            // connection.
            const qint64 place = ReadCount(connection, queries.rowsBefore(values), &reads);
            QMetaObject::invokeMethod(
                this, [=, this] { if (generation == generation_) emit found(place, values); }, Qt::QueuedConnection);
        },
        [this, generation](const QString& message) {
            QMetaObject::invokeMethod(this, [=, this] { failed(generation, message); }, Qt::QueuedConnection);
        });
}
