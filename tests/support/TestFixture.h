#pragma once
// What every test of Tabloom stands on: a private ODBC configuration in which
// SQLite's driver answers to "SQL Server", a fresh database file per test,
// settings kept apart from the user's, and scripted message boxes, save
// dialogs and launcher, so that no test ever blocks on a window.
//
// The tests that talk to a database run a second time against a real SQL
// Server (TABLOOM_TEST_KIND=sqlserver, the server named by
// TABLOOM_TEST_SQLSERVER as "host,port;user;password"): FreeTDS then answers
// to "SQL Server", and each test gets a database of its own on that server,
// dropped after. Everything that differs between the two kinds is said here.

#include "CellValue.h"
#include "ConnectionString.h"
#include "Services.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <deque>
#include <memory>

class ScriptedMessages : public MessageService {
public:
    MsgAnswer show(QWidget* parent, const MessageRequest& request) override;

    QList<MessageRequest> shown;
    std::deque<MsgAnswer> answers; // for Yes/No boxes; Yes when empty
    // Runs while a box is "open", as the user might act then.
    std::function<void(const MessageRequest&)> whileOpen;

    QStringList texts() const;
    void clear() { shown.clear(); }
};

class ScriptedFileDialogs : public FileDialogService {
public:
    QString getSaveFileName(QWidget* parent, const QString& title, const QString& filter) override;
    // Answers from the same list as the save dialog.
    QString getOpenFileName(QWidget* parent, const QString& title, const QString& filter) override
    {
        return getSaveFileName(parent, title, filter);
    }

    struct Asked {
        QString title;
        QString filter;
    };
    QList<Asked> asked;
    std::deque<QString> answers; // empty text = cancelled; cancelled when none left
};

class RecordingLauncher : public Launcher {
public:
    bool open(const QUrl& url) override
    {
        opened << url;
        return opens;
    }
    QList<QUrl> opened;
    bool opens = true; // false: as when no program is there for the file
};

// A window's control found by its object name, as a test drives it; a name
// that is not there ends the test program at once.
template <class T>
T* ctl(const QObject* window, const char* name)
{
    T* control = window ? window->findChild<T*>(QLatin1StringView(name)) : nullptr;
    if (!control)
        qFatal("No control %s in %s", name, window ? qPrintable(window->objectName()) : "(no window)");
    return control;
}
template <class T>
T* ctl(const QObject& window, const char* name)
{
    return ctl<T>(&window, name);
}

namespace Fixture {

enum class DatabaseKind { Sqlite, SqlServer };

// Once per test program, before the QApplication exists. False when the
// program is to run against a server and none is named: it then says why
// and does not run.
bool initEnvironment();
// Drops what the test program made on the server.
void finish();

DatabaseKind kind();
inline bool onServer() { return kind() == DatabaseKind::SqlServer; }

// Statement pieces that the two kinds spell differently.
// A column the server numbers itself, as the table's primary key.
QString identityKeyColumn();
// A column that takes whole numbers only and refuses other text through a
// CHECK constraint: a text column on both kinds, since the grid itself
// refuses text typed into a number column before the server sees it.
QString wholeNumberColumn(const QString& name);
// A text type that holds any letters at any length, a megabyte and more:
// SQLite's declared length limits nothing; SQL Server needs its own spelling.
QString longTextType();
// A binary type short enough to be a key (SQLite: BLOB), and bytes made of
// a whole number (0 or more) that order as the number does.
QString binaryKeyType();
QString bytesOf(const QString& number);
// Adds count rows to a table, one for each whole number i from 1 to count:
// selectList gives the row's values in terms of i ("i, 'x'").
void fillRows(const QString& database, const QString& table, int count, const QString& selectList);
// Text expressions (and numbers, as their digits) run together.
QString joinedText(const QStringList& parts);
// The statement that gives a table of the default schema another name
// (SQL Server renames through sp_rename, naming what kind of object it is).
QString renameTable(const QString& from, const QString& to);

// How a name a catalogue lists is matched with the name its table was made
// with: SQLite keeps the letter case, the test server lowers it.
Qt::MatchFlags listedNameMatch();

// Table names as a catalogue lists them, to compare two listings: SQLite keeps
// the order the tables were made in; SQL Server sorts them by name, without
// regard to letter case (which the test server's catalogue lowers).
QStringList inListingOrder(QStringList names);

// The scripted services, installed afresh.
ScriptedMessages& messages();
ScriptedFileDialogs& fileDialogs();
RecordingLauncher& launcher();

// Fresh services, settings, windows and databases: call from init().
void reset();

// A new, empty database for this test: a SQLite file's path, or the name of
// a database made on the server.
QString newDatabase(const QString& name = QStringLiteral("test"));

// A new database made by these statements (as exec below runs them).
QString databaseWith(const QString& sql);

// Connection fields that reach that database through "SQL Server".
ConnectionFields fieldsFor(const QString& databasePath);
// Gives the table chooser the fields of a database, as the login window would.
void useDatabase(const QString& databasePath);
// The fields of the database last used.
ConnectionFields fields();

// Runs statements on a database through the program's own data layer.
void exec(const QString& databasePath, const QString& sql);
// The same, saying what the database refused instead of throwing: empty when
// every statement ran. Test functions use FIXTURE_EXEC below.
QString tryExec(const QString& databasePath, const QString& sql);
// The rows of a query as cell values.
QList<QList<CellValue>> query(const QString& databasePath, const QString& sql);
// The first column of the first row as text.
QString scalar(const QString& databasePath, const QString& sql);
// The names of a table's columns, in their order, spelled as made.
QStringList columnNames(const QString& databasePath, const QString& table);
// Every row of a query, its cells run together, the rows joined by commas,
// as SQLite's group_concat(a || b) gives them: the two kinds spell the joining
// aggregate and the text operator differently.
QString joinedRows(const QString& databasePath, const QString& sql);

// Runs a script as a person would paste it into the kind's own command-line
// tool (sqlite3, or FreeTDS's tsql, which ends a batch at a line "go"); its
// output and error text. Empty program when the tool is not installed.
struct ScriptRun {
    QString program;
    int exitCode = -1;
    QString output;
};
ScriptRun runInShell(const QString& databasePath, const QString& script);

// A folder for this test program's files; gone when it ends.
QString tempPath(const QString& name);

// How many times the program asked to end since reset().
int endRequests();

// Renders a widget to a PNG under TABLOOM_SCREENSHOTS (when that is set).
void screenshot(QWidget* widget, const QString& name);

} // namespace Fixture

// The test program's main: environment first, then the application.
// A run that cannot happen here (no server named) ends with this code, which
// CTest reports as skipped.
namespace Fixture {
inline constexpr int kSkippedExitCode = 77;
}

// A check that does not hold on the other kind for a reason of that kind.
#define SKIP_ON_SERVER(reason)            \
    do {                                  \
        if (Fixture::onServer())          \
            QSKIP(reason);                \
    } while (false)

// A fixture step in a test function. A statement the database refuses ends
// this test, failed, with the database's message; an exception would end the
// whole test program (QtTest passes it on).
#define FIXTURE_EXEC(database, sql)                                                          \
    do {                                                                                     \
        const QString fixtureRefusal = Fixture::tryExec(database, sql);                      \
        if (!fixtureRefusal.isEmpty())                                                       \
            QFAIL(qPrintable(QStringLiteral("The fixture's statement was refused: ") + fixtureRefusal)); \
    } while (false)

// The same for a step that needs something not every server has: a refusal
// skips the test, saying what the server lacks.
#define FIXTURE_EXEC_NEEDING(database, sql, needed)                                          \
    do {                                                                                     \
        const QString fixtureRefusal = Fixture::tryExec(database, sql);                      \
        if (!fixtureRefusal.isEmpty())                                                       \
            QSKIP(qPrintable(QStringLiteral("The server does not accept %1: %2").arg(needed, fixtureRefusal))); \
    } while (false)

// The test program's main: environment first, then the application.
#define TABLOOM_TEST_MAIN(TestClass)                 \
    int main(int argc, char** argv)                  \
    {                                                \
        if (!Fixture::initEnvironment())             \
            return Fixture::kSkippedExitCode;        \
        QApplication app(argc, argv);                \
        app.setQuitOnLastWindowClosed(false);        \
        int result = 0;                              \
        {                                            \
            TestClass tc;                            \
            QTEST_SET_MAIN_SOURCE_PATH               \
            result = QTest::qExec(&tc, argc, argv);  \
        }                                            \
        Fixture::finish();                           \
        return result;                               \
    }
