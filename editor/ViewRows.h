#pragma once
// The rows of a table too big to hold in memory, in the order and filter the
// grid shows, whichever way they are kept: read from the server by key in
// windows (RowWindows), or, for a table with no order to read windows by,
// read once into a private file and taken from there (SpooledRows). A row
// not here yet reads as absent, and windowArrived follows when it is.

#include "RowFilter.h"
#include "RowOrder.h"
#include "RowStore.h"

#include <QObject>
#include <optional>

class ViewRows : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Rows of the view; before the count is known, the rows read so far.
    virtual qint64 shownRows() const = 0;
    virtual qint64 tableRows() const = 0;
    virtual bool isCountExact() const = 0;
    virtual bool isFiltered() const = 0;
    virtual const SortSpec& sort() const = 0;
    // Whether a new order has yet to show its first rows.
    virtual bool isOrdering() const = 0;
    // For rows read once into a file: how many are in so far, and whether
    // all are.
    struct FileReading {
        qint64 rows = 0;
        bool done = false;
    };
    virtual std::optional<FileReading> fileReading() const { return std::nullopt; }

    // A cell of the view if its rows are here; otherwise nullopt, and they
    // are asked for (windowArrived follows).
    virtual std::optional<CellValue> cell(qint64 row, int column) = 0;
    virtual std::optional<Row> row(qint64 row) = 0;
    // A row or cell read now if need be, on the caller's thread (an
    // export's walk).
    virtual Row rowNow(qint64 row) = 0;
    virtual CellValue valueNow(qint64 row, int column) = 0;
    // The row of the view with these key values, -1 when none (or the
    // table has no key).
    virtual qint64 rowWithKeyNow(const std::vector<CellValue>& key) = 0;

    // A new order counts again only when the filter is new.
    virtual void setView(SortSpec sort, const RowFilter& filter, bool filterChanged) = 0;
    // The rows changed on the server in a way only a new reading shows (a
    // write here, an undo): the rows are read again when next shown, and
    // counted again where rows came or went.
    virtual void readAgain(bool recount) = 0;
    // Rows written or deleted here count at once, before the server's count.
    virtual void adjustCount(qint64 delta) = 0;
    // Whether the rows written here are taken in as they are written (the
    // three calls below), so that nothing need be read again after them.
    virtual bool keepsWrites() const { return false; }
    virtual void rowWritten(qint64 /*row*/, const Row& /*values*/) {}
    virtual void rowDeleted(qint64 /*row*/) {}
    virtual void rowAdded(const Row& /*values*/) {}
    // The next row after (or before) `fromRow` (its values `from`) with a
    // cell containing the text, from the start (end) without one: found or
    // notFound follows.
    virtual void find(std::optional<qint64> fromRow, std::optional<Row> from, const QString& text,
                      bool forward) = 0;

signals:
    void windowArrived(qint64 firstRow, qint64 lastRow);
    void countChanged();
    void orderReady();
    void found(qint64 row, const Row& values);
    void notFound();
    void readFailed(const QString& message);
};
