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
    if (form == CopyForm::InsertStatements) {
        QApplication::clipboard()->setText(insertStatements(range));
        return;
    }
    QList<QStringList> rows;
    if (form != CopyForm::Cells) {
        QStringList captions;
        for (int c = range.left; c <= range.right; ++c)
            captions << model_->headerData(c, Qt::Horizontal).toString();
        rows << captions;
    }
    const bool oneCell = range.top == range.bottom && range.left == range.right;
    for (int r = range.top; r <= range.bottom; ++r) {
        QStringList row;
        for (int c = range.left; c <= range.right; ++c)
            row << (oneCell || view_.selectionModel()->isSelected(model_->index(r, c)) ? model_->value(r, c).text()
                                                                                       : QString());
        rows << row;
    }
    QApplication::clipboard()->setText(form == CopyForm::Csv ? CommaSeparatedText(rows) : TabSeparatedText(rows));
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
    std::vector<std::vector<CellValue>> rows = ParseTabSeparatedCells(QApplication::clipboard()->text());
    if (rows.empty())
        return;
    const QModelIndex start = view_.currentIndex();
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
