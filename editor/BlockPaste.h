#pragma once
// A block of cells written at once (a paste): rows of values from a line and
// a column of the grid on. Lines over the table's rows change those rows;
// lines past them become new rows. What both ways of holding a table share:
// the check made before anything is written, and the rows to write.

#include "RowWriter.h"

#include <functional>
#include <vector>

class GridModel;

struct CellBlock {
    int firstRow = 0;
    int firstColumn = 0;
    // A line may be shorter than others: the cells it lacks are not written.
    std::vector<std::vector<CellValue>> rows;
};

// The block's writes, and the line of the block (0-based) each one is.
struct BlockWrites {
    std::vector<RowWrite> writes;
    std::vector<int> blockRows;
    std::vector<int> changedLines; // the grid line of each change, in the order of writes
    int newRows = 0;
};

// Refuses, naming the column, a block wider than the columns from its
// first column on, or one that gives a value to a column the user cannot
// write (read-only, computed, identity). An empty cell there is left out.
// Each other cell becomes what its column takes, as if typed (TakeValue),
// or the block is refused naming its row and column.
// An empty cell of a new row (a line from tableLines on) in a column that
// takes its default then (TakesItsDefaultWhenEmpty) is not refused.
void CheckBlock(GridModel& model, CellBlock& block, int tableLines);
// The first of those checks, on the widest line alone.
void CheckBlockWidth(GridModel& model, int firstColumn, size_t widest);

// The rows to write: tableRows lines are rows of the table, rowAt reads one.
// Only the columns the user can write take values, and a new row leaves out
// its empty cells of columns that take their default then. A line that
// changes nothing is left out.
BlockWrites MakeBlockWrites(GridModel& model, const CellBlock& block, int tableRows,
                            const std::function<Row(int line)>& rowAt);

// Writes the block's rows in one transaction; a refusal names its row
// counted in lines of the block.
std::vector<Row> WriteBlock(RowWriter& writer, const BlockWrites& writes, const BulkProgress& progress);
