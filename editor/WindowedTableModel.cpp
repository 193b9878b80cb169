/*
 * Shows a table whose rows are read from the server in windows: RowWindows when the queries have a
 * row order, otherwise SpooledRows. Grid line L shows row firstRow_ + L of the view's order.
 * shown_ lines hold rows, a new row being typed follows them, and the blank line for adding comes
 * last. total_ is the number of rows the model knows of, and fitLines and moveLines keep the lines
 * within it and within maxLines_. At most one row is edited at a time: setData begins it,
 * writePendingRow sends it through RowWriter and records it in the history, and readAgain then
 * refreshes the windows and the count.
 */
#include "WindowedTableModel.h"

#include "ColumnRules.h"
#include "Connection.h"
#include "Recordset.h"
#include "RowWindows.h"
#include "SpooledRows.h"

#include <QLocale>
#include <algorithm>

namespace {

// The names keep the recordset's key order, so the indexes follow it too; a recordset without key
// columns gives an empty list.
std::vector<int> keyColumnIndexes(Recordset& recordset)
{
    std::vector<int> keys;
    for (const QString& name : recordset.keyColumns())
        keys.push_back(recordset.fieldIndex(name));
    return keys;
}

// The most lines the grid has: the view's header keeps 8 bytes a line and
// counts pixels in an int, so a million lines of 30 pixels are far within
// bounds. Tests lower it to move the lines over small tables.
int MaxLines()
{
    constexpr int kDefaultLines = 1000000;
    // The variable is taken only when it parses as a number and is at least 10;
    // TABLOOM_GRID_LINES=5, or an unset or unparsable value, gives 1000000.
    bool ok = false;
    const int set = qEnvironmentVariableIntValue("TABLOOM_GRID_LINES", &ok);
    return ok && set >= 10 ? set : kDefaultLines;
}

std::unique_ptr<ViewRows> rowsOf(Recordset& recordset)
{
    // The dialect comes from the connection's DBMS name, so the statements are spelled for that
    // server.
    std::shared_ptr<const SqlDialect> dialect = SqlDialect::forDbms(recordset.connection()->dbmsName());
    WindowQueries queries(std::move(dialect), recordset.table(), recordset.columns(), keyColumnIndexes(recordset));
    // Windows can be read by position only when the rows have an order; otherwise the rows are
    // spooled once through the same queries.
    if (queries.hasRowOrder())
        return std::make_unique<RowWindows>(recordset.connection(), std::move(queries));
    return std::make_unique<SpooledRows>(recordset.connection(), std::move(queries));
}

} // namespace

// The members are initialised in their declared order, recordset_ before writer_ and windows_, so
// both can use *recordset_ here.
WindowedTableModel::WindowedTableModel(std::unique_ptr<Recordset> recordset, QObject* parent)
    : GridModel(parent), recordset_(std::move(recordset)), writer_(*recordset_), maxLines_(MaxLines()),
      windows_(rowsOf(*recordset_))
{
    readOnlyReason_ = writer_.readOnlyReason();
    readOnlyNote_ = writer_.readOnlyNote();
    learnForms(recordset_->columns());
    total_ = windows_->shownRows();
    // With 2500000 rows the grid gets 1000000 lines, and the blank line stays hidden until the
    // lines reach the last row.
    shown_ = int(std::min<qint64>(total_, maxLines_));
    blankShown_ = !isReadOnly() && shown_ >= total_;
    connect(windows_.get(), &RowWindows::windowArrived, this, &WindowedTableModel::showArrived);
    connect(windows_.get(), &RowWindows::countChanged, this, &WindowedTableModel::followCount);
    connect(windows_.get(), &RowWindows::orderReady, this, &GridModel::orderChanged);
    connect(windows_.get(), &RowWindows::found, this, &WindowedTableModel::foundRow);
    connect(windows_.get(), &RowWindows::notFound, this, [this] {
        // Once round from the other end, as the find of a whole table wraps.
        if (finding_ && !finding_->wrapped) {
            finding_->wrapped = true;
            windows_->find(std::nullopt, std::nullopt, finding_->text, finding_->forward);
            return;
        }
        // A second miss, after the search has wrapped once, ends it; so does a miss when no find
        // of this model is running.
        finding_.reset();
        emit notFound();
    });
    connect(windows_.get(), &RowWindows::readFailed, this, &GridModel::loadFailed);
}

WindowedTableModel::~WindowedTableModel()
{
    windows_.reset(); // its reads stop before the recordset's connection goes
}

int WindowedTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return shown_ + (pendingRowIsNew() ? 1 : 0) + (blankShown_ ? 1 : 0);
}

int WindowedTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : recordset_->columnCount();
}

int WindowedTableModel::newRowLine() const
{
    // Stays in step with rowCount: the blank line follows the new row being typed, if there is
    // one.
    return blankShown_ ? shown_ + (pendingRowIsNew() ? 1 : 0) : -1;
}

bool WindowedTableModel::isColumnEditable(int column) const
{
    return !isReadOnly() && IsEditable(recordset_->column(column));
}

CellValue WindowedTableModel::value(int row, int column) const
{
    // The row being edited shows its edited values. Any other line at or past shown_ has no row
    // and reads as Null.
    if (pending_ && pending_->row == row)
        return pending_->values[size_t(column)];
    if (row < 0 || row >= shown_)
        return CellValue::Null();
    return windows_->valueNow(rowOf(row), column);
}

CellValue WindowedTableModel::shownValue(qint64 row, int column) const
{
    // Here row is a place in the view's order, not a line. A row on the lines goes through value()
    // so that an edit shows; any other row is read from the windows.
    if (row >= firstRow_ && row < firstRow_ + shown_)
        return value(int(row - firstRow_), column);
    if (row < 0 || row >= total_)
        return CellValue::Null();
    return windows_->valueNow(row, column);
}

QVariant WindowedTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    if (isBlankLine(row))
        return role == Qt::EditRole ? QVariant(QString()) : QVariant();
    if (role == Qt::AccessibleTextRole)
        return spokenText(index);
    CellState state;
    state.pending = pending_ && pending_->row == row;
    state.failure = state.pending ? pending_->failure : QString();
    state.serverFilled = !isReadOnly() && !IsEditable(recordset_->column(index.column()));
    state.form = formOf(index.column());
    if (state.pending)
        return presentCell(pending_->values[size_t(index.column())], role, state);
    // A window still on its way paints blank; it is asked for now.
    const std::optional<CellValue> cell = windows_->cell(rowOf(row), index.column());
    // Until its window arrives, a cell the server fills still gets its background, so it paints as
    // server-filled and not as plain blank.
    if (!cell)
        return role == Qt::BackgroundRole && state.serverFilled ? presentCell({}, role, state) : QVariant();
    return presentCell(*cell, role, state);
}

void WindowedTableModel::beginPendingRow(int row)
{
    PendingRow p;
    p.row = row;
    p.isNew = isBlankLine(row);
    p.given.assign(size_t(columnCount()), false);
    // A new row starts with every cell Null and no column given.
    if (p.isNew) {
        p.original.assign(size_t(columnCount()), CellValue::Null());
        p.values = p.original;
        // The new row takes the place of the blank line; a fresh one follows.
        beginInsertRows(QModelIndex(), row + 1, row + 1);
        pending_ = std::move(p);
        endInsertRows();
        return;
    }
    const std::optional<Row> shown = windows_->row(rowOf(row));
    // The row from the windows is used if it is there, otherwise it is read with rowNow.
    p.original = shown ? *shown : windows_->rowNow(rowOf(row));
    p.original.resize(size_t(columnCount())); // a row locator read with it is no cell
    p.values = p.original;
    pending_ = std::move(p);
}

bool WindowedTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || (role != Qt::EditRole && role != SetNullRole) || !isColumnEditable(index.column()))
        return false;
    const int row = index.row();
    // Only one row can be pending, so an edit to a second row is refused until the first is
    // written or reverted.
    if (pending_ && pending_->row != row)
        return false; // the grid writes one row before another is edited
    const CellValue newValue = role == SetNullRole
        ? CellValue::Null()
        : TypedValue(recordset_->column(index.column()), value.toString());
    if (!pending_) {
        // Past the row lines only the blank line can be edited.
        if (!isBlankLine(row) && row >= shown_)
            return false;
        // Writing an unchanged value to an existing row begins no pending row. The blank line
        // always begins one.
        if (!isBlankLine(row) && this->value(row, index.column()) == newValue)
            return true; // nothing changes
        beginPendingRow(row);
    }
    pending_->values[size_t(index.column())] = newValue;
    pending_->given[size_t(index.column())] = true;
    emitRowChanged(row);
    emit pendingRowChanged();
    return true;
}

void WindowedTableModel::emitRowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, row, row);
}

QString WindowedTableModel::writePendingRow()
{
    if (!pending_)
        return QString();
    const int row = pending_->row;
    try {
        if (pending_->isNew)
            LeaveEmptiedCellsToDefaults(recordset_->columns(), pending_->values, pending_->given);
        // The given flags are passed only for a new row, whose INSERT sends only the columns the
        // user set.
        CheckTypedValues(recordset_->columns(), pending_->original, pending_->values, row,
                         pending_->isNew ? &pending_->given : nullptr);
        checkRow(pending_->original, pending_->values, row);
        if (pending_->isNew) {
            // Everything in the try is done only once the checks pass. An AppError leaves the row
            // pending, with its failure shown, so the user can correct it.
            const Row inserted = writer_.insert(pending_->values, pending_->given);
            history_.record(Change{ChangeKind::Inserted, {}, inserted, -1});
            windows_->rowAdded(inserted);
            // The new row counts where it was typed until its window is read again.
            windows_->adjustCount(1);
            ++total_;
            // Clearing pending_ below drops the new row's extra line, and ++shown_ adds that line
            // back as a row line, so the line count stays the same. shown_ may then pass
            // maxLines_, and fitLines keeps such lines.
            ++shown_;
        } else if (pending_->values != pending_->original) {
            const Row updated = writer_.update(pending_->original, pending_->values);
            history_.record(Change{ChangeKind::Edited, pending_->original, updated, -1});
            windows_->rowWritten(rowOf(row), updated);
        }
    } catch (const AppError& e) {
        pending_->failure = e.description();
        emitRowChanged(row);
        emit pendingRowChanged();
        return e.description();
    }
    // Found before the reset, which clears the values it compares. A new row, or a changed key,
    // moves rows in the order, so the count is read again.
    const bool moved = pending_->isNew || movesKey(pending_->original, pending_->values);
    pending_.reset();
    emitRowChanged(row);
    emit pendingRowChanged();
    readAgain(moved);
    return QString();
}

void WindowedTableModel::revertPendingRow()
{
    if (!pending_)
        return;
    const int row = pending_->row;
    if (pending_->isNew) {
        // Removing the new row's line moves the blank line back up to shown_.
        beginRemoveRows(QModelIndex(), row, row);
        pending_.reset();
        endRemoveRows();
    } else {
        pending_.reset();
        emitRowChanged(row);
    }
    emit pendingRowChanged();
}

void WindowedTableModel::deleteRow(int row)
{
    if (row < 0 || row >= shown_)
        return;
    if (pending_ && pending_->row == row)
        revertPendingRow();
    // The locator column is cut off, as in beginPendingRow, so that only the table's cells are
    // written.
    Row deleted = windows_->rowNow(rowOf(row));
    deleted.resize(size_t(columnCount()));
    // The server write comes before the lines change; if remove throws, the lines stay as they
    // were.
    writer_.remove(deleted);
    history_.record(Change{ChangeKind::Deleted, deleted, {}, -1});
    beginRemoveRows(QModelIndex(), row, row);
    windows_->rowDeleted(rowOf(row));
    windows_->adjustCount(-1);
    --total_;
    --shown_;
    // A pending row below the deleted one moves up a line with its row.
    if (pending_ && pending_->row > row)
        --pending_->row;
    endRemoveRows();
    fitLines();
    readAgain(true);
}

bool WindowedTableModel::writeMovesRows() const
{
    // Rows kept as written (a file's) stay on their lines, a new one after them.
    return pending_ && !windows_->keepsWrites() && (pending_->isNew || movesKey(pending_->original, pending_->values));
}

bool WindowedTableModel::movesKey(const Row& before, const Row& after) const
{
    // Only the key columns are compared. An index past either row, as with the empty before of an
    // insert, does not count as a move.
    for (const QString& name : recordset_->keyColumns()) {
        const size_t column = size_t(recordset_->fieldIndex(name));
        if (column < before.size() && column < after.size() && before[column] != after[column])
            return true;
    }
    return false;
}

void WindowedTableModel::readAgain(bool recount)
{
    // Rows that are kept as written need no new read. Every row line is still repainted and the
    // count announced.
    if (!windows_->keepsWrites())
        windows_->readAgain(recount);
    if (shown_ > 0)
        emit dataChanged(index(0, 0), index(shown_ - 1, columnCount() - 1));
    emit countChanged();
}

void WindowedTableModel::showArrived(qint64 first, qint64 last)
{
    const qint64 from = std::max<qint64>(first - firstRow_, 0);
    const qint64 to = std::min<qint64>(last - firstRow_, shown_ - 1);
    if (from <= to) {
        emit dataChanged(index(int(from), 0), index(int(to), columnCount() - 1));
        emit headerDataChanged(Qt::Vertical, int(from), int(to));
    }
}

void WindowedTableModel::followCount()
{
    // The row being edited keeps its line whatever the count says.
    const qint64 floor = pending_ && !pending_->isNew ? rowOf(pending_->row) + 1 : 0;
    // The catalogue's count, while the exact one is on its way (after a
    // write here), takes no lines away: the rows shown and the current cell stay.
    const qint64 counted = windows_->isCountExact() ? windows_->shownRows() : std::max(windows_->shownRows(), total_);
    total_ = std::max(counted, floor);
    // Fewer rows than reach the last line: the lines move back over them.
    if (firstRow_ > 0 && total_ - firstRow_ < maxLines_)
        moveLines(total_ - maxLines_);
    fitLines();
    emit countChanged();
}

void WindowedTableModel::fitLines()
{
    // Worked through: with total_ 12, firstRow_ 0 and shown_ 10, rows is 12, so wanted becomes
    // min(12, max(10, maxLines_)) = 12 and two lines are added.
    const qint64 rows = std::max<qint64>(total_ - firstRow_, 0);
    // Lines past the most a grid has stay while their rows do (a row
    // written new counts where it was typed).
    const int wanted = int(rows < shown_ ? rows : std::min<qint64>(rows, std::max(shown_, maxLines_)));
    // The blank line is hidden before shown_ changes, because its position is computed from
    // shown_.
    if (firstRow_ + wanted < total_)
        setBlankLine(false);
    if (wanted > shown_) {
        beginInsertRows(QModelIndex(), shown_, wanted - 1);
        shown_ = wanted;
        if (pending_ && pending_->isNew)
            pending_->row = shown_;
        endInsertRows();
    } else if (wanted < shown_) {
        beginRemoveRows(QModelIndex(), wanted, shown_ - 1);
        shown_ = wanted;
        if (pending_ && pending_->isNew)
            pending_->row = shown_;
        endRemoveRows();
    }
    setBlankLine(!isReadOnly() && firstRow_ + shown_ >= total_);
}

void WindowedTableModel::setBlankLine(bool shown)
{
    if (shown == blankShown_)
        return;
    // The blank line goes after the new row being typed, if there is one.
    const int line = shown_ + (pendingRowIsNew() ? 1 : 0);
    if (shown) {
        beginInsertRows(QModelIndex(), line, line);
        blankShown_ = true;
        endInsertRows();
    } else {
        beginRemoveRows(QModelIndex(), line, line);
        blankShown_ = false;
        endRemoveRows();
    }
}

bool WindowedTableModel::moveLines(qint64 firstRow)
{
    // With total_ 3000000 and maxLines_ 1000000, the first row is clamped to 0..2000000, so the
    // lines never run past the order's end.
    firstRow = std::clamp<qint64>(firstRow, 0, std::max<qint64>(total_ - maxLines_, 0));
    const qint64 delta = firstRow - firstRow_;
    if (delta == 0)
        return true;
    // Refused while a new row is typed, or while the edited row would leave the lines, because the
    // pending row is tracked by line.
    if (pending_ && (pending_->isNew || pending_->row - delta < 0 || pending_->row - delta >= shown_))
        return false;
    // Rows that stay on the lines keep the current cell, the selection and
    // an open editor; the others' go.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        // Indexes on the new row's line or the blank line (rows at or past shown_), and lines
        // moved out of range, become invalid.
        const qint64 line = index.row() < shown_ ? index.row() - delta : -1;
        after << (line >= 0 && line < shown_ ? createIndex(int(line), index.column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    firstRow_ = firstRow;
    if (pending_)
        pending_->row -= int(delta);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    fitLines();
    emit headerDataChanged(Qt::Vertical, 0, std::max(rowCount() - 1, 0));
    return true;
}

void WindowedTableModel::changeView(SortSpec sort, const RowFilter& filter, bool filterChanged)
{
    emit newOrderAboutToShow();
    emit layoutAboutToBeChanged();
    // A running find is dropped, because its places in the old order no longer hold.
    finding_.reset();
    windows_->setView(sort, filter, filterChanged);
    emit layoutChanged();
    emit countChanged();
}

void WindowedTableModel::setSort(SortSpec sort)
{
    changeView(sort, filter_, false);
}

void WindowedTableModel::setFilter(const std::vector<QString>& typed)
{
    // Compared before filter_ is replaced.
    const bool changed = typed != filter_.typed();
    filter_ = RowFilter(typed, recordset_->columns());
    changeView(sort(), filter_, changed);
}

std::optional<int> WindowedTableModel::columnContaining(const Row& values, int after, bool forward) const
{
    const QString& text = finding_->text;
    const int columns = columnCount();
    for (int c = forward ? after + 1 : after - 1; c >= 0 && c < columns; c += forward ? 1 : -1) {
        const CellValue& v = values[size_t(c)];
        if (!v.isNull() && v.text().contains(text, Qt::CaseInsensitive))
            return c;
    }
    return std::nullopt;
}

void WindowedTableModel::find(const FindRequest& request)
{
    finding_ = Finding{request.text, request.direction == FindDirection::Forward, false};
    std::optional<Row> from;
    // A row off the lines cannot be a starting point, so the find then runs from the start or the
    // end.
    if (request.fromRow >= 0 && request.fromRow < shown_) {
        from = windows_->rowNow(rowOf(request.fromRow));
        // The rest of the current row first, as the walk over a whole table does.
        if (const std::optional<int> column = columnContaining(*from, request.fromColumn, finding_->forward)) {
            finding_.reset();
            emit found(rowOf(request.fromRow), *column);
            return;
        }
    }
    // The windows search from the current row's place and values, or from an end when no row was
    // given.
    windows_->find(from ? std::optional<qint64>(rowOf(request.fromRow)) : std::nullopt, from, request.text,
                   finding_->forward);
}

void WindowedTableModel::foundRow(qint64 row, const Row& values)
{
    // A result that arrives after the view changed, or after the find ended, is ignored.
    if (!finding_)
        return;
    const std::optional<int> column =
        columnContaining(values, finding_->forward ? -1 : columnCount(), finding_->forward);
    finding_.reset();
    // A match past the known rows first extends the count, and the line is then clamped to the
    // last row. If no cell of the row contains the text, column 0 is used.
    if (row >= total_)
        followCount();
    emit found(std::min<qint64>(row, total_ - 1), column.value_or(0));
}

std::optional<std::vector<QString>> WindowedTableModel::rowKey(int row)
{
    const std::optional<Row> values = windows_->row(rowOf(row));
    // No key is given when the row is not held in the windows, or when the recordset does not know
    // its key columns.
    if (!values || !recordset_->keyColumnsKnown())
        return std::nullopt;
    std::vector<QString> key;
    for (const QString& name : recordset_->keyColumns())
        key.push_back((*values)[size_t(recordset_->fieldIndex(name))].text());
    return key;
}

qint64 WindowedTableModel::rowWithKey(const std::vector<QString>& key)
{
    // Each text becomes a CellValue, in the key's order.
    return windows_->rowWithKeyNow(std::vector<CellValue>(key.begin(), key.end()));
}

GridModel::Outcome WindowedTableModel::apply(Change& change, bool undoing)
{
    Outcome outcome;
    try {
        // Removes on undo of an insert or on redo of a delete; re-inserts on redo of an insert or
        // on undo of a delete. Edits are neither.
        const bool removing = (change.kind == ChangeKind::Inserted) == undoing && change.kind != ChangeKind::Edited;
        if (change.kind == ChangeKind::Edited) {
            Row& from = undoing ? change.after : change.before;
            Row& to = undoing ? change.before : change.after;
            // The result is written back into the change, so the next undo or redo compares
            // against what the server now holds.
            to = writer_.updateIfUnchanged(from, to);
        } else if (removing) {
            writer_.removeIfUnchanged(change.kind == ChangeKind::Inserted ? change.after : change.before);
            // The counts move only after the write succeeds, because a throw skips these lines.
            windows_->adjustCount(-1);
            --total_;
            fitLines();
        } else {
            Row& row = change.kind == ChangeKind::Deleted ? change.before : change.after;
            const RowWriter::Reinserted back = writer_.reinsert(row);
            // A re-inserted row may come back with new values, which the change keeps for later
            // steps.
            row = back.row;
            outcome.identityLost = !back.identityKept;
            windows_->adjustCount(1);
            ++total_;
            fitLines();
        }
    } catch (const AppError& e) {
        outcome.failure = e.description();
    }
    // The row undone has no place kept to be found by: all is read again.
    const bool recount = change.kind != ChangeKind::Edited || movesKey(change.before, change.after);
    // readAgain below skips the windows that keep writes, so those are read again here, and every
    // mode refreshes after an undo.
    if (windows_->keepsWrites())
        windows_->readAgain(recount);
    readAgain(recount);
    return outcome;
}

void WindowedTableModel::writeBlock(const CellBlock& pasted, const BulkProgress& progress)
{
    requireNoPendingRow();
    CellBlock block = pasted;
    // Rows past the last line may still be rows of the table.
    const int tableLines = int(std::min<qint64>(total_ - firstRow_, qint64(shown_) + qint64(block.rows.size())));
    CheckBlock(*this, block, tableLines);
    const BlockWrites writes = MakeBlockWrites(*this, block, tableLines,
                                               [this](int line) { return windows_->rowNow(rowOf(line)); });
    std::vector<Row> written = WriteBlock(writer_, writes, progress);
    {
        // Every pasted row is recorded in one history step, so a single undo takes back the whole
        // paste.
        ChangeHistory::StepScope oneStep(history_, QStringLiteral("Pasted"));
        size_t changed = 0;
        for (size_t k = 0; k < written.size(); ++k) {
            const bool isNew = writes.writes[k].isNew();
            history_.record(Change{isNew ? ChangeKind::Inserted : ChangeKind::Edited,
                                   isNew ? Row() : writes.writes[k].original, written[k], -1});
            if (isNew)
                windows_->rowAdded(written[k]);
            else
                windows_->rowWritten(rowOf(writes.changedLines[changed++]), written[k]);
        }
    }
    // The new rows count where they were pasted until their windows are read again.
    if (writes.newRows > 0) {
        windows_->adjustCount(writes.newRows);
        total_ += writes.newRows;
        fitLines();
    }
    const auto keyMoved = [this](const RowWrite& write) { return movesKey(write.original, write.values); };
    // The count is read again when rows were added or any key moved.
    readAgain(writes.newRows > 0 || std::any_of(writes.writes.begin(), writes.writes.end(), keyMoved));
}

const ColumnInfo& WindowedTableModel::columnInfo(int column) const
{
    return recordset_->column(column);
}

bool WindowedTableModel::isKeyColumn(int column) const
{
    // Key membership comes from the recordset's key columns.
    return isKeyPart(*recordset_, column);
}
