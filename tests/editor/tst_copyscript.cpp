// "Copy as INSERT Statements" as a person uses it: pasted into the kind's own
// command-line tool, it runs as the statements it shows and nothing else,
// and the rows it makes are the rows copied.

#include "ClipboardCommands.h"
#include "Connection.h"
#include "GridDriver.h"
#include "Statement.h"

#include <QClipboard>

using namespace GridDriver;

class CopyScriptTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Fixture::reset(); }

    void lineBreaksInValuesNeverEndABatch()
    {
        const QString db = Fixture::newDatabase();
        const QString table = QStringLiteral("CREATE TABLE %1 (id int PRIMARY KEY, note %2)");
        Fixture::exec(db, table.arg(QStringLiteral("t"), Fixture::longTextType()));
        Fixture::exec(db, table.arg(QStringLiteral("copy"), Fixture::longTextType()));
        Fixture::exec(db, QStringLiteral("CREATE TABLE victim (id int PRIMARY KEY)"));
        Fixture::exec(db, QStringLiteral("INSERT INTO victim VALUES (1)"));
        const QStringList notes = {
            QStringLiteral("see below\r\ngo\r\nDELETE FROM victim;--"),
            QStringLiteral("\ngo\n"),
            QStringLiteral("it's\r\n\r\nGO 2\n"),
            QStringLiteral("no break, a quote ' and a -- comment"),
            // Past the 4,000 characters where SQL Server's + of short texts stops.
            QString(3000, QLatin1Char('a')) + QStringLiteral("\n") + QString(3000, QLatin1Char('b')),
        };
        {
            // The statement goes before its connection.
            auto c = OpenConnection(Fixture::fieldsFor(db), false);
            Statement insert(*c);
            for (int i = 0; i < notes.size(); ++i)
                insert.execute(QStringLiteral("INSERT INTO t VALUES (?, ?)"),
                               {CellValue(QString::number(i + 1)), notes[i]});
        }
        Fixture::exec(db, QStringLiteral("INSERT INTO t VALUES (9, NULL)"));

        openTable(db, QStringLiteral("t"));
        QTRY_COMPARE(model()->tableRowCount(), notes.size() + 1);
        view()->selectAll();
        view()->findChild<ClipboardCommands*>()->copy(CopyForm::InsertStatements);
        QString script = QApplication::clipboard()->text();
        // One statement a line: no break stands raw inside a literal.
        QCOMPARE(script.count(QLatin1Char('\n')), notes.size() + 1);
        QVERIFY(!script.contains(QLatin1Char('\r')));

        script.replace(QStringLiteral("INSERT INTO [t]"), QStringLiteral("INSERT INTO [copy]"));
        const Fixture::ScriptRun run = Fixture::runInShell(db, script);
        if (run.program.isEmpty())
            QSKIP(Fixture::onServer() ? "tsql (freetds-bin) is not installed" : "sqlite3 is not installed");
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM victim")), QStringLiteral("1"));
        const auto copied = Fixture::query(db, QStringLiteral("SELECT id, note FROM copy ORDER BY id"));
        const auto original = Fixture::query(db, QStringLiteral("SELECT id, note FROM t ORDER BY id"));
        QCOMPARE(copied.size(), original.size());
        for (qsizetype r = 0; r < original.size(); ++r) {
            QCOMPARE(copied[r][0].text(), original[r][0].text());
            QCOMPARE(copied[r][1].isNull(), original[r][1].isNull());
            QCOMPARE(copied[r][1].text(), original[r][1].text());
        }
    }
};

TABLOOM_TEST_MAIN(CopyScriptTest)
#include "tst_copyscript.moc"
