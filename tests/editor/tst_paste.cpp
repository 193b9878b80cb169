// Paste writes a spreadsheet's block in one transaction and one undo step;
// Copy writes what spreadsheets and SQL read back.

#include "BulkProgressDialog.h"
#include "ClipboardCommands.h"
#include "GridClipboard.h"
#include "GridDriver.h"
#include "Recordset.h"

#include <QClipboard>
#include <QScopeGuard>

using namespace GridDriver;

namespace {

const QString kTable = QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, name varchar(40), qty int CHECK (qty >= 0))");

QString people(int rows = 3)
{
    const QString db = Fixture::databaseWith(kTable.arg(QStringLiteral("t")));
    Fixture::fillRows(db, QStringLiteral("t"), rows, QStringLiteral("i, 'n', i"));
    return db;
}

// The same rows, their key numbered by the server, for pastes of new rows
// that give none: SQLite numbers an INTEGER PRIMARY KEY of itself, SQL
// Server only an identity column.
QString numberedPeople(int rows)
{
    const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE t (id %1, name varchar(40), qty int CHECK (qty >= 0))")
                                                 .arg(Fixture::identityKeyColumn()));
    Fixture::fillRows(db, QStringLiteral("t (name, qty)"), rows, QStringLiteral("'n', i"));
    return db;
}

void paste(const QString& text, int row, int column)
{
    QApplication::clipboard()->setText(text);
    clickCell(row, column);
    key(Qt::Key_V, Qt::ControlModifier);
}

// The columns of the table of typed values.
enum TypedColumn { Qty = 1, Day, Done, Must };

QString rowsOf(const QString& db)
{
    return Fixture::joinedRows(db, QStringLiteral("SELECT id, name, qty FROM t ORDER BY id"));
}

} // namespace

class PasteTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("TABLOOM_ROW_BUDGET", "100"); }
    void init() { Fixture::reset(); }

    void clipboardTextRoundTrips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QString>("written"); // empty: the text itself
        using L = QList<QStringList>;
        QTest::newRow("plain, LF") << "a\tb\nc\td" << L{{"a", "b"}, {"c", "d"}} << "";
        QTest::newRow("CRLF, trailing break") << "a\tb\r\nc\td\r\n" << L{{"a", "b"}, {"c", "d"}} << "a\tb\nc\td";
        QTest::newRow("CR") << "a\rb" << L{{"a"}, {"b"}} << "a\nb";
        QTest::newRow("quoted tab, breaks, quote")
            << "\"x\ty\"\t\"l1\r\nl2\"\t\"say \"\"hi\"\"\"" << L{{"x\ty", "l1\r\nl2", "say \"hi\""}} << "";
        QTest::newRow("empty cells") << "\ta\t\n\t" << L{{"", "a", ""}, {"", ""}} << "";
        QTest::newRow("lone quote inside") << "5\" pipe\tb" << L{{"5\" pipe", "b"}} << "\"5\"\" pipe\"\tb";
        QTest::newRow("quote never closed") << "\"open\tb" << L{{"\"open", "b"}} << "\"\"\"open\"\tb";
        QTest::newRow("one empty cell") << "\"\"" << L{{""}} << "";
        QTest::newRow("NULL is text") << "NULL" << L{{"NULL"}} << "";
    }

    void clipboardTextRoundTrips()
    {
        QFETCH(QString, text);
        QFETCH(QList<QStringList>, rows);
        QFETCH(QString, written);
        QCOMPARE(ParseTabSeparated(text), rows);
        QCOMPARE(TabSeparatedText(rows), written.isEmpty() ? text : written);
        QCOMPARE(ParseTabSeparated(TabSeparatedText(rows)), rows);
        // The shape a paste checks first is the parse's.
        const TabSeparatedShape shape = ShapeOfTabSeparated(text);
        qsizetype widest = 0, cells = 0;
        for (const QStringList& row : rows) {
            widest = std::max(widest, row.size());
            cells += row.size();
        }
        QCOMPARE(shape.rows, rows.size());
        QCOMPARE(shape.widest, widest);
        QCOMPARE(shape.cells, cells);
    }

    void pasteOverRowsAndPastTheEndIsOneUndoStep()
    {
        const QString db = numberedPeople(2);
        openTable(db, QStringLiteral("t"));
        paste(QStringLiteral("b\t7\nc\t8\nd\t9\n"), 1, 1);
        QVERIFY(messages().isEmpty());
        QCOMPARE(rowsOf(db), QStringLiteral("1n1,2b7,3c8,4d9"));
        QCOMPARE(model()->tableRowCount(), 4);
        key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rowsOf(db), QStringLiteral("1n1,2n2"));
        QCOMPARE(model()->tableRowCount(), 2);
        key(Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(rowsOf(db), QStringLiteral("1n1,2b7,3c8,4d9"));
        // One value over a selection fills it.
        QApplication::clipboard()->setText(QStringLiteral("z"));
        clickCell(0, 1);
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          view()->visualRect(model()->index(2, 1)).center());
        key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(rowsOf(db), QStringLiteral("1z1,2z7,3z8,4d9"));
    }

    // A paste long enough to show its progress hands the keyboard back to
    // the grid, even when the dialog went before the desktop made it active.
    void theGridHasTheKeyboardAfterTheProgressShowed()
    {
        const QString db = people(2);
        openTable(db, QStringLiteral("t"));
        clickCell(0, 1);
        {
            BulkProgressDialog shown(QStringLiteral("Paste"), QStringLiteral("Pasting..."), 2, &Windows::gridEditor());
            shown.dialog().show();
        }
        QTest::qWait(50);
        QVERIFY(focused());
        QCOMPARE(focused()->window(), &Windows::gridEditor());
        type(QStringLiteral("x"));
        key(Qt::Key_Down);
        QCOMPARE(rowsOf(db), QStringLiteral("1x1,2n2"));
    }

    void aRefusedRowWritesNothingAndIsNamed_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("refused");
        QTest::newRow("a few rows") << 4 << 2;
        // New rows go many to a statement: the refused one is still named.
        QTest::newRow("many rows") << 250 << 169;
    }

    void aRefusedRowWritesNothingAndIsNamed()
    {
        QFETCH(int, lines);
        QFETCH(int, refused);
        const QString db = numberedPeople(2);
        openTable(db, QStringLiteral("t"));
        QStringList text;
        for (int line = 0; line < lines; ++line)
            text << QStringLiteral("x\t%1").arg(line == refused ? -1 : line);
        paste(text.join(QLatin1Char('\n')), 1, 1);
        QCOMPARE(rowsOf(db), QStringLiteral("1n1,2n2"));
        QCOMPARE(model()->tableRowCount(), 2);
        QCOMPARE(shown(1, 1), QStringLiteral("n"));
        QCOMPARE(messages().size(), 1);
        const QString said = messages().first();
        const QString row = QStringLiteral("row %1").arg(refused + 2);
        QVERIFY2(said.contains(row + QLatin1Char(':')) || said.contains(row + QLatin1Char(',')), qPrintable(said));
        QVERIFY(!model()->canUndo());
        // SQL Server's refusal names the column of the CHECK ("column 'qty'");
        // one that names the constraint alone leaves none to name.
        if (Fixture::onServer() && !said.contains(QStringLiteral("column 'qty'")))
            QSKIP("this server's refusal names the CHECK constraint but not its column: the column named is not compared");
        QVERIFY2(said.contains(row + QStringLiteral(", column qty")), qPrintable(said));
    }

    // A refusal names its row and column and says who refused: this
    // program's own check, before anything is sent, or the server.
    void aRefusalSaysWhoRefusedWhichRowAndColumn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("said");         // on SQLite
        QTest::addColumn<QString>("saidOnServer"); // empty: as on SQLite
        QTest::newRow("letters in a number") << "x\tlots" << 1
                                             << "Tabloom refused row 2, column qty before sending it:" << "";
        QTest::newRow("the table's CHECK") << "x\t-1" << 1 << "the server refused row 2" << "";
        // SQLite's rowid takes NULL in an INSERT, so only its UPDATE refuses
        // it, in words that name no column; SQL Server's key is NOT NULL.
        QTest::newRow("a key emptied") << "\tz" << 0 << "the server refused row 2, column id:"
                                       << "Tabloom refused row 2, column id before sending it:";
    }

    void aRefusalSaysWhoRefusedWhichRowAndColumn()
    {
        QFETCH(QString, text);
        QFETCH(int, column);
        QFETCH(QString, said);
        QFETCH(QString, saidOnServer);
        const QString db = people();
        openTable(db, QStringLiteral("t"));
        paste(text, 1, column);
        QCOMPARE(rowsOf(db), QStringLiteral("1n1,2n2,3n3"));
        QCOMPARE(messages().size(), 1);
        const QString expected = Fixture::onServer() && !saidOnServer.isEmpty() ? saidOnServer : said;
        QVERIFY2(messages().first().contains(expected), qPrintable(messages().first()));
    }

    // Every row refused for the same reason (a column none of them fills):
    // the reason is said once, not once a row.
    void aReasonEveryRowSharesIsSaidOnce()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, name varchar(40), qty int NOT NULL)"));
        openTable(db, QStringLiteral("t"));
        QStringList text;
        for (int id = 1; id <= 30; ++id)
            text << QStringLiteral("%1\tx").arg(id);
        paste(text.join(QLatin1Char('\n')), model()->newRowLine(), 0);
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM t")), QStringLiteral("0"));
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages().first().contains(QStringLiteral("row 1:")), qPrintable(messages().first()));
        QVERIFY2(messages().first().count(QStringLiteral("qty")) == 1, qPrintable(messages().first()));
    }

    // A pasted cell is taken as the same text typed into it would be: an
    // empty one is NULL outside text columns, a date must be one, a flag's
    // words are 1 or 0; what its column does not take writes nothing.
    void pastedCellsAreTakenAsTyped_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");  // a condition on the rows as written; empty: refused
        QTest::addColumn<QString>("refusal"); // part of the message
        QTest::newRow("empty spreadsheet cell") << int(Qty) << "\"\"\n7" << "qty IS NULL AND id = 1" << "";
        QTest::newRow("empty cell into a date") << int(Day) << "\"\"" << "day IS NULL AND id = 1" << "";
        QTest::newRow("number") << int(Qty) << " 12 \n13" << "qty = 12 AND id = 1" << "";
        QTest::newRow("letters") << int(Qty) << "5\nabc" << "" << "refused row 2, column qty before sending it:\r\rqty takes a whole number, not \"abc\"";
        QTest::newRow("date") << int(Day) << "2020-12-31" << "day = '2020-12-31' AND id = 1" << "";
        QTest::newRow("no such day") << int(Day) << "2021-02-30" << "" << "refused row 1, column day before sending it:\r\rday takes a date";
        QTest::newRow("day first") << int(Day) << "31/12/2020" << "" << "refused row 1, column day before sending it:\r\rday takes a date";
        QTest::newRow("true") << int(Done) << "true\nYES" << "done = 1 AND id = 1" << "";
        QTest::newRow("yes, then no") << int(Done) << "yes\nNo" << "done = 0 AND id = 2" << "";
        QTest::newRow("false") << int(Done) << "FALSE" << "done = 0 AND id = 1" << "";
        QTest::newRow("other words") << int(Done) << "maybe" << "" << "refused row 1, column done before sending it:\r\rdone takes 1 or 0";
        QTest::newRow("empty into NOT NULL") << int(Must) << "4\n\"\"" << "" << "refused row 2, column must before sending it:\r\rmust may not be empty (NULL)";
    }

    void pastedCellsAreTakenAsTyped()
    {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QFETCH(QString, refusal);
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, qty int, day date, done bit, "
                                                                "must int NOT NULL);\n"
                                                                "INSERT INTO t VALUES (1, 1, '2001-01-01', 1, 1);\n"
                                                                "INSERT INTO t VALUES (2, 1, '2001-01-01', 1, 1)"));
        openTable(db, QStringLiteral("t"));
        paste(text, 0, column);
        const QString unchanged = QStringLiteral("qty = 1 AND day = '2001-01-01' AND done = 1 AND must = 1");
        if (stored.isEmpty()) {
            QCOMPARE(messages().size(), 1);
            QVERIFY2(messages().first().contains(refusal), qPrintable(messages().first()));
            QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM t WHERE ") + unchanged), QStringLiteral("2"));
            return;
        }
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(QLatin1Char('|'))));
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM t WHERE ") + stored), QStringLiteral("1"));
        // The box shows what was written.
        for (const QString id : {QStringLiteral("1"), QStringLiteral("2")})
            QCOMPARE(model()->index(lineOf(id), Done).data(Qt::CheckStateRole).toInt() == Qt::Checked,
                     Fixture::scalar(db, QStringLiteral("SELECT done FROM t WHERE id = ") + id) == QLatin1String("1"));
    }

    void tooWideOrServerFilledIsRefusedBeforeWriting()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE t (id %1, name varchar(40))").arg(Fixture::identityKeyColumn()));
        openTable(db, QStringLiteral("t"));
        paste(QStringLiteral("a\tb"), model()->newRowLine(), 1);
        QVERIFY(messages().last().contains(QStringLiteral("only 1 column.")));
        paste(QStringLiteral("5\ta"), model()->newRowLine(), 0);
        QVERIFY(messages().last().contains(QStringLiteral("column id")));
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM t")), QStringLiteral("0"));
        // An empty cell there is no value: the server numbers the new rows.
        paste(QStringLiteral("\ta\n\tb"), model()->newRowLine(), 0);
        QCOMPARE(messages().size(), 2);
        QCOMPARE(Fixture::joinedRows(db, QStringLiteral("SELECT id, name FROM t ORDER BY id")), QStringLiteral("1a,2b"));
        QCOMPARE(shown(1, 0), QStringLiteral("2"));
    }

    // The clipboard's size is known before its cells are made: past the
    // cells one paste takes (lowered here to 100) it is refused in words,
    // whatever its shape, and nothing is written.
    void aClipboardPastTheCellsAPasteTakesIsRefused_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("column"); // the first cell's: from id three cells a line, from qty one
        QTest::addColumn<bool>("taken");
        QTest::newRow("one column, many lines") << 101 << 2 << false;
        QTest::newRow("three columns") << 34 << 0 << false;
        QTest::newRow("at the limit") << 33 << 0 << true;
    }

    void aClipboardPastTheCellsAPasteTakesIsRefused()
    {
        QFETCH(int, lines);
        QFETCH(int, column);
        QFETCH(bool, taken);
        qputenv("TABLOOM_PASTE_CELL_LIMIT", "100");
        const auto restore = qScopeGuard([] { qunsetenv("TABLOOM_PASTE_CELL_LIMIT"); });
        const QString db = people(1);
        openTable(db, QStringLiteral("t"));
        const int width = column == 0 ? 3 : 1;
        QString text;
        for (int i = 2; i <= lines + 1; ++i)
            text += (width == 3 ? QStringLiteral("%1\tp\t%1\n") : QStringLiteral("%1\n")).arg(i);
        paste(text, model()->newRowLine(), column);
        if (taken) {
            QVERIFY2(messages().isEmpty(), qPrintable(messages().join(QLatin1Char('|'))));
            QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM t")), QString::number(lines + 1));
            return;
        }
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages().first().contains(
                     QStringLiteral("holds %1 cells, more than the 100").arg(lines * width)),
                 qPrintable(messages().first()));
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM t")), QStringLiteral("1"));
    }

    void pasteInSortedAndFilteredViews()
    {
        const QString db = people(3);
        openTable(db, QStringLiteral("t"));
        model()->setSort(SortSpec{2, SortDirection::Descending});
        QTRY_VERIFY(!model()->isOrdering());
        paste(QStringLiteral("top\t1"), 0, 1); // the row shown first: id 3
        QCOMPARE(rowsOf(db), QStringLiteral("1n1,2n2,3top1"));
        paste(QStringLiteral("4\tnew\t0"), model()->newRowLine(), 0);
        QCOMPARE(rowsOf(db), QStringLiteral("1n1,2n2,3top1,4new0"));
        model()->setSort({});
        std::vector<QString> typed(3);
        typed[1] = QStringLiteral("n");
        model()->setFilter(typed);
        QTRY_VERIFY(!model()->isOrdering());
        paste(QStringLiteral("m"), 1, 1); // the second row the filter keeps: id 2
        QCOMPARE(rowsOf(db), QStringLiteral("1n1,2m2,3top1,4new0"));
    }

    void pasteOnATableHeldAsWindows()
    {
        const QString db = people(150);
        openTable(db, QStringLiteral("t"));
        QCOMPARE(model()->holding(), GridModel::Holding::Windows);
        paste(QStringLiteral("150\tw\t1\n151\tv\t2"), 149, 0);
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(QLatin1Char('|'))));
        QCOMPARE(Fixture::joinedRows(db, QStringLiteral("SELECT id, name, qty FROM t WHERE id >= 150 ORDER BY id")),
                 QStringLiteral("150w1,151v2"));
        QTRY_COMPARE(model()->visibleRowCount(), 151);
        key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Fixture::joinedRows(db, QStringLiteral("SELECT id, name, qty FROM t WHERE id >= 150 ORDER BY id")),
                 QStringLiteral("150n150"));
    }

    void eachCopyFormReadsBack()
    {
        const QString db = Fixture::databaseWith(kTable.arg(QStringLiteral("t")) + QStringLiteral(";\n") + kTable.arg(QStringLiteral("copy")));
        Fixture::exec(db, QStringLiteral("INSERT INTO t VALUES (1, 'it''s\ta \"x\"', 3);\n"
                                         "INSERT INTO t VALUES (2, NULL, 4);\nINSERT INTO t VALUES (3, 'z]', NULL)"));
        openTable(db, QStringLiteral("t"));
        view()->selectAll();
        key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        const QList<QStringList> cells = ParseTabSeparated(QApplication::clipboard()->text());
        QCOMPARE(cells.size(), 4);
        QCOMPARE(cells[0], (QStringList{"id", "name", "qty"}));
        QCOMPARE(cells[1], (QStringList{"1", "it's\ta \"x\"", "3"}));
        auto* commands = view()->findChild<ClipboardCommands*>();
        commands->copy(CopyForm::Csv);
        QVERIFY(QApplication::clipboard()->text().startsWith(
            QStringLiteral("id,name,qty\r\n1,\"it's\ta \"\"x\"\"\",3\r\n2,,4\r\n")));
        commands->copy(CopyForm::InsertStatements);
        QString statements = QApplication::clipboard()->text();
        QCOMPARE(statements.count(QStringLiteral("INSERT INTO")), 3);
        Fixture::exec(db, statements.replace(QStringLiteral("INSERT INTO [t]"), QStringLiteral("INSERT INTO [copy]"))
                              .trimmed());
        const QString all = QStringLiteral("SELECT id, coalesce(name, 'NULL'), coalesce(qty, -1) FROM %1 ORDER BY id");
        QCOMPARE(Fixture::joinedRows(db, all.arg(QStringLiteral("copy"))), Fixture::joinedRows(db, all.arg(QStringLiteral("t"))));
    }

    // A copy pasted back keeps NULL apart from empty text, held whole or in
    // windows; the plain text other programs read is as before, both empty.
    void aCopyPastedBackKeepsNullApartFromEmptyText_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("whole") << 4;
        QTest::newRow("windows") << 120;
    }
    void aCopyPastedBackKeepsNullApartFromEmptyText()
    {
        QFETCH(int, rows);
        const QString db = Fixture::databaseWith(kTable.arg(QStringLiteral("t")));
        Fixture::fillRows(db, QStringLiteral("t"), rows,
                          QStringLiteral("i, CASE WHEN i = 1 THEN NULL WHEN i = 2 THEN '' ELSE 'n' END, i"));
        openTable(db, QStringLiteral("t"));
        QCOMPARE(model()->holding(), rows > 100 ? GridModel::Holding::Windows : GridModel::Holding::Whole);
        clickCell(0, 1);
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          view()->visualRect(model()->index(1, 1)).center());
        key(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("\n\"\""));
        clickCell(2, 1);
        key(Qt::Key_V, Qt::ControlModifier);
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(QLatin1Char('\n'))));
        const auto name = [&](int id) {
            return Fixture::query(db, QStringLiteral("SELECT name FROM t WHERE id = %1").arg(id)).first().first();
        };
        QVERIFY(name(3).isNull());
        QVERIFY(!name(4).isNull());
        QCOMPARE(name(4).text(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(shown(2, 1), QStringLiteral("NULL"), 30000);

        // Text another program put there is read as before: empty is empty.
        QApplication::clipboard()->setText(QStringLiteral("\nx"));
        clickCell(2, 1);
        key(Qt::Key_V, Qt::ControlModifier);
        QVERIFY(!name(3).isNull());
        QCOMPARE(name(4).text(), QStringLiteral("x"));
    }

    // The marked cells read back as copied: NULL, empty text, text that
    // begins with the mark, a tab, a line break, a last row of one NULL.
    void markedCellsReadBackAsCopied()
    {
        using Cells = std::vector<std::vector<CellValue>>;
        const CellValue null = CellValue::Null();
        const QList<Cells> copies = {
            {{null, CellValue(QString())}, {CellValue(QStringLiteral("=x")), CellValue(QStringLiteral("a\tb\nc"))}},
            {{CellValue(QStringLiteral("\"q\""))}, {null}},
            {{CellValue(QString())}},
        };
        for (const Cells& cells : copies)
            QVERIFY(ParseMarkedCells(MarkedCellsText(cells)) == cells);
    }
};

TABLOOM_TEST_MAIN(PasteTest)
#include "tst_paste.moc"
