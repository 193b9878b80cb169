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

// A value arriving for a column, however it comes (typed, pasted, from
// Zoom or a file): what is written, and why the column cannot take it
// (empty: it can). An empty text in a column that is not text is NULL; a
// number is taken in the C form or with the locale's decimal separator,
// written in the C form, and must fit the column's type; a flag is 0 or 1,
// true or false, yes or no, written 0 or 1; a date or time is written as
// ISO (see IsoDateTime); bytes as "0x" and upper-case pairs. NULL is
// refused where the column takes none. A value refused stays as it came.
struct TakenValue {
    CellValue value;
    QString refusal; // "qty takes a whole number, not \"lots\""
};
TakenValue TakeValue(const ColumnInfo& column, const CellValue& arriving, const QLocale& locale = QLocale());

// What the user typed, as the column writes it (TakeValue's value).
CellValue TypedValue(const ColumnInfo& column, const QString& typed);

// Throws AppError naming the first changed cell of the row (grid line
// `line`, 0-based) that its column does not take (see TakeValue). The cells
// of a new row checked are those given (newRowGiven), not those changed.
void CheckTypedValues(const std::vector<ColumnInfo>& columns, const std::vector<CellValue>& original,
                      const std::vector<CellValue>& values, int line, const std::vector<bool>* newRowGiven = nullptr);

// A new row's cells emptied in columns that take their default then
// (TakesItsDefaultWhenEmpty) are no longer given: the INSERT leaves them out.
void LeaveEmptiedCellsToDefaults(const std::vector<ColumnInfo>& columns, const std::vector<CellValue>& values,
                                 std::vector<bool>& given);
