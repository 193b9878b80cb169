#pragma once
// The create-table window: the user names a table and collects its fields in
// a list (each defined in the add-column window), then creates the table with
// one CREATE TABLE statement. Nothing reaches the server before "Save".

#include "ClientConnection.h"
#include "SchemaStatements.h"
#include "ConnectionString.h"

#include <QDialog>

class Handler;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class WindowPointer;

class NewTableDialog : public QDialog {
    Q_OBJECT
public:
    NewTableDialog();

    // Loads the window, shows it modally and unloads it once it has closed.
    // The window is gone when this returns. The table is made on the
    // database these fields reach.
    void ShowModal(const ConnectionFields& fields);

    void addField();
    void deleteField();
    void save();
    void cancel();

    // Appends a row to the field list.
    void appendFieldRow(const FieldRow& row);
    // The field rows as they stand in the list, in its order.
    QList<FieldRow> fieldRows() const;

    WindowPointer& pointer() { return *pointer_; }
    // Sends the CREATE TABLE statement; tests wrap it to watch the text.
    StatementRunner runStatement = ExecuteOnConnection;
    // Makes the connection object of Save.
    ConnectionFactory makeConnection = NewConnection;

signals:
    // Add: the add-column window defines a field (steps 100 and 102).
    void fieldWanted(Handler& h, const ConnectionFields& fields);

private:
    void buildControls();
    void load();

    QLabel* nameLabel;
    QLineEdit* nameEdit;
    QGroupBox* fieldsFrame;
    QTreeWidget* fieldList;
    QPushButton* addFieldButton;
    QPushButton* deleteFieldButton;
    QPushButton* saveButton;
    QPushButton* cancelButton;
    ConnectionFields fields_;

    WindowPointer* pointer_;
};
