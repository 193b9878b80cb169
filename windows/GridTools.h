#pragma once
// The data-bound grid's commands over the whole table: sort by a click on a
// caption, the filter row, the find bar, reading the table again, and undo
// and redo of changes already written. Each is an action with its shortcut,
// offered by the context menus of cells and captions.

#include "SqlDialect.h"

#include <QObject>
#include <QPoint>
#include <memory>
#include <optional>

class Connection;
class DataGrid;
class FilterRow;
class FindBar;
class QAction;
class QHeaderView;
class QMenu;
class GridModel;
class ChangeLog;
class ChangesWindow;

class GridTools : public QObject {
    Q_OBJECT
public:
    GridTools(DataGrid& grid, FilterRow& filterRow, FindBar& findBar);
    // A new model: the sort, filter and find of the last one go.
    void bind(GridModel* model);
    // The commands for the cells' context menu.
    void addTo(QMenu& menu) const;

    void sortByCaption(int column);
    void toggleFilter();
    void openFind();
    void find(bool forward);
    void refresh();
    void undo();
    void redo();
    // The Changes window of the open table (made on first use).
    void showChanges();
    ChangesWindow* changesWindow() const { return changes_; }

private:
    QAction* action(const QString& text, const QKeySequence& key, void (GridTools::*slot)());
    void showCaptionMenu(const QPoint& position);
    void setSort(int column, int direction);
    void showSortIndicator();
    void afterUndo(const struct UndoReport& report);
    bool readTable(const TableName& table, const std::shared_ptr<Connection>& connection);
    void restorePlace(qint64 row, int column, qint64 scroll, int sideways, const std::optional<std::vector<QString>>& key);

    DataGrid& grid_;
    QHeaderView& header_;
    FilterRow& filterRow_;
    FindBar& findBar_;
    GridModel* model_ = nullptr;
    // A table whose reading failed: F5 tries it again.
    struct UnreadTable {
        TableName table;
        std::shared_ptr<Connection> connection;
    };
    std::optional<UnreadTable> unread_;
    QAction* undo_;
    QAction* redo_;
    QAction* filter_;
    QAction* find_;
    QAction* findNext_;
    QAction* findPrevious_;
    QAction* refresh_;
    QAction* changesAction_;
    ChangesWindow* changes_ = nullptr;
    ChangeLog* log_ = nullptr;
};
