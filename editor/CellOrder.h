#pragma once
// How the grid compares the cells of one column, for sorting and for the
// filter's comparisons: numbers as numbers, date-times by time, everything
// else as the user's locale orders text, without regard to case. NULL comes
// before every value.

#include "CellValue.h"
#include "Statement.h"
#include "TextCollation.h"

#include <QByteArrayView>
#include <array>
#include <cstdint>
#include <optional>

enum class ValueKind { Number, DateTime, Text };

ValueKind KindOf(const ColumnInfo& column);

// A date-time as the numbers it is written with (year, month, day, hours,
// minutes, seconds, nanoseconds): compared in that order they order by time.
using TimeKey = std::array<int64_t, 7>;

std::optional<double> NumberOf(QByteArrayView utf8);
std::optional<TimeKey> TimeOf(QByteArrayView utf8);

// Compares cells of one column. Not shared between threads: each worker
// makes its own (the collation keeps state).
class CellOrder {
public:
    explicit CellOrder(ValueKind kind);
    ValueKind kind() const { return kind_; }
    const TextCollation& texts() const { return texts_; }
    // <0, 0, >0 as a sorts before, with or after b. NULL is given as nullopt.
    int compare(std::optional<QByteArrayView> a, std::optional<QByteArrayView> b) const;
    int compare(const CellValue& a, const CellValue& b) const;

private:
    int compareTexts(QByteArrayView a, QByteArrayView b) const;
    ValueKind kind_;
    TextCollation texts_;
};

// Whether a text contains the needle, ignoring case: the text and needle
// case-folded as QString folds them. An ASCII needle in an ASCII text is
// looked for byte by byte, without making a QString of either.
struct FoldedNeedle {
    explicit FoldedNeedle(const QString& text);
    bool foundIn(QByteArrayView utf8) const;
    // True when no text within these bytes can hold the needle: lets a walk
    // pass over a row's run of cells in one look (see RowStore::Cells::run).
    bool ruledOutIn(QByteArrayView utf8) const;
    bool isEmpty() const { return text.isEmpty(); }
    QString text;
    QByteArray asciiLower; // set when the needle is plain ASCII: a byte search

private:
    bool foundInAscii(QByteArrayView utf8) const;
};
