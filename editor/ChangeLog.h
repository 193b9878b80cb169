#pragma once
// Every change written to a table in this run of the program, for the
// Changes window: what each step did, when, and to which rows, kept per
// table so that a table opened again shows its earlier changes. Within a
// budget the rows themselves are kept, so that a step can be written out as
// a script (or as the script that takes it back); past it the oldest steps
// go, and the log says how many went.

#include "ChangeHistory.h"
#include "SqlDialect.h"
#include "Statement.h"

#include <QDateTime>
#include <QObject>
#include <deque>
#include <memory>

// The columns of the table as a step found them, and which are its key.
struct TableShape {
    std::vector<ColumnInfo> columns;
    std::vector<int> key; // empty: rows are found by all their comparable values
};

struct LoggedStep {
    qint64 number = 0; // from 1, in the order written
    QDateTime time;
    QString what;      // "Edited", "Pasted 120 rows", "Undone: Deleted"
    qint64 rows = 0;   // rows it wrote
    SharedStep kept;   // none when not kept
    // Why the rows are not kept (a step past the budget); empty when they are.
    QString notKept;
    std::shared_ptr<const TableShape> shape;

    // In the order written; empty when not kept.
    const ChangeStep& changes() const
    {
        static const ChangeStep none;
        return kept ? *kept : none;
    }
};

class ChangeLog : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kRowBudget = 100000;
    static constexpr qint64 kByteBudget = 64 * 1024 * 1024;

    // The log of one table of one database, for the whole run.
    static ChangeLog& forTable(const QString& tableKey);

    // The step is kept as told of, shared, within the budget; an import
    // past it comes without its rows, counted by rows.
    void add(SharedStep step, const QString& what, qint64 rows, std::shared_ptr<const TableShape> shape);
    void add(ChangeStep step, const QString& what, qint64 rows, std::shared_ptr<const TableShape> shape)
    {
        add(std::make_shared<const ChangeStep>(std::move(step)), what, rows, std::move(shape));
    }
    // Oldest first.
    const std::deque<LoggedStep>& steps() const { return steps_; }
    const LoggedStep* step(qint64 number) const;
    // Steps that went to keep the log within its budget.
    qint64 droppedSteps() const { return dropped_; }
    void setBudget(qint64 rows, qint64 bytes);
    qint64 rowBudget() const { return budget_.rows; }
    // What a step may hold to be kept: an import keeps its rows within it.
    StepBudget budget() const { return budget_; }

signals:
    void stepAdded();
    // Steps went to keep within a new budget.
    void stepsDropped();

private:
    void keepWithinBudget();

    std::deque<LoggedStep> steps_;
    qint64 rowsHeld_ = 0;
    qint64 bytesHeld_ = 0;
    qint64 dropped_ = 0;
    qint64 next_ = 1;
    StepBudget budget_{kRowBudget, kByteBudget};
};

// A value as the list shows it: NULL, or its text cut to `most` characters
// with its line breaks shown as such.
QString ShortValue(const CellValue& value, int most = 40);
// The row a change touched: its key ("id = 42"), or for a table without
// one, its values, shortened.
QString RowLabel(const TableShape& shape, const Change& change);
// The columns an edit changed, "name: old → new" each; whole says whether
// the values are shown whole (for a tooltip).
QStringList ColumnChanges(const TableShape& shape, const Change& change, bool whole = false);

// Steps written out as a script of the server's dialect: one transaction,
// each statement finding its row by the values it expects and checked to
// change exactly one row, else the script stops and nothing is changed.
// Forward: the steps in the order written. Take back: their reverses,
// newest first. Throws AppError naming a step whose rows are not kept.
struct ScriptHeader {
    QString server;
    QString database;
    QString user;
};
QString ChangeScript(const SqlDialect& dialect, const TableName& table, const std::vector<const LoggedStep*>& steps,
                     bool takeBack, const ScriptHeader& header);
