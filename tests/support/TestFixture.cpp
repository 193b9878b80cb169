#include "TestFixture.h"

#include "Connection.h"
#include "Recordset.h"
#include "SettingsStore.h"
#include "TableChooser.h"
#include "Windows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

namespace {

QTemporaryDir& workFolder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tabloom-test-XXXXXX"));
    return dir;
}

std::shared_ptr<ScriptedMessages> g_messages;
std::shared_ptr<ScriptedFileDialogs> g_dialogs;
std::shared_ptr<RecordingLauncher> g_launcher;
ConnectionFields g_fields;
int g_endRequests = 0;
int g_databaseSerial = 0;

QString sqliteDriver()
{
    const QStringList candidates = {QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"),
                                    QStringLiteral("/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so"),
                                    QStringLiteral("/usr/lib/odbc/libsqlite3odbc.so"),
                                    QStringLiteral("/usr/lib64/libsqlite3odbc.so")};
    for (const QString& c : candidates)
        if (QFileInfo::exists(c))
            return c;
    qFatal("SQLite's ODBC driver (libsqliteodbc) is not installed");
    return QString();
}

} // namespace

MsgAnswer ScriptedMessages::show(QWidget*, const MessageRequest& request)
{
    shown << request;
    if (whileOpen)
        whileOpen(request);
    if (request.buttons == MsgButtons::YesNo) {
        if (answers.empty())
            return MsgAnswer::Yes;
        const MsgAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    return MsgAnswer::Ok;
}

QStringList ScriptedMessages::texts() const
{
    QStringList list;
    for (const MessageRequest& r : shown)
        list << r.text;
    return list;
}

QString ScriptedFileDialogs::getSaveFileName(QWidget*, const QString& title, const QString& filter)
{
    asked << Asked{title, filter};
    if (answers.empty())
        return QString();
    const QString a = answers.front();
    answers.pop_front();
    return a;
}

namespace Fixture {

void initEnvironment()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString root = workFolder().path();
    QDir().mkpath(root + QStringLiteral("/config"));
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toLocal8Bit());
    const QString odbc = root + QStringLiteral("/odbc");
    QDir().mkpath(odbc);
    QFile ini(odbc + QStringLiteral("/odbcinst.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("[SQL Server]\nDescription=SQLite standing in for SQL Server\nDriver=" + sqliteDriver().toLocal8Bit() + "\n");
    ini.close();
    QFile(odbc + QStringLiteral("/odbc.ini")).open(QIODevice::WriteOnly);
    qputenv("ODBCSYSINI", odbc.toLocal8Bit());
    qputenv("TEMP", (root).toLocal8Bit());
}

ScriptedMessages& messages() { return *g_messages; }
ScriptedFileDialogs& fileDialogs() { return *g_dialogs; }
RecordingLauncher& launcher() { return *g_launcher; }

void reset()
{
    Windows::unloadAll();
    g_messages = std::make_shared<ScriptedMessages>();
    g_dialogs = std::make_shared<ScriptedFileDialogs>();
    g_launcher = std::make_shared<RecordingLauncher>();
    services().messages = g_messages;
    services().fileDialogs = g_dialogs;
    services().launcher = g_launcher;
    services().random = [] { return 0.5; }; // never the one start in a hundred
    g_endRequests = 0;
    g_fields = {};
    Windows::setEndProgramAction([] { ++g_endRequests; });
    QFile::remove(SettingsStore::filePath());
}

QString newDatabase(const QString& name)
{
    const QString path = workFolder().path() + QStringLiteral("/%1-%2.db").arg(name).arg(++g_databaseSerial);
    QFile::remove(path);
    return path;
}

ConnectionFields fieldsFor(const QString& databasePath)
{
    ConnectionFields f;
    f.server = QStringLiteral("localhost");
    f.database = databasePath;
    f.local = 1;
    return f;
}

void useDatabase(const QString& databasePath)
{
    g_fields = fieldsFor(databasePath);
    Windows::tableChooser().setConnectionFields(g_fields);
}

ConnectionFields fields()
{
    return g_fields;
}

void exec(const QString& databasePath, const QString& sql)
{
    auto c = OpenConnection(fieldsFor(databasePath), false);
    // SQLite's driver runs one statement per call.
    for (const QString& statement : sql.split(QStringLiteral(";\n"), Qt::SkipEmptyParts))
        if (!statement.trimmed().isEmpty())
            c->execute(statement);
}

QList<QList<CellValue>> query(const QString& databasePath, const QString& sql)
{
    auto c = OpenConnection(fieldsFor(databasePath), false);
    Recordset rs;
    rs.open(sql, c, CursorType::ForwardOnly);
    rs.fetchAll();
    QList<QList<CellValue>> rows;
    for (qsizetype r = 0; r < rs.rowCount(); ++r) {
        QList<CellValue> row;
        for (int col = 0; col < rs.columnCount(); ++col)
            row << rs.rows().value(r, col);
        rows << row;
    }
    return rows;
}

QString scalar(const QString& databasePath, const QString& sql)
{
    const auto rows = query(databasePath, sql);
    return rows.isEmpty() || rows[0].isEmpty() ? QString() : rows[0][0].text();
}

QString tempPath(const QString& name)
{
    return workFolder().path() + QLatin1Char('/') + name;
}

int endRequests()
{
    return g_endRequests;
}

void screenshot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("TABLOOM_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace Fixture
