#pragma once
// The rows of a table too big to hold, as the grid shows them: windows of
// consecutive rows of the view, read from the server when the grid first
// asks for them and kept in a bounded cache, the least recently used let go.
// Reads run on a connection of their own (BackgroundReads), so painting
// never waits on the server; a window not here yet reads as absent and
// windowArrived follows. The count comes on a third connection, so that a
// long count never holds up a window: at once from the catalogue where the
// server keeps one (approximate), then exact.
//
// Every change of the view's order, and every write, starts a new
// generation: what the old one was still reading is dropped on arrival,
// and the windows it left are shown until their new reading comes.

#include "BackgroundReads.h"
#include "RowStore.h"
#include "WindowQueries.h"

#include <QObject>
#include <map>
#include <optional>
#include <set>

class RowWindows : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kWindowRows = 256;
    static constexpr size_t kWindowsKept = 64;

    // The connection is copied for the reads; the first window is read on
    // it at once, so the first screen needs no second login.
    RowWindows(std::shared_ptr<Connection> connection, WindowQueries queries, QObject* parent = nullptr);
    ~RowWindows() override;

    // Rows of the view; before the count is known, the rows read so far.
    qint64 shownRows() const { return shown_; }
    qint64 tableRows() const { return table_; }
    bool isCountExact() const { return exact_; }
    bool isFiltered() const { return queries_.isFiltered(); }
    const SortSpec& sort() const { return queries_.sort(); }
    // Whether a new order has yet to show its first rows.
    bool isOrdering() const { return ordering_; }

    // A cell of the view if its window is here; otherwise nullopt, and the
    // window is asked for (windowArrived follows).
    std::optional<CellValue> cell(qint64 row, int column);
    std::optional<Row> row(qint64 row);
    // A row or cell read now if need be, on the caller's thread (an
    // export's walk: each window after the one before, by its last key).
    Row rowNow(qint64 row);
    CellValue valueNow(qint64 row, int column);
    // The row of the view with these key values, asked of the server now
    // on the caller's thread; -1 when the view has none. A row past the
    // count known so far makes the view that long.
    qint64 rowWithKeyNow(const std::vector<CellValue>& key);

    // A new order counts again only when the filter is new.
    void setView(SortSpec sort, const RowFilter& filter, bool filterChanged);
    // The rows changed on the server (a write here): every window is read
    // again when next shown, and the count too where rows came or went (or
    // may have left the filter).
    void readAgain(bool recount);
    // Rows written or deleted here count at once, before the server's count.
    void adjustCount(qint64 delta);
    // The next row after (or before) `from` with a cell containing the
    // text, from the start (end) without one: found or notFound follows.
    void find(std::optional<Row> from, const QString& text, bool forward);

signals:
    void windowArrived(qint64 firstRow, qint64 lastRow);
    void countChanged();
    void orderReady();
    void found(qint64 row, const Row& values);
    void notFound();
    void readFailed(const QString& message);

private:
    struct Window {
        RowStore rows;
        quint64 generation = 0;
        quint64 lastUse = 0;
    };
    void request(qint64 window);
    SqlQuery queryFor(qint64 window, bool& reversed) const;
    void arrived(quint64 generation, qint64 window, std::shared_ptr<RowStore> rows);
    void keep(qint64 window, RowStore rows);
    void count();
    void counted(quint64 generation, qint64 shown, qint64 table, bool exact);
    void failed(quint64 generation, const QString& message);
    void walkAnchors();
    void stepAnchors(std::optional<Row> from, qint64 place, quint64 walk);
    Window* windowOf(qint64 row);
    Window* currentWindowNow(qint64 row);

    WindowQueries queries_;
    std::map<qint64, Window> windows_;
    std::set<qint64> reading_; // windows asked for in this generation
    // The rows at every anchorRows_ places of the view, read one after the
    // other in the background once the count is known, so that a jump far
    // into the view reads on from the nearest one (skipping fewer than
    // anchorRows_ rows on the server) rather than from the view's start.
    // Only in the key's order, which the server walks along its index: a
    // sort by another column would be sorted again for every step.
    // TABLOOM_ANCHOR_ROWS sets a shorter step (the tests do).
    const qint64 anchorRows_;
    std::map<qint64, Row> anchors_;
    quint64 anchorWalk_ = 0; // the walk whose anchors arrive; others are dropped
    quint64 generation_ = 1;
    quint64 countGeneration_ = 0; // the count asked for last
    bool countInFlight_ = false;
    quint64 uses_ = 0;
    qint64 shown_ = 0;
    qint64 table_ = 0;
    bool exact_ = false;
    bool ordering_ = false;
    // A read failed (the server went away): nothing more is asked for until
    // the rows are read again, so that painting does not ask and fail anew.
    bool stalled_ = false;
    std::shared_ptr<Connection> connection_;
    // Last: their workers stop first.
    std::unique_ptr<BackgroundReads> counts_;
    std::unique_ptr<BackgroundReads> reads_;
};
