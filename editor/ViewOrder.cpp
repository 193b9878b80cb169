#include "ViewOrder.h"

#include <QMetaObject>
#include <algorithm>

namespace {

// The first cell of columns first..last of a row (from last back to first
// when going backward) that holds the needle, or -1. Most rows are ruled
// out by one look at the run of their cells' bytes.
int findInRow(const RowStore::Cells& cells, int first, int last, bool forward, const FoldedNeedle& needle)
{
    if (first > last || needle.ruledOutIn(cells.run(first, last)))
        return -1;
    for (int i = 0; i <= last - first; ++i) {
        const int column = forward ? first + i : last - i;
        const auto cell = cells.cell(column);
        if (cell && needle.foundIn(*cell))
            return column;
    }
    return -1;
}

// The next cell after (row, column) in reading order, wrapping at the ends;
// the cell searched from comes last.
bool findCell(const RowStore& store, const RowOrder& order, const FindRequest& request, int visibleRows,
              std::stop_token stop, int& foundRow, int& foundColumn)
{
    const int columns = store.columnCount();
    if (qint64(visibleRows) * columns == 0)
        return false;
    const FoldedNeedle needle(request.text);
    const bool forward = request.direction == FindDirection::Forward;
    const int startRow =
        request.fromRow < 0 && !forward ? visibleRows - 1 : std::clamp(request.fromRow, 0, visibleRows - 1);
    const int startColumn = std::clamp(request.fromColumn, -1, columns);
    // The start row is looked at twice: past the start cell first, up to it last.
    for (int step = 0; step <= visibleRows; ++step) {
        if (step % (1 << 12) == 0 && stop.stop_requested())
            return false;
        const int offset = step % visibleRows;
        const int row = forward ? (startRow + offset) % visibleRows : (startRow - offset + visibleRows) % visibleRows;
        int first = 0;
        int last = columns - 1;
        if (step == 0)
            (forward ? first : last) = forward ? startColumn + 1 : startColumn - 1;
        else if (step == visibleRows)
            (forward ? last : first) = forward ? std::min(startColumn, columns - 1) : std::max(startColumn, 0);
        const int column = findInRow(store.cells(order.storeRow(row)), first, last, forward, needle);
        if (column >= 0) {
            foundRow = row;
            foundColumn = column;
            return true;
        }
    }
    return false;
}

} // namespace

ViewOrder::ViewOrder(const RowStore& store, std::vector<ColumnInfo> columns, QObject* parent)
    : QObject(parent), store_(store)
{
    request_.columns = std::move(columns);
}

ViewOrder::~ViewOrder()
{
    stopWork();
}

void ViewOrder::stopWork()
{
    ++generation_; // results already on their way are stale
    ++findGeneration_;
    for (std::jthread* worker : {&orderWorker_, &findWorker_}) {
        if (worker->joinable()) {
            worker->request_stop();
            worker->join();
        }
    }
}

void ViewOrder::setRequest(SortSpec sort, RowFilter filter)
{
    stopWork();
    finding_.reset();
    request_.sort = sort;
    request_.filter = std::move(filter);
    startOrdering();
}

void ViewOrder::startOrdering()
{
    ordering_ = true;
    if (pauses_ > 0)
        return; // the pause's end starts it
    const quint64 generation = generation_;
    orderWorker_ = std::jthread([this, generation, request = request_](std::stop_token stop) {
        std::vector<int> order = request.isIdentity() ? std::vector<int>() : ComputeOrder(store_, request, stop);
        if (stop.stop_requested())
            return;
        QMetaObject::invokeMethod(this, [this, generation, order = std::move(order)]() mutable {
            if (generation != generation_)
                return;
            // The find walk reads the order that is about to change.
            stopFinding();
            ordering_ = false;
            emit orderAboutToChange();
            if (request_.isIdentity())
                order_.setIdentity();
            else
                order_.setOrder(std::move(order));
            emit orderReady();
            if (finding_)
                startFinding();
        }, Qt::QueuedConnection);
    });
}

void ViewOrder::stopFinding()
{
    ++findGeneration_; // a result on its way answers an older question
    if (findWorker_.joinable()) {
        findWorker_.request_stop();
        findWorker_.join();
    }
}

void ViewOrder::find(const FindRequest& request)
{
    stopFinding();
    finding_ = request;
    startFinding();
}

void ViewOrder::startFinding()
{
    if (pauses_ > 0)
        return; // the pause's end starts it
    const quint64 generation = findGeneration_;
    const FindRequest request = *finding_;
    const int visibleRows = order_.size(int(store_.rowCount()));
    findWorker_ = std::jthread([this, generation, request, visibleRows](std::stop_token stop) {
        int row = -1, column = -1;
        const bool hit = findCell(store_, order_, request, visibleRows, stop, row, column);
        if (stop.stop_requested())
            return;
        QMetaObject::invokeMethod(this, [this, generation, hit, row, column] {
            if (generation != findGeneration_)
                return;
            finding_.reset();
            if (hit)
                emit found(row, column);
            else
                emit notFound();
        }, Qt::QueuedConnection);
    });
}

ViewOrder::Pause::Pause(ViewOrder& owner) : owner_(owner)
{
    if (owner_.pauses_++ == 0)
        owner_.stopWork();
}

ViewOrder::Pause::~Pause()
{
    if (--owner_.pauses_ > 0)
        return;
    // Whatever was asked for meanwhile, or stopped by the pause, starts now
    // over the rows as they have become; a find waits for a new order.
    if (owner_.ordering_)
        owner_.startOrdering();
    else if (owner_.finding_)
        owner_.startFinding();
    emit owner_.resumed();
}
