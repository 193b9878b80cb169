// The schema windows as the chooser and the grid editor open them: what the
// chooser's list and the grid show once the window has closed, however it
// closed, and what happens when the database cannot be reached.

#include "TestHelpers.h"
#include "../editor/GridDriver.h"

#include "Pointer.h"
#include "AddColumnDialog.h"
#include "NewTableDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

using namespace GridDriver;
using namespace Qt::StringLiterals;

namespace {

// A left click on the centre of the widget.
void click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

// Focus first, so the keys reach the box.
void typeInto(QLineEdit* box, const QString& text)
{
    box->setFocus();
    QTest::keyClicks(box, text);
}

// Fills the add-column window that opens next with a name (the type it
// offers first) and presses Add.
void addColumnWhenItOpens(const QString& name, bool* appeared = nullptr)
{
    // The callback runs once the next modal window is open; appeared records whether it was the
    // add-column window, and a failed QVERIFY returns only from the callback.
    whenModalOpens([name, appeared](QDialog* dialog) {
        auto* w = qobject_cast<AddColumnDialog*>(dialog);
        if (appeared)
            *appeared = w != nullptr;
        QVERIFY2(w, "the add-column window did not open");
        typeInto(ctl<QLineEdit>(w, "txtName"), name);
        click(ctl<QPushButton>(w, "cmdAdd"));
    });
}

// The list's texts in their order on screen.
QStringList listed(const QListWidget* list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

// The column captions in model order.
QStringList captions()
{
    QStringList names;
    for (int c = 0; c < model()->columnCount(); ++c)
        names << model()->headerData(c, Qt::Horizontal).toString();
    return names;
}

// The text an error box gives for a handler and a line number, with the CR LF before it and the CR
// after it as the box writes them.
QString at(const QString& handler, int line)
{
    return u"\r\nin Tabloom11/7/2013.%1 at line %2\r"_s.arg(handler).arg(line);
}

} // namespace

class SchemaFlowsTest : public QObject {
    Q_OBJECT
    QString db;

    // The chooser on screen, its list holding a leftover that a refill drops.
    TableChooser& chooserWithStaleList()
    {
        TableChooser& chooser = Windows::tableChooser();
        chooser.show();
        // A stale entry and Zebra, with Zebra current, so a refill must drop the stale one and
        // move the choice back to the first row.
        ctl<QListWidget>(chooser, "List1")->clear();
        ctl<QListWidget>(chooser, "List1")->addItems({u"stale"_s, u"Zebra"_s});
        ctl<QListWidget>(chooser, "List1")->setCurrentRow(1);
        return chooser;
    }

    void checkRefilled(TableChooser& chooser, const QStringList& expected)
    {
        // inListingOrder puts both lists into the catalogue's order before they are compared.
        QCOMPARE(Fixture::inListingOrder(listed(ctl<QListWidget>(chooser, "List1"))), Fixture::inListingOrder(expected));
        QCOMPARE(ctl<QListWidget>(chooser, "List1")->currentRow(), 0);
        QVERIFY(ctl<QListWidget>(chooser, "List1")->item(0)->isSelected());
        QVERIFY(chooser.isEnabled());
        // The chooser is enabled again and the pointer is back to the default.
        QCOMPARE(chooser.pointer().value(), int(PointerKind::Default));
    }

private slots:
    void init()
    {
        Fixture::reset();
        // Each test gets a fresh database holding Zebra with one row.
        db = Fixture::newDatabase();
        Fixture::exec(db, u"CREATE TABLE Zebra (Name varchar(20));\nINSERT INTO Zebra VALUES ('z')"_s);
        Fixture::useDatabase(db);
    }

    void savedTableIsListedAndTheFirstEntryChosen()
    {
        TableChooser& chooser = chooserWithStaleList();
        whenModalOpens([](QDialog* dialog) {
            auto* t = qobject_cast<NewTableDialog*>(dialog);
            typeInto(ctl<QLineEdit>(t, "txtName"), u"Apples"_s);
            // The add-column handler is armed before PushButton4, the click that opens that
            // window.
            addColumnWhenItOpens(u"Kind"_s);
            click(ctl<QPushButton>(t, "PushButton4"));
            click(ctl<QPushButton>(t, "PushButton2"));
        });
        // The click returns only once the create-table window has closed.
        click(ctl<QPushButton>(chooser, "PushButton1"));
        QVERIFY(!Windows::newTableDialogLoaded());
        checkRefilled(chooser, {u"Zebra"_s, u"Apples"_s});
        QVERIFY(Fixture::messages().shown.isEmpty());

        // The new table opens in the grid from there.
        QListWidget* list = ctl<QListWidget>(chooser, "List1");
        // listedNameMatch is how the fixture matches a name as the catalogue lists it.
        const QList<QListWidgetItem*> apples = list->findItems(u"Apples"_s, Fixture::listedNameMatch());
        QCOMPARE(apples.size(), 1);
        // A click on the item's centre selects it the way a user would.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(apples[0]).center());
        click(ctl<QPushButton>(chooser, "PushButton3"));
        // The session names the table as the list shows it.
        QCOMPARE(Windows::gridEditor().session().table, apples[0]->text());
        QCOMPARE(captions(), QStringList{u"Kind"_s});
    }

    void cancelledOrRefusedTableStillRefillsTheList()
    {
        TableChooser& chooser = chooserWithStaleList();
        // PushButton3 cancels the create-table window with nothing typed.
        whenModalOpens([](QDialog* dialog) { click(ctl<QPushButton>(dialog, "PushButton3")); });
        click(ctl<QPushButton>(chooser, "PushButton1"));
        checkRefilled(chooser, {u"Zebra"_s});

        // A name the server refuses: the box, the window kept, then Cancel.
        ctl<QListWidget>(chooser, "List1")->addItem(u"stale"_s);
        bool keptOpen = false;
        whenModalOpens([&keptOpen](QDialog* dialog) {
            auto* t = qobject_cast<NewTableDialog*>(dialog);
            typeInto(ctl<QLineEdit>(t, "txtName"), u"Zebra"_s);
            addColumnWhenItOpens(u"Stripes"_s);
            click(ctl<QPushButton>(t, "PushButton4"));
            click(ctl<QPushButton>(t, "PushButton2"));
            // This is read before Cancel, while the window the server refused should still be the
            // active modal one.
            keptOpen = QApplication::activeModalWidget() == t;
            click(ctl<QPushButton>(t, "PushButton3"));
        });
        click(ctl<QPushButton>(chooser, "PushButton1"));
        QVERIFY(keptOpen);
        const QStringList boxes = errorBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].contains(at(u"frmNewTable.PushButton2_Click"_s, 128)), qPrintable(boxes[0]));
        checkRefilled(chooser, {u"Zebra"_s});
        // Zebra keeps its one row: the refused statement changed nothing.
        QCOMPARE(Fixture::scalar(db, u"SELECT Name FROM Zebra"_s), u"z"_s);
    }

    void addedColumnShowsInTheGrid()
    {
        GridEditor& editor = openTable(db, u"Zebra"_s);
        addColumnWhenItOpens(u"Legs"_s);
        // chkNewColumn opens the add-column window the handler above fills in.
        click(ctl<QPushButton>(editor, "chkNewColumn"));
        QVERIFY(!Windows::addColumnDialogLoaded());
        QCOMPARE(Fixture::messages().texts(), QStringList{u"Column added."_s});
        QCOMPARE(captions(), QStringList({u"Name"_s, u"Legs"_s}));
        QCOMPARE(shown(0, 0), u"z"_s);
        // Focus goes back to the grid's view.
        QCOMPARE(editor.focusWidget(), ctl<DataGrid>(editor, "DataGrid1")->view());

        // The new column takes values at once.
        activate(editor);
        typeInto(0, 1, u"4"_s);
        key(Qt::Key_Down);
        // Leaving the row writes the 4 to the new column.
        QCOMPARE(Fixture::scalar(db, u"SELECT Legs FROM Zebra"_s), u"4"_s);
    }

    void refusedColumnStillReloadsTheGrid()
    {
        GridEditor& editor = openTable(db, u"Zebra"_s);
        // A row added behind the grid's back; the count of 2 below shows that the grid read the
        // table again.
        Fixture::exec(db, u"INSERT INTO Zebra VALUES ('added meanwhile')"_s);
        // Zebra has a Name column already, so the server refuses this one.
        addColumnWhenItOpens(u"Name"_s); // there is one already
        click(ctl<QPushButton>(editor, "chkNewColumn"));
        const QStringList boxes = errorBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].contains(at(u"frmNewColumn.cmdAdd_Click"_s, 120)), qPrintable(boxes[0]));
        QVERIFY(!Fixture::messages().texts().contains(u"Column added."_s));
        QCOMPARE(captions(), QStringList{u"Name"_s});
        QCOMPARE(model()->tableRowCount(), 2); // read afresh
        QVERIFY(ctl<DataGrid>(editor, "DataGrid1")->isBound());
    }

    // The schema windows quote names as the grid does, in the server's own
    // dialect: a name with "]" that the grid can open can be given a column,
    // and a table so named can be made.
    void namesWithClosingBracketWorkInTheSchemaWindows()
    {
        // The table name holds "]", which a quoting in brackets would cut short.
        Fixture::exec(db, u"CREATE TABLE \"odd]name\" (v varchar(5));\nINSERT INTO \"odd]name\" VALUES ('kept')"_s);
        GridEditor& editor = openTable(db, u"odd]name"_s);
        addColumnWhenItOpens(u"x]y"_s);
        click(ctl<QPushButton>(editor, "chkNewColumn"));
        QVERIFY2(errorBoxes().isEmpty(), qPrintable(errorBoxes().join(u'\n')));
        QCOMPARE(captions(), (QStringList{u"v"_s, u"x]y"_s}));
        QCOMPARE(shown(0, 0), u"kept"_s);

        Fixture::messages().clear();
        // PushButton1 on the editor leads back to the chooser.
        QTest::mouseClick(ctl<QPushButton>(editor, "PushButton1"), Qt::LeftButton);
        TableChooser& chooser = Windows::tableChooser();
        whenModalOpens([](QDialog* dialog) {
            auto* t = qobject_cast<NewTableDialog*>(dialog);
            typeInto(ctl<QLineEdit>(t, "txtName"), u"new]table"_s);
            addColumnWhenItOpens(u"c"_s);
            click(ctl<QPushButton>(t, "PushButton4"));
            click(ctl<QPushButton>(t, "PushButton2"));
        });
        click(ctl<QPushButton>(chooser, "PushButton1"));
        QVERIFY2(errorBoxes().isEmpty(), qPrintable(errorBoxes().join(u'\n')));
        checkRefilled(chooser, {u"Zebra"_s, u"odd]name"_s, u"new]table"_s}); // in the catalogue's order
    }

    // A statement the server refuses is a box; the create-table window keeps
    // what was typed.
    void refusedTableKeepsWhatWasTyped()
    {
        TableChooser& chooser = chooserWithStaleList();
        QString nameAfterRefusal;
        whenModalOpens([&nameAfterRefusal](QDialog* dialog) {
            auto* t = qobject_cast<NewTableDialog*>(dialog);
            typeInto(ctl<QLineEdit>(t, "txtName"), u"Zebra"_s); // there already
            addColumnWhenItOpens(u"c"_s);
            click(ctl<QPushButton>(t, "PushButton4"));
            click(ctl<QPushButton>(t, "PushButton2"));
            // The name is read only if the window stayed open after the refusal.
            if (QApplication::activeModalWidget() == t)
                nameAfterRefusal = ctl<QLineEdit>(t, "txtName")->text();
            click(ctl<QPushButton>(t, "PushButton3"));
        });
        click(ctl<QPushButton>(chooser, "PushButton1"));
        const QStringList boxes = errorBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].contains(at(u"frmNewTable.PushButton2_Click"_s, 128)), qPrintable(boxes[0]));
        QCOMPARE(nameAfterRefusal, u"Zebra"_s);
        checkRefilled(chooser, {u"Zebra"_s});
    }

    void unreachableDatabaseKeepsTheColumnWindowAway()
    {
        SKIP_ON_SERVER("copies and moves the database file");
        // The database sits in a folder that goes away once the table is open.
        const QString folder = freshFolder(u"going"_s);
        // The table is opened from a copy in a folder that can be moved away.
        QVERIFY(QFile::copy(db, folder + u"/x.db"_s));
        GridEditor& editor = openTable(folder + u"/x.db"_s, u"Zebra"_s);
        typeInto(0, 0, u"typed"_s); // written before the window would open
        const QString gone = Fixture::tempPath(u"gone"_s);
        QDir(gone).removeRecursively();
        // Renaming the folder leaves the path the session holds with nothing there.
        auto serverIsGone = [&] { QVERIFY(QDir().rename(folder, gone)); };
        bool appeared = false;
        whenModalOpens([&appeared](QDialog*) { appeared = true; });
        // Leaving the row writes it; then the server goes.
        QVERIFY(ctl<DataGrid>(editor, "DataGrid1")->letGoOfRow());
        serverIsGone();
        click(ctl<QPushButton>(editor, "chkNewColumn"));
        // Anything posted by the click gets the chance to show before the checks below.
        QCoreApplication::processEvents();
        QVERIFY(!appeared);
        QVERIFY(!Windows::addColumnDialogLoaded());
        // The copy in its new folder holds the row written before the move.
        QCOMPARE(Fixture::scalar(gone + u"/x.db"_s, u"SELECT Name FROM Zebra"_s), u"typed"_s);

        const QStringList boxes = errorBoxes();
        QVERIFY(!boxes.isEmpty());
        QVERIFY2(boxes[0].contains(u"\r\nin Tabloom11/7/2013.Form3.chkNewColumn_Click at line 106\r"_s),
                 qPrintable(boxes[0]));
        // The handler carries on: reopening the table fails the same way.
        QVERIFY(boxes.size() >= 2);
        // The last box comes from reopening the table, which fails the same way.
        QVERIFY(boxes.last().contains(u"Form3.chkNewColumn_Click at line 116"_s));
        QVERIFY(editor.isVisible());
    }
};

TABLOOM_TEST_MAIN(SchemaFlowsTest)
#include "tst_schemaflows.moc"
