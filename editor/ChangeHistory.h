#pragma once
// The changes of the open table that reached the server, newest last, so
// that they can be taken back and done again. Each keeps the row as it was
// before and after, and where the row stands in the RowStore (a hint: it is
// checked before use, and found again by its values when it does not fit).
// One user action is one step, however many rows it changed (a delete of
// several rows): a step is undone and redone whole.

#include "RowWriter.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

enum class ChangeKind { Edited, Inserted, Deleted };

struct Change {
    ChangeKind kind = ChangeKind::Edited;
    Row before; // empty for an inserted row
    Row after;  // empty for a deleted row
    // Where the row stands; for a row that is gone (deleted, or an insert
    // undone), where it goes back.
    int storeRow = -1;
};

// The change that takes this one back: the row's two sides swapped.
Change Reversed(const Change& change);

// The changes of one user action, in the order they were made.
using ChangeStep = std::vector<Change>;
// A step as it is told of: shared by those who keep it, not copied.
using SharedStep = std::shared_ptr<const ChangeStep>;

// About the memory a row, a change, a step holds.
qint64 RowBytes(const Row& row);
qint64 ChangeBytes(const Change& change);
qint64 StepBytes(const ChangeStep& step);

// How many rows of changes, and bytes, are kept at most.
struct StepBudget {
    qint64 rows = 0;
    qint64 bytes = 0;
    bool holds(qint64 heldRows, qint64 heldBytes) const { return heldRows <= rows && heldBytes <= bytes; }
};

// An import's rows as a step of added rows, kept while they stay within
// the budget; past it none are kept and no more are read back.
class ImportedRows : public WrittenRows {
public:
    explicit ImportedRows(StepBudget budget) : budget_(budget), bytes_(StepBytes({})) {}
    bool wanted() const override { return !pastBudget_; }
    void add(std::vector<Row> rows) override;
    void restart() override;
    // The rows; empty when they went past the budget.
    ChangeStep takeStep() { return std::move(step_); }

private:
    StepBudget budget_;
    ChangeStep step_;
    qint64 bytes_;
    bool pastBudget_ = false;
};

class ChangeHistory {
public:
    static constexpr size_t kLimit = 1000; // steps

    // A new change ends what could be redone. While a step is open the
    // change joins it; otherwise it is a step of its own.
    void record(Change change);
    // Changes recorded between these make one step.
    void openStep();
    void closeStep();
    class StepScope {
    public:
        // what: how the step is listed when it is more than a row's change
        // ("Pasted"); empty: by what it did.
        explicit StepScope(ChangeHistory& history, const QString& what = {}) : history_(history)
        {
            history_.openStep();
            history_.stepWhat_ = what;
        }
        ~StepScope() { history_.closeStep(); }
        StepScope(const StepScope&) = delete;
        StepScope& operator=(const StepScope&) = delete;

    private:
        ChangeHistory& history_;
    };

    bool canUndo() const { return done_ > 0; }
    bool canRedo() const { return done_ < steps_.size(); }
    // Undone from its last change back, redone from its first on.
    ChangeStep& nextUndo() { return steps_[done_ - 1]; }
    ChangeStep& nextRedo() { return steps_[done_]; }
    void undone() { --done_; }
    void redone() { ++done_; }
    // An undo or redo that stopped part-way: the changes it got through
    // become a step of their own on the other side, so that the next undo
    // or redo carries on from where this one stopped.
    void partlyUndone(size_t changesUndone);
    void partlyRedone(size_t changesRedone);
    void clear();
    // Rows were written that the history does not hold (an import): what
    // came before them can no longer be taken back safely, so it goes, and
    // the history remembers why it ends there.
    void cutOff();
    bool isCutOff() const { return cutOff_; }

    // Hears of every step as it reaches the server: the step, and how it is
    // listed ("Edited", "Pasted 3 rows", "Undone: Deleted"); for rows written
    // outside the history (an import) rows counts them, and the step holds
    // them only when they were kept (see ImportedRows).
    using Listener = std::function<void(const SharedStep& step, const QString& what, qint64 rows)>;
    void setListener(Listener listener) { listener_ = std::move(listener); }
    // A step the history keeps is copied for the listener; one it does not
    // keep (an import's, an undo's as written) is handed over.
    void tell(const ChangeStep& step, const QString& what, qint64 rows) const
    {
        if (listener_)
            listener_(std::make_shared<const ChangeStep>(step), what, rows);
    }
    void tell(ChangeStep&& step, const QString& what, qint64 rows) const
    {
        if (listener_)
            listener_(std::make_shared<const ChangeStep>(std::move(step)), what, rows);
    }
    // Says that an import wrote these rows, kept in the step or not; returns them.
    qint64 imported(qint64 rows, ChangeStep kept);
    // How a step is listed, from what its changes did.
    static QString describe(const ChangeStep& step, const QString& what = {});

    // Keeps the hints true as rows of the store come and go.
    void storeRowRemoved(int storeRow);
    void storeRowInserted(int storeRow);
    // After the table is read again no hint holds.
    void forgetRows();

private:
    template <class Visit>
    void eachChange(Visit&& visit);

    std::deque<ChangeStep> steps_;
    size_t done_ = 0;
    int openSteps_ = 0;
    bool stepStarted_ = false; // the open step has a change already
    bool cutOff_ = false;
    QString stepWhat_;
    Listener listener_;
};
