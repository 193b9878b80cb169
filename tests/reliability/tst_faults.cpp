// When the data path fails under the user: the database goes away, another
// writer holds the lock, the server refuses a value, an export cannot be
// written. Each ends with what the user typed still there, the stored data
// as it was, and a message saying what happened.

#include "ExportDriver.h"

#include "Connection.h"
#include "Pointer.h"
#include "Recordset.h"

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace GridDriver;
using namespace ExportDriver;
using namespace Qt::StringLiterals;

namespace {

// A file size limit for this process, as a full disk shows itself to a
// writer: writes past it fail with EFBIG instead of ending the program.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        const rlimit limit{bytes, previous_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &previous_); }

private:
    rlimit previous_{};
};

QString storedValue(const QString& db, int id)
{
    return Fixture::scalar(db, u"SELECT v FROM t WHERE id = %1"_s.arg(id));
}

// A table of two rows, open in the grid editor.
QString openTwoRows(const QString& db)
{
    Fixture::exec(db, u"CREATE TABLE t (id INTEGER PRIMARY KEY, v varchar(20));\n"
                      "INSERT INTO t VALUES (1, 'first');\nINSERT INTO t VALUES (2, 'second')"_s);
    openTable(db, u"t"_s);
    return db;
}

// The failed write left the row as typed, current and marked.
void checkRowKept(const QString& typed)
{
    QCOMPARE(shown(0, 1), typed);
    QVERIFY(model()->hasPendingRow());
    QVERIFY(!model()->pendingFailure().isEmpty());
    QCOMPARE(view()->currentIndex().row(), 0);
}

// Rows enough that any export of them is far bigger than the limit below.
QString bigTable()
{
    const QString db = Fixture::newDatabase(u"big"_s);
    Fixture::exec(db, u"CREATE TABLE t (id INTEGER PRIMARY KEY, v varchar(600))"_s);
    Fixture::fillRows(db, u"t"_s, 400, u"i, '%1'"_s.arg(QString(500, u'x')));
    return db;
}

constexpr rlim_t kSmallDisk = 32 * 1024;

QStringList applicationErrors()
{
    QStringList boxes;
    for (const MessageRequest& m : Fixture::messages().shown)
        if (m.title == "Application Error"_L1)
            boxes << m.text;
    return boxes;
}

} // namespace

class FaultsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Fixture::reset(); }

    // The file moved, removed (another name still holds it) or its folder
    // renamed, after the table was opened and before the row is left.
    void databaseGoneWhenTheRowIsLeft_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("file renamed") << u"rename"_s;
        QTest::newRow("file removed") << u"remove"_s;
        QTest::newRow("folder renamed") << u"folder"_s;
    }

    void databaseGoneWhenTheRowIsLeft()
    {
        SKIP_ON_SERVER("moves the database file away; the server run stops the server instead (server/tst_tsql)");
        QFETCH(QString, how);
        const QString folder = freshFolder(u"gone-"_s + how);
        const QString db = openTwoRows(folder + u"/data.db"_s);
        const QString kept = Fixture::tempPath(u"kept-"_s + how);
        QDir(kept).removeRecursively();
        QDir().mkpath(kept);
        const QString keptFile = kept + u"/data.db"_s;

        typeInto(0, 1, u"typed"_s);
        if (how == "rename"_L1) {
            QVERIFY(QFile::rename(db, keptFile));
        } else if (how == "remove"_L1) {
            QCOMPARE(::link(qPrintable(db), qPrintable(keptFile)), 0); // a second name keeps the data
            QVERIFY(QFile::remove(db));
        } else {
            QVERIFY(QDir().rename(folder, kept + u"/folder"_s));
        }
        key(Qt::Key_Return);
        key(Qt::Key_Down);

        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages().first().contains(u"The row keeps what you typed"_s), qPrintable(messages().first()));
        checkRowKept(u"typed"_s);
        QVERIFY(!QFileInfo::exists(db)); // nothing written in its place
        const QString stored = how == "folder"_L1 ? kept + u"/folder/data.db"_s : keptFile;
        QCOMPARE(storedValue(stored, 1), u"first"_s);
        QCOMPARE(storedValue(stored, 2), u"second"_s);

        // Leaving the grid asks before the typing is given up; No keeps it.
        Fixture::messages().answers = {MsgAnswer::No};
        QTest::mouseClick(ctl<QPushButton>(Windows::gridEditor(), "PushButton1"), Qt::LeftButton);
        QVERIFY(Windows::gridEditor().isVisible());
        checkRowKept(u"typed"_s);
        QCOMPARE(messages().size(), 2);
        QVERIFY(messages().last().contains(u"could not be saved"_s));
    }

    void databaseBackInPlaceTakesTheRowOnTheNextTry()
    {
        SKIP_ON_SERVER("moves the database file away; the server run stops the server instead (server/tst_tsql)");
        const QString db = openTwoRows(Fixture::newDatabase());
        const QString moved = db + u".away"_s;
        typeInto(0, 1, u"typed"_s);
        QVERIFY(QFile::rename(db, moved));
        key(Qt::Key_Down);
        QCOMPARE(messages().size(), 1);
        checkRowKept(u"typed"_s);

        QVERIFY(QFile::rename(moved, db));
        key(Qt::Key_Down);
        QCOMPARE(messages().size(), 1);
        QVERIFY(!model()->hasPendingRow());
        QCOMPARE(storedValue(db, 1), u"typed"_s);
        QCOMPARE(storedValue(db, 2), u"second"_s);
    }

    void lockedTableRefusesTheWriteUntilTheLockIsGone()
    {
        SKIP_ON_SERVER("holds SQLite's file lock; the server run holds a row lock instead (server/tst_tsql)");
        const QString db = openTwoRows(Fixture::newDatabase());
        // SQLite's own wait for the lock, kept short. The driver adds a wait
        // of its own, which the program keeps to a few seconds.
        model()->recordset().connection()->execute(u"PRAGMA busy_timeout = 50"_s);
        auto other = OpenConnection(Fixture::fieldsFor(db), false);
        other->execute(u"BEGIN EXCLUSIVE"_s);
        other->execute(u"UPDATE t SET v = 'theirs, uncommitted' WHERE id = 2"_s);

        typeInto(0, 1, u"typed"_s);
        key(Qt::Key_Down);
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages().first().contains(u"locked"_s), qPrintable(messages().first()));
        checkRowKept(u"typed"_s);

        other->execute(u"ROLLBACK"_s);
        key(Qt::Key_Down);
        QCOMPARE(messages().size(), 1);
        QVERIFY(!model()->hasPendingRow());
        QCOMPARE(view()->currentIndex().row(), 1);
        QCOMPARE(storedValue(db, 1), u"typed"_s);
        QCOMPARE(storedValue(db, 2), u"second"_s);
    }

    void valueTheColumnCannotHold_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed"); // empty: Ctrl+0 makes the cell NULL
        QTest::addColumn<QString>("refusal");
        // SQLite keeps any length in a varchar; the CHECK stands in for a server that does not.
        // A server's own refusal is in its own words: there only the program's are compared.
        const bool server = Fixture::onServer();
        const QString kept = u"The row keeps what you typed."_s;
        QTest::newRow("too long") << (server ? u"v varchar(5)"_s : u"v varchar(5) CHECK (length(v) <= 5)"_s)
                                  << u"toolong"_s << (server ? kept : u"CHECK constraint"_s);
        QTest::newRow("text into a checked integer") << Fixture::wholeNumberColumn(u"v"_s) << u"ten"_s << u"CHECK constraint"_s;
        QTest::newRow("NULL into NOT NULL") << u"v varchar(5) NOT NULL"_s << QString() << u"v may not be empty (NULL)"_s;
    }

    void valueTheColumnCannotHold()
    {
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        const QString db = Fixture::databaseWith(u"CREATE TABLE t (id INTEGER PRIMARY KEY, %1);\n"
                                                 "INSERT INTO t VALUES (1, '1');\nINSERT INTO t VALUES (2, '2')"_s.arg(column));
        openTable(db, u"t"_s);
        if (typed.isEmpty()) {
            clickCell(0, 1);
            key(Qt::Key_0, Qt::ControlModifier);
            typed = u"NULL"_s;
        } else {
            typeInto(0, 1, typed);
        }
        key(Qt::Key_Down);
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages().first().contains(refusal, Qt::CaseInsensitive), qPrintable(messages().first()));
        checkRowKept(typed);
        QCOMPARE(storedValue(db, 1), u"1"_s);

        // The same value in a new row is refused too, and nothing is inserted.
        key(Qt::Key_Escape);
        QTest::mouseClick(ctl<QPushButton>(Windows::gridEditor(), "cmdAddNewRow"), Qt::LeftButton);
        type(u"3"_s);
        key(Qt::Key_Tab);
        if (typed == "NULL"_L1) {
            key(Qt::Key_0, Qt::ControlModifier);
        } else {
            type(typed);
            key(Qt::Key_Return);
        }
        key(Qt::Key_Up);
        QCOMPARE(messages().size(), 2);
        QVERIFY(messages().last().contains(refusal, Qt::CaseInsensitive));
        QVERIFY(model()->pendingRowIsNew());
        QCOMPARE(shown(2, 1), typed);
        QCOMPARE(Fixture::scalar(db, u"SELECT COUNT(*) FROM t"_s), u"2"_s);
    }

    // Destinations that cannot take the file: the box says so and names the
    // file; nothing is left behind, and what was there stays.
    void exportToADestinationThatCannotBeWritten_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("where");
        for (const char* entry : {"TXT", "XML", "CSV", "PDF"})
            for (const char* where : {"missing folder", "a folder", "under a file"})
                QTest::addRow("%s to %s", entry, where) << QString::fromLatin1(entry) << QString::fromLatin1(where);
    }

    void exportToADestinationThatCannotBeWritten()
    {
        QFETCH(QString, entry);
        QFETCH(QString, where);
        const QString db = openTwoRows(Fixture::newDatabase());
        typeInto(0, 1, u"typed"_s); // written before the export reads the grid
        const QString folder = freshFolder(u"export-"_s + entry + where);
        QString destination;
        if (where == "missing folder"_L1) {
            destination = folder + u"/no-such-folder/out."_s + entry.toLower();
        } else if (where == "a folder"_L1) {
            destination = folder + u"/out."_s + entry.toLower();
            QDir().mkpath(destination);
        } else {
            writeBytes(folder + u"/plain"_s, "a file, not a folder");
            destination = folder + u"/plain/out."_s + entry.toLower();
        }
        const QStringList before = entries(folder);
        const QStringList tempBefore = entries(qEnvironmentVariable("TEMP"));

        exportAs(entry, destination);

        const QStringList boxes = applicationErrors();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].contains(u"Cannot write the file"_s) && boxes[0].contains(destination),
                 qPrintable(boxes[0]));
        QCOMPARE(entries(folder), before);
        QCOMPARE(fileBytes(folder + u"/plain"_s), where == "under a file"_L1 ? QByteArray("a file, not a folder") : QByteArray());
        QCOMPARE(entries(qEnvironmentVariable("TEMP")), tempBefore);
        QCOMPARE(storedValue(db, 1), u"typed"_s);
        QCOMPARE(Windows::gridEditor().pointer().value(), int(PointerKind::Default));
    }

    // A disk that fills up during the export: the earlier file stays whole,
    // and no partial or temporary file is left anywhere.
    void exportOntoAFullDisk_data()
    {
        QTest::addColumn<QString>("entry");
        for (const char* entry : {"TXT", "XML", "CSV", "PDF", "XLS"})
            QTest::newRow(entry) << QString::fromLatin1(entry);
    }

    void exportOntoAFullDisk()
    {
        QFETCH(QString, entry);
        const QString db = bigTable();
        openTable(db, u"t"_s);
        const QString folder = freshFolder(u"full-"_s + entry);
        const QString destination = folder + u"/out."_s + entry.toLower();
        writeBytes(destination, "the earlier export");
        const QStringList tempBefore = entries(qEnvironmentVariable("TEMP"));
        const bool throughDialog = entry != "XLS"_L1; // the workbook goes to a folder of its own
        {
            FileSizeLimit limit(kSmallDisk);
            exportAs(entry, throughDialog ? destination : QString());
        }
        const QStringList boxes = applicationErrors();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].contains(u"too large"_s, Qt::CaseInsensitive) || boxes[0].contains(u"Cannot write"_s),
                 qPrintable(boxes[0]));
        QCOMPARE(fileBytes(destination), QByteArray("the earlier export"));
        QCOMPARE(entries(folder), QStringList{u"out."_s + entry.toLower()});
        QCOMPARE(entries(qEnvironmentVariable("TEMP")), tempBefore);
        QVERIFY(Fixture::launcher().opened.isEmpty());
        QCOMPARE(Fixture::scalar(db, u"SELECT COUNT(*) FROM t"_s), u"400"_s);

        // With room again the same export goes through.
        if (!throughDialog) {
            exportAs(entry);
            QCOMPARE(Fixture::launcher().opened.size(), 1);
        } else {
            exportAs(entry, destination);
            QVERIFY(fileBytes(destination).size() > 1000);
        }
        QCOMPARE(applicationErrors().size(), 1);
    }
};

TABLOOM_TEST_MAIN(FaultsTest)
#include "tst_faults.moc"
