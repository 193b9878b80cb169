/*
 * Works out which store rows the grid shows and in what order: ComputeOrder filters the store,
 * then sorts the survivors by one column, checking a stop token often and giving up with an empty
 * result once a stop is asked. Numbers and times sort on parsed keys; texts sort on collation keys
 * built and sorted in two halves on two threads, then merged. RowOrder holds the resulting
 * view-to-store list, or identity when neither filter nor sort is active, and patches it one row
 * at a time as rows are inserted, removed, edited or pinned, so that a single change needs no full
 * recompute.
 */
#include "RowOrder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <thread>

namespace {

// 16384 rows pass between checks of the stop token, keeping the check cheap but a stop prompt.
constexpr qsizetype kStopCheckEvery = 1 << 14;

std::optional<QByteArrayView> cellOf(const RowStore& rows, qsizetype row, int column)
{
    if (rows.isNull(row, column))
        return std::nullopt;
    return rows.utf8(row, column);
}

// A sort key per row: the class (NULL, a value of the column's kind, a text
// that is not) and the value; texts compare by their collation key.
struct NumberKey {
    int row;
    int rank; // 0 NULL, 1 number, 2 other text
    double number;
};

struct TimeSortKey {
    int row;
    int rank;
    TimeKey time;
};

template <class Key, class Less>
void sortKeys(std::vector<Key>& keys, bool descending, Less&& less)
{
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        // less returns <0, 0 or >0; swapping its arguments reverses the order, but equal keys
        // still fall back to ascending store row, so equal values keep the server's order in
        // either direction.
        const int c = descending ? less(b, a) : less(a, b);
        return c != 0 ? c < 0 : a.row < b.row;
    });
}

template <class Key, class MakeKey, class Compare>
bool sortBy(std::vector<int>& rows, const RowStore& store, int column, bool descending, const CellOrder& order,
            std::stop_token stop, MakeKey&& make, Compare&& compareValues)
{
    std::vector<Key> keys;
    keys.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i % kStopCheckEvery == 0 && stop.stop_requested())
            return false;
        keys.push_back(make(rows[i], cellOf(store, rows[i], column)));
    }
    // Ranks order NULL, then parsed values, then texts that did not parse; descending reverses the
    // ranks too, so NULL comes last going down. Unparsed texts are compared through the column's
    // order on their cells, since their keys carry no value.
    sortKeys(keys, descending, [&](const Key& a, const Key& b) -> int {
        if (a.rank != b.rank)
            return a.rank < b.rank ? -1 : 1;
        if (a.rank == 1)
            return compareValues(a, b);
        if (a.rank == 2)
            return order.compare(cellOf(store, a.row, column), cellOf(store, b.row, column));
        return 0;
    });
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = keys[i].row;
    // The rows may already be rewritten when a stop arrived during sorting; false tells the caller
    // to throw the result away.
    return !stop.stop_requested();
}

// A text's sort key lives in one of the arenas; the entry carries the eight
// key bytes after the start all keys share, so that most comparisons never
// leave the array of entries.
struct TextEntry {
    uint64_t head;
    const char* key;
    uint32_t length;
    int row;
};

uint64_t headOf(const char* key, size_t length, size_t from)
{
    uint64_t head = 0;
    for (size_t i = 0; i < 8; ++i)
        head = head << 8 | (from + i < length ? uint8_t(key[from + i]) : 0u);
    return head;
}

// <0, 0, >0 as the keys compare; the heads (taken after `shared` bytes) first.
int compareEntries(const TextEntry& a, const TextEntry& b, size_t shared)
{
    if (a.head != b.head)
        return a.head < b.head ? -1 : 1;
    // Equal heads mean bytes up to shared + 8 match, and every key shares its first `shared`
    // bytes, so the byte comparison resumes there; a shorter key that is a prefix of the other
    // sorts first.
    const size_t from = std::min<size_t>(shared + 8, std::min(a.length, b.length));
    const int c = std::memcmp(a.key + from, b.key + from, std::min(a.length, b.length) - from);
    return c != 0 ? c : a.length < b.length ? -1 : a.length > b.length ? 1 : 0;
}

// Keys of rows[begin, end) into one arena; the entries point into it once it
// stops growing.
bool makeKeys(const RowStore& store, int column, const std::vector<int>& rows, size_t begin, size_t end,
              const TextCollation& collation, std::stop_token stop, std::string& arena,
              std::vector<TextEntry>& entries, std::vector<size_t>& offsets)
{
    for (size_t i = begin; i < end; ++i) {
        if (i % kStopCheckEvery == 0 && stop.stop_requested())
            return false;
        // Only offsets are stored while appending, because the arena may reallocate as it grows;
        // the pointers are set after the loop, once it stops growing.
        offsets[i] = arena.size();
        collation.appendKey(store.utf8(rows[i], column), arena);
        entries[i].row = rows[i];
        entries[i].length = uint32_t(arena.size() - offsets[i]);
    }
    for (size_t i = begin; i < end; ++i)
        entries[i].key = arena.data() + offsets[i];
    return true;
}

// Rows with a NULL come first, in the server's order; the rest by key.
bool sortTexts(std::vector<int>& rows, const RowStore& store, int column, bool descending, const CellOrder& order,
               std::stop_token stop)
{
    std::vector<int> nulls;
    std::vector<int> values;
    values.reserve(rows.size());
    for (const int row : rows)
        (store.isNull(row, column) ? nulls : values).push_back(row);
    std::vector<TextEntry> entries(values.size());
    std::vector<size_t> offsets(values.size());
    std::array<std::string, 2> arenas;
    const size_t half = values.size() / 2;
    // The keys cost most: half of them are made on a second thread.
    {
        // Each thread gets its own collation copy and its own arena, and writes a disjoint index
        // range of entries and offsets, so the two halves share nothing mutable.
        const TextCollation second = order.texts();
        std::jthread helper([&] {
            makeKeys(store, column, values, half, values.size(), second, stop, arenas[1], entries, offsets);
        });
        // Leaving the block joins the helper (jthread joins on destruction), so every key exists
        // before use; a stop inside the helper is caught by the check that follows.
        if (!makeKeys(store, column, values, 0, half, order.texts(), stop, arenas[0], entries, offsets))
            return false;
    }
    if (stop.stop_requested())
        return false;
    // The common prefix of all keys, found by shrinking it against the first key; with keys "abcx"
    // and "abdy" it ends at 2.
    size_t shared = entries.empty() ? 0 : entries.front().length;
    for (const TextEntry& e : entries) {
        const size_t n = std::min<size_t>(shared, e.length);
        shared = size_t(std::mismatch(e.key, e.key + n, entries.front().key).first - e.key);
    }
    for (TextEntry& e : entries)
        e.head = headOf(e.key, e.length, shared);
    auto before = [shared, descending](const TextEntry& a, const TextEntry& b) {
        const int c = descending ? compareEntries(b, a, shared) : compareEntries(a, b, shared);
        return c != 0 ? c < 0 : a.row < b.row;
    };
    // Each half sorted on its own thread, then merged.
    {
        // Sorting each half on its own thread and merging gives the same order as one sort, since
        // before is a strict total order, ties being broken by row.
        std::jthread helper([&] { std::sort(entries.begin() + qsizetype(half), entries.end(), before); });
        std::sort(entries.begin(), entries.begin() + qsizetype(half), before);
    }
    std::inplace_merge(entries.begin(), entries.begin() + qsizetype(half), entries.end(), before);
    auto out = rows.begin();
    if (!descending)
        out = std::copy(nulls.begin(), nulls.end(), out);
    for (const TextEntry& e : entries)
        *out++ = e.row;
    // NULL comes first going up, last going down: never both.
    if (descending)
        std::copy(nulls.begin(), nulls.end(), out);
    return !stop.stop_requested();
}

// The column's kind picks the key: numbers and date-times parse once per row, and every other
// column goes through collation keys.
bool sortRows(std::vector<int>& rows, const RowStore& store, const OrderRequest& request, std::stop_token stop)
{
    const int column = request.sort.column;
    const bool descending = request.sort.direction == SortDirection::Descending;
    const CellOrder order(KindOf(request.columns[size_t(column)]));
    switch (order.kind()) {
    case ValueKind::Number:
        return sortBy<NumberKey>(
            rows, store, column, descending, order, stop,
            [](int row, std::optional<QByteArrayView> cell) {
                const auto n = cell ? NumberOf(*cell) : std::nullopt;
                return NumberKey{row, !cell ? 0 : n ? 1 : 2, n.value_or(0)};
            },
            [](const NumberKey& a, const NumberKey& b) { return a.number < b.number ? -1 : b.number < a.number ? 1 : 0; });
    case ValueKind::DateTime:
        return sortBy<TimeSortKey>(
            rows, store, column, descending, order, stop,
            [](int row, std::optional<QByteArrayView> cell) {
                const auto t = cell ? TimeOf(*cell) : std::nullopt;
                return TimeSortKey{row, !cell ? 0 : t ? 1 : 2, t.value_or(TimeKey{})};
            },
            [](const TimeSortKey& a, const TimeSortKey& b) { return a.time < b.time ? -1 : b.time < a.time ? 1 : 0; });
    case ValueKind::Text:
        break;
    }
    return sortTexts(rows, store, column, descending, order, stop);
}

// <0 when store row a comes before store row b in the requested order.
int compareRows(const RowStore& store, int a, int b, const OrderRequest& request, const CellOrder& order)
{
    const int column = request.sort.column;
    int c = order.compare(cellOf(store, a, column), cellOf(store, b, column));
    if (request.sort.direction == SortDirection::Descending)
        c = -c;
    // Ties fall back to ascending store row in both directions, matching sortKeys and sortTexts,
    // so placeFor finds the spot a full sort would give.
    return c != 0 ? c : (a < b ? -1 : a > b ? 1 : 0);
}

} // namespace

std::vector<int> ComputeOrder(const RowStore& store, const OrderRequest& request, std::stop_token stop)
{
    std::vector<int> rows;
    const qsizetype count = store.rowCount();
    if (request.filter.isActive()) {
        const std::vector<CellOrder> orders = RowFilter::OrdersFor(request.columns);
        for (qsizetype r = 0; r < count; ++r) {
            // Stopping while filtering returns an empty list, which the caller treats as no
            // result.
            if (r % kStopCheckEvery == 0 && stop.stop_requested())
                return {};
            if (request.filter.matches(store, r, orders))
                rows.push_back(int(r));
        }
    } else {
        // Without a filter every store row is shown, numbered 0 to count - 1, before any sort.
        rows.resize(size_t(count));
        for (qsizetype r = 0; r < count; ++r)
            rows[size_t(r)] = int(r);
    }
    if (request.sort.isActive() && !sortRows(rows, store, request, stop))
        return {};
    return rows;
}

int RowOrder::viewRow(int storeRow) const
{
    if (identity_)
        return storeRow;
    // A linear search: -1 means the filter hides the row.
    const auto at = std::find(order_.begin(), order_.end(), storeRow);
    return at == order_.end() ? -1 : int(at - order_.begin());
}

void RowOrder::setIdentity()
{
    identity_ = true;
    order_.clear();
    // shrink_to_fit frees the memory of a long list once the order becomes identity again.
    order_.shrink_to_fit();
}

void RowOrder::setOrder(std::vector<int> order)
{
    identity_ = false;
    order_ = std::move(order);
}

void RowOrder::storeRowRemoved(int storeRow)
{
    if (identity_)
        return;
    // The removed row leaves the list and higher store indices drop by one: order {4, 2, 7} with
    // row 2 removed becomes {3, 6}.
    order_.erase(std::remove(order_.begin(), order_.end(), storeRow), order_.end());
    for (int& row : order_)
        row -= row > storeRow ? 1 : 0;
}

void RowOrder::storeRowInserted(int storeRow)
{
    if (identity_)
        return;
    // Indices at or past the new row move up, but the new row is not added here; place decides
    // whether and where it shows.
    for (int& row : order_)
        row += row >= storeRow ? 1 : 0;
}

void RowOrder::place(int storeRow, const RowStore& store, const OrderRequest& request)
{
    if (identity_)
        return;
    // Four cases: the row stays shown and moves, leaves because the filter no longer matches,
    // enters because it now matches, or stays hidden (both -1).
    const int from = viewRow(storeRow);
    const int to = placeFor(storeRow, from, store, request);
    if (from >= 0 && to >= 0)
        move(from, to);
    else if (from >= 0)
        removeAt(from);
    else if (to >= 0)
        insertAt(to, storeRow);
}

int RowOrder::placeFor(int storeRow, int from, const RowStore& store, const OrderRequest& request) const
{
    const std::vector<CellOrder> orders = RowFilter::OrdersFor(request.columns);
    if (request.filter.isActive() && !request.filter.matches(store, storeRow, orders))
        return -1;
    // Without a sort the list stays in store order, so a plain index comparison places the row.
    auto before = [&](int a, int b) {
        if (!request.sort.isActive())
            return a < b;
        return compareRows(store, a, b, request, orders[size_t(request.sort.column)]) < 0;
    };
    // The rows before `from`, then those after it.
    const auto split = from >= 0 ? order_.begin() + from : order_.end();
    // Requires the list to be sorted by before, apart from storeRow's own entry, which each search
    // skips by stopping at or starting after `from`.
    const auto at = std::lower_bound(order_.begin(), split, storeRow, before);
    if (at != split || from < 0)
        return int(at - order_.begin());
    // The index found after `from` is one less once the row leaves its slot: in {a, b, X, c, d}
    // with from 2, a row belonging between c and d finds 4 and goes to 3.
    return int(std::lower_bound(split + 1, order_.end(), storeRow, before) - order_.begin()) - 1;
}

void RowOrder::move(int from, int to)
{
    const auto begin = order_.begin();
    // Rotating moves only the span between the two places: from 1 to 3 turns {a, X, b, c, d} into
    // {a, b, c, X, d}.
    if (from < to)
        std::rotate(begin + from, begin + from + 1, begin + to + 1);
    else if (to < from)
        std::rotate(begin + to, begin + from, begin + from + 1);
}

void RowOrder::insertAt(int viewRow, int storeRow)
{
    order_.insert(order_.begin() + viewRow, storeRow);
}

void RowOrder::removeAt(int viewRow)
{
    order_.erase(order_.begin() + viewRow);
}

void RowOrder::pin(int storeRow, int viewRow)
{
    if (identity_)
        return;
    // A pinned row stays at the view line given whatever the sort says, the line being clamped to
    // the list, so 10 in a list of five rows puts it last; any earlier entry for the row is
    // removed first so it appears once.
    order_.erase(std::remove(order_.begin(), order_.end(), storeRow), order_.end());
    order_.insert(order_.begin() + std::clamp<qsizetype>(viewRow, 0, qsizetype(order_.size())), storeRow);
}
