// The recent logins of the login window's server box, their passwords in a
// keyring on a bus of the test's own, and the start the command line asks
// for: a login, and a table to open.

#include "GridEditor.h"
#include "LoginWindow.h"
#include "PrivateSession.h"
#include "RecentLogins.h"
#include "SettingsStore.h"
#include "SplashWindow.h"
#include "StartRequest.h"
#include "TableChooser.h"
#include "TestHelpers.h"
#include "Windows.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QCommandLineParser>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace {

// A database with the table Orders, and a login to it. SQLite's driver takes
// no notice of the server, user and password, so each login there has a user
// and password of its own; on the server they are the test's login.
ConnectionFields loginWithTable(const QString& name)
{
    // Each name gets a database of its own holding an Orders table.
    const QString database = Fixture::newDatabase(name);
    Fixture::exec(database, QStringLiteral("CREATE TABLE Orders (id INTEGER PRIMARY KEY)"));
    ConnectionFields f = Fixture::fieldsFor(database);
    if (!Fixture::onServer()) {
        f.local = 0;
        f.user = name;
        // For example the login named first gets the password "pass of first", so each keyring
        // entry can be told apart.
        f.password = QStringLiteral("pass of ") + name;
    }
    return f;
}

// The same label names the box's entry and the keyring's entry, so keptFor(label(f)) reads f's
// password.
QString label(const ConnectionFields& f)
{
    return RecentLogin::of(f).label();
}

void typeInto(LoginWindow& form, const char* name, const QString& text)
{
    // The text is replaced with real key presses, so the window reacts as it would to typing.
    QLineEdit* box = ctl<QLineEdit>(form, name);
    box->setFocus(Qt::TabFocusReason);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
}

// The labels the box lists, after checking that the settings list the same.
QStringList listed(LoginWindow& form)
{
    auto* box = ctl<QComboBox>(form, "ServerCombo");
    QStringList shown, stored;
    for (int row = 0; row < box->count(); ++row)
        shown << box->itemText(row);
    const RecentLogins recent = RecentLogins::stored();
    for (const RecentLogin& login : recent.logins())
        stored << login.label();
    // On a mismatch a single marker string is returned, so the QCOMPARE that follows fails and
    // shows why.
    return shown == stored ? shown : QStringList{QStringLiteral("box and settings differ")};
}

QAbstractItemView* openedList(LoginWindow& form)
{
    auto* box = ctl<QComboBox>(form, "ServerCombo");
    box->setFocus(Qt::OtherFocusReason);
    // Alt+Down opens the drop-down, and Home moves to its first entry; null comes back if no list
    // showed.
    QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(box->view(), Qt::Key_Home);
    return box->view()->isVisible() ? box->view() : nullptr;
}

} // namespace

// Runs each test on a private bus with its own keyring, skipping everything when no bus can be
// started.
class RecentLoginsTest : public QObject {
    Q_OBJECT
    PrivateSession session;
    // Each new login is put in front, so index 0 holds the login made last, which is also the
    // box's first entry.
    QList<ConnectionFields> logins; // made in turn, oldest first

    // Three logins typed in turn (the password last), each to the chooser and back.
    void makeThreeLogins()
    {
        // Every test that stores passwords needs the keyring, so a failure stops the helper here.
        QVERIFY(session.startKeyring());
        LoginWindow& form = Windows::loginWindow();
        form.fillFieldsFromSettings();
        form.show();
        for (const char* name : {"first", "second", "third"}) {
            const ConnectionFields f = loginWithTable(QLatin1String(name));
            logins = QList{f} + logins;
            typeInto(form, "Text1", f.server);
            typeInto(form, "Text9", f.port);
            typeInto(form, "Text2", f.user);
            typeInto(form, "Text4", f.database);
            typeInto(form, "Text3", f.password);
            // Connecting reaches the table chooser, and Back returns to the login window for the
            // next login.
            QTest::mouseClick(ctl<QPushButton>(form, "PushButton3"), Qt::LeftButton);
            QVERIFY(Windows::tableChooserShown());
            QTest::mouseClick(ctl<QPushButton>(Windows::tableChooser(), "PushButton2"), Qt::LeftButton); // < Back
        }
        for (const ConnectionFields& f : std::as_const(logins))
            QTRY_COMPARE_WITH_TIMEOUT(keptFor(label(f)), f.password, 10000);
        // The box and the settings list the newest login first.
        QCOMPARE(listed(form), (QStringList{label(logins[0]), label(logins[1]), label(logins[2])}));
    }

private slots:
    void initTestCase()
    {
        // An empty reason means the bus started; otherwise the whole test case is skipped with
        // that reason.
        const QString why = session.startBus();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
    }
    void init()
    {
        Fixture::reset();
        // A short splash hold keeps the start of each login quick.
        Windows::splashWindow().setHoldSeconds(0.05);
        logins.clear();
    }

    void aChosenLoginFillsEveryFieldAndItsPasswordFromTheKeyring_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("byMouse");
        QTest::newRow("newest, keys") << 0 << false;
        QTest::newRow("middle, keys") << 1 << false;
        QTest::newRow("oldest, mouse") << 2 << true;
    }

    void aChosenLoginFillsEveryFieldAndItsPasswordFromTheKeyring()
    {
        QFETCH(int, row);
        QFETCH(bool, byMouse);
        makeThreeLogins();
        // A failed check inside the helper only leaves the helper, so the test stops here itself.
        if (QTest::currentTestFailed())
            return;
        LoginWindow& form = Windows::loginWindow();
        // A screen reader hears the drop-down named by its label (on Linux a
        // relation: the name of a combo is its text).
        const auto labels = QAccessible::queryAccessibleInterface(ctl<QComboBox>(form, "ServerCombo"))->relations(QAccessible::Label);
        // The drop-down's accessible label relation must point at the label Label2.
        QVERIFY(!labels.isEmpty() && labels.first().first->object() == ctl<QLabel>(form, "Label2"));
        QAbstractItemView* list = openedList(form);
        QVERIFY(list);
        Fixture::screenshot(list->window(), QStringLiteral("login-recent-list"));
        if (byMouse) {
            // Clicks the centre of the wanted entry.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
        } else {
            // From the first entry, row presses of Down reach the wanted one.
            for (int step = 0; step < row; ++step)
                QTest::keyClick(list, Qt::Key_Down);
            QTest::keyClick(list, Qt::Key_Return);
        }
        QVERIFY(!list->isVisible());
        const ConnectionFields chosen = logins[row];
        QCOMPARE(ctl<QLineEdit>(form, "Text1")->text(), chosen.server); // the server, not the entry's label
        QCOMPARE(RecentLogin::of(form.fields()), RecentLogin::of(chosen));
        // The password arrives from the keyring later than the other fields, hence the retry.
        QTRY_COMPARE_WITH_TIMEOUT(form.fields().password, chosen.password, 10000);
        // Choosing a login must leave every stored password as it was.
        for (const ConnectionFields& f : std::as_const(logins))
            QCOMPARE(keptFor(label(f)), f.password);
    }

    void forgettingALoginTakesItAndItsPasswordAfterAsking_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::addColumn<bool>("yes");
        QTest::newRow("Delete in the list, Yes") << false << true;
        QTest::newRow("Delete in the list, No") << false << false;
        QTest::newRow("context menu, Yes") << true << true;
    }

    void forgettingALoginTakesItAndItsPasswordAfterAsking()
    {
        QFETCH(bool, fromMenu);
        QFETCH(bool, yes);
        makeThreeLogins();
        if (QTest::currentTestFailed())
            return;
        LoginWindow& form = Windows::loginWindow();
        // The newest login is both the list's first entry and what the boxes show, so both ways of
        // forgetting aim at it.
        const ConnectionFields gone = logins[0]; // the list's first entry, and what the boxes show
        // The question is answered in advance with Yes or No from the row.
        Fixture::messages().answers = {yes ? MsgAnswer::Yes : MsgAnswer::No};
        if (fromMenu) {
            QLineEdit* server = ctl<QLineEdit>(form, "Text1");
            // Opens the server box's context menu as a mouse right-click at (5,5) would.
            QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), server->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(server, &click);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            // The action is found by its caption and triggered directly.
            for (QAction* action : menu->actions())
                if (action->text() == QLatin1String("&Forget This Login"))
                    action->trigger();
            menu->close();
        } else {
            QAbstractItemView* list = openedList(form);
            QVERIFY(list);
            // Delete on the highlighted first entry asks to forget it.
            QTest::keyClick(list, Qt::Key_Delete);
        }
        QCOMPARE(Fixture::messages().texts(), QStringList{QStringLiteral("Forget the login %1 and its saved password?").arg(label(gone))});
        QCOMPARE(Fixture::messages().shown.first().buttons, MsgButtons::YesNo);
        const QStringList all{label(logins[0]), label(logins[1]), label(logins[2])};
        // Yes drops the first label; No leaves all three.
        QCOMPARE(listed(form), yes ? all.mid(1) : all);
        QTRY_COMPARE_WITH_TIMEOUT(keptFor(label(gone)), yes ? QString() : gone.password, 10000);
        QCOMPARE(keptFor(label(logins[1])), logins[1].password);
        // Forgetting also clears the password box, since that login was the one shown.
        QCOMPARE(ctl<QLineEdit>(form, "Text3")->text(), yes ? QString() : gone.password);
    }

    // Only the single login's keys, as every earlier version wrote them.
    void aSettingsFileOfAnEarlierVersionStartsWithItsLogin()
    {
        QVERIFY(session.startKeyring());
        const ConnectionFields f = loginWithTable(QStringLiteral("earlier"));
        // The six keys a single login was stored under, with Local Connection off.
        const QList<std::pair<const char*, QString>> keys = {{"MSServer", f.server},     {"MSUser", f.user}, {"MSPassword", f.password},
                                                             {"MSDatabase", f.database}, {"Port", f.port}, {"Local Connection", QStringLiteral("0")}};
        for (const auto& [key, value] : keys)
            SettingsStore::write(QLatin1String(key), value);
        LoginWindow& form = Windows::loginWindow();
        form.load();
        // Loading a stored login connects straight away, so the table chooser appearing shows it
        // worked.
        QTRY_VERIFY_WITH_TIMEOUT(Windows::tableChooserShown(), 10000); // the stored server answered
        QCOMPARE(RecentLogin::of(form.fields()), RecentLogin::of(f));
        QCOMPARE(form.fields().password, f.password);
        // The old keys become the one recent login, its password moved to the keyring.
        QCOMPARE(listed(form), QStringList{label(f)});
        QCOMPARE(keptFor(label(f)), f.password);
    }

    void theCommandLineGoesAsFarAsTheKeyringLets_data()
    {
        // Row kept stores the password first, none marks the login local so no password is needed,
        // and missing stores nothing.
        QTest::addColumn<QString>("password"); // kept in the keyring, needed by none, or missing
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("reached");
        QTest::addColumn<QString>("said"); // in the status, when the login window stays
        QTest::newRow("kept, a table") << "kept" << "Orders" << "grid" << "";
        QTest::newRow("kept, no table") << "kept" << "" << "chooser" << "";
        QTest::newRow("kept, a wrong table") << "kept" << "Nonesuch" << "chooser" << "";
        QTest::newRow("Local Connection, a table in other letters") << "none" << "ORDERS" << "grid" << "";
        QTest::newRow("missing") << "missing" << "Orders" << "login" << "The keyring holds no password for";
        QTest::newRow("kept, no such database") << "kept" << "Orders" << "login" << "The login did not connect";
    }

    void theCommandLineGoesAsFarAsTheKeyringLets()
    {
        QFETCH(QString, password);
        QFETCH(QString, table);
        QFETCH(QString, reached);
        QFETCH(QString, said);
        if (password == QLatin1String("none"))
            SKIP_ON_SERVER("a server's login needs its password");
        QVERIFY(session.startKeyring());
        ConnectionFields f = loginWithTable(QStringLiteral("asked"));
        f.local = password == QLatin1String("none") ? 1 : 0;
        if (said.contains(QLatin1String("not connect")))
            f.database = Fixture::onServer() ? QStringLiteral("tabloom_not_there") : Fixture::tempPath(QStringLiteral("no/such/folder/x.db"));
        if (password == QLatin1String("kept")) {
            PasswordKeeper().store(label(f), f.password);
            QTRY_COMPARE_WITH_TIMEOUT(keptFor(label(f)), f.password, 10000);
        }
        // Pipe separators let split() produce the argument list; for example --server takes server
        // and port joined by a comma.
        const QString line = QStringLiteral("tabloom|--server|%1,%2|--user|%3|--database|%4").arg(f.server, f.port, f.user, f.database)
            + (f.local == 1 ? QStringLiteral("|--local") : QString()) + (table.isEmpty() ? QString() : QStringLiteral("|--table|") + table);
        QCommandLineParser options;
        DescribeStartOptions(options);
        QVERIFY(options.parse(line.split(u'|')));

        LoginWindow& form = Windows::loginWindow();
        // The start request from the parsed options decides how far the program goes without
        // asking.
        form.load(StartRequestFrom(options));
        // Any of the three outcomes ends the wait; the comparisons below decide which one was
        // expected.
        QTRY_VERIFY_WITH_TIMEOUT(form.isVisible() || Windows::tableChooserShown() || Windows::gridEditorLoaded(), 10000);
        QCOMPARE(RecentLogin::of(form.fields()), RecentLogin::of(f));
        QCOMPARE(form.isVisible(), reached == QLatin1String("login"));
        if (reached == QLatin1String("login")) {
            QVERIFY2(ctl<QLabel>(form, "StatusLabel")->text().startsWith(said), qPrintable(ctl<QLabel>(form, "StatusLabel")->text()));
            // When the login window stays, the chooser must never have been made.
            QVERIFY(!Windows::tableChooserLoaded());
            return;
        }
        QCOMPARE(listed(form), QStringList{label(f)});
        // A wrong table name gets one message and the chooser; any other row shows no message.
        QCOMPARE(Fixture::messages().texts(), table == QLatin1String("Nonesuch")
                     ? QStringList{QStringLiteral("The database has no table \"Nonesuch\".\rChoose one from the list.")}
                     : QStringList{});
        QCOMPARE(Windows::tableChooserShown(), reached == QLatin1String("chooser"));
        if (reached == QLatin1String("grid")) {
            QVERIFY(Windows::gridEditor().isVisible());
            // The table is matched whatever the letters' case, as in the ORDERS row.
            QCOMPARE(Windows::gridEditor().session().table.name.compare(table, Qt::CaseInsensitive), 0);
        }
    }
};

TABLOOM_TEST_MAIN(RecentLoginsTest)
#include "tst_recentlogins.moc"
