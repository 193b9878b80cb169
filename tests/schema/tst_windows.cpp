// The add-column and create-table windows driven as a person drives them:
// typing, choosing from the type list, ticking, clicking, pressing keys. The
// statements they send are watched on their way to a real SQLite database.

#include "TestHelpers.h"
#include "Catalogue.h"
#include "Failure.h"
#include "TestFixture.h"
#include "Windows.h"
#include "AddColumnDialog.h"
#include "NewTableDialog.h"
#include "TableChooser.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// One column as a person would type it into the add-column window. Fields left empty are typed as
// nothing.
struct Typed {
    QString name;
    QString type; // empty: leave the type the window chose
    QString m, d, defaultValue;
    bool autoIncrement = false;
};

// Focus comes first so the keystrokes land as a person's would. keyClicks adds to any text already
// in the box rather than replacing it.
void typeInto(QLineEdit* box, const QString& text)
{
    box->setFocus();
    QTest::keyClicks(box, text);
}

void click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

// The click lands at the centre of the row's rectangle, in viewport coordinates.
void clickRow(QTreeWidget* list, int row)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(row)).center());
}

void fillColumn(AddColumnDialog* w, const Typed& t)
{
    typeInto(ctl<QLineEdit>(w, "txtName"), t.name);
    // The type is chosen with keys: Home goes to the first entry, then Down until the text
    // matches. There are at most 26 steps, the list's full length, and a type that is not in the
    // list fails the comparison below.
    if (!t.type.isEmpty()) {
        ctl<QComboBox>(w, "cboDataType")->setFocus();
        QTest::keyClick(ctl<QComboBox>(w, "cboDataType"), Qt::Key_Home);
        for (int i = 0; i < 26 && ctl<QComboBox>(w, "cboDataType")->currentText() != t.type; ++i)
            QTest::keyClick(ctl<QComboBox>(w, "cboDataType"), Qt::Key_Down);
        QCOMPARE(ctl<QComboBox>(w, "cboDataType")->currentText(), t.type);
    }
    typeInto(ctl<QLineEdit>(w, "txtM"), t.m);
    typeInto(ctl<QLineEdit>(w, "txtD"), t.d);
    typeInto(ctl<QLineEdit>(w, "txtDefault"), t.defaultValue);
    if (t.autoIncrement) {
        ctl<QCheckBox>(w, "chkAutoInc")->setFocus();
        // Space toggles the checkbox, so a box that starts ticked would end unticked.
        QTest::keyClick(ctl<QCheckBox>(w, "chkAutoInc"), Qt::Key_Space);
    }
}

// Fills the add-column window that opens next and presses its Add button.
void addColumnWhenItOpens(const Typed& t)
{
    // t is captured by value because the handler runs later, when the window opens, after this
    // function has returned.
    whenModalOpens([t](QDialog* dialog) {
        auto* w = qobject_cast<AddColumnDialog*>(dialog);
        QVERIFY2(w, "the add-column window did not open");
        fillColumn(w, t);
        click(ctl<QPushButton>(w, "cmdAdd"));
    });
}

// Watches the statements a window sends, and sends them.
struct Recorder {
    QStringList sent;
    StatementRunner runner()
    {
        // The lambda keeps this, so the Recorder must outlive the window's use of the runner. Each
        // statement is recorded before it runs, so statements the server refuses still appear in
        // sent.
        return [this](Connection& c, const QString& statement) {
            sent << statement;
            ExecuteOnConnection(c, statement);
        };
    }
};

// Opens the add-column window as the grid editor does.
std::optional<ColumnDefinition> openFromGridEditor(Recorder& recorder,
                                                   AddColumnDialog::Purpose purpose = AddColumnDialog::Purpose::AddToTable)
{
    // The same window object is reused on every opening. Purpose, session and runner are set
    // before ShowModal, which blocks until the window closes.
    AddColumnDialog& w = Windows::addColumnDialog();
    w.setPurpose(purpose, Session{Fixture::fields(), u"Customers"_s});
    w.runStatement = recorder.runner();
    // The tests below show the result is empty for AddToTable and after Escape, and holds the
    // definition after Add for DefineField.
    return w.ShowModal();
}

QStringList columnsOf(const QString& db, const QString& table)
{
    return Fixture::columnNames(db, table);
}

QList<QStringList> listRows(const NewTableDialog& w)
{
    QList<QStringList> rows;
    // Each row becomes name, type, precision and identity text, matching the columns the list
    // shows.
    for (const FieldRow& r : w.fieldRows())
        rows << QStringList{r.name, r.dataType, r.precision, r.identity};
    return rows;
}

// Exactly one error box was shown, and it names this handler and line.
void checkOneBoxAt(const QString& handler, int line)
{
    const QStringList boxes = errorBoxes();
    QCOMPARE(boxes.size(), 1);
    // The box must contain the handler and line in this exact surrounding text, including the \r\n
    // before and the \r after.
    const QString where = u"\r\nin Tabloom11/7/2013.%1 at line %2\r"_s.arg(handler).arg(line);
    QVERIFY2(boxes[0].contains(where), qPrintable(boxes[0]));
}

// The identity text, with its spaces, as stored in a list row and copied into CREATE TABLE.
const QString kIdentity = u" IDENTITY(1,1) NOT NULL "_s;

} // namespace

// Registering Typed as a metatype lets it be used as a data column and read back with QFETCH.
Q_DECLARE_METATYPE(Typed)

class SchemaWindowsTest : public QObject {
    Q_OBJECT
    QString db;

private slots:
    // This runs before every test: a fresh fixture and a new database whose Customers table has
    // only Name, which the column-list checks rely on.
    void init()
    {
        Fixture::reset();
        db = Fixture::newDatabase();
        Fixture::exec(db, u"CREATE TABLE Customers (Name TEXT)"_s);
        Fixture::useDatabase(db);
    }

    void gridEditorModeAddsEachColumnAndStartsFreshEachTime()
    {
        Recorder recorder;
        const QList<Typed> columns = {{u"Age"_s, u"INT"_s},
                                      {u"Notes"_s, u"VARCHAR"_s, u"50"_s, {}, u"   "_s},
                                      {u"Price"_s, u"DECIMAL"_s, u"10"_s, u"2"_s},
                                      {u" Size"_s, {}, {}, u"4"_s},
                                      {u"code"_s, u"INT"_s, {}, {}, {}, true}};
        for (const Typed& t : columns) {
            // Every opening must start clean, with focus on the name, empty boxes, no tick and
            // BIGINT chosen. Otherwise the previous column's values would be typed on top.
            whenModalOpens([t](QDialog* dialog) {
                auto* w = qobject_cast<AddColumnDialog*>(dialog);
                // Leftovers of the last showing would leak into this column.
                QCOMPARE(w->focusWidget(), ctl<QLineEdit>(w, "txtName"));
                QCOMPARE(ctl<QLineEdit>(w, "txtName")->text() + ctl<QLineEdit>(w, "txtM")->text() + ctl<QLineEdit>(w, "txtD")->text() + ctl<QLineEdit>(w, "txtDefault")->text(), QString());
                QVERIFY(!ctl<QCheckBox>(w, "chkAutoInc")->isChecked());
                QCOMPARE(ctl<QComboBox>(w, "cboDataType")->currentText(), u"BIGINT"_s);
                QCOMPARE(ctl<QComboBox>(w, "cboDataType")->count(), 26);
                Fixture::screenshot(w, u"frmNewColumn"_s);
                // The " Size" row leaves its type empty, so BIGINT stays chosen.
                fillColumn(w, t);
                if (t.name == "Age"_L1)
                    QTest::keyClick(ctl<QLineEdit>(w, "txtName"), Qt::Key_Return); // Enter adds too
                else
                    click(ctl<QPushButton>(w, "cmdAdd"));
            });
            // This blocks while the handler above fills the window and adds the column.
            openFromGridEditor(recorder);
            QVERIFY(!Windows::addColumnDialogLoaded());
        }
        // The Notes default of spaces is left out, and Size's D "4" is dropped because it has no
        // M.
        QCOMPARE(recorder.sent, QStringList({u"ALTER TABLE [Customers] ADD [Age] INT"_s,
                                             u"ALTER TABLE [Customers] ADD [Notes] VARCHAR (50)"_s,
                                             u"ALTER TABLE [Customers] ADD [Price] DECIMAL (10, 2)"_s,
                                             u"ALTER TABLE [Customers] ADD [ Size] BIGINT"_s,
                                             u"ALTER TABLE [Customers] ADD [code] INT IDENTITY(1,1) NOT NULL "_s}));
        QCOMPARE(columnsOf(db, u"Customers"_s), QStringList({u"Name"_s, u"Age"_s, u"Notes"_s, u"Price"_s, u" Size"_s, u"code"_s}));
        // Each added column shows exactly one "Column added." message.
        QCOMPARE(Fixture::messages().shown.size(), columns.size());
        for (const MessageRequest& m : Fixture::messages().shown) {
            QCOMPARE(m.text, u"Column added."_s);
            QCOMPARE(m.title, u"Add a New Column"_s);
            QCOMPARE(m.icon, MsgIcon::Information);
        }
    }

    void defaultComesWithItsColumnOrNotAtAll()
    {
        Recorder recorder;
        addColumnWhenItOpens({u"Status"_s, u"VARCHAR"_s, u"20"_s, {}, u"'none'"_s});
        openFromGridEditor(recorder);
        QCOMPARE(recorder.sent, QStringList{u"ALTER TABLE [Customers] ADD [Status] VARCHAR (20) "
                                            "CONSTRAINT [DF_Customers_Status] DEFAULT ('none')"_s});
        QCOMPARE(Fixture::messages().texts(), QStringList{u"Column added."_s});
        Fixture::exec(db, u"INSERT INTO Customers (Name) VALUES ('a')"_s);
        // The row inserted after the column was added takes the default, which proves it was sent
        // with the column.
        QCOMPARE(Fixture::scalar(db, u"SELECT Status FROM Customers"_s), u"none"_s);

        // A default the server refuses (SQLite takes no function's value for
        // an added column, SQL Server no default on an identity): the column
        // does not come without it, and nobody hears it was added.
        addColumnWhenItOpens(Fixture::onServer() ? Typed{u"Code"_s, u"INT"_s, {}, {}, u"0"_s, true}
                                                 : Typed{u"Code"_s, u"DATETIME"_s, {}, {}, u"getdate()"_s});
        openFromGridEditor(recorder);
        // The second statement is still sent and recorded.
        QCOMPARE(recorder.sent.size(), 2);
        QCOMPARE(Fixture::messages().shown.size(), 2);
        QVERIFY2(Fixture::messages().texts().last().contains(u"at line 120"_s), qPrintable(Fixture::messages().texts().last()));
        QVERIFY(!columnsOf(db, u"Customers"_s).contains(u"Code"_s));
    }

    void refusedFieldSendsNothingAndKeepsTheWindowOnIt_data()
    {
        QTest::addColumn<bool>("forNewTable");
        QTest::addColumn<Typed>("typed");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        const QString drop = u"; DROP TABLE victim; --"_s;
        QTest::newRow("M") << false << Typed{u"Notes"_s, u"VARCHAR"_s, u"10)"_s + drop} << u"txtM"_s << u"M (size"_s;
        QTest::newRow("D") << false << Typed{u"Price"_s, u"DECIMAL"_s, u"10"_s, u"2)"_s + drop} << u"txtD"_s << u"D (scale)"_s;
        QTest::newRow("default") << false << Typed{u"Status"_s, u"VARCHAR"_s, u"20"_s, {}, u"'new' FOR [Status]"_s + drop}
                                 << u"txtDefault"_s << u"Default must"_s;
        QTest::newRow("M of a new table's field") << true << Typed{u"Notes"_s, u"VARCHAR"_s, u"10, 2) NOT NULL, x INT"_s}
                                                  << u"txtM"_s << u"M (size"_s;
    }

    void refusedFieldSendsNothingAndKeepsTheWindowOnIt()
    {
        QFETCH(bool, forNewTable);
        QFETCH(Typed, typed);
        QFETCH(QString, field);
        QFETCH(QString, message);
        // A table named victim exists so the test can show that the appended statement never ran.
        Fixture::exec(db, u"CREATE TABLE victim (x INT)"_s);
        Recorder recorder;
        bool stayedOpen = false;
        QString focused;
        // Captured by reference, which holds because the handler runs inside openFromGridEditor
        // below.
        whenModalOpens([&](QDialog* dialog) {
            auto* w = qobject_cast<AddColumnDialog*>(dialog);
            fillColumn(w, typed);
            click(ctl<QPushButton>(w, "cmdAdd"));
            // After a refusal the window is still the active modal one and focus sits on the
            // refused box. Escape then closes it.
            stayedOpen = QApplication::activeModalWidget() == w;
            focused = w->focusWidget() ? w->focusWidget()->objectName() : QString();
            QTest::keyClick(ctl<QLineEdit>(w, "txtName"), Qt::Key_Escape);
        });
        const auto defined = openFromGridEditor(recorder, forNewTable ? AddColumnDialog::Purpose::DefineField
                                                                      : AddColumnDialog::Purpose::AddToTable);
        QVERIFY(stayedOpen);
        QCOMPARE(focused, field);
        // Escape closes the window without a definition.
        QVERIFY(!defined);
        QVERIFY(recorder.sent.isEmpty());
        QCOMPARE(Fixture::messages().shown.size(), 1);
        QVERIFY2(Fixture::messages().texts().first().startsWith(message), qPrintable(Fixture::messages().texts().first()));
        // The refusal is a single exclamation box naming the field, and neither table changes.
        QCOMPARE(Fixture::messages().shown.first().icon, MsgIcon::Exclamation);
        QCOMPARE(columnsOf(db, u"victim"_s), QStringList{u"x"_s});
        QCOMPARE(columnsOf(db, u"Customers"_s), QStringList{u"Name"_s});
    }

    void refusedColumnIsReportedWithoutSuccessOrDefault()
    {
        Recorder recorder;
        // A column of that name exists already: the server refuses the ALTER TABLE.
        addColumnWhenItOpens({u"Name"_s, u"INT"_s, u"10"_s, {}, u"0"_s});
        openFromGridEditor(recorder);
        // The refused statement is still sent in full, default included.
        QCOMPARE(recorder.sent, QStringList{u"ALTER TABLE [Customers] ADD [Name] INT (10) CONSTRAINT [DF_Customers_Name] DEFAULT (0)"_s});
        checkOneBoxAt(u"frmNewColumn.cmdAdd_Click"_s, 120);
        QCOMPARE(Fixture::messages().shown.size(), 1); // no "Column added."
        // The window closes even after the error.
        QVERIFY(!Windows::addColumnDialogLoaded());         // it closes all the same
    }

    void blankNameAndOtherWaysOutSendNothing()
    {
        Recorder recorder;
        bool stayedOpen = false;
        whenModalOpens([&stayedOpen](QDialog* dialog) {
            auto* w = qobject_cast<AddColumnDialog*>(dialog);
            // A name of only spaces makes Add do nothing: the window stays open and nothing is
            // sent, as the check on sent further down also covers.
            fillColumn(w, {u"   "_s, u"INT"_s, u"5"_s});
            click(ctl<QPushButton>(w, "cmdAdd"));
            stayedOpen = QApplication::activeModalWidget() == w;
            QTest::keyClick(ctl<QLineEdit>(w, "txtName"), Qt::Key_Escape);
        });
        openFromGridEditor(recorder);
        QVERIFY(stayedOpen);
        QVERIFY(!Windows::addColumnDialogLoaded());

        // Defining a field for a new table: Add only hands the definition back.
        addColumnWhenItOpens({u"Age"_s, u"INT"_s});
        // With DefineField, Add returns the definition and sends nothing.
        const auto defined = openFromGridEditor(recorder, AddColumnDialog::Purpose::DefineField);
        QVERIFY(defined && defined->name == u"Age"_s && defined->dataType == u"INT"_s);
        QVERIFY(!Windows::addColumnDialogLoaded());
        QVERIFY(recorder.sent.isEmpty());
        QVERIFY(Fixture::messages().shown.isEmpty());
        QCOMPARE(columnsOf(db, u"Customers"_s), QStringList{u"Name"_s});
    }

    void unreachableServerKeepsTheWindowsAway()
    {
        // The file path sits in a folder that does not exist, so the connection fails.
        Fixture::useDatabase(Fixture::tempPath(u"no-such-folder/x.db"_s));
        bool appeared = false;
        // A zero timer fires on the next pass of an event loop. If the window had opened modally,
        // its loop would run the timer while the window was showing.
        QTimer::singleShot(0, [&appeared] { appeared = QApplication::activeModalWidget() != nullptr; });
        Windows::addColumnDialog().setPurpose(AddColumnDialog::Purpose::AddToTable, Session{Fixture::fields(), u"Customers"_s});
        QVERIFY_THROWS_EXCEPTION(AppError, Windows::addColumnDialog().ShowModal());
        // This runs the timer now, after ShowModal has thrown.
        QCoreApplication::processEvents();
        QVERIFY(!appeared);
        QVERIFY(!Windows::addColumnDialogLoaded());

        // From the create-table window the failure is reported at its line 102.
        int rows = -1;
        whenModalOpens([&rows](QDialog* dialog) {
            auto* t = qobject_cast<NewTableDialog*>(dialog);
            click(ctl<QPushButton>(t, "PushButton4"));
            rows = ctl<QTreeWidget>(t, "ListView1")->topLevelItemCount();
        });
        Windows::newTableDialog().ShowModal(Fixture::fields());
        QCOMPARE(rows, 0);
        checkOneBoxAt(u"frmNewTable.cmdAdd_Click"_s, 102);
    }

    void createTableCollectsFieldsAndCreatesTheTable()
    {
        Recorder recorder;
        QList<QStringList> rowsBeforeSave;
        whenModalOpens([&](QDialog* dialog) {
            auto* t = qobject_cast<NewTableDialog*>(dialog);
            // The runner is set here because the window is reused and its runner is only taken
            // from the open window.
            t->runStatement = recorder.runner();
            typeInto(ctl<QLineEdit>(t, "txtName"), u"People"_s);
            // The default is not used in this mode, and D alone is ignored.
            for (const Typed& field : {Typed{u"id"_s, u"INT"_s, {}, u"3"_s, u"0"_s, true}, Typed{u"name"_s, u"VARCHAR"_s, u"50"_s},
                                       Typed{u"Price"_s, u"DECIMAL"_s, u"10"_s, u"2"_s}}) {
                // The handler must be registered before the click, because the click blocks in the
                // add-column window's modal loop.
                addColumnWhenItOpens(field);
                click(ctl<QPushButton>(t, "PushButton4"));
            }
            Fixture::screenshot(t, u"frmNewTable"_s);
            rowsBeforeSave = listRows(*t);
            // Selecting row 2 and pressing PushButton1 removes the price, so PushButton2 saves
            // only id and name.
            clickRow(ctl<QTreeWidget>(t, "ListView1"), 2); // the price goes again
            click(ctl<QPushButton>(t, "PushButton1"));
            click(ctl<QPushButton>(t, "PushButton2"));
        });
        Windows::newTableDialog().ShowModal(Fixture::fields());

        // The list stores the precision already in parentheses and the identity text in its own
        // column.
        QCOMPARE(rowsBeforeSave, QList<QStringList>({{u"id"_s, u"INT"_s, {}, kIdentity},
                                                     {u"name"_s, u"VARCHAR"_s, u"(50)"_s, {}},
                                                     {u"Price"_s, u"DECIMAL"_s, u"(10, 2)"_s, {}}}));
        // Rows are joined with "," and each ends in a space, which gives " ," and " )".
        QCOMPARE(recorder.sent, QStringList{u"CREATE TABLE [People]([id] INT   IDENTITY(1,1) NOT NULL ,[name] VARCHAR (50) )"_s});
        QCOMPARE(columnsOf(db, u"People"_s), QStringList({u"id"_s, u"name"_s}));
        QVERIFY(Fixture::messages().shown.isEmpty()); // no success message
        QVERIFY(!Windows::newTableDialogLoaded());
        // The chooser's catalogue sees the new table.
        Windows::tableChooser().FillTableList();
        QVERIFY(!ctl<QListWidget>(Windows::tableChooser(), "List1")->findItems(u"People"_s, Fixture::listedNameMatch()).isEmpty());
    }

    void refusedTableKeepsTheWindowNameAndFields()
    {
        // A table named Prices already exists, so the first CREATE TABLE is refused.
        Fixture::exec(db, u"CREATE TABLE Prices (x INT)"_s);
        Recorder recorder;
        QString nameAfterRefusal;
        QList<QStringList> rowsAfterRefusal;
        bool openAfterRefusal = false;
        whenModalOpens([&](QDialog* dialog) {
            auto* t = qobject_cast<NewTableDialog*>(dialog);
            t->runStatement = recorder.runner();
            typeInto(ctl<QLineEdit>(t, "txtName"), u"Prices"_s);
            addColumnWhenItOpens({u"Price"_s, u"DECIMAL"_s, u"10"_s, u"2"_s});
            click(ctl<QPushButton>(t, "PushButton4"));
            click(ctl<QPushButton>(t, "PushButton2"));
            // After the refusal the window stays open with its name and fields as they were.
            openAfterRefusal = QApplication::activeModalWidget() == t;
            nameAfterRefusal = ctl<QLineEdit>(t, "txtName")->text();
            rowsAfterRefusal = listRows(*t);
            // keyClicks appends, so the name becomes "Prices2".
            typeInto(ctl<QLineEdit>(t, "txtName"), u"2"_s); // the user corrects the name and saves again
            click(ctl<QPushButton>(t, "PushButton2"));
        });
        Windows::newTableDialog().ShowModal(Fixture::fields());

        QVERIFY(openAfterRefusal);
        QCOMPARE(nameAfterRefusal, u"Prices"_s);
        QCOMPARE(rowsAfterRefusal, QList<QStringList>({{u"Price"_s, u"DECIMAL"_s, u"(10, 2)"_s, {}}}));
        // Only one box is shown, from the first save. The second save goes through.
        checkOneBoxAt(u"frmNewTable.PushButton2_Click"_s, 128);
        QCOMPARE(recorder.sent, QStringList({u"CREATE TABLE [Prices]([Price] DECIMAL (10, 2) )"_s,
                                             u"CREATE TABLE [Prices2]([Price] DECIMAL (10, 2) )"_s}));
        QCOMPARE(columnsOf(db, u"Prices2"_s), QStringList{u"Price"_s});
        QVERIFY(!Windows::newTableDialogLoaded());
    }

    void saveNeedsANameAndFieldsAndDeleteNeedsASelection()
    {
        Recorder recorder;
        whenModalOpens([&](QDialog* dialog) {
            auto* t = qobject_cast<NewTableDialog*>(dialog);
            t->runStatement = recorder.runner();
            // Delete on an empty list does nothing and shows no box.
            click(ctl<QPushButton>(t, "PushButton1")); // Delete on an empty list: nothing
            for (const QString& field : {u"a"_s, u"b"_s}) {
                addColumnWhenItOpens({field, u"INT"_s});
                click(ctl<QPushButton>(t, "PushButton4"));
            }
            // Saving without a name does nothing and shows no box either.
            click(ctl<QPushButton>(t, "PushButton2")); // no name: nothing
            QVERIFY(Fixture::messages().shown.isEmpty());

            ctl<QTreeWidget>(t, "ListView1")->clearSelection();
            click(ctl<QPushButton>(t, "PushButton1"));
            checkOneBoxAt(u"frmNewTable.PushButton1_Click"_s, 102);
            QCOMPARE(listRows(*t).size(), 2);
            // Deleting row 1 leaves "a" alone in the list.
            clickRow(ctl<QTreeWidget>(t, "ListView1"), 1);
            click(ctl<QPushButton>(t, "PushButton1"));
            QCOMPARE(listRows(*t).value(0).value(0), u"a"_s);
            clickRow(ctl<QTreeWidget>(t, "ListView1"), 0);
            click(ctl<QPushButton>(t, "PushButton1"));
            QCOMPARE(listRows(*t).size(), 0);

            // The name check takes spaces, but with the list empty the save does nothing and adds
            // no box.
            typeInto(ctl<QLineEdit>(t, "txtName"), u"  "_s); // a name of spaces passes the test
            click(ctl<QPushButton>(t, "PushButton2"));           // but there are no fields: nothing
            QCOMPARE(errorBoxes().size(), 1);
            addColumnWhenItOpens({u"c"_s, u"INT"_s});
            click(ctl<QPushButton>(t, "PushButton4"));
            click(ctl<QPushButton>(t, "PushButton2"));
        });
        Windows::newTableDialog().ShowModal(Fixture::fields());
        // The name of spaces goes into the brackets as typed.
        QCOMPARE(recorder.sent, QStringList{u"CREATE TABLE [  ]([c] INT  )"_s});
        QVERIFY(!Windows::newTableDialogLoaded());
    }

    void cancelSendsNothingAndTheNextOpeningIsEmpty()
    {
        Recorder recorder;
        whenModalOpens([&](QDialog* dialog) {
            auto* t = qobject_cast<NewTableDialog*>(dialog);
            t->runStatement = recorder.runner();
            typeInto(ctl<QLineEdit>(t, "txtName"), u"Gone"_s);
            addColumnWhenItOpens({u"a"_s, u"INT"_s});
            click(ctl<QPushButton>(t, "PushButton4"));
            // PushButton3 cancels: nothing is sent.
            click(ctl<QPushButton>(t, "PushButton3"));
        });
        Windows::newTableDialog().ShowModal(Fixture::fields());
        QVERIFY(!Windows::newTableDialogLoaded());
        QVERIFY(recorder.sent.isEmpty());
        // The reused window is empty again after a cancel, so the next opening starts without the
        // name or field.
        QCOMPARE(ctl<QLineEdit>(Windows::newTableDialog(), "txtName")->text(), QString());
        QCOMPARE(ctl<QTreeWidget>(Windows::newTableDialog(), "ListView1")->topLevelItemCount(), 0);
    }
};

TABLOOM_TEST_MAIN(SchemaWindowsTest)
#include "tst_windows.moc"
