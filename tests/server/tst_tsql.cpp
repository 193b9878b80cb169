// What only a real SQL Server exercises: identities read back, T-SQL types,
// columns the server fills (computed ones known from the catalogue), the
// default constraint an added column is given, sessions that start with
// NOCOUNT ON, another session's lock, a server that restarts under a pending
// row, and the local form of the login without an instance, tables of
// schemas other than the user's own.

#include "../editor/GridDriver.h"
#include "../reliability/ExportDriver.h"
#include "Catalogue.h"
#include "Connection.h"
#include "ConnectionString.h"
#include "Recordset.h"
#include "AddColumnDialog.h"
#include "SchemaStatements.h"
#include "TestHelpers.h"

#include <QLabel>
#include <QLineEdit>

#include <QProcess>
#include <QScopeGuard>

using namespace GridDriver;
using namespace Qt::StringLiterals;

namespace {

// Runs the command an environment variable names (stopping or starting the
// test server); false when none is named.
bool runNamedCommand(const char* variable)
{
    const QString command = qEnvironmentVariable(variable);
    if (command.isEmpty())
        return false;
    const int exitCode = QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    if (exitCode != 0)
        qWarning("%s exited with %d", variable, exitCode);
    return exitCode == 0;
}

// The table chooser showing the tables of this database.
TableChooser& listTables(const QString& db)
{
    TableChooser& chooser = Windows::tableChooser();
    chooser.setConnectionFields(Fixture::fieldsFor(db));
    chooser.FillTableList();
    return chooser;
}

// Picks the chooser's entry that shows this text (in any case) and presses "Next >".
GridEditor& openListed(TableChooser& chooser, const QString& text)
{
    auto* list = ctl<QListWidget>(chooser, "List1");
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().compare(text, Qt::CaseInsensitive) == 0)
            list->setCurrentRow(i);
    QTest::mouseClick(ctl<QPushButton>(chooser, "PushButton3"), Qt::LeftButton);
    GridEditor& editor = Windows::gridEditor();
    activate(editor);
    return editor;
}

void leaveRow()
{
    key(Qt::Key_Return);
    key(Qt::Key_Down);
}

// Whether the server keeps the name a statement gives a default constraint,
// learnt from a throwaway one: a server may store it under a name of its own.
bool keepsConstraintNames(const QString& db)
{
    // A server that refuses the probe keeps no name either.
    if (!Fixture::tryExec(db, u"CREATE TABLE NameProbe (x int);\n"
                              "ALTER TABLE NameProbe ADD CONSTRAINT [DF_NameProbe_Kept] DEFAULT 1 FOR x"_s)
             .isEmpty())
        return false;
    const QString stored =
        Fixture::scalar(db, u"SELECT name FROM sys.default_constraints WHERE parent_object_id = OBJECT_ID('NameProbe')"_s);
    Fixture::tryExec(db, u"DROP TABLE NameProbe"_s);
    return stored == u"DF_NameProbe_Kept"_s;
}

// A default's definition as the catalogue writes it, without the
// parentheses and spaces servers wrap it in differently: "((5))" is "5".
QString bareDefinition(QString definition)
{
    definition.remove(u'(').remove(u')').remove(u' ');
    return definition;
}

} // namespace

class TsqlTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Fixture::reset(); }

    void newRowTakesItsIdentityAndTypedValuesKeepTheirMeaning()
    {
        const QString db = Fixture::newDatabase();
        FIXTURE_EXEC(db, u"CREATE TABLE money (id int IDENTITY(1,1) PRIMARY KEY, amount decimal(10,2), paid bit, "
                          "note nvarchar(20));\n"
                          "INSERT INTO money (amount, paid, note) VALUES (1.50, 0, 'first')"_s);
        // Another table's identity moves on meanwhile: only SCOPE_IDENTITY()
        // gives this insert's own value back.
        FIXTURE_EXEC(db, u"CREATE TABLE other (id int IDENTITY(100,1), v int)"_s);
        openTable(db, u"money"_s);
        const int line = model()->newRowLine();
        QCOMPARE(line, 1);
        typeInto(line, 1, u"1234.56"_s);
        clickCell(line, 2); // a bit is a box, toggled rather than typed
        key(Qt::Key_Space);
        typeInto(line, 3, u"Grüße"_s);
        leaveRow();
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(u'\n')));
        QCOMPARE(shown(1, 0), u"2"_s);
        QCOMPARE(Fixture::scalar(db, u"SELECT amount FROM money WHERE id = 2"_s), u"1234.56"_s);
        QCOMPARE(Fixture::scalar(db, u"SELECT paid FROM money WHERE id = 2"_s), u"1"_s);
        QCOMPARE(Fixture::scalar(db, u"SELECT note FROM money WHERE id = 2"_s), u"Grüße"_s);

        // A value the column cannot hold is the server's refusal, the typing kept.
        typeInto(0, 1, u"not a number"_s);
        leaveRow();
        QCOMPARE(messages().size(), 1);
        QCOMPARE(shown(0, 1), u"not a number"_s);
        QCOMPARE(Fixture::scalar(db, u"SELECT amount FROM money WHERE id = 1"_s), u"1.50"_s);
    }

    void aTriggerWritingOtherRowsLeavesEachWriteItsOwnCount()
    {
        // Every write checks that it touched exactly one row. A trigger that
        // writes rows of its own adds counts (and identities) to the batch;
        // neither may be taken for the write's.
        const QString db = Fixture::newDatabase();
        FIXTURE_EXEC(db, u"CREATE TABLE t (id int IDENTITY(1,1) PRIMARY KEY, v varchar(10));\n"
                          "CREATE TABLE audit (n int IDENTITY(500,1) PRIMARY KEY, note varchar(10));\n"
                          "INSERT INTO t (v) VALUES ('a');\nINSERT INTO t (v) VALUES ('a')"_s);
        FIXTURE_EXEC(db, u"CREATE TRIGGER t_audit ON t AFTER INSERT, UPDATE AS "
                          "INSERT INTO audit (note) VALUES ('one'), ('two'), ('three')"_s);
        openTable(db, u"t"_s);
        typeInto(0, 1, u"b"_s);
        leaveRow();
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(u'\n')));
        QCOMPARE(Fixture::scalar(db, u"SELECT v FROM t WHERE id = 1"_s), u"b"_s);
        QCOMPARE(Fixture::scalar(db, u"SELECT v FROM t WHERE id = 2"_s), u"a"_s);
        QCOMPARE(Fixture::scalar(db, u"SELECT COUNT(*) FROM audit"_s), u"3"_s);

        const int line = model()->newRowLine();
        typeInto(line, 1, u"c"_s);
        leaveRow();
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(u'\n')));
        QCOMPARE(shown(line, 0), u"3"_s); // the row's own identity, not the audit's
        QCOMPARE(Fixture::scalar(db, u"SELECT COUNT(*) FROM t"_s), u"3"_s);
        QCOMPARE(Fixture::scalar(db, u"SELECT COUNT(*) FROM audit"_s), u"6"_s);
    }

    void keylessRowIsFoundByItsDateTimesAndLongText()
    {
        const QString db = Fixture::newDatabase();
        const QString longText = QString(4500, u'λ');
        FIXTURE_EXEC(db, u"CREATE TABLE visits (at datetime, exact datetime2, body nvarchar(max), tag varchar(10));\n"
                          "INSERT INTO visits VALUES ('2013-11-07T10:00:00.123', '2013-11-07T10:00:00.1234567', "
                          "REPLICATE(CAST(N'\u03BB' AS nvarchar(max)), 4500), 'old');\n"
                          "INSERT INTO visits VALUES ('2013-11-07T10:00:00.127', '2013-11-07T10:00:00.1234567', "
                          "N'short', 'old')"_s);
        openTable(db, u"visits"_s);
        QVERIFY(!model()->isReadOnly());
        QCOMPARE(model()->value(0, 2).text(), longText);
        typeInto(0, 3, u"new"_s);
        leaveRow();
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(u'\n')));
        QCOMPARE(Fixture::scalar(db, u"SELECT tag FROM visits WHERE body = N'short'"_s), u"old"_s);
        QCOMPARE(Fixture::scalar(db, u"SELECT COUNT(*) FROM visits WHERE tag = 'new' AND LEN(body) = 4500"_s), u"1"_s);
    }

    void columnsTheServerFillsAreReadOnlyAndReadBack()
    {
        // The rowversion is known by its type, or from the catalogue where
        // the driver calls it plain binary (as the test server's does); the
        // computed column from the catalogue (below). Both are read back
        // after the write.
        const QString db = Fixture::newDatabase();
        FIXTURE_EXEC_NEEDING(db, u"CREATE TABLE stock (id int PRIMARY KEY, qty int, doubled AS (qty * 2), version rowversion);\n"
                                 "INSERT INTO stock (id, qty) VALUES (1, 4)"_s,
                             u"rowversion columns"_s);
        openTable(db, u"stock"_s);
        QVERIFY(model()->isColumnEditable(1));
        QVERIFY(!model()->isColumnEditable(3));
        const QString versionBefore = model()->value(0, 3).text();
        typeInto(0, 1, u"5"_s);
        leaveRow();
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(u'\n')));
        QCOMPARE(shown(0, 2), u"10"_s);
        QVERIFY(model()->value(0, 3).text() != versionBefore);
    }

    void computedColumnIsReadOnlyEvenWhereTheDriverCallsItUpdatable()
    {
        // Found in the catalogue of the table's own schema: the namesake
        // in another schema keeps its plain column editable.
        const QString db = Fixture::newDatabase();
        FIXTURE_EXEC(db, u"CREATE SCHEMA sales"_s);
        FIXTURE_EXEC(db, u"CREATE TABLE sums (id int PRIMARY KEY, a int, b int, total AS (a + b));\n"
                          "INSERT INTO sums (id, a, b) VALUES (1, 2, 3);\n"
                          "CREATE TABLE sales.sums (id int PRIMARY KEY, a int, b int, total int);\n"
                          "INSERT INTO sales.sums VALUES (1, 2, 3, 4)"_s);
        TableChooser& chooser = listTables(db);
        openListed(chooser, u"sums"_s);
        QVERIFY(!(model()->flags(model()->index(0, 3)) & Qt::ItemIsEditable));
        clickCell(0, 3);
        key(Qt::Key_F2);
        QVERIFY(!qobject_cast<QLineEdit*>(focused()));

        typeInto(0, 1, u"10"_s);
        leaveRow();
        const int line = model()->newRowLine();
        for (int column : {0, 1, 2})
            typeInto(line, column, QString::number(column + 2));
        leaveRow();
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(u'\n')));
        QCOMPARE(shown(0, 3), u"13"_s);
        QCOMPARE(shown(1, 3), u"7"_s);
        QCOMPARE(Fixture::scalar(db, u"SELECT SUM(total) FROM sums"_s), u"20"_s);

        openListed(chooser, u"sales.sums"_s);
        QVERIFY(model()->isColumnEditable(3));
    }

    void addedColumnsDefaultIsTheConstraintTheStatementNamed()
    {
        const QString db = Fixture::newDatabase();
        const bool namesKept = keepsConstraintNames(db);
        FIXTURE_EXEC(db, u"CREATE TABLE Prices (id int PRIMARY KEY);\nINSERT INTO Prices VALUES (1)"_s);
        GridEditor& editor = openTable(db, u"Prices"_s);
        whenModalOpens([](QDialog* dialog) {
            QVERIFY2(qobject_cast<AddColumnDialog*>(dialog), "the add-column window did not open");
            QTest::keyClicks(ctl<QLineEdit>(dialog, "txtName"), u"Amount"_s);
            QTest::keyClicks(ctl<QLineEdit>(dialog, "txtDefault"), u"5"_s);
            QTest::mouseClick(ctl<QPushButton>(dialog, "cmdAdd"), Qt::LeftButton);
        });
        QTest::mouseClick(ctl<QPushButton>(editor, "chkNewColumn"), Qt::LeftButton);
        QCOMPARE(messages(), QStringList{u"Column added."_s});

        const QString ofTheColumn = u" FROM sys.default_constraints d JOIN sys.columns c "
                                    "ON c.object_id = d.parent_object_id AND c.column_id = d.parent_column_id "
                                    "WHERE d.parent_object_id = OBJECT_ID('Prices') AND c.name = 'Amount'"_s;
        QCOMPARE(Fixture::scalar(db, u"SELECT COUNT(*)"_s + ofTheColumn), u"1"_s);
        QCOMPARE(bareDefinition(Fixture::scalar(db, u"SELECT d.definition"_s + ofTheColumn)), u"5"_s);
        FIXTURE_EXEC(db, u"INSERT INTO Prices (id) VALUES (2)"_s);
        QCOMPARE(Fixture::scalar(db, u"SELECT Amount FROM Prices WHERE id = 2"_s), u"5"_s);
        if (!namesKept)
            QSKIP("this server stores a default constraint under a name of its own: the name given is not compared");
        QCOMPARE(Fixture::scalar(db, u"SELECT d.name"_s + ofTheColumn), u"DF_Prices_Amount"_s);
    }

    void sessionsStartingWithNocountStillWrite()
    {
        // A server whose "user options" turn NOCOUNT on for every session:
        // the grid's own session is set so after it opened.
        const QString db = Fixture::newDatabase();
        FIXTURE_EXEC(db, u"CREATE TABLE t (id int PRIMARY KEY, v varchar(10));\n"
                          "INSERT INTO t VALUES (1, 'a');\nINSERT INTO t VALUES (2, 'a')"_s);
        openTable(db, u"t"_s);
        model()->recordset().connection()->execute(u"SET NOCOUNT ON"_s);
        typeInto(0, 1, u"b"_s);
        leaveRow();
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(u'\n')));
        QCOMPARE(Fixture::scalar(db, u"SELECT v FROM t WHERE id = 1"_s), u"b"_s);
        QCOMPARE(Fixture::scalar(db, u"SELECT v FROM t WHERE id = 2"_s), u"a"_s);
        // A new row too.
        const int line = model()->newRowLine();
        typeInto(line, 0, u"3"_s);
        typeInto(line, 1, u"c"_s);
        leaveRow();
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(u'\n')));
        QCOMPARE(Fixture::scalar(db, u"SELECT v FROM t WHERE id = 3"_s), u"c"_s);
    }

    void aRowLockedByAnotherSessionGivesUpAndKeepsTheTyping()
    {
        const QString db = Fixture::newDatabase();
        FIXTURE_EXEC(db, u"CREATE TABLE t (id int PRIMARY KEY, v varchar(10));\nINSERT INTO t VALUES (1, 'a')"_s);
        openTable(db, u"t"_s);
        model()->setWriteTimeout(2);
        auto other = OpenConnection(Fixture::fieldsFor(db), false);
        other->beginTransaction();
        other->execute(u"UPDATE t SET v = 'theirs' WHERE id = 1"_s);
        typeInto(0, 1, u"mine"_s);
        leaveRow();
        QCOMPARE(messages().size(), 1);
        QCOMPARE(shown(0, 1), u"mine"_s);
        QVERIFY(model()->hasPendingRow());
        other->rollback();
        // The lock is gone: leaving the row again writes it.
        clickCell(0, 1);
        key(Qt::Key_Down);
        QCOMPARE(messages().size(), 1);
        QCOMPARE(Fixture::scalar(db, u"SELECT v FROM t WHERE id = 1"_s), u"mine"_s);
    }

    void aServerThatComesBackTakesThePendingRow()
    {
        if (qEnvironmentVariableIsEmpty("TABLOOM_TEST_SQLSERVER_STOP")
            || qEnvironmentVariableIsEmpty("TABLOOM_TEST_SQLSERVER_START"))
            QSKIP("TABLOOM_TEST_SQLSERVER_STOP and _START name no commands that stop and start the server");
        const QString db = Fixture::newDatabase();
        FIXTURE_EXEC(db, u"CREATE TABLE t (id int PRIMARY KEY, v varchar(10));\nINSERT INTO t VALUES (1, 'a')"_s);
        GridEditor& editor = openTable(db, u"t"_s);
        typeInto(0, 1, u"typed"_s);
        key(Qt::Key_Return);
        // Whatever fails below, the server is left running for the rest.
        const auto restart = qScopeGuard([] { runNamedCommand("TABLOOM_TEST_SQLSERVER_START"); });
        QVERIFY(runNamedCommand("TABLOOM_TEST_SQLSERVER_STOP"));
        key(Qt::Key_Down);
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages().first().contains(u"could not be opened again"_s), qPrintable(messages().first()));
        QCOMPARE(shown(0, 1), u"typed"_s);
        QVERIFY(runNamedCommand("TABLOOM_TEST_SQLSERVER_START"));
        clickCell(0, 1);
        key(Qt::Key_Down);
        QCOMPARE(messages().size(), 1);
        QVERIFY(!model()->hasPendingRow());
        QVERIFY(editor.isVisible());
        QCOMPARE(Fixture::scalar(db, u"SELECT v FROM t WHERE id = 1"_s), u"typed"_s);
        // The same connection carries on: the next edit needs no reopening either.
        typeInto(0, 1, u"again"_s);
        leaveRow();
        QCOMPARE(Fixture::scalar(db, u"SELECT v FROM t WHERE id = 1"_s), u"again"_s);

        // Reading the table again (F5) after another restart opens a new
        // connection for it too; while the server is away, the grid says so
        // and a later F5 reads the table once it is back.
        FIXTURE_EXEC(db, u"INSERT INTO t VALUES (2, 'b')"_s);
        QVERIFY(runNamedCommand("TABLOOM_TEST_SQLSERVER_STOP"));
        QVERIFY(runNamedCommand("TABLOOM_TEST_SQLSERVER_START"));
        key(Qt::Key_F5);
        QCOMPARE(messages().size(), 1);
        QCOMPARE(model()->tableRowCount(), 2);
        QVERIFY(runNamedCommand("TABLOOM_TEST_SQLSERVER_STOP"));
        key(Qt::Key_F5);
        QCOMPARE(messages().size(), 2);
        QVERIFY(runNamedCommand("TABLOOM_TEST_SQLSERVER_START"));
        key(Qt::Key_F5);
        QCOMPARE(messages().size(), 2);
        QVERIFY(model());
        QCOMPARE(model()->tableRowCount(), 2);
        QCOMPARE(shown(1, 1), u"b"_s);
    }

    void localConnectionReachesTheDefaultInstance()
    {
        const ConnectionFields server = Fixture::fieldsFor(u"master"_s);
        if (server.port != u"1433"_s
            || !QStringList{u"127.0.0.1"_s, u"localhost"_s}.contains(server.server, Qt::CaseInsensitive))
            QSKIP("the test server is not this machine's default instance (port 1433)");
        const QString db = Fixture::newDatabase();
        FIXTURE_EXEC(db, u"CREATE TABLE here (id int PRIMARY KEY)"_s);
        for (const QString& name : {u"127.0.0.1"_s, u"(local)"_s, u"."_s}) {
            ConnectionFields local = Fixture::fieldsFor(db);
            local.server = name;
            local.port = u"9"_s; // left out of the local form
            local.local = 1;
            QVERIFY(!BuildConnectionString(local).contains(u','));
            QVERIFY2(CanConnect(local), qPrintable(name));
            // The windows' own connections open the same way.
            auto opened = OpenConnection(local, true);
            QCOMPARE(userTables(*opened), QStringList{u"here"_s});
        }
    }

    void namesakesInAnotherSchemaAreListedOpenedAndAlteredApart()
    {
        const QString db = Fixture::newDatabase();
        FIXTURE_EXEC(db, u"CREATE SCHEMA sales"_s);
        FIXTURE_EXEC(db, u"CREATE TABLE dbo.Customers (id int PRIMARY KEY, name nvarchar(20));\n"
                          "INSERT INTO dbo.Customers VALUES (1, 'home');\n"
                          "CREATE TABLE sales.Customers (code int PRIMARY KEY, name nvarchar(20));\n"
                          "INSERT INTO sales.Customers VALUES (7, 'away');\n"
                          "CREATE TABLE sales.[a.b] (id int PRIMARY KEY, v int)"_s);
        TableChooser& chooser = listTables(db);
        auto* list = ctl<QListWidget>(chooser, "List1");
        QStringList listed;
        for (int i = 0; i < list->count(); ++i)
            listed << list->item(i)->text().toLower(); // the server's catalogue may change the case
        listed.sort();
        QCOMPARE(listed, (QStringList{u"customers"_s, u"sales.a.b"_s, u"sales.customers"_s}));

        // The second namesake opens itself, with its own key, and takes the edit.
        GridEditor& editor = openListed(chooser, u"sales.customers"_s);
        QCOMPARE(ctl<QLabel>(editor, "Label2")->text().toLower(), u" now editing: sales.customers"_s);
        QCOMPARE(shown(0, 0), u"7"_s);
        QCOMPARE(model()->recordset().keyColumns().join(u',').toLower(), u"code"_s);
        typeInto(0, 1, u"edited"_s);
        leaveRow();
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(u'\n')));
        QCOMPARE(Fixture::scalar(db, u"SELECT name FROM sales.Customers WHERE code = 7"_s), u"edited"_s);
        QCOMPARE(Fixture::scalar(db, u"SELECT name FROM dbo.Customers WHERE id = 1"_s), u"home"_s);
        // The workbook is named as the list shows the table.
        Fixture::launcher().opened.clear();
        ExportDriver::exportAs(u"XLS"_s);
        QCOMPARE(Fixture::launcher().opened.size(), 1);
        QCOMPARE(QFileInfo(Fixture::launcher().opened[0].toLocalFile()).fileName().toLower(), u"sales.customers.xlsx"_s);

        // A dot inside the table's own name is not a schema's end.
        openListed(chooser, u"sales.a.b"_s);
        QCOMPARE(model()->recordset().table().name, u"a.b"_s);
        QCOMPARE(model()->columnCount(), 2);

        // Add-column reaches the same table; its default is named after the table alone.
        openListed(chooser, u"sales.customers"_s);
        whenModalOpens([](QDialog* dialog) {
            QVERIFY2(qobject_cast<AddColumnDialog*>(dialog), "the add-column window did not open");
            QTest::keyClicks(ctl<QLineEdit>(dialog, "txtName"), u"extra"_s);
            QTest::keyClicks(ctl<QLineEdit>(dialog, "txtDefault"), u"5"_s);
            QTest::mouseClick(ctl<QPushButton>(dialog, "cmdAdd"), Qt::LeftButton);
        });
        QTest::mouseClick(ctl<QPushButton>(editor, "chkNewColumn"), Qt::LeftButton);
        QCOMPARE(messages().last(), u"Column added."_s);
        QCOMPARE(model()->columnCount(), 3);
        ColumnDefinition extra;
        extra.name = u"extra"_s;
        extra.dataType = u"BIGINT"_s;
        extra.defaultValue = u"5"_s;
        QCOMPARE(AddColumnStatement(SqlServerDialect(), TableName(u"sales"_s, u"Customers"_s), extra),
                 u"ALTER TABLE [sales].[Customers] ADD [extra] BIGINT CONSTRAINT [DF_Customers_extra] DEFAULT (5)"_s);
        FIXTURE_EXEC(db, u"INSERT INTO sales.Customers (code) VALUES (8)"_s);
        QCOMPARE(Fixture::scalar(db, u"SELECT extra FROM sales.Customers WHERE code = 8"_s), u"5"_s);
        QCOMPARE(Fixture::scalar(db, u"SELECT COUNT(*) FROM sys.columns WHERE object_id = OBJECT_ID('dbo.Customers')"_s),
                 u"2"_s);
    }
};

TABLOOM_TEST_MAIN(TsqlTest)
#include "tst_tsql.moc"
