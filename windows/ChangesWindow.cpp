/*
 * Lists one table's change log as a tree and acts on the steps in it. ChangesModel maps a
 * ChangeLog to rows: each top-level line is a step, newest first, followed by one closing line
 * when the log has dropped old steps. A step with several changes gets child rows, fetched kPiece
 * at a time. Child indexes carry their step's number as internal id and top-level lines carry 0,
 * so every lookup first checks which kind it has. ChangesWindow finds the log through logOf when
 * follow gets a grid, and turns the chosen steps into a saved script, clipboard text or an undo
 * through TakeBack.
 */
#include "ChangesWindow.h"

#include "Connection.h"
#include "ConnectionString.h"
#include "GridModel.h"
#include "Recordset.h"
#include "Services.h"
#include "TakeBack.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSaveFile>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Reads one text item of the driver's info; a null handle or a failed call gives an empty string.
QString infoText(SQLHDBC dbc, SQLUSMALLINT what)
{
    SQLWCHAR buffer[512] = {};
    SQLSMALLINT length = 0;
    if (!dbc || !SQL_SUCCEEDED(SQLGetInfoW(dbc, what, buffer, SQLSMALLINT(sizeof buffer), &length)))
        return {};
    // SQLGetInfoW reports the length in bytes, and the full length even when the text was cut to
    // fit. So the length is divided by the size of SQLWCHAR (40 bytes give 20 characters when it
    // is two bytes) and capped at 511, the buffer less its terminator.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer),
                              std::min<qsizetype>(length / qsizetype(sizeof(SQLWCHAR)), 511));
}

ScriptHeader headerOf(Connection& connection)
{
    ScriptHeader header{infoText(connection.handle(), SQL_SERVER_NAME),
                        infoText(connection.handle(), SQL_DATABASE_NAME), infoText(connection.handle(), SQL_USER_NAME)};
    // FreeTDS does not say who is logged in: the login's own name does.
    if (header.user.isEmpty() && connection.fields())
        header.user = connection.fields()->user;
    // Neither the driver nor the login gave a name, so the header still says something.
    if (header.user.isEmpty())
        header.user = QStringLiteral("(not known)");
    return header;
}

// Captures the recordset's columns and key as the log keeps them with a step. Key names are
// matched to columns without regard to case and stored as column positions in the key's order. A
// name matching no column adds nothing, and an unknown key leaves the key list empty.
std::shared_ptr<const TableShape> shapeOf(Recordset& recordset)
{
    auto shape = std::make_shared<TableShape>();
    shape->columns = recordset.columns();
    if (recordset.keyColumnsKnown()) {
        for (const QString& name : recordset.keyColumns())
            for (size_t c = 0; c < shape->columns.size(); ++c)
                if (shape->columns[c].name.compare(name, Qt::CaseInsensitive) == 0)
                    shape->key.push_back(int(c));
    }
    return shape;
}

} // namespace

// The model ----------------------------------------------------------------

void ChangesModel::setLog(ChangeLog* log)
{
    // Setting the log it already has sends no reset.
    if (log == log_)
        return;
    beginResetModel();
    // Removes every connection from the old log to this model, the stepsDropped lambda included,
    // since it was connected with this as its context.
    if (log_)
        disconnect(log_, nullptr, this, nullptr);
    log_ = log;
    // Remembering the drop count lets stepAdded tell whether adding a step pushed old ones out.
    dropped_ = log_ ? log_->droppedSteps() : 0;
    fetched_.clear();
    if (log_)
        connect(log_, &ChangeLog::stepAdded, this, &ChangesModel::stepAdded);
    if (log_)
        connect(log_, &ChangeLog::stepsDropped, this, [this] {
            beginResetModel();
            dropped_ = log_->droppedSteps();
            fetched_.clear();
            endResetModel();
        });
    endResetModel();
}

void ChangesModel::stepAdded()
{
    // If old steps were dropped while this one was added, rows left the bottom as one arrived on
    // top, and a reset covers both. Otherwise the new step is just row 0, because the newest step
    // is listed first.
    if (log_->droppedSteps() != dropped_) {
        beginResetModel();
        dropped_ = log_->droppedSteps();
        fetched_.clear();
        endResetModel();
        return;
    }
    beginInsertRows({}, 0, 0);
    endInsertRows();
}

int ChangesModel::stepLines() const
{
    return log_ ? int(log_->steps().size()) : 0;
}

// Top-level rows count back from the log's end, so row 0 is the newest step; a child index names
// its step by number through its internal id. The dropped-steps line and rows past the end give
// null.
const LoggedStep* ChangesModel::stepAt(const QModelIndex& index) const
{
    if (!log_ || !index.isValid())
        return nullptr;
    if (index.internalId() != 0)
        return log_->step(qint64(index.internalId()));
    if (index.row() >= stepLines())
        return nullptr;
    // With 5 steps, row 0 gives steps()[4] and row 4 gives steps()[0].
    return &log_->steps()[size_t(stepLines() - 1 - index.row())];
}

QModelIndex ChangesModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount)
        return {};
    // A row past rowCount, the dropped-steps line included, gives an invalid index.
    if (!parent.isValid())
        return row < rowCount() ? createIndex(row, column, quintptr(0)) : QModelIndex();
    const LoggedStep* step = stepAt(parent);
    // Only a step line can be a parent; a child index, whose id is not 0, has no children.
    if (!step || parent.internalId() != 0)
        return {};
    return createIndex(row, column, quintptr(step->number));
}

QModelIndex ChangesModel::parent(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() == 0 || !log_ || log_->steps().empty())
        return {};
    const qint64 number = qint64(index.internalId());
    // A child's parent row is how far its step's number lies below the newest step's: a newest
    // step of 42 and a step of 40 give row 2.
    const int row = int(log_->steps().back().number - number);
    return createIndex(row, 0, quintptr(0));
}

int ChangesModel::rowCount(const QModelIndex& parent) const
{
    if (!log_)
        return 0;
    if (!parent.isValid())
        return stepLines() + (dropped_ > 0 ? 1 : 0);
    if (parent.internalId() != 0 || parent.column() != 0)
        return 0;
    const LoggedStep* step = stepAt(parent);
    // A step with one change shows it on its own line and has no children. A step with more shows
    // only the rows fetched so far, which is 0 until fetchMore runs.
    return step && step->changes().size() > 1 ? fetched_.value(step->number, 0) : 0;
}

bool ChangesModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return true;
    if (parent.internalId() != 0 || parent.column() != 0)
        return false;
    const LoggedStep* step = stepAt(parent);
    // A step of several changes reports children before any are fetched, so the view shows it as
    // openable and asks canFetchMore when it is opened.
    return step && step->changes().size() > 1;
}

bool ChangesModel::canFetchMore(const QModelIndex& parent) const
{
    const LoggedStep* step = parent.isValid() && parent.internalId() == 0 ? stepAt(parent) : nullptr;
    // More can be fetched while the shown count is below the step's number of changes.
    return step && step->changes().size() > 1 && size_t(fetched_.value(step->number, 0)) < step->changes().size();
}

void ChangesModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    const LoggedStep* step = stepAt(parent);
    const int have = fetched_.value(step->number, 0);
    // Each call shows up to kPiece more rows: a step of 450 changes shows 200, then 400, then 450.
    const int more = int(std::min<size_t>(kPiece, step->changes().size() - size_t(have)));
    beginInsertRows(parent, have, have + more - 1);
    fetched_[step->number] = have + more;
    endInsertRows();
}

QVariant ChangesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TimeColumn: return QStringLiteral("Time");
    case WhatColumn: return QStringLiteral("Change");
    case RowColumn: return QStringLiteral("Row");
    case ColumnsColumn: return QStringLiteral("Columns");
    }
    return {};
}

// Gives the Row and Columns cells of one change, used both by a child line and by a step line with
// a single change. An edit lists each column's change, joined by "; " on the line and one per line
// in the tooltip, whose ColumnChanges call passes true.
QVariant ChangesModel::changeData(const LoggedStep& step, const Change& change, int column, int role) const
{
    const TableShape& shape = *step.shape;
    if (column == RowColumn && (role == Qt::DisplayRole || role == Qt::ToolTipRole))
        return RowLabel(shape, change);
    if (column == ColumnsColumn) {
        if (role == Qt::DisplayRole) {
            if (change.kind != ChangeKind::Edited)
                return change.kind == ChangeKind::Inserted ? QStringLiteral("added") : QStringLiteral("deleted");
            return ColumnChanges(shape, change).join(QStringLiteral("; "));
        }
        if (role == Qt::ToolTipRole && change.kind == ChangeKind::Edited)
            return ColumnChanges(shape, change, true).join(QLatin1Char('\n'));
    }
    return {};
}

QVariant ChangesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !log_)
        return {};
    // The line after the last step exists only when steps were dropped; it tells how many were
    // dropped and the log's row budget.
    if (index.internalId() == 0 && index.row() == stepLines()) {
        if (role == Qt::DisplayRole && index.column() == WhatColumn)
            return (dropped_ == 1 ? QStringLiteral("1 older step is")
                                  : QLocale().toString(dropped_) + QStringLiteral(" older steps are"))
                + QStringLiteral(" no longer listed: the list keeps at most %1 rows of changes.")
                      .arg(QLocale().toString(log_->rowBudget()));
        return role == StepRole ? QVariant(qint64(0)) : QVariant();
    }
    const LoggedStep* step = stepAt(index);
    if (!step)
        return {};
    if (role == StepRole)
        return step->number;
    // A child line shows one change, picked by its row from its step's changes; rows beyond them
    // give nothing.
    if (index.internalId() != 0) {
        if (size_t(index.row()) >= step->changes().size())
            return {};
        const Change& change = step->changes()[size_t(index.row())];
        if (index.column() == WhatColumn && role == Qt::DisplayRole)
            return change.kind == ChangeKind::Edited ? QStringLiteral("Edited")
                 : change.kind == ChangeKind::Inserted ? QStringLiteral("Added")
                                                       : QStringLiteral("Deleted");
        return changeData(*step, change, index.column(), role);
    }
    switch (index.column()) {
    case TimeColumn:
        if (role == Qt::DisplayRole)
            return step->time.time().toString(QStringLiteral("HH:mm:ss"));
        if (role == Qt::ToolTipRole)
            return QLocale().toString(step->time, QLocale::LongFormat);
        break;
    case WhatColumn:
        if (role == Qt::DisplayRole)
            return step->what;
        if (role == Qt::ToolTipRole && !step->notKept.isEmpty())
            return step->notKept;
        break;
    default:
        // A step of one change fills Row and Columns from that change. A step of several shows
        // only its row count, with "(not kept)" added when notKept has text.
        if (step->changes().size() == 1)
            return changeData(*step, step->changes().front(), index.column(), role);
        if (index.column() == RowColumn && role == Qt::DisplayRole)
            return step->notKept.isEmpty() ? QStringLiteral("%1 rows").arg(QLocale().toString(step->rows))
                                           : QStringLiteral("%1 rows (not kept)").arg(QLocale().toString(step->rows));
        break;
    }
    return {};
}

// The window ---------------------------------------------------------------

ChangesWindow::ChangesWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("changesWindow"));
    list_ = new QTreeView;
    list_->setModel(&model_);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setUniformRowHeights(true);
    list_->setAlternatingRowColors(true);
    list_->header()->setStretchLastSection(true);
    list_->setColumnWidth(ChangesModel::TimeColumn, 80);
    list_->setColumnWidth(ChangesModel::WhatColumn, 190);
    list_->setColumnWidth(ChangesModel::RowColumn, 140);
    note_ = new QLabel;
    note_->setWordWrap(true);
    undo_ = new QPushButton(QStringLiteral("Undo This Change"));
    undo_->setObjectName(QStringLiteral("undoChangeButton"));
    connect(undo_, &QPushButton::clicked, this, &ChangesWindow::undoSelected);
    save_ = new QPushButton(QStringLiteral("Save as Script\u2026"));
    saveTakeBack_ = new QPushButton(QStringLiteral("Save Take-Back Script\u2026"));
    copy_ = new QPushButton(QStringLiteral("Copy Script"));
    save_->setObjectName(QStringLiteral("saveScriptButton"));
    saveTakeBack_->setObjectName(QStringLiteral("saveTakeBackButton"));
    copy_->setObjectName(QStringLiteral("copyScriptButton"));
    auto* close = new QPushButton(QStringLiteral("Close"));
    connect(save_, &QPushButton::clicked, this, [this] { saveScript(false); });
    connect(saveTakeBack_, &QPushButton::clicked, this, [this] { saveScript(true); });
    connect(copy_, &QPushButton::clicked, this, &ChangesWindow::copyScript);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // The list's context menu offers what the buttons do.
    list_->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Each context-menu action clicks its button, so menu and button run the same code. A menu
    // action whose button is disabled does nothing, since click has no effect on a disabled
    // button.
    const std::pair<QPushButton*, QString> offered[] = {{undo_, undo_->text()},
                                                        {save_, save_->text()},
                                                        {saveTakeBack_, saveTakeBack_->text()},
                                                        {copy_, copy_->text()}};
    for (const auto& [button, text] : offered) {
        auto* action = new QAction(text, list_);
        connect(action, &QAction::triggered, button, &QPushButton::click);
        list_->addAction(action);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(undo_);
    buttons->addWidget(save_);
    buttons->addWidget(saveTakeBack_);
    buttons->addWidget(copy_);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(note_);
    layout->addLayout(buttons);
    resize(760, 420);
    // The buttons and the note follow the log's contents and the selection, so showState runs on
    // resets, new rows and selection changes.
    connect(&model_, &QAbstractItemModel::modelReset, this, &ChangesWindow::showState);
    connect(&model_, &QAbstractItemModel::rowsInserted, this, &ChangesWindow::showState);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ChangesWindow::showState);
    showState();
}

ChangeLog& ChangesWindow::logOf(GridModel& model)
{
    Recordset& recordset = model.recordset();
    const ScriptHeader where = headerOf(*recordset.connection());
    // The key joins server, database, schema and table name with the 0x1F character, so different
    // splits of the same text give different keys: "ab"+"c" differs from "a"+"bc".
    const QChar gap(0x1F);
    return ChangeLog::forTable(where.server + gap + where.database + gap + recordset.table().schema + gap
                               + recordset.table().name);
}

void ChangesWindow::record(ChangeLog& log, GridModel& model, const SharedStep& step, const QString& what, qint64 rows)
{
    // The shape is taken from the recordset now and kept with the step.
    log.add(step, what, rows, shapeOf(model.recordset()));
}

void ChangesWindow::follow(GridModel* model)
{
    grid_ = model;
    // Without a grid the connection and log are dropped while table_ stays as it was; script and
    // undoSelected then do nothing, because connection_ is null.
    if (!model) {
        model_.setLog(nullptr);
        connection_.reset();
        setWindowTitle(QStringLiteral("Changes"));
        return;
    }
    connection_ = model->recordset().connection();
    table_ = model->recordset().table();
    setWindowTitle(QStringLiteral("Changes \u2013 ") + table_.shown());
    model_.setLog(&logOf(*model));
    showState();
}

std::vector<const LoggedStep*> ChangesWindow::chosenSteps(bool allWhenNone) const
{
    std::vector<const LoggedStep*> steps;
    ChangeLog* log = model_.log();
    if (!log)
        return steps;
    QSet<qint64> chosen;
    // Selected lines become step numbers: a child line counts as its step and the dropped-steps
    // line counts as none. Steps are then taken in the log's order, oldest first, and allWhenNone
    // picks every step when nothing is selected.
    for (const QModelIndex& index : list_->selectionModel()->selectedRows())
        if (const LoggedStep* step = model_.stepAt(index))
            chosen.insert(step->number);
    for (const LoggedStep& step : log->steps())
        if ((chosen.isEmpty() && allWhenNone) || chosen.contains(step.number))
            steps.push_back(&step);
    return steps;
}

QString ChangesWindow::script(bool takeBack) const
{
    if (!connection_)
        return {};
    const std::vector<const LoggedStep*> steps = chosenSteps();
    // An empty result, with no connection or no steps, is what saveScript and copyScript treat as
    // nothing to do.
    if (steps.empty())
        return {};
    return ChangeScript(connection_->dialect(), table_, steps, takeBack, headerOf(*connection_));
}

void ChangesWindow::saveScript(bool takeBack)
{
    try {
        const QString text = script(takeBack);
        if (text.isEmpty())
            return;
        const QString path = services().fileDialogs->getSaveFileName(
            this, takeBack ? QStringLiteral("Save Take-Back Script") : QStringLiteral("Save as Script"),
            QStringLiteral("SQL Scripts (*.sql);;All Files (*)"));
        if (path.isEmpty())
            return;
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves any existing file as it was. Every failure becomes the same error box.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
            throw AppError(QStringLiteral("The script could not be saved to %1: %2").arg(path, file.errorString()));
    } catch (const AppError& e) {
        MsgBox(this, e.description(), MsgButtons::Ok, MsgIcon::Exclamation);
    }
}

void ChangesWindow::copyScript()
{
    try {
        const QString text = script(false);
        if (!text.isEmpty())
            QApplication::clipboard()->setText(text);
    } catch (const AppError& e) {
        MsgBox(this, e.description(), MsgButtons::Ok, MsgIcon::Exclamation);
    }
}

void ChangesWindow::undoSelected()
{
    ChangeLog* log = model_.log();
    const std::vector<const LoggedStep*> steps = chosenSteps(false);
    // undoSelected passes false to chosenSteps, so with nothing selected it undoes nothing, unlike
    // the scripts.
    if (!log || !connection_ || steps.empty())
        return;
    // The before hook can refuse, and then nothing is written.
    if (beforeWrite_ && !beforeWrite_())
        return;
    try {
        // The grid's recordset reads all its remaining rows before the take-back is written.
        if (grid_)
            grid_->recordset().fetchAll();
        const std::vector<ChangeStep> reverses = TakeBack(*connection_, table_, *log, steps, kWriteTimeoutSeconds);
        // Listed as written: newest first. The pointers go as the log grows.
        std::vector<LoggedStep> done;
        for (const LoggedStep* step : steps)
            done.push_back(LoggedStep{step->number, {}, step->what, step->rows, {}, {}, step->shape});
        // Walking from the last chosen step back logs the undo of the newest step first: for
        // chosen steps 5 and 7, the undo of 7 is added, then that of 5. Each reverse keeps the row
        // count and shape of the step it undoes.
        for (size_t s = done.size(); s-- > 0;)
            log->add(std::move(reverses[s]), QStringLiteral("Undone: ") + done[s].what, done[s].rows, done[s].shape);
    } catch (const AppError& e) {
        MsgBox(this, e.description(), MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    // afterWrite_ runs only after the take-back succeeded; an error returns before it.
    if (afterWrite_)
        afterWrite_();
}

void ChangesWindow::showState()
{
    ChangeLog* log = model_.log();
    const bool any = log && !log->steps().empty();
    undo_->setEnabled(any && list_->selectionModel()->hasSelection());
    // The undo action is found by its text, the same as the button's, and takes the button's
    // state; the other actions rely on their buttons being disabled.
    for (QAction* action : list_->actions())
        if (action->text() == undo_->text())
            action->setEnabled(undo_->isEnabled());
    save_->setEnabled(any);
    saveTakeBack_->setEnabled(any);
    copy_->setEnabled(any);
    if (!log)
        note_->setText(QStringLiteral("No table is open."));
    else if (!any)
        note_->setText(QStringLiteral("No change has been written to this table since Tabloom started."));
    else
        note_->setText(QStringLiteral("Select steps to write only those; with none selected the script holds every "
                                      "step listed."));
}
