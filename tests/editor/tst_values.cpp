// Values edited in the form they have: the zoom window for a whole value,
// flags as check boxes, dates checked before the row is written, and
// captions and cells whose tooltips tell what they hold. Each runs on a
// table held whole and on one held as windows (past a lowered budget).

#include "GridDriver.h"
#include "TestHelpers.h"
#include "ValueForms.h"

#include <QBuffer>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QDir>
#include <QProgressDialog>
#include <QPushButton>
#include <sys/stat.h>

using namespace GridDriver;

namespace {

// Row budget passed to the program under test through TABLOOM_ROW_BUDGET in initTestCase;
// makeTable adds kBudget + 10 = 30 filler rows, so a windowed table is always past it.
constexpr int kBudget = 20;

// Gives a test the "windows" data column with one row per holding, so each such test runs twice.
// makeTable fetches that column, so any test that calls makeTable needs it in its _data function.
void holdings()
{
    QTest::addColumn<bool>("windows");
    QTest::newRow("whole") << false;
    QTest::newRow("windows") << true;
}

// A table of the given columns, its rows, and (held as windows) rows enough
// past the budget, keyed after the test's own.
QString makeTable(const QString& create, const QString& rows, const QString& fillerSelect)
{
    // QFETCH fails at compile or run time unless the current test declares a bool "windows"
    // column, which holdings() or the test's own _data supplies.
    QFETCH(bool, windows);
    const QString db = Fixture::databaseWith(create + QStringLiteral(";\n") + rows);
    // Filler rows are only added for the windowed run; the whole run keeps just the rows given,
    // which stay under the budget.
    if (windows)
        Fixture::fillRows(db, QStringLiteral("t"), kBudget + 10, fillerSelect);
    openTable(db, QStringLiteral("t"));
    // A mismatch only warns and does not fail, so the rest of the test still runs and reports on
    // what it finds.
    if (model()->holding() != (windows ? GridModel::Holding::Windows : GridModel::Holding::Whole))
        qWarning("the table is not held as the test means");
    // Waits until the first cell shows the id 1 of the row every caller inserts, so later reads of
    // shown() see loaded data rather than an empty grid.
    QTest::qWaitFor([] { return shown(0, 0) == QLatin1String("1"); });
    return db;
}

// Upper-case hex of the UTF-8 bytes, in the same form as SQLite's hex(), so stored text can be
// compared byte for byte; "é" gives "C3A9".
QString hexOf(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toHex().toUpper());
}

// Opens Zoom on a cell with Shift+F2 and runs the actions in it.
void zoom(int row, int column, const std::function<void(QDialog*)>& actions)
{
    // Zoom acts on the current cell, so the cell is selected before the shortcut.
    clickCell(row, column);
    bool seen = false;
    // The dialog is modal, so the actions are handed over to run while it is open rather than
    // after key() returns.
    whenModalOpens([&](QDialog* dialog) {
        seen = true;
        actions(dialog);
    });
    key(Qt::Key_F2, Qt::ShiftModifier);
    // seen stays false if no modal dialog opened on the keystroke, which fails the test here
    // instead of in a later assertion.
    QVERIFY2(seen, "Zoom did not open");
    activate(Windows::gridEditor()); // the grid has the keyboard again once Zoom closes
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file yields a marker rather than an empty array, so a comparison
    // with empty expected bytes (the 0-byte case) still fails when Save wrote nothing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Fails the test unless every byte was written.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
}

QByteArray storedBytes(const QString& db)
{
    // The blob is fetched as hex text through SQL and decoded here, so the bytes survive the
    // text-only scalar() helper.
    return QByteArray::fromHex(Fixture::scalar(db, QStringLiteral("SELECT hex(data) FROM t WHERE id=1")).toLatin1());
}

// The grid's cell of bytes: "0x" and the first 16, then how many in all.
QString shownBytes(const QByteArray& bytes)
{
    // Only the first 16 bytes are shown as hex; for 1 byte this is "0x" and two digits, for 0
    // bytes just "0x".
    const QString hex = QStringLiteral("0x") + QString::fromLatin1(bytes.left(16).toHex().toUpper());
    // Past 16 bytes an ellipsis and the full count follow, grouped by the default locale; 8000
    // bytes gives 32 hex digits then "… (8,000 bytes)" in an English locale.
    return bytes.size() <= 16 ? hex : hex + QStringLiteral("\u2026 (%1 bytes)").arg(QLocale().toString(bytes.size()));
}

} // namespace

class ValuesTest : public QObject {
    Q_OBJECT
private slots:
    // Set before any test opens a table, so every table in the run sees the lowered budget of 20
    // rows.
    void initTestCase() { qputenv("TABLOOM_ROW_BUDGET", QByteArray::number(kBudget)); }
    // Each test function and each data row starts from a fresh fixture.
    void init() { Fixture::reset(); }

    void zoomKeepsLineBreaksAndTabsByteForByte_data() { holdings(); }
    void zoomKeepsLineBreaksAndTabsByteForByte()
    {
        // The declared length 400 is what the Zoom length label counts against.
        const QString db = makeTable(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, body varchar(400))"),
                                     QStringLiteral("INSERT INTO t VALUES (1, 'one')"), QStringLiteral("i + 100, 'x'"));
        zoom(0, 1, [](QDialog* dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Zoom \u2013 body"));
            // "one" is 3 characters of the 400 the column takes.
            QCOMPARE(ctl<QLabel>(dialog, "lblLength")->text(), QStringLiteral("3 of 400"));
            auto* box = ctl<QPlainTextEdit>(dialog, "txtValue");
            QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(box, Qt::Key_Return);
            QTest::keyClick(box, Qt::Key_Tab);
            // Each character is sent as the event's text with no key code, so "é" arrives as typed
            // text rather than through a key mapping.
            for (const QChar ch : QStringLiteral("two \u00e9"))
                QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            // 3 for "one", 1 for the line break, 1 for the tab and 5 for "two é": the label counts
            // characters, so "é" counts once although it is two UTF-8 bytes.
            QCOMPARE(ctl<QLabel>(dialog, "lblLength")->text(), QStringLiteral("10 of 400"));
            Fixture::screenshot(dialog, QStringLiteral("zoom"));
            // Ctrl+Return accepts Zoom; a plain Return would have put a line break into the text.
            QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
        });
        const QString typed = QStringLiteral("one\n\ttwo \u00e9");
        // The cell shows the first line; the tooltip the lines.
        QCOMPARE(shown(0, 1), QStringLiteral("one\u2026"));
        // The tooltip is HTML, so it is read through a text document to test its plain text.
        QTextDocument tip;
        tip.setHtml(model()->index(0, 1).data(Qt::ToolTipRole).toString());
        QVERIFY(tip.toPlainText().contains(QStringLiteral("two")));
        // The edit is pending until the row is left, so the database still has the old value here.
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT body FROM t WHERE id=1")), QStringLiteral("one"));
        key(Qt::Key_Down);
        // Hex comparison proves the line break, the tab and the two bytes of "é" were stored
        // exactly as typed: "6F6E650A0974776F20C3A9".
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT hex(body) FROM t WHERE id=1")), hexOf(typed));
    }

    void zoomSetsNullCancelsAndShowsReadOnlyCells_data() { holdings(); }
    void zoomSetsNullCancelsAndShowsReadOnlyCells()
    {
        // shout is generated from body, so its cell must not be editable.
        const QString db = makeTable(
            QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, body varchar(40), shout varchar(50) "
                           "GENERATED ALWAYS AS (upper(body)))"),
            QStringLiteral("INSERT INTO t (id, body) VALUES (1, 'calm')"), QStringLiteral("i + 100, 'x'"));
        // Retries because the read-only flag may be known only after the column details arrive.
        QTRY_VERIFY(!(model()->flags(model()->index(0, 2)) & Qt::ItemIsEditable));
        zoom(0, 2, [](QDialog* dialog) {
            QVERIFY(ctl<QPlainTextEdit>(dialog, "txtValue")->isReadOnly());
            QVERIFY(!ctl<QCheckBox>(dialog, "chkNull")->isEnabled());
            QVERIFY(!ctl<QPushButton>(dialog, "cmdOK")->isVisible());
        });
        zoom(0, 1, [](QDialog* dialog) {
            QTest::keyClicks(ctl<QPlainTextEdit>(dialog, "txtValue"), QStringLiteral("never"));
            // Escape discards the typed text, so no row becomes pending.
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QVERIFY(!model()->hasPendingRow());
        zoom(0, 1, [](QDialog* dialog) {
            // Ticking NULL and pressing OK is what turns body into NULL.
            QTest::mouseClick(ctl<QCheckBox>(dialog, "chkNull"), Qt::LeftButton);
            QTest::mouseClick(ctl<QPushButton>(dialog, "cmdOK"), Qt::LeftButton);
        });
        QVERIFY(model()->index(0, 1).data(GridModel::IsNullRole).toBool());
        // Leaving the row writes it.
        key(Qt::Key_Down);
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT body IS NULL FROM t WHERE id=1")), QStringLiteral("1"));

        // On a NULL the keyboard starts in the text box, and what is typed
        // there (a space too) is the value: NULL unticks itself.
        bool typedInTheBox = false;
        // Starts true so the check after Zoom fails if the actions never ran, as typedInTheBox
        // starts false for the same reason.
        bool nullLeft = true;
        zoom(0, 1, [&](QDialog* dialog) {
            // The dialog is activated first so focused() reports where its keyboard focus actually
            // is.
            activate(*dialog);
            typedInTheBox = focused() == ctl<QPlainTextEdit>(dialog, "txtValue");
            // Keys go to whatever has focus, not to the box by name, so the test also proves the
            // box had focus.
            QTest::keyClicks(focused(), QStringLiteral("hello world"));
            nullLeft = ctl<QCheckBox>(dialog, "chkNull")->isChecked();
            QTest::mouseClick(ctl<QPushButton>(dialog, "cmdOK"), Qt::LeftButton);
        });
        QVERIFY(typedInTheBox);
        QVERIFY(!nullLeft);
        key(Qt::Key_Down);
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT body FROM t WHERE id=1")), QStringLiteral("hello world"));
    }

    void bitTogglesWithSpaceAndClickAndTakesNull_data() { holdings(); }
    void bitTogglesWithSpaceAndClickAndTakesNull()
    {
        // Row 1 holds 0 and row 2 holds NULL, so both an unchecked and a NULL flag are shown.
        const QString db = makeTable(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, done BIT)"),
                                     QStringLiteral("INSERT INTO t VALUES (1, 0);\nINSERT INTO t VALUES (2, NULL)"),
                                     QStringLiteral("i + 100, 1"));
        auto state = [](int row) { return model()->index(row, 1).data(Qt::CheckStateRole).toInt(); };
        QCOMPARE(state(0), int(Qt::Unchecked));
        // A NULL flag is drawn as the partly checked state.
        QCOMPARE(state(1), int(Qt::PartiallyChecked));
        QCOMPARE(shown(0, 1), QString()); // the box alone
        // The data tag keeps the two holdings' screenshots apart.
        Fixture::screenshot(&Windows::gridEditor(), QStringLiteral("grid-bits-%1").arg(QTest::currentDataTag()));

        clickCell(0, 1);
        // Space toggles the current flag from 0 to 1.
        key(Qt::Key_Space);
        QCOMPARE(state(0), int(Qt::Checked));
        // Moving down leaves row 1 and writes it.
        key(Qt::Key_Down);
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT done FROM t WHERE id=1")), QStringLiteral("1"));

        // A click on the box of a NULL sets it; Ctrl+0 makes it NULL again.
        QTableView* v = view();
        const QRect cell = v->visualRect(model()->index(1, 1));
        // Clicks 10 pixels in from the cell's left edge at its vertical middle, on the box rather
        // than elsewhere in the cell.
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 10, cell.center().y()));
        QCOMPARE(state(1), int(Qt::Checked));
        // Moving up writes row 2 and lands on row 1 (grid row 0), which Ctrl+0 then sets to NULL.
        key(Qt::Key_Up);
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT done FROM t WHERE id=2")), QStringLiteral("1"));
        key(Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(state(0), int(Qt::PartiallyChecked));
        key(Qt::Key_Down);
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT done IS NULL FROM t WHERE id=1")), QStringLiteral("1"));
    }

    void wrongDateIsRefusedWithTypingKept_data() { holdings(); }
    void wrongDateIsRefusedWithTypingKept()
    {
        // The stored value is the one the refused edit must leave untouched.
        const QString db = makeTable(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, due datetime)"),
                                     QStringLiteral("INSERT INTO t VALUES (1, '2024-01-31 10:00:00')"),
                                     QStringLiteral("i + 100, NULL"));
        // February 2024 has 29 days, so the 30th is no date.
        typeInto(0, 1, QStringLiteral("2024-02-30 10:00"));
        key(Qt::Key_Down);
        // The row stays pending after the refusal, so the user's typing is not lost.
        QCOMPARE(model()->pendingRow(), 0);
        QCOMPARE(shown(0, 1), QStringLiteral("2024-02-30 10:00"));
        // Exactly one message, and it names the column.
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages().first().contains(QStringLiteral("column \"due\"")), qPrintable(messages().first()));
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT due FROM t WHERE id=1")), QStringLiteral("2024-01-31 10:00:00"));
        // Corrected, it goes.
        typeInto(0, 1, QStringLiteral("2024-02-29 10:00"));
        key(Qt::Key_Down);
        // 2024 is a leap year, so the 29th is written, in the form it was typed.
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT due FROM t WHERE id=1")), QStringLiteral("2024-02-29 10:00"));
    }

    // Letters typed into a number cell are refused before the server sees
    // them, the typing kept; the cell emptied is NULL, not an empty text.
    void numberCellTakesANumberOrNull_data() { holdings(); }
    void numberCellTakesANumberOrNull()
    {
        const QString db = makeTable(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, qty int)"),
                                     QStringLiteral("INSERT INTO t VALUES (1, 5)"), QStringLiteral("i + 100, 1"));
        // "abc" is refused before any write reaches the database.
        typeInto(0, 1, QStringLiteral("abc"));
        key(Qt::Key_Down);
        QCOMPARE(messages().size(), 1);
        // The message counts rows from 1, so grid row 0 is "Row 1".
        QVERIFY2(messages().first().startsWith(QStringLiteral("Row 1: qty takes a whole number, not \"abc\".")),
                 qPrintable(messages().first()));
        QCOMPARE(shown(0, 1), QStringLiteral("abc"));
        // The cell is emptied by typing nothing and then Delete.
        typeInto(0, 1, QString());
        key(Qt::Key_Delete);
        key(Qt::Key_Down);
        // Still one message: the emptied cell raised no new refusal.
        QCOMPARE(messages().size(), 1);
        // typeof() tells a NULL apart from an empty text, which a plain SELECT of qty would not.
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT typeof(qty) FROM t WHERE id=1")), QStringLiteral("null"));
    }

    // A column that takes no NULL but has a default: a new row's cell left
    // empty, typed and emptied, or pasted empty gets the default; an
    // existing row's cell set to NULL or pasted empty is refused, naming
    // the column.
    void anEmptiedCellOfANewRowTakesTheColumnsDefault_data() { holdings(); }
    void anEmptiedCellOfANewRowTakesTheColumnsDefault()
    {
        // qty takes no NULL and defaults to 3; note is free, so a pasted row can fill it.
        const QString db = makeTable(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, qty int NOT NULL DEFAULT 3, "
                                                    "note varchar(20))"),
                                     QStringLiteral("INSERT INTO t VALUES (1, 5, 'one')"), QStringLiteral("i + 100, 1, 'x'"));
        const auto storedQty = [&](int id) {
            return Fixture::scalar(db, QStringLiteral("SELECT qty FROM t WHERE id=%1").arg(id));
        };
        // Starts a new row on the new-row line by typing its id, 7.
        typeInto(model()->newRowLine(), 0, QStringLiteral("7"));
        key(Qt::Key_Tab);
        type(QStringLiteral("9"));
        key(Qt::Key_Return);
        // Back on that new row's qty cell, the 9 just typed is cleared so the cell is left empty.
        typeInto(view()->currentIndex().row(), 1, QString());
        key(Qt::Key_Delete);
        key(Qt::Key_Down);
        QCOMPARE(messages(), QStringList());
        // No message, and the new row got the column's default 3 instead of NULL.
        QCOMPARE(storedQty(7), QStringLiteral("3"));

        // One tab-separated row: id 8, an empty qty, and note "pasted".
        QApplication::clipboard()->setText(QStringLiteral("8\t\tpasted\n"));
        clickCell(model()->newRowLine(), 0);
        key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(messages(), QStringList());
        QCOMPARE(storedQty(8), QStringLiteral("3"));

        clickCell(0, 1);
        // Ctrl+0 sets the existing row's qty to NULL, which must be refused as no default applies
        // to an existing row.
        key(Qt::Key_0, Qt::ControlModifier); // Set to NULL
        key(Qt::Key_Down);
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages().first().contains(QStringLiteral("qty may not be empty")), qPrintable(messages().first()));
        // A clipboard of one empty line pastes a single empty cell.
        QApplication::clipboard()->setText(QStringLiteral("\n"));
        // Escape drops the refused pending edit before the paste is tried.
        key(Qt::Key_Escape);
        clickCell(0, 1);
        key(Qt::Key_V, Qt::ControlModifier);
        // The paste is refused too, adding a second message.
        QCOMPARE(messages().size(), 2);
        QVERIFY2(messages().last().contains(QStringLiteral("qty may not be empty")), qPrintable(messages().last()));
        // Row 1 keeps the 5 it started with after both refusals.
        QCOMPARE(storedQty(1), QStringLiteral("5"));
    }

    // The user's short date form is taken and written as ISO; Alt+Down's
    // calendar sets the date part and keeps the time.
    void localeDateIsStoredAsIsoAndCalendarPicksADay()
    {
        // A German default locale makes "14.03.24" the user's short date form.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The guard restores the C locale even when a failed comparison returns early from the
        // test.
        auto back = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, born date, due datetime);\n"
                                                                "INSERT INTO t VALUES (1, NULL, '2024-01-31 10:00:00')"));
        openTable(db, QStringLiteral("t"));
        // Day, month and two-digit year in the German order, read as 14 March 2024.
        typeInto(0, 1, QStringLiteral("14.03.24"));
        key(Qt::Key_Return);
        QCOMPARE(shown(0, 1), QStringLiteral("2024-03-14"));
        clickCell(0, 2);
        // Alt+Down opens the calendar popup on the datetime cell.
        key(Qt::Key_Down, Qt::AltModifier);
        auto* calendar = qobject_cast<QCalendarWidget*>(QApplication::activePopupWidget());
        QVERIFY(calendar);
        // The calendar opens on the cell's current date.
        QCOMPARE(calendar->selectedDate(), QDate(2024, 1, 31));
        calendar->setSelectedDate(QDate(2024, 2, 5));
        // Return in the calendar takes the day; the Return after it commits the cell, and Down
        // writes the row.
        QTest::keyClick(calendar->focusWidget(), Qt::Key_Return);
        key(Qt::Key_Return);
        key(Qt::Key_Down);
        // Both sides go through joinedRows, so the expected values are formatted the same way as
        // the stored ones; the time 10:00:00 is kept.
        QCOMPARE(Fixture::joinedRows(db, QStringLiteral("SELECT born, due FROM t")),
                 Fixture::joinedRows(db, QStringLiteral("SELECT '2024-03-14', '2024-02-05 10:00:00'")));
    }

    void captionsTellTheColumnAndTooltipsArePlainText()
    {
        // The trigger aborts every update with a message holding markup, which must reach the
        // tooltips as literal text.
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name nvarchar(40) NOT NULL, "
                                                                "price decimal(10,2), twice INT GENERATED ALWAYS AS (price * 2));\n"
                                                                "INSERT INTO t (id, name, price) VALUES (1, 'Ann', 2.5);\n"
                                                                "CREATE TRIGGER no BEFORE UPDATE ON t BEGIN SELECT RAISE(ABORT, 'no <b>x</b>'); END"));
        openTable(db, QStringLiteral("t"));
        // Renders the HTML tooltip to plain text; tags that were not escaped would vanish here and
        // the checks for "<b>x</b>" would fail.
        auto tip = [](const QVariant& html) {
            QTextDocument document;
            document.setHtml(html.toString());
            return document.toPlainText();
        };
        auto caption = [&](int column) { return tip(model()->headerData(column, Qt::Horizontal, Qt::ToolTipRole)); };
        // Retries because the column details behind the captions may arrive after the table opens.
        QTRY_VERIFY2(caption(0).contains(QStringLiteral("part of the primary key")), qPrintable(caption(0)));
        // As declared, though SQLite's driver calls every column of a result
        // nullable and gives a decimal no scale.
        QVERIFY2(caption(1).startsWith(QStringLiteral("nvarchar(40), NOT NULL")), qPrintable(caption(1)));
        QVERIFY2(caption(2).startsWith(QStringLiteral("decimal(10,2), NULL")), qPrintable(caption(2)));
        QVERIFY2(caption(3).contains(QStringLiteral("computed")), qPrintable(caption(3)));

        // Editing name fires the trigger, so the write fails.
        typeInto(0, 1, QStringLiteral("Bob"));
        key(Qt::Key_Down);
        QVERIFY(!model()->pendingFailure().isEmpty());
        QVERIFY2(tip(model()->index(0, 1).data(Qt::ToolTipRole)).contains(QStringLiteral("no <b>x</b>")),
                 qPrintable(model()->index(0, 1).data(Qt::ToolTipRole).toString()));
        // The row's header tooltip also carries the failure text.
        QVERIFY(tip(model()->headerData(0, Qt::Vertical, Qt::ToolTipRole)).contains(QStringLiteral("no <b>x</b>")));
    }

    void bytesRoundTripThroughGridZoomAndFiles_data()
    {
        QTest::addColumn<bool>("windows");
        QTest::addColumn<int>("size");
        // Eight data rows: sizes 0, 1, 8000 and 1000000, each for both holdings.
        for (const bool windows : {false, true})
            for (const int size : {0, 1, 8000, 1000000})
                QTest::addRow("%s, %d bytes", windows ? "windows" : "whole", size) << windows << size;
    }
    void bytesRoundTripThroughGridZoomAndFiles()
    {
        QFETCH(int, size);
        const QString db = makeTable(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, data BLOB)"),
                                     QStringLiteral("INSERT INTO t VALUES (1, %1)")
                                         .arg(size == 0 ? QStringLiteral("x''") : QStringLiteral("randomblob(%1)").arg(size)),
                                     QStringLiteral("i + 100, x'00'"));
        const QByteArray read = storedBytes(db);
        QCOMPARE(read.size(), size);
        QCOMPARE(shown(0, 1), shownBytes(read));
        // Saved as they are; a file of other bytes loaded in their place.
        const QString saved = Fixture::tempPath(QStringLiteral("saved.bin"));
        const QString other = Fixture::tempPath(QStringLiteral("other.bin"));
        // Every bit is inverted, so the other file differs from the stored bytes at every byte
        // when there are any.
        QByteArray flipped = read;
        for (char& b : flipped)
            b = char(~b);
        writeFile(other, flipped);
        // Answers are given in the order the file dialogs open below: Save first, then Load.
        Fixture::fileDialogs().answers = {saved, other};
        zoom(0, 1, [](QDialog* dialog) {
            QTest::mouseClick(ctl<QPushButton>(dialog, "cmdSave"), Qt::LeftButton);
            QTest::mouseClick(ctl<QPushButton>(dialog, "cmdLoad"), Qt::LeftButton);
            // Ctrl+Return accepts Zoom with the loaded bytes in the box.
            QTest::keyClick(ctl<QPlainTextEdit>(dialog, "txtValue"), Qt::Key_Return, Qt::ControlModifier);
        });
        // Save wrote the bytes that were in the cell, unchanged.
        QCOMPARE(readFile(saved), read);
        key(Qt::Key_Down);
        QCOMPARE(storedBytes(db), flipped);
        // Typed as hex: a byte more, in either case, spaced as the user likes.
        zoom(0, 1, [](QDialog* dialog) {
            auto* box = ctl<QPlainTextEdit>(dialog, "txtValue");
            QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
            // A space and one hex digit make an odd count of digits: half a byte.
            QTest::keyClicks(box, QStringLiteral(" a"));
            QTest::mouseClick(ctl<QPushButton>(dialog, "cmdOK"), Qt::LeftButton);
            // Half a byte is refused, the typing kept.
            QVERIFY(dialog->isVisible());
            // On OK the dialog stays open and the label says the text is not binary.
            QVERIFY(ctl<QLabel>(dialog, "lblLength")->text().startsWith(QStringLiteral("Not binary")));
            QVERIFY(box->toPlainText().endsWith(QStringLiteral(" a")));
            // "B" completes the byte as "aB"; lower and upper case together read as 0xAB.
            QTest::keyClicks(box, QStringLiteral("B"));
            QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
        });
        key(Qt::Key_Down);
        QCOMPARE(storedBytes(db), flipped + QByteArray("\xAB", 1));
        // Retries because a windowed table reads the row back with its window.
        QTRY_COMPARE(shown(0, 1), shownBytes(flipped + QByteArray("\xAB", 1))); // windows: read back with its window
    }

    void zoomPreviewsAPictureAndTheGridRefusesHalfAByte_data() { holdings(); }
    void zoomPreviewsAPictureAndTheGridRefusesHalfAByte()
    {
        const QString db = makeTable(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, data varbinary(200))"),
                                     QStringLiteral("INSERT INTO t VALUES (1, NULL)"), QStringLiteral("i + 100, NULL"));
        // "0x" and a single hex digit is half a byte, so the write fails.
        typeInto(0, 1, QStringLiteral("0x0"));
        key(Qt::Key_Down);
        QVERIFY2(model()->pendingFailure().contains(QStringLiteral("is not binary")), qPrintable(model()->pendingFailure()));
        // The edit role still holds what was typed after the failure.
        QCOMPARE(model()->index(0, 1).data(Qt::EditRole).toString(), QStringLiteral("0x0"));
        // Escape drops the pending row, so the cell is NULL again before Zoom opens.
        key(Qt::Key_Escape);
        // A small single-colour picture encoded as PNG, so Zoom has an image to preview.
        QImage picture(48, 32, QImage::Format_RGB32);
        picture.fill(QColor(40, 120, 200));
        QByteArray png;
        QBuffer buffer(&png);
        picture.save(&buffer, "PNG");
        const QString path = Fixture::tempPath(QStringLiteral("picture.png"));
        writeFile(path, png);
        Fixture::fileDialogs().answers = {path};
        zoom(0, 1, [&](QDialog* dialog) {
            // The preview is hidden while the value is NULL and shown once image bytes are loaded.
            QVERIFY(!ctl<QLabel>(dialog, "lblPicture")->isVisible());
            QTest::mouseClick(ctl<QPushButton>(dialog, "cmdLoad"), Qt::LeftButton);
            QVERIFY(ctl<QLabel>(dialog, "lblPicture")->isVisible());
            // The label counts the PNG's bytes against the column's 200, grouped by the default
            // locale.
            QCOMPARE(ctl<QLabel>(dialog, "lblLength")->text(),
                     QStringLiteral("%1 of 200 bytes").arg(QLocale().toString(png.size())));
            Fixture::screenshot(dialog, QStringLiteral("zoom-picture"));
            // Escape cancels, so the cell stays NULL whatever was loaded.
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QVERIFY(model()->index(0, 1).data(GridModel::IsNullRole).toBool());
    }

    // Load from File takes only a regular file the column can hold: a pipe
    // or a device would be read for ever, a folder is no file, and bytes
    // past the column's size are refused in words, the box left as it was.
    void zoomLoadsOnlyAFileTheColumnCanHold_data()
    {
        // Every data row sets windows to false, so this test runs only on a table held whole.
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("said"); // empty: loaded
        const QString notAFile = QStringLiteral("is not a file whose bytes can be loaded");
        QTest::newRow("a pipe") << false << "pipe" << notAFile;
        QTest::newRow("a device") << false << "/dev/zero" << notAFile;
        QTest::newRow("a folder") << false << "folder" << notAFile;
        // One byte past the column's 200.
        QTest::newRow("past the column") << false << "201" << "holds 201 bytes, more than the 200 column takes";
        // Exactly the column's size loads, and "" expects no message.
        QTest::newRow("the column's size") << false << "200" << "";
    }

    void zoomLoadsOnlyAFileTheColumnCanHold()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, said);
        const QString db = makeTable(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, data varbinary(200))"),
                                     QStringLiteral("INSERT INTO t VALUES (1, NULL)"), QStringLiteral("i + 100, NULL"));
        QString path = chosen;
        if (chosen == QLatin1String("pipe")) {
            path = Fixture::tempPath(QStringLiteral("zoom.pipe"));
            // mkfifo fails when the path already exists, so any earlier file is removed first.
            QFile::remove(path);
            // The fifo is readable and writable by the owner only; nothing ever writes to it.
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else if (chosen == QLatin1String("folder")) {
            path = Fixture::tempPath(QStringLiteral("zoom.folder"));
            QVERIFY(QDir().mkpath(path));
        } else if (!chosen.startsWith(QLatin1Char('/'))) {
            path = Fixture::tempPath(QStringLiteral("zoom.bin"));
            writeFile(path, QByteArray(chosen.toInt(), '\x7f'));
        }
        Fixture::fileDialogs().answers = {path};
        zoom(0, 1, [&](QDialog* dialog) {
            QTest::mouseClick(ctl<QPushButton>(dialog, "cmdLoad"), Qt::LeftButton);
            const QString length = ctl<QLabel>(dialog, "lblLength")->text();
            if (said.isEmpty()) {
                QVERIFY2(messages().isEmpty(), qPrintable(messages().join(QLatin1Char('|'))));
                QCOMPARE(length, QStringLiteral("200 of 200 bytes"));
            } else {
                QCOMPARE(messages().size(), 1);
                QVERIFY2(messages().first().contains(said), qPrintable(messages().first()));
                // On refusal the box is left as it was, still NULL.
                QVERIFY(ctl<QCheckBox>(dialog, "chkNull")->isChecked());
            }
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        // Zoom was cancelled, so the cell is NULL in every case.
        QVERIFY(model()->index(0, 1).data(GridModel::IsNullRole).toBool());
    }

    // A big file is loaded with a progress window whose Cancel leaves the
    // box as it was; let be, its bytes arrive whole.
    void zoomLoadsABigFileWithProgressAndCancel_data()
    {
        QTest::addColumn<bool>("windows");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancelled") << false << true;
        QTest::newRow("loaded") << false << false;
    }

    void zoomLoadsABigFileWithProgressAndCancel()
    {
        QFETCH(bool, cancel);
        // A server database gets varbinary(max) and SQLite gets BLOB, neither with a size limit.
        makeTable(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, data %1)").arg(Fixture::onServer() ? QStringLiteral("varbinary(max)") : QStringLiteral("BLOB")),
                  QStringLiteral("INSERT INTO t VALUES (1, NULL)"), QStringLiteral("i + 100, NULL"));
        const QString path = Fixture::tempPath(QStringLiteral("big.bin"));
        // 6 << 20 is 6,291,456 bytes, enough to bring up the progress window.
        writeFile(path, QByteArray(6 << 20, '\x5a'));
        Fixture::fileDialogs().answers = {path};
        zoom(0, 1, [&](QDialog* dialog) {
            bool progressShown = false;
            // A zero timer fires only when an event loop runs, which happens while Load is
            // working; the progress window is then the active modal widget.
            QTimer::singleShot(0, [&] {
                auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
                progressShown = progress != nullptr;
                if (cancel && progress)
                    QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
            });
            QTest::mouseClick(ctl<QPushButton>(dialog, "cmdLoad"), Qt::LeftButton);
            QVERIFY(progressShown);
            QVERIFY(messages().isEmpty());
            // NULL stays ticked only when the load was cancelled.
            QCOMPARE(ctl<QCheckBox>(dialog, "chkNull")->isChecked(), cancel);
            if (!cancel)
                QCOMPARE(ctl<QLabel>(dialog, "lblLength")->text(),
                         QStringLiteral("%1 bytes").arg(QLocale().toString(6 << 20)));
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
    }

    // Save to File asks before it replaces a file that is there.
    void zoomAsksBeforeReplacingAFile_data()
    {
        QTest::addColumn<bool>("windows");
        QTest::addColumn<bool>("replace");
        QTest::newRow("kept") << false << false;
        QTest::newRow("replaced") << false << true;
    }

    void zoomAsksBeforeReplacingAFile()
    {
        QFETCH(bool, replace);
        makeTable(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, data varbinary(200))"),
                  QStringLiteral("INSERT INTO t VALUES (1, NULL)"), QStringLiteral("i + 100, NULL"));
        const QString path = Fixture::tempPath(QStringLiteral("there.bin"));
        writeFile(path, QByteArray("there before"));
        Fixture::fileDialogs().answers = {path};
        // The message box answers Yes to replace the file or No to keep it.
        Fixture::messages().answers = {replace ? MsgAnswer::Yes : MsgAnswer::No};
        zoom(0, 1, [](QDialog* dialog) {
            // Typed hex into the NULL cell's box; "01 02" is the two bytes 0x01 and 0x02.
            QTest::keyClicks(ctl<QPlainTextEdit>(dialog, "txtValue"), QStringLiteral("01 02"));
            QTest::mouseClick(ctl<QPushButton>(dialog, "cmdSave"), Qt::LeftButton);
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages().first().contains(QStringLiteral("already exists. Replace it?")), qPrintable(messages().first()));
        // The file holds the typed bytes only when replacing was allowed.
        QCOMPARE(readFile(path), replace ? QByteArray("\x01\x02") : QByteArray("there before"));
    }

    void datesAreTakenInTheirForms_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("iso"); // empty: refused
        // Forms are passed as int so they fit a test data column, and cast back to ValueForm
        // below.
        const int date = int(ValueForm::Date), time = int(ValueForm::Time), stamp = int(ValueForm::DateTime);
        QTest::newRow("iso date") << date << "2024-02-29" << "2024-02-29";
        // 2023 is no leap year, so 29 February is refused.
        QTest::newRow("no such day") << date << "2023-02-29" << "";
        // US order month/day/year; the two-digit year 24 is read as 2024.
        QTest::newRow("locale, two-digit year") << date << "3/14/24" << "2024-03-14";
        QTest::newRow("locale, four-digit year") << date << "3/14/1999" << "1999-03-14";
        QTest::newRow("stamp with fraction and offset") << stamp << "2024-03-14 09:30:15.1234567 +01:00"
                                                       << "2024-03-14 09:30:15.1234567 +01:00";
        // A "T" between date and time is accepted and written as a space, with no seconds added.
        QTest::newRow("T between") << stamp << "2024-03-14T09:30" << "2024-03-14 09:30";
        // Hour 24 is refused, as is minute 60 in the time row.
        QTest::newRow("hour 24") << stamp << "2024-03-14 24:00" << "";
        QTest::newRow("words") << stamp << "tomorrow" << "";
        QTest::newRow("time") << time << "23:59:59.5" << "23:59:59.5";
        QTest::newRow("minute 60") << time << "10:60" << "";
    }
    void datesAreTakenInTheirForms()
    {
        QFETCH(int, form);
        QFETCH(QString, typed);
        QFETCH(QString, iso);
        // The locale is fixed to English (United States) whatever the default is; a refusal gives
        // no value, and value_or turns it into the empty string the data expects.
        QCOMPARE(IsoDateTime(ValueForm(form), typed, QLocale(QLocale::English, QLocale::UnitedStates)).value_or(QString()), iso);
    }
};

TABLOOM_TEST_MAIN(ValuesTest)
#include "tst_values.moc"
