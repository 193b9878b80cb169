// The two dialects behind the "SQL Server" name, and the choice between
// them: what each writes, and that what SQLite's dialect writes is read
// back by SQLite's driver as the same names.

#include "Connection.h"
#include "References.h"
#include "SchemaStatements.h"
#include "SqlDialect.h"
#include "Statement.h"
#include "TestFixture.h"

#include <QApplication>

using namespace Qt::StringLiterals;

class DialectTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Fixture::reset(); }

    void chosenFromWhatTheDriverReports()
    {
        QVERIFY(SqlDialect::forDbms(u"Microsoft SQL Server"_s)->kind() == SqlDialect::Kind::SqlServer);
        QVERIFY(SqlDialect::forDbms(u"SQLite"_s)->kind() == SqlDialect::Kind::Sqlite);
        QVERIFY(SqlDialect::forDbms(QString())->kind() == SqlDialect::Kind::SqlServer);
        // A database file named like the other kind changes nothing.
        auto c = OpenConnection(Fixture::fieldsFor(Fixture::newDatabase(u"Microsoft SQL Server"_s)), false);
        QVERIFY(c->dialect().kind() == SqlDialect::Kind::Sqlite);
    }

    void sqlServerBracketsEveryNameAndComparesDatesInOneStyle()
    {
        const SqlServerDialect sql;
        QCOMPARE(sql.quoteName(u"a]b"_s), u"[a]]b]"_s);
        QCOMPARE(sql.quoteName(u"it's; --x"_s), u"[it's; --x]"_s);
        QCOMPARE(sql.originalValueMarker(u"DateTime"_s), u"CONVERT(datetime, ?, 121)"_s);
        QCOMPARE(sql.originalValueMarker(u"smalldatetime"_s), u"CONVERT(smalldatetime, ?, 121)"_s);
        QCOMPARE(sql.originalValueMarker(u"nvarchar"_s), u"?"_s);
        QCOMPARE(sql.identityQueryInBatch(), u"; SELECT @@ROWCOUNT, SCOPE_IDENTITY();"_s);
        QVERIFY(sql.identityQueryAfterInsert().isEmpty());
        QCOMPARE(sql.identityCondition(u"id]x"_s), u"[id]]x] = ?"_s);
        QCOMPARE(sql.identityInsertSwitch(u"[t]"_s, true), u"SET IDENTITY_INSERT [t] ON"_s);
        QCOMPARE(sql.countedBatch(u"DELETE FROM [t]"_s), u"SET NOCOUNT OFF; DELETE FROM [t]"_s);
    }

    // What a table read in windows needs said each kind's way: the window
    // after an ORDER BY, the counts, and LIKE patterns that find the typed
    // text literally (each kind's own wildcards escaped).
    void windowsAreReadEachKindsWay()
    {
        const SqlServerDialect server;
        QCOMPARE(server.windowClause(512, 256), u" OFFSET 512 ROWS FETCH NEXT 256 ROWS ONLY"_s);
        QCOMPARE(server.boundedCountQuery(u"[t]"_s, 100),
                 u"SELECT COUNT_BIG(*) FROM (SELECT TOP (101) 1 AS one FROM [t]) AS probe"_s);
        QCOMPARE(server.approximateRowCountQuery(TableName(u"s"_s, u"t"_s)).parameters.first().text(), u"[s].[t]"_s);
        QCOMPARE(server.likeContains(u"5%_[x]!"_s), u"%5!%!_![x]!!%"_s);
        QVERIFY(server.rowLocator({}).isEmpty());
        const SqliteDialect sqlite;
        QCOMPARE(sqlite.windowClause(512, 256), u" LIMIT 256 OFFSET 512"_s);
        QCOMPARE(sqlite.likeContains(u"5%_[x]!"_s), u"%5!%!_[x]!!%"_s);
        QVERIFY(sqlite.approximateRowCountQuery(TableName(u"t"_s)).sql.isEmpty());
        // The escaped pattern finds exactly the typed text through the driver.
        const QString db = Fixture::databaseWith(u"CREATE TABLE t (v varchar(20));\nINSERT INTO t VALUES ('a5%_[x]!b');\n"
                                                 u"INSERT INTO t VALUES ('a5xy[x]!b')"_s);
        auto c = OpenConnection(Fixture::fieldsFor(db), false);
        Statement like(*c);
        like.execute(u"SELECT COUNT(*) FROM t WHERE "_s + sqlite.likeCondition(u"v"_s), {CellValue(sqlite.likeContains(u"5%_[x]!"_s))});
        QVERIFY(like.fetch());
        QCOMPARE(like.text(1).text(), u"1"_s);
    }

    // A reference's drop-down and labels read pages of the referenced table
    // only: a label that begins with the typing (wildcards escaped), a key
    // compared only with typing that can be one, and labels of a screen's
    // keys in one statement.
    void referencedRowsAreReadAPageAtATime()
    {
        Reference people;
        people.columns = QStringList{u"who"_s};
        people.table = TableName(u"s"_s, u"people"_s);
        people.keyColumns = QStringList{u"id"_s};
        people.numericKey = {true};
        people.labelColumn = u"full name"_s;
        const SqlServerDialect server;
        ReferenceQuery search = SearchQuery(server, people, u"B%"_s, 0, 50);
        QCOMPARE(search.sql, u"SELECT [id], [full name] FROM [s].[people] WHERE [full name] LIKE ? ESCAPE '!' "
                             u"ORDER BY [full name], [id] OFFSET 0 ROWS FETCH NEXT 50 ROWS ONLY"_s);
        QCOMPARE(search.parameters[0].text(), u"B!%%"_s);
        QCOMPARE(SearchQuery(server, people, u"12"_s, 50, 50).parameters.size(), 2);
        QCOMPARE(LabelsQuery(server, people, {{u"1"_s}, {u"2"_s}}).sql,
                 u"SELECT [id], [full name] FROM [s].[people] WHERE [id] IN (?, ?)"_s);
        Reference codes = people;
        codes.keyColumns = QStringList{u"a"_s, u"b"_s};
        QCOMPARE(LabelsQuery(SqliteDialect(), codes, {{u"1"_s, u"2"_s}}).sql,
                 u"SELECT [a], [b], [full name] FROM [people] WHERE ([a] = ? AND [b] = ?)"_s);
        QCOMPARE(KeyCountQuery(server, codes, {u"1"_s, u"2"_s}).sql,
                 u"SELECT COUNT_BIG(*) FROM [s].[people] WHERE [a] = ? AND [b] = ?"_s);
        // The label: a column named like one, else the first text column.
        ColumnInfo id{u"id"_s, u"int"_s, SQL_INTEGER};
        ColumnInfo code{u"code"_s, u"varchar"_s, SQL_VARCHAR};
        ColumnInfo title{u"Job_Title"_s, u"int"_s, SQL_INTEGER};
        QCOMPARE(LabelColumn({id, code, title}, {u"id"_s}), u"Job_Title"_s);
        QCOMPARE(LabelColumn({id, code}, {u"id"_s}), u"code"_s);
        QVERIFY(LabelColumn({id}, {u"id"_s}).isEmpty());
    }

    // Each part of a schema-qualified name is bracketed on its own, so a dot
    // or "]" inside a part stays inside it; SQLite has no schema to name.
    void tablesOfAnotherSchemaAreQuotedPartByPart()
    {
        const SqlServerDialect server;
        QCOMPARE(server.quoteTable(TableName(u"Customers"_s)), u"[Customers]"_s);
        QCOMPARE(server.quoteTable(TableName(u"sales"_s, u"Customers"_s)), u"[sales].[Customers]"_s);
        QCOMPARE(server.quoteTable(TableName(u"a]b"_s, u"c.d]"_s)), u"[a]]b].[c.d]]]"_s);
        QCOMPARE(server.defaultSchemaQuery(), u"SELECT SCHEMA_NAME()"_s);
        // The computed and identity columns are looked up in the table's own schema.
        const SqlDialect::CatalogueQuery computed = server.serverFilledColumnsQuery(TableName(u"sales"_s, u"a.b"_s));
        QCOMPARE(computed.parameters.size(), 1);
        QCOMPARE(computed.parameters.first().text(), u"[sales].[a.b]"_s);
        const SqliteDialect sqlite;
        QCOMPARE(sqlite.serverFilledColumnsQuery(TableName(u"main"_s, u"a.b"_s)).parameters.first().text(), u"a.b"_s);
        QCOMPARE(sqlite.quoteTable(TableName(u"main"_s, u"Order Details"_s)), u"[Order Details]"_s);
        QCOMPARE(sqlite.quoteTable(TableName(u"x.y"_s)), u"\"x.y\""_s);
        QVERIFY(sqlite.defaultSchemaQuery().isEmpty());
        QCOMPARE(TableName(u"sales"_s, u"a.b"_s).shown(), u"sales.a.b"_s);
        QCOMPARE(TableName(u"a.b"_s).shown(), u"a.b"_s);
    }

    void sqliteQuotesWhatItsDriverWouldMisread()
    {
        const SqliteDialect sql;
        QCOMPARE(sql.quoteName(u"Order Details"_s), u"[Order Details]"_s);
        QCOMPARE(sql.quoteName(u"Größe_1"_s), u"[Größe_1]"_s);
        for (const QString& odd : {u"a]b"_s, u"it's"_s, u"x?y"_s, u"a;b"_s, u"a--b"_s, u"[x"_s})
            QVERIFY2(sql.quoteName(odd).startsWith(u'"'), qPrintable(odd));
        QCOMPARE(sql.quoteName(u"say \"hi\""_s), u"\"say \"\"hi\"\"\""_s);
        QCOMPARE(sql.originalValueMarker(u"datetime"_s), u"?"_s);
        QVERIFY(sql.identityQueryInBatch().isEmpty());
        QCOMPARE(sql.identityQueryAfterInsert(), u"SELECT last_insert_rowid()"_s);
        QVERIFY(sql.identityInsertSwitch(u"[t]"_s, true).isEmpty());
    }

    // The schema windows' statements in SQLite's dialect make exactly the
    // names that were typed.
    void schemaStatementsRoundTripOddNamesOnSqlite()
    {
        const QString db = Fixture::newDatabase();
        auto c = OpenConnection(Fixture::fieldsFor(db), false);
        const SqlDialect& sql = c->dialect();
        const QString table = u"t]1 \"q\"; --"_s;
        c->execute(CreateTableStatement(sql, table, {FieldRow{u"a]?"_s, u"INT"_s, {}, {}}}));
        ColumnDefinition column;
        column.name = u"b's"_s;
        column.dataType = u"VARCHAR"_s;
        column.m = u"5"_s;
        c->execute(AddColumnStatement(sql, table, column));
        c->execute(u"INSERT INTO "_s + sql.quoteName(table) + u" VALUES (1, 'x')"_s);
        QCOMPARE(Fixture::scalar(db, u"SELECT "_s + sql.quoteName(u"b's"_s) + u" FROM "_s + sql.quoteName(table)), u"x"_s);
        QCOMPARE(Fixture::scalar(db, u"SELECT name FROM sqlite_master WHERE type = 'table'"_s), table);
    }
};

TABLOOM_TEST_MAIN(DialectTest)
#include "tst_dialect.moc"
