#include "ViewOrder.h"

#include <QMetaObject>
#include <algorithm>

namespace {

// The next cell after (row, column) in reading order, wrapping at the ends.
bool findCell(const RowStore& store, const RowOrder& order, const FindRequest& request, int visibleRows,
              std::stop_token stop, int& foundRow, int& foundColumn)
{
    const int columns = store.columnCount();
    const qint64 cells = qint64(visibleRows) * columns;
    if (cells == 0)
        return false;
    const FoldedNeedle needle(request.text);
    // Row and column move by one cell a step: no division per cell.
    const bool forward = request.direction == FindDirection::Forward;
    int row = std::clamp(request.fromRow, 0, visibleRows - 1);
    int column = std::clamp(request.fromColumn, -1, columns);
    for (qint64 i = 0; i < cells; ++i) {
        if (i % (1 << 16) == 0 && stop.stop_requested())
            return false;
        column += forward ? 1 : -1;
        if (column >= columns) {
            column = 0;
            row = row + 1 == visibleRows ? 0 : row + 1;
        } else if (column < 0) {
            column = columns - 1;
            row = row == 0 ? visibleRows - 1 : row - 1;
        }
        const int storeRow = order.storeRow(row);
        if (!store.isNull(storeRow, column) && needle.foundIn(store.utf8(storeRow, column))) {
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
    const quint64 generation = generation_;
    const FindRequest request = *finding_;
    const int visibleRows = order_.size(int(store_.rowCount()));
    findWorker_ = std::jthread([this, generation, request, visibleRows](std::stop_token stop) {
        int row = -1, column = -1;
        const bool hit = findCell(store_, order_, request, visibleRows, stop, row, column);
        if (stop.stop_requested())
            return;
        QMetaObject::invokeMethod(this, [this, generation, hit, row, column] {
            if (generation != generation_)
                return;
            finding_.reset();
            if (hit)
                emit found(row, column);
            else
                emit notFound();
        }, Qt::QueuedConnection);
    });
}

ViewOrder::Pause::Pause(ViewOrder& owner) : owner_(owner), ordering_(owner.ordering_), finding_(owner.finding_)
{
    owner_.stopWork();
}

ViewOrder::Pause::~Pause()
{
    if (ordering_ && owner_.ordering_)
        owner_.startOrdering();
    if (finding_ && owner_.finding_)
        owner_.startFinding();
}
