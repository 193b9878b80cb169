#pragma once
// A table printed to PDF with QPdfWriter, as a printer would print it: A4,
// the header row repeated at the top of every page, portrait unless the
// columns need the width of landscape, texts too long for their column cut
// short with an ellipsis, numbers aligned right, the page number at the foot.
// Each grid row is one printed row: TABs and line breaks in a cell print as
// spaces.

#include <QString>

class ExportProgress;
class GridAccess;
class QIODevice;

// Paints the grid's rows into device (open for writing); the grid's current
// row ends on its last row. Throws AppError when the PDF cannot be painted,
// ExportCancelled when the user cancels.
void WriteTablePdf(GridAccess& grid, QIODevice& device, const QString& title, ExportProgress* progress = nullptr);

// A cell's text as one printed line: TABs and line breaks become spaces, and
// a text longer than a column can show is cut at about a thousand characters
// (never inside a character) and ends in an ellipsis, so that a huge cell
// costs no more to measure and elide than a long one.
QString PdfCellText(const QString& text);
