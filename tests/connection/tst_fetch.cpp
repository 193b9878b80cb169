// How rows travel from the driver into the row store: the choice between
// block and row-by-row fetching, and the values that are easy to lose on the
// way (NULL against empty, values longer than their buffer, text beyond
// ASCII, rows split across blocks and across fetch calls). SQLite's driver
// takes blocks of rows but no positioned reads, so blocks are tested here on
// SQLite with plans that need none; the last test reads a real SQL Server
// through FreeTDS when TABLOOM_TEST_SQLSERVER names one.

#include "Connection.h"
#include "ConnectionString.h"
#include "Recordset.h"
#include "RowFetcher.h"
#include "Statement.h"
#include "TestFixture.h"

#include <QApplication>
#include <QDir>

namespace {

ColumnInfo column(SQLSMALLINT sqlType, SQLULEN size, SQLLEN displaySize = 0)
{
    ColumnInfo info;
    info.sqlType = sqlType;
    info.columnSize = size;
    info.displaySize = displaySize;
    return info;
}

constexpr SQLUINTEGER kFreeTdsExtensions = SQL_GD_BLOCK;
constexpr SQLUINTEGER kSqliteExtensions = SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND;

// Text with two-unit characters, an accent and a letter outside Latin.
const QString kUnicode = QStringLiteral("Zoë жук \U0001D11E\U0001F600 ∑");

// Rows of text values put in with parameters (SQLite's driver mangles
// non-ASCII statement text, not parameters).
void insertTexts(const QString& database, const QString& table, const QList<QList<CellValue>>& rows)
{
    const auto connection = OpenConnection(Fixture::fieldsFor(database), false);
    for (const auto& row : rows) {
        Statement statement(*connection);
        QStringList marks(row.size(), QStringLiteral("?"));
        statement.execute(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, marks.join(QLatin1Char(','))), row);
    }
}

// Every row of a query, read with a given plan, in slices of `slice` rows.
std::vector<std::vector<CellValue>> readWith(const QString& database, const QString& sql, FetchPlan plan, qsizetype slice)
{
    const auto connection = OpenConnection(Fixture::fieldsFor(database), false);
    Statement statement(*connection);
    statement.execDirect(sql);
    RowStore store(statement.columnCount());
    RowFetcher fetcher(statement, std::move(plan));
    bool finished = false;
    while (!finished)
        fetcher.fetch(store, slice, finished);
    std::vector<std::vector<CellValue>> rows;
    for (qsizetype r = 0; r < store.rowCount(); ++r)
        rows.push_back(store.row(r));
    return rows;
}

FetchPlan blocksOf(int rows, std::vector<int> widths)
{
    FetchPlan plan;
    plan.mode = FetchMode::Blocks;
    plan.blockRows = rows;
    plan.widths = std::move(widths);
    return plan;
}

// The FreeTDS driver library, wherever the system keeps it.
QString freeTdsLibrary()
{
    for (const QString& folder : QDir(QStringLiteral("/usr/lib")).entryList({QStringLiteral("*-linux-gnu")}, QDir::Dirs))
        for (const QString& sub : {QStringLiteral("/odbc/"), QStringLiteral("/")})
            if (QFileInfo::exists(QStringLiteral("/usr/lib/") + folder + sub + QStringLiteral("libtdsodbc.so")))
                return QStringLiteral("/usr/lib/") + folder + sub + QStringLiteral("libtdsodbc.so");
    return QStringLiteral("libtdsodbc.so");
}

} // namespace

// A database of its own on the server TABLOOM_TEST_SQLSERVER names, reached
// through FreeTDS by its library (SQLite answers to "SQL Server" in tests);
// no connection when no server is named. Dropped at the end.
struct ServerDatabase {
    ServerDatabase()
    {
        const QStringList server = qEnvironmentVariable("TABLOOM_TEST_SQLSERVER").split(QLatin1Char(';'));
        if (server.size() != 3)
            return;
        base = QStringLiteral("Driver={%1};Server=%2;Uid=%3;Pwd=%4;")
                   .arg(freeTdsLibrary(), server[0], ConnectionStringValue(server[1]), ConnectionStringValue(server[2]));
        onMaster(QStringLiteral("IF DB_ID('%1') IS NOT NULL DROP DATABASE %1; CREATE DATABASE %1"));
        connection = std::make_shared<Connection>();
        connection->open(base + QStringLiteral("Database=%1;").arg(kName));
    }
    ~ServerDatabase()
    {
        if (!connection)
            return;
        connection.reset();
        onMaster(QStringLiteral("DROP DATABASE %1"));
    }
    void onMaster(const QString& statements) const
    {
        Connection master;
        master.open(base);
        for (const QString& statement : statements.arg(kName).split(QStringLiteral("; ")))
            master.execute(statement);
    }
    static constexpr char16_t kName[] = u"tabloom_fetch_test";
    QString base;
    std::shared_ptr<Connection> connection;
};

class FetchTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Fixture::reset(); }

    void theDriverDecidesBetweenBlocksAndSingleRows()
    {
        const std::vector<ColumnInfo> bounded{column(SQL_INTEGER, 10, 11), column(SQL_WVARCHAR, 40),
                                              column(SQL_VARCHAR, 10), column(SQL_TYPE_TIMESTAMP, 23, 23),
                                              column(SQL_DECIMAL, 10, 12), column(SQL_BIT, 1, 1)};
        // FreeTDS: blocks, every buffer holding its column's longest value
        // (characters may take two units each), nothing ever read again.
        FetchPlan plan = ChooseFetchPlan(kFreeTdsExtensions, bounded);
        QCOMPARE(plan.mode, FetchMode::Blocks);
        QCOMPARE(plan.blockRows, 1024);
        QCOMPARE(plan.widths, (std::vector<int>{19, 80, 20, 31, 20, 9}));
        QVERIFY(!plan.rereadsLongValues);

        // An unbounded column (nvarchar(max), text) cannot sit in a block
        // there: single rows, bound up to that column, the rest read whole.
        std::vector<ColumnInfo> withLong = bounded;
        withLong.insert(withLong.begin() + 2, column(SQL_WVARCHAR, 0));
        withLong.push_back(column(SQL_WLONGVARCHAR, 1073741823));
        plan = ChooseFetchPlan(kFreeTdsExtensions, withLong);
        QCOMPARE(plan.mode, FetchMode::RowByRow);
        QCOMPARE(plan.widths, (std::vector<int>{19, 80, 0, 0, 0, 0, 0, 0}));
        QVERIFY(!plan.rereadsLongValues);
        // A declared size beyond any sensible buffer counts as unbounded; a
        // kind the driver invents too.
        QCOMPARE(ChooseFetchPlan(kFreeTdsExtensions, {column(SQL_WVARCHAR, 1u << 30)}).mode, FetchMode::RowByRow);
        QCOMPARE(ChooseFetchPlan(kFreeTdsExtensions, {column(-150, 8000)}).widths, std::vector<int>{0});

        // SQLite: no positioned reads in a block, so single rows; every
        // column bound and a long value read again.
        plan = ChooseFetchPlan(kSqliteExtensions, withLong);
        QCOMPARE(plan.mode, FetchMode::RowByRow);
        QCOMPARE(plan.widths, (std::vector<int>{19, 80, 255, 20, 31, 20, 9, 255}));
        QVERIFY(plan.rereadsLongValues);

        // A driver with both: the same buffers in blocks; fewer rows per
        // block when the rows are wide.
        plan = ChooseFetchPlan(kSqliteExtensions | SQL_GD_BLOCK, withLong);
        QCOMPARE(plan.mode, FetchMode::Blocks);
        QVERIFY(plan.rereadsLongValues);
        const std::vector<ColumnInfo> wide(40, column(SQL_WVARCHAR, 4000));
        plan = ChooseFetchPlan(kFreeTdsExtensions, wide);
        QCOMPARE(plan.mode, FetchMode::Blocks);
        QVERIFY(plan.blockRows >= 1 && plan.blockRows < 1024);
    }

    void sqlitesDriverIsReadOneRowAtATime()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v VARCHAR(40))"));
        const auto connection = OpenConnection(Fixture::fieldsFor(db), false);
        Statement statement(*connection);
        statement.execDirect(QStringLiteral("SELECT * FROM t"));
        const FetchPlan plan = ChooseFetchPlan(RowFetcher::getDataExtensions(connection->handle()), statement.describeAll());
        QCOMPARE(plan.mode, FetchMode::RowByRow);
        QVERIFY(plan.rereadsLongValues);
    }

    void everyValueArrivesExactlyRowByRow()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT, b TEXT)"));
        const QString over = QString(300, QLatin1Char('x')) + kUnicode;
        const QString megabyte = QString(1 << 20, QChar(0x00E9)); // two UTF-8 bytes each
        insertTexts(db, QStringLiteral("t"),
                    {{QStringLiteral("1"), CellValue::Null(), QString()},
                     {QStringLiteral("2"), kUnicode, over},
                     {QStringLiteral("3"), megabyte, CellValue::Null()}});
        Recordset recordset;
        recordset.open(QStringLiteral("SELECT a, b FROM t ORDER BY id"), OpenConnection(Fixture::fieldsFor(db), true));
        recordset.fetchAll();
        const RowStore& rows = recordset.rows();
        QCOMPARE(rows.rowCount(), qsizetype(3));
        QVERIFY(rows.isNull(0, 0));
        QVERIFY(!rows.isNull(0, 1));
        QCOMPARE(rows.text(0, 1), QString());
        QCOMPARE(rows.text(1, 0), kUnicode);
        QCOMPARE(rows.text(1, 1), over);
        QCOMPARE(rows.text(2, 0), megabyte);
        QVERIFY(rows.isNull(2, 1));
    }

    void blocksKeepNullsEmptiesAndTextAcrossBlocksAndSlices()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"));
        QList<QList<CellValue>> values;
        for (int i = 1; i <= 11; ++i)
            values.append({QString::number(i), i % 3 == 0 ? CellValue::Null()
                                                   : i % 3 == 1 ? CellValue(QString())
                                                                : CellValue(kUnicode.repeated(i / 3))});
        insertTexts(db, QStringLiteral("t"), values);
        // Blocks of 4 rows taken 3 at a time: slices end inside blocks, and
        // the last block is short.
        const auto rows = readWith(db, QStringLiteral("SELECT id, v FROM t ORDER BY id"), blocksOf(4, {4, 60}), 3);
        QCOMPARE(rows.size(), size_t(11));
        for (int i = 1; i <= 11; ++i) {
            const auto& row = rows[size_t(i - 1)];
            QCOMPARE(row[0], CellValue(QString::number(i)));
            const CellValue expected = i % 3 == 0 ? CellValue::Null()
                : i % 3 == 1                      ? CellValue(QString())
                                                  : CellValue(kUnicode.repeated(i / 3));
            QCOMPARE(row[1], expected);
        }
    }

    void aTableHeldWholeArrivesInPiecesInItsStoredOrder()
    {
        // More rows than two pieces, numbered with gaps and below zero; a
        // table without row numbers, and an empty one, are read at once.
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"));
        Fixture::exec(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
                                         "INSERT INTO t SELECT 3 * i - 60000, 'v' || i FROM n"));
        Fixture::exec(db, QStringLiteral("DELETE FROM t WHERE id % 7 = 0"));
        Fixture::exec(db, QStringLiteral("CREATE TABLE w (k TEXT PRIMARY KEY, v TEXT) WITHOUT ROWID"));
        Fixture::exec(db, QStringLiteral("INSERT INTO w VALUES ('b', '2'), ('a', '1')"));
        Fixture::exec(db, QStringLiteral("CREATE TABLE e (u TEXT, v TEXT)"));
        // A column of its own named rowid hides the row numbers; a view has none.
        Fixture::exec(db, QStringLiteral("CREATE TABLE r (rowid TEXT, v TEXT)"));
        Fixture::exec(db, QStringLiteral("INSERT INTO r SELECT CASE WHEN id % 3 = 0 THEN NULL ELSE 'k' || id END, v "
                                         "FROM t WHERE id < -50000"));
        Fixture::exec(db, QStringLiteral("CREATE VIEW s AS SELECT id, v FROM t WHERE id % 2 = 0"));
        for (const QString table : {QStringLiteral("t"), QStringLiteral("w"), QStringLiteral("e"), QStringLiteral("r"),
                                    QStringLiteral("s")}) {
            Recordset recordset;
            recordset.openTable(TableName(table), OpenConnection(Fixture::fieldsFor(db), true));
            QCOMPARE(recordset.source(), QStringLiteral("SELECT * FROM [%1];").arg(table));
            while (!recordset.fetchComplete())
                recordset.fetchMore(1000);
            Statement whole(*recordset.connection());
            whole.execDirect(QStringLiteral("SELECT * FROM ") + table);
            qsizetype r = 0;
            for (; whole.fetch(); ++r) {
                QVERIFY2(r < recordset.rowCount(), qPrintable(table));
                QCOMPARE(recordset.rows().row(r), (std::vector<CellValue>{whole.text(1), whole.text(2)}));
            }
            QCOMPARE(recordset.rowCount(), r);
        }
    }

    void aValueTooLongForABlockIsAnErrorNotAShortenedText()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE t (v TEXT);\nINSERT INTO t VALUES ('short'), ('far too long')"));
        try {
            readWith(db, QStringLiteral("SELECT v FROM t"), blocksOf(8, {5}), 100);
            QFAIL("a shortened value was taken as the whole");
        } catch (const DbError& e) {
            QVERIFY2(e.description().contains(QStringLiteral("longer")), qPrintable(e.description()));
        }
    }

    void aRealServerDeliversEveryValueExactly()
    {
        ServerDatabase server;
        if (!server.connection)
            QSKIP("TABLOOM_TEST_SQLSERVER (host,port;user;password) names no SQL Server to read from");
        const auto& connection = server.connection;
        connection->execute(QStringLiteral(
            "CREATE TABLE b (id int PRIMARY KEY, s nvarchar(10) NULL, d datetime NULL, m decimal(10,2) NULL, f bit NULL)"));
        // 2,500 rows: more than two blocks; every third NULL, every fifth
        // empty, some filled with characters of two units each.
        connection->execute(QStringLiteral(
            "WITH n AS (SELECT 1 AS i UNION ALL SELECT i + 1 FROM n WHERE i < 2500) "
            "INSERT INTO b SELECT i, CASE WHEN i % 3 = 0 THEN NULL WHEN i % 5 = 0 THEN N'' "
            "WHEN i % 7 = 0 THEN REPLICATE(N'\U0001F600', 5) ELSE N'r' + CAST(i AS nvarchar(9)) END, "
            "'2024-02-29 23:59:58.997', -12345678.91, i % 2 FROM n OPTION (MAXRECURSION 0)"));
        connection->execute(QStringLiteral("CREATE TABLE l (id int PRIMARY KEY, a nvarchar(20) NULL, x nvarchar(max) NULL)"));
        connection->execute(QStringLiteral(
            "INSERT INTO l VALUES (1, N'%1', REPLICATE(CAST(N'\u00e9' AS nvarchar(max)), 1048576)), "
            "(2, NULL, REPLICATE(CAST(N'q' AS nvarchar(max)), 4001)), (3, N'', N''), (4, N'z', NULL)")
                                .arg(kUnicode));

        {
            Statement probe(*connection);
            probe.execDirect(QStringLiteral("SELECT * FROM b"));
            QCOMPARE(ChooseFetchPlan(RowFetcher::getDataExtensions(connection->handle()), probe.describeAll()).mode,
                     FetchMode::Blocks);
        }
        Recordset blocks;
        blocks.open(QStringLiteral("SELECT * FROM b ORDER BY id"), connection);
        blocks.fetchAll();
        QCOMPARE(blocks.rowCount(), qsizetype(2500));
        for (int i = 1; i <= 2500; ++i) {
            const CellValue s = blocks.rows().value(i - 1, 1);
            const CellValue expected = i % 3 == 0 ? CellValue::Null()
                : i % 5 == 0                      ? CellValue(QString())
                : i % 7 == 0                      ? CellValue(QStringLiteral("\U0001F600").repeated(5))
                                                  : CellValue(QStringLiteral("r%1").arg(i));
            QCOMPARE(s, expected);
        }
        QCOMPARE(blocks.rows().text(0, 2).left(19), QStringLiteral("2024-02-29 23:59:58"));
        QCOMPARE(blocks.rows().text(0, 3), QStringLiteral("-12345678.91"));
        QCOMPARE(blocks.rows().text(0, 4), QStringLiteral("1"));
        blocks.close();

        Recordset longs;
        longs.open(QStringLiteral("SELECT * FROM l ORDER BY id"), connection);
        longs.fetchAll();
        const RowStore& rows = longs.rows();
        QCOMPARE(rows.rowCount(), qsizetype(4));
        QCOMPARE(rows.text(0, 1), kUnicode);
        QCOMPARE(rows.text(0, 2), QString(1 << 20, QChar(0x00E9)));
        QVERIFY(rows.isNull(1, 1));
        QCOMPARE(rows.text(1, 2), QString(4001, QLatin1Char('q')));
        QVERIFY(!rows.isNull(2, 1) && !rows.isNull(2, 2));
        QCOMPARE(rows.text(2, 2), QString());
        QVERIFY(rows.isNull(3, 2));
    }

    void numbersAndDatesReadInTheirOwnFormReadAsTheirText()
    {
        // Blocks take integers as numbers and other numbers, dates and GUIDs
        // as narrow text; each must read exactly as the driver's wide text of it.
        ServerDatabase server;
        if (!server.connection)
            QSKIP("TABLOOM_TEST_SQLSERVER (host,port;user;password) names no SQL Server to read from");
        server.connection->execute(QStringLiteral(
            "CREATE TABLE k (id int PRIMARY KEY, t tinyint, s smallint, b bigint, f bit, m money, n numeric(38,10), "
            "r real, x float, d date, tm time(3), dt datetime, d2 datetime2(7), sd smalldatetime, "
            "o datetimeoffset(3), g uniqueidentifier)"));
        server.connection->execute(QStringLiteral(
            "INSERT INTO k VALUES (1, 255, -32768, -9223372036854775807, 1, -922337203685477.5808, "
            "-1234567890123456789012345678.0123456789, 1.5e-7, -2.2250738585072014e-308, '0001-01-01', "
            "'23:59:59.999', '1753-01-01 00:00:00.003', '9999-12-31 23:59:59.9999999', '2079-06-06 23:59', "
            "'2024-02-29 12:00:00.5 -08:00', '6F9619FF-8B86-D011-B42D-00C04FC964FF'), "
            "(2, 0, 0, 9223372036854775807, 0, 0, 0, 0, 1e308, '9999-12-31', '00:00', '2024-02-29 23:59:58.997', "
            "'2024-02-29', '1900-01-01', '2000-01-01 00:00 +14:00', NEWID()), "
            "(3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"));
        const QString select = QStringLiteral("SELECT * FROM k ORDER BY id");
        qsizetype typedForms = 0;
        auto read = [&](bool typed) {
            Statement statement(*server.connection);
            statement.execDirect(select);
            FetchPlan plan = ChooseFetchPlan(RowFetcher::getDataExtensions(server.connection->handle()),
                                             statement.describeAll());
            if (!typed)
                plan.forms.assign(plan.forms.size(), CellForm::WideText);
            typedForms = std::count_if(plan.forms.begin(), plan.forms.end(),
                                       [](CellForm form) { return form != CellForm::WideText; });
            RowStore store(statement.columnCount());
            RowFetcher fetcher(statement, std::move(plan));
            bool finished = false;
            while (!finished)
                fetcher.fetch(store, 1024, finished);
            std::vector<std::vector<CellValue>> rows;
            for (qsizetype r = 0; r < store.rowCount(); ++r)
                rows.push_back(store.row(r));
            return rows;
        };
        const auto typed = read(true);
        QCOMPARE(typedForms, qsizetype(16));
        const auto wide = read(false);
        QCOMPARE(typed.size(), size_t(3));
        QCOMPARE(typed, wide);
        QCOMPARE(typed[0][3], CellValue(QStringLiteral("-9223372036854775807")));
        QVERIFY(typed[2][15].isNull());
    }
};

TABLOOM_TEST_MAIN(FetchTest)
#include "tst_fetch.moc"
