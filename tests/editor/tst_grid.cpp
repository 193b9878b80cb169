// The grid writes what the user types, and only to the row meant: edits,
// new rows, NULLs, refused writes, big tables, and the keys of the grid.

#include "Connection.h"
#include "GridClipboard.h"
#include "GridDriver.h"
#include "Recordset.h"
#include "RowWriter.h"
#include "TestHelpers.h"

#include <QAccessible>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTextDocument>
#include <QItemSelectionModel>

using namespace GridDriver;

// Each slot opens a fixture table in the grid editor and drives it with keys and clicks, then
// checks the database, the grid and any messages shown.
class GridTest : public QObject {
    Q_OBJECT
private slots:
    // Every slot starts from Fixture::reset, so each builds its own database.
    void init() { Fixture::reset(); }

    void editedRowIsWrittenWhenLeftAndShownOnReopen()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE people (id INTEGER PRIMARY KEY, name varchar(40), town varchar(40));\n"
                                                                "INSERT INTO people VALUES (1, 'Ann', 'Oslo');\n"
                                                                "INSERT INTO people VALUES (2, 'Bob', 'Rome')"));
        GridEditor& editor = openTable(db, QStringLiteral("people"));
        QCOMPARE(ctl<QLabel>(editor, "Label2")->text(), QStringLiteral(" Now Editing: people"));
        QCOMPARE(model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("name"));
        QCOMPARE(model()->rowCount(), 3); // two rows and the new-row line

        // typeInto takes a row, a column and the text; column 2 is town, and row 0 holds id 1.
        typeInto(0, 2, QStringLiteral("Bergen"));
        // Still on the row: nothing written yet.
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT town FROM people WHERE id=1")), QStringLiteral("Oslo"));
        key(Qt::Key_Return); // closes the editor, stays on the row
        // Down leaves the row, and only leaving it writes the edit: row 1 becomes Bergen while row
        // 2 stays untouched.
        key(Qt::Key_Down);
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT town FROM people WHERE id=1")), QStringLiteral("Bergen"));
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT town FROM people WHERE id=2")), QStringLiteral("Rome"));
        QVERIFY(messages().isEmpty());

        QTest::mouseClick(ctl<QPushButton>(editor, "PushButton1"), Qt::LeftButton); // < Back
        QVERIFY(Windows::tableChooser().isVisible());
        // Reopening reads the table from the database; lineOf finds the row whose key shows "1",
        // so the check does not rest on the order rows come back in.
        openTable(db, QStringLiteral("people"));
        QCOMPARE(shown(lineOf(QStringLiteral("1")), 2), QStringLiteral("Bergen"));
    }

    void rowChangedMeanwhileIsRefusedAndKeptUntilEsc()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v varchar(20));\n"
                                                                "INSERT INTO t VALUES (1, 'read');\nINSERT INTO t VALUES (2, 'other')"));
        openTable(db, QStringLiteral("t"));
        // The row changes after the grid read it, so a write that looks the row up by the values
        // read finds nothing.
        Fixture::exec(db, QStringLiteral("UPDATE t SET v = 'theirs' WHERE id = 1"));
        typeInto(0, 1, QStringLiteral("mine"));
        key(Qt::Key_Down);
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT v FROM t WHERE id=1")), QStringLiteral("theirs"));
        QCOMPARE(messages().size(), 1);
        // Exactly one message, starting with kRowNotFoundMessage, and the database keeps the other
        // writer's value.
        QVERIFY(messages().first().startsWith(kRowNotFoundMessage));
        // The typed value stays, marked, and the current row is the refused one.
        QCOMPARE(shown(0, 1), QStringLiteral("mine"));
        QCOMPARE(model()->pendingFailure(), kRowNotFoundMessage);
        QCOMPARE(view()->currentIndex().row(), 0);
        key(Qt::Key_Escape);
        QVERIFY(!model()->hasPendingRow());
        // Esc drops the pending row and shows the value read at open, "read", not the server's
        // newer "theirs".
        QCOMPARE(shown(0, 1), QStringLiteral("read"));
    }

    // Two rows with no key and equal values: a write that finds its row by every value would match
    // both, so it is refused with kTooManyRowsMessage.
    void duplicateRowsAreNeverChangedTogether()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE dup (a varchar(10), b int);\n"
                                                                "INSERT INTO dup VALUES ('x', 1);\nINSERT INTO dup VALUES ('x', 1)"));
        openTable(db, QStringLiteral("dup"));
        typeInto(1, 0, QStringLiteral("y"));
        key(Qt::Key_Up);
        QCOMPARE(messages().size(), 1);
        QVERIFY(messages().first().startsWith(kTooManyRowsMessage));
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM dup WHERE a='x'")), QStringLiteral("2"));

        // Deleting one of them is refused the same way.
        key(Qt::Key_Escape);
        // Answers queued before Delete reply Yes to its question, so the refusal comes from the
        // duplicate match rather than from the user.
        view()->selectRow(0);
        Fixture::messages().answers = {MsgAnswer::Yes};
        key(Qt::Key_Delete);
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM dup")), QStringLiteral("2"));
        QVERIFY(messages().last().startsWith(kTooManyRowsMessage));
    }

    void rejectedValueKeepsWhatWasTypedUntilCorrected()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE stock (id INTEGER PRIMARY KEY, %1);\n"
                                                                "INSERT INTO stock VALUES (1, 5);\nINSERT INTO stock VALUES (2, 6)")
                                                     .arg(Fixture::wholeNumberColumn(QStringLiteral("qty"))));
        openTable(db, QStringLiteral("stock"));
        // "lots" is not a number; the message must name a CHECK constraint, the refusal of the
        // column that Fixture::wholeNumberColumn defines.
        typeInto(0, 1, QStringLiteral("lots"));
        key(Qt::Key_Down);
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages().first().contains(QStringLiteral("CHECK constraint"), Qt::CaseInsensitive),
                 qPrintable(messages().first()));
        QCOMPARE(shown(0, 1), QStringLiteral("lots"));
        QCOMPARE(view()->currentIndex().row(), 0);
        // Until it is put right, no other row takes typing that could not be kept.
        QVERIFY(!(model()->flags(model()->index(1, 1)) & Qt::ItemIsEditable));
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT qty FROM stock WHERE id=1")), QStringLiteral("5"));

        // Typing again into the same row and leaving it writes 12; the count of messages stays 1,
        // so no new refusal was shown.
        typeInto(0, 1, QStringLiteral("12"));
        key(Qt::Key_Down);
        QCOMPARE(messages().size(), 1);
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT qty FROM stock WHERE id=1")), QStringLiteral("12"));
        QVERIFY(!model()->hasPendingRow());
    }

    // What reaches a number column, typed or through Zoom: a number that
    // fits the column's type, written as a number; an emptied cell is NULL,
    // refused where the column takes none; anything else refused, by name.
    void numberColumnsTakeNumbersThatFitAndEmptyIsNull_data()
    {
        QTest::addColumn<bool>("zoom");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");  // a condition on the row as written; empty: refused
        QTest::addColumn<QString>("refusal"); // part of the message
        // Numbers the columns as the table below creates them: id is 0, name 1, tiny 2, qty 3,
        // price 4, ratio 5, must 6.
        enum { Name = 1, Tiny, Qty, Price, Ratio, Must };
        QTest::newRow("whole number") << false << int(Qty) << "42" << "qty = 42" << "";
        // The spaces around " -7 " are dropped, and -7 is written.
        QTest::newRow("spaces around") << false << int(Qty) << " -7 " << "qty = -7" << "";
        QTest::newRow("emptied integer") << false << int(Qty) << "" << "qty IS NULL" << "";
        QTest::newRow("emptied in Zoom") << true << int(Price) << "" << "price IS NULL" << "";
        // An emptied text column is written as empty text, not NULL.
        QTest::newRow("emptied text stays text") << false << int(Name) << "" << "name = ''" << "";
        QTest::newRow("letters") << false << int(Qty) << "abc" << "" << "qty takes a whole number, not \"abc\"";
        QTest::newRow("letters in Zoom") << true << int(Qty) << "12a" << "" << "qty takes a whole number";
        // 2147483648 is one past the largest int, so the message gives int's whole range.
        QTest::newRow("past int") << false << int(Qty) << "2147483648" << ""
                                  << "qty takes a whole number from -2147483648 to 2147483647";
        // tinyint takes 0 to 255, so -1 is refused with that range.
        QTest::newRow("below tinyint") << false << int(Tiny) << "-1" << "" << "tiny takes a whole number from 0 to 255";
        QTest::newRow("point in a whole number") << false << int(Tiny) << "1.5" << "" << "tiny takes a whole number";
        QTest::newRow("decimal") << false << int(Price) << "1234.5" << "price = 1234.5" << "";
        // decimal(6,2) leaves 6 - 2 = 4 digits before the point: 1234.5 fits, 12345 has five.
        QTest::newRow("decimal too wide") << false << int(Price) << "12345" << ""
                                          << "price takes a number of at most 4 digits before the point";
        // Exponent form is taken: 2.5E-1 is written as 0.25.
        QTest::newRow("real") << false << int(Ratio) << "2.5E-1" << "ratio = 0.25" << "";
        // Under the C locale the comma is no decimal separator, so "1,5" is refused and quoted as
        // typed.
        QTest::newRow("comma where the point is the separator") << false << int(Ratio) << "1,5" << ""
                                                                << "ratio takes a number, not \"1,5\"";
        // must is NOT NULL, so emptying it is refused rather than written as NULL.
        QTest::newRow("NOT NULL emptied") << false << int(Must) << "" << "" << "must may not be empty (NULL)";
    }

    void numberColumnsTakeNumbersThatFitAndEmptyIsNull()
    {
        QFETCH(bool, zoom);
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, refusal);
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name varchar(20), tiny tinyint, "
                                                                "qty int, price decimal(6,2), ratio real, must int NOT NULL);\n"
                                                                "INSERT INTO t VALUES (1, 'n', 1, 1, 1, 1, 1)"));
        openTable(db, QStringLiteral("t"));
        // The handler is registered before Shift+F2 because the Zoom dialog is modal: it empties
        // txtValue, types the text and presses OK while the dialog runs.
        if (zoom) {
            clickCell(0, column);
            whenModalOpens([&](QDialog* dialog) {
                auto* box = ctl<QPlainTextEdit>(dialog, "txtValue");
                box->selectAll();
                QTest::keyClick(box, Qt::Key_Delete);
                QTest::keyClicks(box, typed);
                QTest::mouseClick(ctl<QPushButton>(dialog, "cmdOK"), Qt::LeftButton);
            });
            key(Qt::Key_F2, Qt::ShiftModifier);
            // The editor is activated again after the dialog so the following Down reaches the
            // grid.
            activate(Windows::gridEditor());
        } else {
            typeInto(0, column, typed);
            // With nothing typed, Delete is what empties the cell.
            if (typed.isEmpty())
                key(Qt::Key_Delete);
        }
        // Leaving the row writes it, or shows the refusal.
        key(Qt::Key_Down);
        // Matches the row only while every value is still the one inserted; on a refusal exactly
        // one row must still match it.
        const QString unchanged = QStringLiteral("name = 'n' AND tiny = 1 AND qty = 1 AND price = 1 AND ratio = 1 AND must = 1");
        if (stored.isEmpty()) {
            QCOMPARE(messages().size(), 1);
            QVERIFY2(messages().first().contains(refusal), qPrintable(messages().first()));
            // A refused row stays pending, holding what was typed.
            QVERIFY(model()->hasPendingRow());
            QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM t WHERE ") + unchanged), QStringLiteral("1"));
            return;
        }
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(QLatin1Char('|'))));
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM t WHERE ") + stored), QStringLiteral("1"));
    }

    // The user's own decimal separator is taken, and the number written and
    // shown in the C form.
    void numbersTakeTheLocaleDecimalSeparator()
    {
        // A German default locale makes the comma the decimal separator and the dot the thousands
        // mark; the guard restores the C locale when the slot ends, a failed check included.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        auto back = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, price decimal(8,3), ratio float);\n"
                                                                "INSERT INTO t VALUES (1, 1, 1)"));
        openTable(db, QStringLiteral("t"));
        // "-1234,125" reads as -1234.125; decimal(8,3) leaves 5 digits before the point, enough
        // for 1234.
        typeInto(0, 1, QStringLiteral("-1234,125"));
        typeInto(0, 2, QStringLiteral("0,5"));
        key(Qt::Key_Return);
        // Once the editor closes, the cell shows the C form with a point.
        QCOMPARE(shown(0, 2), QStringLiteral("0.5"));
        key(Qt::Key_Down);
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(QLatin1Char('|'))));
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM t WHERE price = -1234.125 AND ratio = 0.5")),
                 QStringLiteral("1"));
        // The C form is still taken; a number with the thousands mark is not.
        typeInto(0, 2, QStringLiteral("2.5"));
        key(Qt::Key_Down);
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM t WHERE ratio = 2.5")), QStringLiteral("1"));
        // "1.234,5" uses the German thousands mark, which is not taken; the message quotes the
        // text as typed.
        typeInto(0, 1, QStringLiteral("1.234,5"));
        key(Qt::Key_Down);
        // Earlier writes gave no message, so this refusal is the only one.
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages().first().contains(QStringLiteral("price takes a number, not \"1.234,5\"")),
                 qPrintable(messages().first()));
    }

    void newRowIsInsertedOnceAndShowsWhatTheServerFilledIn()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE items (id %1, name varchar(20), qty INTEGER DEFAULT 7);\n"
                                                                "INSERT INTO items (name, qty) VALUES ('first', 1)")
                                                     .arg(Fixture::identityKeyColumn()));
        GridEditor& editor = openTable(db, QStringLiteral("items"));
        // The button moves to the new-row line, into column 1 because the identity column is
        // skipped, and gives the grid focus; nothing is inserted yet.
        QTest::mouseClick(ctl<QPushButton>(editor, "cmdAddNewRow"), Qt::LeftButton);
        QCOMPARE(view()->currentIndex().row(), model()->newRowLine());
        QCOMPARE(view()->currentIndex().column(), 1); // the identity column is skipped
        QVERIFY(view()->hasFocus());
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM items")), QStringLiteral("1"));

        type(QStringLiteral("second"));
        key(Qt::Key_Return);
        // Return only closes the editor; the new row is still not inserted.
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM items")), QStringLiteral("1"));
        key(Qt::Key_Down); // onto the fresh new-row line: the row is left
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM items")), QStringLiteral("2"));
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT qty FROM items WHERE name='second'")), QStringLiteral("7"));
        // After the insert the grid shows what the server filled in: the identity value 2 and
        // qty's default 7.
        QCOMPARE(shown(1, 0), QStringLiteral("2"));
        QCOMPARE(shown(1, 2), QStringLiteral("7"));
        QCOMPARE(model()->tableRowCount(), 2);
        // The new-row line moves down to index 2, after the two table rows.
        QCOMPARE(model()->newRowLine(), 2);
        QTRY_COMPARE(ctl<DataGrid>(editor, "DataGrid1")->statusText()->text(), QStringLiteral("2 rows"));

        // A new row given up with Esc leaves nothing behind.
        type(QStringLiteral("third"));
        key(Qt::Key_Return);
        key(Qt::Key_Escape);
        // Esc gives up the new row: two table rows plus the new-row line, and the table still
        // holds two rows.
        QCOMPARE(model()->rowCount(), 3);
        key(Qt::Key_Up);
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM items")), QStringLiteral("2"));
        QVERIFY(messages().isEmpty());
    }

    void nullAndEmptyTextRoundTripApart()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE n (id INTEGER PRIMARY KEY, v varchar(10));\n"
                                                                "INSERT INTO n VALUES (1, NULL);\nINSERT INTO n VALUES (2, '');\n"
                                                                "INSERT INTO n VALUES (3, 'x')"));
        GridEditor& editor = openTable(db, QStringLiteral("n"));
        // A NULL shows as "NULL" in italics, while empty text shows as nothing.
        QCOMPARE(shown(0, 1), QStringLiteral("NULL"));
        QVERIFY(model()->index(0, 1).data(Qt::FontRole).value<QFont>().italic());
        QCOMPARE(shown(1, 1), QString());
        // What an export reads of a NULL is empty text.
        ctl<DataGrid>(editor, "DataGrid1")->setCurrentRow(0);
        // The text a NULL yields for an export is empty, the same as empty text.
        QCOMPARE(ctl<DataGrid>(editor, "DataGrid1")->columnText(1), QString());

        // Opening the NULL cell and leaving it unchanged keeps it NULL.
        clickCell(0, 1);
        // F2 opens the NULL cell's editor and Return closes it with no change, so leaving the row
        // keeps NULL.
        key(Qt::Key_F2);
        key(Qt::Key_Return);
        key(Qt::Key_Down);
        QCOMPARE(Fixture::query(db, QStringLiteral("SELECT v FROM n WHERE id=1")).first().first().isNull(), true);

        // Ctrl+0 makes 'x' NULL; clearing the text of the NULL makes ''.
        clickCell(2, 1);
        // Ctrl+0 sets row 3's cell to NULL; clicking into row 0 leaves the row and writes it.
        key(Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(shown(2, 1), QStringLiteral("NULL"));
        clickCell(0, 1);
        QVERIFY(Fixture::query(db, QStringLiteral("SELECT v FROM n WHERE id=3")).first().first().isNull());
        // Typing "a" and taking it back with Backspace leaves empty text, and the NULL becomes ''
        // when the row is left.
        typeInto(0, 1, QStringLiteral("a"));
        key(Qt::Key_Backspace);
        key(Qt::Key_Return);
        key(Qt::Key_Down);
        const CellValue first = Fixture::query(db, QStringLiteral("SELECT v FROM n WHERE id=1")).first().first();
        QVERIFY(!first.isNull());
        QCOMPARE(first.text(), QString());
        QVERIFY(messages().isEmpty());

        // The cell's context menu sets NULL too; Esc takes it back.
        clickCell(1, 1);
        // The right-click is a QContextMenuEvent at the cell's center, sent straight to the
        // viewport; the menu is found as a child of DataGrid1, and its first action is expected to
        // set NULL.
        const QPoint cell = view()->visualRect(model()->index(1, 1)).center();
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, cell, view()->viewport()->mapToGlobal(cell));
        QCoreApplication::sendEvent(view()->viewport(), &rightClick);
        auto* menu = ctl<DataGrid>(Windows::gridEditor(), "DataGrid1")->findChild<QMenu*>();
        QVERIFY(menu && menu->isVisible());
        menu->actions().first()->trigger();
        menu->hide();
        QCOMPARE(shown(1, 1), QStringLiteral("NULL"));
        // Setting NULL from the menu leaves the row pending, so Esc can take it back to the empty
        // text read.
        QVERIFY(model()->hasPendingRow());
        // The editor is activated again after the menu so the click and Esc reach the grid.
        activate(Windows::gridEditor());
        clickCell(1, 1);
        key(Qt::Key_Escape);
        QCOMPARE(shown(1, 1), QString());
    }

    void nameWithBracketSpaceAndAccentsOpensAndEdits()
    {
        // The fixture quotes the names itself; the grid must quote the bracket, the space and the
        // accents to read and write them.
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE \"Tä]b le\" (\"Größe]\" varchar(10) PRIMARY KEY, \"Wert ö\" varchar(10));\n"
                                                                "INSERT INTO \"Tä]b le\" VALUES ('a', 'eins')"));
        openTable(db, QStringLiteral("Tä]b le"));
        QCOMPARE(shown(0, 1), QStringLiteral("eins"));
        typeInto(0, 1, QStringLiteral("zwölf"));
        key(Qt::Key_Down);
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(QLatin1Char('\n'))));
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT \"Wert ö\" FROM \"Tä]b le\"")), QStringLiteral("zwölf"));
        // The new-row line, in the key's column (a NULL key is refused on
        // SQL Server): a second key value.
        key(Qt::Key_Left);
        // "b" goes into the key column of the new-row line; Return closes the editor and Up leaves
        // the row, which inserts it.
        type(QStringLiteral("b"));
        key(Qt::Key_Return);
        key(Qt::Key_Up);
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(QLatin1Char('\n'))));
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM \"Tä]b le\"")), QStringLiteral("2"));
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM \"Tä]b le\" WHERE \"Größe]\" = 'b'")),
                 QStringLiteral("1"));
        // The new row is found again by its key.
        QCOMPARE(shown(1, 0), QStringLiteral("b"));
        // The row just inserted is edited and found again through its key "b".
        typeInto(1, 1, QStringLiteral("zwei"));
        key(Qt::Key_Up);
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(QLatin1Char('\n'))));
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT \"Wert ö\" FROM \"Tä]b le\" WHERE \"Größe]\" = 'b'")),
                 QStringLiteral("zwei"));
    }

    // A name with a dot is the column's whole name: in the caption, in a
    // write, in a paste, held whole or in windows.
    void aColumnNameWithADotIsItsWholeName_data()
    {
        QTest::addColumn<bool>("windows");
        QTest::newRow("whole") << false;
        QTest::newRow("windows") << true;
    }
    void aColumnNameWithADotIsItsWholeName()
    {
        QFETCH(bool, windows);
        // A budget of 5 rows for 10 rows makes the grid hold the table in windows.
        if (windows)
            qputenv("TABLOOM_ROW_BUDGET", "5");
        // The variable is unset when the slot ends, failures included, so later slots run with the
        // whole table held.
        const auto restore = qScopeGuard([] { qunsetenv("TABLOOM_ROW_BUDGET"); });
        const QString db = Fixture::newDatabase();
        FIXTURE_EXEC(db, QStringLiteral("CREATE TABLE c (id INTEGER PRIMARY KEY, \"name.common\" varchar(20))"));
        // Ten rows: id i and the name 'n' joined with i, so row 0 shows "n1".
        Fixture::fillRows(db, QStringLiteral("c"), 10,
                          QStringLiteral("i, ") + Fixture::joinedText({QStringLiteral("'n'"), QStringLiteral("i")}));
        openTable(db, QStringLiteral("c"));
        // QTRY waits for the first rows to arrive.
        QTRY_COMPARE(shown(0, 1), QStringLiteral("n1"));
        QCOMPARE(model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("name.common"));
        typeInto(0, 1, QStringLiteral("typed"));
        key(Qt::Key_Down);
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(QLatin1Char('\n'))));
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT \"name.common\" FROM c WHERE id = 1")), QStringLiteral("typed"));
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        clickCell(1, 1);
        // Ctrl+V pastes into row 1, id 2, and Up leaves the row, which writes the paste.
        key(Qt::Key_V, Qt::ControlModifier);
        key(Qt::Key_Up);
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(QLatin1Char('\n'))));
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT \"name.common\" FROM c WHERE id = 2")), QStringLiteral("pasted"));
    }

    void bigTableShowsFirstRowsAtOnceAndTheRestInSlices()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE big (id INTEGER PRIMARY KEY, label varchar(20))"));
        Fixture::fillRows(db, QStringLiteral("big"), 50000,
                          QStringLiteral("i, ") + Fixture::joinedText({QStringLiteral("'row '"), QStringLiteral("i")}));
        // With false the checks below expect openTable to return while rows are still being read:
        // some rows shown, fewer than 50000, loading still on.
        GridEditor& editor = openTable(db, QStringLiteral("big"), false);
        QVERIFY(model()->tableRowCount() > 0);
        QVERIFY(model()->tableRowCount() < 50000);
        QVERIFY(model()->isLoading());
        QCOMPARE(shown(0, 1), QStringLiteral("row 1"));
        QVERIFY(ctl<DataGrid>(editor, "DataGrid1")->statusText()->text().startsWith(QStringLiteral("Reading rows")));
        // Reading all 50000 rows may take up to two minutes before the count is checked.
        QTRY_VERIFY_WITH_TIMEOUT(!model()->isLoading(), 120000);
        activate(editor);
        QCOMPARE(ctl<DataGrid>(editor, "DataGrid1")->rowCount(), qint64(50000));
        QVERIFY(ctl<DataGrid>(editor, "DataGrid1")->statusText()->text().contains(QStringLiteral("rows")));

        // Rows past 32,767 are rows like the others.
        ctl<DataGrid>(editor, "DataGrid1")->setCurrentRow(40000);
        QCOMPARE(ctl<DataGrid>(editor, "DataGrid1")->columnText(1), QStringLiteral("row 40001"));
        ctl<DataGrid>(editor, "DataGrid1")->setRow(40000);
        // Up leaves the row, which writes the edit to id 40001.
        typeInto(40000, 1, QStringLiteral("far down"));
        key(Qt::Key_Up);
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT label FROM big WHERE id=40001")), QStringLiteral("far down"));

        // A table put away while its rows are being sorted stops the sort
        // before its rows go.
        model()->setSort(SortSpec{1, SortDirection::Descending});
        QVERIFY(model()->isOrdering());
        // Detaching the source while the sort runs leaves no model; the slot passing shows the
        // sort stopped before the rows were dropped.
        ctl<DataGrid>(editor, "DataGrid1")->setDataSource(nullptr);
        QVERIFY(!model());
    }

    void readOnlyWhenNoRowCanBeFoundAgain()
    {
        // A TEXT and a REAL column with no key; unlike the varchar and REAL table of
        // keylessTablesAreWrittenOrSayWhyNot, this one is expected read-only.
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE notes (body TEXT, score REAL);\n"
                                                                "INSERT INTO notes VALUES ('hello', 1.5)"));
        openTable(db, QStringLiteral("notes"));
        QCOMPARE(messages().size(), 1);
        QVERIFY(messages().first().contains(QStringLiteral("read-only")));
        QVERIFY(!(model()->flags(model()->index(0, 0)) & Qt::ItemIsEditable));
        // A read-only grid has no new-row line: newRowLine is -1 and rowCount counts the one table
        // row.
        QCOMPARE(model()->newRowLine(), -1);
        QCOMPARE(model()->rowCount(), 1);
    }

    // Tables without a key are written by every value; one whose rows
    // cannot be found that way says why in the strip, held whole or in
    // windows.
    void keylessTablesAreWrittenOrSayWhyNot_data()
    {
        QTest::addColumn<QString>("columns");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<bool>("editable");
        const QString real = QStringLiteral("body varchar(20), score REAL");
        // Columns that take the names SQLite itself uses for a row's id.
        const QString named = QStringLiteral("rowid varchar(20), _rowid_ INTEGER, oid INTEGER");
        QTest::newRow("a REAL column, whole") << real << false << true;
        QTest::newRow("a REAL column, windows") << real << true << true;
        QTest::newRow("named rowid, _rowid_, oid, whole") << named << false << true;
        QTest::newRow("named rowid, _rowid_, oid, windows") << named << true << true;
        // With only a REAL column, the table is expected read-only.
        QTest::newRow("only REAL, whole") << QStringLiteral("score REAL") << false << false;
        QTest::newRow("only REAL, windows") << QStringLiteral("score REAL") << true << false;
    }
    void keylessTablesAreWrittenOrSayWhyNot()
    {
        QFETCH(QString, columns);
        QFETCH(bool, windows);
        QFETCH(bool, editable);
        // A budget of 5 for 10 rows holds the table in windows.
        if (windows)
            qputenv("TABLOOM_ROW_BUDGET", "5");
        const auto restore = qScopeGuard([] { qunsetenv("TABLOOM_ROW_BUDGET"); });
        const QString db = Fixture::newDatabase();
        FIXTURE_EXEC(db, QStringLiteral("CREATE TABLE k (%1)").arg(columns));
        // The first word of the column list is the first column's name; realOnly when it is score.
        const QString first = columns.section(QLatin1Char(' '), 0, 0);
        const bool realOnly = first == QLatin1String("score");
        // Values per case: only REAL gets i + 0.5; with REAL, 'r' joined with i and i + 0.5; the
        // named case 'r' joined with i, then i and i; row 0 shows "1.5" or "r1".
        Fixture::fillRows(db, QStringLiteral("k"), 10,
                          realOnly ? QStringLiteral("i + 0.5")
                                   : (columns.contains(QLatin1String("REAL"))
                                          ? Fixture::joinedText({QStringLiteral("'r'"), QStringLiteral("i")}) + QStringLiteral(", i + 0.5")
                                          : Fixture::joinedText({QStringLiteral("'r'"), QStringLiteral("i")}) + QStringLiteral(", i, i")));
        GridEditor& editor = openTable(db, QStringLiteral("k"));
        QTRY_COMPARE(shown(0, 0), realOnly ? QStringLiteral("1.5") : QStringLiteral("r1"));
        const QString strip = ctl<DataGrid>(editor, "DataGrid1")->statusText()->text();
        // The strip must say why a table is read-only, and say nothing of it when the table can be
        // edited.
        QCOMPARE(model()->isReadOnly(), !editable);
        if (!editable) {
            QVERIFY2(strip.contains(QStringLiteral("read-only: rows without a key are found by every value, and a REAL "
                                                   "value cannot be matched exactly")),
                     qPrintable(strip));
            return;
        }
        QVERIFY2(!strip.contains(QStringLiteral("read-only")), qPrintable(strip));
        typeInto(0, 0, QStringLiteral("changed"));
        // Leaving the row writes the first column, and only one row may end up changed.
        key(Qt::Key_Down);
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(QLatin1Char('\n'))));
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM k WHERE %1 = 'changed'").arg(first)),
                 QStringLiteral("1"));
    }

    void aKeyOfIncomparableColumnsKeepsABigTableEditable()
    {
        // Only the key can find a row again here, so it is read before the
        // grid says whether the table can be edited, rows still to come or not.
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE m (id REAL PRIMARY KEY, body TEXT)"));
        Fixture::fillRows(db, QStringLiteral("m"), 5000,
                          QStringLiteral("i, ") + Fixture::joinedText({QStringLiteral("'b'"), QStringLiteral("i")}));
        openTable(db, QStringLiteral("m"));
        QVERIFY(messages().isEmpty());
        QVERIFY(!model()->isReadOnly());
        // All 5000 rows are expected in by the time openTable returns.
        QCOMPARE(model()->tableRowCount(), 5000);
        // Row 2 holds id 3; the count of 1 shows no other row was changed.
        typeInto(2, 1, QStringLiteral("changed"));
        key(Qt::Key_Up);
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT body FROM m WHERE id=3")), QStringLiteral("changed"));
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM m WHERE body='changed'")), QStringLiteral("1"));
    }

    // A caption's tooltip says the default a new row gets; the strip
    // counts one row as one.
    void captionsSayTheDefaultAndTheStripCountsOneRow()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE d (id int PRIMARY KEY, qty int DEFAULT 3, "
                                                                "note varchar(20) DEFAULT 'none', done bit NOT NULL DEFAULT 0, name varchar(20));\n"
                                                                "INSERT INTO d (id) VALUES (1)"));
        GridEditor& editor = openTable(db, QStringLiteral("d"));
        auto caption = [](int column) {
            // The tooltip is HTML; QTextDocument turns it into plain text so the checks ignore the
            // markup.
            QTextDocument tip;
            tip.setHtml(view()->horizontalHeader()->model()->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString());
            return tip.toPlainText();
        };
        // QTRY waits for the tooltips to be filled in.
        QTRY_VERIFY2(caption(1).contains(QStringLiteral("DEFAULT 3")), qPrintable(caption(1)));
        QVERIFY2(caption(2).contains(QStringLiteral("DEFAULT 'none'")), qPrintable(caption(2)));
        QVERIFY2(caption(3).contains(QStringLiteral("NOT NULL, DEFAULT 0")), qPrintable(caption(3)));
        QVERIFY2(!caption(4).contains(QStringLiteral("DEFAULT")), qPrintable(caption(4)));
        // Row 1 was inserted with only its id, so qty shows its default 3.
        QCOMPARE(shown(0, 1), QStringLiteral("3"));
        // One row is counted as "1 row", singular.
        QTRY_COMPARE(ctl<DataGrid>(editor, "DataGrid1")->statusText()->text(), QStringLiteral("1 row"));
    }

    // Columns open as wide as what the first screen shows, a reference's
    // label included, a long text held to about 40 characters; a width the
    // user drags is kept for the table while the program runs, and a double
    // click on a caption's edge fits the column again.
    void columnsOpenAsWideAsTheirFirstScreen()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE people (id int PRIMARY KEY, name varchar(40));\n"
                                                                "INSERT INTO people VALUES (2, 'Bob Marley-Jones of Kent');\n"
                                                                "CREATE TABLE places (id int PRIMARY KEY, county varchar(60), note varchar(300), "
                                                                "person int REFERENCES people (id));\n"
                                                                "INSERT INTO places VALUES (1, 'Prince Wales and the Isles', '%1', 2)")
                                                     .arg(QString(300, u'x')));
        openTable(db, QStringLiteral("places"));
        const QFontMetrics metrics(view()->font());
        auto fits = [&](int column, const QString& text) {
            return view()->columnWidth(column) >= metrics.horizontalAdvance(text);
        };
        QVERIFY2(fits(1, QStringLiteral("Prince Wales and the Isles")), qPrintable(QString::number(view()->columnWidth(1))));
        // 300 x's are held to at most 41 average characters, yet no narrower than 10.
        QVERIFY(view()->columnWidth(2) <= 41 * metrics.averageCharWidth());
        QVERIFY(view()->columnWidth(2) >= 10 * metrics.averageCharWidth());
        // The reference column fits its key, a middle dot and the label from people; QTRY waits
        // for the label to be looked up.
        QTRY_VERIFY2(fits(3, QStringLiteral("2 \u00b7 Bob Marley-Jones of Kent")), qPrintable(QString::number(view()->columnWidth(3))));
        Fixture::screenshot(view()->window(), QStringLiteral("grid-column-widths"));

        // The user drags the edge of the county's caption to the left.
        QHeaderView* captions = view()->horizontalHeader();
        // One pixel inside the right edge of a caption, at half its height: where a drag or double
        // click resizes that column.
        auto edge = [captions](int column) {
            return QPoint(captions->sectionViewportPosition(column) + captions->sectionSize(column) - 1,
                          captions->height() / 2);
        };
        const QPoint from = edge(1);
        const QPoint to = from - QPoint(metrics.horizontalAdvance(QStringLiteral("and the Isles")), 0);
        QTest::mousePress(captions->viewport(), Qt::LeftButton, {}, from);
        // The move is sent with the left button held, so the header takes it as a drag of the
        // edge.
        QMouseEvent move(QEvent::MouseMove, to, captions->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(captions->viewport(), &move);
        QTest::mouseRelease(captions->viewport(), Qt::LeftButton, {}, to);
        const int dragged = view()->columnWidth(1);
        // Dragged left by the width of "and the Isles", the county column no longer fits its text.
        QVERIFY(!fits(1, QStringLiteral("Prince Wales and the Isles")));

        // Opening another table and then places again keeps the dragged width for places.
        openTable(db, QStringLiteral("people"));
        openTable(db, QStringLiteral("places"));
        QCOMPARE(view()->columnWidth(1), dragged);
        QTRY_VERIFY(fits(3, QStringLiteral("2 \u00b7 Bob Marley-Jones of Kent")));
        // A double click on the edge fits the column to its text again, still narrower than the
        // viewport.
        QTest::mouseDClick(captions->viewport(), Qt::LeftButton, {}, edge(1));
        QVERIFY(fits(1, QStringLiteral("Prince Wales and the Isles")));
        QVERIFY(view()->columnWidth(1) < view()->viewport()->width());
    }

    // A screen reader hears what each cell's picture shows: a reference's
    // key with its label, a flag as a check box that is checked or not.
    void cellsTellScreenReadersWhatTheyShow()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE people (id int PRIMARY KEY, name varchar(20));\n"
                                                                "INSERT INTO people VALUES (2, 'Bob');\n"
                                                                "CREATE TABLE tasks (id int PRIMARY KEY, done bit, person int REFERENCES people (id));\n"
                                                                "INSERT INTO tasks VALUES (1, 1, 2);\n"
                                                                "INSERT INTO tasks VALUES (2, 0, NULL)"));
        openTable(db, QStringLiteral("tasks"));
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(view());
        QVERIFY(grid && grid->tableInterface());
        // A missing cell stops the run with qFatal rather than being dereferenced.
        auto cell = [grid](int row, int column) {
            QAccessibleInterface* found = grid->tableInterface()->cellAt(row, column);
            if (!found)
                qFatal("no cell %d, %d", row, column);
            return found;
        };
        // The reference cell is named by its key and label; a NULL reference by "NULL".
        QTRY_COMPARE(cell(0, 2)->text(QAccessible::Name), QStringLiteral("2 \u00b7 Bob"));
        QCOMPARE(cell(1, 2)->text(QAccessible::Name), QStringLiteral("NULL"));
        // The bit column is a check box: checked for 1, not checked for 0; the reference column is
        // not one.
        QVERIFY(cell(0, 1)->state().checkable);
        QVERIFY(cell(0, 1)->state().checked);
        QVERIFY(cell(1, 1)->state().checkable);
        QVERIFY(!cell(1, 1)->state().checked);
        QVERIFY(!cell(0, 2)->state().checkable);
        // Space on the flag still toggles it as an edit of the row.
        clickCell(1, 1);
        // Space toggles the flag as an edit of the row, and Down writes 1.
        key(Qt::Key_Space);
        QVERIFY(cell(1, 1)->state().checked);
        key(Qt::Key_Down);
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT done FROM tasks WHERE id = 2")), QStringLiteral("1"));
    }

    void generatedColumnIsReadOnlyAndShowsItsNewValue()
    {
        SKIP_ON_SERVER("SQLite's generated column; the server run has its own computed column");
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE sums (id INTEGER PRIMARY KEY, a INT, b INT, "
                                                                "total INT GENERATED ALWAYS AS (a + b));\n"
                                                                "INSERT INTO sums (id, a, b) VALUES (1, 2, 3)"));
        openTable(db, QStringLiteral("sums"));
        // The generated column is not editable, and its caption's tooltip says it computes.
        QVERIFY(!(model()->flags(model()->index(0, 3)) & Qt::ItemIsEditable));
        QVERIFY(model()->headerData(3, Qt::Horizontal, Qt::ToolTipRole).toString().contains(QStringLiteral("computes")));
        // a becomes 10, so total shows 10 + 3 = 13 after the row is written.
        typeInto(0, 1, QStringLiteral("10"));
        key(Qt::Key_Return);
        key(Qt::Key_Down);
        const int line = model()->newRowLine();
        // id, a and b get 2, 3 and 4, so the new row's total shows 3 + 4 = 7.
        for (int column : {0, 1, 2})
            typeInto(line, column, QString::number(column + 2));
        key(Qt::Key_Return);
        key(Qt::Key_Down);
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(QLatin1Char('\n'))));
        QCOMPARE(shown(0, 3), QStringLiteral("13"));
        QCOMPARE(shown(1, 3), QStringLiteral("7"));
    }

    void typingIntoAGeneratedColumnBeforeItIsKnownIsRefusedAndKept()
    {
        // The catalogue is read once all rows are in; until then the column
        // is offered like the others, and what was typed must not vanish.
        SKIP_ON_SERVER("fills its table with SQLite's recursive query");
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE sums (id INTEGER PRIMARY KEY, a INT, b INT, "
                                                                "total INT GENERATED ALWAYS AS (a + b))"));
        Fixture::exec(db, QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<1000) "
                                         "INSERT INTO sums (id, a, b) SELECT x, x, 1 FROM c"));
        // The model is built directly on a Recordset so the checks run while the 1000 rows are
        // still being read.
        auto recordset = std::make_unique<Recordset>();
        recordset->openTable(QStringLiteral("sums"), OpenConnection(Fixture::fieldsFor(db), true));
        TableModel grid(std::move(recordset));
        QVERIFY(grid.isLoading());
        // While loading, a value for total is taken like any other.
        QVERIFY(grid.setData(grid.index(0, 3), QStringLiteral("99")));
        QVERIFY(grid.setData(grid.index(0, 1), QStringLiteral("50")));
        // Writing the row is refused, naming column total, yet the typed 99 stays and the column
        // is then no longer editable.
        const QString refusal = grid.writePendingRow();
        QVERIFY2(refusal.contains(QStringLiteral("column total")), qPrintable(refusal));
        QCOMPARE(grid.value(0, 3).text(), QStringLiteral("99"));
        QVERIFY(!grid.isColumnEditable(3));
        grid.revertPendingRow();

        // An editor opened before the catalogue answered hands its text in
        // afterwards: kept and refused alike, in a new row too. Setting a
        // row to NULL passes the column by.
        QVERIFY(!grid.setData(grid.index(1, 3), QVariant(), TableModel::SetNullRole));
        const int line = grid.newRowLine();
        // A new row with id 2000 and a value for total is refused the same way.
        QVERIFY(grid.setData(grid.index(line, 0), QStringLiteral("2000")));
        QVERIFY(grid.setData(grid.index(line, 3), QStringLiteral("7")));
        QVERIFY(grid.writePendingRow().contains(QStringLiteral("column total")));
        // 1000 rows and SUM(a) 1 + 2 + … + 1000 = 500500: neither a = 50 nor the new row was
        // written.
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) || '/' || SUM(a) FROM sums")),
                 QStringLiteral("1000/500500"));
    }

    void copyPasteAndDeleteWithTheKeyboard()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, a varchar(10), b varchar(10));\n"
                                                                "INSERT INTO t VALUES (1, 'a1', 'b1');\nINSERT INTO t VALUES (2, 'a2', NULL);\n"
                                                                "INSERT INTO t VALUES (3, 'a3', 'b3')"));
        openTable(db, QStringLiteral("t"));
        clickCell(0, 1);
        // Shift-click makes a two-by-two block: rows 0 and 1, columns a and b.
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          view()->visualRect(model()->index(1, 2)).center());
        key(Qt::Key_C, Qt::ControlModifier);
        // Tabs between cells, a line break between rows, none after the last; the NULL b of row 2
        // copies as nothing after its tab.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("a1\tb1\na2\t"));

        // Two lines pasted onto the new-row line become two rows.
        QApplication::clipboard()->setText(QStringLiteral("4\tx4\ty4\n5\tx5\ty5\n"));
        // The pasted lines start in column 0, so their cells fill id, a and b in order.
        clickCell(model()->newRowLine(), 0);
        key(Qt::Key_V, Qt::ControlModifier);
        key(Qt::Key_Up);
        QCOMPARE(Fixture::joinedRows(db, QStringLiteral("SELECT a, b FROM t WHERE id > 3 ORDER BY id")),
                 QStringLiteral("x4y4,x5y5"));

        // Delete asks first; No keeps the rows, Yes deletes each one.
        view()->selectRow(0);
        // Rows 0 and 1 are selected together.
        view()->selectionModel()->select(model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        Fixture::messages().answers = {MsgAnswer::No};
        key(Qt::Key_Delete);
        // No keeps all five rows.
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM t")), QStringLiteral("5"));
        Fixture::messages().answers = {MsgAnswer::Yes};
        key(Qt::Key_Delete);
        // Yes deletes the two selected rows, ids 1 and 2, after the question counting them.
        QCOMPARE(messages().last(), QStringLiteral("Delete the 2 selected rows from the table?"));
        QCOMPARE(Fixture::joinedRows(db, QStringLiteral("SELECT id FROM t ORDER BY id")), QStringLiteral("3,4,5"));
        QCOMPARE(model()->tableRowCount(), 3);
        QCOMPARE(shown(0, 1), QStringLiteral("a3"));

        // A new row being typed, selected with the rest: No keeps it too.
        typeInto(model()->newRowLine(), 0, QStringLiteral("6"));
        key(Qt::Key_Return);
        QVERIFY(model()->pendingRowIsNew());
        // Ctrl+A selects every line, the pending new row among them; answering No keeps it pending
        // with its typed 6.
        key(Qt::Key_A, Qt::ControlModifier);
        Fixture::messages().answers = {MsgAnswer::No};
        key(Qt::Key_Delete);
        QVERIFY(model()->pendingRowIsNew());
        QCOMPARE(shown(model()->pendingRow(), 0), QStringLiteral("6"));
        clickCell(0, 1); // leaving it writes it
        QCOMPARE(Fixture::joinedRows(db, QStringLiteral("SELECT id FROM t ORDER BY id")), QStringLiteral("3,4,5,6"));
    }

    void aFixtureStatementTheDatabaseRefusesFailsOnlyItsTest()
    {
        const QString db = Fixture::newDatabase();
        const QString twice = QStringLiteral("CREATE TABLE once (a int);\nCREATE TABLE once (a int)");
        // tryExec returns the database's refusal, which names the table once.
        QVERIFY(Fixture::tryExec(db, twice).contains(QStringLiteral("once")));
        // The test ends there, failed, and the program goes on to the next.
        QEXPECT_FAIL("", "the second CREATE TABLE is refused", Abort);
        FIXTURE_EXEC(db, twice);
        QFAIL("the test went on after its fixture was refused");
    }

    void clipboardTextSplitsIntoRowsAndCells()
    {
        // CRLF line ends split rows like LF, and a final line end adds no empty row.
        QCOMPARE(ParseTabSeparated(QStringLiteral("a\tb\r\nc\td\r\n")),
                 (QList<QStringList>{{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c"), QStringLiteral("d")}}));
        // A lone line end is one row with one empty cell; empty text is no rows.
        QCOMPARE(ParseTabSeparated(QStringLiteral("\n")), (QList<QStringList>{{QString()}}));
        QCOMPARE(ParseTabSeparated(QString()).size(), 0);
        // An empty cell writes nothing after its tab, and no line break follows the last row.
        QCOMPARE(TabSeparatedText({{QStringLiteral("a"), QString()}, {QStringLiteral("b"), QStringLiteral("c")}}),
                 QStringLiteral("a\t\nb\tc"));
    }
};

TABLOOM_TEST_MAIN(GridTest)
#include "tst_grid.moc"
