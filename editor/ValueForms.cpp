/*
 * Checks and normalises a value typed or pasted into a cell against the column it goes into. The
 * column's form (binary, bit, date, time, date and time, or text) is chosen from the driver's SQL
 * type and the first word of the declared type name. TakeValue is the centre: a text-form column
 * with a numeric type goes through a hand-written number scanner and range checks, bits through a
 * short word list, binaries through a hex reader, and dates and times through an ISO-or-locale
 * parser with the type's year range. Each path returns either the value in the form sent to the
 * server or a refusal naming the column. TypedValue builds on TakeValue for single edits, and
 * CheckTypedValues for whole rows, throwing an AppError with the row number.
 */
#include "ValueForms.h"

#include "Counted.h"
#include "CellOrder.h"
#include "ColumnRules.h"
#include "HexText.h"
#include "Failure.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <cfloat>
#include <cmath>
#include <limits>

namespace {

// The type name is trimmed, lower-cased and cut at the first space or parenthesis: "DECIMAL(10,
// 2)" gives "decimal" and "int identity" gives "int".
QString bareType(const ColumnInfo& column)
{
    const QString type = column.typeName.trimmed().toLower();
    qsizetype cut = 0;
    while (cut < type.size() && type[cut] != QLatin1Char(' ') && type[cut] != QLatin1Char('('))
        ++cut;
    return type.left(cut);
}

// The earliest year each type holds; the server refuses an earlier one with
// an overflow message that names neither the column nor the value.
int firstYear(const ColumnInfo& column)
{
    // Every type not named here, date and datetime2 among them, starts at year 1.
    const QString type = bareType(column);
    if (type == QLatin1String("smalldatetime"))
        return 1900;
    if (type == QLatin1String("datetime"))
        return 1753;
    return 1;
}

int lastYear(const ColumnInfo& column)
{
    return bareType(column) == QLatin1String("smalldatetime") ? 2079 : 9999;
}

// "09:30", "09:30:15", "09:30:15.1234567": the time of day, checked.
bool isTimeOfDay(const QString& text)
{
    // Hours take one or two digits, minutes and seconds two, and a fraction up to seven; absent
    // seconds capture as empty, which toInt reads as 0, so "9:30" passes while "24:00" and "9:60"
    // fail.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.\\d{1,7})?)?$"));
    const QRegularExpressionMatch m = pattern.match(text);
    return m.hasMatch() && m.captured(1).toInt() < 24 && m.captured(2).toInt() < 60 && m.captured(3).toInt() < 60;
}

bool isOffset(const QString& text)
{
    // For Z both captures are empty and read as 0; "+05:30" passes, and "+15:00" fails the 14-hour
    // limit.
    static const QRegularExpression pattern(QStringLiteral("^(?:Z|[+-](\\d{2}):(\\d{2}))$"));
    const QRegularExpressionMatch m = pattern.match(text);
    return m.hasMatch() && m.captured(1).toInt() <= 14 && m.captured(2).toInt() < 60;
}

// A date in the locale's short form; a two-digit year is taken as the one
// nearest today's century (00-49 as 20xx).
std::optional<QDate> localeDate(const QString& text, const QLocale& locale)
{
    // With short form "dd/MM/yy", "03/04/49" first parses as 1949 and is moved to 2049, while
    // "03/04/50" stays 1950.
    QString format = locale.dateFormat(QLocale::ShortFormat);
    QDate date = locale.toDate(text, format);
    if (date.isValid() && !format.contains(QLatin1String("yyyy")) && date.year() < 1950)
        date = date.addYears(100);
    // A four-digit year typed where the short form has yy fails the first parse, so the text is
    // read again with yyyy in its place.
    if (!date.isValid() && !format.contains(QLatin1String("yyyy")))
        date = locale.toDate(text, format.replace(QLatin1String("yy"), QLatin1String("yyyy")));
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

// The date part as ISO: "2024-03-14" as it is, or the locale's form turned into it.
std::optional<QString> isoDate(const QString& text, const QLocale& locale)
{
    // An ISO-shaped date must also be a real day: "2024-02-30" matches the pattern but is refused
    // here rather than tried in the locale's form.
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QRegularExpressionMatch m = iso.match(text);
    if (m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).isValid()
            ? std::optional<QString>(text)
            : std::nullopt;
    if (const std::optional<QDate> date = localeDate(text, locale))
        return date->toString(Qt::ISODate);
    return std::nullopt;
}


// Whole gets an integer range check, Exact a digit count before the point, and Approximate a
// finiteness check (plus float range for real); None means the column is not numeric.
enum class NumberKind { None, Whole, Exact, Approximate };

NumberKind numberKindOf(const ColumnInfo& column)
{
    // A driver may describe a decimal column as a double (SQLite's): its
    // declared type still says it.
    const QString type = bareType(column);
    if (type == QLatin1String("decimal") || type == QLatin1String("numeric"))
        return NumberKind::Exact;
    // SQL_DECIMAL and SQL_NUMERIC also land here for drivers whose type name says neither.
    switch (column.sqlType) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        return NumberKind::Whole;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        return NumberKind::Exact;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return NumberKind::Approximate;
    default:
        return NumberKind::None;
    }
}

// Where the ASCII digits from `at` end.
qsizetype digitsFrom(QStringView text, qsizetype at)
{
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9')
        ++at;
    return at;
}

// "[+-]digits" for a whole number; for any number also a point with digits
// on one side at least, and an exponent. Scanned by hand: every cell of a
// number column of a file of any size passes here.
bool looksLikeNumber(QStringView text, bool whole)
{
    // For example "-1.5e3", ".5" and "5." pass, while ".", "1e" and, for a whole column, "1.5"
    // fail; spaces are not skipped, so the text must be trimmed first.
    qsizetype at = !text.isEmpty() && (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    const qsizetype intEnd = digitsFrom(text, at);
    bool digits = intEnd > at;
    at = intEnd;
    if (whole)
        return digits && at == text.size();
    if (at < text.size() && text[at] == u'.') {
        const qsizetype fracEnd = digitsFrom(text, at + 1);
        digits = digits || fracEnd > at + 1;
        at = fracEnd;
    }
    if (!digits)
        return false;
    if (at < text.size() && (text[at] == u'e' || text[at] == u'E')) {
        ++at;
        if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
            ++at;
        const qsizetype expEnd = digitsFrom(text, at);
        if (expEnd == at)
            return false;
        at = expEnd;
    }
    return at == text.size();
}

// A number as written in C ("1.5"), also when it came in the locale's
// form ("1,5" where the comma is the decimal separator); nullopt when it
// is neither.
std::optional<QString> cNumber(const QString& arriving, bool whole, const QLocale& locale)
{
    const QString text = arriving.trimmed();
    // The C form is tried first, so even where the comma is the decimal point, "1.5" is taken as
    // one and a half.
    if (looksLikeNumber(text, whole))
        return text;
    const QString point = locale.decimalPoint();
    if (point == QLatin1String("."))
        return std::nullopt;
    // Only the signs and the point are swapped for C's; group separators stay, so "1.234,5" (where
    // '.' groups and ',' is the point) becomes "1.234.5" and fails.
    QString c = text;
    c.replace(locale.negativeSign(), QStringLiteral("-"));
    c.replace(locale.positiveSign(), QStringLiteral("+"));
    c.replace(point, QStringLiteral("."));
    return looksLikeNumber(c, whole) ? std::optional<QString>(c) : std::nullopt;
}

struct WholeRange {
    qint64 low;
    qint64 high;
};

// tinyint is taken as 0 to 255; bigint and any unlisted type get the full 64-bit range.
WholeRange wholeRangeOf(const ColumnInfo& column)
{
    switch (column.sqlType) {
    case SQL_TINYINT:
        return {0, 255};
    case SQL_SMALLINT:
        return {-32768, 32767};
    case SQL_INTEGER:
        // SQLite's INTEGER holds 64 bits; SQL Server names its 32-bit type "int".
        if (bareType(column) != QLatin1String("integer"))
            return {std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
        break;
    default:
        break;
    }
    return {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
}

QString quotedArrival(const QString& text)
{
    // At most the first 40 characters are quoted, so a long paste keeps the message short.
    return QLatin1Char('"') + text.left(40) + QLatin1Char('"');
}

// A number for a number column: its C form, or why the column will not take it.
TakenValue takeNumber(const ColumnInfo& column, NumberKind kind, const QString& text, const QLocale& locale)
{
    // A refusal keeps the arriving text as the value, so the cell still shows what was typed
    // beside the reason.
    const std::optional<QString> c = cNumber(text, kind == NumberKind::Whole, locale);
    const auto refused = [&](const QString& what) {
        return TakenValue{CellValue(text),
                          QStringLiteral("%1 takes %2, not %3").arg(column.name, what, quotedArrival(text))};
    };
    if (!c)
        return refused(kind == NumberKind::Whole ? QStringLiteral("a whole number") : QStringLiteral("a number"));
    if (kind == NumberKind::Whole) {
        const WholeRange range = wholeRangeOf(column);
        bool ok = false;
        // A value beyond 64 bits fails toLongLong and is refused with the column's range, like one
        // merely outside it; "+007" is stored as "7".
        const qint64 number = c->toLongLong(&ok);
        if (!ok || number < range.low || number > range.high)
            return refused(QStringLiteral("a whole number from %1 to %2").arg(range.low).arg(range.high));
        return {CellValue(QString::number(number)), QString()};
    }
    bool ok = false;
    const double number = c->toDouble(&ok);
    // An exponent too large for a double, such as "1e999", is refused here.
    if (!ok || !std::isfinite(number))
        return refused(QStringLiteral("a number the column can hold"));
    // real is single precision, so anything beyond FLT_MAX is refused even though a double holds
    // it.
    if (kind == NumberKind::Approximate && column.sqlType == SQL_REAL && std::fabs(number) > FLT_MAX)
        return refused(QStringLiteral("a number from -3.4E+38 to 3.4E+38"));
    // decimal(p,s) holds p-s digits before the point.
    const int before = int(column.columnSize) - int(column.decimalDigits);
    // The double serves only as a cheap filter; numbers that reach 10^(p-s) are then judged by
    // their digits. For decimal(5,2), before is 3: "1000" reaches the count and is refused, while
    // "999.99999999999999999", which rounds to 1000 as a double, has three digits before the point
    // and passes.
    if (kind == NumberKind::Exact && column.columnSize > 0 && before >= 0
        && std::fabs(number) >= std::pow(10.0, before)) {
        // Counted in digits where there is no exponent: a double rounds 38 of them.
        const bool exponent = c->contains(QLatin1Char('e'), Qt::CaseInsensitive);
        // The sign and leading zeros are dropped and the count stops at the point, so "-0012.5"
        // counts two digits.
        QStringView whole = QStringView(*c).mid(c->startsWith(u'+') || c->startsWith(u'-') ? 1 : 0);
        whole = whole.left(whole.indexOf(u'.') < 0 ? whole.size() : whole.indexOf(u'.'));
        while (whole.startsWith(u'0'))
            whole = whole.mid(1);
        // A number that reached this check written with an exponent is refused rather than
        // counted.
        if (exponent || whole.size() > before)
            return refused(before == 0 ? QStringLiteral("a number below 1 either way")
                                       : QStringLiteral("a number of at most %1 before the point")
                                             .arg(Counted(before, QStringLiteral("digit"), QStringLiteral("digits"))));
    }
    // The accepted value is the C text, not the parsed double, so no digits are lost to rounding.
    return {CellValue(*c), QString()};
}

// The flag's words: 1, true and yes set it; 0, false and no clear it.
std::optional<QString> flagText(const QString& text)
{
    // Case and surrounding spaces are ignored, so " TRUE " gives "1".
    const QString word = text.trimmed().toLower();
    if (word == QLatin1String("1") || word == QLatin1String("true") || word == QLatin1String("yes"))
        return QStringLiteral("1");
    if (word == QLatin1String("0") || word == QLatin1String("false") || word == QLatin1String("no"))
        return QStringLiteral("0");
    return std::nullopt;
}

// An example of the form's values and where else they may be typed.
QString dateExample(ValueForm form)
{
    // A time has no locale form here, so only its ISO example is given.
    if (form == ValueForm::Time)
        return QStringLiteral("13:45:00");
    return (form == ValueForm::Date ? QStringLiteral("2024-03-14") : QStringLiteral("2024-03-14 13:45:00"))
        + QStringLiteral(", or in your short date form (%1)").arg(QLocale().dateFormat(QLocale::ShortFormat));
}

} // namespace

// Binary is tested before everything else and bit before the date names; any type not recognised
// is text, numbers included, which TakeValue tells apart separately.
ValueForm FormOf(const ColumnInfo& column)
{
    const QString type = bareType(column);
    if (IsBinary(column))
        return ValueForm::Binary;
    if (column.sqlType == SQL_BIT || type == QLatin1String("bit"))
        return ValueForm::Bit;
    if (type == QLatin1String("date"))
        return ValueForm::Date;
    if (type == QLatin1String("time"))
        return ValueForm::Time;
    if (type == QLatin1String("datetime") || type == QLatin1String("datetime2") || type == QLatin1String("smalldatetime")
        || type == QLatin1String("datetimeoffset"))
        return ValueForm::DateTime;
    return ValueForm::Text;
}

bool HasDatePart(ValueForm form)
{
    return form == ValueForm::Date || form == ValueForm::DateTime;
}

// NULL has no flag; a known word decides first, then any number NumberOf reads, where non-zero
// means set.
std::optional<bool> FlagOf(const CellValue& value)
{
    if (value.isNull())
        return std::nullopt;
    if (const std::optional<QString> flag = flagText(value.text()))
        return *flag == QLatin1String("1");
    const QByteArray utf8 = value.text().toUtf8();
    const std::optional<double> number = NumberOf(utf8);
    return number ? *number != 0 : value.text().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// A time form takes only a time of day, returned as typed; any part that fails gives nullopt.
std::optional<QString> IsoDateTime(ValueForm form, const QString& typed, const QLocale& locale)
{
    const QString text = typed.trimmed();
    if (form == ValueForm::Time)
        return isTimeOfDay(text) ? std::optional<QString>(text) : std::nullopt;
    // The date, then a time of day after a space or "T", then an offset.
    static const QRegularExpression parts(QStringLiteral("^(\\S+?)(?:[ T](\\d[\\d:.]*))?(?: ?(Z|[+-]\\d{2}:\\d{2}))?$"));
    // In a "dd/MM/yyyy" locale, "14/03/2024 9:30 +01:00" splits into the date, "9:30" and
    // "+01:00", and becomes "2024-03-14 9:30 +01:00"; a "T" separator becomes a space.
    const QRegularExpressionMatch m = parts.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const std::optional<QString> date = isoDate(m.captured(1), locale);
    if (!date || (!m.captured(2).isEmpty() && !isTimeOfDay(m.captured(2)))
        || (!m.captured(3).isEmpty() && !isOffset(m.captured(3))))
        return std::nullopt;
    QString iso = *date;
    if (!m.captured(2).isEmpty())
        iso += QLatin1Char(' ') + m.captured(2);
    if (!m.captured(3).isEmpty())
        iso += QLatin1Char(' ') + m.captured(3);
    return iso;
}

TakenValue TakeValue(const ColumnInfo& column, const CellValue& arriving, const QLocale& locale)
{
    const ValueForm form = FormOf(column);
    // Only text-form columns are examined for a numeric type; a binary column counts as text for
    // the emptiness rule below.
    const NumberKind number = form == ValueForm::Text ? numberKindOf(column) : NumberKind::None;
    const bool text = form == ValueForm::Binary || (form == ValueForm::Text && number == NumberKind::None);
    // In a non-text column a blank or all-space entry means NULL, while in a text column an empty
    // string stays a value; the NULL is refused only where the column is not nullable.
    if (arriving.isNull() || (!text && arriving.text().trimmed().isEmpty()))
        return {CellValue::Null(),
                column.nullable ? QString() : QStringLiteral("%1 may not be empty (NULL)").arg(column.name)};
    const QString& value = arriving.text();
    if (number != NumberKind::None)
        return takeNumber(column, number, value, locale);
    switch (form) {
    case ValueForm::Text:
        return {arriving, QString()};
    case ValueForm::Binary:
        if (const std::optional<QByteArray> bytes = BytesOfHex(value))
            return {CellValue(HexText(*bytes)), QString()};
        return {arriving, QStringLiteral("%1 takes pairs of hexadecimal digits (0x1F A0 \u2026), not %2")
                              .arg(column.name, quotedArrival(value))};
    case ValueForm::Bit:
        if (const std::optional<QString> flag = flagText(value))
            return {CellValue(*flag), QString()};
        return {arriving, QStringLiteral("%1 takes 1 or 0 (true or false, yes or no), not %2")
                              .arg(column.name, quotedArrival(value))};
    case ValueForm::Date:
    case ValueForm::Time:
    case ValueForm::DateTime:
        break;
    }
    // A time has no year, so only a date's year, the first four characters of its ISO form, is
    // checked against the type: 1752-12-31 fails for datetime, and 2080-01-01 for smalldatetime.
    const std::optional<QString> iso = IsoDateTime(form, value, locale);
    const int year = iso && form != ValueForm::Time ? iso->left(4).toInt() : 0;
    if (iso && (form == ValueForm::Time || (year >= firstYear(column) && year <= lastYear(column))))
        return {CellValue(*iso), QString()};
    const QString what = form == ValueForm::Time ? QStringLiteral("a time of day")
        : form == ValueForm::Date                ? QStringLiteral("a date")
                                                 : QStringLiteral("a date and time");
    return {arriving, QStringLiteral("%1 takes %2 (%3), not %4")
                          .arg(column.name, what, dateExample(form), quotedArrival(value))};
}

CellValue TypedValue(const ColumnInfo& column, const QString& typed)
{
    // The refusal is dropped: an accepted value comes back converted (say "yes" as "1"), a refused
    // NULL stays NULL, and any other refused value comes back as typed.
    TakenValue taken = TakeValue(column, CellValue(typed));
    // An emptied cell is NULL even where the column takes none: the write says so.
    return taken.refusal.isEmpty() || taken.value.isNull() ? taken.value : CellValue(typed);
}

void LeaveEmptiedCellsToDefaults(const std::vector<ColumnInfo>& columns, const std::vector<CellValue>& values,
                                 std::vector<bool>& given)
{
    // A NULL in a given column that TakesItsDefaultWhenEmpty is marked not given, so the column is
    // left out of what the new row supplies.
    for (size_t c = 0; c < columns.size() && c < values.size() && c < given.size(); ++c)
        if (given[c] && values[c].isNull() && TakesItsDefaultWhenEmpty(columns[c]))
            given[c] = false;
}

void CheckTypedValues(const std::vector<ColumnInfo>& columns, const std::vector<CellValue>& original,
                      const std::vector<CellValue>& values, int line, const std::vector<bool>* newRowGiven)
{
    for (size_t c = 0; c < columns.size() && c < values.size(); ++c) {
        // For a new row only the given columns are checked; for an edited row only columns that
        // differ from the original, or lie past its end, so an untouched stored value never blocks
        // the write.
        const bool checked = newRowGiven ? c < newRowGiven->size() && (*newRowGiven)[c]
                                         : c >= original.size() || values[c] != original[c];
        if (!checked)
            continue;
        const TakenValue taken = TakeValue(columns[c], values[c]);
        if (taken.refusal.isEmpty())
            continue;
        const ValueForm form = FormOf(columns[c]);
        // For NULLs, text and bits the refusal itself is the message; binaries and dates get a
        // message saying how to type them. line counts from zero and is shown counting from one.
        if (values[c].isNull() || form == ValueForm::Text || form == ValueForm::Bit)
            throw AppError(QStringLiteral("Row %1: %2.").arg(QLocale().toString(line + 1), taken.refusal));
        if (form == ValueForm::Binary)
            throw AppError(QStringLiteral("Row %1, column \"%2\": \"%3\" is not binary. Type it as pairs of "
                                          "hexadecimal digits (0x1F A0 \u2026), spaces allowed.")
                               .arg(QLocale().toString(line + 1), columns[c].name, values[c].text().left(40)));
        const QString how = QStringLiteral("Type it as ") + dateExample(form);
        throw AppError(QStringLiteral("Row %1, column \"%2\": \"%3\" is not a %4 the column holds. %5.")
                           .arg(QLocale().toString(line + 1), columns[c].name, values[c].text(),
                                form == ValueForm::Time ? QStringLiteral("time") : QStringLiteral("date"), how));
    }
}
