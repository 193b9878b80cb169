#include "ValueForms.h"

#include "CellOrder.h"
#include "ColumnRules.h"
#include "HexText.h"
#include "Failure.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

namespace {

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
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.\\d{1,7})?)?$"));
    const QRegularExpressionMatch m = pattern.match(text);
    return m.hasMatch() && m.captured(1).toInt() < 24 && m.captured(2).toInt() < 60 && m.captured(3).toInt() < 60;
}

bool isOffset(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^(?:Z|[+-](\\d{2}):(\\d{2}))$"));
    const QRegularExpressionMatch m = pattern.match(text);
    return m.hasMatch() && m.captured(1).toInt() <= 14 && m.captured(2).toInt() < 60;
}

// A date in the locale's short form; a two-digit year is taken as the one
// nearest today's century (00-49 as 20xx).
std::optional<QDate> localeDate(const QString& text, const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::ShortFormat);
    QDate date = locale.toDate(text, format);
    if (date.isValid() && !format.contains(QLatin1String("yyyy")) && date.year() < 1950)
        date = date.addYears(100);
    if (!date.isValid() && !format.contains(QLatin1String("yyyy")))
        date = locale.toDate(text, format.replace(QLatin1String("yy"), QLatin1String("yyyy")));
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

// The date part as ISO: "2024-03-14" as it is, or the locale's form turned into it.
std::optional<QString> isoDate(const QString& text, const QLocale& locale)
{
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

} // namespace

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

std::optional<bool> FlagOf(const CellValue& value)
{
    if (value.isNull())
        return std::nullopt;
    const QByteArray utf8 = value.text().toUtf8();
    const std::optional<double> number = NumberOf(utf8);
    return number ? *number != 0 : value.text().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

std::optional<QString> IsoDateTime(ValueForm form, const QString& typed, const QLocale& locale)
{
    const QString text = typed.trimmed();
    if (form == ValueForm::Time)
        return isTimeOfDay(text) ? std::optional<QString>(text) : std::nullopt;
    // The date, then a time of day after a space or "T", then an offset.
    static const QRegularExpression parts(QStringLiteral("^(\\S+?)(?:[ T](\\d[\\d:.]*))?(?: ?(Z|[+-]\\d{2}:\\d{2}))?$"));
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

QString TypedText(const ColumnInfo& column, const QString& typed)
{
    const ValueForm form = FormOf(column);
    if (form == ValueForm::Binary) {
        const std::optional<QByteArray> bytes = BytesOfHex(typed);
        return bytes ? HexText(*bytes) : typed;
    }
    if (!HasDatePart(form))
        return typed;
    return IsoDateTime(form, typed).value_or(typed);
}

void CheckTypedValues(const std::vector<ColumnInfo>& columns, const std::vector<CellValue>& original,
                      const std::vector<CellValue>& values, int line)
{
    for (size_t c = 0; c < columns.size() && c < values.size(); ++c) {
        const ValueForm form = FormOf(columns[c]);
        if (form == ValueForm::Text || form == ValueForm::Bit || values[c].isNull()
            || (c < original.size() && values[c] == original[c]))
            continue;
        if (form == ValueForm::Binary) {
            if (!BytesOfHex(values[c].text()))
                throw AppError(QStringLiteral("Row %1, column \"%2\": \"%3\" is not binary. Type it as pairs of "
                                              "hexadecimal digits (0x1F A0 …), spaces allowed.")
                                   .arg(QLocale().toString(line + 1), columns[c].name, values[c].text().left(40)));
            continue;
        }
        const std::optional<QString> iso = IsoDateTime(form, values[c].text());
        const int year = iso && form != ValueForm::Time ? iso->left(4).toInt() : 0;
        if (iso && (form == ValueForm::Time || (year >= firstYear(columns[c]) && year <= lastYear(columns[c]))))
            continue;
        const QString example = form == ValueForm::Time ? QStringLiteral("13:45:00")
            : form == ValueForm::Date                   ? QStringLiteral("2024-03-14")
                                                        : QStringLiteral("2024-03-14 13:45:00");
        const QString how = form == ValueForm::Time
            ? QStringLiteral("Type it as ") + example
            : QStringLiteral("Type it as %1, or in your short date form (%2)")
                  .arg(example, QLocale().dateFormat(QLocale::ShortFormat));
        throw AppError(QStringLiteral("Row %1, column \"%2\": \"%3\" is not a %4 the column holds. %5.")
                           .arg(QLocale().toString(line + 1), columns[c].name, values[c].text(),
                                form == ValueForm::Time ? QStringLiteral("time") : QStringLiteral("date"), how));
    }
}
