#pragma once
// The table chooser: the user tables of the database, from which the user
// opens one in the grid editor, creates a new one, or goes back to the login.
// A box above the list narrows it to the tables whose names hold what is
// typed (TableFinder).

#include "ClientConnection.h"
#include "Session.h"

#include <QWidget>
#include <memory>

class Connection;
class Handler;
class Recordset;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class TableFinder;
class WindowPointer;

class TableChooser : public QWidget {
    Q_OBJECT
public:
    TableChooser();
    WindowPointer& pointer() { return *pointer_; }

    // The login's steps 102 to 106: lists the tables these fields reach,
    // selects the one last opened with this login (else the first) and
    // shows the window.
    void showTablesOf(Handler& h, const ConnectionFields& fields);
    // The connection fields the chooser works with (tests set them directly).
    void setConnectionFields(const ConnectionFields& fields) { fields_ = fields; }

    // Fills the list with the user tables, one pass of events per table.
    // The list is cleared only once the catalogue has been read, so a
    // failure leaves it as it was.
    void FillTableList();

    void next();
    // Opens the table of this name as Next > does: the entry as listed, else
    // one that differs in letter case alone. False when the list has none.
    bool openNamed(const QString& name);
    void createTable();
    void back();

    // Makes the connection objects of Next > and Create New Table.
    ConnectionFactory makeConnection = NewConnection;

signals:
    // Next >: the grid editor shows the chosen table (steps 118 to 130).
    void tableChosen(Handler& h, const Session& session, const std::shared_ptr<Connection>& connection,
                     std::unique_ptr<Recordset>& recordset);
    // Create New Table: the create-table window, shown modally (step 100).
    void newTableWanted(Handler& h, const ConnectionFields& fields);
    // < Back: the login window shows again (step 100).
    void backWanted(Handler& h);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void load();
    // The entry Next > opens: the current one, unless the box hides it.
    QListWidgetItem* chosenItem() const;
    void selectLastOpened();

    QPushButton* backButton;
    QGroupBox* tableFrame;
    QLineEdit* findBox;
    QLabel* findLine;
    QListWidget* tableList;
    QPushButton* createTableButton;
    QPushButton* nextButton;
    ConnectionFields fields_;
    TableFinder* finder_;

    WindowPointer* pointer_;
    bool loaded_ = false;
};
