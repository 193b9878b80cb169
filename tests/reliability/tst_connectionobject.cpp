// A connection object that cannot be made, as when its allocation fails:
// each handler that makes one reports that at the line that makes it, and
// every later step that needs the object at its own line, and carries on
// with its numbered steps instead of crashing.

#include "TestHelpers.h"
#include "../editor/GridDriver.h"

#include "AddColumnDialog.h"
#include "Connection.h"
#include "NewTableDialog.h"
#include "Pointer.h"

#include <QLabel>
#include <QRegularExpression>
#include <new>

using namespace GridDriver;
using namespace Qt::StringLiterals;

namespace {

const QString kNoObject = u"There is no connection object: it could not be made."_s;

// A factory whose allocation always fails; counts its calls.
ConnectionFactory failingAllocation(int& calls)
{
    // The counter is captured by reference, so it must outlive every call; each test keeps it as a
    // local of its own slot. Every call counts itself and throws, so no Connection is ever
    // returned.
    return [&calls]() -> std::shared_ptr<Connection> {
        ++calls;
        throw std::bad_alloc();
    };
}

// The line each error box names for the handler; -1 for a box of another.
QList<int> boxLines(const QString& handler)
{
    // The handler is escaped so the dot between form and method matches only itself; the digits
    // after "at line" are captured.
    const QRegularExpression at(
        u"\r\nin Tabloom11/7/2013\\.%1 at line (\\d+)\r"_s.arg(QRegularExpression::escape(handler)));
    QList<int> lines;
    for (const QString& box : errorBoxes()) {
        const QRegularExpressionMatch match = at.match(box);
        // A box from another handler still takes a place as -1, so the list lines up box by box
        // with the expected lines.
        lines << (match.hasMatch() ? match.captured(1).toInt() : -1);
    }
    return lines;
}

// One object was asked for, and the boxes named these lines of the handler:
// the allocation's own failure first, then each step that needed the object.
void checkReported(int made, const QString& handler, const QList<int>& lines)
{
    // Exactly one call means the handler did not ask for a new object at each later step.
    QCOMPARE(made, 1);
    QCOMPARE(boxLines(handler), lines);
    const QStringList boxes = errorBoxes();
    // A failed comparison above returns from this function, so the indexing here runs only when
    // the box count matched the expected lines, which are at least four in every test.
    QVERIFY2(boxes[0].startsWith(u"Out of memory.\r\n"_s), qPrintable(boxes[0]));
    QVERIFY2(boxes[1].startsWith(kNoObject + u"\r\n"_s), qPrintable(boxes[1]));
}

void click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

QString twoTables()
{
    const QString db = Fixture::databaseWith(u"CREATE TABLE alpha (id INTEGER PRIMARY KEY, name varchar(20));\n"
                                             u"INSERT INTO alpha VALUES (1, 'Ann');\n"
                                             u"CREATE TABLE beta (id INTEGER PRIMARY KEY)"_s);
    return db;
}

} // namespace

class ConnectionObjectTest : public QObject {
    Q_OBJECT
private slots:
    // Each test starts from a reset fixture, so boxes, answers and windows from an earlier test do
    // not count.
    void init() { Fixture::reset(); }

    void chooserNextStillShowsTheEditor()
    {
        Fixture::useDatabase(twoTables());
        TableChooser& chooser = Windows::tableChooser();
        int made = 0;
        chooser.makeConnection = failingAllocation(made);
        // The list is filled before the click, so item 0 is the first table, alpha, and the
        // editor's caption names it.
        chooser.FillTableList();
        chooser.show();
        auto* list = ctl<QListWidget>(chooser, "List1");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());

        click(ctl<QPushButton>(chooser, "PushButton3"));

        checkReported(made, u"Form2.PushButton3_Click"_s, {100, 108, 112, 126});
        GridEditor& editor = Windows::gridEditor();
        QVERIFY(editor.isVisible());
        QCOMPARE(ctl<QLabel>(editor, "Label2")->text(), u" Now Editing: alpha"_s);
        // With no connection object the grid is left unbound, yet the editor still opens.
        QVERIFY(!ctl<DataGrid>(editor, "DataGrid1")->isBound());
        QVERIFY(!chooser.isVisible());
        // The handler sets the pointer back to the default even though its steps failed.
        QCOMPARE(chooser.pointer().value(), int(PointerKind::Default));
    }

    void chooserCreateTableStillRereadsTheList()
    {
        Fixture::useDatabase(twoTables());
        TableChooser& chooser = Windows::tableChooser();
        int made = 0;
        chooser.makeConnection = failingAllocation(made);
        chooser.show();
        bool newTableWindow = false;
        whenModalOpens([&](QDialog* dialog) { newTableWindow = qobject_cast<NewTableDialog*>(dialog) != nullptr; });

        click(ctl<QPushButton>(chooser, "PushButton1"));

        QVERIFY(newTableWindow);
        // The handler still opens the new-table window and rereads the list, which keeps both
        // tables with the first row current.
        checkReported(made, u"Form2.PushButton1_Click"_s, {102, 108, 112, 120});
        auto* list = ctl<QListWidget>(chooser, "List1");
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->currentRow(), 0);
        QVERIFY(chooser.isEnabled());
        QCOMPARE(chooser.pointer().value(), int(PointerKind::Default));
    }

    void addNewColumnStillRebindsAndTheEditorGoesOn()
    {
        // The table is opened with a working connection before the factory is swapped, so no box
        // exists yet.
        GridEditor& editor = openTable(twoTables(), u"alpha"_s);
        QVERIFY(errorBoxes().isEmpty());
        int made = 0;
        editor.makeConnection = failingAllocation(made);
        bool columnWindow = false;
        whenModalOpens([&](QDialog* dialog) { columnWindow = qobject_cast<AddColumnDialog*>(dialog) != nullptr; });

        click(ctl<QPushButton>(editor, "chkNewColumn"));

        QVERIFY(columnWindow);
        checkReported(made, u"Form3.chkNewColumn_Click"_s, {102, 108, 112, 116});
        QVERIFY(editor.isVisible());
        // The Back button still moving to the chooser shows the editor was left usable.
        click(ctl<QPushButton>(editor, "PushButton1")); // < Back still works
        QVERIFY(Windows::tableChooser().isVisible());
    }

    void newTableSaveKeepsTheWindowForAnotherTry()
    {
        const QString db = twoTables();
        Fixture::useDatabase(db);
        int made = 0;
        bool openAfterFailure = false;
        Windows::newTableDialog().makeConnection = failingAllocation(made);
        whenModalOpens([&](QDialog* dialog) {
            auto* window = qobject_cast<NewTableDialog*>(dialog);
            QVERIFY(window);
            ctl<QLineEdit>(window, "txtName")->setFocus();
            QTest::keyClicks(ctl<QLineEdit>(window, "txtName"), u"People"_s);
            window->appendFieldRow(FieldRow{u"id"_s, u"INT"_s, {}, {}});
            click(ctl<QPushButton>(window, "PushButton2"));
            // After the failed save the window must still be the active modal one, so the user can
            // try again.
            openAfterFailure = QApplication::activeModalWidget() == window;
            // NewConnection is not counted, so the tally stays at one after this second, working
            // save.
            window->makeConnection = NewConnection; // memory again: Save now works
            click(ctl<QPushButton>(window, "PushButton2"));
        });
        Windows::newTableDialog().ShowModal(Fixture::fields());

        checkReported(made, u"frmNewTable.PushButton2_Click"_s, {100, 118, 122, 128, 130});
        QVERIFY(openAfterFailure);
        QCOMPARE(Fixture::scalar(db, u"SELECT count(*) FROM sqlite_master WHERE name = 'People'"_s), u"1"_s);
        // The successful save unloads the dialog.
        QVERIFY(!Windows::newTableDialogLoaded());
    }
};

TABLOOM_TEST_MAIN(ConnectionObjectTest)
#include "tst_connectionobject.moc"
