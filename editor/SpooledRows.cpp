#include "SpooledRows.h"

#include "Connection.h"
#include "RowFetcher.h"
#include "Statement.h"

#include <QLocale>
#include <QMetaObject>
#include <algorithm>
#include <chrono>

namespace {

// The first rows come alone so that they show at once; then larger fetches.
constexpr qsizetype kFetchRows = 4096;
// How often the reading tells the grid of the rows it has.
constexpr auto kTellEvery = std::chrono::milliseconds(100);

bool contains(const Row& values, const QString& text)
{
    return std::any_of(values.begin(), values.end(), [&](const CellValue& v) {
        return !v.isNull() && v.text().contains(text, Qt::CaseInsensitive);
    });
}

} // namespace

bool SpooledRows::Overlay::isDeleted(qint64 place) const
{
    return std::binary_search(deleted.begin(), deleted.end(), place);
}

qint64 SpooledRows::Overlay::placeOf(qint64 row) const
{
    // The least place with `row` places not deleted before it.
    qint64 place = row;
    for (;;) {
        const qint64 gone = std::upper_bound(deleted.begin(), deleted.end(), place) - deleted.begin();
        if (row + gone == place)
            return place;
        place = row + gone;
    }
}

qint64 SpooledRows::Overlay::rowOf(qint64 place) const
{
    return place - (std::lower_bound(deleted.begin(), deleted.end(), place) - deleted.begin());
}

SpooledRows::SpooledRows(std::shared_ptr<Connection> connection, WindowQueries queries, QObject* parent)
    : ViewRows(parent), connection_(std::move(connection)), queries_(std::move(queries)),
      counts_(std::make_unique<BackgroundReads>(connection_)), reads_(std::make_unique<BackgroundReads>(connection_, true))
{
    startReading();
    count();
}

SpooledRows::~SpooledRows()
{
    finder_ = {};
    if (spool_)
        spool_->stop = true;
    reads_.reset();
    counts_.reset();
}

void SpooledRows::startReading()
{
    auto spool = std::make_shared<Spool>(queries_.columnCount()); // first: it may fail
    if (spool_)
        spool_->stop = true;
    reads_->dropAll();
    ++generation_;
    spool_ = spool;
    addedWhileReading_ = false;
    blocks_.clear();
    cache_.clear();
    spooled_ = 0;
    spooledAll_ = false;
    overlay_ = {};
    ordering_ = true;
    const SqlQuery query = queries_.whole();
    const int columns = queries_.columnCount();
    const quint64 generation = generation_;
    const auto tell = [this, generation] {
        QMetaObject::invokeMethod(this, [=, this] { progressed(generation); }, Qt::QueuedConnection);
    };
    reads_->post(
        [=](Connection& connection, BackgroundReads& reads) {
            readInto(*spool, connection, query, columns, tell);
            spool->end();
            tell();
        },
        [=, this](const QString& message) {
            spool->end();
            QMetaObject::invokeMethod(this, [=, this] { failed(generation, message); }, Qt::QueuedConnection);
        });
}

void SpooledRows::Spool::keep(const RowStore& rows, qsizetype first, qsizetype count)
{
    qint64 place = 0;
    try {
        place = file.append(rows, first, count);
    } catch (const AppError& e) {
        throw AppError(e.description() + QStringLiteral("; the first %1 are shown").arg(QLocale().toString(this->rows)));
    }
    {
        std::lock_guard lock(mutex);
        blocks.push_back(place);
        this->rows += count;
    }
    grown.notify_all();
}

void SpooledRows::Spool::end()
{
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    grown.notify_all();
}

void SpooledRows::readInto(Spool& spool, Connection& connection, const SqlQuery& query,
                           int columns, const std::function<void()>& tell)
{
    // Stopped between fetches, not cancelled from the window's thread:
    // FreeTDS's driver, cancelled while it fetches a streamed result, can
    // wait for the server for ever. Closing the statement here cancels the
    // rest of the result on the reading's own thread.
    Statement statement(connection);
    statement.execute(query.sql, query.parameters);
    RowFetcher fetcher(statement,
                       ChooseFetchPlan(RowFetcher::getDataExtensions(connection.handle()), statement.describeAll()));
    RowStore rows(columns);
    bool finished = false;
    auto told = std::chrono::steady_clock::time_point();
    while (!finished && !spool.stop) {
        fetcher.fetch(rows, spool.rows == 0 ? kBlockRows : kFetchRows, finished);
        qsizetype at = 0;
        for (; rows.rowCount() - at >= kBlockRows || (finished && at < rows.rowCount()); at += kBlockRows)
            spool.keep(rows, at, std::min<qsizetype>(kBlockRows, rows.rowCount() - at));
        // A part block waits for the rows that fill it.
        RowStore rest(columns);
        for (qsizetype r = at; r < rows.rowCount(); ++r)
            rest.appendRow(rows.row(r));
        rows = std::move(rest);
        const auto now = std::chrono::steady_clock::now();
        if (now - told >= kTellEvery) {
            told = now;
            tell();
        }
    }
}

void SpooledRows::progressed(quint64 generation)
{
    if (generation != generation_)
        return;
    const qint64 readBefore = spooled_;
    {
        std::lock_guard lock(spool_->mutex);
        blocks_.assign(spool_->blocks.begin(), spool_->blocks.end());
        spooled_ = spool_->rows;
        spooledAll_ = spool_->done;
    }
    if (spooledAll_ && addedWhileReading_)
        return readAgain(true);
    emit countChanged(); // the rows read so far, if not the count
    if (ordering_) {
        ordering_ = false;
        emit orderReady();
    }
    if (spooled_ > readBefore)
        emit windowArrived(overlay_.rowOf(readBefore), overlay_.rowOf(spooled_ - 1));
}

void SpooledRows::failed(quint64 generation, const QString& message)
{
    if (generation != generation_)
        return;
    // The rows read so far stay; the view ends with them.
    progressed(generation);
    spooledAll_ = true;
    ordering_ = false;
    emit countChanged();
    emit readFailed(message);
}

void SpooledRows::count()
{
    const quint64 generation = ++countGeneration_;
    countExact_ = false;
    PostCounts(
        *counts_, queries_, queries_.dialect(),
        [this, generation](qint64 rows, qint64 table, bool exact) {
            QMetaObject::invokeMethod(
                this,
                [=, this] {
                    if (generation != countGeneration_)
                        return;
                    counted_ = rows;
                    tableCounted_ = table;
                    countExact_ = exact;
                    emit countChanged();
                },
                Qt::QueuedConnection);
        },
        [](const QString&) {
            // The count only spans the scroll bar sooner: the reading ends it anyway.
        });
}

qint64 SpooledRows::fileRows() const
{
    return spooledAll_ ? spooled_ : std::max(spooled_, counted_);
}

qint64 SpooledRows::shownRows() const
{
    return fileRowsShown() + qint64(overlay_.added.size());
}

qint64 SpooledRows::tableRows() const
{
    if (!isFiltered())
        return shownRows();
    const qint64 written = qint64(overlay_.added.size()) - qint64(overlay_.deleted.size());
    return std::max(tableCounted_ + written, shownRows());
}

const RowStore* SpooledRows::block(qint64 number, bool wait)
{
    auto found = cache_.find(number);
    if (found != cache_.end()) {
        found->second.second = ++uses_;
        return &found->second.first;
    }
    if (number >= qint64(blocks_.size())) {
        if (!wait)
            return nullptr;
        std::unique_lock lock(spool_->mutex);
        spool_->grown.wait(lock, [&] { return qint64(spool_->blocks.size()) > number || spool_->done; });
        blocks_.assign(spool_->blocks.begin(), spool_->blocks.end());
        if (number >= qint64(blocks_.size()))
            return nullptr;
    }
    RowStore rows;
    try {
        rows = spool_->file.read(blocks_[size_t(number)]);
    } catch (const AppError&) {
        return nullptr; // the rows stay blank; the disk said why when it was written
    }
    if (cache_.size() >= kBlocksKept) {
        auto oldest = std::min_element(cache_.begin(), cache_.end(), [](const auto& a, const auto& b) {
            return a.second.second < b.second.second;
        });
        cache_.erase(oldest);
    }
    auto& kept = cache_[number];
    kept = {std::move(rows), ++uses_};
    return &kept.first;
}

std::optional<Row> SpooledRows::rowAt(qint64 row, bool wait)
{
    if (row < 0 || row >= shownRows())
        return std::nullopt;
    const qint64 inFile = fileRowsShown();
    if (row >= inFile)
        return overlay_.added[size_t(row - inFile)];
    const qint64 place = overlay_.placeOf(row);
    if (auto changed = overlay_.changed.find(place); changed != overlay_.changed.end())
        return changed->second;
    const RowStore* rows = block(place / kBlockRows, wait);
    if (!rows || place % kBlockRows >= rows->rowCount())
        return std::nullopt;
    return rows->row(place % kBlockRows);
}

std::optional<CellValue> SpooledRows::cell(qint64 row, int column)
{
    const std::optional<Row> values = rowAt(row, false);
    if (!values)
        return std::nullopt;
    return (*values)[size_t(column)];
}

std::optional<Row> SpooledRows::row(qint64 row)
{
    return rowAt(row, false);
}

Row SpooledRows::rowNow(qint64 row)
{
    return rowAt(row, true).value_or(Row(size_t(queries_.columnCount())));
}

CellValue SpooledRows::valueNow(qint64 row, int column)
{
    return rowNow(row)[size_t(column)];
}

void SpooledRows::setView(SortSpec sort, const RowFilter& filter, bool)
{
    queries_.setView(sort, filter);
    readAgain(true);
}

void SpooledRows::readAgain(bool)
{
    finder_ = {};
    try {
        startReading();
    } catch (const AppError& e) {
        // No file for the new reading: the rows read before stay.
        emit readFailed(e.description());
        return;
    }
    count();
}

void SpooledRows::rowWritten(qint64 row, const Row& values)
{
    const qint64 inFile = fileRowsShown();
    if (row >= inFile) {
        if (row - inFile < qint64(overlay_.added.size()))
            overlay_.added[size_t(row - inFile)] = values;
        return;
    }
    overlay_.changed[overlay_.placeOf(row)] = values;
}

void SpooledRows::rowDeleted(qint64 row)
{
    const qint64 inFile = fileRowsShown();
    if (row >= inFile) {
        if (row - inFile < qint64(overlay_.added.size()))
            overlay_.added.erase(overlay_.added.begin() + (row - inFile));
        return;
    }
    const qint64 place = overlay_.placeOf(row);
    overlay_.changed.erase(place);
    overlay_.deleted.insert(std::upper_bound(overlay_.deleted.begin(), overlay_.deleted.end(), place), place);
}

void SpooledRows::rowAdded(const Row& values)
{
    overlay_.added.push_back(values);
    // The reading may yet come to it in the table (a heap's new row goes
    // where the server finds room): it would show twice.
    if (!spooledAll_)
        addedWhileReading_ = true;
}

// A walk over the rows of the view for a find, on a thread of its own: the
// file as it grows, with the writes taken in on top (a copy of them).
struct SpooledRows::Search {
    std::shared_ptr<Spool> spool;
    Overlay overlay;
    qint64 inFile = 0; // rows of the file the view showed when the find began
    QString text;
    std::stop_token stop;
    std::optional<std::pair<qint64, RowStore>> current; // the block read last

    using Match = std::optional<std::pair<qint64, Row>>;

    // The row at a place of the file, waiting for the reading to reach it; none past its end.
    std::optional<Row> atPlace(qint64 place)
    {
        if (auto changed = overlay.changed.find(place); changed != overlay.changed.end())
            return changed->second;
        const qint64 number = place / kBlockRows;
        if (!current || current->first != number) {
            qint64 where = -1;
            {
                std::unique_lock lock(spool->mutex);
                spool->grown.wait(lock, stop, [&] { return qint64(spool->blocks.size()) > number || spool->done; });
                if (qint64(spool->blocks.size()) > number)
                    where = spool->blocks[size_t(number)];
            }
            if (where < 0)
                return std::nullopt;
            current.emplace(number, spool->file.read(where));
        }
        if (place % kBlockRows >= current->second.rowCount())
            return std::nullopt;
        return current->second.row(place % kBlockRows);
    }
    // Rows of the file shown, once the reading has ended.
    qint64 fileRows()
    {
        std::unique_lock lock(spool->mutex);
        spool->grown.wait(lock, stop, [&] { return spool->done; });
        return spool->rows - qint64(overlay.deleted.size());
    }
    Match inFileFrom(qint64 place, int step)
    {
        for (; place >= 0 && !stop.stop_requested(); place += step) {
            if (overlay.isDeleted(place))
                continue;
            const std::optional<Row> values = atPlace(place);
            if (!values)
                break;
            if (contains(*values, text))
                return std::make_pair(overlay.rowOf(place), *values);
        }
        return std::nullopt;
    }
    Match inAddedFrom(qint64 k, int step)
    {
        for (; k >= 0 && k < qint64(overlay.added.size()) && !stop.stop_requested(); k += step)
            if (contains(overlay.added[size_t(k)], text))
                return std::make_pair(fileRows() + k, overlay.added[size_t(k)]);
        return std::nullopt;
    }
    Match forward(std::optional<qint64> from)
    {
        if (from && *from >= inFile)
            return inAddedFrom(*from - inFile + 1, 1);
        if (Match match = inFileFrom(from ? overlay.placeOf(*from) + 1 : 0, 1))
            return match;
        return inAddedFrom(0, 1);
    }
    Match backward(std::optional<qint64> from)
    {
        // From a row of the file the walk starts at once; from the new rows
        // or the end, once the file's end is known.
        if (from && *from < inFile)
            return inFileFrom(overlay.placeOf(*from) - 1, -1);
        if (Match match = inAddedFrom((from ? *from - inFile : qint64(overlay.added.size())) - 1, -1))
            return match;
        const qint64 rows = fileRows();
        return rows > 0 ? inFileFrom(overlay.placeOf(rows - 1), -1) : std::nullopt;
    }
};

void SpooledRows::find(std::optional<qint64> fromRow, std::optional<Row>, const QString& text, bool forward)
{
    // A newer find or order stops this one.
    const quint64 generation = generation_;
    const quint64 number = ++finds_;
    const auto awaited = [this, generation, number] { return generation == generation_ && number == finds_; };
    finder_ = std::jthread([=, this, spool = spool_, overlay = overlay_,
                            inFile = fileRowsShown()](std::stop_token stop) {
        Search search{spool, overlay, inFile, text, stop, std::nullopt};
        Search::Match match;
        try {
            match = forward ? search.forward(fromRow) : search.backward(fromRow);
        } catch (const AppError&) {
            // The rows could not be read back: nothing more to look through.
        }
        if (stop.stop_requested())
            return;
        QMetaObject::invokeMethod(
            this,
            [=, this] {
                if (!awaited())
                    return;
                if (match)
                    emit found(match->first, match->second);
                else
                    emit notFound();
            },
            Qt::QueuedConnection);
    });
}
