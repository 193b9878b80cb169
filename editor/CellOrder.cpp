/*
 * Decides how cells of a column compare and finds a needle in cell text without regard to case.
 * KindOf picks the kind from the ODBC type or else the type name; CellOrder parses both cells with
 * NumberOf or TimeOf for that kind and compares the rest with the collation. FoldedNeedle searches
 * the raw UTF-8: byte by byte, with SSE2 where built with it, when needle and text are ASCII, and
 * through QString case folding otherwise.
 */
#include "CellOrder.h"

#include <bit>
#include <charconv>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

ValueKind KindOf(const ColumnInfo& column)
{
    switch (column.sqlType) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_DECIMAL:
    case SQL_NUMERIC:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
    case SQL_BIT:
        return ValueKind::Number;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATETIME:
        return ValueKind::DateTime;
    default:
        break;
    }
    // A type the switch does not know goes by its name: "smalldatetime" gives DateTime, a name
    // with "money" gives Number.
    const QString type = column.typeName.toLower();
    if (type.contains(QLatin1String("date")) || type.contains(QLatin1String("time")))
        return ValueKind::DateTime;
    if (type.contains(QLatin1String("money")))
        return ValueKind::Number;
    return ValueKind::Text;
}

std::optional<double> NumberOf(QByteArrayView utf8)
{
    const char* begin = utf8.data();
    const char* end = begin + utf8.size();
    while (begin < end && *begin == ' ')
        ++begin;
    while (end > begin && end[-1] == ' ')
        --end;
    // std::from_chars takes no '+', so it is skipped here. Example: " +1.5 " gives 1.5, while
    // "1.5x" or a bare "+" gives nullopt.
    if (begin < end && *begin == '+')
        ++begin;
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || begin == end)
        return std::nullopt;
    return value;
}

std::optional<TimeKey> TimeOf(QByteArrayView utf8)
{
    // Groups of digits split by anything else: "2013-11-07 10:00:00.123",
    // "2013-11-07", "10:00:00". A time alone counts from midnight.
    TimeKey key{};
    int group = 0;
    int digits = 0;
    int64_t value = 0;
    std::array<int64_t, 7> found{};
    std::array<int, 7> widths{};
    // The loop runs one past the end, reading '\0', so the last run of digits is stored like the
    // others.
    for (qsizetype i = 0; i <= utf8.size(); ++i) {
        const char c = i < utf8.size() ? utf8[i] : '\0';
        if (c >= '0' && c <= '9') {
            // Eighteen digits always fit in int64_t; a longer run, or an eighth group, is no time.
            if (digits == 18)
                return std::nullopt;
            value = value * 10 + (c - '0');
            ++digits;
            continue;
        }
        if (digits > 0) {
            if (group == 7)
                return std::nullopt;
            found[size_t(group)] = value;
            widths[size_t(group)] = digits;
            ++group;
        }
        digits = 0;
        value = 0;
    }
    if (group == 0)
        return std::nullopt;
    // So "10:00:00" fills key[3] to key[5] and leaves the date zero, while "2013-11-07" starts at
    // the year.
    const bool timeOnly = widths[0] <= 2 && utf8.contains(':');
    const int first = timeOnly ? 3 : 0;
    for (int g = 0; g < group && first + g < 7; ++g)
        key[size_t(first + g)] = found[size_t(g)];
    // The fraction of a second, as nanoseconds whatever its number of digits.
    if (first + group == 7) {
        int64_t nanos = found[size_t(group - 1)];
        // Example: ".123" has width 3 and becomes 123000000; a 12-digit fraction is divided by
        // 1000.
        for (int w = widths[size_t(group - 1)]; w < 9; ++w)
            nanos *= 10;
        for (int w = widths[size_t(group - 1)]; w > 9; --w)
            nanos /= 10;
        key[6] = nanos;
    }
    return key;
}

CellOrder::CellOrder(ValueKind kind) : kind_(kind) {}

int CellOrder::compareTexts(QByteArrayView a, QByteArrayView b) const
{
    return texts_.compare(a, b);
}

int CellOrder::compare(std::optional<QByteArrayView> a, std::optional<QByteArrayView> b) const
{
    if (!a || !b)
        return int(bool(a)) - int(bool(b));
    if (kind_ == ValueKind::Number) {
        const auto x = NumberOf(*a);
        const auto y = NumberOf(*b);
        if (x && y)
            return *x < *y ? -1 : *y < *x ? 1 : 0;
        if (x || y)
            return x ? -1 : 1; // what is not a number follows the numbers
    } else if (kind_ == ValueKind::DateTime) {
        const auto x = TimeOf(*a);
        const auto y = TimeOf(*b);
        if (x && y)
            return *x < *y ? -1 : *y < *x ? 1 : 0;
        if (x || y)
            return x ? -1 : 1;
    }
    // Cells that both fail to parse as the column's kind also end here, as text.
    return compareTexts(*a, *b);
}

int CellOrder::compare(const CellValue& a, const CellValue& b) const
{
    // The copies must outlive the call, since the views point into them.
    const QByteArray x = a.text().toUtf8();
    const QByteArray y = b.text().toUtf8();
    return compare(a.isNull() ? std::nullopt : std::optional<QByteArrayView>(x),
                   b.isNull() ? std::nullopt : std::optional<QByteArrayView>(y));
}

FoldedNeedle::FoldedNeedle(const QString& needle) : text(needle.toCaseFolded())
{
    bool ascii = true;
    for (const QChar c : needle)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        asciiLower = needle.toLatin1().toLower();
}

namespace {
char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

bool isAscii(QByteArrayView utf8)
{
    unsigned char any = 0;
    for (const char c : utf8)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}
} // namespace

bool FoldedNeedle::foundInAscii(QByteArrayView utf8) const
{
    // asciiLower must not be empty, as its first byte is read; foundIn and ruledOutIn check that
    // first.
    const qsizetype n = asciiLower.size();
    const char first = asciiLower[0];
    // Or-ing 0x20 lowers a letter (and changes a few other bytes, which the
    // full comparison then turns away): one test per byte for either case.
    const char caseBit = first >= 'a' && first <= 'z' ? 0x20 : 0;
    const char* data = utf8.data();
    const qsizetype starts = utf8.size() - n + 1;
    auto matchesAt = [&](qsizetype i) {
        qsizetype k = 1;
        while (k < n && lowerAscii(data[i + k]) == asciiLower[k])
            ++k;
        return k == n;
    };
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixteen starts at a time; a row's cells are read as one run, so runs
    // are long enough for this to count.
    const __m128i want = _mm_set1_epi8(first);
    const __m128i fold = _mm_set1_epi8(caseBit);
    // i + 16 <= starts keeps each 16-byte load inside the text. Example: 20 bytes and a 3-byte
    // needle give 18 starts, 0 to 15 here and 16 and 17 below.
    for (; i + 16 <= starts; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        unsigned hits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(bytes, fold), want)));
        // Each set bit is a start whose first byte matches; hits & (hits - 1) clears the lowest
        // and countr_zero gives its offset.
        for (; hits != 0; hits &= hits - 1)
            if (matchesAt(i + std::countr_zero(hits)))
                return true;
    }
#endif
    for (; i < starts; ++i)
        if (char(data[i] | caseBit) == first && matchesAt(i))
            return true;
    return false;
}

bool FoldedNeedle::foundIn(QByteArrayView utf8) const
{
    if (text.isEmpty())
        return true;
    // Some characters beyond ASCII fold to ASCII letters (the Kelvin sign to
    // k): only an ASCII text is safe to search byte by byte.
    if (asciiLower.isEmpty() || !isAscii(utf8))
        return QString::fromUtf8(utf8).toCaseFolded().contains(text);
    return foundInAscii(utf8);
}

bool FoldedNeedle::ruledOutIn(QByteArrayView utf8) const
{
    // An empty or non-ASCII needle, or non-ASCII bytes, give false: only the byte search can rule
    // a text out.
    return !text.isEmpty() && !asciiLower.isEmpty() && isAscii(utf8) && !foundInAscii(utf8);
}
