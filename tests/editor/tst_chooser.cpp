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

// The test server lowers the names it lists; SQLite keeps them.
QStringList lowered(QStringList names)
{
    for (QString& name : names)
        name = name.toLower();
    return names;
}

QListWidget* list() { return ctl<QListWidget>(Windows::tableChooser(), "List1"); }
QLineEdit* findBox() { return ctl<QLineEdit>(Windows::tableChooser(), "FindTable"); }

// Clicks into the box and types, as a person would.
void typeInBox(const QString& text)
{
    QTest::mouseClick(findBox(), Qt::LeftButton);
    type(text);
}

QStringList shownEntries()
{
    QStringList names;
    for (int row = 0; row < list()->count(); ++row)
        if (!list()->isRowHidden(row))
            names << list()->item(row)->text().toLower();
    return names;
}

// Customers, Orders, [Order Details], Products, CustomerNotes, and on the
// server sales.refunds, a table of a schema other than the login's own.
QString shop()
{
    const QString db = Fixture::newDatabase();
    Fixture::exec(db, QStringLiteral("CREATE TABLE Customers (id INTEGER PRIMARY KEY);\n"
                                     "CREATE TABLE Orders (id INTEGER PRIMARY KEY);\n"
                                     "CREATE TABLE [Order Details] (id INTEGER PRIMARY KEY);\n"
                                     "CREATE TABLE Products (id INTEGER PRIMARY KEY);\n"
                                     "CREATE TABLE CustomerNotes (id INTEGER PRIMARY KEY)"));
    if (Fixture::onServer()) {
        Fixture::exec(db, QStringLiteral("CREATE SCHEMA sales"));
        Fixture::exec(db, QStringLiteral("CREATE TABLE sales.refunds (id INTEGER PRIMARY KEY)"));
    }
    return db;
}

TableChooser& chooserOf(const QString& db)
{
    Fixture::useDatabase(db);
    TableChooser& chooser = Windows::tableChooser();
    chooser.FillTableList();
    chooser.show();
    activate(chooser);
    return chooser;
}

// The rows about another schema than the login's: SQLite lists no schemas.
bool schemaRowOnSqlite()
{
    return QByteArray(QTest::currentDataTag()).contains("schema") && !Fixture::onServer();
}

} // namespace

class ChooserTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Fixture::reset(); }

    void theListNarrowsAsYouType_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("part of the name") << "der" << QStringList{"Orders", "Order Details"};
        QTest::newRow("any case") << "cUSTOMER" << QStringList{"Customers", "CustomerNotes"};
        QTest::newRow("a space") << "r d" << QStringList{"Order Details"};
        QTest::newRow("the schema") << "SALES.re" << QStringList{"sales.refunds"};
        QTest::newRow("nothing") << "zz" << QStringList{};
    }
    void theListNarrowsAsYouType()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);
        if (schemaRowOnSqlite())
            QSKIP("SQLite lists no schemas");
        TableChooser& chooser = chooserOf(shop());
        typeInBox(typed);
        Fixture::screenshot(&chooser, QStringLiteral("Form2 find ") + QLatin1String(QTest::currentDataTag()));
        QCOMPARE(shownEntries(), lowered(Fixture::inListingOrder(shown)));
        QCOMPARE(list()->currentItem() ? list()->currentItem()->text().toLower() : QString(),
                 lowered(Fixture::inListingOrder(shown)).value(0));
        QCOMPARE(ctl<QPushButton>(chooser, "PushButton3")->isEnabled(), !shown.isEmpty());
        QCOMPARE(ctl<QLabel>(chooser, "FindTableResult")->text() == QLatin1String("No table matches"), shown.isEmpty());

        key(Qt::Key_Escape); // empties the box: every table again, Next > with it
        QCOMPARE(findBox()->text(), QString());
        QCOMPARE(shownEntries().size(), list()->count());
        QVERIFY(ctl<QPushButton>(chooser, "PushButton3")->isEnabled());
    }

    void theKeyboardGoesToTheBox_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<bool>("ctrlF");
        QTest::newRow("typing in the list") << QByteArray("List1") << false;
        QTest::newRow("Ctrl+F in the list") << QByteArray("List1") << true;
        QTest::newRow("Ctrl+F on Next >") << QByteArray("PushButton3") << true;
    }
    void theKeyboardGoesToTheBox()
    {
        QFETCH(QByteArray, from);
        QFETCH(bool, ctrlF);
        TableChooser& chooser = chooserOf(shop());
        ctl<QWidget>(chooser, from.constData())->setFocus();
        if (ctrlF)
            key(Qt::Key_F, Qt::ControlModifier);
        type(QStringLiteral("cust"));
        QCOMPARE(focused(), findBox());
        QCOMPARE(findBox()->text(), QStringLiteral("cust"));
        QCOMPARE(shownEntries(), lowered(Fixture::inListingOrder({"Customers", "CustomerNotes"})));
    }

    void enterOpensTheSelectedMatch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("downs");
        QTest::addColumn<bool>("inTheList");
        QTest::addColumn<int>("match"); // among the matches, in listing order
        QTest::newRow("first match") << "order" << 0 << false << 0;
        QTest::newRow("Down in the box") << "order" << 1 << false << 1;
        QTest::newRow("Down past the last") << "order" << 3 << false << 1;
        QTest::newRow("Enter in the list") << "details" << 0 << true << 0;
        QTest::newRow("another schema") << "refunds" << 0 << false << 0;
    }
    void enterOpensTheSelectedMatch()
    {
        QFETCH(QString, typed);
        QFETCH(int, downs);
        QFETCH(bool, inTheList);
        QFETCH(int, match);
        if (schemaRowOnSqlite())
            QSKIP("SQLite lists no schemas");
        chooserOf(shop());
        typeInBox(typed);
        for (int i = 0; i < downs; ++i)
            key(Qt::Key_Down);
        if (inTheList)
            list()->setFocus();
        const QString chosen = shownEntries().value(match);
        key(Qt::Key_Return);
        GridEditor& editor = Windows::gridEditor();
        QVERIFY(editor.isVisible());
        QCOMPARE(editor.session().table.shown().toLower(), chosen);
        QCOMPARE(ctl<QLabel>(editor, "Label2")->text().toLower(), QStringLiteral(" now editing: ") + chosen);
        QVERIFY(messages().isEmpty());
    }

    void aRefillAfterCreateNewTableStaysNarrowed()
    {
        const QString db = shop();
        TableChooser& chooser = chooserOf(db);
        typeInBox(QStringLiteral("order"));
        QTimer::singleShot(0, &Windows::newTableDialog(), [db] {
            Fixture::exec(db, QStringLiteral("CREATE TABLE AnOrderArchive (id INTEGER)"));
            Windows::newTableDialog().reject();
        });
        QTest::mouseClick(ctl<QPushButton>(chooser, "PushButton1"), Qt::LeftButton);
        const QStringList matches = lowered(Fixture::inListingOrder({"Orders", "Order Details", "AnOrderArchive"}));
        QCOMPARE(shownEntries(), matches);
        QCOMPARE(list()->currentItem()->text().toLower(), matches.first());
        QVERIFY(chooser.isEnabled());
    }

    void theTableLastOpenedWithALoginIsSelected_data()
    {
        QTest::addColumn<bool>("sameDatabase");
        QTest::addColumn<bool>("tableDropped");
        QTest::addColumn<bool>("selected");
        QTest::newRow("the same login") << true << false << true;
        QTest::newRow("another login") << false << false << false;
        QTest::newRow("the table is gone") << true << true << false;
    }
    void theTableLastOpenedWithALoginIsSelected()
    {
        QFETCH(bool, sameDatabase);
        QFETCH(bool, tableDropped);
        QFETCH(bool, selected);
        const QString first = shop();
        const QString db = sameDatabase ? first : shop();
        LoginWindow& login = Windows::loginWindow();
        login.show();
        typeLogin(login, first);
        QTest::mouseClick(ctl<QPushButton>(login, "PushButton3"), Qt::LeftButton);
        activate(Windows::tableChooser());
        typeInBox(QStringLiteral("products"));
        key(Qt::Key_Return);
        QTest::mouseClick(ctl<QPushButton>(Windows::gridEditor(), "PushButton1"), Qt::LeftButton); // < Back
        QTest::mouseClick(ctl<QPushButton>(Windows::tableChooser(), "PushButton2"), Qt::LeftButton);
        if (tableDropped)
            Fixture::exec(db, QStringLiteral("DROP TABLE Products"));
        if (!sameDatabase) {
            QLineEdit* database = ctl<QLineEdit>(login, "Text4");
            database->setFocus();
            database->selectAll();
            QTest::keyClicks(database, Fixture::fieldsFor(db).database);
        }
        QTest::mouseClick(ctl<QPushButton>(login, "PushButton3"), Qt::LeftButton);
        QVERIFY(Windows::tableChooser().isVisible());
        QCOMPARE(findBox()->text(), QString());
        QCOMPARE(list()->currentItem()->text().toLower(),
                 selected ? QStringLiteral("products") : shownEntries().first());
        QVERIFY(messages().isEmpty());
    }

    void onlyTheLatestLoginsAreKept()
    {
        const auto login = [](int i) { return Fixture::fieldsFor(QStringLiteral("db/%1").arg(i)); };
        for (int i = 0; i <= LastOpenedTable::kLoginsKept; ++i)
            LastOpenedTable::remember(login(i), TableName(QStringLiteral("s%1").arg(i), QStringLiteral("t.%1").arg(i)));
        LastOpenedTable::remember(login(1), TableName(QStringLiteral("again")));
        LastOpenedTable::remember(login(LastOpenedTable::kLoginsKept + 1), TableName(QStringLiteral("new")));
        QVERIFY(!LastOpenedTable::of(login(0)));
        QVERIFY(!LastOpenedTable::of(login(2))); // the oldest once login 1 came back
        QCOMPARE(LastOpenedTable::of(login(1)).value_or(TableName()), TableName(QStringLiteral("again")));
        QCOMPARE(LastOpenedTable::of(login(3)).value_or(TableName()), TableName(QStringLiteral("s3"), QStringLiteral("t.3")));
        QCOMPARE(SettingsStore::keysIn(QStringLiteral("LastTable")).size(), LastOpenedTable::kLoginsKept);
    }
};

TABLOOM_TEST_MAIN(ChooserTest)

#include "tst_chooser.moc"
