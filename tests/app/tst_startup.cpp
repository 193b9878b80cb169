// The start-up in its order, the way the program ends, and the files that
// the build puts into the program's folder.

#include "Catalogue.h"
#include "LoginWindow.h"
#include "TableChooser.h"
#include "GridEditor.h"
#include "MainHelpers.h"
#include "Pointer.h"
#include "SettingsStore.h"
#include "SplashWindow.h"
#include "Windows.h"
#include "TestFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

namespace {

void store(const QString& key, const QString& value)
{
    SettingsStore::write(key, value);
}

// What a start of the program does: the login window's load. The splash is
// held only briefly here.
LoginWindow& startUp()
{
    // Shortened before load, since load is what shows the splash; processEvents then runs what
    // load posted before the caller checks the windows.
    Windows::splashWindow().setHoldSeconds(0.05);
    LoginWindow& login = Windows::loginWindow();
    login.load();
    QCoreApplication::processEvents();
    return login;
}

void storeLoginFor(const QString& databasePath)
{
    store(QStringLiteral("MSServer"), QStringLiteral("localhost"));
    store(QStringLiteral("MSUser"), QStringLiteral("clerk"));
    store(QStringLiteral("MSPassword"), QStringLiteral("pä ss"));
    store(QStringLiteral("MSDatabase"), databasePath);
    // Port 1444 differs from the default 1433, so seeing 1444 in the box shows the stored port
    // wins; the password mixes a space and an umlaut.
    store(QStringLiteral("Port"), QStringLiteral("1444"));
    store(QStringLiteral("Local Connection"), QStringLiteral("1"));
}

QString shopWithTables()
{
    const QString db = Fixture::newDatabase(QStringLiteral("shop"));
    // Customers is both created first and first by name, so the chooser's current item is
    // Customers under either order.
    Fixture::exec(db, QStringLiteral("CREATE TABLE Customers (id INTEGER PRIMARY KEY);\nCREATE TABLE Orders (id INTEGER)"));
    return db;
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Fixture::reset(); }

    // No settings at all: the four boxes are empty, the port box holds 1433 and the port is
    // written, the box is clear, and the chooser is never loaded because no server was given.
    void firstStartShowsAnEmptyLogin()
    {
        LoginWindow& login = startUp();
        QVERIFY(login.isVisible());
        QCOMPARE(login.windowTitle(), QStringLiteral("Tabloom"));
        QVERIFY(!login.windowIcon().isNull());
        for (QLineEdit* box : {ctl<QLineEdit>(login, "Text1"), ctl<QLineEdit>(login, "Text2"), ctl<QLineEdit>(login, "Text3"), ctl<QLineEdit>(login, "Text4")})
            QVERIFY(box->text().isEmpty());
        QCOMPARE(ctl<QLineEdit>(login, "Text9")->text(), QStringLiteral("1433"));
        QCOMPARE(SettingsStore::read(QStringLiteral("Port")), QStringLiteral("1433"));
        QVERIFY(!ctl<QCheckBox>(login, "Check6")->isChecked());
        QVERIFY(!Windows::tableChooserLoaded());
        QVERIFY(Fixture::messages().shown.isEmpty());
        QVERIFY(Fixture::launcher().opened.isEmpty());
        QVERIFY(login.pointer().hasHandImage());
        Fixture::screenshot(&login, QStringLiteral("login-first-start"));
    }

    void withoutAServerNoConnectionIsTried()
    {
        // Opening a connection would create this database file.
        const QString db = Fixture::newDatabase(QStringLiteral("untouched"));
        store(QStringLiteral("MSDatabase"), db);
        store(QStringLiteral("Local Connection"), QStringLiteral("1"));
        LoginWindow& login = startUp();
        QVERIFY(login.isVisible());
        QCOMPARE(ctl<QLineEdit>(login, "Text4")->text(), db);
        QVERIFY(!QFileInfo::exists(db));
        // A stored database and a ticked local flag are not enough; with the server box empty,
        // start-up skips the connection.
        QVERIFY(!Windows::tableChooserLoaded());

        // The same fields with a server do connect (and so make the file).
        QTest::keyClicks(ctl<QLineEdit>(login, "Text1"), QStringLiteral("localhost"));
        // Typing a server and pressing PushButton3 now connects, which creates the file.
        QTest::mouseClick(ctl<QPushButton>(login, "PushButton3"), Qt::LeftButton);
        QVERIFY(QFileInfo::exists(db));
    }

    void storedServerThatAnswersGoesStraightToTheChooser()
    {
        storeLoginFor(shopWithTables());
        LoginWindow& login = startUp();
        // A reachable store sends start-up straight to the chooser: both tables listed, Customers
        // current, the login hidden and no message shown.
        QVERIFY(Windows::tableChooserLoaded());
        TableChooser& chooser = Windows::tableChooser();
        QVERIFY(chooser.isVisible());
        QCOMPARE(ctl<QListWidget>(chooser, "List1")->count(), 2);
        QCOMPARE(ctl<QListWidget>(chooser, "List1")->currentItem()->text(), QStringLiteral("Customers"));
        QVERIFY(!login.isVisible());
        QVERIFY(Fixture::messages().shown.isEmpty());
        // The chooser was handed the fields as typed.
        QCOMPARE(login.fields().password, QStringLiteral("pä ss"));
    }

    void storedServerThatDoesNotAnswerShowsTheStoredLogin()
    {
        // A database path under a folder that does not exist cannot be opened, so the connection
        // fails.
        const QString gone = Fixture::tempPath(QStringLiteral("no-such-folder/shop.db"));
        storeLoginFor(gone);
        LoginWindow& login = startUp();
        QVERIFY(login.isVisible());
        // The chooser may have been created, but it must not be showing.
        QVERIFY(!Windows::tableChooserLoaded() || !Windows::tableChooser().isVisible());
        // The failure stays silent; the login comes back with each stored value, the 1444 port and
        // the ticked box included.
        QVERIFY(Fixture::messages().shown.isEmpty());
        QCOMPARE(ctl<QLineEdit>(login, "Text1")->text(), QStringLiteral("localhost"));
        QCOMPARE(ctl<QLineEdit>(login, "Text2")->text(), QStringLiteral("clerk"));
        QCOMPARE(ctl<QLineEdit>(login, "Text3")->text(), QStringLiteral("pä ss"));
        QCOMPARE(ctl<QLineEdit>(login, "Text4")->text(), gone);
        QCOMPARE(ctl<QLineEdit>(login, "Text9")->text(), QStringLiteral("1444"));
        QVERIFY(ctl<QCheckBox>(login, "Check6")->isChecked());
    }

    void splashIsOverBeforeTheFieldsAreFilled()
    {
        storeLoginFor(shopWithTables());
        SplashWindow& splash = Windows::splashWindow();
        splash.setPictureFolder([] { return ProgramFile(QStringLiteral("\\Splash")); });
        LoginWindow& login = Windows::loginWindow();
        bool splashShown = false, loginShown = true;
        // Both the "unset" marker and loginShown starting as true make the checks fail if the
        // timer never fires during the splash.
        QString serverDuringSplash = QStringLiteral("unset");
        QTimer::singleShot(0, &splash, [&] {
            splashShown = splash.isVisible();
            loginShown = login.isVisible();
            serverDuringSplash = ctl<QLineEdit>(login, "Text1")->text();
        });
        startUp();
        QVERIFY(splashShown);
        QVERIFY(!loginShown);
        // An empty server box while the splash is up shows the fields are filled only after the
        // splash ends.
        QCOMPARE(serverDuringSplash, QString());
        QVERIFY(!splash.isVisible());
        QVERIFY(Windows::tableChooser().isVisible());
    }

    void closingAMainWindowEndsTheProgram()
    {
        storeLoginFor(shopWithTables());
        startUp();
        Windows::tableChooser().close();
        // Closing any of the three main windows makes exactly one end request; the reset between
        // cases sets the count back.
        QCOMPARE(Fixture::endRequests(), 1);
        // Processing events lets the login window's unloading finish before it is checked.
        QCoreApplication::processEvents();
        QVERIFY(!Windows::loginWindowLoaded());

        Fixture::reset();
        startUp().close();
        QCOMPARE(Fixture::endRequests(), 1);

        Fixture::reset();
        Windows::gridEditor().show();
        Windows::gridEditor().close();
        QCOMPARE(Fixture::endRequests(), 1);
    }

    void makerSiteOpensOnOneDrawInAHundred_data()
    {
        QTest::addColumn<double>("draw");
        QTest::addColumn<bool>("opens");
        // The row names give the integer each draw yields: 0.0599 gives 6, 0.06 gives 7, 0.07
        // gives 8, and only 7 opens kMakerSite, so the boundary sits exactly at 0.06.
        QTest::newRow("r=6") << 0.0599 << false;
        QTest::newRow("r=7") << 0.06 << true;
        QTest::newRow("r=8") << 0.07 << false;
    }
    void makerSiteOpensOnOneDrawInAHundred()
    {
        QFETCH(double, draw);
        QFETCH(bool, opens);
        services().random = [draw] { return draw; };
        // Whatever the settings say.
        store(QStringLiteral("ShowAgain"), QStringLiteral("1"));
        storeLoginFor(shopWithTables());
        startUp();
        QCOMPARE(Fixture::launcher().opened.size(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(Fixture::launcher().opened.first(), kMakerSite);
    }

    void skinOnlyWhenItsFileIsThere()
    {
        QWidget plain;
        auto* label = new QLabel(QStringLiteral("Server:"), &plain);
        // The path lies in a folder that does not exist, so there is no skin: no style sheet, and
        // labels keep their default, unfilled background.
        ApplySkin(&plain, Fixture::tempPath(QStringLiteral("x/o.cjs")));
        QVERIFY(plain.styleSheet().isEmpty());
        QVERIFY(!label->autoFillBackground());

        const QString skin = Fixture::tempPath(QStringLiteral("o.cjs"));
        QFile file(skin);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("QPushButton { font-weight: bold; }");
        file.close();
        QWidget skinned;
        auto* skinnedLabel = new QLabel(QStringLiteral("Server:"), &skinned);
        // With the file present its text becomes the style sheet unchanged, and labels fill their
        // background with the button face colour.
        ApplySkin(&skinned, skin);
        QCOMPARE(skinned.styleSheet(), QStringLiteral("QPushButton { font-weight: bold; }"));
        QVERIFY(skinnedLabel->autoFillBackground());
        QCOMPARE(skinnedLabel->palette().color(QPalette::Window), ButtonFaceColor());
    }

    void programFolderHoldsWorkingFiles()
    {
        // The hand: 32 by 32, its hot spot on the topmost point, the fingertip.
        const auto hand = loadCursorFile(ProgramFile(QStringLiteral("\\HAND-M.CUR")));
        QVERIFY(hand.has_value());
        const QImage image = hand->pixmap().toImage();
        QCOMPARE(image.size(), QSize(32, 32));
        const QPoint hot = hand->hotSpot();
        // The hot spot must fall on an opaque pixel, and its row must be the first row holding any
        // opaque pixel, so the point that clicks is the topmost one; the bottom-right corner stays
        // transparent.
        QVERIFY(qAlpha(image.pixel(hot)) == 255);
        int top = -1;
        // The outer loop stops once top is set; the inner loop may set it again for later pixels
        // on that row, but always to the same y.
        for (int y = 0; y < image.height() && top < 0; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255)
                    top = y;
        QCOMPARE(hot.y(), top);
        QVERIFY(qAlpha(image.pixel(31, 31)) == 0);

        // A splash picture wide enough for its check box.
        const QString splashFolder = ProgramFile(QStringLiteral("\\Splash"));
        // FirstFileIn is asked for the folder's first file, the one the splash would show.
        QPixmap picture(splashFolder + QLatin1Char('/') + FirstFileIn(splashFolder));
        QVERIFY(!picture.isNull());
        QVERIFY(picture.width() >= twips(120 + 4215));

        QVERIFY(!QPixmap(ProgramFile(QStringLiteral("\\local-connection-example.jpg"))).isNull());
        QVERIFY(!ProgramIcon().pixmap(32).isNull());
    }

    void sampleShopOpensThroughTheProgram()
    {
        const QString script = QFINDTESTDATA("../../resources/sample-shop.sql");
        QVERIFY(!script.isEmpty());
        const QString db = Fixture::newDatabase(QStringLiteral("sample"));
        QProcess sqlite;
        sqlite.setStandardInputFile(script);
        // -bail makes sqlite3 stop at the first failing statement, and a nonzero exit code or any
        // error output fails the test.
        sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), db});
        QVERIFY(sqlite.waitForFinished());
        QCOMPARE(sqlite.exitCode(), 0);
        QVERIFY2(sqlite.readAllStandardError().isEmpty(), "the script runs cleanly");

        Fixture::useDatabase(db);
        TableChooser& chooser = Windows::tableChooser();
        chooser.FillTableList();
        QListWidget& list = *ctl<QListWidget>(chooser, "List1");
        QStringList names;
        for (int i = 0; i < list.count(); ++i)
            names << list.item(i)->text();
        // The expected order is not alphabetical, so the chooser has to list the tables in the
        // order the database gives them.
        QCOMPARE(names, (QStringList{QStringLiteral("Customers"), QStringLiteral("Products"), QStringLiteral("Orders"),
                                     QStringLiteral("Order Details"), QStringLiteral("Stock Counts")}));
        // The table name holds a space, so it is bracketed in the query.
        QVERIFY(Fixture::scalar(db, QStringLiteral("SELECT COUNT(*) FROM [Order Details]")).toInt() >= 2000);
        // The Cyrillic company name checks that the text comes back from the database intact.
        QCOMPARE(Fixture::scalar(db, QStringLiteral("SELECT CompanyName FROM Customers WHERE CustomerID = 6")),
                 QStringLiteral("Сибирский чай"));
        // The address must be a true NULL, not an empty string.
        QVERIFY(Fixture::query(db, QStringLiteral("SELECT Email FROM Customers WHERE CustomerID = 2"))[0][0].isNull());
    }
};

TABLOOM_TEST_MAIN(StartupTest)
#include "tst_startup.moc"
