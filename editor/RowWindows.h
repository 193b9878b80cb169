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
#include "ViewRows.h"
#include "WindowQueries.h"

#include <map>
#include <optional>
#include <set>

class RowWindows : public ViewRows {
    Q_OBJECT
public:
    static constexpr qint64 kWindowRows = 256;
    static constexpr size_t kWindowsKept = 64;

    // The connection is copied for the reads; the first window is read on
    // it at once, so the first screen needs no second login.
    RowWindows(std::shared_ptr<Connection> connection, WindowQueries queries, QObject* parent = nullptr);
    ~RowWindows() override;

    qint64 shownRows() const override { return shown_; }
    qint64 tableRows() const override { return table_; }
    bool isCountExact() const override { return exact_; }
    bool isFiltered() const override { return queries_.isFiltered(); }
    const SortSpec& sort() const override { return queries_.sort(); }
    bool isOrdering() const override { return ordering_; }

    std::optional<CellValue> cell(qint64 row, int column) override;
    std::optional<Row> row(qint64 row) override;
    // Each window after the one before, by its last key.
    Row rowNow(qint64 row) override;
    CellValue valueNow(qint64 row, int column) override;
    // Asked of the server now; a row past the count known so far makes the
    // view that long.
    qint64 rowWithKeyNow(const std::vector<CellValue>& key) override;

    void setView(SortSpec sort, const RowFilter& filter, bool filterChanged) override;
    // Every window is read again when next shown, and the count too where
    // rows came or went (or may have left the filter).
    void readAgain(bool recount) override;
    void adjustCount(qint64 delta) override;
    // The server is asked for the next match after the row's values.
    void find(std::optional<qint64> fromRow, std::optional<Row> from, const QString& text, bool forward) override;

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
