#pragma once
// The rows of a result held on the client, compactly: each row is one record
// in a large byte arena (the width of its offsets, the end offset of every
// cell, then the cells' UTF-8 text), so a million rows cost a million
// records, not eight million strings. Offsets take one byte in rows of
// under 128 bytes of text, two under 32 KiB, four in larger ones. NULL is kept apart from the
// empty text. A row is found through 4 bytes (its record's chunk and place
// in it), which bounds the arena at 1,024 chunks of 4 MiB.

#include "CellValue.h"
#include "Failure.h"

#include <QByteArrayView>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <memory>
#include <vector>

// The refusal of a row (0-based) with more text than a row may hold.
AppError RowTooLong(qsizetype row);

class RowStore {
public:
    // The most text one row may hold: a 4-byte cell offset keeps its top bit
    // for NULL. A row holding more is refused (RowTooLong), never wrapped.
    static constexpr size_t kMostRowBytes = 0x7FFFFFFF;

    explicit RowStore(int columns = 0) : columns_(columns) {}

    void reset(int columns);
    int columnCount() const { return columns_; }
    qsizetype rowCount() const { return qsizetype(rows_.size()); }

    // Each of these throws RowTooLong for a row of more than kMostRowBytes.
    void appendRow(const std::vector<CellValue>& cells);
    // Appends a row given as UTF-8 pieces (null pieces are NULL): the fetch path.
    void appendUtf8Row(const std::vector<const char*>& data, const std::vector<int>& lengths);
    void insertRow(qsizetype position, const std::vector<CellValue>& cells);
    void replaceRow(qsizetype row, const std::vector<CellValue>& cells);
    void removeRow(qsizetype row);

    bool isNull(qsizetype row, int column) const;
    QString text(qsizetype row, int column) const;
    CellValue value(qsizetype row, int column) const;
    std::vector<CellValue> row(qsizetype row) const;
    // A cell's text as stored (UTF-8), without making a QString of it: for
    // walks over every row that look at most cells only once. Empty for NULL.
    QByteArrayView utf8(qsizetype row, int column) const;

    // One row's record, looked up once, for walks that read several of its cells.
    class Cells {
    public:
        std::optional<QByteArrayView> cell(int column) const; // nullopt for NULL
        // The texts of columns first..last as one run of bytes: a row's cells
        // are stored one after the other.
        QByteArrayView run(int first, int last) const;

    private:
        friend class RowStore;
        Cells(const RowStore& store, const char* record, uint8_t width);
        const RowStore& store_;
        const char* record_;
        uint8_t width_;
        const char* text_;
    };
    Cells cells(qsizetype row) const;

private:
    // A record's chunk in the top bits, its offset in the chunk below.
    using Location = uint32_t;
    Location write(const std::vector<const char*>& data, const std::vector<int>& lengths, qsizetype row);
    // A record: each cell's end offset in `width` bytes (top bit: NULL),
    // then the cells' text. The width is its chunk's.
    struct Record {
        const char* bytes;
        uint8_t width;
        const char* text(int columns) const { return bytes + size_t(width) * size_t(columns); }
    };
    Record record(qsizetype row) const;
    char* reserve(size_t bytes, uint8_t width, Location& where);
    // The start and end of a cell's text in its record, and whether it is NULL.
    struct Span {
        uint32_t start;
        uint32_t end;
        bool null;
    };
    static Span span(const char* offsets, uint8_t width, int column);

    int columns_ = 0;
    std::deque<Location> rows_; // no doubling of a million-entry array
    // Records of one offset width share a chunk, so a record need not say
    // its width: one byte less per row.
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        size_t size;
        size_t used;
        uint8_t width;
    };
    std::vector<Chunk> chunks_;
    std::array<int, 3> openChunk_{-1, -1, -1}; // the chunk taking records of width 1, 2 and 4
};
