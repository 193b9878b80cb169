// The list of user tables and the login window's way on to the chooser.

#include "Catalogue.h"
#include "LoginWindow.h"
#include "TableChooser.h"
#include "Windows.h"
#include "TestHelpers.h"
#include "ErrorReport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace {

// Tests that the table chooser's FillTableList replaces its list with the database's user tables,
// and that pressing PushButton3 on the login window fills and shows that chooser. Each test builds
// a database through Fixture. It then drives either Windows::tableChooser directly or a login
// window typed into by loginFor, and checks the list's entries, which windows are visible and the
// messages Fixture recorded. Failure cases point at unreachableDatabase, whose folder does not
// exist. Several tests schedule a zero-delay QTimer so that something happens while the fill lets
// events through: the list is deleted, the button is pressed again, or the login window is closed.
QStringList entries(const QListWidget& list)
{
    QStringList names;
    for (int i = 0; i < list.count(); ++i)
        names << list.item(i)->text();
    return names;
}

// The login window, shown and filled in by typing, as a user would.
LoginWindow& loginFor(const QString& databasePath)
{
    LoginWindow& login = Windows::loginWindow();
    login.show();
    typeLogin(login, databasePath);
    return login;
}

// A path whose folder does not exist: no database opens there.
QString unreachableDatabase()
{
    return Fixture::tempPath(QStringLiteral("no-such-folder/shop.db"));
}

} // namespace

class CatalogueTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before every test slot, so each test starts from the fixture's reset
    // state rather than what the previous test left.
    void init() { Fixture::reset(); }

    void listsOnlyUserTablesInTheServersOrder()
    {
        // Of these nine objects only zebra, Order Details, we[ir]d and Abacus should survive.
        // system_log, CustomerSysData and mysysTEM hold "sys" in three different cases, and Totals
        // and plain are views.
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE zebra (id INTEGER PRIMARY KEY);\n"
                                                                "CREATE TABLE [Order Details] (id INTEGER);\n"
                                                                "CREATE TABLE system_log (id INTEGER);\n"
                                                                "CREATE TABLE CustomerSysData (id INTEGER);\n"
                                                                "CREATE TABLE \"we[ir]d\" (id INTEGER);\n"
                                                                "CREATE TABLE Abacus (id INTEGER);\n"
                                                                "CREATE TABLE mysysTEM (id INTEGER);\n"
                                                                "CREATE VIEW Totals AS SELECT id FROM zebra;\n"
                                                                "CREATE VIEW plain AS SELECT 1 AS one"));
        Fixture::useDatabase(db);
        TableChooser& chooser = Windows::tableChooser();
        QListWidget& list = *ctl<QListWidget>(chooser, "List1");
        // A stale item is planted first, so a fill that appended instead of clearing would fail
        // the comparison.
        list.addItem(QStringLiteral("left over"));
        chooser.FillTableList();
        // Bare names as the server gives them, in its order; no views, no
        // name holding "sys" in any case.
        QCOMPARE(Fixture::inListingOrder(entries(list)),
                 Fixture::inListingOrder({QStringLiteral("zebra"), QStringLiteral("Order Details"),
                                          QStringLiteral("we[ir]d"), QStringLiteral("Abacus")}));
    }

    void emptyDatabaseEmptiesTheList()
    {
        // The only object is a view, so there are zero user tables and both stale items must go,
        // leaving a count of 0.
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE VIEW v AS SELECT 1 AS one"));
        Fixture::useDatabase(db);
        TableChooser& chooser = Windows::tableChooser();
        QListWidget& list = *ctl<QListWidget>(chooser, "List1");
        list.addItems({QStringLiteral("old"), QStringLiteral("older")});
        chooser.FillTableList();
        QCOMPARE(list.count(), 0);
    }

    void failuresLeaveTheOldListAndStaySilent()
    {
        TableChooser& chooser = Windows::tableChooser();
        QListWidget& list = *ctl<QListWidget>(chooser, "List1");
        list.addItems({QStringLiteral("Customers"), QStringLiteral("Orders")});

        Fixture::useDatabase(unreachableDatabase());
        // This confirms that the connection itself fails, so the throw below comes from connecting
        // and not from some other cause.
        QVERIFY(!CanConnect(Fixture::fieldsFor(unreachableDatabase())));
        // The failure surfaces as a thrown exception, and the list keeps Customers and Orders with
        // no message box; reporting is left to the caller.
        QVERIFY_THROWS_EXCEPTION(std::exception, chooser.FillTableList());
        QCOMPARE(entries(list), (QStringList{QStringLiteral("Customers"), QStringLiteral("Orders")}));
        QVERIFY(Fixture::messages().shown.isEmpty());
    }

    void listGoneDuringTheFillStopsIt()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE a (x int);\nCREATE TABLE b (x int);\nCREATE TABLE c (x int)"));
        Fixture::useDatabase(db);
        TableChooser& chooser = Windows::tableChooser();
        QListWidget* list = ctl<QListWidget>(chooser, "List1");
        // The timer fires only once the fill processes events. Because the list is the timer's
        // context, the lambda runs only while the list still exists.
        QTimer::singleShot(0, list, [list] { delete list; });
        chooser.FillTableList(); // must not touch the deleted list
        // Reaching this line without a crash is the whole check.
        QVERIFY(true);
    }

    void nextFillsAndShowsTheChooser()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE Customers (id INTEGER PRIMARY KEY);\nCREATE TABLE Orders (id INTEGER)"));
        LoginWindow& login = loginFor(db);
        // One click must load the chooser, show it, hide the login window and fill the list.
        QTest::mouseClick(ctl<QPushButton>(login, "PushButton3"), Qt::LeftButton);
        QVERIFY(Windows::tableChooserLoaded());
        TableChooser& chooser = Windows::tableChooser();
        QVERIFY(chooser.isVisible());
        QVERIFY(!login.isVisible());
        QCOMPARE(Fixture::inListingOrder(entries(*ctl<QListWidget>(chooser, "List1"))),
                 Fixture::inListingOrder({QStringLiteral("Customers"), QStringLiteral("Orders")}));
        // After the fill, the first row is made current.
        QCOMPARE(ctl<QListWidget>(chooser, "List1")->currentRow(), 0);
        QVERIFY(Fixture::messages().shown.isEmpty());
    }

    void nextOnADatabaseWithoutTablesShowsAnEmptyChooser()
    {
        // newDatabase has no tables, so the chooser still appears but with no rows and nothing
        // selected.
        LoginWindow& login = loginFor(Fixture::newDatabase());
        QTest::mouseClick(ctl<QPushButton>(login, "PushButton3"), Qt::LeftButton);
        QVERIFY(Windows::tableChooser().isVisible());
        QCOMPARE(ctl<QListWidget>(Windows::tableChooser(), "List1")->count(), 0);
        QVERIFY(ctl<QListWidget>(Windows::tableChooser(), "List1")->selectedItems().isEmpty());
        QVERIFY(Fixture::messages().shown.isEmpty());
    }

    void nextThatCannotConnectDoesNothingVisible()
    {
        LoginWindow& login = loginFor(unreachableDatabase());
        QTest::mouseClick(ctl<QPushButton>(login, "PushButton3"), Qt::LeftButton);
        QVERIFY(Fixture::messages().shown.isEmpty());
        QVERIFY(login.isVisible());
        QVERIFY(!Windows::tableChooserLoaded() || !Windows::tableChooser().isVisible());
        // After a failed connection, Text1 still holds the server exactly as typed.
        QCOMPARE(ctl<QLineEdit>(login, "Text1")->text(), Fixture::fieldsFor(unreachableDatabase()).server);
    }

    void catalogueFailureIsReportedAndTheChooserStillShows()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE Customers (id INTEGER)"));
        LoginWindow& login = loginFor(db);
        // The server answers the silent test, and is gone when the chooser
        // reads its catalogue.
        QObject::disconnect(&login, &LoginWindow::tablesWanted, nullptr, nullptr);
        QObject::connect(&login, &LoginWindow::tablesWanted, &login, [](Handler& h, const ConnectionFields&) {
            Windows::tableChooser().showTablesOf(h, Fixture::fieldsFor(unreachableDatabase()));
        });
        QTest::mouseClick(ctl<QPushButton>(login, "PushButton3"), Qt::LeftButton);
        // Exactly one box is expected, titled Application Error, whose text carries the handler
        // name and line asserted below.
        QCOMPARE(Fixture::messages().shown.size(), 1);
        const MessageRequest box = Fixture::messages().shown.first();
        QCOMPARE(box.title, QStringLiteral("Application Error"));
        QVERIFY(box.text.contains(QStringLiteral("in Tabloom11/7/2013.Form1.PushButton3_Click ")));
        QVERIFY(box.text.contains(QStringLiteral("at line 102")));
        // Even after the reported failure, the chooser is shown and the login window hidden.
        QVERIFY(Windows::tableChooser().isVisible());
        QVERIFY(!login.isVisible());
    }

    void secondNextDuringTheFillIsIgnored()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE a (x int);\nCREATE TABLE b (x int);\nCREATE TABLE c (x int)"));
        LoginWindow& login = loginFor(db);
        // The fill lets events through; the user presses again meanwhile.
        QTimer::singleShot(0, ctl<QPushButton>(login, "PushButton3"), [&login] { QTest::mouseClick(ctl<QPushButton>(login, "PushButton3"), Qt::LeftButton); });
        QTest::mouseClick(ctl<QPushButton>(login, "PushButton3"), Qt::LeftButton);
        QCOMPARE(entries(*ctl<QListWidget>(Windows::tableChooser(), "List1")),
                 (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        QVERIFY(Fixture::messages().shown.isEmpty());
    }

    void closingTheLoginDuringTheFillEndsWithoutAChooser()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE a (x int);\nCREATE TABLE b (x int)"));
        LoginWindow& login = loginFor(db);
        QPointer<LoginWindow> watched(&login);
        // Closing the login mid-fill must send exactly one end request and leave the chooser never
        // created.
        QTimer::singleShot(0, &login, [&login] { login.close(); });
        QTest::mouseClick(ctl<QPushButton>(login, "PushButton3"), Qt::LeftButton);
        QCOMPARE(Fixture::endRequests(), 1);
        QVERIFY(!Windows::tableChooserLoaded());
        QVERIFY(Fixture::messages().shown.isEmpty());
    }
};

TABLOOM_TEST_MAIN(CatalogueTest)
#include "tst_catalogue.moc"
