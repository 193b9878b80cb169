#pragma once
// The work over every row that the grid does away from the window's thread:
// a new sort or filter order, and the find walk. Each runs on a worker
// thread over the RowStore and the order as they stand; whoever changes
// either first takes a Pause, which stops the work and starts it again
// afterwards, so that a worker never reads a store that is changing.
// Pauses nest: work asked for during one waits for the outermost to end.

#include "RowOrder.h"

#include <QObject>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

enum class FindDirection { Forward, Backward };

struct FindRequest {
    QString text;
    int fromRow = 0; // the search starts at the cell after (or before) this one; -1: at an end
    int fromColumn = -1;
    FindDirection direction = FindDirection::Forward;
};

class ViewOrder : public QObject {
    Q_OBJECT
public:
    ViewOrder(const RowStore& store, std::vector<ColumnInfo> columns, QObject* parent = nullptr);
    ~ViewOrder() override;

    RowOrder& order() { return order_; }
    const RowOrder& order() const { return order_; }
    const OrderRequest& request() const { return request_; }
    const std::vector<ColumnInfo>& columns() const { return request_.columns; }

    // Works out the order for a new sort or filter; orderReady follows.
    void setRequest(SortSpec sort, RowFilter filter);
    bool isOrdering() const { return ordering_; }
    // Walks the table's rows as shown for the next cell containing the
    // text; found or notFound follows.
    void find(const FindRequest& request);
    bool isFinding() const { return finding_.has_value(); }

    class Pause {
    public:
        explicit Pause(ViewOrder& owner);
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        ViewOrder& owner_;
    };
    bool isPaused() const { return pauses_ > 0; }

signals:
    // Around the change to a new order: the model keeps its rows' places.
    void orderAboutToChange();
    void orderReady();
    void found(int row, int column);
    void notFound();
    // The outermost Pause has ended.
    void resumed();

private:
    void stopWork();
    void stopFinding();
    void startOrdering();
    void startFinding();

    const RowStore& store_;
    OrderRequest request_;
    RowOrder order_;
    bool ordering_ = false;
    std::optional<FindRequest> finding_;
    quint64 generation_ = 0;
    quint64 findGeneration_ = 0;
    int pauses_ = 0;
    std::jthread orderWorker_;
    std::jthread findWorker_;
};
