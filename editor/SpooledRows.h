#pragma once
// The rows of a big table that has no order to read windows by (no key, and
// no row number the server lets a statement use): the view is read once,
// in one statement on a connection of its own, into a private file
// (RowFile), and the grid takes its rows from there, a bounded cache of
// blocks in memory. The first rows show as soon as they are in; the rest
// follow in the background. A new sort or filter is the server's, read
// again the same way.
//
// Rows written here are taken in at once (a row changed, deleted or added
// on top of the file's), so a write needs no new reading; an undo, whose
// row has no place to be found by, reads the view again.

#include "BackgroundReads.h"
#include "RowFile.h"
#include "ViewRows.h"
#include "WindowQueries.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

class SpooledRows : public ViewRows {
    Q_OBJECT
public:
    static constexpr qint64 kBlockRows = 256;
    static constexpr size_t kBlocksKept = 64;

    // Throws AppError when no file can be made for the rows.
    SpooledRows(std::shared_ptr<Connection> connection, WindowQueries queries, QObject* parent = nullptr);
    ~SpooledRows() override;

    qint64 shownRows() const override;
    qint64 tableRows() const override;
    bool isCountExact() const override { return spooledAll_ || countExact_; }
    bool isFiltered() const override { return queries_.isFiltered(); }
    const SortSpec& sort() const override { return queries_.sort(); }
    bool isOrdering() const override { return ordering_; }
    std::optional<FileReading> fileReading() const override { return FileReading{spooled_, spooledAll_}; }

    std::optional<CellValue> cell(qint64 row, int column) override;
    std::optional<Row> row(qint64 row) override;
    // Waits for the reading to reach the row.
    Row rowNow(qint64 row) override;
    CellValue valueNow(qint64 row, int column) override;
    qint64 rowWithKeyNow(const std::vector<CellValue>&) override { return -1; }

    void setView(SortSpec sort, const RowFilter& filter, bool filterChanged) override;
    // Reads the view again from the server.
    void readAgain(bool recount) override;
    // The rows taken in count themselves.
    void adjustCount(qint64) override {}
    bool keepsWrites() const override { return true; }
    void rowWritten(qint64 row, const Row& values) override;
    void rowDeleted(qint64 row) override;
    void rowAdded(const Row& values) override;
    // Looks through the file, on a thread of its own.
    void find(std::optional<qint64> fromRow, std::optional<Row> from, const QString& text, bool forward) override;

private:
    // What the reading thread and this one share of one reading.
    struct Spool {
        explicit Spool(int columns) : file(columns) {}
        RowFile file;
        std::mutex mutex;
        std::condition_variable_any grown;
        std::vector<qint64> blocks; // the place of each block of kBlockRows rows
        qint64 rows = 0;
        bool done = false;
        std::atomic<bool> stop = false;
        // Appends a block of rows and tells the waiting; throws AppError
        // when the disk refuses it.
        void keep(const RowStore& rows, qsizetype first, qsizetype count);
        // The reading ended (all read, failed or stopped).
        void end();
    };
    // The writes taken in on top of the file: by place in it, then the new rows.
    struct Overlay {
        std::map<qint64, Row> changed;
        std::vector<qint64> deleted; // sorted
        std::vector<Row> added;
        bool isDeleted(qint64 place) const;
        // The place of the row-th row not deleted, and the reverse.
        qint64 placeOf(qint64 row) const;
        qint64 rowOf(qint64 place) const;
    };

    struct Search;

    // The reading's thread: the rows of the query into the file, `tell`
    // called every so often as they come.
    static void readInto(Spool& spool, Connection& connection, const SqlQuery& query,
                         int columns, const std::function<void()>& tell);

    // Throws AppError when no file can be made for the rows.
    void startReading();
    void progressed(quint64 generation);
    void failed(quint64 generation, const QString& message);
    void count();
    // Rows of the file the view shows: all read, or as many as counted.
    qint64 fileRows() const;
    qint64 fileRowsShown() const { return fileRows() - qint64(overlay_.deleted.size()); }
    // The row at a place of the file, if read; waiting for it if asked.
    const RowStore* block(qint64 number, bool wait);
    std::optional<Row> rowAt(qint64 row, bool wait);

    std::shared_ptr<Connection> connection_;
    WindowQueries queries_;
    std::shared_ptr<Spool> spool_;
    std::vector<qint64> blocks_; // this thread's copy of spool_->blocks
    qint64 spooled_ = 0;
    bool spooledAll_ = false;
    std::map<qint64, std::pair<RowStore, quint64>> cache_; // block -> rows, last use
    quint64 uses_ = 0;
    Overlay overlay_;
    qint64 counted_ = 0;
    qint64 tableCounted_ = 0;
    bool countExact_ = false;
    quint64 generation_ = 1;
    quint64 countGeneration_ = 0;
    // The find whose answer is awaited: a find stopped for a newer one may
    // still have queued its own.
    quint64 finds_ = 0;
    bool ordering_ = true;
    bool addedWhileReading_ = false;
    std::jthread finder_; // the find running, if any
    // Last: their workers stop first.
    std::unique_ptr<BackgroundReads> counts_;
    std::unique_ptr<BackgroundReads> reads_;
};
