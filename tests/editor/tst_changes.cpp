// The Changes window as a person uses it: each kind of step listed as it is
// written, whichever way the table is held; its script run by the kind's own
// command-line tool on a copy of the table as it was gives the table as it
// is, the take-back script gives the copy back, and a script whose rows are
// not as expected stops with nothing changed.

#include "ChangesWindow.h"
#include "GridDriver.h"
#include "ImportRowsDialog.h"

#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeView>

using namespace GridDriver;

namespace {

// The %1 takes the fixture's identity key column type. The inserts give no id, so the server
// numbers the rows 1, 2 and 3, and every expected row string in the tests starts from that.
const QString kPeople = QStringLiteral("CREATE TABLE t (id %1, name nvarchar(100), qty int);\n"
                                       "INSERT INTO t (name, qty) VALUES ('Ann', 1);\n"
                                       "INSERT INTO t (name, qty) VALUES ('Bob', 2);\n"
                                       "INSERT INTO t (name, qty) VALUES ('Cy', 3)");
// The same rows with no key: rows are found by all their values.
const QString kKeyless = QStringLiteral("CREATE TABLE t (id int NOT NULL, name nvarchar(100), qty int);\n"
                                        "INSERT INTO t VALUES (1, 'Ann', 1);\n"
                                        "INSERT INTO t VALUES (2, 'Bob', 2);\n"
                                        "INSERT INTO t VALUES (3, 'Cy', 3)");

// The click on cell (0, 0) gives the grid the focus that Ctrl+Shift+H needs. The function returns
// null when no Changes window is a child of the grid editor, or when one exists but is hidden, so
// callers QVERIFY the result.
ChangesWindow* openChanges()
{
    clickCell(0, 0);
    key(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    auto* window = Windows::gridEditor().findChild<ChangesWindow*>();
    return window && window->isVisible() ? window : nullptr;
}

// A line of the list: its columns' texts joined by " | ".
QString line(ChangesWindow& window, int row, const QModelIndex& parent = {})
{
    // A default parent means a top-level line, that is, a step. A step's index as parent gives its
    // row lines. Callers take section 1 onward to leave out the first column's text.
    QAbstractItemModel* m = window.list()->model();
    QStringList texts;
    for (int c = 0; c < m->columnCount(); ++c)
        texts << m->index(row, c, parent).data().toString();
    return texts.join(QStringLiteral(" | "));
}

// The expected strings show each row's values run together and rows joined by commas, with a NULL
// giving nothing: Dee with no qty reads "4Dee". ORDER BY id keeps the order stable whatever the
// table's storage does.
QString rowsOf(const QString& db)
{
    return Fixture::joinedRows(db, QStringLiteral("SELECT id, name, qty FROM t ORDER BY id"));
}

// Ctrl+I, the file chosen, Import pressed.
void importFile(const QString& path)
{
    Fixture::fileDialogs().answers.push_back(path);
    QTimer::singleShot(0, [] {
        QTest::mouseClick(ctl<QPushButton>(Windows::importRowsDialog(), "importButton"), Qt::LeftButton);
        if (Windows::importRowsDialog().isVisible())
            Windows::importRowsDialog().reject();
    });
    // Callers QTRY on the row count afterwards, because the import can still be finishing after
    // processEvents returns.
    clickCell(0, 0);
    QTest::keyClick(view(), Qt::Key_I, Qt::ControlModifier);
    QCoreApplication::processEvents();
}

// A failed open or a short write ends the whole test run through qFatal rather than failing one
// case.
QString writeFile(const QString& name, const QByteArray& text)
{
    const QString path = Fixture::tempPath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Takes the server away as a failure would: SQLite's file moved, SQL
// Server stopped by the command TABLOOM_TEST_SQLSERVER_STOP names.
bool runNamedCommand(const char* variable)
{
    // The variable's text is run by sh -c. A failed start or a crash gives a nonzero code from
    // QProcess::execute, so only a clean exit with 0 counts as done.
    const int exitCode = QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), qEnvironmentVariable(variable)});
    return exitCode == 0;
}

// Selects the lines of these steps, as a click and Ctrl+clicks would.
void selectSteps(ChangesWindow& window, const QList<qint64>& numbers)
{
    // The selection is cleared first, so only the given steps end up selected. Only top-level
    // lines are searched, matched by the step number held under StepRole in column 0. A number
    // with no line is passed over.
    QAbstractItemModel* m = window.list()->model();
    window.list()->selectionModel()->clearSelection();
    for (int r = 0; r < m->rowCount(); ++r)
        if (numbers.contains(m->index(r, 0).data(ChangesModel::StepRole).toLongLong()))
            window.list()->selectionModel()->select(m->index(r, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// An empty value unsets the variable, which cleanup relies on so one case's budget never reaches
// the next. The first test shows its effect: unset, the grid holds the table whole; "2", it holds
// it in windows.
void useBudget(const QByteArray& rows)
{
    if (rows.isEmpty())
        qunsetenv("TABLOOM_ROW_BUDGET");
    else
        qputenv("TABLOOM_ROW_BUDGET", rows);
}

// The take-back script as "Save Take-Back Script..." writes it to a file.
QString savedTakeBackScript(QWidget& window)
{
    // The save path is queued as the file dialog's answer before the button is clicked. If the
    // file cannot be read afterwards, the result is an empty string, and running that as a script
    // changes nothing.
    const QString path = Fixture::tempPath(QStringLiteral("takeback.sql"));
    Fixture::fileDialogs().answers.push_back(path);
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("saveTakeBackButton")), Qt::LeftButton);
    QFile saved(path);
    return saved.open(QIODevice::ReadOnly) ? QString::fromUtf8(saved.readAll()) : QString();
}

} // namespace

// Each private slot is a QtTest case. init resets the fixture before every case, and cleanup drops
// any row budget set during it.
class ChangesTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Fixture::reset(); }
    void cleanup() { useBudget({}); }

    // The two rows run the same steps with the table held whole and with a two-row budget that
    // makes the grid hold it in windows.
    void everyKindOfStepIsListedNewestFirst_data()
    {
        QTest::addColumn<QByteArray>("budget");
        QTest::newRow("held whole") << QByteArray();
        QTest::newRow("in windows") << QByteArray("2");
    }
    void everyKindOfStepIsListedNewestFirst()
    {
        QFETCH(QByteArray, budget);
        useBudget(budget);
        const QString db = Fixture::databaseWith(kPeople.arg(Fixture::identityKeyColumn()));
        openTable(db, QStringLiteral("t"));
        QCOMPARE(model()->holding(), budget.isEmpty() ? GridModel::Holding::Whole : GridModel::Holding::Windows);
        ChangesWindow* window = openChanges();
        QVERIFY(window);
        // The title joins the word and the table name with an en dash.
        QCOMPARE(window->windowTitle(), QStringLiteral("Changes \u2013 t"));
        QVERIFY(!window->isModal());
        QCOMPARE(window->list()->model()->rowCount(), 0);
        activate(Windows::gridEditor());

        // Moving off the row with Down writes the edit, so the database already shows Anna on the
        // next line.
        typeInto(lineOf(QStringLiteral("1")), 1, QStringLiteral("Anna"));
        key(Qt::Key_Down);
        QCOMPARE(rowsOf(db), QStringLiteral("1Anna1,2Bob2,3Cy3"));
        // The open window follows at once.
        QCOMPARE(line(*window, 0).section(QStringLiteral(" | "), 1),
                 QStringLiteral("Edited | id = 1 | name: Ann \u2192 Anna"));

        // The new row gets only a name, so its qty stays NULL and it reads as "4Dee".
        QTest::mouseClick(ctl<QPushButton>(Windows::gridEditor(), "cmdAddNewRow"), Qt::LeftButton);
        QCoreApplication::processEvents();
        typeInto(model()->newRowLine(), 1, QStringLiteral("Dee"));
        key(Qt::Key_Up);
        QCOMPARE(rowsOf(db), QStringLiteral("1Anna1,2Bob2,3Cy3,4Dee"));

        view()->selectRow(lineOf(QStringLiteral("2")));
        // The Yes answer is queued for the delete's confirmation question.
        Fixture::messages().answers = {MsgAnswer::Yes};
        key(Qt::Key_Delete);
        QCOMPARE(rowsOf(db), QStringLiteral("1Anna1,3Cy3,4Dee"));

        // After the delete, grid row 1 is id 3, and QTRY waits until the grid shows it. Pasting
        // "7" and "8" at row 1, column 2 fills qty downward for ids 3 and 4, which is why the rows
        // read 3Cy7 and 4Dee8.
        QApplication::clipboard()->setText(QStringLiteral("7\n8\n"));
        QTRY_COMPARE(shown(1, 0), QStringLiteral("3"));
        clickCell(1, 2);
        key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(rowsOf(db), QStringLiteral("1Anna1,3Cy7,4Dee8"));

        const QString csv = Fixture::tempPath(QStringLiteral("more.csv"));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Three CRLF lines with no id column, so the server numbers them. The three rows left
        // after the delete plus these three make the count of 6 awaited below.
        file.write("name,qty\r\nEd,5\r\nFay,6\r\nGus,7\r\n");
        file.close();
        importFile(csv);
        QTRY_COMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM t")), QStringLiteral("6"));
        QCOMPARE(messages().last(), QStringLiteral("3 rows were imported."));

        // There are five steps in all, newest first: import, paste, delete, add, edit. Sections 1
        // to 2 are the kind and the row or count columns.
        QTRY_COMPARE(window->list()->model()->rowCount(), 5);
        QStringList whats;
        for (int r = 0; r < 5; ++r)
            whats << line(*window, r).section(QStringLiteral(" | "), 1, 2);
        QCOMPARE(whats, (QStringList{QStringLiteral("Imported 3 rows | 3 rows"),
                                     QStringLiteral("Pasted 2 rows | 2 rows"), QStringLiteral("Deleted | id = 2"),
                                     QStringLiteral("Added | id = 4"), QStringLiteral("Edited | id = 1")}));
        // The paste opens to show its rows.
        const QModelIndex paste = window->list()->model()->index(1, 0);
        // A step's rows can appear only after expand, hence QTRY on the child count.
        window->list()->expand(paste);
        QTRY_COMPARE(window->list()->model()->rowCount(paste), 2);
        QCOMPARE(line(*window, 0, paste).section(QStringLiteral(" | "), 1),
                 QStringLiteral("Edited | id = 3 | qty: 3 \u2192 7"));
        QCOMPARE(line(*window, 1, paste).section(QStringLiteral(" | "), 1),
                 QStringLiteral("Edited | id = 4 | qty: NULL \u2192 8"));
        // So does the import, with the identity values the server gave.
        const QModelIndex import = window->list()->model()->index(0, 0);
        // The highest id before the import was Dee's 4, so Ed, Fay and Gus get 5, 6 and 7, and the
        // third child line shows id = 7.
        window->list()->expand(import);
        QTRY_COMPARE(window->list()->model()->rowCount(import), 3);
        QCOMPARE(line(*window, 2, import).section(QStringLiteral(" | "), 1, 2), QStringLiteral("Added | id = 7"));

        // Opened again, the table shows its earlier changes; the cells'
        // context menu opens the window too.
        Windows::gridEditor().close();
        QCoreApplication::processEvents();
        openTable(db, QStringLiteral("t"));
        clickCell(0, 1);
        const QPoint cell = view()->visualRect(model()->index(0, 1)).center();
        // The right-click is sent straight to the viewport at the cell's centre. The menu is then
        // looked up as a child of the DataGrid, and its "Changes" entry is found by the start of
        // its text.
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, cell, view()->viewport()->mapToGlobal(cell));
        QCoreApplication::sendEvent(view()->viewport(), &rightClick);
        auto* menu = ctl<DataGrid>(Windows::gridEditor(), "DataGrid1")->findChild<QMenu*>();
        QVERIFY(menu && menu->isVisible());
        QAction* changes = nullptr;
        for (QAction* action : menu->actions())
            if (action->text().startsWith(QStringLiteral("Changes")))
                changes = action;
        QVERIFY(changes);
        changes->trigger();
        // The menu is hidden by hand, since triggering an action from code does not close it.
        menu->hide();
        window = Windows::gridEditor().findChild<ChangesWindow*>();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->list()->model()->rowCount(), 5);
    }

    // Three variants: a keyed table, a keyless one, and a keyless one under a two-row budget that
    // makes the grid read the rows into a file.
    void scriptsReplayAndTakeBackTheChanges_data()
    {
        QTest::addColumn<bool>("keyed");
        QTest::addColumn<QByteArray>("budget");
        QTest::newRow("identity key") << true << QByteArray();
        QTest::newRow("no key") << false << QByteArray();
        QTest::newRow("no key, read into a file") << false << QByteArray("2");
    }
    void scriptsReplayAndTakeBackTheChanges()
    {
        QFETCH(bool, keyed);
        QFETCH(QByteArray, budget);
        useBudget(budget);
        // The name mixes a quote, closing brackets, non-ASCII letters and a "--", all of which the
        // script has to write as data rather than syntax.
        const QString tricky = QStringLiteral("it's ]] \u0416\u0443\u043a \u6f22\u5b57 -- x");
        // A computed column is never written, only read.
        const QString computed = Fixture::onServer()
            ? QStringLiteral("ALTER TABLE t ADD twice AS (qty * 2)")
            : QStringLiteral("ALTER TABLE t ADD twice int GENERATED ALWAYS AS (qty * 2)");
        // The computed column twice is not part of rowsOf, so the scripts must leave it alone for
        // the row comparisons to hold.
        QString create = (keyed ? kPeople.arg(Fixture::identityKeyColumn()) : kKeyless) + QStringLiteral(";\n") + computed;
        // Past the budget and without a key, SQLite's rows are read into a
        // file only when columns take every name of its row number.
        if (!budget.isEmpty() && !Fixture::onServer())
            create += QStringLiteral(";\nALTER TABLE t ADD rowid int;\nALTER TABLE t ADD oid int;\nALTER TABLE t ADD _rowid_ int");
        const QString db = Fixture::newDatabase();
        const QString copy = Fixture::newDatabase(QStringLiteral("copy"));
        const QString lineBreak = Fixture::onServer() ? QStringLiteral("CHAR(13)+CHAR(10)") : QStringLiteral("char(13, 10)");
        // Both databases get the same table, so the copy starts exactly as db did. The script is
        // replayed on the copy, and the take-back script on db itself.
        for (const QString& each : {db, copy}) {
            Fixture::exec(each, create);
            // A value with line breaks that the script must find the row by.
            Fixture::exec(each, QStringLiteral("UPDATE t SET name = %1 WHERE id = 2")
                                    .arg(Fixture::joinedText({QStringLiteral("'two'"), lineBreak, QStringLiteral("'lines'")})));
        }
        // before is taken from db ahead of any edit, with row 2's name already holding its line
        // break.
        const QString before = rowsOf(db);
        openTable(db, QStringLiteral("t"));
        // With a budget, the grid's status text must say the rows were read into a file before
        // editing starts.
        if (!budget.isEmpty())
            QTRY_VERIFY(ctl<DataGrid>(Windows::gridEditor(), "DataGrid1")->statusText()->text().contains(
                QStringLiteral("read into a file")));
        typeInto(lineOf(QStringLiteral("1")), 1, tricky);
        key(Qt::Key_Down);
        typeInto(lineOf(QStringLiteral("2")), 2, QStringLiteral("20"));
        key(Qt::Key_Down);
        // The keyed variant alone adds a row; the keyless ones only edit and delete.
        if (keyed) {
            QTest::mouseClick(ctl<QPushButton>(Windows::gridEditor(), "cmdAddNewRow"), Qt::LeftButton);
            QCoreApplication::processEvents();
            typeInto(model()->newRowLine(), 1, QStringLiteral("Dee"));
            key(Qt::Key_Up);
        }
        view()->selectRow(lineOf(QStringLiteral("3")));
        Fixture::messages().answers = {MsgAnswer::Yes};
        key(Qt::Key_Delete);
        // The delete's confirmation must be the only message; any other is printed on failure.
        QVERIFY2(messages().size() == 1, qPrintable(messages().join(QLatin1Char('\n'))));
        const QString after = rowsOf(db);
        QVERIFY(after.contains(tricky));

        // Copy Script puts the replay script on the clipboard. Its header is made of "-- " lines,
        // among them the table name and the user.
        ChangesWindow* window = openChanges();
        QVERIFY(window);
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("copyScriptButton")), Qt::LeftButton);
        const QString script = QApplication::clipboard()->text();
        QVERIFY(script.startsWith(QStringLiteral("-- ")));
        QVERIFY(script.contains(QStringLiteral("-- Table: t\n")));
        // A login has a user's name to give.
        QCOMPARE(Fixture::onServer(), !script.contains(QStringLiteral("-- User: (not known)\n")));

        // An empty program means the shell tool for this dialect was not found, and the case is
        // skipped rather than failed.
        Fixture::ScriptRun run = Fixture::runInShell(copy, script);
        if (run.program.isEmpty())
            QSKIP(Fixture::onServer() ? "tsql (freetds-bin) is not installed" : "sqlite3 is not installed");
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        QCOMPARE(rowsOf(copy), after);

        // Run again, its rows are no longer as it expects: it stops, and
        // nothing of it stays.
        run = Fixture::runInShell(copy, script);
        const QString stopped = Fixture::onServer() ? QStringLiteral("Stopped at step 1")
                                                    : QStringLiteral("CHECK constraint failed");
        QVERIFY2(run.output.contains(stopped),
                 qPrintable(run.output));
        QCOMPARE(rowsOf(copy), after);

        // The take-back script, saved to a file, gives the table as it was.
        run = Fixture::runInShell(db, savedTakeBackScript(*window));
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        QCOMPARE(rowsOf(db), before);
    }

    // The undo checks run under the same two holdings as the listing test.
    void anyStepIsTakenBackWithTheUndoChecks_data() { everyKindOfStepIsListedNewestFirst_data(); }
    void anyStepIsTakenBackWithTheUndoChecks()
    {
        QFETCH(QByteArray, budget);
        useBudget(budget);
        const QString db = Fixture::databaseWith(kPeople.arg(Fixture::identityKeyColumn()));
        openTable(db, QStringLiteral("t"));
        // Steps 1 to 3 change the names, and step 4 changes row 3's qty. Up after the last edit
        // moves off the row so that it is written.
        const QList<std::pair<QString, QString>> edits = {
            {QStringLiteral("1"), QStringLiteral("Anna")}, // step 1
            {QStringLiteral("2"), QStringLiteral("Bobby")}, // step 2
            {QStringLiteral("3"), QStringLiteral("Cyd")}, // step 3
        };
        for (const auto& [id, name] : edits) {
            typeInto(lineOf(id), 1, name);
            key(Qt::Key_Down);
        }
        typeInto(lineOf(QStringLiteral("3")), 2, QStringLiteral("30")); // step 4
        key(Qt::Key_Up);
        QCOMPARE(rowsOf(db), QStringLiteral("1Anna1,2Bobby2,3Cyd30"));
        ChangesWindow* window = openChanges();
        QVERIFY(window);
        auto* undo = window->findChild<QPushButton*>(QStringLiteral("undoChangeButton"));

        // An older step, while newer ones touched other rows.
        selectSteps(*window, {1});
        QTest::mouseClick(undo, Qt::LeftButton);
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(QLatin1Char('\n'))));
        QCOMPARE(rowsOf(db), QStringLiteral("1Ann1,2Bobby2,3Cyd30"));
        QCOMPARE(line(*window, 0).section(QStringLiteral(" | "), 1),
                 QStringLiteral("Undone: Edited | id = 1 | name: Anna \u2192 Ann"));
        QTRY_COMPARE(shown(lineOf(QStringLiteral("1")), 1), QStringLiteral("Ann"));

        // Ctrl+Z and Ctrl+Y go on as before, and are listed.
        activate(Windows::gridEditor());
        clickCell(0, 0);
        key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rowsOf(db), QStringLiteral("1Ann1,2Bobby2,3Cyd3"));
        key(Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(rowsOf(db), QStringLiteral("1Ann1,2Bobby2,3Cyd30"));
        QCOMPARE(line(*window, 1).section(QStringLiteral(" | "), 1, 1), QStringLiteral("Undone: Edited"));
        QCOMPARE(line(*window, 0).section(QStringLiteral(" | "), 1, 1), QStringLiteral("Redone: Edited"));

        // A later step of this user changed the row: refused, named.
        selectSteps(*window, {3});
        QTest::mouseClick(undo, Qt::LeftButton);
        QVERIFY2(messages().last().contains(QStringLiteral("row id = 3, column qty")), qPrintable(messages().last()));
        QVERIFY2(messages().last().contains(QStringLiteral("by your step 7 (Redone: Edited")),
                 qPrintable(messages().last()));
        QCOMPARE(rowsOf(db), QStringLiteral("1Ann1,2Bobby2,3Cyd30"));

        // Someone else changed it: refused, said so.
        Fixture::exec(db, QStringLiteral("UPDATE t SET name = 'Zed' WHERE id = 2"));
        selectSteps(*window, {2});
        QTest::mouseClick(undo, Qt::LeftButton);
        QVERIFY2(messages().last().contains(QStringLiteral("row id = 2, column name")), qPrintable(messages().last()));
        QVERIFY2(messages().last().contains(QStringLiteral("by someone else")), qPrintable(messages().last()));
        QCOMPARE(rowsOf(db), QStringLiteral("1Ann1,2Zed2,3Cyd30"));

        // Several at once: all or nothing.
        selectSteps(*window, {2, 7});
        QTest::mouseClick(undo, Qt::LeftButton);
        QVERIFY(messages().last().startsWith(QStringLiteral("Nothing was taken back")));
        QCOMPARE(rowsOf(db), QStringLiteral("1Ann1,2Zed2,3Cyd30"));
        // Taking back step 3 together with step 7, the step that blocked it, succeeds with no new
        // message. qty returns to 3 and the name to Cy.
        const int shownBefore = int(messages().size());
        selectSteps(*window, {3, 7});
        QTest::mouseClick(undo, Qt::LeftButton);
        QCOMPARE(int(messages().size()), shownBefore);
        QCOMPARE(rowsOf(db), QStringLiteral("1Ann1,2Zed2,3Cy3"));

        // Past the list's budget the oldest steps go, and a last line says so.
        ChangesWindow::logOf(*model()).setBudget(7, 1 << 20);
        QCOMPARE(window->list()->model()->rowCount(), 8);
        QCOMPARE(line(*window, 7).section(QStringLiteral(" | "), 1, 1),
                 QStringLiteral("2 older steps are no longer listed: the list keeps at most 7 rows of changes."));
        ChangesWindow::logOf(*model()).setBudget(ChangeLog::kRowBudget, ChangeLog::kByteBudget);
    }

    // The steps are step 1, adding Dee as id 4, and step 2, deleting id 2. Both are taken back in
    // one go.
    void addedAndDeletedRowsAreTakenBackTogether()
    {
        const QString db = Fixture::databaseWith(kPeople.arg(Fixture::identityKeyColumn()));
        openTable(db, QStringLiteral("t"));
        QTest::mouseClick(ctl<QPushButton>(Windows::gridEditor(), "cmdAddNewRow"), Qt::LeftButton);
        QCoreApplication::processEvents();
        typeInto(model()->newRowLine(), 1, QStringLiteral("Dee"));
        key(Qt::Key_Up);
        view()->selectRow(lineOf(QStringLiteral("2")));
        Fixture::messages().answers = {MsgAnswer::Yes};
        key(Qt::Key_Delete);
        QCOMPARE(rowsOf(db), QStringLiteral("1Ann1,3Cy3,4Dee"));
        ChangesWindow* window = openChanges();
        QVERIFY(window);
        selectSteps(*window, {1, 2});
        // From the list's context menu this time.
        QAction* undo = nullptr;
        // The list's context menu entries are the view's own actions, so the action is found there
        // by its exact text.
        for (QAction* action : window->list()->actions())
            if (action->text() == QStringLiteral("Undo This Change"))
                undo = action;
        QVERIFY(undo && undo->isEnabled());
        undo->trigger();
        // Taking back asks nothing, so the delete's earlier question stays the only message.
        QCOMPARE(messages().size(), 1); // only the delete's question
        // The deleted row is back with its own identity value.
        QCOMPARE(rowsOf(db), QStringLiteral("1Ann1,2Bob2,3Cy3"));
        // The third column tells what the take-back did. The added row was deleted, and the
        // deleted row was added back with id 2.
        QCOMPARE(line(*window, 0).section(QStringLiteral(" | "), 1, 3),
                 QStringLiteral("Undone: Added | id = 4 | deleted"));
        QCOMPARE(line(*window, 1).section(QStringLiteral(" | "), 1, 3),
                 QStringLiteral("Undone: Deleted | id = 2 | added"));
        // QTRY waits for the grid to show the restored count of three rows.
        QTRY_COMPARE(model()->tableRowCount(), 3);
    }

    // An import's rows are kept within the list's budget: listed, written
    // out as a script that replays it on a copy of the table as it was and
    // one that takes it back, and taken back by Undo This Change. Past the
    // budget it is listed by its count, and neither is done.
    void anImportIsKeptWithinTheBudget_data()
    {
        QTest::addColumn<bool>("keyed");
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<QString>("firstRow");
        QTest::newRow("identity key") << true << ChangeLog::kRowBudget << QStringLiteral("Added | id = 4");
        QTest::newRow("no key") << false << ChangeLog::kRowBudget << QStringLiteral("Added | (14, Ed, 5)");
        QTest::newRow("past the budget") << true << qint64(2) << QString();
    }
    void anImportIsKeptWithinTheBudget()
    {
        QFETCH(bool, keyed);
        QFETCH(qint64, budget);
        QFETCH(QString, firstRow);
        const QString create = keyed ? kPeople.arg(Fixture::identityKeyColumn()) : kKeyless;
        const QString db = Fixture::newDatabase();
        const QString copy = Fixture::newDatabase(QStringLiteral("copy"));
        Fixture::exec(db, create);
        Fixture::exec(copy, create);
        const QString before = rowsOf(db);
        openTable(db, QStringLiteral("t"));
        // The budget is set on the table's log before the import, so it decides whether the
        // import's rows are kept.
        ChangesWindow::logOf(*model()).setBudget(budget, ChangeLog::kByteBudget);
        // The identity column takes no value from a file: the server gives it.
        importFile(writeFile(QStringLiteral("import.csv"),
                             keyed ? "name,qty\r\nEd,5\r\n\"O'Fay, \"\"x\"\"\",\r\nGus,7\r\n"
                                   : "id,name,qty\r\n14,Ed,5\r\n15,\"O'Fay, \"\"x\"\"\",\r\n16,Gus,7\r\n"));
        QTRY_COMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM t")), QStringLiteral("6"));
        const QString after = rowsOf(db);
        activate(Windows::gridEditor());
        ChangesWindow* window = openChanges();
        QVERIFY(window);
        QAbstractItemModel* list = window->list()->model();
        QCOMPARE(line(*window, 0).section(QStringLiteral(" | "), 1, 2),
                 firstRow.isEmpty() ? QStringLiteral("Imported 3 rows | 3 rows (not kept)")
                                    : QStringLiteral("Imported 3 rows | 3 rows"));
        selectSteps(*window, {1});
        auto* undo = window->findChild<QPushButton*>(QStringLiteral("undoChangeButton"));
        // A step that was not kept can be neither scripted nor taken back. Both attempts report
        // it, and db keeps the imported rows.
        if (firstRow.isEmpty()) {
            QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("copyScriptButton")), Qt::LeftButton);
            QVERIFY2(messages().last().contains(QStringLiteral("larger than the 2 rows")), qPrintable(messages().last()));
            QTest::mouseClick(undo, Qt::LeftButton);
            QVERIFY2(messages().last().startsWith(QStringLiteral("Nothing was taken back")), qPrintable(messages().last()));
            QCOMPARE(rowsOf(db), after);
            return;
        }
        window->list()->expand(list->index(0, 0));
        QTRY_COMPARE(list->rowCount(list->index(0, 0)), 3);
        QCOMPARE(line(*window, 0, list->index(0, 0)).section(QStringLiteral(" | "), 1, 2), firstRow);

        // The replay script runs on the copy, which goes from before to after. The take-back
        // script then brings the copy back to before.
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("copyScriptButton")), Qt::LeftButton);
        Fixture::ScriptRun run = Fixture::runInShell(copy, QApplication::clipboard()->text());
        if (run.program.isEmpty())
            QSKIP(Fixture::onServer() ? "tsql (freetds-bin) is not installed" : "sqlite3 is not installed");
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        QCOMPARE(rowsOf(copy), after);
        run = Fixture::runInShell(copy, savedTakeBackScript(*window));
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        QCOMPARE(rowsOf(copy), before);

        // The take-back adds no message, so the import's own report stays the only one.
        QTest::mouseClick(undo, Qt::LeftButton);
        QVERIFY2(messages().size() == 1, qPrintable(messages().join(QLatin1Char('\n'))));
        QCOMPARE(rowsOf(db), before);
        QCOMPARE(line(*window, 0).section(QStringLiteral(" | "), 1, 2), QStringLiteral("Undone: Imported 3 rows | 3 rows"));
    }

    // An import of which a row changed since is not taken back, and the
    // message says which and by what; with the change that came after it,
    // it is. Ctrl+Z still stops at the import.
    void anImportChangedSinceIsNotTakenBack()
    {
        const QString db = Fixture::newDatabase();
        Fixture::exec(db, kPeople.arg(Fixture::identityKeyColumn()));
        const QString before = rowsOf(db);
        openTable(db, QStringLiteral("t"));
        // The import of Ed and Fay is step 1. Ctrl+Z will not take it back and says so; that
        // attempt adds no step.
        importFile(writeFile(QStringLiteral("two.csv"), "name,qty\r\nEd,5\r\nFay,6\r\n"));
        QTRY_COMPARE(rowsOf(db), QStringLiteral("1Ann1,2Bob2,3Cy3,4Ed5,5Fay6"));
        activate(Windows::gridEditor());
        clickCell(0, 0);
        key(Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(messages().last().contains(QStringLiteral("cannot be undone")), qPrintable(messages().last()));
        // Renaming Fay, id 5, is step 2. It changes a row that the import added.
        typeInto(lineOf(QStringLiteral("5")), 1, QStringLiteral("Faye"));
        key(Qt::Key_Up);
        const QString after = QStringLiteral("1Ann1,2Bob2,3Cy3,4Ed5,5Faye6");
        QCOMPARE(rowsOf(db), after);

        ChangesWindow* window = openChanges();
        QVERIFY(window);
        auto* undo = window->findChild<QPushButton*>(QStringLiteral("undoChangeButton"));
        // Step 1 alone is refused, naming row 5, column name and step 2.
        selectSteps(*window, {1});
        QTest::mouseClick(undo, Qt::LeftButton);
        QVERIFY2(messages().last().contains(QStringLiteral("row id = 5, column name")), qPrintable(messages().last()));
        QVERIFY2(messages().last().contains(QStringLiteral("by your step 2 (Edited")), qPrintable(messages().last()));
        QCOMPARE(rowsOf(db), after);

        const qsizetype said = messages().size();
        // Taken back together with step 2, the import goes through silently, and the table is as
        // before.
        selectSteps(*window, {1, 2});
        QTest::mouseClick(undo, Qt::LeftButton);
        QCOMPARE(messages().size(), said);
        QCOMPARE(rowsOf(db), before);
    }

    // The list and Undo This Change carry on once the server, gone for a
    // while, is back: the take-back opens the connection again.
    void theListCarriesOnAfterTheConnectionWasLost()
    {
        // On a server, the case needs both commands to stop and start it. On SQLite the file is
        // moved away and back instead.
        if (Fixture::onServer()
            && (qEnvironmentVariableIsEmpty("TABLOOM_TEST_SQLSERVER_STOP")
                || qEnvironmentVariableIsEmpty("TABLOOM_TEST_SQLSERVER_START")))
            QSKIP("TABLOOM_TEST_SQLSERVER_STOP and _START name no commands that stop and start the server");
        const QString db = Fixture::newDatabase();
        Fixture::exec(db, kPeople.arg(Fixture::identityKeyColumn()));
        openTable(db, QStringLiteral("t"));
        typeInto(lineOf(QStringLiteral("1")), 1, QStringLiteral("Anna"));
        key(Qt::Key_Down);
        ChangesWindow* window = openChanges();
        QVERIFY(window);
        auto* undo = window->findChild<QPushButton*>(QStringLiteral("undoChangeButton"));

        const QString away = db + QStringLiteral(".away");
        // Either branch returns true only when the server or file is back.
        const auto bringBack = [&] {
            return Fixture::onServer() ? runNamedCommand("TABLOOM_TEST_SQLSERVER_START") : QFile::rename(away, db);
        };
        // Whatever fails below, the server is left running for the rest.
        auto restart = qScopeGuard([&] { bringBack(); });
        QVERIFY(Fixture::onServer() ? runNamedCommand("TABLOOM_TEST_SQLSERVER_STOP") : QFile::rename(db, away));
        selectSteps(*window, {1});
        // With the server gone, the take-back fails as a whole, and the edit stays in the
        // database.
        QTest::mouseClick(undo, Qt::LeftButton);
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages().last().startsWith(QStringLiteral("Nothing was taken back")), qPrintable(messages().last()));
        restart.dismiss();
        QVERIFY(bringBack());
        QCOMPARE(rowsOf(db), QStringLiteral("1Anna1,2Bob2,3Cy3"));

        // The failed attempt leaves the step's line unchanged, so it can be tried again.
        QCOMPARE(line(*window, 0).section(QStringLiteral(" | "), 1),
                 QStringLiteral("Edited | id = 1 | name: Ann \u2192 Anna"));
        selectSteps(*window, {1});
        // Now it succeeds with no new message. The editor must open its connection again for this.
        QTest::mouseClick(undo, Qt::LeftButton);
        QVERIFY2(messages().size() == 1, qPrintable(messages().join(QLatin1Char('\n'))));
        QCOMPARE(rowsOf(db), QStringLiteral("1Ann1,2Bob2,3Cy3"));
        QCOMPARE(line(*window, 0).section(QStringLiteral(" | "), 1, 1), QStringLiteral("Undone: Edited"));
        // The grid's writes go on being listed.
        activate(Windows::gridEditor());
        QTRY_COMPARE(shown(lineOf(QStringLiteral("1")), 1), QStringLiteral("Ann"));
        // A later grid edit still reaches the list as the newest step.
        typeInto(lineOf(QStringLiteral("2")), 1, QStringLiteral("Bobby"));
        key(Qt::Key_Down);
        QCOMPARE(rowsOf(db), QStringLiteral("1Ann1,2Bobby2,3Cy3"));
        QCOMPARE(line(*window, 0).section(QStringLiteral(" | "), 1, 2), QStringLiteral("Edited | id = 2"));
    }

    void theOldestStepsGoPastTheBudget()
    {
        // The log is reached by table name alone. This name is not used by the other cases, so the
        // small budget touches nothing else.
        ChangeLog& log = ChangeLog::forTable(QStringLiteral("budget test"));
        auto shape = std::make_shared<TableShape>();
        shape->columns.resize(2);
        shape->columns[0].name = QStringLiteral("id");
        shape->columns[1].name = QStringLiteral("name");
        shape->key = {0};
        log.setBudget(5, 1 << 20);
        // Each change turns (id, "a") into (id, "b") for the given id.
        const auto edit = [](int id) {
            return Change{ChangeKind::Edited, {CellValue(QString::number(id)), CellValue(QStringLiteral("a"))},
                          {CellValue(QString::number(id)), CellValue(QStringLiteral("b"))}, -1};
        };
        // Four one-row steps and then a two-row step make 6 rows against a budget of 5. Step 1 is
        // dropped, so the front step is now number 2.
        for (int i = 1; i <= 4; ++i)
            log.add({edit(i)}, QStringLiteral("Edited"), 1, shape);
        log.add({edit(5), edit(6)}, QStringLiteral("Pasted 2 rows"), 2, shape);
        // 6 rows held against 5: the oldest step went.
        QCOMPARE(log.droppedSteps(), 1);
        QCOMPARE(log.steps().front().number, 2);
        // A step past the whole budget keeps its count alone.
        log.add(ChangeStep(6, edit(7)), QStringLiteral("Pasted 6 rows"), 6, shape);
        QCOMPARE(log.steps().back().rows, 6);
        QVERIFY(log.steps().back().changes().empty());
        QVERIFY(!log.steps().back().notKept.isEmpty());
        SqliteDialect dialect;
        try {
            // Writing a script for that step must throw AppError. Reaching QFAIL means none was
            // thrown.
            ChangeScript(dialect, TableName(QStringLiteral("t")), {&log.steps().back()}, false, {});
            QFAIL("a script of a step not kept was written");
        } catch (const AppError& e) {
            QVERIFY(e.description().contains(QStringLiteral("cannot be written")));
        }

        // A step of many rows opens a piece at a time.
        log.setBudget(ChangeLog::kRowBudget, ChangeLog::kByteBudget);
        // With the default budget restored, a step counting 1000 rows is kept. The model shows no
        // rows under it until the view expands it.
        log.add(ChangeStep(1000, edit(8)), QStringLiteral("Pasted 1,000 rows"), 1000, shape);
        ChangesModel changes;
        changes.setLog(&log);
        QTreeView list;
        list.setModel(&changes);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const QModelIndex big = changes.index(0, 0);
        QCOMPARE(changes.rowCount(big), 0);
        list.expand(big);
        // After expanding, some rows appear but not all 1000. The first child's row column names
        // id 8, from the change the step was built with.
        QTRY_VERIFY(changes.rowCount(big) > 0);
        QVERIFY(changes.rowCount(big) < 1000);
        QCOMPARE(changes.index(0, ChangesModel::RowColumn, big).data().toString(), QStringLiteral("id = 8"));
    }
};

// Q_OBJECT in this .cpp file is why the moc output is included on the next line.
TABLOOM_TEST_MAIN(ChangesTest)
#include "tst_changes.moc"
