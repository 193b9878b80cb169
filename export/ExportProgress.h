#pragma once
// Where a long export reports how far it has come. The window shows it (a
// progress dialog with Cancel); a cancel makes the next step throw
// ExportCancelled, which the export turns into "nothing written".

#include "GridAccess.h"

#include <QString>

struct ExportCancelled {};

class ExportProgress {
public:
    virtual ~ExportProgress();
    // The part of the bar (in thousandths) that the next steps fill, and its label.
    virtual void setPhase(const QString& label, int firstPermille, int lastPermille) = 0;
    // Reports `done` of `total` steps of the current phase; throws
    // ExportCancelled once the user has asked to stop.
    virtual void advance(qint64 done, qint64 total) = 0;
};

// Makes every row of the grid current in turn, from the first to the last,
// and calls visit(row) for each; the grid's current row ends on its last row.
template <class Visit>
void ForEachGridRow(GridAccess& grid, ExportProgress* progress, Visit&& visit)
{
    const qint64 rows = grid.rowCount();
    for (qint64 row = 0; row < rows; ++row) {
        grid.setCurrentRow(row);
        visit(row);
        if (progress)
            progress->advance(row + 1, rows);
    }
}
