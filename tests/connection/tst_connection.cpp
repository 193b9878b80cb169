// The connection string, the data layer over a real ODBC driver, and the
// "SQL Server" driver name.

#include "Connection.h"
#include "ConnectionString.h"
#include "Recordset.h"
#include "RowStore.h"
#include "SqlDialect.h"
#include "Statement.h"
#include "TestFixture.h"

#include <QApplication>
#include <QFileInfo>

namespace {
// A new database whose table t holds 1,000 rows: i from 1 to 1,000 in `values`.
QString thousandRows(const QString& columns, const QString& values)
{
    const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE t (%1)").arg(columns));
    Fixture::fillRows(db, QStringLiteral("t"), 1000, values);
    return db;
}
} // namespace

class ConnectionTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Fixture::reset(); }

    void remoteAndLocalForms()
    {
        ConnectionFields f;
        f.server = QStringLiteral("db1");
        f.user = QStringLiteral("sa");
        f.password = QStringLiteral("pw");
        f.database = QStringLiteral("Shop");
        f.port = QStringLiteral("1433");
        QCOMPARE(BuildConnectionString(f),
                 QStringLiteral("Driver={SQL Server};Server=db1,1433;Database=Shop;Uid=sa;Pwd=pw;"));
        f.local = 1;
        QCOMPARE(BuildConnectionString(f), QStringLiteral("Driver={SQL Server};Server=db1;Database=Shop;Uid=sa;Pwd=pw;"));
        f.local = 2; // only 1 counts as local
        QVERIFY(BuildConnectionString(f).contains(QStringLiteral("db1,1433;")));
    }

    void freeTdsDialsTheDefaultInstanceOfALocalServer()
    {
        ConnectionFields f;
        f.server = QStringLiteral("db1");
        f.port = QStringLiteral("2000");
        f.local = 1;
        const QString specified = BuildConnectionString(f);
        // Another driver, or the remote form: the string as specified.
        QCOMPARE(DriverConnectionString(f, false), specified);
        f.local = 0;
        QCOMPARE(DriverConnectionString(f, true), BuildConnectionString(f));
        f.local = 1;
        QCOMPARE(DriverConnectionString(f, true), QStringLiteral("Driver={SQL Server};Server=db1,1433;Database=;Uid=;Pwd=;"));
        // The Windows driver's names for this machine.
        f.server = QStringLiteral("(LOCAL)");
        QVERIFY(DriverConnectionString(f, true).contains(QStringLiteral("Server=localhost,1433;")));
        f.server = QStringLiteral(".");
        QVERIFY(DriverConnectionString(f, true).contains(QStringLiteral("Server=localhost,1433;")));
        // A named instance is found through the browser; a typed port stays.
        f.server = QStringLiteral(".\\SQLEXPRESS");
        QVERIFY(DriverConnectionString(f, true).contains(QStringLiteral("Server=localhost\\SQLEXPRESS;")));
        f.server = QStringLiteral("db1\\SQLEXPRESS");
        QCOMPARE(DriverConnectionString(f, true), BuildConnectionString(f));
        f.server = QStringLiteral("db1,1500");
        QCOMPARE(DriverConnectionString(f, true), BuildConnectionString(f));
        // Not every dot is this machine.
        f.server = QStringLiteral("db.example");
        QVERIFY(DriverConnectionString(f, true).contains(QStringLiteral("Server=db.example,1433;")));
    }

    void emptyAndSpacedFieldsPassUnchanged()
    {
        ConnectionFields f;
        f.server = QStringLiteral(" db1 ");
        f.port = QString();
        f.database = QStringLiteral("Shop ");
        QCOMPARE(BuildConnectionString(f), QStringLiteral("Driver={SQL Server};Server= db1 ,;Database=Shop ;Uid=;Pwd=;"));
    }

    void valuesThatWouldCutTheStringAreBraced()
    {
        ConnectionFields f;
        f.server = QStringLiteral("db1");
        f.local = 1;
        f.password = QStringLiteral("a;b}c");
        QCOMPARE(BuildConnectionString(f),
                 QStringLiteral("Driver={SQL Server};Server=db1;Database=;Uid=;Pwd={a;b}}c};"));
        f.password = QStringLiteral("{x");
        QVERIFY(BuildConnectionString(f).endsWith(QStringLiteral(";Pwd={{x};")));
        f.password = QStringLiteral("x}=y"); // neither ';' nor a leading '{': as typed
        QVERIFY(BuildConnectionString(f).endsWith(QStringLiteral(";Pwd=x}=y;")));
        f.local = 0;
        f.port = QStringLiteral("1433");
        f.server = QStringLiteral("a;b");
        QVERIFY(BuildConnectionString(f).contains(QStringLiteral("Server={a;b,1433};")));
    }

    void quotedNamesDoubleTheClosingBracket()
    {
        QCOMPARE(QuoteName(QStringLiteral("Order Details")), QStringLiteral("[Order Details]"));
        QCOMPARE(QuoteName(QStringLiteral("a]b")), QStringLiteral("[a]]b]"));
        QCOMPARE(QuoteName(QStringLiteral("x]; DROP TABLE t; --")), QStringLiteral("[x]]; DROP TABLE t; --]"));
    }

    void opensThroughTheSqlServerNameAndRoundTripsText()
    {
        const QString db = Fixture::newDatabase();
        // A Unicode column, and the texts sent as parameters: SQL Server keeps
        // only its code page's letters in TEXT and in a literal without N.
        Fixture::exec(db, QStringLiteral("CREATE TABLE [Größe ü] (id INTEGER PRIMARY KEY, [Name é] nvarchar(50))"));
        auto c = OpenConnection(Fixture::fieldsFor(db), true);
        {
            Statement insert(*c);
            const QList<CellValue> names = {CellValue(QStringLiteral("Ærø 中文 ÿ")), CellValue::Null(), CellValue(QString())};
            for (int id = 1; id <= 3; ++id)
                insert.execute(QStringLiteral("INSERT INTO [Größe ü] VALUES (?, ?)"), {CellValue(QString::number(id)), names[id - 1]});
        }

        QVERIFY(c->cursorLocation() == CursorLocation::Client);
        Recordset rs;
        rs.open(QStringLiteral("SELECT * FROM [Größe ü];"), c, CursorType::Dynamic);
        QVERIFY(rs.cursorType() == CursorType::Static); // a client cursor is a snapshot
        QCOMPARE(rs.column(1).name, QStringLiteral("Name é"));
        QVERIFY(!rs.eof());
        QCOMPARE(rs.field(QStringLiteral("name é")).text(), QStringLiteral("Ærø 中文 ÿ"));
        rs.moveNext();
        QVERIFY(rs.field(1).isNull());
        rs.moveNext();
        QVERIFY(!rs.field(1).isNull());
        QCOMPARE(rs.field(1).text(), QString());
        rs.moveNext();
        QVERIFY(rs.eof());
    }

    void nonAsciiConnectionFieldsReachTheDriverWhole()
    {
        SKIP_ON_SERVER("names a database file; the server run's database names and login are plain ASCII");
        // The database file is named by the connection string: a garbled or
        // cut string would open (and create) some other file.
        const QString db = Fixture::newDatabase(QStringLiteral("Größe-数据-Ωμέγα"));
        ConnectionFields f = Fixture::fieldsFor(db);
        f.password = QStringLiteral("pä ss wörd");
        auto c = OpenConnection(f, false);
        c->execute(QStringLiteral("CREATE TABLE t (v TEXT)"));
        c->close();
        QVERIFY(QFileInfo::exists(db));
    }

    void longValuesArriveWhole()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE t (v TEXT)"));
        const QString big = QString(100000, QLatin1Char('x')) + QStringLiteral("ü");
        Fixture::exec(db, QStringLiteral("INSERT INTO t VALUES ('%1')").arg(big));
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT v FROM t")), big);
    }

    void rowsArriveInBlocks()
    {
        const QString db = thousandRows(QStringLiteral("n INTEGER"), QStringLiteral("i"));
        auto c = OpenConnection(Fixture::fieldsFor(db), true);
        Recordset rs;
        rs.open(QStringLiteral("SELECT n FROM t ORDER BY n"), c);
        QCOMPARE(rs.fetchMore(100), qsizetype(100));
        QVERIFY(!rs.fetchComplete());
        QCOMPARE(rs.rows().text(99, 0), QStringLiteral("100"));
        rs.fetchAll();
        QVERIFY(rs.fetchComplete());
        QCOMPARE(rs.rowCount(), qsizetype(1000));
        QCOMPARE(rs.rows().text(999, 0), QStringLiteral("1000"));
    }

    void theKeyIsReadOnceTheRowsAreHere()
    {
        const QString db = thousandRows(QStringLiteral("a INTEGER, b INTEGER, v TEXT, PRIMARY KEY (b, a)"),
                                        QStringLiteral("i, -i, 'v'"));
        auto c = OpenConnection(Fixture::fieldsFor(db), true);
        Recordset rs;
        rs.openTable(QStringLiteral("t"), c);
        QCOMPARE(rs.fetchMore(100), qsizetype(100));
        QVERIFY(!rs.keyColumnsKnown());
        // Asked early, the key comes after the rest of the rows.
        QStringList keys = rs.keyColumns();
        keys.sort();
        QCOMPARE(keys, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
        QVERIFY(rs.fetchComplete());
        QCOMPARE(rs.rowCount(), qsizetype(1000));

        Recordset again;
        again.openTable(QStringLiteral("t"), c);
        again.fetchAll();
        QVERIFY(again.keyColumnsKnown());
        QCOMPARE(again.keyColumns().size(), 2);
        again.close();
        QVERIFY(again.keyColumns().isEmpty());
    }

    void rowStoreKeepsTextsOfEverySizeAndNullApart()
    {
        // Rows of a few bytes, of a few hundred, and of more than 32 KiB take
        // offsets of different widths; all must read back exactly.
        const QString small = QStringLiteral("ab");
        const QString medium = QString(300, QChar(0x00E9));
        const QString large = QString(40000, QLatin1Char('z')) + QStringLiteral("中");
        RowStore store(3);
        store.appendRow({CellValue(small), CellValue::Null(), CellValue(QString())});
        store.appendRow({CellValue(medium), CellValue(small), CellValue::Null()});
        store.appendRow({CellValue(large), CellValue::Null(), CellValue(medium)});
        store.insertRow(1, {CellValue::Null(), CellValue(QString()), CellValue(large)});
        store.replaceRow(0, {CellValue(QString()), CellValue(small), CellValue::Null()});

        QCOMPARE(store.rowCount(), qsizetype(4));
        QCOMPARE(store.value(0, 0), CellValue(QString()));
        QVERIFY(!store.isNull(0, 0));
        QCOMPARE(store.text(0, 1), small);
        QVERIFY(store.isNull(0, 2));
        QVERIFY(store.isNull(1, 0));
        QCOMPARE(store.value(1, 1), CellValue(QString()));
        QCOMPARE(store.text(1, 2), large);
        QCOMPARE(store.text(2, 0), medium);
        QCOMPARE(store.text(2, 1), small);
        QVERIFY(store.isNull(2, 2));
        QCOMPARE(store.text(3, 0), large);
        QCOMPARE(store.text(3, 2), medium);
        store.removeRow(0);
        QVERIFY(store.isNull(0, 0));
        QCOMPARE(store.rowCount(), qsizetype(3));
        // A character past the first plane whole; a lone surrogate as toUtf8() writes it.
        const QString astral = QStringLiteral("a\U0001F600b");
        const QString lone = QChar(0xD83D) + QStringLiteral("x") + QChar(0xD83D);
        store.appendRow({CellValue(astral), CellValue(lone), CellValue(QString())});
        QCOMPARE(store.row(3), (std::vector<CellValue>{CellValue(astral), CellValue(QString::fromUtf8(lone.toUtf8())),
                                                        CellValue(QString())}));
    }

    void rowStoreFindsEveryRowAcrossItsChunks()
    {
        // Rows fill 4 MiB chunks, short rows and longer ones (wider offsets)
        // in chunks of their own kind; one value bigger than a chunk gets a
        // chunk to itself. Each row must still be found through its 4-byte place.
        RowStore store(2);
        const QString huge = QString(5 << 20, QLatin1Char('h'));
        auto second = [](int i) { return i % 7 == 0 ? QString(200, QChar(u'A' + i % 26)) : QString(60, QChar(u'a' + i % 26)); };
        for (int i = 0; i < 100000; ++i) {
            store.appendRow({CellValue(QString::number(i)), CellValue(second(i))});
            if (i == 50000)
                store.appendRow({CellValue(QStringLiteral("huge")), CellValue(huge)});
        }
        QCOMPARE(store.rowCount(), qsizetype(100001));
        for (qsizetype row : {qsizetype(0), qsizetype(46000), qsizetype(50000), qsizetype(50002), qsizetype(100000)}) {
            const int i = int(row > 50001 ? row - 1 : row);
            QCOMPARE(store.text(row, 0), QString::number(i));
            QCOMPARE(store.text(row, 1), second(i));
        }
        QCOMPARE(store.text(50001, 1), huge);
        for (qsizetype row = 0; row < store.rowCount(); row += 97) {
            if (row == 50001)
                continue;
            const int i = int(row > 50001 ? row - 1 : row);
            QCOMPARE(store.text(row, 0).toInt(), i);
            QCOMPARE(store.utf8(row, 1).size(), second(i).size());
        }
    }

    void failuresCarryTheDriversMessage()
    {
        const QString db = Fixture::newDatabase();
        auto c = OpenConnection(Fixture::fieldsFor(db), false);
        try {
            c->execute(QStringLiteral("SELECT * FROM no_such_table"));
            QFAIL("a statement on a missing table ran");
        } catch (const DbError& e) {
            // Each server words it its own way; each names the table.
            QVERIFY2(e.description().contains(QStringLiteral("no_such_table")), qPrintable(e.description()));
        }
        ConnectionFields unknown = Fixture::fieldsFor(db);
        auto bad = std::make_shared<Connection>();
        try {
            bad->open(QStringLiteral("Driver={No Such Driver};Server=x;"));
            QFAIL("opened through a driver that does not exist");
        } catch (const DbError& e) {
            QVERIFY2(e.description().contains(QStringLiteral("No Such Driver")) || e.description().contains(QStringLiteral("not found")),
                     qPrintable(e.description()));
        }
    }

    // A second connection (the background reads, the labels) never makes a
    // database: a file moved away while its table is open stays away, and
    // can be put back.
    void anotherConnectionNeverMakesTheDatabase()
    {
        SKIP_ON_SERVER("moves the database file away; a server's database is not a file here");
        const QString db = Fixture::newDatabase();
        const std::shared_ptr<Connection> first = OpenConnection(Fixture::fieldsFor(db), false);
        const QString moved = db + QStringLiteral(".away");
        QVERIFY(QFile::rename(db, moved));
        QVERIFY_THROWS_EXCEPTION(AppError, first->openAnother());
        QVERIFY(!QFileInfo::exists(db));
        QVERIFY(QFile::rename(moved, db));
        QVERIFY(first->openAnother()->isOpen());
    }

    void executeOnAClosedConnectionFails()
    {
        Connection c;
        QVERIFY_THROWS_EXCEPTION(DbError, c.execute(QStringLiteral("SELECT 1")));
    }
};

TABLOOM_TEST_MAIN(ConnectionTest)
#include "tst_connection.moc"
