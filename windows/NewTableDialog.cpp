/*
 * Create-table dialog: a name box and a four-column field list are built in code. The list is
 * filled row by row through appendFieldRow as the add-column window answers fieldWanted, and save
 * turns it into one statement. ShowModal is the way in: it keeps the connection fields, runs load
 * for the colours and column headers, blocks in exec, then unloads the window. Each button handler
 * opens a Handler for its location and runs its steps through h.line under step numbers; save
 * makes, opens, uses and closes its connection in that order.
 */
#include "NewTableDialog.h"

#include "Connection.h"
#include "ConnectionString.h"
#include "ErrorReport.h"
#include "MainHelpers.h"
#include "Pointer.h"
#include "WindowLayout.h"
#include "Windows.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

NewTableDialog::NewTableDialog() : pointer_(new WindowPointer(this))
{
    setObjectName(QStringLiteral("frmNewTable"));
    setWindowTitle(QStringLiteral("Add New Table"));
    setFont(ArialFont(9, true));
    buildControls();
    // Runs after buildControls, so the children it watches already exist.
    pointer_->watchChildren();
}

void NewTableDialog::buildControls()
{
    // Sizes are in twips: at 96 dots per inch this gives 4830*96/1440 = 322 by 3900*96/1440 = 260
    // pixels.
    setFixedSize(twips(4830), twips(3900));

    nameLabel = new QLabel(QStringLiteral("&Table Name:"), this);
    nameLabel->setObjectName(QStringLiteral("Label1"));
    place(nameLabel, 120, 150, 1080, 255);
    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QStringLiteral("txtName"));
    place(nameEdit, 1200, 120, 3470, 315);
    nameLabel->setBuddy(nameEdit);

    fieldsFrame = new QGroupBox(QStringLiteral("Field(s)"), this);
    fieldsFrame->setObjectName(QStringLiteral("Frame1"));
    place(fieldsFrame, 120, 540, 4575, 2715);

    fieldList = new QTreeWidget(fieldsFrame);
    fieldList->setObjectName(QStringLiteral("ListView1"));
    fieldList->setAccessibleName(QStringLiteral("Field(s)"));
    fieldList->setRootIsDecorated(false);
    fieldList->setItemsExpandable(false);
    fieldList->setAllColumnsShowFocus(true);
    fieldList->setSelectionMode(QAbstractItemView::SingleSelection);
    fieldList->setSelectionBehavior(QAbstractItemView::SelectRows);
    fieldList->header()->setStretchLastSection(false);
    place(fieldList, 120, 240, 4320, 1815);

    auto button = [this](const QString& name, const QString& caption, QWidget* parent, int l, int t, int w) {
        auto* b = new QPushButton(caption, parent);
        b->setObjectName(name);
        b->setFont(ArialFont(11.25, true));
        // With auto-default off, a button does not become the default when it takes focus, so
        // Enter in the name box presses none of them.
        b->setAutoDefault(false);
        place(b, l, t, w, 405);
        return b;
    };
    addFieldButton = button(QStringLiteral("PushButton4"), QStringLiteral("&Add"), fieldsFrame, 120, 2160, 2055);
    deleteFieldButton = button(QStringLiteral("PushButton1"), QStringLiteral("&Delete"), fieldsFrame, 2280, 2160, 2175);
    saveButton = button(QStringLiteral("PushButton2"), QStringLiteral("&Save"), this, 120, 3360, 2175);
    cancelButton = button(QStringLiteral("PushButton3"), QStringLiteral("&Cancel"), this, 2400, 3360, 2295);

    setTabOrder(nameEdit, addFieldButton);
    setTabOrder(addFieldButton, deleteFieldButton);
    setTabOrder(deleteFieldButton, saveButton);
    setTabOrder(saveButton, cancelButton);
    // Tab runs through the name, Add, Delete, Save and Cancel, and reaches the field list last.
    setTabOrder(cancelButton, fieldList);

    connect(addFieldButton, &QPushButton::clicked, this, &NewTableDialog::addField);
    connect(deleteFieldButton, &QPushButton::clicked, this, &NewTableDialog::deleteField);
    connect(saveButton, &QPushButton::clicked, this, &NewTableDialog::save);
    connect(cancelButton, &QPushButton::clicked, this, &NewTableDialog::cancel);
}

void NewTableDialog::load()
{
    ApplyFormColors(this);
    setWindowIcon(ProgramIcon());
    pointer_->LoadHandCursor();
    fieldList->setHeaderLabels({QStringLiteral("Field Name"), QStringLiteral("Data Type"), QStringLiteral("Precision"),
                                QStringLiteral("Autoincrement")});
    // Column widths in twips, in the order of the header labels above.
    const int widths[] = {1500, 1500, 1000, 1500};
    for (int column = 0; column < 4; ++column)
        fieldList->setColumnWidth(column, twips(widths[column]));
}

void NewTableDialog::ShowModal(const ConnectionFields& fields)
{
    fields_ = fields;
    load();
    PlaceOverActiveWindow(this);
    // Blocks until Save accepts or Cancel rejects the dialog.
    exec();
    // The last statement: unloading deletes this window.
    Windows::unloadNewTableDialog();
}

void NewTableDialog::appendFieldRow(const FieldRow& row)
{
    // The new item belongs to the list. Its column order of name, type, precision and identity is
    // the order fieldRows reads back.
    new QTreeWidgetItem(fieldList, QStringList{row.name, row.dataType, row.precision, row.identity});
}

QList<FieldRow> NewTableDialog::fieldRows() const
{
    QList<FieldRow> rows;
    for (int i = 0; i < fieldList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = fieldList->topLevelItem(i);
        rows << FieldRow{item->text(0), item->text(1), item->text(2), item->text(3)};
    }
    return rows;
}

void NewTableDialog::addField()
{
    Handler h(this, Location::NewTableAddField);
    emit fieldWanted(h, fields_); // lines 100 and 102
}

void NewTableDialog::deleteField()
{
    Handler h(this, Location::NewTableDeleteField);
    // An empty list returns without a word. A list with rows but no selection raises the error
    // under step 102.
    if (fieldList->topLevelItemCount() == 0)
        return;
    h.line(102, [&] {
        const QList<QTreeWidgetItem*> selected = fieldList->selectedItems();
        if (selected.isEmpty())
            throw AppError(QStringLiteral("No field is selected. Select the field to delete first."));
        // takeTopLevelItem takes the item out of the list and hands it back, so it is deleted
        // here.
        delete fieldList->takeTopLevelItem(fieldList->indexOfTopLevelItem(selected.first()));
    });
}

void NewTableDialog::save()
{
    Handler h(this, Location::NewTableSave);
    std::shared_ptr<Connection> connection;
    // The connection object is made first, so an empty name or an empty list returns after making
    // it but before anything is opened.
    h.line(100, [&] { connection = makeConnection(); });
    if (nameEdit->text().isEmpty())
        return;
    if (fieldList->topLevelItemCount() == 0)
        return;
    // The statement is said in the server's own dialect, known once connected.
    QString name;
    QList<FieldRow> rows;
    h.line(106, [&] {
        name = nameEdit->text();
        rows = fieldRows();
    });

    // The busy pointer lasts until save returns, over opening, creating and closing.
    BusyPointer busy(*pointer_);
    h.line(118, [&] { UsableConnection(connection).setCursorLocation(CursorLocation::Client); });
    // The step number tells the two kinds of opening apart: a local connection (local equal to 1)
    // is step 122, and any other is 124.
    h.line(fields_.local == 1 ? 122 : 124, [&] { OpenWithFields(UsableConnection(connection), fields_); });
    bool created = false;
    h.line(128, [&] {
        Connection& made = UsableConnection(connection);
        runStatement(made, CreateTableStatement(made.dialect(), name, rows));
        created = true;
    });
    // Closing and releasing come after the create step whatever its outcome; only created decides
    // whether the dialog is accepted.
    h.line(130, [&] { UsableConnection(connection).close(); });
    h.line(132, [&] { connection.reset(); });
    // A table the server refused leaves the window open with the name and
    // fields, so that the user corrects them instead of typing them again.
    if (created)
        h.line(134, [&] { accept(); });
}

void NewTableDialog::cancel()
{
    Handler h(this, Location::NewTableCancel);
    h.line(100, [&] { reject(); });
}
