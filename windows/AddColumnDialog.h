#pragma once
// The add-column window: collects one column definition. Opened from the grid
// editor it adds the column to the open table; opened from the create-table
// window it only hands the definition back, for that window's field list.

#include "SchemaStatements.h"
#include "Session.h"
#include "TypedFieldCheck.h"

#include <QDialog>
#include <memory>
#include <optional>

class Connection;
class Handler;
class SqlDialect;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class WindowPointer;

class AddColumnDialog : public QDialog {
    Q_OBJECT
public:
    AddColumnDialog();
    ~AddColumnDialog() override;

    enum class Purpose {
        AddToTable,  // from the grid editor: ALTER TABLE on the session's table
        DefineField, // from the create-table window: the definition only
    };
    // Set by the opener before each showing.
    void setPurpose(Purpose purpose, const Session& session);
    Purpose purpose() const { return purpose_; }

    // Loads the window (its connection opens here; a failure throws to the
    // opener and the window does not appear), shows it modally, and unloads
    // it once it has closed, so that the next showing starts fresh. The
    // window is gone when this returns: openers reach it again only through
    // Windows::addColumnDialog(). Returns the column defined, when the
    // purpose was DefineField and the user added one.
    std::optional<ColumnDefinition> ShowModal();

    void add();

    WindowPointer& pointer() { return *pointer_; }
    // Sends the statements of the grid-editor mode; tests wrap it to watch them.
    StatementRunner runStatement = ExecuteOnConnection;

private:
    void buildControls();
    void load();
    ColumnDefinition typedColumn() const;
    // Tells the user why a field cannot be sent; false when none is refused.
    bool refuseField(TypedField field);
    void addToTable(Handler& h, const ColumnDefinition& column);
    const SqlDialect& sqlDialect() const;

    QLabel* nameLabel;
    QLabel* typeLabel;
    QLabel* sizeLabel;
    QLabel* scaleLabel;
    QLabel* defaultLabel;
    QLineEdit* nameEdit;
    QComboBox* typeBox;
    QLineEdit* sizeEdit;
    QLineEdit* scaleEdit;
    QLineEdit* defaultEdit;
    QCheckBox* autoIncrementBox;
    QPushButton* addButton;
    Purpose purpose_ = Purpose::AddToTable;
    Session session_;
    std::optional<ColumnDefinition> defined_;

    WindowPointer* pointer_;
    std::shared_ptr<Connection> connection_;
};
