/*
 * The window for editing a table: a caption, the data grid and a row of push buttons, laid out in
 * twips so that the grid takes whatever height the window gives it. Opening a table, adding a
 * column, exporting, following a reference and going back all work through the grid. Most of these
 * commands first ask it to let go of the row being edited, and a false answer stops the command.
 * Following a referenced row pushes the current table, row key and column onto visited_, and Back
 * pops them before it hands over to backWanted. Several commands run their steps as lambdas given
 * to a Handler.
 */
#include "GridEditor.h"

#include "ClientConnection.h"
#include "Connection.h"
#include "DataGrid.h"
#include "ErrorReport.h"
#include "ExportCommands.h"
#include "MainHelpers.h"
#include "WindowLayout.h"
#include "Pointer.h"
#include "Recordset.h"
#include "Services.h"
#include "GridModel.h"
#include "Windows.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

namespace {

// The window as designed, in twips: the grid fills what the label and the
// row of buttons leave, so it grows with the window.
constexpr int kDesignWidth = 14400;
constexpr int kDesignHeight = 7455;
constexpr int kGridTop = 360;
constexpr int kButtonTop = 6960;
constexpr int kButtonHeight = 405;
constexpr int kMargin = 120;

} // namespace

QString GridHelpText()
{
    return QStringLiteral("Error: 'Too many rows affected', you have duplicate rows in the table, I have removed them.");
}

GridEditor::GridEditor() : pointer_(new WindowPointer(this))
{
    setObjectName(QStringLiteral("Form3"));
    setFont(ArialFont(9, true));
    resize(twips(kDesignWidth), twips(kDesignHeight));
    // The minimum is two thirds of the design width (9600 twips) and 3000 twips high.
    setMinimumSize(twips(kDesignWidth) * 2 / 3, twips(3000));

    captionLabel = new QLabel(QStringLiteral(" Table: "), this);
    captionLabel->setObjectName(QStringLiteral("Label2"));
    // It shows a table's name, which may hold anything: never read as markup.
    captionLabel->setTextFormat(Qt::PlainText);
    grid = new DataGrid(this);
    connect(grid, &DataGrid::zoomWanted, this, &GridEditor::zoomWanted);
    captionLabel->setBuddy(grid);
    connect(grid, &DataGrid::importRowsWanted, this, &GridEditor::importRowsWanted);
    connect(grid, &DataGrid::referencedRowWanted, this, &GridEditor::openReferencedRow);

    auto button = [this](const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setFont(ArialFont(11.25, true));
        return b;
    };
    backButton = button(QStringLiteral("PushButton1"), QStringLiteral("< Back"));
    helpButton = button(QStringLiteral("PushButton4"), QStringLiteral("Help"));
    addRowButton = button(QStringLiteral("cmdAddNewRow"), QStringLiteral("Add New Row"));
    addColumnButton = button(QStringLiteral("chkNewColumn"), QStringLiteral("Add New Column"));
    exportButton = button(QStringLiteral("PushButton6"), QStringLiteral("Export Table As.."));
    quitButton = button(QStringLiteral("PushButton3"), QStringLiteral("Quit"));

    // Tab goes from the grid to Back and then to Quit before the other buttons, not in their
    // left-to-right order.
    setTabOrder(grid, backButton);
    setTabOrder(backButton, quitButton);
    setTabOrder(quitButton, exportButton);
    setTabOrder(exportButton, helpButton);
    setTabOrder(helpButton, addRowButton);
    setTabOrder(addRowButton, addColumnButton);

    buildExportMenu();
    connect(addRowButton, &QPushButton::clicked, this, &GridEditor::addNewRow);
    connect(addColumnButton, &QPushButton::clicked, this, &GridEditor::addNewColumn);
    connect(exportButton, &QPushButton::clicked, this, &GridEditor::showExportMenu);
    connect(helpButton, &QPushButton::clicked, this, &GridEditor::showHelp);
    connect(backButton, &QPushButton::clicked, this, &GridEditor::back);
    connect(quitButton, &QPushButton::clicked, this, &GridEditor::quit);
    pointer_->watchChildren();
}

void GridEditor::buildExportMenu()
{
    exportMenu = new QMenu(QStringLiteral("Save As"), this);
    exportMenu->setObjectName(QStringLiteral("mnuSaveAs"));
    const struct {
        const char* name;
        const char* caption;
        void (*command)(const ExportContext&);
    } entries[] = {{"mnuTXT", "TXT", ExportAsText},
                   {"mnuXLS", "XLS", ExportAsWorkbook},
                   {"mnuCSV", "CSV", ExportAsCsv},
                   {"mnuPDF", "PDF", ExportAsPdf},
                   {"mnuXML", "XML", ExportAsXml}};
    for (const auto& entry : entries) {
        QAction* action = exportMenu->addAction(QString::fromLatin1(entry.caption));
        action->setObjectName(QString::fromLatin1(entry.name));
        // Each action captures its own export function, so one runExport serves all five menu
        // entries.
        connect(action, &QAction::triggered, this, [this, command = entry.command] { runExport(command); });
    }
}

void GridEditor::resizeEvent(QResizeEvent* event)
{
    const int w = width();
    const int h = height();
    // With the design height of 7455 and the buttons at 6960, the button row stays 495 twips above
    // the bottom edge at any height. The grid spans from 360 twips down to 75 twips above the
    // buttons.
    const int buttonTop = h - twips(kDesignHeight - kButtonTop);
    captionLabel->setGeometry(twips(240), twips(120), twips(4695), twips(255));
    grid->setGeometry(twips(kMargin), twips(kGridTop), w - 2 * twips(kMargin),
                           buttonTop - twips(kGridTop) - twips(75));
    // The buttons keep their row along the bottom; Quit stays at the right.
    const struct {
        QPushButton* button;
        int left;
        int width;
    } row[] = {{backButton, 120, 1815}, {helpButton, 2040, 1815}, {addRowButton, 3960, 2760},
               {addColumnButton, 6840, 2760}, {exportButton, 9720, 2640}};
    for (const auto& b : row)
        b.button->setGeometry(twips(b.left), buttonTop, twips(b.width), twips(kButtonHeight));
    // Quit is placed from the right edge: 14400 − 12480 = 1920 twips in. With its width of 1800 it
    // keeps 120 twips to the edge, as in the design.
    quitButton->setGeometry(w - twips(kDesignWidth - 12480), buttonTop, twips(1800), twips(kButtonHeight));
    QWidget::resizeEvent(event);
}

void GridEditor::load()
{
    LoadMainWindow(this, *pointer_);
}

void GridEditor::showEvent(QShowEvent* event)
{
    // Only the first showing loads the window. Later showings, for example after Back has hidden
    // it, skip the load.
    if (!loaded_) {
        loaded_ = true;
        load();
    }
    QWidget::showEvent(event);
}

void GridEditor::OpenTableInGrid(Handler& h, const Session& session, const std::shared_ptr<Connection>& connection,
                                 std::unique_ptr<Recordset>& recordset)
{
    session_ = session;
    // A newly opened table starts with no trail of followed references, so Back leaves the editor
    // instead of returning to an earlier table.
    visited_.clear();
    h.line(118, [&] { show(); });
    // An "&" in the name is shown, not taken as the caption's shortcut.
    h.line(120, [&] {
        captionLabel->setText(QStringLiteral(" Now Editing: ") + session_.table.shown().replace(u'&', QStringLiteral("&&")));
    });
    // The previous table's recordset and connection go before the next opens.
    h.line(122, [&] { grid->setDataSource(nullptr); });
    h.line(126, [&] {
        // The rows show while the catalogue is read. They cannot be
        // changed: a key or click meanwhile only moves the current cell.
        grid->showFirstRows(connection, session_.table);
        // The first rows get painted before openTable blocks while the catalogue is read. Clicks
        // and keys are not processed meanwhile.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        recordset->openTable(session_.table, connection);
    });
    h.line(128, [&] { grid->setDataSource(std::move(recordset)); });
    h.line(130, [&] { grid->setFocus(); });
}

void GridEditor::addNewRow()
{
    // A row still being edited is written before the cell moves away from it.
    if (!grid->commitPendingRow())
        return;
    Handler h(this, Location::EditorAddNewRow);
    // The read-only check comes after the pending row is written, and the user is told why no row
    // can be added.
    if (grid->isReadOnly()) {
        MsgBox(this, grid->readOnlyReason());
        return;
    }
    h.line(100, [&] { grid->setFocus(); });
    // Every row must be here before the new-row line can show.
    if (h.test(102, [&] {
            grid->finishLoading();
            return grid->rowCount() > 0;
        }))
        h.line(104, [&] { grid->setRow(grid->rowCount() - 1); });
    h.line(106, [&] { grid->setFocus(); });
    h.line(108, [&] { grid->moveToNewRow(); });
}

void GridEditor::addNewColumn()
{
    if (!grid->letGoOfRow())
        return;
    reloadAfterNewColumn();
}

void GridEditor::reloadAfterNewColumn()
{
    Handler h(this, Location::EditorAddNewColumn);
    std::shared_ptr<Connection> connection;
    std::unique_ptr<Recordset> recordset;
    h.line(100, [&] { recordset = std::make_unique<Recordset>(); });
    h.line(102, [&] { connection = makeConnection(); });
    // The open rows would hold the table while its definition changes (a
    // reading result blocks ALTER TABLE); it is read afresh afterwards anyway.
    grid->setDataSource(nullptr);
    emit addColumnWanted(h, session_); // lines 104 and 106
    // The connection is opened on the session's fields only after the column has been added. The
    // table is then read afresh with its new column.
    OpenClientConnection(h, connection, session_.fields);
    h.line(116, [&] { recordset->openTable(session_.table, connection); });
    h.line(118, [&] { grid->setDataSource(std::move(recordset)); });
    h.line(120, [&] { grid->setFocus(); });
}

void GridEditor::showExportMenu()
{
    Handler h(this, Location::EditorExportMenu);
    h.line(106, [&] { exportMenu->popup(QCursor::pos()); });
}

void GridEditor::runExport(void (*command)(const ExportContext&))
{
    // If the row being edited cannot be let go of, the export does not start.
    if (!grid->letGoOfRow())
        return;
    try {
        BusyPointer busy(*pointer_);
        // The rest of the table is read first, so the export sees every row and not only those
        // fetched so far. On failure, the error is shown and nothing is exported.
        grid->finishLoading();
    } catch (const AppError& e) {
        MsgBox(this, e.description(), MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    // The rows keep their order while they are written out: a sort or filter
    // that lands meanwhile, or a written row's new place, waits for the end.
    std::unique_ptr<GridModel::OrderHold> hold;
    if (grid->model())
        hold = grid->model()->holdOrder(); // the row just left takes its place first
    // hold lives until this function returns, so the order is kept for exactly as long as the
    // command runs.
    command(ExportContext{this, *grid, *pointer_, session_.table.shown()});
}

void GridEditor::showHelp()
{
    Handler h(this, Location::EditorHelp);
    h.line(100, [&] { MsgBox(this, GridHelpText()); });
}

void GridEditor::openReferencedRow(const TableName& table, const QStringList& keyColumns, const QStringList& key)
{
    const QModelIndex current = grid->view()->currentIndex();
    // The place being left is recorded before the new table replaces the model, because rowKey and
    // the current index belong to the old one.
    Visit here{session_.table, grid->model()->rowKey(current.row()), std::max(0, current.column())};
    // If the table fails to open, nothing is pushed and the editor stays on the current table.
    if (!showTable(table))
        return;
    visited_.push_back(here);
    // The referenced columns are most often the table's key, in any order.
    std::optional<std::vector<QString>> wanted(std::in_place);
    // By now the model belongs to the referenced table. Each of its key columns is looked up by
    // name in keyColumns, and the last match wins. For example, key columns (Id, Part) with
    // keyColumns (Part, ID) and key (5, 9) give wanted = (9, 5). If any key column is missing from
    // keyColumns, wanted is emptied and goToRow does nothing.
    for (const QString& name : grid->model()->recordset().keyColumns()) {
        qsizetype part = keyColumns.size();
        while (--part >= 0 && keyColumns[part].compare(name, Qt::CaseInsensitive) != 0) {
        }
        if (part < 0) {
            wanted.reset();
            break;
        }
        // key.value gives an empty string when the key has fewer parts than keyColumns names.
        wanted->push_back(key.value(part));
    }
    goToRow(wanted, 0);
}

bool GridEditor::showTable(const TableName& table)
{
    auto recordset = std::make_unique<Recordset>();
    try {
        BusyPointer busy(*pointer_);
        // The new table is opened on a connection obtained through openAnother before anything
        // else changes, so a failure leaves the editor on the old table.
        recordset->openTable(table, grid->model()->recordset().connection()->openAnother());
    } catch (const AppError& e) {
        MsgBox(this, e.description(), MsgButtons::Ok, MsgIcon::Exclamation);
        return false;
    }
    session_.table = table;
    captionLabel->setText(QStringLiteral(" Now Editing: ") + table.shown().replace(u'&', QStringLiteral("&&")));
    grid->setDataSource(std::move(recordset));
    grid->setFocus();
    return true;
}

void GridEditor::goToRow(const std::optional<std::vector<QString>>& key, int column)
{
    GridModel* model = grid->model();
    if (!model || !key)
        return;
    qint64 row = -1;
    try {
        BusyPointer busy(*pointer_);
        // Every row is read before the search. An error is shown and leaves row at -1, and so does
        // a key that is not found, so the cell does not move.
        model->finishLoading();
        row = model->rowWithKey(*key);
    } catch (const AppError& e) {
        MsgBox(this, e.description(), MsgButtons::Ok, MsgIcon::Exclamation);
    }
    if (row >= 0)
        grid->showCell(row, std::min(column, model->columnCount() - 1));
}

void GridEditor::back()
{
    if (!grid->letGoOfRow())
        return;
    if (!visited_.empty()) {
        const Visit previous = visited_.back();
        // A visit is popped only when its table opens again, so a failed Back can be tried again.
        if (showTable(previous.table)) {
            visited_.pop_back();
            goToRow(previous.key, previous.column);
        }
        return;
    }
    Handler h(this, Location::EditorBack);
    // With no trail left, Back hands over to whatever listens on backWanted and then hides the
    // editor.
    emit backWanted(h); // line 100
    h.line(102, [&] { hide(); });
}

void GridEditor::quit()
{
    if (!grid->letGoOfRow())
        return;
    Handler h(this, Location::EditorQuit);
    // Quit, like closing the window, ends the program only once the grid has let go of its row.
    h.line(100, [&] { Windows::EndProgram(); });
}

void GridEditor::closeEvent(QCloseEvent* event)
{
    if (!grid->letGoOfRow()) {
        // Ignoring the event keeps the window open, with the row still being edited.
        event->ignore();
        return;
    }
    event->accept();
    Windows::EndProgram();
}
