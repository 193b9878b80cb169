// Keys of other tables shown and chosen by what they mean: the referenced
// row's label beside the key, the drop-down that searches the referenced
// table as the user types, a key the referenced table lacks refused before
// the row is written, and "Go to Referenced Row" with Back. Each runs on a
// table held whole and on one held as windows (past a lowered budget).

#include "CellDelegate.h"
#include "ConnectionString.h"
#include "Recordset.h"
#include "ReferenceLabels.h"
#include "GridDriver.h"
#include "TestHelpers.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QLabel>
#include <QSignalSpy>
#include <QTextDocument>

using namespace GridDriver;

namespace {

constexpr int kBudget = 20;

// How long a test waits for what is read on a connection of its own (the
// rows of a window, the labels of referenced rows): a busy server can take
// longer than QTRY's five seconds to log that connection in and answer.
constexpr int kWindowReadWait = 30000;

// t refers to people by one column (labelled by full_name), to codes by two
// (labelled by its first text column), and to sizes, which has no text.
const char* const kTables = R"(
CREATE TABLE people (id INTEGER PRIMARY KEY, full_name varchar(40));
CREATE TABLE codes (a INTEGER, b INTEGER, note varchar(20), PRIMARY KEY (a, b));
CREATE TABLE sizes (n INTEGER PRIMARY KEY, factor INTEGER);
CREATE TABLE t (id INTEGER PRIMARY KEY, who INTEGER REFERENCES people (id), ca INTEGER, cb INTEGER,
                size INTEGER REFERENCES sizes (n), FOREIGN KEY (ca, cb) REFERENCES codes (a, b));
INSERT INTO people VALUES (1, 'Alice'), (2, 'Bob'), (3, 'Carol'), (4, 'Bobby');
INSERT INTO codes VALUES (1, 1, 'one-one'), (1, 2, 'one-two');
INSERT INTO sizes VALUES (5, 10);
INSERT INTO t VALUES (1, 2, 1, 2, 5), (2, 1, 1, 1, NULL);
)";

void holdings()
{
    QTest::addColumn<bool>("windows");
    QTest::newRow("whole") << false;
    QTest::newRow("windows") << true;
}

QString openReferringTable()
{
    QFETCH(bool, windows);
    const QString db = Fixture::databaseWith(QString::fromLatin1(kTables));
    if (windows)
        Fixture::fillRows(db, QStringLiteral("t"), kBudget + 10, QStringLiteral("i + 100, 3, 1, 1, NULL"));
    openTable(db, QStringLiteral("t"));
    if (model()->holding() != (windows ? GridModel::Holding::Windows : GridModel::Holding::Whole))
        qWarning("the table is not held as the test means");
    return db;
}

QString painted(int row, int column)
{
    return static_cast<CellDelegate*>(view()->itemDelegate())->shownText(model()->index(row, column));
}

QString who(const QString& db)
{
    return Fixture::scalar(db, QStringLiteral("SELECT who FROM t WHERE id = 1"));
}

// The drop-down's list, once it shows (a window of its own).
QAbstractItemView* shownList()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("referenceList") && widget->isVisible())
            return static_cast<QAbstractItemView*>(widget);
    return nullptr;
}

QAction* goToReferencedRow()
{
    for (QAction* action : Windows::gridEditor().findChildren<QAction*>())
        if (action->text() == QStringLiteral("Go to Referenced Row"))
            return action;
    return nullptr;
}

} // namespace

class ReferencesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("TABLOOM_ROW_BUDGET", QByteArray::number(kBudget)); }
    void init() { Fixture::reset(); }

    // One column, two columns, and a referenced table without text: the
    // label on the reference's first column, the key alone where there is none.
    void referenceColumnsShowLabels_data() { holdings(); }
    void referenceColumnsShowLabels()
    {
        openReferringTable();
        QTRY_COMPARE(painted(0, 1), QStringLiteral("2 \u00b7 Bob"));
        QTRY_COMPARE(painted(1, 1), QStringLiteral("1 \u00b7 Alice"));
        QTRY_COMPARE(painted(0, 2), QStringLiteral("1 \u00b7 one-two"));
        QTRY_COMPARE(painted(1, 2), QStringLiteral("1 \u00b7 one-one"));
        QCOMPARE(painted(0, 3), QStringLiteral("2"));
        QCOMPARE(painted(0, 4), QStringLiteral("5"));
        QCOMPARE(painted(1, 4), QStringLiteral("NULL"));
        // The cell itself, and so copy and the exports, hold the key alone.
        QCOMPARE(shown(0, 1), QStringLiteral("2"));
        // The captions say which table each reference column refers to.
        auto caption = [](int column) {
            QTextDocument tip;
            tip.setHtml(model()->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString());
            return tip.toPlainText();
        };
        QVERIFY2(caption(1).contains(QStringLiteral("reference to people")), qPrintable(caption(1)));
        QVERIFY2(caption(3).contains(QStringLiteral("reference to codes")), qPrintable(caption(3)));
        QVERIFY2(!caption(0).contains(QStringLiteral("reference")), qPrintable(caption(0)));
        Fixture::screenshot(&Windows::gridEditor(), QStringLiteral("references-grid"));
    }

    // Typing part of a label lists the rows it begins; choosing one writes
    // its key. A key typed by hand that the table lacks is refused, the
    // typing kept, and so is a two-column key.
    void dropDownFindsLabelsAndMissingKeysAreRefused_data() { holdings(); }
    void dropDownFindsLabelsAndMissingKeysAreRefused()
    {
        const QString db = openReferringTable();
        QTRY_COMPARE(painted(0, 1), QStringLiteral("2 \u00b7 Bob"));
        typeInto(0, 1, QStringLiteral("Bo"));
        QAbstractItemView* list = nullptr;
        QTRY_VERIFY((list = shownList()) && list->model()->rowCount() == 2);
        QCOMPARE(list->model()->index(1, 0).data().toString(), QStringLiteral("4 \u00b7 Bobby"));
        Fixture::screenshot(list->window(), QStringLiteral("references-list"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
        QCOMPARE(qobject_cast<QLineEdit*>(focused())->text(), QStringLiteral("4"));
        key(Qt::Key_Down);
        QCOMPARE(who(db), QStringLiteral("4"));

        typeInto(0, 1, QStringLiteral("9"));
        key(Qt::Key_Down);
        QCOMPARE(model()->pendingRow(), 0);
        QCOMPARE(shown(0, 1), QStringLiteral("9"));
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages().first().contains(QStringLiteral("column \"who\"")), qPrintable(messages().first()));
        QCOMPARE(who(db), QStringLiteral("4"));
        key(Qt::Key_Escape);

        typeInto(0, 2, QStringLiteral("2"));
        key(Qt::Key_Down);
        QCOMPARE(messages().size(), 2);
        QVERIFY2(messages().last().contains(QStringLiteral("column \"ca\"")), qPrintable(messages().last()));
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT ca FROM t WHERE id = 1")), QStringLiteral("1"));
    }

    // A key of two columns: its list shows both parts, found by the label or
    // by the first part; the row chosen with the keys fills both columns.
    void dropDownOfATwoColumnKeySetsEveryPart_data()
    {
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("typed");
        QTest::newRow("whole, by label") << false << QStringLiteral("Bo");
        QTest::newRow("windows, by first part") << true << QStringLiteral("3");
    }
    void dropDownOfATwoColumnKeySetsEveryPart()
    {
        QFETCH(QString, typed);
        const QString db = openReferringTable();
        Fixture::exec(db, QStringLiteral("INSERT INTO codes VALUES (3, 7, 'Bolt'), (1, 3, 'three')"));
        typeInto(0, 2, typed);
        QAbstractItemView* list = nullptr;
        QTRY_VERIFY((list = shownList()) && list->model()->rowCount() == 1);
        QCOMPARE(list->model()->index(0, 0).data().toString(), QStringLiteral("3, 7 \u00b7 Bolt"));
        Fixture::screenshot(list->window(), QStringLiteral("references-two-columns"));
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Enter);
        QCOMPARE(qobject_cast<QLineEdit*>(focused())->text(), QStringLiteral("3"));
        key(Qt::Key_Down);
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT ca FROM t WHERE id = 1")), QStringLiteral("3"));
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT cb FROM t WHERE id = 1")), QStringLiteral("7"));
        QTRY_COMPARE(painted(0, 2), QStringLiteral("3 \u00b7 Bolt"));
    }

    // Typing that opened an editor before the references were read (the
    // table read again with F5, no event run since): the drop-down comes
    // once they are, on what was typed.
    void anEditorOpenedEarlyGetsItsDropDown_data() { holdings(); }
    void anEditorOpenedEarlyGetsItsDropDown()
    {
        openReferringTable();
        clickCell(0, 1);
        QTest::keyClick(focused(), Qt::Key_F5);
        type(QStringLiteral("Bo"));
        auto* editor = qobject_cast<QLineEdit*>(focused());
        QVERIFY(editor);
        QAbstractItemView* list = nullptr;
        QTRY_VERIFY((list = shownList()) && list->model()->rowCount() == 2);
        QCOMPARE(editor->text(), QStringLiteral("Bo"));
    }

    // The references are read on a connection of their own while the
    // first screen is: a row written before they come is checked all the
    // same, on the writer's connection, and their later answer changes
    // nothing.
    void aRowWrittenBeforeTheReferencesComeIsChecked()
    {
        const QString db = Fixture::databaseWith(QString::fromLatin1(kTables));
        const std::shared_ptr<Connection> connection = OpenConnection(Fixture::fieldsFor(db), false);
        std::vector<ColumnInfo> columns;
        {
            Recordset described;
            described.open(QStringLiteral("SELECT * FROM t WHERE 1 = 0"), connection, CursorType::ForwardOnly);
            columns = described.columns();
        }
        ReferenceLabels labels(connection, TableName(QStringLiteral("t")), columns);
        QSignalSpy arrived(&labels, &ReferenceLabels::referencesArrived);
        const std::vector<CellValue> original{CellValue(u"1"_qs), CellValue(u"2"_qs), CellValue(u"1"_qs),
                                              CellValue(u"2"_qs), CellValue(u"5"_qs)};
        std::vector<CellValue> values = original;
        values[1] = CellValue(u"9"_qs);
        QVERIFY_THROWS_EXCEPTION(AppError, labels.checkRow(*connection, original, values, 0));
        QVERIFY(labels.referencesKnown());
        QCOMPARE(arrived.size(), 1);
        values[1] = CellValue(u"3"_qs);
        labels.checkRow(*connection, original, values, 0);
        QTest::qWait(500); // the reading of their own ends meanwhile
        QCOMPARE(arrived.size(), 1);
        QVERIFY(labels.referenceOf(1));
    }

    void goToReferencedRowAndBack_data() { holdings(); }
    void goToReferencedRowAndBack()
    {
        openReferringTable();
        QTRY_COMPARE(painted(0, 1), QStringLiteral("2 \u00b7 Bob"));
        clickCell(0, 1);
        QAction* go = goToReferencedRow();
        QVERIFY(go);
        go->trigger();
        auto* caption = ctl<QLabel>(Windows::gridEditor(), "Label2");
        QCOMPARE(caption->text(), QStringLiteral(" Now Editing: people"));
        QCOMPARE(view()->currentIndex().row(), 1);
        QCOMPARE(shown(view()->currentIndex().row(), 1), QStringLiteral("Bob"));
        QTest::mouseClick(ctl<QPushButton>(Windows::gridEditor(), "PushButton1"), Qt::LeftButton);
        QCOMPARE(caption->text(), QStringLiteral(" Now Editing: t"));
        QVERIFY(Windows::gridEditor().isVisible());
        QTRY_COMPARE(painted(0, 1), QStringLiteral("2 \u00b7 Bob"));
    }

    // A referenced table held in windows, its row past the first window
    // and past the grid's lines: they move to it, and Back finds the
    // referring row in its own windows.
    void goToAFarRowOfATableHeldInWindows()
    {
        qputenv("TABLOOM_GRID_LINES", "100");
        const auto restore = qScopeGuard([] { qunsetenv("TABLOOM_GRID_LINES"); });
        const QString db = Fixture::databaseWith(QString::fromLatin1(kTables));
        Fixture::fillRows(db, QStringLiteral("people"), 600,
                          QStringLiteral("i + 10, ") + Fixture::joinedText({QStringLiteral("'person '"), QStringLiteral("i")}));
        Fixture::fillRows(db, QStringLiteral("t"), 300, QStringLiteral("i + 100, 3, 1, 1, NULL"));
        Fixture::exec(db, QStringLiteral("UPDATE t SET who = 510 WHERE id = 150"));
        openTable(db, QStringLiteral("t"));
        const int line = lineOf(QStringLiteral("150"));
        QTRY_COMPARE_WITH_TIMEOUT(painted(line, 1), QStringLiteral("510 \u00b7 person 500"), kWindowReadWait);
        clickCell(line, 1);
        goToReferencedRow()->trigger();
        QCOMPARE(model()->holding(), GridModel::Holding::Windows);
        QTRY_COMPARE_WITH_TIMEOUT(shown(view()->currentIndex().row(), 0), QStringLiteral("510"), kWindowReadWait);
        QVERIFY(model()->firstLineRow() > 0);
        QCOMPARE(shown(view()->currentIndex().row(), 1), QStringLiteral("person 500"));
        QTest::mouseClick(ctl<QPushButton>(Windows::gridEditor(), "PushButton1"), Qt::LeftButton);
        QCOMPARE(model()->holding(), GridModel::Holding::Windows);
        QTRY_COMPARE_WITH_TIMEOUT(shown(view()->currentIndex().row(), 0), QStringLiteral("150"), kWindowReadWait);
        QCOMPARE(view()->currentIndex().column(), 1);
    }

    // Alt+Down on a cell that holds a key lists every referenced row, that
    // key's first and the rows after it in the list's order next, so that
    // another is chosen without clearing the cell.
    void altDownOnAKeyListsTheRowsAroundIt_data() { holdings(); }
    void altDownOnAKeyListsTheRowsAroundIt()
    {
        const QString db = openReferringTable();
        QTRY_COMPARE(painted(0, 1), QStringLiteral("2 \u00b7 Bob"));
        clickCell(0, 1);
        key(Qt::Key_Down, Qt::AltModifier);
        QAbstractItemView* list = nullptr;
        QTRY_VERIFY((list = shownList()) && list->model()->rowCount() == 4);
        QStringList listed;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            listed << list->model()->index(row, 0).data().toString();
        QCOMPARE(listed, (QStringList{QStringLiteral("2 \u00b7 Bob"), QStringLiteral("4 \u00b7 Bobby"),
                                      QStringLiteral("3 \u00b7 Carol"), QStringLiteral("1 \u00b7 Alice")}));
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Enter);
        QCOMPARE(qobject_cast<QLineEdit*>(focused())->text(), QStringLiteral("3"));
        key(Qt::Key_Down);
        QCOMPARE(who(db), QStringLiteral("3"));
        // Typing still searches by what is typed.
        typeInto(0, 1, QStringLiteral("Ca"));
        QTRY_VERIFY((list = shownList()) && list->model()->rowCount() == 1);
    }

    // Text keys compare as the referenced column's collation says, as the
    // server's own check would: SQL Server's usual collations ignore letter
    // case and trailing spaces, SQLite's NOCASE ignores the case alone, and
    // a case-sensitive one (SQLite's default) neither. The row's check, the
    // drop-down and the paste's check agree with it.
    void textKeysCompareAsTheColumnsCollation_data()
    {
        QTest::addColumn<bool>("windows");
        QTest::addColumn<bool>("caseBlind");
        QTest::newRow("whole, case-blind") << false << true;
        QTest::newRow("windows, case-blind") << true << true;
        QTest::newRow("whole, case-sensitive") << false << false;
        QTest::newRow("windows, case-sensitive") << true << false;
    }
    void textKeysCompareAsTheColumnsCollation()
    {
        QFETCH(bool, windows);
        QFETCH(bool, caseBlind);
        const QString db = Fixture::newDatabase();
        const QString collation = Fixture::onServer() ? (caseBlind ? QString() : QStringLiteral(" COLLATE Latin1_General_CS_AS"))
                                                      : (caseBlind ? QStringLiteral(" COLLATE NOCASE") : QString());
        const QString tables = QStringLiteral("CREATE TABLE states (code varchar(2)%1 PRIMARY KEY, name varchar(20));\n"
                                              "CREATE TABLE places (id INTEGER PRIMARY KEY, st varchar(2)%1 REFERENCES states (code));\n"
                                              "INSERT INTO states VALUES ('NY', 'New York'), ('TX', 'Texas');\n"
                                              "INSERT INTO places VALUES (1, 'NY'), (2, 'TX')")
                                   .arg(collation);
        if (Fixture::onServer() && !caseBlind) {
            const QString refused = Fixture::tryExec(db, tables);
            if (refused.contains(QStringLiteral("could not determine which collation")))
                QSKIP("the test server cannot compare keys of a case-sensitive column collation (Latin1_General_CS_AS)");
            QVERIFY2(refused.isEmpty(), qPrintable(refused));
        } else {
            FIXTURE_EXEC(db, tables);
        }
        if (windows)
            Fixture::fillRows(db, QStringLiteral("places"), kBudget + 10, QStringLiteral("i + 100, 'NY'"));
        openTable(db, QStringLiteral("places"));
        QTRY_COMPARE(painted(0, 1), QStringLiteral("NY \u00b7 New York"));

        typeInto(1, 1, QStringLiteral("ny"));
        QAbstractItemView* list = nullptr;
        if (caseBlind) {
            QTRY_VERIFY((list = shownList()) && list->model()->rowCount() == 1);
            QCOMPARE(list->model()->index(0, 0).data().toString(), QStringLiteral("NY \u00b7 New York"));
            QTest::keyClick(list, Qt::Key_Escape); // the list goes, the typing stays
        } else {
            QTest::qWait(500); // the search's answer: no rows, so no list
            QVERIFY(!shownList());
        }
        QCOMPARE(qobject_cast<QLineEdit*>(focused())->text(), QStringLiteral("ny"));
        key(Qt::Key_Return);
        key(Qt::Key_Up);
        const QString written = QStringLiteral("SELECT COUNT(*) FROM places WHERE id = 2 AND UPPER(st) = 'NY'");
        if (caseBlind) {
            QVERIFY2(messages().isEmpty(), qPrintable(messages().join(QLatin1Char('\n'))));
            QCOMPARE(Fixture::scalar(db, written), QStringLiteral("1"));
        } else {
            QCOMPARE(messages().size(), 1);
            QVERIFY2(messages().first().contains(QStringLiteral("is not a key")), qPrintable(messages().first()));
            QCOMPARE(Fixture::scalar(db, written), QStringLiteral("0"));
            key(Qt::Key_Escape);
            Fixture::messages().clear();
        }

        QApplication::clipboard()->setText(QStringLiteral("900\ttx "));
        clickCell(int(model()->tableRowCount()) - int(model()->firstLineRow()), 0);
        key(Qt::Key_V, Qt::ControlModifier);
        const QString count = QStringLiteral("SELECT COUNT(*) FROM places WHERE id = 900");
        if (caseBlind && Fixture::onServer()) {
            QVERIFY2(messages().isEmpty(), qPrintable(messages().join(QLatin1Char('\n'))));
            QCOMPARE(Fixture::scalar(db, count), QStringLiteral("1"));
        } else {
            QCOMPARE(messages().size(), 1);
            QVERIFY2(messages().first().contains(QStringLiteral("is not a key")), qPrintable(messages().first()));
            QCOMPARE(Fixture::scalar(db, count), QStringLiteral("0"));
        }
    }

    // A paste of new rows asks for its keys in one go: a key the table
    // lacks refuses the paste, naming its row and column, before anything
    // is written; a key written another way ("004" for 4) is there.
    void pastedKeysMustBeThere_data() { holdings(); }
    void pastedKeysMustBeThere()
    {
        const QString db = openReferringTable();
        const QString count = QStringLiteral("SELECT COUNT(*) FROM t");
        const QString before = Fixture::scalar(db, count);
        const int end = int(model()->tableRowCount());
        const struct {
            int column;
            QString text;
            QString said; // empty: written
        } pastes[] = {
            {1, QStringLiteral("2\n9\n004"), QStringLiteral("row %1, column who").arg(end + 2)},
            {2, QStringLiteral("1\t2\n1\t3"), QStringLiteral("row %1, column ca").arg(end + 2)},
            // With keys of its own: SQL Server numbers no INTEGER PRIMARY KEY.
            {0, QStringLiteral("901\t2\n902\t004"), QString()},
        };
        for (const auto& paste : pastes) {
            Fixture::messages().clear();
            QApplication::clipboard()->setText(paste.text);
            clickCell(int(model()->tableRowCount()) - int(model()->firstLineRow()), paste.column);
            key(Qt::Key_V, Qt::ControlModifier);
            if (paste.said.isEmpty())
                continue;
            QCOMPARE(messages().size(), 1);
            QVERIFY2(messages().first().contains(paste.said) && messages().first().contains(QStringLiteral("is not a key")),
                     qPrintable(messages().first()));
            QCOMPARE(Fixture::scalar(db, count), before);
        }
        QCOMPARE(messages().size(), 0);
        QCOMPARE(Fixture::joinedRows(db, QStringLiteral("SELECT who FROM t WHERE id > 900 ORDER BY id")), QStringLiteral("2,4"));
    }
};

TABLOOM_TEST_MAIN(ReferencesTest)
#include "tst_references.moc"
