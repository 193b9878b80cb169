#pragma once
// The changes of the open table that reached the server, newest last, so
// that they can be taken back and done again. Each keeps the row as it was
// before and after, and where the row stands in the RowStore (a hint: it is
// checked before use, and found again by its values when it does not fit).

#include "RowWriter.h"

#include <deque>

enum class ChangeKind { Edited, Inserted, Deleted };

struct Change {
    ChangeKind kind = ChangeKind::Edited;
    Row before; // empty for an inserted row
    Row after;  // empty for a deleted row
    int storeRow = -1;
};

class ChangeHistory {
public:
    static constexpr size_t kLimit = 1000;

    // A new change ends what could be redone.
    void record(Change change);
    bool canUndo() const { return done_ > 0; }
    bool canRedo() const { return done_ < changes_.size(); }
    Change& nextUndo() { return changes_[done_ - 1]; }
    Change& nextRedo() { return changes_[done_]; }
    void undone() { --done_; }
    void redone() { ++done_; }
    void clear();

    // Keeps the hints true as rows of the store come and go.
    void storeRowRemoved(int storeRow);
    void storeRowInserted(int storeRow);
    // After the table is read again no hint holds.
    void forgetRows();

private:
    std::deque<Change> changes_;
    size_t done_ = 0;
};
