#include "ClipboardCommands.h"
#include "Counted.h"
#include "BulkProgressDialog.h"

#include "ColumnRules.h"
#include "Connection.h"
#include "GridClipboard.h"
#include "GridModel.h"
#include "Recordset.h"
#include "Services.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QProgressDialog>
#include <QTableView>
#include <climits>


ClipboardCommands::ClipboardCommands(QTableView& view, QWidget& messageParent)
    : QObject(&view), view_(view), messageParent_(messageParent)
{
}

ClipboardCommands::Range ClipboardCommands::selectedRange() const
{
    QModelIndexList cells = view_.selectionModel()->selectedIndexes();
    if (cells.isEmpty() && view_.currentIndex().isValid())
        cells << view_.currentIndex();
    const int lastTableRow = model_->visibleRowCount() + (model_->pendingRowIsNew() ? 1 : 0) - 1;
    Range range{INT_MAX, -1, INT_MAX, -1};
    for (const QModelIndex& i : cells) {
        if (i.row() > lastTableRow)
            continue;
        range.top = std::min(range.top, i.row());
        range.bottom = std::max(range.bottom, i.row());
        range.left = std::min(range.left, i.column());
        range.right = std::max(range.right, i.column());
    }
    return range;
}

void ClipboardCommands::copy(CopyForm form)
{
    if (!model_)
        return;
    const Range range = selectedRange();
    if (range.bottom < 0)
        return;
    // Rows of a big table not yet read are read now; a server gone or a
    // table gone meanwhile is said, and the clipboard keeps what it held.
    try {
        copyRange(range, form);
    } catch (const AppError& e) {
        MsgBox(&messageParent_, QStringLiteral("Nothing was copied: the rows could not be read.\r\r%1").arg(e.description()),
               MsgButtons::Ok, MsgIcon::Exclamation);
    }
}

void ClipboardCommands::copyRange(const Range& range, CopyForm form)
{
    if (form == CopyForm::InsertStatements) {
        QApplication::clipboard()->setText(insertStatements(range));
        return;
    }
    QList<QStringList> rows;
    std::vector<std::vector<CellValue>> cells; // the same, NULL kept
    if (form != CopyForm::Cells) {
        QStringList captions;
        for (int c = range.left; c <= range.right; ++c)
            captions << model_->headerData(c, Qt::Horizontal).toString();
        rows << captions;
        cells.emplace_back(captions.begin(), captions.end());
    }
    const bool oneCell = range.top == range.bottom && range.left == range.right;
    for (int r = range.top; r <= range.bottom; ++r) {
        QStringList row;
        std::vector<CellValue>& values = cells.emplace_back();
        for (int c = range.left; c <= range.right; ++c) {
            const CellValue value = oneCell || view_.selectionModel()->isSelected(model_->index(r, c))
                ? model_->value(r, c)
                : CellValue(QString());
            row << value.text();
            values.push_back(value);
        }
        rows << row;
    }
    if (form == CopyForm::Csv) {
        QApplication::clipboard()->setText(CommaSeparatedText(rows));
        return;
    }
    // Other programs read the plain text; this program's paste reads the
    // marked cells beside it, where a NULL differs from empty text.
    auto* data = new QMimeData;
    data->setText(TabSeparatedText(rows));
    data->setData(QLatin1String(kCellsMimeType), MarkedCellsText(cells).toUtf8());
    QApplication::clipboard()->setMimeData(data);
}

QString ClipboardCommands::insertStatements(const Range& range) const
{
    // The columns the server fills are left out: the statements add rows.
    const Recordset& recordset = model_->recordset();
    const SqlDialect& dialect = recordset.connection()->dialect();
    QStringList names;
    std::vector<int> columns;
    for (int c = range.left; c <= range.right; ++c) {
        if (!IsEditable(recordset.column(c)))
            continue;
        columns.push_back(c);
        names << dialect.quoteName(recordset.column(c).name);
    }
    if (columns.empty())
        return QString();
    const QString table = dialect.quoteTable(recordset.table());
    QStringList statements;
    for (int r = range.top; r <= range.bottom; ++r) {
        QStringList literals;
        for (int c : columns)
            literals << dialect.literal(model_->value(r, c), LiteralKindOf(recordset.column(c)));
        statements << dialect.insertStatement(table, names, literals);
    }
    return statements.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

namespace {

// The most cells one paste takes: each is held several times over (as text,
// as the value its column takes, in its row's write) before it is written,
// so more would only fill the memory. A file of any size is for Import Rows.
constexpr qsizetype kPasteCells = qsizetype(1) << 20;

qsizetype PasteCellLimit()
{
    // Lowered by the tests, to meet the limit with a small clipboard.
    bool ok = false;
    const qsizetype lowered = qEnvironmentVariable("TABLOOM_PASTE_CELL_LIMIT").toLongLong(&ok);
    return ok && lowered > 0 ? lowered : kPasteCells;
}

// One value over a selection of several cells fills every cell of it.
CellBlock blockFor(std::vector<std::vector<CellValue>> rows, int row, int column, const QModelIndexList& selected)
{
    CellBlock block{row, column, {}};
    const bool oneValue = rows.size() == 1 && rows.front().size() == 1;
    if (oneValue && selected.size() > 1) {
        int top = INT_MAX, bottom = -1, left = INT_MAX, right = -1;
        for (const QModelIndex& i : selected) {
            top = std::min(top, i.row());
            bottom = std::max(bottom, i.row());
            left = std::min(left, i.column());
            right = std::max(right, i.column());
        }
        block = CellBlock{top, left, {}};
        block.rows.assign(size_t(bottom - top + 1),
                          std::vector<CellValue>(size_t(right - left + 1), rows.front().front()));
        return block;
    }
    block.rows = std::move(rows);
    return block;
}

} // namespace

void ClipboardCommands::paste()
{
    if (!model_ || model_->isReadOnly() || !view_.currentIndex().isValid())
        return;
    // Cells of this program's own, NULL told from empty text, where a copy
    // of it put them; another program's plain text otherwise.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    const bool marked = data && data->hasFormat(QLatin1String(kCellsMimeType));
    const QString text =
        marked ? QString::fromUtf8(data->data(QLatin1String(kCellsMimeType))) : QApplication::clipboard()->text();
    const QModelIndex start = view_.currentIndex();
    // The block's size and width are known before any cell is made of it.
    const TabSeparatedShape shape = ShapeOfTabSeparated(text);
    try {
        if (shape.cells > PasteCellLimit())
            throw AppError(QStringLiteral("The clipboard holds %1 cells, more than the %2 one paste takes. Import "
                                          "Rows brings in more from a file. Nothing was written.")
                               .arg(QLocale().toString(qint64(shape.cells)), QLocale().toString(qint64(PasteCellLimit()))));
        CheckBlockWidth(*model_, start.column(), size_t(shape.widest));
    } catch (const AppError& e) {
        MsgBox(&messageParent_, e.description(), MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    std::vector<std::vector<CellValue>> rows = marked ? ParseMarkedCells(text) : ParseTabSeparatedCells(text);
    if (rows.empty())
        return;
    CellBlock block = blockFor(std::move(rows), std::min(start.row(), model_->visibleRowCount()), start.column(),
                               view_.selectionModel()->selectedIndexes());
    BulkProgressDialog shown(QStringLiteral("Paste"), QStringLiteral("Pasting %1...").arg(Counted(qint64(block.rows.size()), QStringLiteral("row"), QStringLiteral("rows"))),
                             int(block.rows.size()), &messageParent_);
    const BulkProgress progress = shown.progress([](QProgressDialog& dialog, qint64 done, qint64 total) {
        dialog.setMaximum(int(total));
        dialog.setValue(int(done));
    });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        model_->writeBlock(block, progress);
        QApplication::restoreOverrideCursor();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        shown.dialog().reset();
        // The row's number as its line shows it, wherever the lines start.
        reportFailure(std::current_exception(), model_->firstLineRow() + block.firstRow);
    }
}

void ClipboardCommands::reportFailure(const std::exception_ptr& failure, qint64 firstRow)
{
    const QChar cr = QLatin1Char('\r');
    QString message;
    try {
        std::rethrow_exception(failure);
    } catch (const BulkWriteCancelled&) {
        message = QStringLiteral("The paste was cancelled. Nothing was written.");
    } catch (const BulkWriteError& e) {
        const QString column = e.column() >= 0 ? QStringLiteral(", column ")
                + model_->headerData(e.column(), Qt::Horizontal).toString()
                                               : QString();
        const QString row = QLocale().toString(firstRow + e.row() + 1);
        message = (e.byServer() ? QStringLiteral("Nothing was pasted: the server refused row %1%2:")
                                : QStringLiteral("Nothing was pasted: Tabloom refused row %1%2 before sending it:"))
                      .arg(row, column)
            + cr + cr + e.reason();
    } catch (const AppError& e) {
        message = e.description();
    }
    MsgBox(&messageParent_, message, MsgButtons::Ok, MsgIcon::Exclamation);
}
