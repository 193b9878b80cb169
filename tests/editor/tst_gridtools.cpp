// Sorting, filtering, finding, reading again and undoing written changes in
// the grid, driven by keyboard and mouse; every step checks the server's rows.

#include "FilterRow.h"
#include "FindBar.h"
#include "GridDriver.h"
#include "GridSerialisers.h"
#include "../reliability/ExportDriver.h"
#include "RowWriter.h"

#include <QAccessible>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>

using namespace GridDriver;

namespace {

// Found by its object name under the grid editor window at each call; nothing here holds on to the
// grid between calls.
DataGrid* grid()
{
    return ctl<DataGrid>(Windows::gridEditor(), "DataGrid1");
}

// Clicks the middle of a column's caption, as a user sorts. sectionViewportPosition takes the
// logical index, so after a moveSection the click still lands on that column wherever it now sits.
// A section at 120 that is 80 wide is clicked at x 160, a quarter of the way down the header. The
// wait afterwards lets the new order land before anything reads the rows; without it, columnShown
// could return the lines in the old order.
void clickCaption(int column)
{
    QHeaderView* header = view()->horizontalHeader();
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 4));
    QTRY_VERIFY(!model()->isOrdering());
}

// The texts as drawn, top line to bottom, for the model's visible rows only, so rows a filter
// hides are left out; an empty age reads back as "NULL".
QStringList columnShown(int column)
{
    QStringList texts;
    for (int r = 0; r < model()->visibleRowCount(); ++r)
        texts << shown(r, column);
    return texts;
}

// Types into one column's filter box as a user would, replacing what was there; an empty text
// clears that column's filter. The first wait holds until the model has taken this text for this
// column and finished ordering, and the size test keeps the index inside filterTexts. The second
// wait catches an ordering that starts only after the first condition held, so callers read the
// narrowed rows.
void typeFilter(int column, const QString& text)
{
    QLineEdit* box = grid()->filterRow()->box(column);
    QVERIFY(box);
    box->setFocus();
    box->clear();
    type(text);
    QTRY_VERIFY(!model()->isOrdering() && model()->filterTexts().size() > size_t(column)
                && model()->filterTexts()[size_t(column)] == text);
    QTRY_VERIFY(!model()->isOrdering());
}

// What a screen reader finds under a window: each accessible name with its
// widget, walking the accessible children all the way down.
void collectAccessible(QAccessibleInterface* face, QMultiHash<QString, QObject*>& found)
{
    // A null interface, whether from the window or from a child, ends that branch quietly.
    if (!face)
        return;
    // A multi-hash, since several widgets can share one name, empty names above all; callers look
    // for their widget among all the values under a name.
    found.insert(face->text(QAccessible::Name), face->object());
    for (int i = 0; i < face->childCount(); ++i)
        collectAccessible(face->child(i), found);
}

// Where a filter box is not over its column's cells: a box's left edge and
// width against the cells'.
QString misalignedBoxes()
{
    // Positions are compared in global coordinates because the boxes and the cells sit in
    // different widgets. Row 0's cell stands for its column, so the table needs at least one row.
    // A box is out when its left edge is more than 2 pixels off or its width more than 4: a box at
    // 103 over cells at 100 is reported. Only the first column that is out is described, so a
    // QCOMPARE against an empty string prints where it is and by how much.
    QTableView* v = view();
    for (int column = 0; column < model()->columnCount(); ++column) {
        const QRect cell = v->visualRect(model()->index(0, column));
        const QLineEdit* box = grid()->filterRow()->box(column);
        const int boxLeft = box->mapToGlobal(QPoint()).x();
        const int cellLeft = v->viewport()->mapToGlobal(cell.topLeft()).x();
        if (std::abs(boxLeft - cellLeft) > 2 || std::abs(box->width() - cell.width()) > 4)
            return QStringLiteral("column %1: box at %2 wide %3, cells at %4 wide %5")
                .arg(column).arg(boxLeft).arg(box->width()).arg(cellLeft).arg(cell.width());
    }
    return QString();
}

// Four rows picked so that each sort differs from the key order. Ages 9, 30 and 100 sort one way
// as numbers and another as texts. carl has a NULL age and birth, the names mix upper case, lower
// case and an accented letter, and bob and Åsa were born on the same day an hour apart.
const QString kPeople = QStringLiteral(
    "CREATE TABLE people (id INTEGER PRIMARY KEY, name varchar(20), age int, born datetime);\n"
    "INSERT INTO people VALUES (1, 'bob', 30, '2001-05-01 10:00:00');\n"
    "INSERT INTO people VALUES (2, 'Ann', 9, '1999-12-31 23:59:59');\n"
    "INSERT INTO people VALUES (3, 'carl', NULL, NULL);\n"
    "INSERT INTO people VALUES (4, 'Åsa', 100, '2001-05-01 09:00:00')");

// Selects whole lines, first to last, as a Shift+click on the row captions
// does (a test's click does not reach the modifiers the header reads).
void selectLines(int first, int last)
{
    view()->selectRow(first);
    for (int line = first + 1; line <= last; ++line)
        view()->selectionModel()->select(model()->index(line, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QString strip()
{
    // The status strip's text, such as "4 rows" or, under a filter, "3 of 4 rows".
    return grid()->statusText()->text();
}

// The first field of each row of a TXT export, captions left out.
QStringList exportedFirstColumn(const QString& path)
{
    QFile file(path);
    // A missing file gives one "(no file)" entry, so a comparison fails showing that rather than
    // an empty list.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no file)")};
    QStringList firsts;
    // Lines end in CR LF; empty ones are dropped and mid(1) skips the captions. A line "2\tAnn\t9"
    // yields "2".
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString& line : lines.mid(1))
        firsts << line.section(QLatin1Char('\t'), 0, 0);
    return firsts;
}

// Five rows whose names run from a to e in key order, so key order and name order agree.
const QString kFive = QStringLiteral(
    "CREATE TABLE t (id INTEGER PRIMARY KEY, name varchar(10));\n"
    "INSERT INTO t VALUES (1, 'ann');\nINSERT INTO t VALUES (2, 'bob');\nINSERT INTO t VALUES (3, 'cat');\n"
    "INSERT INTO t VALUES (4, 'dan');\nINSERT INTO t VALUES (5, 'eve')");

// A fresh database holding kPeople, open in the grid editor.
GridEditor& openPeople(QString& db)
{
    // The database name goes back through db so the test can query the server behind the grid.
    db = Fixture::newDatabase();
    Fixture::exec(db, kPeople);
    return openTable(db, QStringLiteral("people"));
}

} // namespace

// Each private slot is one test; QTest calls init before each one and feeds each _data slot's
// rows, one at a time, to the test of the same name.
class GridToolsTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Each test starts from a reset fixture; the default locale is set again here because one
        // test changes it.
        Fixture::reset();
        // Texts sort as under a bare session's C locale, whatever this machine's.
        QLocale::setDefault(QLocale::c());
    }

    // Sorting follows values, the current row follows its record, and a third click drops the
    // sort. bob, current before the sort, stays current wherever his line goes. By birth: carl's
    // NULL comes first, then Ann in 1999, then Åsa at 09:00 and bob at 10:00 on the same day,
    // which gives ids 3, 2, 4, 1.
    void captionClicksSortAsValuesAndKeepTheCurrentRow()
    {
        QString db;
        openPeople(db);
        clickCell(0, 1); // bob
        clickCaption(2); // age ascending: NULL first, then as numbers
        QCOMPARE(columnShown(2), QStringList({"NULL", "9", "30", "100"}));
        QCOMPARE(shown(view()->currentIndex().row(), 1), QStringLiteral("bob"));
        QVERIFY(view()->horizontalHeader()->isSortIndicatorShown());
        clickCaption(2); // descending
        QCOMPARE(columnShown(2), QStringList({"100", "30", "9", "NULL"}));
        clickCaption(2); // the server's order again
        QCOMPARE(columnShown(0), QStringList({"1", "2", "3", "4"}));
        QVERIFY(!view()->horizontalHeader()->isSortIndicatorShown());
        clickCaption(3); // date-times by time
        QCOMPARE(columnShown(0), QStringList({"3", "2", "4", "1"}));
        clickCaption(1); // text without regard to case, Å beside A in the C locale
        QCOMPARE(columnShown(1), QStringList({"Ann", "Åsa", "bob", "carl"}));
        QCOMPARE(shown(view()->currentIndex().row(), 1), QStringLiteral("bob"));
        QCOMPARE(view()->currentIndex().column(), 1);
    }

    void editsOnASortedViewReachTheRowMeantAndMoveOnlyWhenLeft()
    {
        const QString db = Fixture::newDatabase();
        // Rows that look alike but for the key.
        Fixture::exec(db, QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v varchar(10), n int);\n"
                                         "INSERT INTO t VALUES (1, 'same', 3);\nINSERT INTO t VALUES (2, 'same', 1);\n"
                                         "INSERT INTO t VALUES (3, 'same', 2)"));
        openTable(db, QStringLiteral("t"));
        clickCaption(2);
        // Values of n are 3, 1 and 2, so sorting by n shows ids 2, 3, 1. After Return the edit of
        // id 2 to 9 is only pending; it reaches the server once the row is left.
        QCOMPARE(columnShown(0), QStringList({"2", "3", "1"}));
        typeInto(0, 2, QStringLiteral("9")); // id 2 goes to the end once written
        key(Qt::Key_Return);
        QVERIFY(model()->hasPendingRow());
        clickCaption(1); // a new sort while editing
        // the row stays where it is
        QCOMPARE(shown(0, 0), QStringLiteral("2"));
        clickCaption(1); // descending on v
        clickCaption(1); // server order, row still pending on screen
        // Sorting does not write the pending row: the server still has n = 1 for id 2.
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT n FROM t WHERE id=2")), QStringLiteral("1"));
        QCOMPARE(columnShown(0), QStringList({"1", "2", "3"}));
        clickCaption(2); // by n again: the edited row keeps its line
        QCOMPARE(columnShown(0), QStringList({"3", "2", "1"}));
        key(Qt::Key_Down);
        QCOMPARE(Fixture::joinedRows(db, QStringLiteral("SELECT n FROM t ORDER BY id")),
                 QStringLiteral("3,9,2"));
        QTRY_COMPARE(columnShown(0), QStringList({"3", "1", "2"}));
        QCOMPARE(shown(view()->currentIndex().row(), 0), QStringLiteral("1")); // where the user went

        // Deleting on the sorted view deletes that row only.
        view()->selectRow(1);
        // Queues a Yes for the question the delete asks.
        Fixture::messages().answers = {MsgAnswer::Yes};
        key(Qt::Key_Delete);
        QCOMPARE(Fixture::joinedRows(db, QStringLiteral("SELECT id FROM t ORDER BY id")), QStringLiteral("2,3"));
        QCOMPARE(columnShown(0), QStringList({"3", "2"}));

        // A new order that lands while the question is open: the row asked
        // about goes, not the one now on its line.
        view()->selectRow(0); // id 3
        Fixture::messages().whileOpen = [](const MessageRequest&) {
            model()->setSort(SortSpec{0, SortDirection::Ascending});
            QTRY_VERIFY(!model()->isOrdering());
        };
        key(Qt::Key_Delete);
        // Cleared so that later questions in this test are not reordered.
        Fixture::messages().whileOpen = nullptr;
        QCOMPARE(Fixture::joinedRows(db, QStringLiteral("SELECT id FROM t ORDER BY id")), QStringLiteral("2"));
        QCOMPARE(columnShown(0), QStringList({"2"}));
    }

    void filterRowNarrowsWithOperatorsAndHidesWithEsc()
    {
        QString db;
        GridEditor& editor = openPeople(db);
        // Ctrl+Shift+L shows the filter row, and each box carries "Filter" and its column's
        // caption as its accessible name. Traced on kPeople: "<>30" keeps ages 9 and 100 and drops
        // carl's NULL, while "NULL" keeps carl alone. With "not null" on age and a birth before
        // 09:30 on 2001-05-01, Ann and Åsa stay, while bob, born at 10:00, goes.
        key(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        FilterRow* filters = grid()->filterRow();
        QVERIFY(filters->isFilterShown());
        QCOMPARE(filters->box(1)->accessibleName(), QStringLiteral("Filter name"));
        QCOMPARE(filters->box(2)->accessibleName(), QStringLiteral("Filter age"));
        typeFilter(1, QStringLiteral("B")); // contains, without regard to case
        QCOMPARE(columnShown(1), QStringList({"bob"}));
        QCOMPARE(grid()->statusText()->text(), QStringLiteral("1 of 4 rows"));
        typeFilter(1, QString());
        typeFilter(2, QStringLiteral(">=30")); // as numbers, not as texts ("9" > "30")
        QCOMPARE(columnShown(0), QStringList({"1", "4"}));
        typeFilter(2, QStringLiteral("<>30"));
        QCOMPARE(columnShown(0), QStringList({"2", "4"}));
        typeFilter(2, QStringLiteral("NULL"));
        QCOMPARE(columnShown(0), QStringList({"3"}));
        typeFilter(2, QStringLiteral("not null"));
        typeFilter(3, QStringLiteral("<2001-05-01 09:30")); // AND, date-times by time
        QCOMPARE(columnShown(0), QStringList({"2", "4"}));

        // An edit in the filtered view reaches its row; leaving it lets it go.
        typeInto(0, 1, QStringLiteral("Anna"));
        typeFilter(1, QStringLiteral("x")); // the row being edited does not vanish
        QCOMPARE(columnShown(1), QStringList({"Anna"}));
        // Another cell on the same line does not leave the row, so it stays pending until the Back
        // button.
        clickCell(0, 2);
        QTest::mouseClick(ctl<QPushButton>(editor, "PushButton1"), Qt::LeftButton); // < Back writes
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT name FROM people WHERE id=2")), QStringLiteral("Anna"));
        // A table opened again starts with its filter row hidden.
        openTable(db, QStringLiteral("people"));
        QVERIFY(!grid()->filterRow()->isFilterShown());
        key(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        // On id, the key, "=3" keeps carl alone; an emptied box brings all four rows back once its
        // pause ends.
        typeFilter(0, QStringLiteral("=3"));
        QCOMPARE(model()->visibleRowCount(), 1);
        grid()->filterRow()->box(0)->clear();
        QTRY_COMPARE(model()->visibleRowCount(), 4);
        key(Qt::Key_Escape); // in the empty box: the row goes
        QVERIFY(!grid()->filterRow()->isFilterShown());
        QCOMPARE(grid()->statusText()->text(), QStringLiteral("4 rows"));
    }

    // Esc in a box, or the shortcut, lifts the filter at once: one in force
    // with its text still in a box, or one a box was just emptied of whose
    // pause has not ended yet.
    void hidingTheFilterRowShowsEveryRowAtOnce_data()
    {
        QTest::addColumn<bool>("emptied");
        QTest::addColumn<bool>("shortcut");
        QTest::newRow("Esc, text in the box") << false << false;
        QTest::newRow("Esc, box just emptied") << true << false;
        QTest::newRow("Ctrl+Shift+L, text in the box") << false << true;
        QTest::newRow("Ctrl+Shift+L, box just emptied") << true << true;
    }
    void hidingTheFilterRowShowsEveryRowAtOnce()
    {
        // "b" keeps bob alone. When emptied, the box is blank but the model can still be filtered,
        // since its pause has not run out. Either way, hiding must clear the filter at once, hand
        // focus to the grid and drop the typed text, so the box is empty when shown again.
        QFETCH(bool, emptied);
        QFETCH(bool, shortcut);
        QString db;
        openPeople(db);
        key(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        typeFilter(1, QStringLiteral("b"));
        QCOMPARE(model()->visibleRowCount(), 1);
        if (emptied) {
            grid()->filterRow()->box(1)->selectAll();
            key(Qt::Key_Backspace);
        }
        if (shortcut)
            key(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        else
            key(Qt::Key_Escape);
        QVERIFY(!grid()->filterRow()->isFilterShown());
        QVERIFY(!model()->isFiltered()); // not waiting for a pause to end
        QCOMPARE(focused(), view());
        QTRY_COMPARE(model()->visibleRowCount(), 4);
        QCOMPARE(grid()->statusText()->text(), QStringLiteral("4 rows"));
        key(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(grid()->filterRow()->box(1)->text().isEmpty());
    }

    void tabRunsAlongTheFilterBoxesInTheOrderOfTheColumns()
    {
        QString db;
        GridEditor& editor = openPeople(db);
        clickCell(1, 0);
        key(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        FilterRow* filters = grid()->filterRow();
        QCOMPARE(focused(), filters->box(0));
        view()->horizontalHeader()->moveSection(3, 0); // born, id, name, age
        // Tab runs id, name and age and then goes into the grid, while born's box, now first on
        // screen, comes right after the control before the table. So the boxes follow the order
        // the columns show: born, id, name, age.
        key(Qt::Key_Tab);
        QCOMPARE(focused(), filters->box(1));
        QCOMPARE(view()->currentIndex(), model()->index(1, 0)); // the grid's cell stays
        key(Qt::Key_Tab);
        QCOMPARE(focused(), filters->box(2));
        key(Qt::Key_Tab); // from the last box on into the grid
        QCOMPARE(focused(), view());
        QCOMPARE(view()->currentIndex(), model()->index(1, 0));

        // The row comes where the table comes in the window's tab order.
        QTest::mouseClick(filters->box(3), Qt::LeftButton);
        // From born's box, Shift+Tab leaves the row for chkNewColumn, the control before the
        // table; Tab comes back to born's box, and id's box follows it.
        key(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(focused(), ctl<QPushButton>(editor, "chkNewColumn"));
        key(Qt::Key_Tab);
        QCOMPARE(focused(), filters->box(3));
        key(Qt::Key_Tab);
        QCOMPARE(focused(), filters->box(0));
        key(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(focused(), filters->box(3));
    }

    void screenReadersFindTheFilterBoxesAndTheyFollowTheirColumns()
    {
        QString db;
        GridEditor& editor = openPeople(db);
        key(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        QMultiHash<QString, QObject*> found;
        // Every column's box must be found in the window's accessible tree under "Filter " and its
        // caption.
        collectAccessible(QAccessible::queryAccessibleInterface(&editor), found);
        for (int column = 0; column < model()->columnCount(); ++column) {
            const QString name = QStringLiteral("Filter ") + model()->headerData(column, Qt::Horizontal).toString();
            QVERIFY2(found.values(name).contains(grid()->filterRow()->box(column)), qPrintable(name));
        }
        QCOMPARE(misalignedBoxes(), QString());
        // Widening name to the whole viewport pushes the other columns out of sight; later, with
        // id moved last, clickCell scrolls sideways, and the boxes must follow at each step.
        view()->horizontalHeader()->resizeSection(1, view()->viewport()->width()); // as a drag of the caption's edge does
        QCOMPARE(misalignedBoxes(), QString());
        view()->horizontalHeader()->moveSection(0, 3); // id last, as a drag of its caption does
        QCOMPARE(misalignedBoxes(), QString());
        clickCell(0, 0); // scrolls sideways to id
        QVERIFY(view()->horizontalScrollBar()->value() > 0);
        QCOMPARE(misalignedBoxes(), QString());

        // Wider row numbers push the columns right, narrower ones back.
        Fixture::fillRows(db, QStringLiteral("people"), 1000, QStringLiteral("i + 4, 'x', i, NULL"));
        const int fewRows = view()->verticalHeader()->width();
        key(Qt::Key_F5);
        QTRY_VERIFY(!model()->isOrdering());
        const int manyRows = view()->verticalHeader()->width();
        QVERIFY(manyRows > fewRows);
        QCOMPARE(misalignedBoxes(), QString());
        // "=1" on id leaves one line, whose short number narrows the header again.
        typeFilter(0, QStringLiteral("=1"));
        QVERIFY(view()->verticalHeader()->width() < manyRows);
        QCOMPARE(misalignedBoxes(), QString());
    }

    void aNewRowBeingTypedKeepsItsLineWhenAFilterLands()
    {
        QString db;
        openPeople(db);
        key(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        typeInto(model()->newRowLine(), 0, QStringLiteral("5"));
        typeFilter(1, QStringLiteral("b")); // bob alone
        QCOMPARE(model()->visibleRowCount(), 1);
        QCOMPARE(model()->pendingRow(), 1); // the blank line follows it
        QCOMPARE(shown(1, 0), QStringLiteral("5"));
        typeInto(1, 1, QStringLiteral("eve"));
        clickCell(0, 1); // leaving the new row writes it
        QCOMPARE(Fixture::joinedRows(db, QStringLiteral("SELECT name FROM people WHERE id=5")), QStringLiteral("eve"));
    }

    void typingInACellWhenAFilterLandsStaysOnItsRow()
    {
        QString db;
        openPeople(db);
        key(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        {
            const auto hold = model()->holdOrder(); // the filter lands when this ends
            // The hold delays the filter, so Return in name's box and the typing in bob's cell
            // both happen before it lands.
            grid()->filterRow()->box(1)->setFocus();
            type(QStringLiteral("Ann"));
            key(Qt::Key_Return);
            clickCell(0, 1); // bob, whom the filter will hide
            type(QStringLiteral("zed"));
            QVERIFY(qobject_cast<QLineEdit*>(focused())); // the cell editor, still open
        }
        // Once the filter has landed, "Ann" would hide bob, but the row being typed in stays;
        // lineOf finds it by its id, 1, and finds Ann by hers, 2.
        QTRY_VERIFY(!model()->isOrdering() && model()->isFiltered());
        QCOMPARE(shown(lineOf(QStringLiteral("1")), 1), QStringLiteral("zed"));
        clickCell(lineOf(QStringLiteral("2")), 1); // leaving the row writes it
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT name FROM people WHERE id=1")), QStringLiteral("zed"));
    }

    void findWalksTheCellsBothWaysAndSaysWhenNothingMatches()
    {
        QString db;
        openPeople(db);
        clickCell(0, 0);
        // Ctrl+F opens the find box with focus. The search walks on from the current cell, 0,0,
        // without regard to case: "A" matches Ann, then carl and Åsa, while bob has no a. F3 goes
        // on and wraps to Ann, and Shift+F3 goes back and wraps to Åsa.
        key(Qt::Key_F, Qt::ControlModifier);
        auto* box = ctl<QLineEdit>(*grid(), "Find");
        QCOMPARE(focused(), box);
        QCOMPARE(box->accessibleName(), QStringLiteral("Find"));
        type(QStringLiteral("A"));
        key(Qt::Key_Return);
        QTRY_COMPARE(view()->currentIndex(), model()->index(1, 1)); // Ann
        key(Qt::Key_F3);
        QTRY_COMPARE(view()->currentIndex(), model()->index(2, 1)); // carl
        key(Qt::Key_F3);
        QTRY_COMPARE(view()->currentIndex(), model()->index(3, 1)); // Åsa: "a"
        key(Qt::Key_F3); // wraps to the top
        QTRY_COMPARE(view()->currentIndex(), model()->index(1, 1));
        key(Qt::Key_F3, Qt::ShiftModifier); // back, wrapping at the top
        QTRY_COMPARE(view()->currentIndex(), model()->index(3, 1));
        box->selectAll();
        type(QStringLiteral("zzz"));
        // With no match the label says so and the current cell stays on Åsa; Esc hides the bar and
        // gives focus back to the grid.
        key(Qt::Key_Return);
        QTRY_COMPARE(grid()->findBar()->findChild<QLabel*>(QStringLiteral("findResult"))->text(), QStringLiteral("Not found"));
        QCOMPARE(view()->currentIndex(), model()->index(3, 1));
        key(Qt::Key_Escape);
        QVERIFY(grid()->findBar()->isHidden());
        QCOMPARE(focused(), view());
    }

    void refreshReadsTheServerAndKeepsTheRowByItsKey()
    {
        QString db;
        openPeople(db);
        clickCaption(1);
        clickCell(3, 2); // carl
        QCOMPARE(shown(3, 1), QStringLiteral("carl"));
        Fixture::exec(db, QStringLiteral("INSERT INTO people VALUES (5, 'Aaron', 1, NULL)"));
        Fixture::exec(db, QStringLiteral("UPDATE people SET age = 44 WHERE id = 3"));
        key(Qt::Key_F5);
        QTRY_VERIFY(!model()->isOrdering());
        QCOMPARE(columnShown(1).first(), QStringLiteral("Aaron")); // still sorted
        QCOMPARE(shown(view()->currentIndex().row(), 1), QStringLiteral("carl"));
        QCOMPARE(shown(view()->currentIndex().row(), 2), QStringLiteral("44"));
        QCOMPARE(view()->currentIndex().column(), 2);

        // A pending row is written first.
        typeInto(0, 2, QStringLiteral("2"));
        key(Qt::Key_Return);
        key(Qt::Key_F5);
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT age FROM people WHERE id=5")), QStringLiteral("2"));
        QVERIFY(!model()->hasPendingRow());
    }

    void aFailedRefreshSaysWhyAndTheNextOneReadsAgain()
    {
        QString db;
        openPeople(db);
        // Uses sp_rename on the server and ALTER TABLE ... RENAME otherwise, as
        // Fixture::onServer() says.
        auto rename = [&](const char* from, const char* to) {
            Fixture::exec(db, (Fixture::onServer() ? QStringLiteral("EXEC sp_rename '%1', '%2', 'OBJECT'")
                                                   : QStringLiteral("ALTER TABLE %1 RENAME TO %2"))
                                  .arg(QLatin1String(from), QLatin1String(to)));
        };
        // Renaming the table from under the grid makes F5 fail: one message says why, and the grid
        // is left without a model. Once the table is named back, the next F5 reads again without a
        // further message and finds the four rows.
        rename("people", "away");
        key(Qt::Key_F5);
        QCOMPARE(messages().size(), 1);
        QVERIFY(!grid()->model());
        rename("away", "people");
        key(Qt::Key_F5);
        QCOMPARE(messages().size(), 1);
        QVERIFY(grid()->model());
        QCOMPARE(model()->tableRowCount(), 4);
    }

    void undoAndRedoOfWrittenEditsInsertsAndDeletes()
    {
        // Three written changes, an edit, an insert and a delete, are undone newest first and then
        // redone. The rows are read from the server after each key, so each undo and redo must
        // have reached it at once. The delete's undo brings back id 2 under that same id.
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE items (id %1, name varchar(20));\n"
                                                                "INSERT INTO items (name) VALUES ('one');\nINSERT INTO items (name) VALUES ('two');\n"
                                                                "INSERT INTO items (name) VALUES ('three')").arg(Fixture::identityKeyColumn()));
        GridEditor& editor = openTable(db, QStringLiteral("items"));
        auto names = [&] { return Fixture::joinedRows(db, QStringLiteral("SELECT id, name FROM items ORDER BY id")); };
        typeInto(0, 1, QStringLiteral("uno"));
        key(Qt::Key_Down);
        QCOMPARE(names(), QStringLiteral("1uno,2two,3three"));
        QTest::mouseClick(ctl<QPushButton>(editor, "cmdAddNewRow"), Qt::LeftButton);
        QCoreApplication::processEvents();
        typeInto(3, 1, QStringLiteral("four"));
        key(Qt::Key_Up);
        QCOMPARE(names(), QStringLiteral("1uno,2two,3three,4four"));
        view()->selectRow(1);
        Fixture::messages().answers = {MsgAnswer::Yes};
        key(Qt::Key_Delete);
        QCOMPARE(names(), QStringLiteral("1uno,3three,4four"));

        key(Qt::Key_Z, Qt::ControlModifier); // the delete: back with its identity
        QCOMPARE(names(), QStringLiteral("1uno,2two,3three,4four"));
        QCOMPARE(shown(1, 1), QStringLiteral("two"));
        key(Qt::Key_Z, Qt::ControlModifier); // the insert
        QCOMPARE(names(), QStringLiteral("1uno,2two,3three"));
        key(Qt::Key_Z, Qt::ControlModifier); // the edit
        QCOMPARE(names(), QStringLiteral("1one,2two,3three"));
        QCOMPARE(shown(0, 1), QStringLiteral("one"));
        // Ctrl+Y and Ctrl+Shift+Z both redo, taking back the last two undos in turn: first the
        // edit, then the insert.
        key(Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(names(), QStringLiteral("1uno,2two,3three"));
        key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(names(), QStringLiteral("1uno,2two,3three,4four"));
        QVERIFY(messages().size() == 1); // only the delete's question

        // Someone else changed the row since: the undo is refused, nothing moves.
        Fixture::exec(db, QStringLiteral("UPDATE items SET name = 'vier' WHERE id = 4"));
        // The undo would take the insert back, but row 4 no longer holds what was written, so the
        // message is kRowNotFoundMessage and the server is left as it is.
        key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(messages().last(), kRowNotFoundMessage);
        QCOMPARE(names(), QStringLiteral("1uno,2two,3three,4vier"));

        // Esc still takes back a row not yet written; Ctrl+Z does the same.
        typeInto(2, 1, QStringLiteral("drei"));
        key(Qt::Key_Return);
        // Ctrl+Z here drops the pending typing without touching the server, and the line shows
        // "three" again.
        key(Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(!model()->hasPendingRow());
        QCOMPARE(shown(2, 1), QStringLiteral("three"));

        // A deleted row whose identity was taken meanwhile comes back as a
        // new row, and new rows typed after that are still written.
        view()->selectRow(1);
        Fixture::messages().answers = {MsgAnswer::Yes};
        key(Qt::Key_Delete);
        // Id 2 is taken from outside while its row is deleted; on the server, IDENTITY_INSERT lets
        // the insert give the identity column a value.
        Fixture::exec(db, Fixture::onServer() ? QStringLiteral("SET IDENTITY_INSERT items ON;\n"
                                                               "INSERT INTO items (id, name) VALUES (2, 'taken');\n"
                                                               "SET IDENTITY_INSERT items OFF")
                                              : QStringLiteral("INSERT INTO items (id, name) VALUES (2, 'taken')"));
        // The undo then inserts "two" under a new identity, 5, and says so in its message.
        key(Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(messages().last().startsWith(QStringLiteral("The deleted row is back, but as a new row")));
        QCOMPARE(names(), QStringLiteral("1uno,2taken,3three,4vier,5two"));
        // A new row typed after that is numbered 6 and brings no further message.
        const int shownBefore = int(messages().size());
        QTest::mouseClick(ctl<QPushButton>(editor, "cmdAddNewRow"), Qt::LeftButton);
        QCoreApplication::processEvents();
        typeInto(model()->newRowLine(), 1, QStringLiteral("six"));
        key(Qt::Key_Up);
        QCOMPARE(int(messages().size()), shownBefore);
        QCOMPARE(names(), QStringLiteral("1uno,2taken,3three,4vier,5two,6six"));
    }

    void undoneRowsMoveToTheirPlaceAndInAndOutOfTheFilter()
    {
        QString db;
        openPeople(db);
        auto ids = [&] { return columnShown(0); };
        // Sorted by name, the ids run 2, 4, 1, 3. Renaming Ann to dan moves her to the end once
        // the row is left, while the cursor stays with Åsa. Undo writes Ann again, the row goes
        // back to the top, and the cursor goes with it.
        clickCaption(1); // Ann, Åsa, bob, carl
        typeInto(0, 1, QStringLiteral("dan"));
        key(Qt::Key_Down); // written; the row moves once left, the user stays on Åsa
        QTRY_COMPARE(ids(), QStringList({"4", "1", "3", "2"}));
        QCOMPARE(shown(view()->currentIndex().row(), 1), QStringLiteral("Åsa"));
        key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT name FROM people WHERE id=2")), QStringLiteral("Ann"));
        QCOMPARE(ids(), QStringList({"2", "4", "1", "3"}));
        QCOMPARE(shown(view()->currentIndex().row(), 1), QStringLiteral("Ann"));

        key(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        typeFilter(1, QStringLiteral("<c"));
        QCOMPARE(ids(), QStringList({"2", "4", "1"}));
        clickCell(2, 0);
        key(Qt::Key_Y, Qt::ControlModifier); // "dan" again: the filter hides it
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT name FROM people WHERE id=2")), QStringLiteral("dan"));
        QCOMPARE(ids(), QStringList({"4", "1"}));
        QCOMPARE(shown(view()->currentIndex().row(), 1), QStringLiteral("bob"));
        key(Qt::Key_Z, Qt::ControlModifier); // and shows it again in its place
        QCOMPARE(ids(), QStringList({"2", "4", "1"}));
        QCOMPARE(Fixture::joinedRows(db, QStringLiteral("SELECT name FROM people ORDER BY id")),
                 QStringLiteral("bob,Ann,carl,Åsa"));
    }

    void theStripCountsEveryAddDeleteUndoAndRedo()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name varchar(10));\n"
                                                                "INSERT INTO t VALUES (1, 'ann');\nINSERT INTO t VALUES (2, 'bob');\n"
                                                                "INSERT INTO t VALUES (3, 'cat')"));
        GridEditor& editor = openTable(db, QStringLiteral("t"));
        auto addRow = [&](const QString& id, const QString& name) {
            QTest::mouseClick(ctl<QPushButton>(editor, "cmdAddNewRow"), Qt::LeftButton);
            QCoreApplication::processEvents();
            const int line = model()->newRowLine();
            typeInto(line, 0, id);
            typeInto(line, 1, name);
            clickCell(0, 1); // leaving the row writes it
        };
        addRow(QStringLiteral("4"), QStringLiteral("dan"));
        // Traced: four rows; "a" keeps ann, cat and dan, 3 of 4; eve is written but hidden, 3 of
        // 5; undo removes her, 3 of 4; fay matches, 4 of 5; undo and redo then swing between 3 of
        // 4 and 4 of 5, and the server ends with five rows.
        QCOMPARE(strip(), QStringLiteral("4 rows"));
        key(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        typeFilter(1, QStringLiteral("a")); // ann, cat, dan
        QCOMPARE(strip(), QStringLiteral("3 of 4 rows"));
        addRow(QStringLiteral("5"), QStringLiteral("eve")); // hidden by the filter
        QTRY_COMPARE(strip(), QStringLiteral("3 of 5 rows"));
        view()->setFocus();
        key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(strip(), QStringLiteral("3 of 4 rows"));
        addRow(QStringLiteral("6"), QStringLiteral("fay"));
        QTRY_COMPARE(strip(), QStringLiteral("4 of 5 rows"));
        key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(strip(), QStringLiteral("3 of 4 rows"));
        key(Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(strip(), QStringLiteral("4 of 5 rows"));
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM t")), QStringLiteral("5"));
    }

    void aDeleteOfSeveralRowsIsOneUndoStep()
    {
        const QString db = Fixture::databaseWith(kFive);
        openTable(db, QStringLiteral("t"));
        auto ids = [&] { return Fixture::joinedRows(db, QStringLiteral("SELECT id FROM t ORDER BY id")); };
        selectLines(0, 2);
        Fixture::messages().answers = {MsgAnswer::Yes};
        key(Qt::Key_Delete);
        QCOMPARE(ids(), QStringLiteral("4,5"));
        key(Qt::Key_Z, Qt::ControlModifier); // all three come back, in their places
        QCOMPARE(ids(), QStringLiteral("1,2,3,4,5"));
        QCOMPARE(columnShown(1), QStringList({"ann", "bob", "cat", "dan", "eve"}));
        QCOMPARE(strip(), QStringLiteral("5 rows"));
        key(Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(ids(), QStringLiteral("4,5"));
        key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(ids(), QStringLiteral("1,2,3,4,5"));

        // Under a sort and a filter alike.
        clickCaption(1);
        clickCaption(1); // descending
        key(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        typeFilter(1, QStringLiteral("<d"));
        QCOMPARE(columnShown(1), QStringList({"cat", "bob", "ann"}));
        // Focus leaves the filter box, so Delete and Ctrl+Z reach the grid rather than the box's
        // text.
        view()->setFocus();
        selectLines(0, 1);
        Fixture::messages().answers = {MsgAnswer::Yes};
        key(Qt::Key_Delete);
        QCOMPARE(ids(), QStringLiteral("1,4,5"));
        QCOMPARE(strip(), QStringLiteral("1 of 3 rows"));
        key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(ids(), QStringLiteral("1,2,3,4,5"));
        QCOMPARE(columnShown(1), QStringList({"cat", "bob", "ann"}));
        QCOMPARE(strip(), QStringLiteral("3 of 5 rows"));
        key(Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(ids(), QStringLiteral("1,4,5"));
        QCOMPARE(strip(), QStringLiteral("1 of 3 rows"));
    }

    void aRefusedRowTakesItsPlaceInTheOrderOnceLeftOrExported_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("exporting"); // else Esc
        QTest::addColumn<QStringList>("order");
        const QString check = QStringLiteral(
            "CREATE TABLE s (name varchar(10) PRIMARY KEY, qty int CHECK (qty < 100));\n"
            "INSERT INTO s VALUES ('c', 1);\nINSERT INTO s VALUES ('a', 1);\nINSERT INTO s VALUES ('e', 1);\n"
            "INSERT INTO s VALUES ('b', 1);\nINSERT INTO s VALUES ('d', 1)");
        const QString twins = QStringLiteral("CREATE TABLE s (name varchar(10), qty int);\n"
                                             "INSERT INTO s VALUES ('Tea', 1);\nINSERT INTO s VALUES ('Cake', 2);\n"
                                             "INSERT INTO s VALUES ('Tea', 1)");
        const QStringList letters = {"a", "b", "c", "d", "e"};
        const QStringList menu = {"Cake", "Tea", "Tea"};
        QTest::newRow("check, Esc") << check << 2 << "500" << false << letters;
        QTest::newRow("check, export") << check << 2 << "500" << true << letters;
        QTest::newRow("duplicate, Esc") << twins << 0 << "5" << false << menu;
        QTest::newRow("duplicate, export") << twins << 0 << "5" << true << menu;
    }

    void aRefusedRowTakesItsPlaceInTheOrderOnceLeftOrExported()
    {
        QFETCH(QString, table);
        QFETCH(int, line);
        QFETCH(QString, typed);
        QFETCH(bool, exporting);
        QFETCH(QStringList, order);
        const QString db = Fixture::databaseWith(table);
        openTable(db, QStringLiteral("s"));
        typeInto(line, 1, typed);
        // Down tries to write; the refusal shows one message and keeps the row pending. Either Esc
        // or an export answered Yes then drops the typing, and the row sorts into its place both
        // in the file and on screen.
        key(Qt::Key_Down);
        QCOMPARE(messages().size(), 1); // refused, the typing kept
        QVERIFY(model()->hasPendingRow());
        clickCaption(0); // the refused row keeps its line meanwhile
        QVERIFY(columnShown(0) != order);
        if (exporting) {
            // The folder and the file are removed when dir leaves this block, after the file has
            // been read.
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("out.txt"));
            Fixture::messages().answers = {MsgAnswer::Yes}; // the typing is dropped
            ExportDriver::exportAs(QStringLiteral("TXT"), path);
            QCOMPARE(exportedFirstColumn(path), order);
        } else {
            // Esc goes to the grid, not to whatever held focus after the sort.
            view()->setFocus();
            key(Qt::Key_Escape);
        }
        QVERIFY(!model()->hasPendingRow());
        QTRY_COMPARE(columnShown(0), order);
    }

    void accentedTextsSortBesideTheirPlainLettersInTheCLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("sorted");
        QTest::addColumn<QStringList>("beforeB");
        // The C locale: ICU's root order. Swedish keeps its own: Ä after z.
        QTest::newRow("C") << "C" << QStringList{"Äpfel", "apple", "Apple", "banana", "Eclair", "éclair", "zebra", "Zebra"}
                           << QStringList{"Äpfel", "apple", "Apple"};
        QTest::newRow("sv_SE") << "sv_SE"
                               << QStringList{"apple", "Apple", "banana", "Eclair", "éclair", "zebra", "Zebra", "Äpfel"}
                               << QStringList{"apple", "Apple"};
    }

    void accentedTextsSortBesideTheirPlainLettersInTheCLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, sorted);
        QFETCH(QStringList, beforeB);
        // The locale is set before the table opens, and init puts C back for the next test. "<b"
        // filters by the same order the sort uses, so under Swedish, Äpfel, which sorts after z,
        // is not before b.
        QLocale::setDefault(QLocale(locale));
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE w (id INTEGER PRIMARY KEY, word nvarchar(10));\n"
                                                                "INSERT INTO w VALUES (1, 'apple');\nINSERT INTO w VALUES (2, 'Äpfel');\n"
                                                                "INSERT INTO w VALUES (3, 'zebra');\nINSERT INTO w VALUES (4, 'éclair');\n"
                                                                "INSERT INTO w VALUES (5, 'Apple');\nINSERT INTO w VALUES (6, 'banana');\n"
                                                                "INSERT INTO w VALUES (7, 'Eclair');\nINSERT INTO w VALUES (8, 'Zebra')"));
        openTable(db, QStringLiteral("w"));
        clickCaption(1);
        QCOMPARE(columnShown(1), sorted);
        key(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        typeFilter(1, QStringLiteral("<b"));
        QCOMPARE(columnShown(1), beforeB);
    }

    void exportsWriteTheRowsShownInTheirOrder()
    {
        QString db;
        openPeople(db);
        // Sorted by name and filtered to ages that are not NULL, the grid shows Ann (id 2), Åsa
        // (4) and bob (1), leaving carl out. The file's first line holds the captions, and each
        // row after it starts with its id and a tab.
        clickCaption(1);
        key(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        typeFilter(2, QStringLiteral("NOT NULL"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.txt"));
        SaveGridAsText(*grid(), path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4); // captions and three rows
        QVERIFY(lines[1].startsWith(QStringLiteral("2\t")));
        QVERIFY(lines[2].startsWith(QStringLiteral("4\t")));
        QVERIFY(lines[3].startsWith(QStringLiteral("1\t")));
    }
};

TABLOOM_TEST_MAIN(GridToolsTest)
#include "tst_gridtools.moc"
