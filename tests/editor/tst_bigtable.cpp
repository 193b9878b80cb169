// A table past the memory budget, held as windows read from the server: the
// budget is lowered so that a table of a thousand rows takes that way. Each
// walk over the grid reads every window, so a row shown twice or skipped at
// a window's edge shows up as a wrong count or order.

#include "GridDriver.h"
#include "FilterRow.h"
#include "Connection.h"
#include "ConnectionString.h"
#include "Recordset.h"
#include "RowWindows.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <sys/resource.h>

using namespace GridDriver;
using namespace Qt::StringLiterals;

namespace {

constexpr int kRows = 1000;

DataGrid* grid()
{
    return ctl<DataGrid>(Windows::gridEditor(), "DataGrid1");
}

QString strip()
{
    return grid()->statusText()->text();
}

// Every row of the view, one column, read through the model as an export
// reads it (windows after windows, whatever is cached).
QStringList walk(int column)
{
    QStringList values;
    for (qint64 r = 0; r < model()->shownRowCount(); ++r) {
        const CellValue v = model()->shownValue(r, column);
        values << (v.isNull() ? QStringLiteral("NULL") : v.text());
    }
    return values;
}

// kRows rows: id, a grade with ties and NULLs (every 7th), a name.
QString bigTable(int rows = kRows)
{
    const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE big (id int PRIMARY KEY, grade int, name varchar(40))"));
    Fixture::fillRows(db, QStringLiteral("big"), rows,
                      QStringLiteral("i, CASE WHEN i % 7 = 0 THEN NULL ELSE i % 5 END, ") +
                          Fixture::joinedText({QStringLiteral("'name '"), QStringLiteral("i")}));
    return db;
}

// 600 rows without a key whose columns take every name SQLite gives its
// row number: read into a file, as a table without a key is on SQL Server.
QString tableWithNoRowOrder()
{
    const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE notes (n int, what varchar(20), rowid int, oid int, _rowid_ int)"));
    Fixture::fillRows(db, QStringLiteral("notes"), 600,
                      QStringLiteral("i, ") + Fixture::joinedText({QStringLiteral("'note '"), QStringLiteral("i")}) +
                          QStringLiteral(", 0, 0, 0"));
    return db;
}

// The statements of a server whose catalogue keeps a figure of 3,000 rows
// for every table, however many it holds.
template <class Kind>
class StaleCatalogue : public Kind {
public:
    SqlDialect::CatalogueQuery approximateRowCountQuery(const TableName&) const override
    {
        return {QStringLiteral("SELECT 3000"), {}};
    }
};

std::shared_ptr<const SqlDialect> staleCatalogue()
{
    if (Fixture::onServer())
        return std::make_shared<StaleCatalogue<SqlServerDialect>>();
    return std::make_shared<StaleCatalogue<SqliteDialect>>();
}

void sortBy(int column, SortDirection direction)
{
    model()->setSort(SortSpec{column, direction});
    QTRY_VERIFY(!model()->isOrdering());
    QTRY_VERIFY(model()->isRowCountExact());
}

void filterBy(int column, const QString& text)
{
    std::vector<QString> typed(size_t(model()->columnCount()));
    typed[size_t(column)] = text;
    model()->setFilter(typed);
    QTRY_VERIFY(!model()->isOrdering());
    QTRY_VERIFY(model()->isRowCountExact());
}

// Clicks the number of the row whose first column shows id, as a person
// would; with Shift, the selection reaches it.
void clickRowNumber(const QString& id, Qt::KeyboardModifiers modifiers = {})
{
    QTRY_VERIFY2(lineOf(id) >= 0, qPrintable(id));
    const int line = lineOf(id);
    view()->scrollTo(model()->index(line, 0));
    QCoreApplication::processEvents(); // the numbers laid out where the rows are
    QHeaderView* numbers = view()->verticalHeader();
    const QPoint at(numbers->width() / 2, numbers->sectionViewportPosition(line) + numbers->sectionSize(line) / 2);
    QTest::mouseClick(numbers->viewport(), Qt::LeftButton, modifiers, at);
}

// The first column of the selected rows, in order.
QString selectedIds()
{
    QList<int> lines;
    for (const QModelIndex& index : view()->selectionModel()->selectedRows())
        lines << index.row();
    std::sort(lines.begin(), lines.end());
    QStringList ids;
    for (int line : lines)
        ids << shown(line, 0);
    return ids.join(QLatin1Char(','));
}

} // namespace

// The first column of the current cell's row, and the number its line shows.
QString currentId()
{
    return shown(view()->currentIndex().row(), 0);
}

QString currentNumber()
{
    return model()->headerData(view()->currentIndex().row(), Qt::Vertical).toString();
}

class BigTableTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("TABLOOM_ROW_BUDGET", "100"); }
    void init() { Fixture::reset(); }

    void opensInWindowsAndReachesEveryRow()
    {
        const QString db = bigTable();
        openTable(db, QStringLiteral("big"));
        QCOMPARE(model()->holding(), GridModel::Holding::Windows);
        QTRY_COMPARE(model()->visibleRowCount(), kRows);
        QTRY_VERIFY(strip().contains(QStringLiteral("read from the server as you scroll")));
        QCOMPARE(shown(0, 2), QStringLiteral("name 1"));
        clickCell(0, 0);
        key(Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(view()->currentIndex().row(), model()->newRowLine());
        QTRY_COMPARE(shown(kRows - 1, 0), QStringLiteral("1000"));
        QTRY_COMPARE(shown(500, 0), QStringLiteral("501"));
        QStringList ids;
        for (int i = 1; i <= kRows; ++i)
            ids << QString::number(i);
        QCOMPARE(walk(0), ids);
    }

    // Next > shows the table's first rows before its key and size are read.
    // Nothing done to them reaches the table: they take no typing, Delete or
    // Ctrl+0, and the table's own first screen takes their place on the line
    // and column the user moved to. A table that cannot be read leaves none.
    void theFirstRowsShowAtOnceAndTakeNoChange_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<GridModel::Holding>("holding");
        QTest::newRow("held whole") << 50 << GridModel::Holding::Whole;
        QTest::newRow("held as windows") << kRows << GridModel::Holding::Windows;
    }
    void theFirstRowsShowAtOnceAndTakeNoChange()
    {
        QFETCH(int, rows);
        QFETCH(GridModel::Holding, holding);
        const QString db = bigTable(rows);
        QStringList firstRows;
        bool editable = true;
        // Runs while the editor opens the table, once the first rows show.
        std::function<void()> whileOpening = [&] {
            QAbstractItemModel* showing = view()->model();
            if (!showing || grid()->model()) {
                QTimer::singleShot(0, grid(), whileOpening);
                return;
            }
            for (int line = 0; line < 3; ++line)
                firstRows << showing->index(line, 0).data().toString();
            editable = showing->flags(showing->index(0, 2)) & Qt::ItemIsEditable;
            Fixture::screenshot(&Windows::gridEditor(), u"first rows "_s + QLatin1String(QTest::currentDataTag()));
            view()->setCurrentIndex(showing->index(0, 2));
            for (const auto& [k, modifiers] : {std::pair{Qt::Key_Down, Qt::NoModifier}, {Qt::Key_X, Qt::NoModifier},
                                               {Qt::Key_Delete, Qt::NoModifier}, {Qt::Key_0, Qt::ControlModifier}})
                QTest::keyClick(view(), k, modifiers);
        };
        QTimer::singleShot(0, grid(), whileOpening);
        openTable(db, QStringLiteral("big"));
        QCOMPARE(firstRows, (QStringList{u"1"_s, u"2"_s, u"3"_s}));
        QVERIFY(!editable);
        QCOMPARE(model()->holding(), holding);
        QCOMPARE(view()->currentIndex().row(), 1);
        QCOMPARE(view()->currentIndex().column(), 2);
        QTRY_COMPARE(shown(1, 2), u"name 2"_s);
        Fixture::screenshot(&Windows::gridEditor(), u"first rows replaced "_s + QLatin1String(QTest::currentDataTag()));
        QCOMPARE(Fixture::scalar(db, u"SELECT COUNT(*) FROM big WHERE name IS NOT NULL"_s), QString::number(rows));
        QVERIFY(messages().isEmpty());

        Fixture::exec(db, u"DROP TABLE big"_s);
        openTable(db, QStringLiteral("big"));
        QVERIFY(!view()->model() || view()->model()->rowCount() == 0);
        QVERIFY(!messages().isEmpty());
    }

    // F2 on a row whose window is still on its way: the editor takes the
    // value when it arrives, unless the user has typed in it meanwhile, and
    // what was typed is what the row is written with.
    void anEditorOpenedBeforeItsRowIsReadKeepsWhatIsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("nothing typed") << QString();
        QTest::newRow("typed at once") << u"typed"_s;
    }
    void anEditorOpenedBeforeItsRowIsReadKeepsWhatIsTyped()
    {
        QFETCH(QString, typed);
        const QString db = bigTable();
        openTable(db, QStringLiteral("big"));
        QTRY_COMPARE(model()->visibleRowCount(), kRows);
        constexpr int kLine = 900;
        const QModelIndex cell = model()->index(kLine, 2);
        QVERIFY(!cell.data(GridModel::IsNullRole).isValid()); // its window not read yet
        view()->setCurrentIndex(cell);
        QTest::keyClick(view(), Qt::Key_F2); // no event runs in between: the window is still on its way
        auto* editor = qobject_cast<QLineEdit*>(view()->indexWidget(cell));
        QVERIFY(editor);
        QTest::keyClicks(editor, typed);
        QTRY_VERIFY(cell.data(GridModel::IsNullRole).isValid());
        QCoreApplication::processEvents();
        QCOMPARE(editor->text(), typed.isEmpty() ? u"name 901"_s : typed);
        QTest::keyClick(editor, Qt::Key_Down);
        QTRY_COMPARE(Fixture::scalar(db, u"SELECT name FROM big WHERE id = 901"_s), typed.isEmpty() ? u"name 901"_s : typed);
    }

    void sortsAndFiltersOnTheServerInATotalOrder()
    {
        const QString db = bigTable();
        openTable(db, QStringLiteral("big"));
        struct Case {
            SortDirection direction;
            const char* order;
        };
        for (const Case& c : {Case{SortDirection::Ascending, "ASC"}, Case{SortDirection::Descending, "DESC"}}) {
            sortBy(1, c.direction);
            const QString expected = Fixture::joinedRows(
                db, QStringLiteral("SELECT id FROM big ORDER BY grade %1, id %1").arg(QLatin1String(c.order)));
            QCOMPARE(walk(0).join(QLatin1Char(',')), expected);
        }
        QCOMPARE(walk(1).first(), QStringLiteral("4")); // descending: NULL last
        filterBy(2, QStringLiteral("name 99"));
        QCOMPARE(walk(0).join(QLatin1Char(',')),
                 Fixture::joinedRows(db, QStringLiteral("SELECT id FROM big WHERE name LIKE '%name 99%' "
                                                        "ORDER BY grade DESC, id DESC")));
        QTRY_VERIFY(strip().startsWith(QStringLiteral("11 of 1,000 rows")));
        filterBy(2, QStringLiteral("50%")); // taken literally
        QCOMPARE(model()->visibleRowCount(), 0);
        filterBy(1, QStringLiteral("NULL"));
        QCOMPARE(model()->visibleRowCount(), kRows / 7);
    }

    void editsDeletesAndNewRowsReachTheServer()
    {
        const QString db = bigTable();
        openTable(db, QStringLiteral("big"));
        QTRY_COMPARE(model()->visibleRowCount(), kRows);
        typeInto(300, 2, QStringLiteral("changed"));
        key(Qt::Key_Down);
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT name FROM big WHERE id = 301")), QStringLiteral("changed"));
        QTRY_COMPARE(shown(300, 2), QStringLiteral("changed"));
        QVERIFY(model()->undo().failure.isEmpty());
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT name FROM big WHERE id = 301")), QStringLiteral("name 301"));
        // A redo over a row someone else changed meanwhile is refused.
        Fixture::exec(db, QStringLiteral("UPDATE big SET name = 'theirs' WHERE id = 301"));
        QVERIFY(!model()->redo().failure.isEmpty());
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT name FROM big WHERE id = 301")), QStringLiteral("theirs"));

        view()->selectRow(4);
        Fixture::messages().answers = {MsgAnswer::Yes};
        key(Qt::Key_Delete);
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM big WHERE id = 5")), QStringLiteral("0"));
        QTRY_COMPARE(model()->visibleRowCount(), kRows - 1);
        QTRY_COMPARE(shown(4, 0), QStringLiteral("6"));

        const int blank = model()->newRowLine();
        typeInto(blank, 0, QStringLiteral("5000"));
        key(Qt::Key_Up);
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM big")), QString::number(kRows));
        QTRY_COMPARE(model()->visibleRowCount(), kRows);
        QTRY_COMPARE(shown(kRows - 1, 0), QStringLiteral("5000"));
    }

    void rowsOthersAddOrDeleteMoveTheWindows()
    {
        // Three times the rows the view reads at once to size its columns.
        const QString db = bigTable(3 * kRows);
        openTable(db, QStringLiteral("big"));
        QTRY_COMPARE(model()->visibleRowCount(), 3 * kRows);
        Fixture::exec(db, QStringLiteral("DELETE FROM big WHERE id <= 2000"));
        // A window read short says rows went: the count follows, no F5 needed.
        view()->scrollTo(model()->index(1500, 0));
        QTRY_COMPARE(model()->visibleRowCount(), kRows);
        QTRY_COMPARE(shown(0, 0), QStringLiteral("2001"));
        QCOMPARE(walk(0).size(), kRows);
        Fixture::exec(db, QStringLiteral("DELETE FROM big WHERE id <= 2600"));
        key(Qt::Key_F5);
        QTRY_COMPARE(model()->visibleRowCount(), kRows - 600);
        QCOMPARE(walk(0).first(), QStringLiteral("2601"));
        Fixture::exec(db, QStringLiteral("DELETE FROM big"));
        key(Qt::Key_F5);
        QTRY_COMPARE(model()->visibleRowCount(), 0);
    }

    // Without a key, SQLite's rows are read in windows by their row number,
    // under whichever of its names no column takes; with none of them left
    // (and always on SQL Server) the rows are read once into a file.
    void aTableWithoutAKeyIsReadInTheOrderItIsStored_data()
    {
        QTest::addColumn<QString>("declared");
        QTest::addColumn<QString>("filled");
        QTest::newRow("no key") << QString() << QString();
        QTest::newRow("a column named rowid") << u", rowid int"_s << u", i % 3"_s;
        QTest::newRow("no row number left") << u", rowid int, oid int, _rowid_ int"_s << u", i % 3, 0, 0"_s;
    }
    void aTableWithoutAKeyIsReadInTheOrderItIsStored()
    {
        QFETCH(QString, declared);
        QFETCH(QString, filled);
        const QString db = Fixture::databaseWith(u"CREATE TABLE log (at int, what varchar(20)"_s + declared + u")"_s);
        Fixture::fillRows(db, u"log"_s, 600, u"i % 10, 'event'"_s + filled);
        openTable(db, QStringLiteral("log"));
        QCOMPARE(model()->holding(), GridModel::Holding::Windows);
        QTRY_COMPARE(model()->visibleRowCount(), 600);
        QCOMPARE(walk(0).join(QLatin1Char(',')), Fixture::joinedRows(db, QStringLiteral("SELECT at FROM log")));
        sortBy(0, SortDirection::Descending);
        QCOMPARE(walk(0).mid(0, 61).join(QLatin1Char(',')).count(QLatin1Char('9')), 60);
        // An edit finds its row by every value: one of sixty alike is refused.
        typeInto(0, 1, QStringLiteral("seen"));
        key(Qt::Key_Down);
        QVERIFY(model()->hasPendingRow());
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM log WHERE what = 'seen'")), QStringLiteral("0"));
    }

    // Rows read into a file take this user's writes in as they are made;
    // an undo, whose row has no place to be found by, reads them again.
    void aTableReadIntoAFileTakesWritesInAndFinds()
    {
        const QString db = tableWithNoRowOrder();
        const QString cache = Fixture::tempPath(u"cache"_s);
        qputenv("XDG_CACHE_HOME", cache.toLocal8Bit());
        const auto restore = qScopeGuard([] { qunsetenv("XDG_CACHE_HOME"); });
        openTable(db, u"notes"_s);
        QTRY_COMPARE(model()->visibleRowCount(), 600);
        QTRY_COMPARE(strip(), u"600 rows, read into a file on this computer"_s);
        // The file has no name to be found or left behind by, in a folder of the user's alone.
        const QDir folder(cache + u"/tabloom"_s);
        QVERIFY(folder.exists());
        QCOMPARE(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(QFileInfo(folder.path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        typeInto(300, 1, u"changed"_s);
        key(Qt::Key_Down);
        QCOMPARE(Fixture::scalar(db, u"SELECT what FROM notes WHERE n = 301"_s), u"changed"_s);
        QCOMPARE(shown(300, 1), u"changed"_s);
        view()->selectRow(4);
        Fixture::messages().answers = {MsgAnswer::Yes};
        key(Qt::Key_Delete);
        QCOMPARE(model()->visibleRowCount(), 599);
        QCOMPARE(shown(4, 0), u"6"_s);
        typeInto(model()->newRowLine(), 0, u"5000"_s);
        key(Qt::Key_Up);
        QCOMPARE(model()->visibleRowCount(), 600);
        QCOMPARE(shown(599, 0), u"5000"_s);
        // The same rows (a server may put a new row of a table without a key anywhere).
        QStringList shownIds = walk(0);
        QStringList storedIds = Fixture::joinedRows(db, u"SELECT n FROM notes"_s).split(QLatin1Char(','));
        shownIds.sort();
        storedIds.sort();
        QCOMPARE(shownIds, storedIds);

        QSignalSpy found(model(), &GridModel::found);
        for (const FindDirection direction : {FindDirection::Forward, FindDirection::Backward}) {
            model()->find(FindRequest{u"NOTE 59"_s, 400, 0, direction});
            QTRY_COMPARE(found.size(), direction == FindDirection::Forward ? 1 : 2);
        }
        // From row 400 on, "note 59x" comes first; back from it, 599 (row 597).
        QCOMPARE(found.at(0).at(0).toInt(), 590 - 2);
        QCOMPARE(found.at(1).at(0).toInt(), 59 - 2);
        // A find started over another answers for itself alone, though the
        // first ("5000", on the new row) has found its row.
        QSignalSpy notFound(model(), &GridModel::notFound);
        model()->find(FindRequest{u"5000"_s, 0, 0, FindDirection::Forward});
        model()->find(FindRequest{u"nowhere"_s, 0, 0, FindDirection::Forward});
        QTRY_COMPARE(notFound.size(), 1);
        QCOMPARE(found.size(), 2);

        QVERIFY(model()->undo().failure.isEmpty()); // the new row goes
        QTRY_COMPARE(model()->visibleRowCount(), 599);
        QTRY_COMPARE(walk(0).join(QLatin1Char(',')), Fixture::joinedRows(db, u"SELECT n FROM notes"_s));
    }

    // Rows deleted from a table read into a file leave the others in their
    // order: the rows after them, and an edit of one, find their places.
    void deletionsFromAFileKeepTheOtherRowsInPlace_data()
    {
        QTest::addColumn<QList<int>>("lines"); // deleted one after the other
        QTest::newRow("the first") << QList<int>{0};
        QTest::newRow("the last") << QList<int>{599};
        QTest::newRow("a run") << QList<int>{10, 10, 10};
        QTest::newRow("apart, the last first") << QList<int>{400, 200, 3};
        QTest::newRow("across a block's end") << QList<int>{255, 255, 254};
    }
    void deletionsFromAFileKeepTheOtherRowsInPlace()
    {
        QFETCH(QList<int>, lines);
        const QString db = tableWithNoRowOrder();
        openTable(db, u"notes"_s);
        QTRY_COMPARE(strip(), u"600 rows, read into a file on this computer"_s);
        QStringList expected = walk(0); // the order the server read them in
        for (int line : lines) {
            view()->selectRow(line);
            Fixture::messages().answers = {MsgAnswer::Yes};
            key(Qt::Key_Delete);
            expected.removeAt(line);
        }
        typeInto(300, 1, u"edited"_s);
        key(Qt::Key_Down);
        QCOMPARE(shown(300, 1), u"edited"_s);
        QCOMPARE(shown(300, 0), Fixture::scalar(db, u"SELECT n FROM notes WHERE what = 'edited'"_s));
        // In the order read, not the server's order now: a server may move
        // an updated row of a heap elsewhere (the test server puts it last).
        QCOMPARE(walk(0).join(QLatin1Char(',')), expected.join(QLatin1Char(',')));
        QStringList stored = Fixture::joinedRows(db, u"SELECT n FROM notes"_s).split(QLatin1Char(','));
        stored.sort();
        expected.sort();
        QCOMPARE(stored, expected);
    }

    // No file for the rows of a new order: the rows shown stay, and the user is told.
    void noFileForANewOrderKeepsTheRowsShown()
    {
        openTable(tableWithNoRowOrder(), u"notes"_s);
        QTRY_COMPARE(strip(), u"600 rows, read into a file on this computer"_s);
        // Folders that are files: no file can be made in them, whoever the user is.
        const QString notAFolder = Fixture::tempPath(u"not-a-folder"_s);
        QFile(notAFolder).open(QIODevice::WriteOnly);
        qputenv("XDG_CACHE_HOME", (notAFolder + u"/cache"_s).toLocal8Bit());
        qputenv("TMPDIR", notAFolder.toLocal8Bit());
        const auto restore = qScopeGuard([] {
            qunsetenv("XDG_CACHE_HOME");
            qunsetenv("TMPDIR");
        });
        model()->setSort(SortSpec{0, SortDirection::Descending});
        QTRY_COMPARE(messages().size(), 1);
        QVERIFY2(messages().first().contains(u"No file could be made"_s), qPrintable(messages().first()));
        QCOMPARE(shown(599, 0), u"600"_s);
    }

    // A disk that takes no more keeps the rows read so far, and says so.
    void aFullDiskKeepsTheRowsReadSoFar()
    {
        const QString db = Fixture::databaseWith(u"CREATE TABLE notes (n int, what varchar(200))"_s);
        Fixture::fillRows(db, u"notes"_s, 2000, u"i, "_s + Fixture::joinedText({u"'note '"_s, u"i"_s}));
        if (!Fixture::onServer())
            Fixture::exec(db, u"ALTER TABLE notes ADD COLUMN rowid int; ALTER TABLE notes ADD COLUMN oid int;"
                              u"ALTER TABLE notes ADD COLUMN _rowid_ int"_s);
        // The file the rows go to may grow to 16 KiB.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit small = before;
        small.rlim_cur = 16 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        const auto restore = qScopeGuard([&] { setrlimit(RLIMIT_FSIZE, &before); });
        openTable(db, u"notes"_s);
        QTRY_COMPARE(messages().size(), 1);
        QVERIFY2(messages().first().contains(u"the disk refused"_s), qPrintable(messages().first()));
        QVERIFY(model()->isRowCountExact());
        const int kept = model()->visibleRowCount();
        QVERIFY2(kept > 0 && kept < 2000, qPrintable(QString::number(kept)));
        QCOMPARE(shown(kept - 1, 0), QString::number(kept));
    }

    // A reading into a file stopped halfway, by a new order and by closing
    // the table, ends without waiting for the rest and leaves the
    // connection fit for the next reading.
    void aReadingIntoAFileStopsHalfway()
    {
        constexpr int kMany = 200000;
        const QString db = Fixture::databaseWith(u"CREATE TABLE notes (n int, what varchar(200))"_s);
        Fixture::fillRows(db, u"notes"_s, kMany, u"i, "_s + Fixture::joinedText({u"'a note of some length '"_s, u"i"_s}));
        if (!Fixture::onServer())
            Fixture::exec(db, u"ALTER TABLE notes ADD COLUMN rowid int; ALTER TABLE notes ADD COLUMN oid int;"
                              u"ALTER TABLE notes ADD COLUMN _rowid_ int"_s);
        for (int round = 0; round < 3; ++round) {
            openTable(db, u"notes"_s);
            QTRY_VERIFY(model()->visibleRowCount() > 0);
            model()->setSort(SortSpec{0, SortDirection::Descending});
            QTRY_VERIFY(!model()->isOrdering());
            Windows::gridEditor().close();
        }
        openTable(db, u"notes"_s);
        QTRY_COMPARE_WITH_TIMEOUT(model()->visibleRowCount(), kMany, 60000);
        QTRY_COMPARE(shown(kMany - 1, 1), u"a note of some length %1"_s.arg(kMany));
    }

    void aFailedReadIsSaidOnceAndF5ReadsAgain()
    {
        const QString db = bigTable();
        openTable(db, QStringLiteral("big"));
        QTRY_COMPARE(model()->visibleRowCount(), kRows);
        Fixture::exec(db, Fixture::renameTable(u"big"_s, u"gone"_s));
        view()->scrollTo(model()->index(700, 0)); // a window not read yet
        QTRY_COMPARE(messages().size(), 1);
        QVERIFY(messages().first().startsWith(QStringLiteral("Not all rows could be read:")));
        for (int row : {500, 900, 300})
            view()->scrollTo(model()->index(row, 0));
        QTest::qWait(100);
        QCOMPARE(messages().size(), 1); // painting does not ask again and again
        Fixture::exec(db, Fixture::renameTable(u"gone"_s, u"big"_s));
        clickCell(0, 0);
        key(Qt::Key_F5);
        view()->scrollTo(model()->index(700, 0));
        QTRY_COMPARE(shown(700, 0), QStringLiteral("701"));
    }

    // A copy or a Zoom reads rows not read yet there and then: a table gone
    // from under it is said, and the program carries on.
    void aCopyOrZoomOfRowsNotReadSaysTheyCannotBeRead_data()
    {
        QTest::addColumn<QKeyCombination>("keys");
        QTest::addColumn<QString>("said");
        QTest::newRow("copy") << (Qt::CTRL | Qt::Key_C) << u"Nothing was copied"_s;
        QTest::newRow("copy with captions") << (Qt::CTRL | Qt::SHIFT | Qt::Key_C) << u"Nothing was copied"_s;
        QTest::newRow("zoom") << (Qt::SHIFT | Qt::Key_F2) << u"The row could not be read"_s;
    }

    void aCopyOrZoomOfRowsNotReadSaysTheyCannotBeRead()
    {
        QFETCH(QKeyCombination, keys);
        QFETCH(QString, said);
        const QString db = bigTable();
        openTable(db, QStringLiteral("big"));
        QTRY_COMPARE(model()->visibleRowCount(), kRows);
        QApplication::clipboard()->setText(u"kept"_s);
        clickCell(0, 2);
        if (keys.key() != Qt::Key_F2)
            key(Qt::Key_A, Qt::ControlModifier);
        else
            view()->setCurrentIndex(model()->index(900, 2)); // a window not read yet, no paint between
        Fixture::exec(db, Fixture::renameTable(u"big"_s, u"gone"_s));
        key(keys.key(), keys.keyboardModifiers());
        QTRY_VERIFY(!messages().filter(said).isEmpty());
        QCOMPARE(QApplication::clipboard()->text(), u"kept"_s);
        QVERIFY(QApplication::activeModalWidget() == nullptr); // no Zoom over nothing
    }

    // Where the server keeps a figure of a table's rows, it comes before the
    // exact count. A figure behind the table (rows deleted since it was
    // taken) never stands in for an exact count, and the windows read before
    // the rows went are read again once the exact count says how many are left.
    void aCatalogueFigureBehindTheTableGivesWayToTheExactCount()
    {
        const QString db = bigTable();
        const std::shared_ptr<Connection> connection = OpenConnection(Fixture::fieldsFor(db), false);
        Recordset described;
        described.open(QStringLiteral("SELECT * FROM big WHERE 1 = 0"), connection, CursorType::ForwardOnly);
        RowWindows windows(connection, WindowQueries(staleCatalogue(), TableName(QStringLiteral("big")),
                                                     described.columns(), {0}));
        const auto idAt = [&](qint64 row) {
            const std::optional<CellValue> id = windows.cell(row, 0);
            return id ? id->text() : QString();
        };
        QTRY_VERIFY(windows.isCountExact());
        QCOMPARE(windows.shownRows(), qint64(kRows));
        QCOMPARE(idAt(0), QStringLiteral("1"));
        bool aboutAgain = false;
        connect(&windows, &ViewRows::countChanged, this, [&] { aboutAgain |= !windows.isCountExact(); });
        Fixture::exec(db, QStringLiteral("DELETE FROM big WHERE id <= 900"));
        // The second window, read after the first's last key, comes back
        // short: rows went. They are counted again, the figure first.
        idAt(300);
        QTRY_COMPARE(windows.shownRows(), qint64(100));
        QTRY_COMPARE(idAt(0), QStringLiteral("901"));
        QTRY_COMPARE(idAt(99), QStringLiteral("1000"));
        QVERIFY(!aboutAgain);
    }

    // The reads behind the grid open their own connections the way the
    // table's was opened when they were made, never through the table's own
    // connection: its thread may be reconnecting it (replacing its string
    // and its dialect) at the very time. Here it is left closed meanwhile.
    void theReadsNeverGoThroughTheTablesOwnConnection()
    {
        const QString db = bigTable();
        const std::shared_ptr<Connection> connection = OpenConnection(Fixture::fieldsFor(db), false);
        std::vector<ColumnInfo> columns;
        {
            Recordset described;
            described.open(QStringLiteral("SELECT * FROM big WHERE 1 = 0"), connection, CursorType::ForwardOnly);
            columns = described.columns();
        }
        RowWindows windows(connection, WindowQueries(SqlDialect::forDbms(connection->dbmsName()),
                                                     TableName(QStringLiteral("big")), columns, {0}));
        QStringList failures;
        connect(&windows, &ViewRows::readFailed, this, [&](const QString& message) { failures << message; });
        QTRY_VERIFY(windows.isCountExact());
        connection->close();
        const auto idAt = [&](qint64 row) {
            const std::optional<CellValue> id = windows.cell(row, 0);
            return id ? id->text() : QString();
        };
        idAt(700); // a window not read yet, read by a connection not yet open
        QTRY_COMPARE(idAt(700), QStringLiteral("701"));
        QCOMPARE(failures, QStringList());
        connection->reconnect();
        QCOMPARE(idAt(0), QStringLiteral("1"));
    }

    void keysOfSeveralTextColumnsOrderTheWindows()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE pairs (a varchar(10) NOT NULL, b int NOT NULL, v int, "
                                                                "PRIMARY KEY (a, b))"));
        // Few values of a, with accents and case: many ties across windows.
        Fixture::fillRows(db, QStringLiteral("pairs"), 600,
                          QStringLiteral("CASE i % 4 WHEN 0 THEN 'apple' WHEN 1 THEN 'Äpfel' WHEN 2 THEN 'Apple' "
                                         "ELSE 'éclair' END, i, i % 3"));
        openTable(db, QStringLiteral("pairs"));
        QCOMPARE(model()->holding(), GridModel::Holding::Windows);
        sortBy(2, SortDirection::Ascending);
        const QStringList b = walk(1);
        QCOMPARE(b.size(), 600);
        QCOMPARE(QSet<QString>(b.begin(), b.end()).size(), 600);
        QCOMPARE(walk(1).join(QLatin1Char(',')),
                 Fixture::joinedRows(db, QStringLiteral("SELECT b FROM pairs ORDER BY v, a, b")));
    }

    // A table of more rows than the grid has lines: the lines move over it
    // as the user goes, and each way of going reaches the right row under
    // its true number.
    void theLinesMoveOverATableLongerThanTheGrid()
    {
        qputenv("TABLOOM_GRID_LINES", "100");
        const auto restore = qScopeGuard([] { qunsetenv("TABLOOM_GRID_LINES"); });
        const QString db = bigTable();
        openTable(db, QStringLiteral("big"));
        QTRY_COMPARE(model()->shownRowCount(), qint64(kRows));
        QVERIFY(model()->rowCount() <= 100);
        // The row numbers' column holds the table's last number, though the
        // lines show only the first ones.
        const QString lastNumber = QLocale().toString(kRows);
        QVERIFY2(view()->verticalHeader()->width()
                     > view()->verticalHeader()->fontMetrics().horizontalAdvance(lastNumber),
                 qPrintable(QString::number(view()->verticalHeader()->width())));
        auto* bar = grid()->findChild<QScrollBar*>(QStringLiteral("rowScrollBar"));
        QTRY_VERIFY(bar->isVisible());

        clickCell(0, 0);
        for (int i = 0; i < 300; ++i)
            key(Qt::Key_Down);
        QTRY_COMPARE(currentId(), QStringLiteral("301"));
        QCOMPARE(currentNumber(), QLocale().toString(301));
        QVERIFY(model()->firstLineRow() > 0);

        key(Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(view()->currentIndex().row(), model()->newRowLine());
        QTRY_COMPARE(shown(model()->newRowLine() - 1, 0), QStringLiteral("1000"));
        bar->setValue(500); // the bar dragged to the middle
        QTRY_COMPARE(shown(view()->rowAt(0), 0), QStringLiteral("501"));
        QCOMPARE(model()->headerData(view()->rowAt(0), Qt::Vertical).toString(), QLocale().toString(501));
        key(Qt::Key_Home, Qt::ControlModifier);
        QTRY_COMPARE(currentId(), QStringLiteral("1"));

        // Typing, then a drag far away: the row is written as it leaves.
        typeInto(0, 2, QStringLiteral("far"));
        bar->setValue(900);
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT name FROM big WHERE id = 1")), QStringLiteral("far"));
        QTRY_COMPARE(shown(view()->rowAt(0), 0), QStringLiteral("901"));

        // Found off the lines: they move to it.
        key(Qt::Key_Home, Qt::ControlModifier);
        key(Qt::Key_F, Qt::ControlModifier);
        type(QStringLiteral("name 777"));
        key(Qt::Key_Return);
        QTRY_COMPARE(currentId(), QStringLiteral("777"));

        // What an export walks is every row, in order.
        QStringList ids;
        for (int i = 1; i <= kRows; ++i)
            ids << QString::number(i);
        QCOMPARE(walk(0), ids);
    }

    // A jump far into the view reads on from the rows walked at every few
    // places once the count is known: a place off by one shows a wrong row.
    void farJumpsReadOnFromTheRowsWalkedAtEveryFewPlaces()
    {
        qputenv("TABLOOM_GRID_LINES", "100");
        qputenv("TABLOOM_ANCHOR_ROWS", "64");
        const auto restore = qScopeGuard([] {
            qunsetenv("TABLOOM_GRID_LINES");
            qunsetenv("TABLOOM_ANCHOR_ROWS");
        });
        const QString db = bigTable();
        openTable(db, QStringLiteral("big"));
        QTRY_VERIFY(model()->isRowCountExact());
        QTest::qWait(300); // the walk: fifteen reads of one row
        for (int place : {777, 130, 640, 64, 128, 63, 900}) {
            grid()->showRowAtTop(place);
            QTRY_COMPARE(shown(view()->rowAt(0), 0), QString::number(place + 1));
            QCOMPARE(shown(view()->rowAt(0) + 1, 0), QString::number(place + 2));
        }
        // A key typed anew moves its row past the walked rows: they are walked again.
        grid()->showRowAtTop(0);
        typeInto(10, 0, QStringLiteral("5000"));
        key(Qt::Key_Down);
        QTRY_VERIFY(model()->isRowCountExact());
        grid()->showRowAtTop(600);
        QTRY_COMPARE(shown(view()->rowAt(0), 0), QStringLiteral("602"));
    }

    // F5 keeps the current row by its key, though rows before it went and
    // it lies past the first window and the grid's lines.
    void f5KeepsTheCurrentRowByItsKey()
    {
        qputenv("TABLOOM_GRID_LINES", "100");
        const auto restore = qScopeGuard([] { qunsetenv("TABLOOM_GRID_LINES"); });
        const QString db = bigTable();
        openTable(db, QStringLiteral("big"));
        QTRY_COMPARE(model()->shownRowCount(), qint64(kRows));
        grid()->findChild<QScrollBar*>(QStringLiteral("rowScrollBar"))->setValue(700);
        QTRY_COMPARE(shown(view()->rowAt(0), 0), QStringLiteral("701"));
        clickCell(view()->rowAt(0), 1);
        Fixture::exec(db, QStringLiteral("DELETE FROM big WHERE id <= 100"));
        key(Qt::Key_F5);
        QTRY_COMPARE(currentId(), QStringLiteral("701"));
        QCOMPARE(currentNumber(), QLocale().toString(601));
        QCOMPARE(view()->currentIndex().column(), 1);
    }

    // Bytes in the key and the sorted column: each window's place, a found
    // row's line and the filter compare them as bytes on the server.
    void binaryColumnsOrderTheWindowsTheFindAndTheFilter()
    {
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE bin (k %1 NOT NULL PRIMARY KEY, tag %1, n int)")
                                                     .arg(Fixture::binaryKeyType()));
        // Keys out of n's order; tags with ties and NULLs (every 9th).
        Fixture::fillRows(db, QStringLiteral("bin"), 600,
                          Fixture::bytesOf(QStringLiteral("i * 7919 % 10007")) +
                              QStringLiteral(", CASE WHEN i % 9 = 0 THEN NULL ELSE ") +
                              Fixture::bytesOf(QStringLiteral("i % 4")) + QStringLiteral(" END, i"));
        openTable(db, QStringLiteral("bin"));
        QCOMPARE(model()->holding(), GridModel::Holding::Windows);
        QTRY_COMPARE(model()->visibleRowCount(), 600);
        QCOMPARE(walk(2).join(QLatin1Char(',')), Fixture::joinedRows(db, QStringLiteral("SELECT n FROM bin ORDER BY k")));
        for (const char* order : {"DESC", "ASC"}) {
            sortBy(1, qstrcmp(order, "ASC") == 0 ? SortDirection::Ascending : SortDirection::Descending);
            QCOMPARE(walk(2).join(QLatin1Char(',')),
                     Fixture::joinedRows(db, QStringLiteral("SELECT n FROM bin ORDER BY tag %1, k %1")
                                                 .arg(QLatin1String(order))));
        }
        // F5 finds the current row again by its key, rows before it gone.
        clickCell(walk(2).indexOf(QStringLiteral("555")), 2);
        QCOMPARE(shown(view()->currentIndex().row(), 2), QStringLiteral("555"));
        Fixture::exec(db, QStringLiteral("DELETE FROM bin WHERE n % 4 = 0 AND n > 500"));
        key(Qt::Key_F5);
        QTRY_COMPARE(model()->visibleRowCount(), 575);
        QTRY_COMPARE(shown(view()->currentIndex().row(), 2), QStringLiteral("555"));

        const QString two = Fixture::scalar(db, QStringLiteral("SELECT tag FROM bin WHERE n = 2"));
        const QString twos = Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM bin WHERE n % 4 = 2 AND n % 9 <> 0"));
        filterBy(1, QStringLiteral("=") + two);
        QCOMPARE(model()->visibleRowCount(), twos.toInt());
        filterBy(1, QStringLiteral("<") + two);
        QCOMPARE(walk(2).join(QLatin1Char(',')),
                 Fixture::joinedRows(db, QStringLiteral("SELECT n FROM bin WHERE n % 4 < 2 AND n % 9 <> 0 "
                                                        "ORDER BY tag, k")));
        // A filter without an operator and the find look into bytes as the
        // grid shows them ("0x" and hex digits, which the server makes with
        // CONVERT's style 1), in any case.
        if (Fixture::onServer())
            FIXTURE_EXEC_NEEDING(db,
                                 QStringLiteral("IF CONVERT(varchar(max), 0x0041, 1) <> '0x0041' "
                                                "RAISERROR('bytes are not written as hex text', 16, 1)"),
                                 QStringLiteral("CONVERT of bytes to their hex text (style 1)"));
        filterBy(1, two.toLower());
        QCOMPARE(model()->visibleRowCount(), twos.toInt());
        {
            filterBy(1, QString());
            clickCell(0, 0);
            QSignalSpy found(model(), &GridModel::found);
            model()->find(FindRequest{QStringLiteral("555"), 0, 0, FindDirection::Forward});
            QTRY_COMPARE(found.size(), 1);
            QCOMPARE(found.first().at(0).toInt(), walk(2).indexOf(QStringLiteral("555")));
            QTRY_COMPARE(shown(view()->currentIndex().row(), 2), QStringLiteral("555"));
            filterBy(1, QStringLiteral("<") + two);
        }
        const QString needle = walk(1).last().toLower();
        const QStringList keys = walk(0);
        const QStringList tags = walk(1);
        qint64 row = 0;
        while (!keys[row].contains(needle, Qt::CaseInsensitive) && !tags[row].contains(needle, Qt::CaseInsensitive))
            ++row;
        QSignalSpy foundBytes(model(), &GridModel::found);
        model()->find(FindRequest{needle, 0, -1, FindDirection::Forward});
        QTRY_COMPARE(foundBytes.size(), 1);
        QCOMPARE(foundBytes.first().at(0).toLongLong(), row);
        QCOMPARE(foundBytes.first().at(1).toInt(), keys[row].contains(needle, Qt::CaseInsensitive) ? 0 : 1);
    }

    // What the user reads and reaches on a table whose lines start past
    // its first row counts rows of the table, not lines: the strip, a
    // refused paste's row, a find from the new-row line, F5 with no
    // current cell (its row left the lines when the bar was dragged).
    void rowsNotLinesCountWhenTheLinesStartFurtherOn()
    {
        qputenv("TABLOOM_GRID_LINES", "100");
        const auto restore = qScopeGuard([] { qunsetenv("TABLOOM_GRID_LINES"); });
        const QString db = bigTable();
        openTable(db, QStringLiteral("big"));
        QTRY_COMPARE(model()->shownRowCount(), qint64(kRows));
        auto* bar = grid()->findChild<QScrollBar*>(QStringLiteral("rowScrollBar"));

        bar->setValue(500);
        QTRY_COMPARE(shown(view()->rowAt(0), 0), QStringLiteral("501"));
        QApplication::clipboard()->setText(QStringLiteral("1\n")); // a key taken already
        clickCell(view()->rowAt(0), 0);
        key(Qt::Key_V, Qt::ControlModifier);
        // The row's number; the column too where the server's message names it.
        QVERIFY2(messages().last().contains(QRegularExpression(QStringLiteral("refused row 501[,:]"))),
                 qPrintable(messages().last()));

        key(Qt::Key_End, Qt::ControlModifier);
        key(Qt::Key_F, Qt::ControlModifier);
        type(QStringLiteral("5"));
        key(Qt::Key_Return);
        QTRY_COMPARE(currentId(), QStringLiteral("5")); // from the top, as from a blank line of a short table

        bar->setValue(700);
        QTRY_COMPARE(shown(view()->rowAt(0), 0), QStringLiteral("701"));
        QVERIFY(!view()->currentIndex().isValid());
        view()->setFocus();
        key(Qt::Key_F5);
        QTRY_COMPARE(currentId(), QStringLiteral("701")); // the top row then, still in sight
        QVERIFY(view()->visualRect(view()->currentIndex()).intersects(view()->viewport()->rect()));

        filterBy(2, QStringLiteral("name 1")); // 1, 10-19, 100-199, 1000
        QTRY_VERIFY(strip().startsWith(QStringLiteral("112 of 1,000 rows")));
    }

    // A drag of the bar away from a row the server refused says so once,
    // and leaves the lines where the row can still be corrected.
    void aDragAwayFromARefusedRowIsRefusedOnce()
    {
        qputenv("TABLOOM_GRID_LINES", "100");
        const auto restore = qScopeGuard([] { qunsetenv("TABLOOM_GRID_LINES"); });
        openTable(bigTable(), QStringLiteral("big"));
        QTRY_COMPARE(model()->shownRowCount(), qint64(kRows));
        auto* bar = grid()->findChild<QScrollBar*>(QStringLiteral("rowScrollBar"));
        QTRY_VERIFY(bar->isVisible());
        typeInto(0, 0, QStringLiteral("2")); // the key of another row
        key(Qt::Key_Down);
        QTRY_COMPARE(messages().size(), 1);
        QStyleOptionSlider handle;
        handle.initFrom(bar);
        handle.orientation = Qt::Vertical;
        handle.minimum = bar->minimum();
        handle.maximum = bar->maximum();
        handle.sliderPosition = bar->sliderPosition();
        handle.pageStep = bar->pageStep();
        const QPoint from = bar->style()->subControlRect(QStyle::CC_ScrollBar, &handle, QStyle::SC_ScrollBarSlider, bar).center();
        QTest::mousePress(bar, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step) {
            QMouseEvent move(QEvent::MouseMove, from + QPoint(0, step * bar->height() / 6), bar->mapToGlobal(from),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(bar, &move);
        }
        QTest::mouseRelease(bar, Qt::LeftButton, {}, from + QPoint(0, 4 * bar->height() / 6));
        QCOMPARE(messages().size(), 2);
        QCOMPARE(model()->firstLineRow(), qint64(0));
        QVERIFY(model()->hasPendingRow());
    }

    // A new row written as the user clicks another row takes its place in
    // the order, and the rows after it move down a line: the row clicked is
    // still the one selected, deleted and typed into, however the table is held.
    void theRowClickedAfterANewRowIsTheOneActedOn_data()
    {
        QTest::addColumn<QString>("holding");
        QTest::addColumn<QStringList>("ids"); // selected and deleted, then typed into
        QTest::addColumn<QByteArray>("lines"); // the most the grid has, when fewer than the rows
        QTest::addColumn<bool>("secondCell"); // the typing goes on past the new row's first cell
        const QStringList fromFile{u"550"_s, u"551"_s, u"560"_s};
        const QStringList nearTheEnd{u"990"_s, u"991"_s, u"995"_s};
        QTest::newRow("whole, sorted by the key") << u"whole"_s << QStringList{u"80"_s, u"81"_s, u"85"_s} << QByteArray() << false;
        QTest::newRow("whole, two cells typed") << u"whole"_s << QStringList{u"80"_s, u"81"_s, u"85"_s} << QByteArray() << true;
        QTest::newRow("in windows") << u"windows"_s << nearTheEnd << QByteArray() << false;
        QTest::newRow("in windows, two cells typed") << u"windows"_s << nearTheEnd << QByteArray() << true;
        QTest::newRow("in windows, on fewer lines") << u"windows"_s << nearTheEnd << QByteArray("100") << true;
        QTest::newRow("read into a file") << u"file"_s << fromFile << QByteArray() << true;
    }
    void theRowClickedAfterANewRowIsTheOneActedOn()
    {
        QFETCH(QString, holding);
        QFETCH(QStringList, ids);
        QFETCH(QByteArray, lines);
        QFETCH(bool, secondCell);
        if (!lines.isEmpty())
            qputenv("TABLOOM_GRID_LINES", lines);
        const auto restore = qScopeGuard([] { qunsetenv("TABLOOM_GRID_LINES"); });
        const bool file = holding == u"file"_s;
        const QString db = file ? tableWithNoRowOrder() : bigTable(holding == u"whole"_s ? 90 : kRows);
        const QString table = file ? u"notes"_s : u"big"_s;
        const QString id = file ? u"n"_s : u"id"_s;
        const QString name = file ? u"what"_s : u"name"_s;
        GridEditor& editor = openTable(db, table);
        QTRY_VERIFY(!model()->isLoading());
        QTRY_VERIFY(model()->isRowCountExact());
        QCOMPARE(model()->holding() == GridModel::Holding::Whole, holding == u"whole"_s);
        if (holding == u"whole"_s)
            sortBy(0, SortDirection::Ascending);
        const int nameColumn = file ? 1 : 2;

        auto typeNewRow = [&](const QString& newId) {
            clickCell(0, 0);
            key(Qt::Key_End, Qt::ControlModifier);
            QTest::mouseClick(ctl<QPushButton>(editor, "cmdAddNewRow"), Qt::LeftButton);
            type(newId);
            if (secondCell) {
                key(Qt::Key_Tab);
                type(u"7"_s);
            }
            // the cell's editor stays open on the new row
        };

        typeNewRow(u"0"_s);
        QVERIFY(qobject_cast<QLineEdit*>(focused()));
        clickRowNumber(ids[0]);
        QCOMPARE(Fixture::scalar(db, u"SELECT COUNT(*) FROM %1 WHERE %2 = 0"_s.arg(table, id)), u"1"_s);
        QTRY_COMPARE(currentId(), ids[0]);
        clickRowNumber(ids[1], Qt::ShiftModifier);
        QTRY_COMPARE(selectedIds(), ids.mid(0, 2).join(QLatin1Char(',')));
        Fixture::messages().answers = {MsgAnswer::Yes};
        key(Qt::Key_Delete);
        QCOMPARE(Fixture::joinedRows(db, u"SELECT %2 FROM %1 WHERE %2 BETWEEN %3 - 1 AND %4 + 1 ORDER BY %2"_s
                                             .arg(table, id, ids[0], ids[1])),
                 u"%1,%2"_s.arg(ids[0].toInt() - 1).arg(ids[1].toInt() + 1));

        typeNewRow(u"-1"_s);
        QVERIFY(qobject_cast<QLineEdit*>(focused()));
        QTRY_VERIFY(lineOf(ids[2]) >= 0);
        clickCell(lineOf(ids[2]), nameColumn);
        QTRY_COMPARE(currentId(), ids[2]);
        type(u"picked"_s);
        key(Qt::Key_Up);
        QCOMPARE(Fixture::joinedRows(db, u"SELECT %2 FROM %1 WHERE %3 = 'picked'"_s.arg(table, id, name)), ids[2]);
        QCOMPARE(Fixture::scalar(db, u"SELECT COUNT(*) FROM %1 WHERE %2 = -1"_s.arg(table, id)), u"1"_s);
        if (file)
            return; // a file's new rows stay after the others

        // Up from a new row: the row above it stays current as every row moves down.
        typeNewRow(u"-2"_s);
        const QString above = shown(model()->visibleRowCount() - 1, 0);
        key(Qt::Key_Up);
        QTRY_COMPARE(shown(model()->visibleRowCount() - 1, 0), above); // the rows read again
        QCOMPARE(currentId(), above);
    }

    void findAsksTheServerForTheNextMatch()
    {
        const QString db = bigTable();
        openTable(db, QStringLiteral("big"));
        QTRY_COMPARE(model()->visibleRowCount(), kRows);
        sortBy(0, SortDirection::Descending);
        clickCell(0, 0);
        QSignalSpy found(model(), &GridModel::found);
        model()->find(FindRequest{QStringLiteral("name 5"), 0, 0, FindDirection::Forward});
        QTRY_COMPARE(found.size(), 1);
        // Descending from 1000: the first name holding "name 5" is 599.
        QCOMPARE(found.first().at(0).toInt(), kRows - 599);
        QCOMPARE(found.first().at(1).toInt(), 2);
    }
};

int main(int argc, char** argv)
{
    if (!Fixture::initEnvironment())
        return Fixture::kSkippedExitCode;
    QApplication app(argc, argv);
    BigTableTest test;
    const int failed = QTest::qExec(&test, argc, argv);
    Fixture::finish();
    return failed;
}

#include "tst_bigtable.moc"
