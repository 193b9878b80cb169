#pragma once
// Cells as the clipboard carries them between grids and spreadsheets: rows
// on lines, cells separated by tabs; a cell holding a tab, a line break or a
// quote goes in double quotes, its quotes doubled, as spreadsheets write it.

#include "CellValue.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

// Rows as separated text: cells holding the separator, a quote or a line
// break quoted; lines joined by lineEnd, with none after the last (a last
// line of one empty cell is written "" so that it is not lost).
QString SeparatedText(const QList<QStringList>& rows, QChar separator, const QString& lineEnd);
QString TabSeparatedText(const QList<QStringList>& rows);
QString CommaSeparatedText(const QList<QStringList>& rows);

// The rows of pasted text. CR LF, LF and CR end lines; a final line break
// ends the last row, it does not add an empty one. A cell that begins with
// a quote runs to its closing quote ("" inside is a quote) and may hold
// tabs and line breaks; a quote anywhere else, or one never closed, is text.
QList<QStringList> ParseTabSeparated(const QString& text);
// The same rows as cells (of text, never NULL), as a paste writes them.
std::vector<std::vector<CellValue>> ParseTabSeparatedCells(const QString& text);

// How many rows and cells the text parses into, and its widest row's cells,
// found without making any: a paste checks them before the parse.
struct TabSeparatedShape {
    qsizetype rows = 0;
    qsizetype widest = 0;
    qsizetype cells = 0;
};
TabSeparatedShape ShapeOfTabSeparated(const QString& text);

// Cells as this program's own clipboard format carries them beside the
// plain text, which has no NULL: the same tab-separated rows, each cell's
// text after a "=", a NULL cell empty. Its paste prefers it, so a NULL copied
// is pasted as NULL and empty text as empty text.
inline constexpr const char* kCellsMimeType = "application/x-tabloom-cells";
QString MarkedCellsText(const std::vector<std::vector<CellValue>>& rows);
std::vector<std::vector<CellValue>> ParseMarkedCells(const QString& text);
