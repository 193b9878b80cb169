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
        const QString db = Fixture::newDatabase();
        Fixture::exec(db, u"CREATE TABLE t (id INTEGER PRIMARY KEY, \"%1\" varchar(20), \"%2\" varchar(20));\n"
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
        const QString db = Fixture::newDatabase();
        Fixture::exec(db, u"CREATE TABLE t (id INTEGER PRIMARY KEY, v varchar(20));\nINSERT INTO t VALUES (1, 'a')"_s);
        madeUp().nameColumn = 2;
        openTable(db, u"t"_s);
        QVERIFY(model()->isReadOnly());
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages().first().contains(u"whole name of column 2"_s), qPrintable(messages().first()));
        QVERIFY(!(model()->flags(model()->index(0, 1)) & Qt::ItemIsEditable));
    }
};

TABLOOM_TEST_MAIN(LengthsTest)
#include "tst_lengths.moc"
