// Lengths a driver reports that must not be taken on trust: a column name
// longer than the first buffer offered for it, a value's length that claims
// more than the buffer holds, and a row of more text than a row may hold.
//
// This program stands in for the driver manager's SQLGetData and
// SQLDescribeColW (its own definitions come before the library's): each call
// is passed on, and only the column a test names gets a made-up length, so
// that a length of gigabytes is tried without gigabytes of data.

#include "TestHelpers.h"
#include "../editor/GridDriver.h"

#include "Connection.h"
#include "Recordset.h"
#include "RowStore.h"

#include <dlfcn.h>

using namespace GridDriver;
using namespace Qt::StringLiterals;

namespace {

struct MadeUpLengths {
    SQLUSMALLINT valueColumn = 0; // 0: none
    SQLRETURN valueResult = SQL_SUCCESS;
    SQLLEN valueBytes = 0;
    SQLUSMALLINT nameColumn = 0; // its name's length always claims more than the buffer
};

MadeUpLengths& madeUp()
{
    static MadeUpLengths lengths;
    return lengths;
}

template <class Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

constexpr SQLLEN kGiB = SQLLEN(1) << 30;

const QString kLongName = QString(600, u'x');
const QString kCutName = QString(511, u'x');

} // namespace

extern "C" SQLRETURN SQL_API SQLGetData(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT type, SQLPOINTER value,
                                        SQLLEN bufferBytes, SQLLEN* indicator)
{
    static const auto real = next<SQLRETURN (*)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*)>("SQLGetData");
    const SQLRETURN rc = real(statement, column, type, value, bufferBytes, indicator);
    if (column != madeUp().valueColumn || !SQL_SUCCEEDED(rc) || !indicator || *indicator == SQL_NULL_DATA)
        return rc;
    *indicator = madeUp().valueBytes;
    return madeUp().valueResult;
}

extern "C" SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT statement, SQLUSMALLINT column, SQLWCHAR* name,
                                             SQLSMALLINT bufferChars, SQLSMALLINT* nameChars, SQLSMALLINT* type,
                                             SQLULEN* size, SQLSMALLINT* digits, SQLSMALLINT* nullable)
{
    static const auto real = next<SQLRETURN (*)(SQLHSTMT, SQLUSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLSMALLINT*,
                                                SQLSMALLINT*, SQLULEN*, SQLSMALLINT*, SQLSMALLINT*)>("SQLDescribeColW");
    const SQLRETURN rc = real(statement, column, name, bufferChars, nameChars, type, size, digits, nullable);
    if (column == madeUp().nameColumn && SQL_SUCCEEDED(rc) && nameChars)
        *nameChars = 32767;
    return rc;
}

class LengthsTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        Fixture::reset();
        madeUp() = MadeUpLengths();
    }

    void aLongColumnNameIsReadWholeAndWrittenToItsOwnColumn()
    {
        const QString db = Fixture::databaseWith(u"CREATE TABLE t (id INTEGER PRIMARY KEY, \"%1\" varchar(20), \"%2\" varchar(20));\n"
                                                 "INSERT INTO t VALUES (1, 'long', 'cut')"_s.arg(kLongName, kCutName));
        openTable(db, u"t"_s);
        QCOMPARE(model()->headerData(1, Qt::Horizontal).toString(), kLongName);
        QCOMPARE(model()->headerData(2, Qt::Horizontal).toString(), kCutName);
        typeInto(0, 1, u"typed"_s);
        key(Qt::Key_Return);
        key(Qt::Key_Down);
        QCOMPARE(messages(), QStringList());
        QCOMPARE(Fixture::scalar(db, u"SELECT \"%1\" FROM t"_s.arg(kLongName)), u"typed"_s);
        QCOMPARE(Fixture::scalar(db, u"SELECT \"%1\" FROM t"_s.arg(kCutName)), u"cut"_s);
    }

    void aNameTheDriverNeverGivesWholeMakesTheTableReadOnly()
    {
        const QString db = Fixture::databaseWith(u"CREATE TABLE t (id INTEGER PRIMARY KEY, v varchar(20));\nINSERT INTO t VALUES (1, 'a')"_s);
        madeUp().nameColumn = 2;
        openTable(db, u"t"_s);
        QVERIFY(model()->isReadOnly());
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages().first().contains(u"whole name of column 2"_s), qPrintable(messages().first()));
        QVERIFY(!(model()->flags(model()->index(0, 1)) & Qt::ItemIsEditable));
    }

    // Longer than the 255 characters bound, so each is read with SQLGetData.
    void lengthsPastTheBufferAreNotRead_data()
    {
        QTest::addColumn<SQLRETURN>("result");
        QTest::addColumn<SQLLEN>("claimedBytes");
        QTest::newRow("1.1 GiB as if whole") << SQLRETURN(SQL_SUCCESS) << SQLLEN(2.2 * double(kGiB));
        QTest::newRow("no length, as if whole") << SQLRETURN(SQL_SUCCESS) << SQLLEN(SQL_NO_TOTAL);
    }

    void lengthsPastTheBufferAreNotRead()
    {
        QFETCH(SQLRETURN, result);
        QFETCH(SQLLEN, claimedBytes);
        const QString db = Fixture::newDatabase();
        const QString a(300, u'a'), b(400, u'b');
        Fixture::exec(db, u"CREATE TABLE t (a TEXT, b TEXT);\nINSERT INTO t VALUES ('%1', '%2')"_s.arg(a, b));
        madeUp() = {2, result, claimedBytes};
        Recordset recordset;
        recordset.open(u"SELECT a, b FROM t"_s, OpenConnection(Fixture::fieldsFor(db), true));
        recordset.fetchAll();
        QCOMPARE(recordset.rows().text(0, 0), a);
        QCOMPARE(recordset.rows().text(0, 1), b);
    }

    void aRowOfMoreThanTwoGibibytesIsRefused()
    {
        const QString db = Fixture::databaseWith(u"CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT);\n"
                                                 "INSERT INTO t VALUES (1, 'short'), (2, '%1'), (3, 'after')"_s.arg(QString(300, u'x')));
        // The driver says 2.2 Gi characters are coming: refused before any is read.
        madeUp() = {2, SQL_SUCCESS_WITH_INFO, SQLLEN(4.4 * double(kGiB))};
        openTable(db, u"t"_s);
        QTRY_COMPARE(messages().size(), 1);
        QVERIFY2(messages().first().contains(u"Row 2 holds more than 2 GiB of text"_s), qPrintable(messages().first()));
        QCOMPARE(shown(0, 1), u"short"_s);
        QCOMPARE(lineOf(u"2"_s), -1);
    }

    void theStoreRefusesARowPastItsOffsetsBeforeCopyingIt()
    {
        // Two cells of 1.1 GiB each by their lengths; the bytes behind them
        // are never there, and never read.
        RowStore store(2);
        const char text[] = "short";
        const std::vector<const char*> cells{text, text};
        const std::vector<int> lengths(2, int(1.1 * double(kGiB)));
        QVERIFY_THROWS_EXCEPTION(AppError, store.appendUtf8Row(cells, lengths));
        QCOMPARE(store.rowCount(), qsizetype(0));
        store.appendUtf8Row({text, nullptr}, {5, 0});
        QCOMPARE(store.text(0, 0), u"short"_s);
        QVERIFY(store.isNull(0, 1));
    }
};

TABLOOM_TEST_MAIN(LengthsTest)
#include "tst_lengths.moc"
