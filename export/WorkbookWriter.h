#pragma once
// The grid as an .xlsx workbook, written with libxlsxwriter: the captions in
// row 1, grid row r in sheet row r + 2, a cell text that is a plain number
// (PlainNumberValue) as a number and every other text as a string.

#include <QString>

class ExportProgress;
class GridAccess;

// The most data rows and columns a worksheet holds below its header row.
inline constexpr qint64 kWorkbookMaxDataRows = 1048575;
inline constexpr int kWorkbookMaxColumns = 16384;
// The most characters (UTF-16 units) a spreadsheet cell holds.
inline constexpr qsizetype kWorkbookMaxCellText = 32767;

// Writes a new workbook at path; the sheet is named after the table as far
// as a sheet name allows. Texts go in as WorkbookTextFor makes them. Returns
// a note for the user when cells were cut to what a cell holds, else empty.
// Throws AppError (with a message meant for the user when the grid does not
// fit a sheet) or ExportCancelled.
QString SaveGridAsWorkbook(GridAccess& grid, const QString& path, const QString& tableName,
                        ExportProgress* progress = nullptr);

// The user's message when the grid has more rows or columns than a sheet
// holds; empty when it fits.
QString WorkbookTooBigMessage(qint64 rows, int columns);
