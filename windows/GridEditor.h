#pragma once
// The grid editor: the chosen table in the data-bound grid, where every
// change of a row is written as the user leaves the row; around it, a new
// row, a new column, the export menu, help, back and quit.

#include "ClientConnection.h"
#include "Session.h"
#include "ZoomRequest.h"

#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class Connection;
class Handler;
class Recordset;
class DataGrid;
class GridModel;
class QLabel;
class QMenu;
class QPushButton;
class WindowPointer;

class GridEditor : public QWidget {
    Q_OBJECT
public:
    GridEditor();
    WindowPointer& pointer() { return *pointer_; }

    // The chooser's steps 118 to 130: shows the window and the session's
    // table in the grid, read through the recordset on the connection.
    void OpenTableInGrid(Handler& h, const Session& session, const std::shared_ptr<Connection>& connection,
                         std::unique_ptr<Recordset>& recordset);
    const Session& session() const { return session_; }

    void addNewRow();
    void addNewColumn();
    void showExportMenu();
    void showHelp();
    // < Back: the table the user came from by "Go to Referenced Row", at
    // the row left; from the first table, the chooser.
    void back();
    void quit();
    // Opens the referenced table at the row of these key values (of its
    // columns keyColumns); Back returns.
    void openReferencedRow(const TableName& table, const QStringList& keyColumns, const QStringList& key);

    // Makes the connection object of Add New Column.
    ConnectionFactory makeConnection = NewConnection;

signals:
    // Add New Column: the add-column window for the open table (steps 104, 106).
    void addColumnWanted(Handler& h, const Session& session);
    // < Back: the chooser shows again (step 100).
    void backWanted(Handler& h);
    // Shift+F2 or "Zoom…" in the grid: the zoom window for a cell.
    void zoomWanted(ZoomRequest& request);
    // Import Rows from File: the import window for the grid's table.
    void importRowsWanted(GridModel& model, const QString& path, bool& imported);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void load();
    void reloadAfterNewColumn();
    void buildExportMenu();
    void runExport(void (*command)(const struct ExportContext&));
    bool showTable(const TableName& table);
    void goToRow(const std::optional<std::vector<QString>>& key, int column);

    // Where the user was before each "Go to Referenced Row".
    struct Visit {
        TableName table;
        std::optional<std::vector<QString>> key;
        int column = 0;
    };
    std::vector<Visit> visited_;

    QLabel* captionLabel;
    DataGrid* grid;
    QPushButton* backButton;
    QPushButton* helpButton;
    QPushButton* addRowButton;
    QPushButton* addColumnButton;
    QPushButton* exportButton;
    QPushButton* quitButton;
    QMenu* exportMenu;
    Session session_;
    WindowPointer* pointer_;
    bool loaded_ = false;
};

// The help message of the grid editor.
QString GridHelpText();
