#pragma once
// The order in which the grid shows the rows of the table: a list of row
// numbers of the RowStore, sorted by one column and narrowed by the filter.
// With neither, the list is left out and the rows show as the server sent
// them. Working out a new order reads the store only, so it can run on a
// worker thread while the store does not change (ViewOrder sees to that).

#include "RowFilter.h"
#include "RowStore.h"

#include <stop_token>
#include <vector>

enum class SortDirection { None, Ascending, Descending };

struct SortSpec {
    int column = -1;
    SortDirection direction = SortDirection::None;
    bool isActive() const { return column >= 0 && direction != SortDirection::None; }
};

struct OrderRequest {
    SortSpec sort;
    RowFilter filter;
    std::vector<ColumnInfo> columns;
    bool isIdentity() const { return !sort.isActive() && !filter.isActive(); }
};

// The rows of the store that pass the filter, sorted (ties keep the
// server's order); empty when stopped.
std::vector<int> ComputeOrder(const RowStore& rows, const OrderRequest& request, std::stop_token stop);

class RowOrder {
public:
    bool isIdentity() const { return identity_; }
    // Rows shown, given how many rows the store holds.
    int size(int storeRows) const { return identity_ ? storeRows : int(order_.size()); }
    int storeRow(int viewRow) const { return identity_ ? viewRow : order_[size_t(viewRow)]; }
    // The view row of a store row, or -1 when the filter hides it.
    int viewRow(int storeRow) const;

    void setIdentity();
    void setOrder(std::vector<int> order);

    // Keeps the order true to the store as rows come and go.
    void storeRowRemoved(int storeRow);
    void storeRowInserted(int storeRow);
    // Puts one store row where the request says it belongs (or leaves it out
    // when the filter hides it).
    void place(int storeRow, const RowStore& rows, const OrderRequest& request);
    // The view row a store row belongs at once taken out from viewRow (-1:
    // not shown), among the other rows as they stand; -1 when the filter
    // hides it. A binary search: the other rows are in order already.
    int placeFor(int storeRow, int viewRow, const RowStore& rows, const OrderRequest& request) const;
    void move(int fromViewRow, int toViewRow);
    void insertAt(int viewRow, int storeRow);
    void removeAt(int viewRow);
    // Puts one store row at a view row, whatever the request would say: the
    // row being edited keeps its place until the user leaves it.
    void pin(int storeRow, int viewRow);

private:
    bool identity_ = true;
    std::vector<int> order_;
};
