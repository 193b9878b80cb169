// Import Rows from File: the reader of delimited files (each encoding and
// delimiter, the program's own exports, bad input said in words) and the
// import window writing a file's rows in one transaction.

#include "DelimitedFile.h"
#include "GridDriver.h"
#include "GridSerialisers.h"
#include "ImportRows.h"
#include "ImportRowsDialog.h"
#include "Recordset.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <stop_token>
#include <QLabel>
#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTimer>
#include <sys/stat.h>

using namespace GridDriver;
using namespace Qt::StringLiterals;

namespace {

// CREATE TABLE template whose %1 is the table name. The name column holds at most 10 characters,
// so the 12 of "far too long" in later files gives a refusal.
const QString kTable = QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, name varchar(10), qty int)");

// Writes the bytes to a fixture temp file, replacing any earlier file of that name, and returns
// its path.
QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = Fixture::tempPath(name);
    // Refused rows of an earlier file of that name are no report of this one.
    QFile::remove(path + QStringLiteral(".refused.csv"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}

// Reads in-memory bytes with the given format until next() returns false, keeping each record in
// file order. With captions on, the caption line still comes back as the first record, as the
// expected records of eachEncodingAndDelimiterIsFound show.
QList<QStringList> readAll(const QByteArray& bytes, const FileFormat& format)
{
    DelimitedReader reader(bytes, format);
    QList<QStringList> records;
    QStringList fields;
    while (reader.next(fields))
        records << fields;
    return records;
}

// Returns the description of the first ImportFileError thrown by the format guess, by the reader's
// construction or by any read. An empty string means the whole file was read without one.
QString readFailure(const QString& path)
{
    try {
        const FileFormat format = GuessFileFormat(path);
        DelimitedReader reader(path, format);
        QStringList fields;
        // The loop body is empty because only the reading matters: a fault on any line, not just
        // in the head the guess looks at, must surface here.
        while (reader.next(fields)) {
        }
    } catch (const ImportFileError& e) {
        return e.description();
    }
    return QString();
}

// Ctrl+I on the grid, the file chosen, then act in the Import Rows window
// as a person would (a window still open afterwards is cancelled).
void importFile(const QString& path, const std::function<void(ImportRowsDialog&)>& act = {})
{
    Fixture::fileDialogs().answers.push_back(path);
    QTimer::singleShot(0, [act] {
        ImportRowsDialog& dialog = Windows::importRowsDialog();
        if (act)
            act(dialog);
        else
            QTest::mouseClick(ctl<QPushButton>(dialog, "importButton"), Qt::LeftButton);
        if (Windows::importRowsDialog().isVisible())
            Windows::importRowsDialog().reject();
    });
    clickCell(0, 0);
    QTest::keyClick(view(), Qt::Key_I, Qt::ControlModifier);
}

// Joins every row of the table as id, name and qty in id order, with ~ standing for NULL. The
// expectations below run a row's values together and separate rows with commas, e.g. id 2, name a,
// NULL qty gives "2a~".
QString rowsOf(const QString& db, const QString& table = QStringLiteral("t"))
{
    // The number as text: SQL Server would make the '~' a number instead.
    return Fixture::joinedRows(
        db, QStringLiteral("SELECT id, coalesce(name, '~'), coalesce(CAST(qty AS varchar(20)), '~') FROM %1 ORDER BY id").arg(table));
}

// A new database holding kTable as t, with the first rows filled from the expression "i, 'n', i".
// The tests later read one such row back as "1n1".
QString people(int rows)
{
    const QString db = Fixture::databaseWith(kTable.arg(QStringLiteral("t")));
    if (rows > 0)
        Fixture::fillRows(db, QStringLiteral("t"), rows, QStringLiteral("i, 'n', i"));
    return db;
}

// The same rows, their key numbered by the server, for files that give
// none: SQLite numbers an INTEGER PRIMARY KEY of itself, SQL Server only an
// identity column.
QString numberedPeople(int rows)
{
    // The key column's type comes from the fixture, so the same test body runs against either
    // database.
    const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE t (id %1, name varchar(10), qty int)").arg(Fixture::identityKeyColumn()));
    // Only name and qty are given; the key is left for the server to number.
    if (rows > 0)
        Fixture::fillRows(db, QStringLiteral("t (name, qty)"), rows, QStringLiteral("'n', i"));
    return db;
}

} // namespace

// Qt Test class: each private slot is one test, and a slot ending in _data supplies the rows its
// namesake reads with QFETCH.
class ImportTest : public QObject {
    Q_OBJECT
private slots:
    // Set once before any test. With a budget of 100, tables of 120 and 150 rows are expected to
    // be held as windows and one of 2 rows whole, as aColumnNameWithADotIsMatched and
    // cancelRollsBack check.
    void initTestCase() { qputenv("TABLOOM_ROW_BUDGET", "100"); }
    void init() { Fixture::reset(); }

    void eachEncodingAndDelimiterIsFound_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<bool>("captions");
        QTest::addColumn<QList<QStringList>>("records");
        using L = QList<QStringList>;
        // Expected records for the first three rows. The caption line is one of them because the
        // reader returns it like any other record.
        const L plain{{"name", "qty"}, {"Zoë", "1"}};
        QTest::newRow("UTF-8, comma, CRLF") << QByteArray("name,qty\r\nZo\xC3\xAB,1\r\n") << int(TextEncoding::Utf8) << "," << true << plain;
        QTest::newRow("UTF-8 BOM, semicolon")
            << QByteArray("\xEF\xBB\xBFname;qty\nZo\xC3\xAB;1") << int(TextEncoding::Utf8Bom) << ";" << true << plain;
        // A byte order mark followed by the string's raw UTF-16 code units, size() * 2 bytes since
        // each QChar is two bytes. They are copied in the host's byte order, which gives the LE
        // form on a little-endian host.
        QByteArray utf16("\xFF\xFE");
        const QString text = QStringLiteral("name\tqty\rZoë\t1\r");
        utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        QTest::newRow("UTF-16 LE, tab, CR") << utf16 << int(TextEncoding::Utf16LE) << "\t" << true << plain;
        QTest::newRow("Windows-1252") << QByteArray("name,qty\nZo\xEB,1\n\x80,2") << int(TextEncoding::Windows1252) << ","
                                      << true << L{{"name", "qty"}, {"Zoë", "1"}, {"€", "2"}};
        // Traced: the quoted "a,b" keeps its comma, and the quoted CR LF stays inside the cell.
        // The blank line gives no record, the doubled quotes give one quote each, and the trailing
        // comma gives an empty last cell.
        QTest::newRow("quoted delimiter, break, quote, blank line")
            << QByteArray("name,qty\n\"a,b\",\"l1\r\nl2\"\n\n\"say \"\"hi\"\"\",") << int(TextEncoding::Utf8) << "," << true
            << L{{"name", "qty"}, {"a,b", "l1\r\nl2"}, {"say \"hi\"", ""}};
        // Both lines are numbers, and the guess is expected to take the first line as data rather
        // than captions.
        QTest::newRow("no captions") << QByteArray("1,2\n3,4\n") << int(TextEncoding::Utf8) << "," << false
                                     << L{{"1", "2"}, {"3", "4"}};
        // Quotes here are plain text, so "x keeps its leading quote. The second tab gives the
        // empty qty cell, the tab at each line's end adds no third cell, and the blank last line
        // gives no record.
        QTest::newRow("the program's text export: trailing tab, quotes as text")
            << QByteArray("name\tqty\t\r\n\"x\t\t\r\n\r\n") << int(TextEncoding::Utf8) << "\t" << true
            << L{{"name", "qty"}, {"\"x", ""}};
    }

    void eachEncodingAndDelimiterIsFound()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QFETCH(QString, delimiter);
        QFETCH(bool, captions);
        QFETCH(QList<QStringList>, records);
        // The format is guessed from the bytes alone. It must name the encoding, delimiter and
        // captions exactly before the records read with it are compared.
        const FileFormat format = GuessFormat(bytes);
        QCOMPARE(int(format.encoding), encoding);
        QCOMPARE(QString(format.delimiter), delimiter);
        QCOMPARE(format.captions, captions);
        QCOMPARE(readAll(bytes, format), records);
    }

    void badInputIsSaidInWords_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("said");
        // Each row pairs bytes with a phrase that the error's description must contain somewhere.
        QTest::newRow("empty") << QByteArray() << "The file is empty";
        // The length is given because the literal holds NUL bytes; without it the array would end
        // at the first one.
        QTest::newRow("not text") << QByteArray("PK\x03\x04\0\0\x14\0binary", 14) << "does not look like text";
        QTest::newRow("quote never closed") << QByteArray("a,b\n1,2\n3,\"open\n4,5\n") << "quote opened on line 3";
        QTest::newRow("more cells than captions") << QByteArray("a,b\n1,2\n1,2,3\n") << "Line 3 has 3 cells";
        // 20000 copies of a 4-byte line make 80000 bytes of plain text before the NUL, so the
        // check must cover the whole file and not just its head.
        QTest::newRow("NUL past the head") << QByteArray("a,b\n").repeated(20000) + QByteArray("1,\0\n", 4)
                                           << "NUL character";
    }

    void badInputIsSaidInWords()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, said);
        // If the phrase is missing, the actual description is printed with the failure.
        const QString failure = readFailure(writeFile(QStringLiteral("bad.csv"), bytes));
        QVERIFY2(failure.contains(said), qPrintable(failure));
    }

    // The file is read a megabyte at a time; a record carries on across
    // that edge wherever it falls: in a quoted cell, between the two quotes
    // of "", between the CR and LF of a line's end, after a delimiter.
    void aRecordIsReadWholeAcrossTheChunksOfTheFile_data()
    {
        QTest::addColumn<QByteArray>("cell"); // as written in the file, followed by a line break
        QTest::addColumn<int>("cut");         // bytes of it before the edge
        QTest::addColumn<QStringList>("read");
        // The line reader.line() must report after the "last,one" record is read. Line breaks kept
        // inside the quoted cell push it past 3.
        QTest::addColumn<int>("nextLine");
        // With cut 3, the first chunk ends after "in and the rest of the quoted cell comes in the
        // next chunk.
        QTest::newRow("inside quotes") << QByteArray("\"inside\"") << 3 << QStringList{u"inside"_s} << 3;
        QTest::newRow("a doubled quote") << QByteArray("\"x\"\"y\"") << 2 << QStringList{u"x\"y"_s} << 3;
        // Cut 3 leaves "xy before the edge. Whether the quote after it closes the cell or starts a
        // doubled pair is only known from the next chunk.
        QTest::newRow("the closing quote") << QByteArray("\"xy\"") << 3 << QStringList{u"xy"_s} << 3;
        // The z after the closing quote arrives in the next chunk and is still joined to the same
        // cell, giving xyz.
        QTest::newRow("after the closing quote") << QByteArray("\"xy\"z") << 4 << QStringList{u"xyz"_s} << 3;
        QTest::newRow("CR, LF") << QByteArray("z\r") << 2 << QStringList{u"z"_s} << 3;
        // The first chunk ends right after the delimiter; r still lands in the second field of the
        // same record.
        QTest::newRow("a delimiter") << QByteArray("q,r") << 2 << QStringList{u"q"_s, u"r"_s} << 3;
        QTest::newRow("a quoted line break") << QByteArray("\"l1\r\nl2\"") << 4 << QStringList{u"l1\r\nl2"_s} << 4;
        QTest::newRow("a quoted CR alone") << QByteArray("\"l1\r\rl2\"") << 4 << QStringList{u"l1\r\rl2"_s} << 5;
    }

    void aRecordIsReadWholeAcrossTheChunksOfTheFile()
    {
        QFETCH(QByteArray, cell);
        QFETCH(int, cut);
        QFETCH(QStringList, read);
        QFETCH(int, nextLine);
        const QByteArray head("a,b,c\n");
        // Worked for cut 3: the head is 6 bytes, so the padding is 1048576 - 6 - 1 - 3 = 1048566.
        // The cell then starts at byte 6 + 1048566 + 1 = 1048573, leaving exactly 3 of its bytes
        // before the 1 MiB edge.
        const QByteArray padding((1 << 20) - head.size() - 1 - cut, 'p');
        const QString path =
            writeFile(u"chunks.csv"_s, head + padding + ',' + cell + "\nlast,one\n" + "1,2\n");
        DelimitedReader reader(path, FileFormat{TextEncoding::Utf8, u',', true});
        QStringList fields;
        // The first record is the caption line a,b,c; the second is the padding cell plus the cell
        // under test.
        QVERIFY(reader.next(fields));
        QVERIFY(reader.next(fields));
        // One field for the padding, then the fields the cell gives.
        QCOMPARE(fields.size(), read.size() + 1);
        QCOMPARE(fields.front().size(), padding.size());
        QCOMPARE(fields.mid(1), read);
        QCOMPARE(reader.line(), 2);
        QVERIFY(reader.next(fields));
        QCOMPARE(fields, (QStringList{u"last"_s, u"one"_s}));
        QCOMPARE(reader.line(), nextLine);
        // Then "1,2", and after it the end of the file.
        QVERIFY(reader.next(fields));
        QVERIFY(!reader.next(fields));
    }

    // A record longer than any row holds is refused as soon as it passes
    // the limit, naming its line, rather than read into memory whole; an
    // unclosed quote runs into it before the end of a large file. The
    // limit is lowered here to a few megabytes.
    void aRecordPastTheLimitIsRefusedNamingItsLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("said");
        const QByteArray head("a,b\n1,2\n");
        // 5 MiB in one cell, against the 4 MiB limit set in the test below.
        QTest::newRow("one long cell") << head + "3," + QByteArray(5 << 20, 'x') + "\n4,5\n"
                                       << "record that begins on line 3 is longer than";
        // 2^20 cells of "6," on one line.
        QTest::newRow("many cells") << head + QByteArray("6,").repeated(1 << 20) + "\n"
                                    << "record that begins on line 3 is longer than";
        QTest::newRow("a quote never closed") << head + "3,\"open\n" + QByteArray("4,5\n").repeated(2 << 20)
                                              << "record that begins on line 3 is longer than";
        // A 3 MiB cell stays under the 4 MiB limit, so the file must read through with no error at
        // all.
        QTest::newRow("within the limit") << head + "3," + QByteArray(3 << 20, 'x') + "\n" << QString();
    }

    void aRecordPastTheLimitIsRefusedNamingItsLine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, said);
        // The limit is read from the environment, so it is set before the reader is made.
        qputenv("TABLOOM_IMPORT_RECORD_LIMIT", QByteArray::number(4 << 20));
        // The scope guard unsets the variable when the test leaves, even on an early return from a
        // failed check, so later tests get the default limit.
        const auto restore = qScopeGuard([] { qunsetenv("TABLOOM_IMPORT_RECORD_LIMIT"); });
        const QString path = writeFile(QStringLiteral("long.csv"), bytes);
        QString failure;
        try {
            DelimitedReader reader(path, FileFormat{TextEncoding::Utf8, u',', true});
            QStringList fields;
            while (reader.next(fields)) {
            }
        } catch (const ImportFileError& e) {
            failure = e.description();
        }
        // An empty phrase means the whole file must read without error.
        if (said.isEmpty())
            QCOMPARE(failure, QString());
        else
            QVERIFY2(failure.contains(said), qPrintable(failure));
    }

    // A pipe or a device could be read for ever: only a regular file is read.
    void onlyARegularFileIsRead_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("a device") << "/dev/zero";
        // "pipe" is a token that the test body replaces with a freshly made FIFO.
        QTest::newRow("a pipe") << "pipe";
    }

    void onlyARegularFileIsRead()
    {
        QFETCH(QString, path);
        if (path == QLatin1String("pipe")) {
            path = Fixture::tempPath(QStringLiteral("rows.pipe"));
            // mkfifo fails on a path that already exists, so anything left from an earlier run is
            // removed first.
            QFile::remove(path);
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        }
        // Refused both through the format guess and by the reader's own constructor. The
        // constructor is given a default FileFormat, so the check happens when the reader is made,
        // before any read.
        const QString failure = readFailure(path);
        QVERIFY2(failure.contains(QStringLiteral("not a file whose rows can be imported")), qPrintable(failure));
        QVERIFY_THROWS_EXCEPTION(ImportFileError, DelimitedReader(path, FileFormat{}));
    }

    // A reading on another thread, stopped, ends at the next chunk it reads.
    void aStoppedReadingEndsAtItsNextChunk()
    {
        // A 3 MiB cell spans several 1 MiB chunks, so reading the second record needs more chunks
        // after the first.
        const QString path = writeFile(QStringLiteral("stopped.csv"),
                                       "a,b\n1," + QByteArray(3 << 20, 'x') + "\n2,y\n");
        DelimitedReader reader(path, FileFormat{TextEncoding::Utf8, u',', true});
        std::stop_source stop;
        reader.setStop(stop.get_token());
        QStringList fields;
        // The caption line comes from the first chunk, before the stop is requested.
        QVERIFY(reader.next(fields));
        stop.request_stop();
        // The next record needs further chunks; the stop token is seen when the next one is read,
        // and reading ends with ImportFileError.
        QVERIFY_THROWS_EXCEPTION(ImportFileError, reader.next(fields));
        // Fewer than 3 MiB read shows it stopped partway through the long cell rather than reading
        // it whole.
        QVERIFY(reader.bytesRead() < 3 << 20);
    }

    // The preview of a big file is read off the window's thread: the window
    // says it is reading and answers meanwhile; a change of format reads it
    // again, and the window closed while it reads stops the reading.
    void aBigFilesPreviewIsReadWhileTheWindowAnswers()
    {
        const QString db = people(0);
        openTable(db, QStringLiteral("t"));
        QByteArray bytes("id,name,qty\n");
        // 150000 lines, enough for the window to read the preview off its thread, as the "Reading
        // the first rows" summary shows.
        for (int i = 1; i <= 150000; ++i)
            bytes += QByteArray::number(i) + ",n," + QByteArray::number(i % 7) + '\n';
        const QString path = writeFile(QStringLiteral("big.csv"), bytes);
        ImportRowsDialog& dialog = Windows::importRowsDialog();
        // The window is loaded directly rather than through Ctrl+I, so the test can watch it while
        // the preview is still being read.
        dialog.load(*model(), path);
        auto* summary = ctl<QLabel>(dialog, "summaryLabel");
        auto* preview = ctl<QTableWidget>(dialog, "previewTable");
        QVERIFY2(summary->text().startsWith(QStringLiteral("Reading the first rows")), qPrintable(summary->text()));
        // Import stays disabled until the first rows have been read.
        QVERIFY(!ctl<QPushButton>(dialog, "importButton")->isEnabled());
        // QTRY_COMPARE keeps the event loop running while it polls, so the reading thread's result
        // can reach the window.
        QTRY_COMPARE(preview->rowCount(), 20);
        QVERIFY2(summary->text().startsWith(QStringLiteral("The first 20 rows")), qPrintable(summary->text()));
        QCOMPARE(preview->verticalHeaderItem(0)->text(), QStringLiteral("2"));
        QVERIFY(ctl<QPushButton>(dialog, "importButton")->isEnabled());
        // No captions: the first line is a row too, read again.
        ctl<QCheckBox>(dialog, "captionsBox")->click();
        QVERIFY(summary->text().startsWith(QStringLiteral("Reading the first rows")));
        QTRY_COMPARE(preview->rowCount(), 20);
        QCOMPARE(preview->verticalHeaderItem(0)->text(), QStringLiteral("1"));
        // Toggled back, which starts another reading; the window is then unloaded while that
        // reading may still be running.
        ctl<QCheckBox>(dialog, "captionsBox")->click();
        Windows::unloadImportRowsDialog();
        // Nothing was imported, since Import was never clicked.
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM t")), QStringLiteral("0"));
    }

    void numberColumnsRefuseWhatIsNoNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("whole");  // fits a whole-number column
        QTest::addColumn<bool>("number"); // fits a decimal column
        // The spaces around the digits are accepted by both column types.
        QTest::newRow("digits, spaced") << " 42 " << true << true;
        QTest::newRow("signed") << "-7" << true << true;
        QTest::newRow("sign alone") << "+" << false << false;
        // A point makes the text a decimal, not a whole number.
        QTest::newRow("point") << "1.5" << false << true;
        QTest::newRow("point first") << ".5" << false << true;
        QTest::newRow("point last") << "5." << false << true;
        QTest::newRow("point alone") << "." << false << false;
        // An exponent is accepted by decimal columns only, and only with digits after it, as the
        // next row shows.
        QTest::newRow("exponent") << "1E-3" << false << true;
        QTest::newRow("exponent cut") << "1e" << false << false;
        // Digits of another script are refused by both column types.
        QTest::newRow("other script's digits") << QStringLiteral("\u0661\u0662") << false << false;
        QTest::newRow("letters after") << "12a" << false << false;
    }

    void numberColumnsRefuseWhatIsNoNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, whole);
        QFETCH(bool, number);
        // A column with only a name; its type is set before each check. RefusalOf returns empty
        // text when the cell is accepted, so isEmpty() being true means the text fits.
        ColumnInfo column{QStringLiteral("n")};
        column.sqlType = SQL_INTEGER;
        QCOMPARE(RefusalOf(column, CellValue(text)).isEmpty(), whole);
        column.sqlType = SQL_DECIMAL;
        QCOMPARE(RefusalOf(column, CellValue(text)).isEmpty(), number);
    }

    void aFileChangedOrGoneWhileReadIsRefused()
    {
        const QString path = writeFile(QStringLiteral("moving.csv"), QByteArray("a,b\n1,2\n"));
        DelimitedReader reader(path, GuessFileFormat(path));
        QStringList fields;
        // The caption line is read before the file changes.
        QVERIFY(reader.next(fields));
        QFile file(path);
        // Appending changes the file under the open reader; reading on must then throw rather than
        // take in the new line.
        file.open(QIODevice::Append);
        file.write("3,4\n");
        file.close();
        // The loop inside the macro runs until the throw ends it.
        QVERIFY_THROWS_EXCEPTION(ImportFileError, while (reader.next(fields)) {});
        QFile::remove(path);
        // Once the file is removed, going back to its start throws too.
        QVERIFY_THROWS_EXCEPTION(ImportFileError, reader.rewind());
    }

    void importMapsColumnsAndTheGridShowsTheRows()
    {
        // One row, "1n1", already in the table.
        const QString db = numberedPeople(1);
        openTable(db, QStringLiteral("t"));
        // The file's captions differ in case and order from the table's columns. Its second row
        // has an empty qty.
        const QString path = writeFile(QStringLiteral("rows.csv"), "QTY,Name,note\r\n5,a,x\r\n,b,y\r\n");
        importFile(path, [](ImportRowsDialog& dialog) {
            auto* preview = ctl<QTableWidget>(dialog, "previewTable");
            QCOMPARE(preview->rowCount(), 2);
            // Preview columns follow the table's columns, with id at 0, so column 1 is name.
            QCOMPARE(preview->horizontalHeaderItem(1)->text(), QStringLiteral("name"));
            // id has no file column, so the preview shows that the server will fill it.
            QCOMPARE(preview->item(0, 0)->text(), QStringLiteral("(default)"));
            // The empty qty of the second row shows as NULL.
            QCOMPARE(preview->item(1, 2)->text(), QStringLiteral("NULL"));
            // "note" matches nothing: skipped. qty set to skip by hand.
            auto* mapping = ctl<QTableWidget>(dialog, "mappingTable");
            QCOMPARE(qobject_cast<QComboBox*>(mapping->cellWidget(2, 1))->currentText(), QStringLiteral("(skip)"));
            // Each box is named for screen readers by the file column it
            // places (on Linux a combo box's bus name is its current text).
            for (int f = 0; f < mapping->rowCount(); ++f) {
                QWidget* box = mapping->cellWidget(f, 1);
                QCOMPARE(box->accessibleName(), mapping->item(f, 0)->text());
                QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(box);
                QVERIFY2(spoken->text(QAccessible::Description).contains(mapping->item(f, 0)->text()),
                         qPrintable(spoken->text(QAccessible::Description)));
            }
            // Index 0 is (skip). Setting it on the QTY row leaves qty to its default, and the
            // preview changes to show it.
            qobject_cast<QComboBox*>(mapping->cellWidget(0, 1))->setCurrentIndex(0);
            QCOMPARE(preview->item(0, 2)->text(), QStringLiteral("(default)"));
            QTest::mouseClick(ctl<QPushButton>(dialog, "importButton"), Qt::LeftButton);
        });
        // Worked: qty is skipped, so both new rows get a NULL qty, and the server numbers them 2
        // and 3, giving "2a~,3b~" after the existing "1n1".
        QCOMPARE(rowsOf(db), QStringLiteral("1n1,2a~,3b~"));
        // The grid has taken in the two new rows alongside the existing one.
        QCOMPARE(model()->tableRowCount(), 3);
        QVERIFY(Fixture::messages().texts().last().contains(QStringLiteral("2 rows were imported")));
        // An empty key of one INTEGER column is SQLite's next row number.
        importFile(writeFile(QStringLiteral("ids.csv"), "ID,name\r\n,c\r\n"), [](ImportRowsDialog& dialog) {
            QTest::mouseClick(ctl<QPushButton>(dialog, "importButton"), Qt::LeftButton);
        });
        if (!Fixture::onServer())
            QCOMPARE(rowsOf(db), QStringLiteral("1n1,2a~,3b~,4c~"));
    }

    // A file's column named like a column with a dot in its name maps to it.
    void aColumnNameWithADotIsMatched_data()
    {
        QTest::addColumn<int>("rows");
        // A row count under the row budget set in initTestCase, so the table is held whole.
        QTest::newRow("whole") << 2;
        // A row count over that budget, so the table is held as windows.
        QTest::newRow("windows") << 120;
    }
    void aColumnNameWithADotIsMatched()
    {
        QFETCH(int, rows);
        const QString db = Fixture::newDatabase();
        // The column name holds a dot, so it is quoted in the SQL.
        FIXTURE_EXEC(db, QStringLiteral("CREATE TABLE c (id INTEGER PRIMARY KEY, \"name.common\" varchar(20))"));
        Fixture::fillRows(db, QStringLiteral("c"), rows, QStringLiteral("i, 'n'"));
        openTable(db, QStringLiteral("c"));
        // Id 901 lies past the fixture rows' ids, so it can be found alone afterwards.
        const QString path = writeFile(QStringLiteral("dotted.csv"), "id,name.common\r\n901,x\r\n");
        importFile(path, [](ImportRowsDialog& dialog) {
            auto* mapping = ctl<QTableWidget>(dialog, "mappingTable");
            // The file's name.common is matched to the dotted column as a whole name.
            QCOMPARE(qobject_cast<QComboBox*>(mapping->cellWidget(1, 1))->currentText(), QStringLiteral("name.common"));
            QTest::mouseClick(ctl<QPushButton>(dialog, "importButton"), Qt::LeftButton);
        });
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT \"name.common\" FROM c WHERE id = 901")), QStringLiteral("x"));
    }

    // An import is not in the undo history: Ctrl+Z right after it says so
    // and takes back neither the import nor the edit made before it; an
    // edit made after it is undone as ever.
    void undoStopsAtAnImport()
    {
        const QString db = people(1);
        openTable(db, QStringLiteral("t"));
        // Edits row 0's name. Moving down below leaves the row, and the edit is then in the
        // database, as the first rowsOf shows.
        typeInto(0, 1, QStringLiteral("before"));
        key(Qt::Key_Down);
        // With no action given, Import is clicked, bringing in row 2.
        importFile(writeFile(QStringLiteral("more.csv"), "id,name,qty\r\n2,b,2\r\n"));
        QCOMPARE(rowsOf(db), QStringLiteral("1before1,2b2"));
        // The grid is brought back to the front after the import window.
        activate(Windows::gridEditor());
        clickCell(0, 0);
        // Messages are counted so the check can prove exactly one was added by the Ctrl+Z.
        const qsizetype said = messages().size();
        key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rowsOf(db), QStringLiteral("1before1,2b2"));
        QCOMPARE(messages().size(), said + 1);
        QVERIFY2(messages().last().contains(QStringLiteral("cannot be undone")), qPrintable(messages().last()));

        // lineOf finds the grid line now showing id 2, wherever it sits.
        typeInto(lineOf(QStringLiteral("2")), 1, QStringLiteral("after"));
        // Leaving the row with Up puts the edit in the database.
        key(Qt::Key_Up);
        QCOMPARE(rowsOf(db), QStringLiteral("1before1,2after2"));
        // The first Ctrl+Z undoes "after" and brings back the imported b.
        key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rowsOf(db), QStringLiteral("1before1,2b2"));
        // A second Ctrl+Z meets the import again. It changes nothing and adds the second message
        // counted below.
        key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rowsOf(db), QStringLiteral("1before1,2b2"));
        QCOMPARE(messages().size(), said + 2);
    }

    // A file's fields are taken as typing takes them: with empty fields
    // kept as text, an empty one is still NULL outside text columns; the
    // user's decimal separator and short date form are written in the C
    // and ISO forms; a date that is none stops the import.
    void fieldsAreTakenAsTypingTakesThem()
    {
        // A German default locale, whose decimal separator is a comma. This is why "2,5" is quoted
        // in the file, keeping it one field.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The C locale comes back when the test leaves, even after a failed check.
        auto back = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name varchar(10), qty int, "
                                                                "price decimal(6,2), day date, done bit)"));
        openTable(db, QStringLiteral("t"));
        const auto keepingEmptyText = [](ImportRowsDialog& dialog) {
            // The box starts checked, since clicking it is what keeps empty fields as text.
            ctl<QCheckBox>(dialog, "emptyNullBox")->click();
            QTest::mouseClick(ctl<QPushButton>(dialog, "importButton"), Qt::LeftButton);
        };
        // Traced: name empty becomes '' as text, while qty empty becomes NULL since qty is no text
        // column. Price "2,5" becomes 2.5, day 31.12.2020 becomes 2020-12-31, and "Yes" becomes 1.
        importFile(writeFile(QStringLiteral("typed.csv"), "id,name,qty,price,day,done\r\n"
                                                          "1,,,\"2,5\",31.12.2020,Yes\r\n"),
                   keepingEmptyText);
        // One query checks all six fields; the count is 1 only if every one matched.
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM t WHERE id = 1 AND name = '' AND qty IS NULL "
                                                    "AND price = 2.5 AND day = '2020-12-31' AND done = 1")),
                 QStringLiteral("1"));
        // 30 February is no date, so the whole import stops.
        importFile(writeFile(QStringLiteral("no such day.csv"), "id,day\r\n2,2021-02-30\r\n"), keepingEmptyText);
        QVERIFY2(Fixture::messages().texts().last().contains(QStringLiteral("Line 2 of the file would be refused by Tabloom: day "
                                                                            "takes a date")),
                 qPrintable(Fixture::messages().texts().last()));
        // Only the first import's row remains; nothing of the second went in.
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM t")), QStringLiteral("1"));
    }

    void refusedRowsStopTheImportOrAreSavedBeside()
    {
        const QString db = numberedPeople(0);
        openTable(db, QStringLiteral("t"));
        const QString path = writeFile(QStringLiteral("some bad.csv"), "name,qty\r\nok,1\r\nfar too long,2\r\nc,lots\r\nd,4\r\n");
        importFile(path);
        QCOMPARE(rowsOf(db), QString());
        QVERIFY2(Fixture::messages().texts().last().contains(QStringLiteral("Line 3 of the file would be refused")),
                 qPrintable(Fixture::messages().texts().last()));
        // The refused-rows file cannot be written (its name would be longer
        // than a file name may be): nothing goes in.
        const QString longName = writeFile(QString(240, QLatin1Char('b')) + QStringLiteral(".csv"),
                                           "name,qty\r\nok,1\r\nfar too long,2\r\nc,lots\r\nd,4\r\n");
        importFile(longName, [](ImportRowsDialog& dialog) {
            ctl<QCheckBox>(dialog, "skipRefusedBox")->click();
            QTest::mouseClick(ctl<QPushButton>(dialog, "importButton"), Qt::LeftButton);
        });
        QCOMPARE(rowsOf(db), QString());
        QVERIFY(Fixture::messages().texts().last().contains(QStringLiteral("cannot be saved")));
        // The same file with refused rows skipped: the good rows go in and the bad ones go to the
        // report.
        importFile(path, [](ImportRowsDialog& dialog) {
            ctl<QCheckBox>(dialog, "skipRefusedBox")->click();
            QTest::mouseClick(ctl<QPushButton>(dialog, "importButton"), Qt::LeftButton);
        });
        // The two good rows are numbered 1 and 2 by the server.
        QCOMPARE(rowsOf(db), QStringLiteral("1ok1,2d4"));
        QVERIFY(Fixture::messages().texts().last().contains(QStringLiteral("2 refused rows were saved")));
        QFile refused(path + QStringLiteral(".refused.csv"));
        QVERIFY(refused.open(QIODevice::ReadOnly));
        // The report keeps the file's captions and adds Reason. A reason holding a comma is
        // quoted, and quotes within it are doubled.
        QCOMPARE(refused.readAll(), QByteArray("name,qty,Reason\r\nfar too long,2,\"name holds at most 10 characters, not 12\"\r\n"
                                               "c,lots,\"qty takes a whole number, not \"\"lots\"\"\"\r\n"));
    }

    // The name beside the file may be taken by anything, a link planted
    // there among them: the report never writes through it nor over it,
    // takes the next free name, and is readable by its owner only.
    void theRefusedRowsReportIsAlwaysANewFile_data()
    {
        QTest::addColumn<QString>("planted"); // what is at "<file>.refused.csv" beforehand
        QTest::addColumn<int>("sourceMode");
        QTest::addColumn<QString>("reportSuffix");
        QTest::addColumn<int>("reportMode");
        // The source is readable by others, yet the report is written for its owner only.
        QTest::newRow("nothing") << QString() << 0644 << ".refused.csv" << 0600;
        // A source readable by its owner only gives a report with the same 0400 mode.
        QTest::newRow("the file readable by its owner only") << QString() << 0400 << ".refused.csv" << 0400;
        // The first name is taken by a link, so the report takes the -2 name.
        QTest::newRow("a link to a file") << "link" << 0644 << ".refused-2.csv" << 0600;
        QTest::newRow("a link to no file") << "dangling" << 0644 << ".refused-2.csv" << 0600;
        // An earlier report at the first name is kept, and the new one takes the next name.
        QTest::newRow("an earlier report") << "report" << 0644 << ".refused-2.csv" << 0600;
    }

    void theRefusedRowsReportIsAlwaysANewFile()
    {
        QFETCH(QString, planted);
        QFETCH(int, sourceMode);
        QFETCH(QString, reportSuffix);
        QFETCH(int, reportMode);
        const QString db = numberedPeople(0);
        openTable(db, QStringLiteral("t"));
        // Each data row gets its own folder, named by its tag, so planted files of one row never
        // meet another.
        const QString folder = Fixture::tempPath(QStringLiteral("report ") + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/data.csv");
        {
            QFile source(path);
            QVERIFY(source.open(QIODevice::WriteOnly));
            source.write("name,qty\r\nok,1\r\nfar too long,2\r\n");
        }
        // The mode is set after writing, since the file was made with the default mode.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(sourceMode)), 0);
        const QString first = path + QStringLiteral(".refused.csv");
        // The file a planted link at the report's first name points to, in the same folder.
        const QString victim = folder + QStringLiteral("/authorized_keys");
        const QByteArray kept("kept as it was\n");
        if (planted == QLatin1String("link") || planted == QLatin1String("report")) {
            // For "link" the target is written so the link resolves; for "report" an earlier
            // report is written at the first name.
            QFile file(planted == QLatin1String("link") ? victim : first);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(kept);
        }
        if (planted == QLatin1String("link") || planted == QLatin1String("dangling"))
            QVERIFY(QFile::link(QStringLiteral("authorized_keys"), first));

        importFile(path, [](ImportRowsDialog& dialog) {
            ctl<QCheckBox>(dialog, "skipRefusedBox")->click();
            QTest::mouseClick(ctl<QPushButton>(dialog, "importButton"), Qt::LeftButton);
        });
        QCOMPARE(rowsOf(db), QStringLiteral("1ok1"));
        const QString report = path + reportSuffix;
        const QString said = Fixture::messages().texts().last();
        QVERIFY2(said.contains(QStringLiteral("1 row was imported.")), qPrintable(said));
        // The message names the path the report actually took.
        QVERIFY2(said.contains(QStringLiteral("1 refused row was saved, with its reason, to ") + report), qPrintable(said));
        QFile written(report);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("name,qty,Reason\r\nfar too long,2,\"name holds at most 10 characters, not 12\"\r\n"));
        struct stat info {};
        // lstat, not stat, so a link at the report's name would show as a link rather than as its
        // target; S_ISREG then proves a plain file.
        QCOMPARE(::lstat(QFile::encodeName(report).constData(), &info), 0);
        QVERIFY(S_ISREG(info.st_mode));
        // Only the permission bits are compared.
        QCOMPARE(int(info.st_mode & 0777), reportMode);

        // What was there before is as it was.
        if (planted == QLatin1String("dangling"))
            QVERIFY(!QFileInfo::exists(victim));
        if (!planted.isEmpty()) {
            QFile before(planted == QLatin1String("report") ? first : victim);
            if (planted != QLatin1String("dangling")) {
                QVERIFY(before.open(QIODevice::ReadOnly));
                QCOMPARE(before.readAll(), kept);
            }
            if (planted != QLatin1String("report"))
                QCOMPARE(QFileInfo(first).symLinkTarget(), victim);
        }
    }

    // The report goes with the rows: read again from the first row, it
    // starts again; of an import that did not go in, nothing is left.
    void theReportIsKeptOnlyWithTheImportedRows_data()
    {
        QTest::addColumn<int>("reads");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("committed");
        // Each row sets how many times the stream is read, whether it is finished, and whether it
        // is committed.
        QTest::newRow("committed") << 1 << true << true;
        QTest::newRow("read twice, committed") << 2 << true << true;
        // One reading, neither finished nor committed, as when a sending is stopped.
        QTest::newRow("stopped while sent") << 1 << false << false;
        // Read twice and finished, but never committed: no report may be left.
        QTest::newRow("finished, not committed") << 2 << true << false;
    }

    void theReportIsKeptOnlyWithTheImportedRows()
    {
        QFETCH(int, reads);
        QFETCH(bool, finished);
        QFETCH(bool, committed);
        const QString path = writeFile(QStringLiteral("kept %1.csv").arg(QString::fromLatin1(QTest::currentDataTag())),
                                       "name\r\nok\r\nfar too long\r\n");
        ColumnInfo name;
        name.name = QStringLiteral("name");
        name.typeName = QStringLiteral("varchar");
        name.sqlType = SQL_VARCHAR;
        name.columnSize = 10;
        // Maps the file's column 0 to the one table column.
        ImportSettings settings{FileFormat(), {0}, true, true};
        QString report;
        {
            // The inner scope ends the stream's life before the report is looked for below.
            ImportRowStream stream(path, {name}, settings);
            std::vector<RowWrite> slice;
            for (int read = 0; read < reads; ++read) {
                // Each reading starts from the first row. A second reading must start the report
                // over rather than add to it, so the row appears once.
                stream.rewind();
                while (stream.next(slice)) {
                }
            }
            // The report's path is known from the stream while it is still alive.
            report = stream.refusedPath();
            QCOMPARE(report, path + QStringLiteral(".refused.csv"));
            if (finished)
                stream.finish();
            if (committed)
                stream.committed();
        }
        // The report is on disk only when the stream was committed before it went.
        QCOMPARE(QFileInfo::exists(report), committed);
        if (committed) {
            QFile file(report);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Only the one refused row, even after two readings.
            QCOMPARE(file.readAll(), QByteArray("name,Reason\r\nfar too long,\"name holds at most 10 characters, not 12\"\r\n"));
        }
    }

    void rowsTheServerRefusesStopTheImportOrAreSavedBeside_data()
    {
        QTest::addColumn<QString>("extraColumn");
        QTest::addColumn<QString>("extraValue");
        QTest::addColumn<int>("more");
        QTest::newRow("parameter arrays") << QString() << QString() << 0;
        // Many rows to a statement, the refused ones among them.
        QTest::newRow("many to a statement") << QString() << QString() << 300;
        // Bytes go one row at a time.
        QTest::newRow("row by row") << ",pic" << ",0x01" << 0;
    }

    void rowsTheServerRefusesStopTheImportOrAreSavedBeside()
    {
        QFETCH(QString, extraColumn);
        QFETCH(QString, extraValue);
        QFETCH(int, more);
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name varchar(10), qty int, pic %1)")
                                                     .arg(Fixture::binaryKeyType()));
        // Row 1 is already there, so the file's second data row breaks the key.
        Fixture::exec(db, QStringLiteral("INSERT INTO t (id, name, qty) VALUES (1, 'n', 1)"));
        openTable(db, QStringLiteral("t"));
        // Ids 1 (already there) and the second 3 break the key only the server knows.
        QString text = QStringLiteral("id,name,qty") + extraColumn + QStringLiteral("\r\n");
        for (const char* row : {"2,a,1", "1,dup,2", "3,b,3", "3,again,4"})
            text += QLatin1String(row) + extraValue + QStringLiteral("\r\n");
        QString moreRows;
        for (int i = 0; i < more; ++i) {
            // Each extra row has an id from 10 upwards with qty equal to its id, expected back as
            // e.g. ",10m10".
            text += QStringLiteral("%1,m,%1").arg(10 + i) + extraValue + QStringLiteral("\r\n");
            moreRows += QStringLiteral(",%1m%1").arg(10 + i);
        }
        const QString path = writeFile(QStringLiteral("keys.csv"), text.toUtf8());
        importFile(path);
        QCOMPARE(rowsOf(db), QStringLiteral("1n1"));
        QVERIFY2(Fixture::messages().texts().last().contains(QStringLiteral("refused line 3")),
                 qPrintable(Fixture::messages().texts().last()));
        importFile(path, [](ImportRowsDialog& dialog) {
            ctl<QCheckBox>(dialog, "skipRefusedBox")->click();
            QTest::mouseClick(ctl<QPushButton>(dialog, "importButton"), Qt::LeftButton);
        });
        // The refused ids 1 and 3 keep their first rows, and every extra row goes in.
        QCOMPARE(rowsOf(db), QStringLiteral("1n1,2a1,3b3") + moreRows);
        const QString said = Fixture::messages().texts().last();
        QVERIFY2(said.contains(QStringLiteral("%1 rows were imported").arg(2 + more)) && said.contains(QStringLiteral("2 refused rows were saved")),
                 qPrintable(said));
        QFile refused(path + QStringLiteral(".refused.csv"));
        QVERIFY(refused.open(QIODevice::ReadOnly));
        // Captions plus the two refused rows make three lines.
        const QStringList lines = QString::fromUtf8(refused.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        // The server's reason: SQLite says "UNIQUE constraint failed", SQL
        // Server "Cannot insert duplicate key".
        const QRegularExpression duplicateKey(QStringLiteral("UNIQUE|duplicate key"), QRegularExpression::CaseInsensitiveOption);
        // Each refused row is written as it was in the file, then a comma and the server's reason.
        QVERIFY2(lines[1].startsWith(QStringLiteral("1,dup,2") + extraValue + QLatin1Char(','))
                     && lines[1].contains(duplicateKey),
                 qPrintable(lines[1]));
        QVERIFY2(lines[2].startsWith(QStringLiteral("3,again,4") + extraValue + QLatin1Char(','))
                     && lines[2].contains(duplicateKey),
                 qPrintable(lines[2]));
        // Polled, because the grid may take in the new rows after the message is shown.
        QTRY_COMPARE(model()->tableRowCount(), 3 + more);
    }

    // A key of another table that the file gives and that table lacks is
    // refused before anything is sent, as the server would.
    void keysOfOtherTablesAreCheckedBeforeSending()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE people (id INTEGER PRIMARY KEY, name varchar(10))"));
        // Only keys 1 and 2 exist in people.
        Fixture::exec(db, QStringLiteral("INSERT INTO people VALUES (1, 'a'), (2, 'b')"));
        Fixture::exec(db, QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name varchar(10), "
                                         "qty int REFERENCES people (id))"));
        openTable(db, QStringLiteral("t"));
        const QString path = writeFile(QStringLiteral("refs.csv"), "id,name,qty\r\n5,a,1\r\n6,b,9\r\n7,c,2\r\n");
        importFile(path, [](ImportRowsDialog& dialog) {
            auto* preview = ctl<QTableWidget>(dialog, "previewTable");
            // Column 3, past the table's three columns, holds a row's refusal; it is empty for an
            // accepted row.
            QVERIFY(preview->item(0, 3)->text().isEmpty());
            QVERIFY2(preview->item(1, 3)->text().contains(QStringLiteral("not a key")), qPrintable(preview->item(1, 3)->text()));
            Fixture::screenshot(&dialog, QStringLiteral("import-missing-key"));
            QTest::mouseClick(ctl<QPushButton>(dialog, "importButton"), Qt::LeftButton);
        });
        QCOMPARE(rowsOf(db), QString());
        const QString said = Fixture::messages().texts().last();
        // The message says the row was refused before sending and names the table the key was
        // sought in.
        QVERIFY2(said.contains(QStringLiteral("Tabloom refused line 3 of the file, column qty before sending it"))
                     && said.contains(QStringLiteral("people")),
                 qPrintable(said));
        importFile(path, [](ImportRowsDialog& dialog) {
            ctl<QCheckBox>(dialog, "skipRefusedBox")->click();
            QTest::mouseClick(ctl<QPushButton>(dialog, "importButton"), Qt::LeftButton);
        });
        // Rows 5 and 7 go in; row 6 goes to the report.
        QCOMPARE(rowsOf(db), QStringLiteral("5a1,7c2"));
        QFile refused(path + QStringLiteral(".refused.csv"));
        QVERIFY(refused.open(QIODevice::ReadOnly));
        // The reason starts with the quoted "9", so in the report its quotes are doubled inside
        // the quoted cell.
        QVERIFY(QString::fromUtf8(refused.readAll()).contains(QStringLiteral("6,b,9,\"\"\"9\"\" is not a key")));
    }

    // A column that takes no NULL and has no default, left without a file
    // column, would refuse every row: the window says so before Import.
    // The preview counts its rows in words that fit one.
    void aColumnNoFileColumnFillsIsSaidBeforeImport()
    {
        // note takes no NULL but has a default; qty takes no NULL and has none.
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, note varchar(10) NOT NULL DEFAULT 'none', "
                                                                "qty int NOT NULL)"));
        openTable(db, QStringLiteral("t"));
        // The file gives id and qty; note is left to its default.
        const QString path = writeFile(QStringLiteral("no qty.csv"), "id,qty\r\n5,1\r\n");
        importFile(path, [](ImportRowsDialog& dialog) {
            auto* summary = ctl<QLabel>(dialog, "summaryLabel");
            // One row: the summary speaks of it in the singular.
            QCOMPARE(summary->text(), QStringLiteral("The file's first row; it would not be refused."));
            QVERIFY(ctl<QPushButton>(dialog, "importButton")->isEnabled());
            auto* mapping = ctl<QTableWidget>(dialog, "mappingTable");
            qobject_cast<QComboBox*>(mapping->cellWidget(1, 1))->setCurrentIndex(0); // qty: (skip)
            QVERIFY2(summary->text().startsWith(QStringLiteral("Every row would be refused: qty takes no NULL and has "
                                                               "no default")),
                     qPrintable(summary->text()));
            // Import is disabled while every row would be refused.
            QVERIFY(!ctl<QPushButton>(dialog, "importButton")->isEnabled());
            auto* preview = ctl<QTableWidget>(dialog, "previewTable");
            // The preview's refusal column names qty.
            QVERIFY(preview->item(0, 3)->text().contains(QStringLiteral("qty")));
            Fixture::screenshot(&dialog, QStringLiteral("import-unmapped-column"));
        });
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM t")), QStringLiteral("0"));
        // Two rows, one of them refused.
        importFile(writeFile(QStringLiteral("two.csv"), "id,qty\r\n6,1\r\n7,x\r\n"), [](ImportRowsDialog& dialog) {
            QCOMPARE(ctl<QLabel>(dialog, "summaryLabel")->text(),
                     QStringLiteral("The first 2 rows of the file; 1 of them would be refused (marked)."));
        });
        // An empty field of a column with a default (empty is NULL) gives the default.
        importFile(writeFile(QStringLiteral("empty note.csv"), "id,qty,note\r\n8,1,\r\n"), [](ImportRowsDialog& dialog) {
            QCOMPARE(ctl<QLabel>(dialog, "summaryLabel")->text(), QStringLiteral("The file's first row; it would not be refused."));
            QTest::mouseClick(ctl<QPushButton>(dialog, "importButton"), Qt::LeftButton);
        });
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT note FROM t WHERE id = 8")), QStringLiteral("none"));
    }

    // A row may refer to a row the same file brings (a table of people and
    // their bosses): that key is there by the time the row goes in.
    void aKeyTheImportItselfBringsIsNotRefused()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name varchar(10), "
                                                                "qty int REFERENCES T (id))"));
        // Row 1, with qty NULL, is the first key rows may refer to.
        Fixture::exec(db, QStringLiteral("INSERT INTO t (id, name) VALUES (1, 'n')"));
        openTable(db, QStringLiteral("t"));
        // Traced: 5 refers to 1, already there; 6 refers to 5, brought by an earlier line; 7
        // refers to "06", the number 6; 8 refers to 9, which nothing gives, so it is refused and
        // skipped.
        importFile(writeFile(QStringLiteral("bosses.csv"), "id,name,qty\r\n5,a,1\r\n6,b,5\r\n7,c,06\r\n8,d,9\r\n"),
                   [](ImportRowsDialog& dialog) {
                       ctl<QCheckBox>(dialog, "skipRefusedBox")->click();
                       QTest::mouseClick(ctl<QPushButton>(dialog, "importButton"), Qt::LeftButton);
                   });
        // "06" is stored as the number 6.
        QCOMPARE(rowsOf(db), QStringLiteral("1n~,5a1,6b5,7c6"));
    }

    void cancelRollsBack()
    {
        const QString db = people(150); // held as windows
        openTable(db, QStringLiteral("t"));
        // 150 rows is over the row budget set in initTestCase, so the table is held as windows.
        QCOMPARE(model()->holding(), GridModel::Holding::Windows);
        QByteArray bytes("id,name,qty\n");
        // 10000 rows, ids 1000 to 10999, clear of the table's ids.
        for (int i = 1000; i < 11000; ++i)
            bytes += QByteArray::number(i) + ",x," + QByteArray::number(i) + "\n";
        const QString path = writeFile(QStringLiteral("many.csv"), bytes);
        std::vector<ColumnInfo> columns;
        // The table's columns in the recordset's order, matched below to the file's columns 0, 1
        // and 2.
        for (int c = 0; c < model()->recordset().columnCount(); ++c)
            columns.push_back(model()->recordset().column(c));
        ImportSettings settings{GuessFileFormat(path), {0, 1, 2}};
        ImportRowStream stream(path, columns, settings);
        std::atomic<bool> cancel = false;
        // The progress callback sets cancel once 2000 rows are done. The same atomic is given as
        // the cancel flag, so the write sees it on its next check.
        BulkProgress progress{[&](qint64 done, qint64) { cancel = done >= 2000; }, &cancel};
        QVERIFY_THROWS_EXCEPTION(BulkWriteCancelled, model()->writeNewRows(stream, progress, StepBudget{}));
        // The count is still 150: the cancelled write left nothing behind.
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM t")), QStringLiteral("150"));
        // The same file imported whole through the window, the table held as windows.
        importFile(path);
        // Worked: 150 + 10000 = 10150.
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM t")), QStringLiteral("10150"));
        // Polled, because the grid takes in the new rows after the write is done.
        QTRY_COMPARE(model()->tableRowCount(), 10150);
    }

    void exportsReadBackIntoTheSameTable_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("csv") << "csv";
        QTest::newRow("txt") << "txt";
    }

    void exportsReadBackIntoTheSameTable()
    {
        QFETCH(QString, form);
        const QString db = Fixture::databaseWith(kTable.arg(QStringLiteral("t")));
        // copy has the same columns as t and starts empty.
        Fixture::exec(db, kTable.arg(QStringLiteral("copy")));
        // The values test the round trip: a comma and quotes inside a name, a NULL name, a
        // non-ASCII name, a NULL qty and a negative number.
        Fixture::exec(db, QStringLiteral("INSERT INTO t VALUES (1, 'a,b \"q\"', 3), (2, NULL, -4), (3, 'Zoë', NULL)"));
        openTable(db, QStringLiteral("t"));
        const QString path = Fixture::tempPath(QStringLiteral("export.") + form);
        DataGrid* grid = ctl<DataGrid>(Windows::gridEditor(), "DataGrid1");
        // Exported from the grid, in the form this row names.
        form == QLatin1String("csv") ? SaveGridAsCsv(*grid, path) : SaveGridAsText(*grid, path);
        // copy is opened so that the import below goes into it.
        openTable(db, QStringLiteral("copy"));
        importFile(path);
        // Every row, NULLs included, must come back in copy as it is in t.
        QCOMPARE(rowsOf(db, QStringLiteral("copy")), rowsOf(db));
    }
};

TABLOOM_TEST_MAIN(ImportTest)
#include "tst_import.moc"
