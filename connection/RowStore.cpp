/*
 * Keeps a table's rows as compact records of UTF-8 text in large chunks, each row reached by a
 * 32-bit location. A record is one end offset per column, each with a top bit for NULL, followed
 * by the cells' bytes back to back. The offset width (1, 2 or 4 bytes) is chosen per row from its
 * text size, and each chunk holds records of one width, kept in the chunk for record() to read.
 * write() lays a record out through reserve(); appendUtf8Row takes cells already in UTF-8, while
 * the CellValue methods go through encode() first. reset must set the column count before any row
 * is written.
 */
#include "RowStore.h"

#include <QStringEncoder>
#include <cstring>

namespace {
// A location keeps the chunk index in its top 10 bits and the record's offset in the low 22, so
// 1024 chunks of 4 MiB make the 4 GiB limit.
constexpr unsigned kOffsetBits = 22;
constexpr size_t kChunkSize = size_t(1) << kOffsetBits; // 4 MiB
constexpr size_t kMostChunks = size_t(1) << (32 - kOffsetBits);
constexpr uint32_t kOffsetMask = (uint32_t(1) << kOffsetBits) - 1;

// Maps an offset width of 1, 2 or 4 to its slot in openChunk_; any other width falls into slot 2.
int widthSlot(uint8_t width)
{
    return width == 1 ? 0 : width == 2 ? 1 : 2;
}
} // namespace

void RowStore::reset(int columns)
{
    columns_ = columns;
    rows_.clear();
    chunks_.clear();
    // -1 means no chunk is open for that width, so the next reserve of each width starts a new
    // chunk.
    openChunk_.fill(-1);
}

char* RowStore::reserve(size_t bytes, uint8_t width, Location& where)
{
    // A record starts within the first 4 MiB of its chunk; a bigger one has a chunk of its own.
    int& open = openChunk_[size_t(widthSlot(width))];
    // A new chunk is started when none is open for this width, when the open one has reached 4 MiB
    // (a further offset would not fit 22 bits), or when the record does not fit in what is left.
    if (open < 0 || chunks_[size_t(open)].used >= kChunkSize || chunks_[size_t(open)].size - chunks_[size_t(open)].used < bytes) {
        if (chunks_.size() == kMostChunks)
            throw AppError(QStringLiteral("The rows take more memory than one table may hold here (4 GiB)."));
        // A record over 4 MiB gets a chunk of exactly its size; that chunk is then full, so the
        // next record of its width opens another.
        const size_t size = std::max(kChunkSize, bytes);
        // Not filled with zeros first: every byte handed out is written at once.
        chunks_.push_back(Chunk{std::make_unique_for_overwrite<char[]>(size), size, 0, width});
        open = int(chunks_.size() - 1);
    }
    Chunk& chunk = chunks_[size_t(open)];
    const size_t offset = chunk.used;
    where = Location((uint32_t(open) << kOffsetBits) | uint32_t(offset));
    chunk.used += bytes;
    return chunk.bytes.get() + offset;
}

AppError RowTooLong(qsizetype row)
{
    return AppError(QStringLiteral("Row %1 holds more than 2 GiB of text, more than one row may hold here.").arg(row + 1));
}

// Example with three columns "ab", NULL, "cde": 5 bytes of text give width 1, offsets 2, 0x82, 5,
// then "abcde". A NULL cell adds no bytes and repeats the previous end.
RowStore::Location RowStore::write(const std::vector<const char*>& data, const std::vector<int>& lengths, qsizetype row)
{
    // Checked before a byte is copied: past the limit an offset would read as NULL.
    size_t textBytes = 0;
    for (int c = 0; c < columns_; ++c) {
        if (!data[size_t(c)])
            continue;
        if (lengths[size_t(c)] < 0)
            throw RowTooLong(row);
        textBytes += size_t(lengths[size_t(c)]);
    }
    if (textBytes > kMostRowBytes)
        throw RowTooLong(row);
    // The top bit of an offset marks NULL, so one byte holds rows of under
    // 128 bytes of text, two bytes rows under 32 KiB.
    const uint8_t width = textBytes < 0x80 ? 1 : textBytes < 0x8000 ? 2 : 4;
    Location where = 0;
    char* const offsets = reserve(size_t(width) * size_t(columns_) + textBytes, width, where);
    char* text = offsets + size_t(width) * size_t(columns_);
    uint32_t end = 0;
    // Each offset is where the cell's text ends, counted from the start of the text that follows
    // the offsets.
    for (int c = 0; c < columns_; ++c) {
        const bool null = !data[size_t(c)];
        if (!null) {
            std::memcpy(text + end, data[size_t(c)], size_t(lengths[size_t(c)]));
            end += uint32_t(lengths[size_t(c)]);
        }
        if (width == 1) {
            offsets[c] = char(uint8_t(end | (null ? 0x80u : 0u)));
        } else if (width == 2) {
            const uint16_t mark = uint16_t(end | (null ? 0x8000u : 0u));
            std::memcpy(offsets + 2 * size_t(c), &mark, 2);
        } else {
            const uint32_t mark = end | (null ? 0x80000000u : 0u);
            std::memcpy(offsets + 4 * size_t(c), &mark, 4);
        }
    }
    return where;
}

void RowStore::appendUtf8Row(const std::vector<const char*>& data, const std::vector<int>& lengths)
{
    rows_.push_back(write(data, lengths, rowCount()));
}

namespace {
// A row's cells as UTF-8 one after another in one buffer: a row costs one
// allocation, not one a cell.
struct Utf8Row {
    QByteArray bytes;
    std::vector<const char*> data; // null for NULL
    std::vector<int> lengths;
};

void encode(const std::vector<CellValue>& cells, int columns, qsizetype row, Utf8Row& out)
{
    // Three bytes per UTF-16 unit bound the UTF-8 of every cell, so the buffer is sized once and
    // never grows while writing.
    qsizetype room = 0;
    for (const CellValue& cell : cells)
        room += cell.text().size() * 3; // the most UTF-8 one UTF-16 unit takes
    out.bytes.resize(room + 1); // never null, so that an empty text is not NULL
    out.data.assign(size_t(columns), nullptr);
    out.lengths.assign(size_t(columns), 0);
    // Stateless: each cell is whole, nothing carries over to the next.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    char* at = out.bytes.data();
    // Cells past cells.size() stay NULL; cells past the column count are ignored.
    for (int c = 0; c < columns && size_t(c) < cells.size(); ++c) {
        if (cells[size_t(c)].isNull())
            continue;
        const QString& text = cells[size_t(c)].text();
        char* end = encoder.appendToBuffer(at, text);
        if (encoder.hasError()) {
            // A lone surrogate: written as toUtf8() writes it, as it always was.
            const QByteArray bytes = text.toUtf8();
            end = std::copy(bytes.begin(), bytes.end(), at);
            encoder.resetState();
        }
        // A single cell over the limit is refused here, before its length is taken as an int;
        // write checks the row's sum again.
        if (size_t(end - at) > RowStore::kMostRowBytes)
            throw RowTooLong(row);
        out.data[size_t(c)] = at;
        out.lengths[size_t(c)] = int(end - at);
        at = end;
    }
}
} // namespace

void RowStore::appendRow(const std::vector<CellValue>& cells)
{
    insertRow(rowCount(), cells);
}

void RowStore::insertRow(qsizetype position, const std::vector<CellValue>& cells)
{
    Utf8Row utf8;
    encode(cells, columns_, position, utf8);
    // The record is written at the end of the open chunk whatever the position; only its location
    // goes in at position, shifting the later rows' locations by one.
    rows_.insert(rows_.begin() + position, write(utf8.data, utf8.lengths, position));
}

void RowStore::replaceRow(qsizetype row, const std::vector<CellValue>& cells)
{
    Utf8Row utf8;
    encode(cells, columns_, row, utf8);
    // A fresh record is written; the old one's bytes stay in their chunk until reset.
    rows_[size_t(row)] = write(utf8.data, utf8.lengths, row);
}

void RowStore::removeRow(qsizetype row)
{
    // Only the location is removed; the record's bytes stay in their chunk.
    rows_.erase(rows_.begin() + row);
}

RowStore::Record RowStore::record(qsizetype row) const
{
    const Location where = rows_[size_t(row)];
    // The top bits pick the chunk, which also gives the offset width of every record in it.
    const Chunk& chunk = chunks_[where >> kOffsetBits];
    return Record{chunk.bytes.get() + (where & kOffsetMask), chunk.width};
}

RowStore::Span RowStore::span(const char* offsets, uint8_t width, int column)
{
    // A cell's text runs from the previous column's end to its own, and column 0 starts at 0; the
    // previous column's NULL bit is masked off and ignored.
    auto endOf = [&](int c, bool& null) -> uint32_t {
        if (width == 1) {
            const uint8_t mark = uint8_t(offsets[c]);
            null = mark & 0x80u;
            return mark & 0x7Fu;
        }
        if (width == 2) {
            uint16_t mark;
            std::memcpy(&mark, offsets + 2 * size_t(c), 2);
            null = mark & 0x8000u;
            return mark & 0x7FFFu;
        }
        uint32_t mark;
        std::memcpy(&mark, offsets + 4 * size_t(c), 4);
        null = mark & 0x80000000u;
        return mark & 0x7FFFFFFFu;
    };
    Span result{0, 0, false};
    bool ignored = false;
    if (column > 0)
        result.start = endOf(column - 1, ignored);
    result.end = endOf(column, result.null);
    return result;
}

bool RowStore::isNull(qsizetype row, int column) const
{
    const Record rec = record(row);
    return span(rec.bytes, rec.width, column).null;
}

QString RowStore::text(qsizetype row, int column) const
{
    const QByteArrayView bytes = utf8(row, column);
    return QString::fromUtf8(bytes.data(), bytes.size());
}

QByteArrayView RowStore::utf8(qsizetype row, int column) const
{
    const Record rec = record(row);
    const Span s = span(rec.bytes, rec.width, column);
    // A NULL cell gives an empty view here; value() checks isNull to tell it from an empty text.
    return QByteArrayView(rec.text(columns_) + s.start, qsizetype(s.end - s.start));
}

CellValue RowStore::value(qsizetype row, int column) const
{
    return isNull(row, column) ? CellValue::Null() : CellValue(text(row, column));
}

std::vector<CellValue> RowStore::row(qsizetype row) const
{
    // The record looked up once, not once a cell.
    const Cells record = cells(row);
    std::vector<CellValue> values;
    values.reserve(size_t(columns_));
    for (int c = 0; c < columns_; ++c) {
        const std::optional<QByteArrayView> cell = record.cell(c);
        values.push_back(cell ? CellValue(QString::fromUtf8(cell->data(), cell->size())) : CellValue::Null());
    }
    return values;
}

RowStore::Cells::Cells(const RowStore& store, const char* record, uint8_t width)
    : store_(store), record_(record), width_(width), text_(record + size_t(width) * size_t(store.columns_))
{
}

RowStore::Cells RowStore::cells(qsizetype row) const
{
    const Record rec = record(row);
    return Cells(*this, rec.bytes, rec.width);
}

std::optional<QByteArrayView> RowStore::Cells::cell(int column) const
{
    const Span s = span(record_, width_, column);
    if (s.null)
        return std::nullopt;
    return QByteArrayView(text_ + s.start, qsizetype(s.end - s.start));
}

QByteArrayView RowStore::Cells::run(int first, int last) const
{
    // The bytes of columns first to last together, as they lie one after another; NULL cells among
    // them add nothing.
    const uint32_t start = span(record_, width_, first).start;
    const uint32_t end = span(record_, width_, last).end;
    return QByteArrayView(text_ + start, qsizetype(end - start));
}
