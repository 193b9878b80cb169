#include "WorkbookWriter.h"
#include "ExportProgress.h"
#include "Failure.h"
#include "GridAccess.h"
#include "PlainNumber.h"
#include "WorkbookCheck.h"
#include "WorkbookText.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <cerrno>
#include <xlsxwriter.h>

namespace {

// The program speaks English: "32,767".
QLocale english()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

// What a refusal of libxlsxwriter means, in the user's words. When it gives
// up on a file, errno still says why (systemError; 0 when not known).
QString refusalReason(lxw_error error, int systemError)
{
    const QString why = systemError ? QStringLiteral(": ") + qt_error_string(systemError) : QString();
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("there is not enough memory");
    case LXW_ERROR_CREATING_XLSX_FILE:
        return QStringLiteral("the file cannot be created") + why;
    case LXW_ERROR_CREATING_TMPFILE:
        return QStringLiteral("a scratch file cannot be created beside it") + why;
    case LXW_ERROR_READING_TMPFILE:
        return QStringLiteral("a scratch file beside it cannot be read back") + why;
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return QStringLiteral("the file cannot be written") + (systemError ? why : QStringLiteral(" (is the disk full?)"));
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        return QStringLiteral("the cell lies beyond a worksheet's last row or column");
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        return QStringLiteral("the text is longer than the %1 characters a spreadsheet cell holds")
            .arg(english().toString(kWorkbookMaxCellText));
    default:
        return QString::fromUtf8(lxw_strerror(error));
    }
}

// Owns the libxlsxwriter workbook; a workbook that is never closed by
// finish() is closed here and its file removed.
class Workbook {
public:
    Workbook(const QString& path) : path_(path)
    {
        // Constant-memory mode writes each row out as soon as the next one
        // starts, so a million rows cost no more memory than one. Its
        // scratch files go beside the workbook.
        tmpdir_ = QFile::encodeName(QFileInfo(path).absolutePath());
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = tmpdir_.data();
        options.use_zip64 = LXW_TRUE;
        book_ = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        if (!book_)
            throw AppError(QStringLiteral("Cannot create the workbook \"%1\".").arg(QDir::toNativeSeparators(path)));
    }
    ~Workbook()
    {
        if (book_) {
            workbook_close(book_);
            QFile::remove(path_);
        }
    }

    lxw_workbook* get() const { return book_; }

    void finish()
    {
        errno = 0;
        const lxw_error error = workbook_close(book_);
        const int systemError = errno;
        book_ = nullptr;
        if (error != LXW_NO_ERROR)
            fail(refusalReason(error, systemError));
        // A scratch file that could not be written whole (a full disk) does
        // not make workbook_close fail; the workbook read back shows it.
        const QString defect = WorkbookDefect(path_);
        if (!defect.isEmpty())
            fail(defect);
    }

private:
    [[noreturn]] void fail(const QString& reason)
    {
        QFile::remove(path_);
        throw AppError(
            QStringLiteral("Cannot write the workbook \"%1\": %2").arg(QDir::toNativeSeparators(path_), reason));
    }

    QString path_;
    QByteArray tmpdir_;
    lxw_workbook* book_ = nullptr;
};

// The table's name as far as a sheet name allows: at most 31 characters,
// none of []:*?/\, no apostrophe at either end; "Sheet1" when nothing is left.
QByteArray sheetNameFor(lxw_workbook* book, const QString& tableName)
{
    QString name = tableName;
    for (QChar& c : name)
        if (QStringView(u"[]:*?/\\").contains(c) || c.unicode() < 0x20)
            c = u'_';
    name = name.left(31);
    while (name.startsWith(u'\''))
        name.remove(0, 1);
    while (name.endsWith(u'\''))
        name.chop(1);
    const QByteArray utf8 = name.toUtf8();
    if (utf8.isEmpty() || workbook_validate_sheet_name(book, utf8.constData()) != LXW_NO_ERROR)
        return QByteArray();
    return utf8;
}

void check(lxw_error error, lxw_row_t row, lxw_col_t column)
{
    if (error != LXW_NO_ERROR)
        throw AppError(QStringLiteral("Cannot write the cell in row %1, column %2 of the workbook: %3.")
                           .arg(row + 1)
                           .arg(column + 1)
                           .arg(refusalReason(error, 0)));
}

// The cells cut to what a spreadsheet cell holds, for the user's note.
struct CutCells {
    qint64 count = 0;
    lxw_row_t firstRow = 0;
    lxw_col_t firstColumn = 0;

    void add(lxw_row_t row, lxw_col_t column)
    {
        if (count++ == 0)
            firstRow = row, firstColumn = column;
    }
    QString message() const
    {
        if (count == 0)
            return QString();
        const QString limit = english().toString(kWorkbookMaxCellText);
        if (count == 1)
            return QStringLiteral("A cell held more than %1 characters, the most a spreadsheet cell holds; it is cut "
                                  "short in the workbook (row %2, column %3).")
                .arg(limit).arg(firstRow + 1).arg(firstColumn + 1);
        return QStringLiteral("%1 cells held more than %2 characters, the most a spreadsheet cell holds; they are cut "
                              "short in the workbook (the first in row %3, column %4).")
            .arg(english().toString(count), limit).arg(firstRow + 1).arg(firstColumn + 1);
    }
};

void writeText(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const QString& text, lxw_format* format,
               CutCells& cuts)
{
    if (text.isEmpty())
        return; // an empty cell, as the grid shows it
    if (const auto number = PlainNumberValue(text); number && !format) {
        check(worksheet_write_number(sheet, row, column, *number, nullptr), row, column);
        return;
    }
    const WorkbookText cell = WorkbookTextFor(text);
    if (cell.cut)
        cuts.add(row, column);
    check(worksheet_write_string(sheet, row, column, cell.utf8.constData(), format), row, column);
}

} // namespace

QString WorkbookTooBigMessage(qint64 rows, int columns)
{
    const QLocale c = english();
    if (rows > kWorkbookMaxDataRows)
        return QStringLiteral("The table has %1 rows, but a worksheet holds at most %2 rows below its header.\r"
                              "Export the table as TXT or CSV instead.")
            .arg(c.toString(rows), c.toString(kWorkbookMaxDataRows));
    if (columns > kWorkbookMaxColumns)
        return QStringLiteral("The table has %1 columns, but a worksheet holds at most %2.\r"
                              "Export the table as TXT or CSV instead.")
            .arg(c.toString(columns), c.toString(kWorkbookMaxColumns));
    return QString();
}

QString SaveGridAsWorkbook(GridAccess& grid, const QString& path, const QString& tableName, ExportProgress* progress)
{
    const QString tooBig = WorkbookTooBigMessage(grid.rowCount(), grid.columnCount());
    if (!tooBig.isEmpty())
        throw AppError(tooBig);

    Workbook book(path);
    const QByteArray sheetName = sheetNameFor(book.get(), tableName);
    lxw_worksheet* sheet = workbook_add_worksheet(book.get(), sheetName.isEmpty() ? nullptr : sheetName.constData());
    lxw_format* header = workbook_add_format(book.get());
    format_set_bold(header);

    CutCells cuts;
    const int headerColumns = grid.columnCount();
    for (int column = 0; column < headerColumns; ++column)
        writeText(sheet, 0, lxw_col_t(column), grid.columnCaption(column), header, cuts);
    ForEachGridRow(grid, progress, [&](qint64 row) {
        const int columns = std::min(grid.columnCount(), kWorkbookMaxColumns);
        for (int column = 0; column < columns; ++column)
            writeText(sheet, lxw_row_t(row + 1), lxw_col_t(column), grid.columnText(column), nullptr, cuts);
    });
    book.finish();
    return cuts.message();
}
