#pragma once
// The Changes window: every change written to the open table in this run,
// newest first, one line a step (its time, what it was, the row it touched
// and each column's old and new value); a step of many rows opens to show
// them, read as the list is scrolled. The listed changes, or those selected,
// can be saved or copied as a script of the server's dialect, or as the
// script that takes them back. Not modal: it follows the grid's table and
// grows as rows are written.

#include "ChangeLog.h"

#include <QAbstractItemModel>
#include <QWidget>
#include <functional>
#include <memory>

class Connection;
class GridModel;
class QLabel;
class QPushButton;
class QTreeView;

// The steps of one table's log, newest first; a step of many rows has its
// rows as children, fetched a piece at a time.
class ChangesModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { TimeColumn, WhatColumn, RowColumn, ColumnsColumn, ColumnCount };
    // The step a line stands for (0 for the line about dropped steps).
    enum Role { StepRole = Qt::UserRole + 1 };

    void setLog(ChangeLog* log);
    ChangeLog* log() const { return log_; }
    const LoggedStep* stepAt(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& = {}) const override { return ColumnCount; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    static constexpr int kPiece = 200;

private:
    void stepAdded();
    int stepLines() const;
    QVariant changeData(const LoggedStep& step, const Change& change, int column, int role) const;

    ChangeLog* log_ = nullptr;
    qint64 dropped_ = 0;
    // How many rows of each opened step are shown, by step number.
    mutable QHash<qint64, int> fetched_;
};

class ChangesWindow : public QWidget {
    Q_OBJECT
public:
    explicit ChangesWindow(QWidget* parent = nullptr);
    // Follows the grid's table (none: the list empties).
    void follow(GridModel* model);

    // The log of the table a grid shows, and its changes' record there.
    static ChangeLog& logOf(GridModel& model);
    static void record(ChangeLog& log, GridModel& model, const SharedStep& step, const QString& what, qint64 rows);

    // Takes back the selected steps on the server, all or none. before
    // lets go of the grid's row being edited (false: nothing is done);
    // after shows the table as it now is.
    void setGridHooks(std::function<bool()> before, std::function<void()> after)
    {
        beforeWrite_ = std::move(before);
        afterWrite_ = std::move(after);
    }
    void undoSelected();

    // The selected steps (none selected: all listed), oldest first, as a script.
    QString script(bool takeBack) const;
    void saveScript(bool takeBack);
    void copyScript();
    QTreeView* list() const { return list_; }

private:
    std::vector<const LoggedStep*> chosenSteps(bool allWhenNone = true) const;
    void showState();

    ChangesModel model_;
    GridModel* grid_ = nullptr;
    std::shared_ptr<Connection> connection_;
    TableName table_;
    QTreeView* list_;
    QLabel* note_;
    QPushButton* undo_;
    QPushButton* save_;
    QPushButton* saveTakeBack_;
    QPushButton* copy_;
    std::function<bool()> beforeWrite_;
    std::function<void()> afterWrite_;
};
