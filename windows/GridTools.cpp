/*
 * Binds the grid's whole-table commands to actions on the grid widget and runs them against
 * whichever GridModel is bound. The constructor makes each action with its shortcut and hooks up
 * the caption header, the filter row and the find bar. bind must be called for each new model: it
 * clears the filter and find state, points the Changes log and window at the model, and connects
 * the model's written-step, found and not-found signals. Most commands return at once while no
 * model is bound. refresh saves the history, sort, filter and place, drops the old data source,
 * reads the table again and restores them; when ordering is still running, the place is restored
 * only after orderChanged.
 */
#include "GridTools.h"

#include "ChangesWindow.h"
#include "Connection.h"
#include "DataGrid.h"
#include "FilterRow.h"
#include "FindBar.h"
#include "Recordset.h"
#include "Services.h"
#include "GridModel.h"

#include <QAction>
#include <QHeaderView>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableView>

// Declared only in this file: the header names it through an elaborated type in afterUndo's
// signature, so the header needs no GridModel type.
struct UndoReport {
    GridModel::Outcome outcome;
};

// Parented to the grid, so it is destroyed with it; header_ is a reference to the view's
// horizontal header, so that header must outlive this object.
GridTools::GridTools(DataGrid& grid, FilterRow& filterRow, FindBar& findBar)
    : QObject(&grid), grid_(grid), header_(*grid.view()->horizontalHeader()), filterRow_(filterRow), findBar_(findBar)
{
    undo_ = action(QStringLiteral("Undo Written Change"), QKeySequence(Qt::CTRL | Qt::Key_Z), &GridTools::undo);
    redo_ = action(QStringLiteral("Redo Written Change"), QKeySequence(Qt::CTRL | Qt::Key_Y), &GridTools::redo);
    // Replaces the single key that action() set, so Redo answers both Ctrl+Y and Ctrl+Shift+Z.
    redo_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    find_ = action(QStringLiteral("Find..."), QKeySequence(Qt::CTRL | Qt::Key_F), &GridTools::openFind);
    // No slot is passed because find takes a direction; the lambda below supplies it.
    findNext_ = action(QStringLiteral("Find Next"), QKeySequence(Qt::Key_F3), nullptr);
    connect(findNext_, &QAction::triggered, this, [this] { find(true); });
    findPrevious_ = action(QStringLiteral("Find Previous"), QKeySequence(Qt::SHIFT | Qt::Key_F3), nullptr);
    connect(findPrevious_, &QAction::triggered, this, [this] { find(false); });
    filter_ = action(QStringLiteral("Filter Rows"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), &GridTools::toggleFilter);
    refresh_ = action(QStringLiteral("Refresh"), QKeySequence(Qt::Key_F5), &GridTools::refresh);
    changesAction_ = action(QStringLiteral("Changes\u2026"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H),
                            &GridTools::showChanges);

    // A click on a caption sorts; it does not select the column (that would
    // move the current cell to another row and write the row being edited).
    QTableView* view = grid_.view();
    // String-based disconnects are used here because they can name QTableView's own
    // header-to-selection connections by signature, including the private slot.
    QObject::disconnect(&header_, SIGNAL(sectionPressed(int)), view, SLOT(selectColumn(int)));
    QObject::disconnect(&header_, SIGNAL(sectionEntered(int)), view, SLOT(_q_selectColumn(int)));
    connect(&header_, &QHeaderView::sectionClicked, this, &GridTools::sortByCaption);
    header_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&header_, &QWidget::customContextMenuRequested, this, &GridTools::showCaptionMenu);
    // One text arrives per column; with no model bound, the texts are dropped.
    connect(&filterRow_, &FilterRow::filterChanged, this, [this](const std::vector<QString>& texts) {
        if (!model_)
            return;
        try {
            model_->setFilter(texts);
        } catch (const AppError&) {
            // The rows could not all be read; the grid has said why.
        }
    });
    connect(&filterRow_, &FilterRow::hideRequested, this, &GridTools::toggleFilter);
    connect(&findBar_, &FindBar::findNext, this, [this] { find(true); });
    connect(&findBar_, &FindBar::findPrevious, this, [this] { find(false); });
    // Focus goes back to the view, where the actions' WidgetWithChildrenShortcut context lets
    // their keys fire again.
    connect(&findBar_, &FindBar::closed, this, [this] {
        findBar_.hide();
        grid_.view()->setFocus();
    });
}

// The action is owned by the grid and added to it, so its shortcut fires only while focus is
// inside the grid; a null slot leaves the trigger for the caller to connect.
QAction* GridTools::action(const QString& text, const QKeySequence& key, void (GridTools::*slot)())
{
    auto* a = new QAction(text, &grid_);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    grid_.addAction(a);
    if (slot)
        connect(a, &QAction::triggered, this, slot);
    return a;
}

// Find Next and Find Previous are left out of the menu; their keys still work because the actions
// sit on the grid.
void GridTools::addTo(QMenu& menu) const
{
    menu.addSeparator();
    menu.addAction(undo_);
    menu.addAction(redo_);
    menu.addAction(changesAction_);
    menu.addSeparator();
    menu.addAction(find_);
    menu.addAction(filter_);
    menu.addAction(refresh_);
}

// unread_ is cleared only when a real model arrives, so bind(nullptr) keeps a failed read that
// refresh can retry.
void GridTools::bind(GridModel* model)
{
    if (model)
        unread_.reset();
    model_ = model;
    filterRow_.hideFilters();
    findBar_.hide();
    showSortIndicator();
    log_ = model_ ? &ChangesWindow::logOf(*model_) : nullptr;
    if (changes_)
        changes_->follow(model_);
    if (!model_)
        return;
    model_->watchSteps();
    // The lambda reads log_ and model_ when the step arrives, not when it was connected, and
    // records nothing if either is null.
    connect(model_, &GridModel::stepWritten, this, [this](const SharedStep& step, const QString& what, qint64 rows) {
        if (log_ && model_)
            ChangesWindow::record(*log_, *model_, step, what, rows);
    });
    // A hit clears any earlier not-found mark and brings the cell into view.
    connect(model_, &GridModel::found, this, [this](qint64 row, int column) {
        findBar_.showNotFound(false);
        grid_.showCell(row, column);
    });
    connect(model_, &GridModel::notFound, this, [this] { findBar_.showNotFound(true); });
}

void GridTools::showChanges()
{
    // Made once and kept: with WA_DeleteOnClose off, closing only hides it, so changes_ stays
    // valid for the next call. Its hooks let the grid write or drop the row being edited before a
    // change is applied, and read the table again afterwards.
    if (!changes_) {
        changes_ = new ChangesWindow(grid_.window());
        changes_->setAttribute(Qt::WA_DeleteOnClose, false);
        changes_->setGridHooks([this] { return grid_.letGoOfRow(); }, [this] { refresh(); });
        changes_->follow(model_);
    }
    changes_->show();
    changes_->raise();
    changes_->activateWindow();
}

// Sorting -----------------------------------------------------------------

void GridTools::sortByCaption(int column)
{
    if (!model_)
        return;
    // Clicks on one caption cycle Ascending, Descending, None; a click on another caption starts
    // at Ascending. Example: sorted ascending by column 2, a click on 2 gives Descending, the next
    // None, and a click on 3 gives Ascending on 3.
    const SortSpec now = model_->sort();
    SortDirection next = SortDirection::Ascending;
    if (now.column == column && now.direction == SortDirection::Ascending)
        next = SortDirection::Descending;
    else if (now.column == column && now.direction == SortDirection::Descending)
        next = SortDirection::None;
    setSort(column, int(next));
}

void GridTools::setSort(int column, int direction)
{
    if (!model_)
        return;
    // None is sent with column -1. On failure the message is shown and the indicator is still
    // re-read, so it shows the sort the model actually holds.
    const auto sortDirection = SortDirection(direction);
    try {
        model_->setSort(SortSpec{sortDirection == SortDirection::None ? -1 : column, sortDirection});
    } catch (const AppError& e) {
        MsgBox(grid_.window(), e.description(), MsgButtons::Ok, MsgIcon::Exclamation);
    }
    showSortIndicator();
}

void GridTools::showSortIndicator()
{
    // Reads the model's sort, not the requested one, so the header matches what is in force.
    const SortSpec sort = model_ ? model_->sort() : SortSpec{};
    header_.setSortIndicatorShown(sort.isActive());
    if (sort.isActive())
        header_.setSortIndicator(sort.column, sort.direction == SortDirection::Ascending ? Qt::AscendingOrder
                                                                                         : Qt::DescendingOrder);
}

void GridTools::showCaptionMenu(const QPoint& position)
{
    if (!model_)
        return;
    // logicalIndexAt gives -1 past the last caption; then only filter, find and refresh are
    // offered.
    const int column = header_.logicalIndexAt(position);
    QMenu menu(&grid_);
    if (column >= 0) {
        menu.addAction(QStringLiteral("Sort Ascending"), this, [this, column] { setSort(column, int(SortDirection::Ascending)); });
        menu.addAction(QStringLiteral("Sort Descending"), this, [this, column] { setSort(column, int(SortDirection::Descending)); });
        menu.addAction(QStringLiteral("Server Order"), this, [this] { setSort(-1, int(SortDirection::None)); });
        menu.addSeparator();
    }
    menu.addAction(filter_);
    menu.addAction(find_);
    menu.addAction(refresh_);
    menu.exec(header_.mapToGlobal(position));
}

// Filter and find ---------------------------------------------------------

void GridTools::toggleFilter()
{
    if (!model_)
        return;
    if (filterRow_.isFilterShown()) {
        filterRow_.hideFilters();
        grid_.view()->setFocus();
        return;
    }
    // Opens at the current cell's column, or at column 0 when there is no current cell (column()
    // is -1).
    filterRow_.showFilters(std::max(0, grid_.view()->currentIndex().column()));
}

void GridTools::openFind()
{
    if (model_)
        findBar_.open();
}

void GridTools::find(bool forward)
{
    if (!model_)
        return;
    // F3 with the bar hidden or empty opens the bar instead of searching.
    if (findBar_.isHidden() || findBar_.text().isEmpty()) {
        openFind();
        return;
    }
    try {
        // Every row is read first so the search covers the whole table; if reading fails, the
        // search ends.
        model_->finishLoading();
    } catch (const AppError&) {
        return; // the grid has said why the rows could not all be read
    }
    const QModelIndex current = grid_.view()->currentIndex();
    FindRequest request;
    request.text = findBar_.text();
    request.direction = forward ? FindDirection::Forward : FindDirection::Backward;
    // A current row at or past visibleRowCount is not one of the table's lines, so the search
    // starts as if nothing were current: row -1, and column -1 forward or columnCount backward,
    // just outside the first or last column in the search's direction.
    const bool onTableRow = current.isValid() && current.row() < model_->visibleRowCount();
    // Off the table's lines the search starts at the order's end, not the lines'.
    request.fromRow = onTableRow ? current.row() : -1;
    request.fromColumn = onTableRow ? current.column() : (forward ? -1 : model_->columnCount());
    // The answer comes back later through the found and notFound signals connected in bind.
    findBar_.showSearching();
    model_->find(request);
}

// Undo and redo -----------------------------------------------------------

void GridTools::undo()
{
    // A read-only grid neither undoes nor redoes.
    if (!model_ || model_->isReadOnly())
        return;
    // What has not been written yet is the last change: it goes first.
    if (model_->hasPendingRow()) {
        grid_.revertRow();
        return;
    }
    // The model reports whether the next undo would cross an import; then nothing is undone and
    // the user is told why.
    if (model_->undoStopsAtImport()) {
        MsgBox(grid_.window(),
               QStringLiteral("Rows imported from a file cannot be undone, nor can the changes made before the import."),
               MsgButtons::Ok, MsgIcon::Information);
        return;
    }
    afterUndo(UndoReport{model_->undo()});
}

void GridTools::redo()
{
    // Redo does nothing while a row is pending; Ctrl+Z first reverts that row.
    if (!model_ || model_->isReadOnly() || model_->hasPendingRow())
        return;
    afterUndo(UndoReport{model_->redo()});
}

void GridTools::afterUndo(const UndoReport& report)
{
    const GridModel::Outcome& outcome = report.outcome;
    // A failure only reports and leaves the current cell where it is.
    if (!outcome.failure.isEmpty()) {
        MsgBox(grid_.window(), outcome.failure, MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    // A lost identity is reported, and the cell still moves to the row.
    if (outcome.identityLost)
        MsgBox(grid_.window(),
               QStringLiteral("The deleted row is back, but as a new row: the server would not take its old identity value again."),
               MsgButtons::Ok, MsgIcon::Information);
    // A negative or out-of-range row means there is nothing to show; otherwise the current column
    // is kept, or column 0 if there is none.
    if (outcome.row >= 0 && outcome.row < model_->rowCount()) {
        const int column = std::max(0, grid_.view()->currentIndex().column());
        grid_.view()->setCurrentIndex(model_->index(outcome.row, column));
        grid_.view()->scrollTo(model_->index(outcome.row, column));
    }
}

// Reading the table again ---------------------------------------------------


// Reads the table again on its connection. A connection the server dropped
// (it restarted, the network went) is opened anew and the read tried once
// more, as a row's write is.
bool GridTools::readTable(const TableName& table, const std::shared_ptr<Connection>& connection)
{
    // The scope guard restores the cursor on every exit, including a rethrown error.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    try {
        // At most two tries: the first, on a broken connection, reconnects and loops; any other
        // error, or any error on the second try, goes to the outer catch.
        for (int attempt = 0;; ++attempt) {
            try {
                if (!connection->isOpen())
                    connection->reconnect();
                auto recordset = std::make_unique<Recordset>();
                recordset->openTable(table, connection);
                grid_.setDataSource(std::move(recordset));
                break;
            } catch (const DbError& e) {
                if (attempt > 0 || !IsConnectionBroken(e, *connection))
                    throw;
                connection->reconnect();
            }
        }
        // Reading every row here makes a failure to read land in the same catch as a failure to
        // open.
        if (model_)
            model_->finishLoading();
    } catch (const AppError& e) {
        // Nothing is shown now; F5 tries again.
        grid_.setDataSource(nullptr);
        // Kept so that F5 with no model bound tries this table on this connection again.
        unread_ = UnreadTable{table, connection};
        MsgBox(grid_.window(), e.description(), MsgButtons::Ok, MsgIcon::Exclamation);
        return false;
    }
    unread_.reset();
    return true;
}

void GridTools::refresh()
{
    if (!model_ && unread_) {
        // Copied because readTable resets unread_ on success.
        const UnreadTable unread = *unread_;
        readTable(unread.table, unread.connection);
        return;
    }
    // The refresh goes on only when the grid lets go of its current row.
    if (!model_ || !grid_.letGoOfRow())
        return;
    QTableView* view = grid_.view();
    // No current cell (its row left the lines as they moved): the top
    // line's row stands in, found again by its key as the count is read.
    const QModelIndex current = view->currentIndex().isValid() ? view->currentIndex()
                                                               : model_->index(std::max(view->rowAt(0), 0), 0);
    const qint64 row = model_->firstLineRow() + current.row();
    const int column = current.column();
    const qint64 scroll = grid_.topRow();
    const int sideways = view->horizontalScrollBar()->value();
    // The key finds the same row again after the read, even if rows moved.
    const auto key = model_->rowKey(current.row());
    const SortSpec sort = model_->sort();
    const std::vector<QString> filter = filterRow_.isFilterShown() ? filterRow_.texts() : std::vector<QString>();
    const bool filterShown = filterRow_.isFilterShown();
    const std::shared_ptr<Connection> connection = model_->recordset().connection();
    const TableName table = model_->recordset().table();
    // The history is taken out before the old model goes and adopted by the new one, so undo and
    // redo survive the refresh.
    ChangeHistory history = model_->takeHistory();
    // The old rows go first: their reading statement would hold the connection.
    grid_.setDataSource(nullptr);
    if (!readTable(table, connection) || !model_)
        return;
    model_->adoptHistory(std::move(history));
    if (filterShown) {
        filterRow_.showFilters(column);
        filterRow_.setTexts(filter);
        model_->setFilter(filter);
    }
    if (sort.isActive())
        model_->setSort(sort);
    showSortIndicator();
    auto restore = [this, row, column, scroll, sideways, key] { restorePlace(row, column, scroll, sideways, key); };
    // While the model is still ordering, the place is restored on the first orderChanged; the
    // shared handle lets the lambda disconnect itself so it runs once.
    if (model_->isOrdering()) {
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(model_, &GridModel::orderChanged, this, [once, restore] {
            QObject::disconnect(*once);
            restore();
        });
    } else {
        restore();
    }
}

void GridTools::restorePlace(qint64 row, int column, qint64 scroll, int sideways,
                             const std::optional<std::vector<QString>>& key)
{
    // An empty table has no place to restore.
    if (!model_ || model_->rowCount() == 0)
        return;
    QTableView* view = grid_.view();
    grid_.showRowAtTop(scroll);
    qint64 target = -1;
    try {
        // The key is tried first; if it cannot be read, or the row is not found, the saved
        // position is used instead.
        target = key ? model_->rowWithKey(*key) : -1;
    } catch (const AppError&) {
        // The key could not be read: the row is found by its place instead.
    }
    if (target < 0)
        target = std::clamp<qint64>(row, 0, model_->shownRowCount() + model_->rowCount() - model_->visibleRowCount() - 1);
    const qint64 firstLine = model_->firstLineRow();
    // lineOfRow may move the lines to reach the row; -1 means it cannot be shown, and the current
    // cell stays unset.
    const int line = grid_.lineOfRow(target);
    if (line < 0)
        return;
    view->setCurrentIndex(model_->index(line, std::clamp(column, 0, model_->columnCount() - 1)));
    // Lines moved to a row gone far away leave the old scroll behind.
    if (model_->firstLineRow() == firstLine)
        grid_.showRowAtTop(scroll);
    view->horizontalScrollBar()->setValue(sideways);
    // If the restored scroll leaves the current cell outside the viewport, the view scrolls to it.
    if (!view->visualRect(view->currentIndex()).intersects(view->viewport()->rect()))
        view->scrollTo(view->currentIndex());
}
