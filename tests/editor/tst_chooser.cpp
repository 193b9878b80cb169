// Finding a table in the chooser by typing part of its name, and the table
// last opened with a login selected when that login lists its tables again.

#include "GridDriver.h"
#include "LastOpenedTable.h"
#include "LoginWindow.h"
#include "NewTableDialog.h"
#include "SettingsStore.h"
#include "TestHelpers.h"

#include <QLabel>

using namespace GridDriver;

namespace {

// Each helper looks its control up by name on every call, in whatever Windows::tableChooser()
// returns at that moment, so a refilled or reshown chooser is read as it now stands.
QListWidget* list() { return ctl<QListWidget>(Windows::tableChooser(), "List1"); }
QLineEdit* findBox() { return ctl<QLineEdit>(Windows::tableChooser(), "FindTable"); }
// Lowered text of the current item, or an empty QString when no item is current; with no match,
// listed({}).value(0) is also an empty QString, so the "nothing" row expects no current item at
// all.
QString current() { return list()->currentItem() ? list()->currentItem()->text().toLower() : QString(); }

// Names in the order the chooser lists them, lowered as the test server lowers them.
QStringList listed(const QStringList& names)
{
    // Fixture::inListingOrder puts the names in the chooser's order, and each is lowered so both
    // sides compare alike: current() and shownEntries() lower what the list shows too.
    QStringList lowered;
    for (const QString& name : Fixture::inListingOrder(names))
        lowered << name.toLower();
    return lowered;
}

QStringList shownEntries()
{
    // The find box hides rows rather than taking them out, so only rows not hidden count here
    // while list()->count() stays the full number of tables, which the Esc check relies on.
    QStringList names;
    for (int row = 0; row < list()->count(); ++row)
        if (!list()->isRowHidden(row))
            names << list()->item(row)->text().toLower();
    return names;
}

// Types with the keyboard in the control named (or, "Ctrl+F", after Ctrl+F
// on Next >): the find box takes the text either way.
void typeFrom(const QByteArray& from, const QString& text)
{
    // For "Ctrl+F" focus goes first to PushButton3, so the shortcut is tried from a control other
    // than the find box; for any other name that control itself gets focus, and the test later
    // checks the typing still lands in the find box.
    const bool ctrlF = from == "Ctrl+F";
    ctl<QWidget>(Windows::tableChooser(), ctrlF ? "PushButton3" : from.constData())->setFocus();
    if (ctrlF)
        key(Qt::Key_F, Qt::ControlModifier);
    type(text);
}

// Five tables, and on the server sales.refunds, of another schema than the login's.
QString shop()
{
    // The five tables exist in every run; "Order Details" carries a space, and "Customers" and
    // "CustomerNotes" share a prefix.
    const QString db = Fixture::newDatabase();
    Fixture::exec(db, QStringLiteral("CREATE TABLE Customers (id INTEGER);\nCREATE TABLE Orders (id INTEGER);\n"
                                     "CREATE TABLE [Order Details] (id INTEGER);\nCREATE TABLE Products (id INTEGER);\n"
                                     "CREATE TABLE CustomerNotes (id INTEGER)"));
    // Only the server run gets a second schema, so the "another schema" row skips on SQLite.
    if (Fixture::onServer()) {
        Fixture::exec(db, QStringLiteral("CREATE SCHEMA sales"));
        Fixture::exec(db, QStringLiteral("CREATE TABLE sales.refunds (id INTEGER)"));
    }
    return db;
}

// The database is chosen before FillTableList so the list is filled from it; show and activate
// come last so the keys sent afterwards reach the chooser.
TableChooser& chooserOf(const QString& db)
{
    Fixture::useDatabase(db);
    TableChooser& chooser = Windows::tableChooser();
    chooser.FillTableList();
    chooser.show();
    activate(chooser);
    return chooser;
}

} // namespace

// Each slot drives the table chooser by keyboard and mouse through GridDriver helpers, starting
// from Fixture::reset through init.
class ChooserTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Fixture::reset(); }

    // Columns: the text typed, the expected matches in any order (listed() orders them), the
    // control typed in, how many times Down is pressed, and the control Enter is pressed in.
    void typingNarrowsAndEnterOpensTheMatch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("matches");
        QTest::addColumn<QByteArray>("typedIn");
        QTest::addColumn<int>("downs");
        QTest::addColumn<QByteArray>("enterIn");
        const QStringList orders{"Orders", "Order Details"};
        const QByteArray box("FindTable"), list("List1"), ctrlF("Ctrl+F");
        // "der" sits inside both "Orders" and "Order Details", so both stay shown and the first in
        // listing order is current.
        QTest::newRow("part of the name") << "der" << orders << box << 0 << box;
        QTest::newRow("any case, typed in the list, Down") << "ORDER" << orders << list << 1 << box;
        // Three Downs over two matches: the expected choice is index min(3, 2 - 1) = 1, so Down
        // stops at the last match.
        QTest::newRow("Ctrl+F, Down past the last") << "order" << orders << ctrlF << 3 << box;
        // "r d" spans the space inside "Order Details", so only that table matches.
        QTest::newRow("a space, Enter in the list") << "r d" << QStringList{"Order Details"} << list << 0 << list;
        QTest::newRow("another schema") << "SALES.re" << QStringList{"sales.refunds"} << box << 0 << box;
        // No match: Next > is disabled, the result label reads "No table matches", and Enter must
        // open nothing.
        QTest::newRow("nothing") << "zz" << QStringList{} << ctrlF << 0 << box;
    }
    void typingNarrowsAndEnterOpensTheMatch()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, matches);
        QFETCH(QByteArray, typedIn);
        QFETCH(int, downs);
        QFETCH(QByteArray, enterIn);
        // SQLite has no sales.refunds, so the row that types a schema name has nothing to find
        // there.
        if (typed.startsWith(QLatin1String("SALES")) && !Fixture::onServer())
            QSKIP("SQLite lists no schemas");
        TableChooser& chooser = chooserOf(shop());
        QPushButton* next = ctl<QPushButton>(chooser, "PushButton3");
        typeFrom(typedIn, typed);
        // Whichever control the typing started from, focus ends in the find box holding exactly
        // the typed text.
        QCOMPARE(focused(), findBox());
        QCOMPARE(findBox()->text(), typed);
        Fixture::screenshot(&chooser, QStringLiteral("Form2 find ") + QLatin1String(QTest::currentDataTag()));
        QCOMPARE(shownEntries(), listed(matches));
        QCOMPARE(current(), listed(matches).value(0));
        // Next > is enabled and the "No table matches" label absent exactly when something
        // matches.
        QCOMPARE(next->isEnabled(), !matches.isEmpty());
        QCOMPARE(ctl<QLabel>(chooser, "FindTableResult")->text() == QLatin1String("No table matches"), matches.isEmpty());
        for (int i = 0; i < downs; ++i)
            key(Qt::Key_Down);
        // The choice is read before Enter, because Enter opens the grid editor and the chooser's
        // current item no longer matters afterwards.
        const QString chosen = current();
        ctl<QWidget>(chooser, enterIn.constData())->setFocus();
        key(Qt::Key_Return);
        if (matches.isEmpty()) {
            QVERIFY(!Windows::gridEditorLoaded());
            key(Qt::Key_Escape); // empties the box: every table again
            QCOMPARE(shownEntries().size(), list()->count());
            QVERIFY(next->isEnabled());
            return;
        }
        // The chosen index is min(downs, matches - 1): with "ORDER" and one Down it is 1, so
        // "order details" is opened.
        QCOMPARE(chosen, listed(matches).value(std::min<int>(downs, matches.size() - 1)));
        QCOMPARE(Windows::gridEditor().session().table.shown().toLower(), chosen);
        // The editor's caption starts with a space; both sides are lowered before the comparison.
        QCOMPARE(ctl<QLabel>(Windows::gridEditor(), "Label2")->text().toLower(), QStringLiteral(" now editing: ") + chosen);
        QVERIFY(messages().isEmpty());
    }

    // The filter typed before a refill must still apply afterwards, so a table created meanwhile
    // shows only because its name contains "order".
    void aRefillAfterCreateNewTableStaysNarrowed()
    {
        const QString db = shop();
        TableChooser& chooser = chooserOf(db);
        typeFrom("FindTable", QStringLiteral("order"));
        // Queued with zero delay on the dialog before the click, so the lambda runs once the
        // dialog's event loop is running: it creates AnOrderArchive while the dialog is open, then
        // rejects it.
        QTimer::singleShot(0, &Windows::newTableDialog(), [db] {
            Fixture::exec(db, QStringLiteral("CREATE TABLE AnOrderArchive (id INTEGER)"));
            Windows::newTableDialog().reject();
        });
        // The click is expected to return only after the queued lambda has rejected the new-table
        // dialog and the list has been filled again.
        QTest::mouseClick(ctl<QPushButton>(chooser, "PushButton1"), Qt::LeftButton);
        QCOMPARE(shownEntries(), listed({"Orders", "Order Details", "AnOrderArchive"}));
        QCOMPARE(current(), shownEntries().first());
    }

    // sameDatabase: the second login names the same database as the first; tableDropped: Products
    // is dropped before logging in again.
    void theTableLastOpenedWithALoginIsSelected_data()
    {
        QTest::addColumn<bool>("sameDatabase");
        QTest::addColumn<bool>("tableDropped");
        QTest::newRow("the same login") << true << false;
        QTest::newRow("another login") << false << false;
        QTest::newRow("the table is gone") << true << true;
    }
    // Logs in, opens Products through the find box, goes Back to the chooser, then back to the
    // login window, optionally drops the table, and logs in again to db.
    void theTableLastOpenedWithALoginIsSelected()
    {
        QFETCH(bool, sameDatabase);
        QFETCH(bool, tableDropped);
        const QString first = shop();
        // A second shop() gives a different database, so the second login differs from the first.
        const QString db = sameDatabase ? first : shop();
        LoginWindow& login = Windows::loginWindow();
        login.show();
        typeLogin(login, first);
        QTest::mouseClick(ctl<QPushButton>(login, "PushButton3"), Qt::LeftButton);
        activate(Windows::tableChooser());
        typeFrom("FindTable", QStringLiteral("products"));
        key(Qt::Key_Return);
        // The existing comment names PushButton1 as < Back; PushButton2 on the chooser then
        // returns to the login window.
        QTest::mouseClick(ctl<QPushButton>(Windows::gridEditor(), "PushButton1"), Qt::LeftButton); // < Back
        QTest::mouseClick(ctl<QPushButton>(Windows::tableChooser(), "PushButton2"), Qt::LeftButton);
        // tableDropped rows all have sameDatabase true, so the dropped table is the one opened
        // before.
        if (tableDropped)
            Fixture::exec(db, QStringLiteral("DROP TABLE Products"));
        QLineEdit* database = ctl<QLineEdit>(login, "Text4");
        // selectAll makes keyClicks replace the database field's text rather than add to it.
        database->selectAll();
        QTest::keyClicks(database, Fixture::fieldsFor(db).database);
        QTest::mouseClick(ctl<QPushButton>(login, "PushButton3"), Qt::LeftButton);
        QVERIFY(Windows::tableChooser().isVisible());
        QCOMPARE(findBox()->text(), QString());
        // Products is selected again only for the same login whose table still exists; otherwise
        // the first listed table is current, and the find box starts empty either way.
        QCOMPARE(current(), sameDatabase && !tableDropped ? QStringLiteral("products") : shownEntries().first());
        QVERIFY(messages().isEmpty());
    }

    void onlyTheLatestLoginsAreKept()
    {
        // Each login(i) only yields login fields for the name "db/i"; here they serve as keys for
        // LastOpenedTable alone.
        const auto login = [](int i) { return Fixture::fieldsFor(QStringLiteral("db/%1").arg(i)); };
        // kLoginsKept + 1 logins, 0 through kLoginsKept, one more than are kept, so login 0 is
        // expected to be pushed out.
        for (int i = 0; i <= LastOpenedTable::kLoginsKept; ++i)
            LastOpenedTable::remember(login(i), TableName(QStringLiteral("s%1").arg(i), QStringLiteral("t.%1").arg(i)));
        // Remembering login 1 again makes it the latest, so the next new login pushes out login 2
        // rather than login 1.
        LastOpenedTable::remember(login(1), TableName(QStringLiteral("again")));
        LastOpenedTable::remember(login(LastOpenedTable::kLoginsKept + 1), TableName(QStringLiteral("new")));
        QVERIFY(!LastOpenedTable::of(login(0)));
        QVERIFY(!LastOpenedTable::of(login(2))); // the oldest once login 1 came back
        QCOMPARE(LastOpenedTable::of(login(1)).value_or(TableName()), TableName(QStringLiteral("again")));
        // Login 3's table keeps both parts, the second with a dot in it, as they were remembered.
        QCOMPARE(LastOpenedTable::of(login(3)).value_or(TableName()), TableName(QStringLiteral("s3"), QStringLiteral("t.3")));
        // Exactly kLoginsKept entries remain under LastTable in the settings store, so logins
        // pushed out are removed from it as well.
        QCOMPARE(SettingsStore::keysIn(QStringLiteral("LastTable")).size(), LastOpenedTable::kLoginsKept);
    }
};

TABLOOM_TEST_MAIN(ChooserTest)

#include "tst_chooser.moc"
