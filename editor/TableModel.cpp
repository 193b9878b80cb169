#include "TableModel.h"

#include "ColumnRules.h"
#include "Recordset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QLocale>
#include <algorithm>

namespace {

// Rows taken in one pass of the event loop: enough that the grid repaints
// rarely while loading, few enough that typing and scrolling stay smooth
// (a pass ends within about 100 ms). A fetch is one block of the driver's.
constexpr qsizetype kFirstScreenRows = 200;
constexpr qsizetype kRowsPerFetch = 1024;
constexpr qint64 kSliceMilliseconds = 80;
// While the user first looks at the table, its first screen's labels and
// the first keys are answered within a short pass.
constexpr qint64 kFirstSliceMilliseconds = 15;
constexpr qint64 kFirstLookMilliseconds = 500;
} // namespace

TableModel::TableModel(std::unique_ptr<Recordset> recordset, QObject* parent)
    : GridModel(parent), recordset_(std::move(recordset)), writer_(*recordset_),
      view_(new ViewOrder(recordset_->rows(), recordset_->columns(), this))
{
    connect(view_, &ViewOrder::orderAboutToChange, this, [this] {
        emit newOrderAboutToShow();
        beginOrderChange();
    });
    connect(view_, &ViewOrder::orderReady, this, &TableModel::endOrderChange);
    connect(view_, &ViewOrder::found, this, &GridModel::found);
    connect(view_, &ViewOrder::notFound, this, &GridModel::notFound);
    // Rows written during a long hold (an export) take their places after it.
    connect(view_, &ViewOrder::resumed, this, [this] {
        if (!toPlace_.empty())
            QMetaObject::invokeMethod(this, &TableModel::placeWrittenRows, Qt::QueuedConnection);
    });
    loadClock_.start();
    readOnlyReason_ = writer_.readOnlyReason();
    readOnlyNote_ = writer_.readOnlyNote();
    learnForms(recordset_->columns());
    try {
        recordset_->fetchMore(kFirstScreenRows);
    } catch (const AppError& e) {
        QTimer::singleShot(0, this, [this, message = e.description()] { emit loadFailed(message); });
    }
    shownRows_ = int(recordset_->rowCount());
    if (recordset_->fetchComplete())
        newRowLineShown_ = !isReadOnly();
    else
        postSlice();
}

TableModel::~TableModel()
{
    // The view's workers read the recordset's rows: they stop before it goes.
    delete view_;
}

int TableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return visibleRowCount() + (pendingRowIsNew() ? 1 : 0) + (newRowLineShown_ ? 1 : 0);
}

int TableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : recordset_->columnCount();
}

int TableModel::newRowLine() const
{
    return newRowLineShown_ ? visibleRowCount() + (pendingRowIsNew() ? 1 : 0) : -1;
}

int TableModel::storeRow(int row) const
{
    return row >= 0 && row < visibleRowCount() ? view_->order().storeRow(row) : -1;
}

bool TableModel::isBlankLine(int row) const
{
    return newRowLineShown_ && row == newRowLine();
}

bool TableModel::isColumnEditable(int column) const
{
    return !isReadOnly() && IsEditable(recordset_->column(column));
}

CellValue TableModel::value(int row, int column) const
{
    if (pending_ && pending_->row == row)
        return pending_->values[size_t(column)];
    const int stored = storeRow(row);
    if (stored < 0)
        return CellValue::Null();
    return recordset_->rows().value(stored, column);
}

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    const int column = index.column();
    if (isBlankLine(row))
        return role == Qt::EditRole ? QVariant(QString()) : QVariant();
    if (role == Qt::AccessibleTextRole)
        return spokenText(index);
    CellState state;
    state.pending = pending_ && pending_->row == row;
    state.failure = state.pending ? pending_->failure : QString();
    state.serverFilled = !isReadOnly() && !IsEditable(recordset_->column(column));
    state.form = formOf(column);
    return presentCell(value(row, column), role, state);
}

void TableModel::beginPendingRow(int row)
{
    PendingRow p;
    p.row = row;
    p.isNew = isBlankLine(row);
    if (p.isNew) {
        p.original.assign(size_t(columnCount()), CellValue::Null());
        // The new row takes the place of the blank line; a fresh one follows.
        beginInsertRows(QModelIndex(), row + 1, row + 1);
        p.values = p.original;
        p.given.assign(size_t(columnCount()), false);
        pending_ = std::move(p);
        endInsertRows();
        return;
    }
    p.storeRow = storeRow(row);
    p.original = recordset_->rows().row(p.storeRow);
    p.values = p.original;
    p.given.assign(size_t(columnCount()), false);
    pending_ = std::move(p);
}

bool TableModel::takesTyping(int column, int role) const
{
    if (isColumnEditable(column))
        return true;
    // An editor opened before the catalogue read showed its column to be
    // computed hands in its text afterwards: kept in the row, which the
    // write then refuses, rather than lost unseen.
    ColumnInfo asOffered = recordset_->column(column);
    asOffered.computed = false;
    return role == Qt::EditRole && !isReadOnly() && recordset_->column(column).computed && IsEditable(asOffered);
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || (role != Qt::EditRole && role != SetNullRole) || !takesTyping(index.column(), role))
        return false;
    const int row = index.row();
    if (pending_ && pending_->row != row)
        return false; // the grid writes one row before another is edited
    const CellValue newValue = role == SetNullRole
        ? CellValue::Null()
        : TypedValue(recordset_->column(index.column()), value.toString());
    if (!pending_) {
        if (!isBlankLine(row) && row >= visibleRowCount())
            return false;
        if (this->value(row, index.column()) == newValue && !isBlankLine(row))
            return true; // nothing changes
        beginPendingRow(row);
    }
    pending_->values[size_t(index.column())] = newValue;
    pending_->given[size_t(index.column())] = true;
    emitRowChanged(row);
    emit pendingRowChanged();
    return true;
}

void TableModel::emitRowChanged(int row)
{
    emit dataChanged(this->index(row, 0), this->index(row, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, row, row);
}

QString TableModel::writePendingRow()
{
    if (!pending_)
        return QString();
    int row = pending_->row;
    // The row left takes its place in the order, written or not: a sort may
    // have landed while it kept its line.
    int left = pending_->storeRow;
    try {
        finishLoading();
        if (pending_->isNew)
            LeaveEmptiedCellsToDefaults(recordset_->columns(), pending_->values, pending_->given);
        CheckTypedValues(recordset_->columns(), pending_->original, pending_->values, row,
                         pending_->isNew ? &pending_->given : nullptr);
        checkRow(pending_->original, pending_->values, row);
        if (pending_->isNew) {
            const Row inserted = writer_.insert(pending_->values, pending_->given);
            ViewOrder::Pause pause(*view_);
            recordset_->rows().appendRow(inserted);
            // The new row becomes a row of the table where it stands.
            left = shownRows_++;
            view_->order().pin(left, row);
            history_.record(Change{ChangeKind::Inserted, {}, inserted, left});
        } else if (pending_->values != pending_->original) {
            const Row updated = writer_.update(pending_->original, pending_->values);
            ViewOrder::Pause pause(*view_);
            recordset_->rows().replaceRow(left, updated);
            history_.record(Change{ChangeKind::Edited, pending_->original, updated, left});
        }
    } catch (const AppError& e) {
        pending_->failure = e.description();
        emitRowChanged(row);
        emit pendingRowChanged();
        return e.description();
    }
    pending_.reset();
    emitRowChanged(row);
    if (newRowLineShown_)
        emit headerDataChanged(Qt::Vertical, row, newRowLine());
    emit pendingRowChanged();
    if (left >= 0)
        placeLater(left);
    emit countChanged();
    return QString();
}

void TableModel::revertPendingRow()
{
    if (!pending_)
        return;
    const int row = pending_->row;
    if (pending_->isNew) {
        beginRemoveRows(QModelIndex(), row, row);
        pending_.reset();
        endRemoveRows();
    } else {
        const int stored = pending_->storeRow;
        pending_.reset();
        emitRowChanged(row);
        placeLater(stored);
    }
    emit pendingRowChanged();
}

void TableModel::deleteRow(int row)
{
    if (row < 0 || row >= visibleRowCount())
        return;
    if (pending_ && pending_->row == row)
        revertPendingRow();
    finishLoading();
    const int stored = storeRow(row);
    const Row deleted = recordset_->rows().row(stored);
    writer_.remove(deleted);
    removeStoreRow(stored);
    history_.record(Change{ChangeKind::Deleted, deleted, {}, stored});
}

bool TableModel::isLoading() const
{
    return !recordset_->fetchComplete();
}

void TableModel::takeArrivedRows()
{
    const int arrived = int(recordset_->rowCount());
    if (arrived > shownRows_) {
        beginInsertRows(QModelIndex(), shownRows_, arrived - 1);
        shownRows_ = arrived;
        endInsertRows();
    }
    if (recordset_->fetchComplete()) {
        showComputedColumns();
        if (!newRowLineShown_ && !isReadOnly()) {
            beginInsertRows(QModelIndex(), shownRows_, shownRows_);
            newRowLineShown_ = true;
            endInsertRows();
        }
        emit allRowsArrived(shownRows_);
    } else {
        emit rowsArriving(shownRows_);
    }
}

void TableModel::showComputedColumns()
{
    // Known once the rows are in: their cells take the tint of a column the
    // server fills, their headers say why.
    for (int c = 0; c < columnCount(); ++c) {
        if (!recordset_->column(c).computed)
            continue;
        emit headerDataChanged(Qt::Horizontal, c, c);
        if (rowCount() > 0)
            emit dataChanged(index(0, c), index(rowCount() - 1, c), {Qt::BackgroundRole});
    }
}

namespace {
const QEvent::Type kSliceEvent = QEvent::Type(QEvent::registerEventType());
} // namespace

void TableModel::postSlice()
{
    // Posted behind everything else: an answer that arrives while a slice
    // runs (the labels of the rows on screen, a window read) is handled
    // before the next slice, not after it.
    QCoreApplication::postEvent(this, new QEvent(kSliceEvent), Qt::LowEventPriority);
}

bool TableModel::event(QEvent* event)
{
    if (event->type() != kSliceEvent)
        return GridModel::event(event);
    fetchSlice();
    return true;
}

void TableModel::fetchSlice()
{
    if (!isLoading())
        return; // finished by a sort, an export or a write meanwhile
    ViewOrder::Pause pause(*view_);
    QElapsedTimer clock;
    clock.start();
    try {
        const qint64 slice = loadClock_.elapsed() < kFirstLookMilliseconds ? kFirstSliceMilliseconds : kSliceMilliseconds;
        while (!recordset_->fetchComplete() && clock.elapsed() < slice)
            recordset_->fetchMore(kRowsPerFetch);
    } catch (const AppError& e) {
        takeArrivedRows();
        emit loadFailed(e.description());
        return;
    }
    takeArrivedRows();
    if (isLoading())
        postSlice();
}

void TableModel::finishLoading()
{
    if (!isLoading())
        return;
    ViewOrder::Pause pause(*view_);
    try {
        recordset_->fetchAll();
    } catch (const AppError& e) {
        takeArrivedRows();
        emit loadFailed(e.description());
        throw;
    }
    takeArrivedRows();
}

namespace {
// Nothing to hold but the view's own work: a Pause.
class PausedOrder : public GridModel::OrderHold {
public:
    explicit PausedOrder(ViewOrder& view) : pause_(view) {}

private:
    ViewOrder::Pause pause_;
};
} // namespace

std::unique_ptr<GridModel::OrderHold> TableModel::holdOrder()
{
    placeWrittenRows();
    return std::make_unique<PausedOrder>(*view_);
}

std::optional<std::vector<QString>> TableModel::rowKey(int row)
{
    // While rows are still arriving the key is not known yet; the place is
    // then kept by row number rather than by reading every row first.
    const int stored = storeRow(row);
    if (stored < 0 || !recordset_->keyColumnsKnown() || recordset_->keyColumns().isEmpty())
        return std::nullopt;
    std::vector<QString> key;
    for (const QString& name : recordset_->keyColumns()) {
        const int column = recordset_->fieldIndex(name);
        if (column < 0 || recordset_->rows().isNull(stored, column))
            return std::nullopt;
        key.push_back(recordset_->rows().text(stored, column));
    }
    return key;
}

qint64 TableModel::rowWithKey(const std::vector<QString>& key)
{
    std::vector<std::pair<int, QByteArray>> wanted;
    for (size_t i = 0; i < key.size(); ++i)
        wanted.emplace_back(recordset_->fieldIndex(recordset_->keyColumns()[qsizetype(i)]), key[i].toUtf8());
    const RowStore& rows = recordset_->rows();
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        bool same = true;
        for (const auto& [column, value] : wanted)
            same = same && !rows.isNull(r, column) && rows.utf8(r, column) == QByteArrayView(value);
        if (same)
            return view_->order().viewRow(int(r));
    }
    return -1;
}

void TableModel::writeBlock(const CellBlock& pasted, const BulkProgress& progress)
{
    requireNoPendingRow();
    // All rows in first: the columns' declared sizes and NULL rules are read with the last.
    finishLoading();
    CellBlock block = pasted;
    CheckBlock(*this, block, visibleRowCount());
    // The order keeps still while the rows are written: the lines the block
    // names stay the rows it was pasted over.
    ViewOrder::Pause pause(*view_);
    const BlockWrites writes = MakeBlockWrites(*this, block, visibleRowCount(),
                                               [this](int line) { return recordset_->rows().row(storeRow(line)); });
    std::vector<int> changedStoreRows;
    for (int line : writes.changedLines)
        changedStoreRows.push_back(storeRow(line));
    std::vector<Row> written = WriteBlock(writer_, writes, progress);
    ChangeHistory::StepScope oneStep(history_, QStringLiteral("Pasted"));
    for (size_t k = 0; k < changedStoreRows.size(); ++k) {
        const int stored = changedStoreRows[k];
        recordset_->rows().replaceRow(stored, written[k]);
        history_.record(Change{ChangeKind::Edited, writes.writes[k].original, written[k], stored});
        emitRowChanged(writes.changedLines[k]);
        placeLater(stored);
    }
    appendWrittenRows(written, changedStoreRows.size());
    emit countChanged();
}

void TableModel::appendWrittenRows(std::vector<Row>& written, size_t first)
{
    if (first >= written.size())
        return;
    const int firstStored = shownRows_;
    const int count = int(written.size() - first);
    auto append = [&] {
        for (size_t k = first; k < written.size(); ++k) {
            recordset_->rows().appendRow(written[k]);
            history_.record(Change{ChangeKind::Inserted, {}, std::move(written[k]), shownRows_++});
        }
    };
    if (view_->order().isIdentity()) {
        beginInsertRows(QModelIndex(), firstStored, firstStored + count - 1);
        append();
        endInsertRows();
        return;
    }
    // In a sorted or filtered view the new rows take their places as a row
    // typed there does once it is left; many are placed by ordering again.
    constexpr int kPlacedOneByOne = 1000;
    if (count > kPlacedOneByOne) {
        append();
        QMetaObject::invokeMethod(this, [this] { view_->setRequest(view_->request().sort, view_->request().filter); },
                                  Qt::QueuedConnection);
        return;
    }
    keepPlacesAcross([&] {
        append();
        for (int stored = firstStored; stored < shownRows_; ++stored)
            view_->order().place(stored, recordset_->rows(), view_->request());
    });
}

const ColumnInfo& TableModel::columnInfo(int column) const
{
    return recordset_->column(column);
}

bool TableModel::isKeyColumn(int column) const
{
    return isKeyPart(*recordset_, column);
}
