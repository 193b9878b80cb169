/*
 * Checks a pasted block of cells against a GridModel and turns it into row writes. CheckBlock goes
 * first and converts each writable cell in place, so the block MakeBlockWrites later reads holds
 * converted values. MakeBlockWrites records the block line of each write in blockRows, which
 * WriteBlock uses to name a failed write by its block line.
 */
#include "BlockPaste.h"

#include "Counted.h"
#include "ColumnRules.h"
#include "GridModel.h"
#include "Recordset.h"
#include "ValueForms.h"

#include <QLocale>

namespace {

bool hasValue(const CellValue& cell)
{
    return !cell.isNull() && !cell.text().isEmpty();
}

} // namespace

void CheckBlockWidth(GridModel& model, int firstColumn, size_t widest)
{
    const int columns = model.columnCount();
    // Example: from column 3, a widest line of 4 cells against 6 columns gives 7 > 6, and the
    // message names 4 cells and 3 columns.
    if (firstColumn + qint64(widest) > columns) {
        const QString first = model.headerData(firstColumn, Qt::Horizontal).toString();
        throw AppError(QStringLiteral("The rows pasted have %1, but from the column %2 on the table has only %3. "
                                      "Nothing was written.")
                           .arg(Counted(qint64(widest), QStringLiteral("cell"), QStringLiteral("cells")), first,
                                Counted(columns - firstColumn, QStringLiteral("column"), QStringLiteral("columns"))));
    }
}

void CheckBlock(GridModel& model, CellBlock& block, int tableLines)
{
    if (model.isReadOnly())
        throw AppError(model.readOnlyReason());
    size_t widest = 0;
    for (const auto& line : block.rows)
        widest = std::max(widest, line.size());
    CheckBlockWidth(model, block.firstColumn, widest);
    // Asked once a column: the answer reads the column's type name.
    std::vector<bool> editable(widest);
    for (size_t k = 0; k < widest; ++k)
        editable[k] = model.isColumnEditable(block.firstColumn + int(k));
    for (size_t r = 0; r < block.rows.size(); ++r) {
        auto& line = block.rows[r];
        for (size_t k = 0; k < line.size(); ++k) {
            const int column = block.firstColumn + int(k);
            if (editable[k]) {
                const ColumnInfo& info = model.recordset().column(column);
                TakenValue taken = TakeValue(info, line[k]);
                // Only a new row, a line from tableLines on, may leave a cell empty for the
                // column's default, so its refusal is overlooked.
                const bool toDefault = block.firstRow + int(r) >= tableLines && taken.value.isNull()
                    && TakesItsDefaultWhenEmpty(info);
                if (!taken.refusal.isEmpty() && !toDefault)
                    throw BulkWriteError(qint64(r), column, taken.refusal + QLatin1Char('.'),
                                         QStringLiteral("Row %1, column %2: %3. Nothing was written.")
                                             .arg(QLocale().toString(model.firstLineRow() + block.firstRow
                                                                     + qint64(r) + 1),
                                                  model.headerData(column, Qt::Horizontal).toString(), taken.refusal),
                                         false);
                line[k] = std::move(taken.value);
            }
            // An empty cell of an unwritable column passes; the reason shown is the tooltip's text
            // after its first line.
            if (!editable[k] && hasValue(line[k]))
                throw AppError(QStringLiteral("The column %1 cannot be written: %2 Nothing was written.")
                                   .arg(model.headerData(column, Qt::Horizontal).toString(),
                                        model.headerData(column, Qt::Horizontal, Qt::ToolTipRole)
                                            .toString()
                                            .section(QLatin1Char('\n'), 1)));
        }
    }
}

BlockWrites MakeBlockWrites(GridModel& model, const CellBlock& block, int tableRows,
                            const std::function<Row(int line)>& rowAt)
{
    std::vector<bool> writable;
    for (int c = 0; c < model.columnCount(); ++c)
        writable.push_back(model.isColumnEditable(c));
    std::vector<bool> toDefault;
    for (const ColumnInfo& column : model.recordset().columns())
        toDefault.push_back(TakesItsDefaultWhenEmpty(column));
    const size_t columns = writable.size();
    BlockWrites out;
    out.writes.reserve(block.rows.size());
    out.blockRows.reserve(block.rows.size());
    for (size_t r = 0; r < block.rows.size(); ++r) {
        const int line = block.firstRow + int(r);
        RowWrite write;
        const bool isNew = line >= tableRows;
        if (!isNew)
            write.original = rowAt(line);
        // A new row starts all NULL; an existing one starts as it stands, so columns the block
        // does not reach keep their values.
        write.values = isNew ? Row(columns, CellValue::Null()) : write.original;
        write.given.assign(columns, false);
        // column stays within the model only for a block that passed CheckBlockWidth.
        for (size_t k = 0; k < block.rows[r].size(); ++k) {
            const size_t column = size_t(block.firstColumn) + k;
            // An empty cell over a column the server fills is no value for it.
            if (!writable[column])
                continue;
            write.values[column] = block.rows[r][k];
            // A new row's NULL in a column that takes its default is not given; the same NULL in
            // an existing row is.
            write.given[column] = !(isNew && write.values[column].isNull() && toDefault[column]);
        }
        if (!isNew) {
            // An unchanged line gets no write and no entry in blockRows.
            if (write.values == write.original)
                continue;
            out.changedLines.push_back(line);
        } else {
            ++out.newRows;
        }
        out.writes.push_back(std::move(write));
        out.blockRows.push_back(int(r));
    }
    return out;
}

std::vector<Row> WriteBlock(RowWriter& writer, const BlockWrites& writes, const BulkProgress& progress)
{
    try {
        return writer.writeMany(writes.writes, progress);
    } catch (const BulkWriteError& e) {
        const qint64 row =
            e.row() >= 0 && e.row() < qint64(writes.blockRows.size()) ? writes.blockRows[size_t(e.row())] : -1;
        throw BulkWriteError(row, e.column(), e.reason(), e.description(), e.byServer());
    }
}
