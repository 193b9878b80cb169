/*
 * Keeps undo history as steps of row changes, with done_ splitting the steps done from those that
 * can be redone. Between the outermost openStep and closeStep, the first change recorded makes a
 * step and the rest join it, and the step is told once, on the close. storeRowRemoved,
 * storeRowInserted and forgetRows keep each change's storeRow in line with the store's rows.
 */
#include "ChangeHistory.h"

#include <QLocale>
#include <algorithm>

void ChangeHistory::record(Change change)
{
    if (openSteps_ > 0 && stepStarted_) {
        steps_.back().push_back(std::move(change));
        return;
    }
    const bool alone = openSteps_ == 0;
    // A new step drops every step not done, so nothing is left to redo; past kLimit the oldest
    // goes.
    steps_.erase(steps_.begin() + qsizetype(done_), steps_.end());
    steps_.push_back(ChangeStep{std::move(change)});
    if (steps_.size() > kLimit)
        steps_.pop_front();
    done_ = steps_.size();
    stepStarted_ = openSteps_ > 0;
    // A change inside a step is told by closeStep instead.
    if (alone)
        tell(steps_.back(), describe(steps_.back()), 1);
}

void ChangeHistory::openStep()
{
    // Only the outermost open starts a step; nested ones add to it.
    if (openSteps_++ == 0)
        stepStarted_ = false;
}

void ChangeHistory::closeStep()
{
    if (--openSteps_ != 0)
        return;
    // A step in which nothing was recorded is not told.
    if (stepStarted_ && !steps_.empty())
        tell(steps_.back(), describe(steps_.back(), stepWhat_), qint64(steps_.back().size()));
    stepStarted_ = false;
    stepWhat_.clear();
}

qint64 RowBytes(const Row& row)
{
    // Example: a row of the cells "ab" and "" counts 16 + (24 + 4) + 24 = 68.
    qint64 bytes = 16;
    for (const CellValue& value : row)
        bytes += 24 + qint64(value.text().size()) * 2;
    return bytes;
}

qint64 ChangeBytes(const Change& change)
{
    return RowBytes(change.before) + RowBytes(change.after);
}

qint64 StepBytes(const ChangeStep& step)
{
    qint64 bytes = 64;
    for (const Change& change : step)
        bytes += ChangeBytes(change);
    return bytes;
}

void ImportedRows::add(std::vector<Row> rows)
{
    // Once past the budget, rows are not kept again until restart.
    if (pastBudget_)
        return;
    for (Row& row : rows) {
        Change change{ChangeKind::Inserted, {}, std::move(row), -1};
        bytes_ += ChangeBytes(change);
        step_.push_back(std::move(change));
    }
    if (!budget_.holds(qint64(step_.size()), bytes_)) {
        pastBudget_ = true;
        // Swapping with an empty step frees its storage.
        ChangeStep().swap(step_);
    }
}

void ImportedRows::restart()
{
    ChangeStep().swap(step_);
    // bytes_ starts at the empty step's own 64, so it sums as StepBytes would.
    bytes_ = StepBytes(step_);
    pastBudget_ = false;
}

Change Reversed(const Change& change)
{
    Change reverse = change;
    std::swap(reverse.before, reverse.after);
    if (change.kind == ChangeKind::Inserted)
        reverse.kind = ChangeKind::Deleted;
    else if (change.kind == ChangeKind::Deleted)
        reverse.kind = ChangeKind::Inserted;
    return reverse;
}

qint64 ChangeHistory::imported(qint64 rows, ChangeStep kept)
{
    if (rows > 0)
        tell(std::move(kept), QStringLiteral("Imported %1").arg(rows == 1 ? QStringLiteral("1 row")
                                                             : QLocale().toString(rows) + QStringLiteral(" rows")),
             rows);
    return rows;
}

QString ChangeHistory::describe(const ChangeStep& step, const QString& what)
{
    if (step.size() == 1 && what.isEmpty()) {
        switch (step.front().kind) {
        case ChangeKind::Edited: return QStringLiteral("Edited");
        case ChangeKind::Inserted: return QStringLiteral("Added");
        case ChangeKind::Deleted: return QStringLiteral("Deleted");
        }
    }
    QString verb = what;
    if (verb.isEmpty()) {
        // Example: three Deleted changes give "Deleted 3 rows"; any other mix gives "Pasted 3
        // rows".
        const bool allDeleted = std::all_of(step.begin(), step.end(),
                                            [](const Change& c) { return c.kind == ChangeKind::Deleted; });
        verb = allDeleted ? QStringLiteral("Deleted") : QStringLiteral("Pasted");
    }
    return verb + QLatin1Char(' ')
        + (step.size() == 1 ? QStringLiteral("1 row") : QLocale().toString(qint64(step.size())) + QStringLiteral(" rows"));
}

void ChangeHistory::partlyUndone(size_t changesUndone)
{
    if (changesUndone == 0 || !canUndo())
        return;
    ChangeStep& step = nextUndo();
    // The last changesUndone changes, no more than the step holds, move to a step of their own at
    // done_, on the side not done. Example: 2 undone of 5 leave 3 done and a step of 2 to redo.
    const auto split = step.end() - qsizetype(changesUndone);
    ChangeStep undoneChanges(std::make_move_iterator(split), std::make_move_iterator(step.end()));
    step.erase(split, step.end());
    steps_.insert(steps_.begin() + qsizetype(done_), std::move(undoneChanges));
}

void ChangeHistory::partlyRedone(size_t changesRedone)
{
    if (changesRedone == 0 || !canRedo())
        return;
    ChangeStep& step = nextRedo();
    const auto split = step.begin() + qsizetype(changesRedone);
    ChangeStep redoneChanges(std::make_move_iterator(step.begin()), std::make_move_iterator(split));
    step.erase(step.begin(), split);
    steps_.insert(steps_.begin() + qsizetype(done_), std::move(redoneChanges));
    // The redone part, placed at done_, becomes done; the rest of the step is left as the next to
    // redo.
    ++done_;
}

void ChangeHistory::clear()
{
    steps_.clear();
    done_ = 0;
    cutOff_ = false;
}

void ChangeHistory::cutOff()
{
    clear();
    // Set after clear, which resets it.
    cutOff_ = true;
}

template <class Visit>
void ChangeHistory::eachChange(Visit&& visit)
{
    for (size_t s = 0; s < steps_.size(); ++s) {
        const bool done = s < done_;
        for (Change& c : steps_[s]) {
            // A done Deleted change and a not-done Inserted change count as gone; an Edited one
            // never does.
            const bool gone = c.kind != ChangeKind::Edited && (c.kind == ChangeKind::Deleted) == done;
            visit(c, gone);
        }
    }
}

void ChangeHistory::storeRowRemoved(int storeRow)
{
    eachChange([storeRow](Change& c, bool gone) {
        // A row that is gone keeps its place among the rows that stay.
        if (c.storeRow == storeRow && !gone)
            c.storeRow = -1;
        else if (c.storeRow > storeRow)
            --c.storeRow;
    });
}

void ChangeHistory::storeRowInserted(int storeRow)
{
    eachChange([storeRow](Change& c, bool) {
        // Rows from the new one on move down one, gone or not.
        if (c.storeRow >= storeRow)
            ++c.storeRow;
    });
}

void ChangeHistory::forgetRows()
{
    eachChange([](Change& c, bool) { c.storeRow = -1; });
}
