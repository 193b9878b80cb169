#pragma once
// The form a column's values are edited in: plain text, a flag (bit) shown
// as a check box, a date and time typed as text, or bytes typed as hex. Typed dates are taken
// in ISO 8601, as the grid shows them, or in the user's short date form,
// and checked before a row is written, so that a mistyped date is said in
// the user's words instead of as the server's conversion error.

#include "CellValue.h"
#include "Statement.h"

#include <QLocale>
#include <optional>
#include <vector>

enum class ValueForm { Text, Bit, Date, Time, DateTime, Binary };

ValueForm FormOf(const ColumnInfo& column);
bool HasDatePart(ValueForm form);

// A flag's state: nullopt for NULL; any number but 0 is set.
std::optional<bool> FlagOf(const CellValue& value);

// A typed date or time as ISO 8601 ("2024-03-14", "2024-03-14 09:30:00",
// "09:30", "... +01:00"), the date part also in the locale's short form;
// nullopt when it is no such date or time.
std::optional<QString> IsoDateTime(ValueForm form, const QString& typed, const QLocale& locale = QLocale());

// What the user typed, as the column's form writes it: a date in the
// locale's short form becomes ISO, hex its one form ("0x" and upper-case
// pairs); anything else stays as typed (the check below says what is wrong
// with it).
QString TypedText(const ColumnInfo& column, const QString& typed);

// Throws AppError naming the first changed cell of the row (grid line
// `line`, 0-based) whose date or time is not one, or whose bytes are not hex.
void CheckTypedValues(const std::vector<ColumnInfo>& columns, const std::vector<CellValue>& original,
                      const std::vector<CellValue>& values, int line);
