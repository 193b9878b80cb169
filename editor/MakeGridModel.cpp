/*
 * Picks the windowed model when the Recordset is held as windows, and the whole-table model
 * otherwise.
 */
#include "MakeGridModel.h"

#include "Recordset.h"
#include "TableModel.h"
#include "WindowedTableModel.h"

GridModel* MakeGridModel(std::unique_ptr<Recordset> recordset, QObject* parent)
{
    if (recordset->isHeldAsWindows())
        return new WindowedTableModel(std::move(recordset), parent);
    return new TableModel(std::move(recordset), parent);
}
