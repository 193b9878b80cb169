// The table model's view order and its history of written changes: sorting,
// filtering, keeping rows in place across a new order, undo and redo.

#include "TableModel.h"

#include "Recordset.h"

#include <algorithm>
#include <utility>

void TableModel::setSort(SortSpec sort)
{
    // All rows are taken first so the new order covers the whole table, not just the rows fetched
    // so far; if loading fails, finishLoading rethrows and the request stays as it was.
    finishLoading();
    view_->setRequest(sort, view_->request().filter);
}

void TableModel::setFilter(const std::vector<QString>& typed)
{
    finishLoading();
    // Only the filter is replaced and the current sort is kept; setSort does the reverse.
    view_->setRequest(view_->request().sort, RowFilter(typed, recordset_->columns()));
}

void TableModel::beginOrderChange()
{
    emit layoutAboutToBeChanged();
    kept_ = KeptPlaces{};
    // Each persistent index is recorded by its store row, which survives reordering. A line past
    // the table's rows is recorded by its distance from the end instead: with 100 visible rows and
    // 102 lines, the blank line at 101 is kept as 1 and comes back as rowCount() - 1.
    kept_.indexes = persistentIndexList();
    const int visible = visibleRowCount();
    const int rows = rowCount();
    for (const QModelIndex& index : kept_.indexes) {
        const bool tableRow = index.row() < visible;
        kept_.storeRows.push_back(tableRow ? storeRow(index.row()) : -1);
        kept_.pastEnd.push_back(tableRow ? -1 : rows - index.row());
    }
    // Only an existing row keeps its line, because a new row is always put back after the table's
    // rows.
    kept_.pendingView = pending_ && !pending_->isNew ? pending_->row : -1;
}

void TableModel::endOrderChange()
{
    // The row being edited stays where the user sees it until it is left;
    // a new row being typed stays on the line after the table's rows.
    if (kept_.pendingView >= 0 && pending_ && !pending_->isNew) {
        // Pinning puts the edited row back on the line it held, so it does not jump while the user
        // is still in it.
        view_->order().pin(pending_->storeRow, kept_.pendingView);
        pending_->row = view_->order().viewRow(pending_->storeRow);
    }
    if (pending_ && pending_->isNew)
        pending_->row = visibleRowCount();
    QModelIndexList moved;
    const int rows = rowCount();
    for (size_t i = 0; i < size_t(kept_.indexes.size()); ++i) {
        const QModelIndex& old = kept_.indexes[qsizetype(i)];
        // A store row that the new order leaves out gets a negative view row and becomes an
        // invalid index below.
        const int row = kept_.storeRows[i] >= 0 ? view_->order().viewRow(kept_.storeRows[i]) : rows - kept_.pastEnd[i];
        moved << (row >= 0 && row < rows ? index(row, old.column()) : QModelIndex());
    }
    changePersistentIndexList(kept_.indexes, moved);
    kept_ = KeptPlaces{};
    emit layoutChanged();
    emit orderChanged();
}

void TableModel::keepPlacesAcross(const std::function<void()>& change)
{
    // Held until the end: keeping the edited row's place changes the order too.
    ViewOrder::Pause pause(*view_);
    // beginOrderChange reads view rows under the old order, so the change must run between it and
    // endOrderChange.
    beginOrderChange();
    change();
    endOrderChange();
}

void TableModel::placeLater(int stored)
{
    // In the identity order each row sits at its store position, so there is nothing to place.
    if (view_->order().isIdentity())
        return;
    toPlace_.push_back(stored);
    // Only the first row queued posts the call, so every row left during the same pass of the
    // event loop is placed in one batch.
    if (toPlace_.size() == 1)
        QMetaObject::invokeMethod(this, &TableModel::placeWrittenRows, Qt::QueuedConnection);
}

void TableModel::placeWrittenRows()
{
    // toPlace_ is kept while the view is paused; the resumed signal connected in the constructor
    // posts this call again.
    if (view_->isPaused())
        return; // the rows keep still until the hold ends
    // The list is taken and cleared before placing, so rows queued while placing form a new batch.
    const std::vector<int> placing = std::exchange(toPlace_, {});
    if (placing.empty() || view_->order().isIdentity())
        return;
    // One row with none being edited (a row left after an edit, an undo):
    // it moves as one row, which the views follow without laying out the
    // million others again.
    if (placing.size() == 1 && !pending_) {
        const int stored = placing.front();
        // removeStoreRow marks a deleted entry as -1, and the bound covers rows gone since they
        // were queued.
        if (stored >= 0 && stored < shownRows_)
            moveWrittenRow(stored);
        return;
    }
    keepPlacesAcross([this, &placing] {
        for (int stored : placing)
            if (stored >= 0 && stored < shownRows_ && !(pending_ && pending_->storeRow == stored))
                view_->order().place(stored, recordset_->rows(), view_->request());
    });
}

void TableModel::moveWrittenRow(int stored)
{
    ViewOrder::Pause pause(*view_);
    RowOrder& order = view_->order();
    const int from = order.viewRow(stored);
    const int to = order.placeFor(stored, from, recordset_->rows(), view_->request());
    if (from == to)
        return;
    if (from >= 0 && to >= 0) {
        // The destination is the line the row goes before. Moving from 2 to 5 passes 6, because
        // the row's own line is removed first.
        beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
        order.move(from, to);
        endMoveRows();
    } else if (from >= 0) {
        beginRemoveRows(QModelIndex(), from, from);
        order.removeAt(from);
        endRemoveRows();
    } else {
        beginInsertRows(QModelIndex(), to, to);
        order.insertAt(to, stored);
        endInsertRows();
    }
    emit orderChanged();
    emit countChanged();
}

void TableModel::removeStoreRow(int stored)
{
    // The view row is read before the store shrinks. A row hidden by the filter has no line, so
    // only the store changes.
    const int row = view_->order().viewRow(stored);
    ViewOrder::Pause pause(*view_);
    if (row >= 0)
        beginRemoveRows(QModelIndex(), row, row);
    recordset_->rows().removeRow(stored);
    view_->order().storeRowRemoved(stored);
    history_.storeRowRemoved(stored);
    for (int& r : toPlace_)
        r = r == stored ? -1 : r - (r > stored ? 1 : 0);
    --shownRows_;
    if (pending_ && pending_->storeRow > stored)
        --pending_->storeRow;
    if (pending_ && row >= 0 && pending_->row > row)
        --pending_->row;
    if (row >= 0)
        endRemoveRows();
    emit countChanged();
}

void TableModel::insertStoreRow(int stored, const Row& values)
{
    auto insert = [&] {
        ViewOrder::Pause pause(*view_);
        history_.storeRowInserted(stored);
        for (int& r : toPlace_)
            r += r >= stored ? 1 : 0;
        // In a sorted or filtered view this runs after beginOrderChange has recorded store rows,
        // so those records shift too.
        for (int& r : kept_.storeRows)
            r += r >= stored ? 1 : 0;
        if (pending_ && pending_->storeRow >= stored)
            ++pending_->storeRow;
        view_->order().storeRowInserted(stored);
        recordset_->rows().insertRow(stored, values);
        ++shownRows_;
        view_->order().place(stored, recordset_->rows(), view_->request());
    };
    if (!view_->order().isIdentity()) {
        keepPlacesAcross(insert);
    } else {
        // In the identity order the row's store index is also its line.
        beginInsertRows(QModelIndex(), stored, stored);
        insert();
        if (pending_ && pending_->row >= stored)
            ++pending_->row;
        endInsertRows();
    }
    emit countChanged();
}

int TableModel::locate(const Change& change, const Row& expected) const
{
    const RowStore& rows = recordset_->rows();
    std::vector<QByteArray> utf8;
    for (const CellValue& cell : expected)
        utf8.push_back(cell.text().toUtf8());
    auto same = [&](qsizetype r) {
        for (int c = 0; c < rows.columnCount(); ++c) {
            const bool null = expected[size_t(c)].isNull();
            // Two cells match when both are NULL, or when neither is NULL and their UTF-8 texts
            // are equal.
            if (rows.isNull(r, c) != null || (!null && rows.utf8(r, c) != QByteArrayView(utf8[size_t(c)])))
                return false;
        }
        return true;
    };
    // The recorded store row is tried first; the scan returns the first equal row, so among
    // duplicates the earliest one is taken.
    if (change.storeRow >= 0 && change.storeRow < shownRows_ && same(change.storeRow))
        return change.storeRow;
    // The table was read again since: the row is found by its values.
    for (qsizetype r = 0; r < shownRows_; ++r)
        if (same(r))
            return int(r);
    return -1;
}

TableModel::Outcome TableModel::apply(Change& change, bool undoing)
{
    Outcome outcome;
    try {
        finishLoading();
        // Undoing an insert or redoing a delete removes a row; undoing a delete or redoing an
        // insert puts one back. An edit is handled on its own.
        const bool removing = (change.kind == ChangeKind::Inserted) == undoing && change.kind != ChangeKind::Edited;
        if (change.kind == ChangeKind::Edited) {
            Row& from = undoing ? change.after : change.before;
            Row& to = undoing ? change.before : change.after;
            const int stored = locate(change, from);
            if (stored < 0)
                throw AppError(kRowNotFoundMessage);
            // The row the server returns replaces the stored side, so the next undo or redo looks
            // for the values the server now holds.
            to = writer_.updateIfUnchanged(from, to);
            {
                ViewOrder::Pause pause(*view_);
                recordset_->rows().replaceRow(stored, to);
            }
            change.storeRow = stored;
            const int row = view_->order().viewRow(stored);
            if (row >= 0)
                emitRowChanged(row);
            toPlace_.push_back(stored);
            // The row is placed now rather than queued, so outcome.row reads its line in the new
            // order.
            placeWrittenRows();
            outcome.row = view_->order().viewRow(stored);
        } else if (removing) {
            const Row& current = change.kind == ChangeKind::Inserted ? change.after : change.before;
            const int stored = locate(change, current);
            if (stored < 0)
                throw AppError(kRowNotFoundMessage);
            writer_.removeIfUnchanged(current);
            outcome.row = std::min(view_->order().viewRow(stored), visibleRowCount() - 2);
            removeStoreRow(stored);
            change.storeRow = stored; // where it goes back on redo
        } else {
            Row& row = change.kind == ChangeKind::Deleted ? change.before : change.after;
            const RowWriter::Reinserted back = writer_.reinsert(row);
            row = back.row;
            outcome.identityLost = !back.identityKept;
            // The table may have shrunk since the change was recorded. A recorded 50 with 40 rows
            // now puts the row back at 40.
            const int stored = change.storeRow >= 0 ? std::min(change.storeRow, shownRows_) : shownRows_;
            insertStoreRow(stored, row);
            change.storeRow = stored;
            outcome.row = view_->order().viewRow(stored);
        }
    } catch (const AppError& e) {
        // The message travels in the outcome; whatever the server already accepted in this change
        // stays written.
        outcome.failure = e.description();
    }
    return outcome;
}

// A step is taken back from its last change, done again from its first.
// A change that fails stops the step there; the ones before it stand.
