// The splash window: when it shows, which picture, its layout, its check box
// and its hold.

#include "MainHelpers.h"
#include "SettingsStore.h"
#include "SplashWindow.h"
#include "Windows.h"
#include "TestFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTimer>

namespace {

// Raised before each use, so every PictureFolder in a run gets its own folder: Splash-1, Splash-2
// and so on.
int g_folderSerial = 0;

// A fresh picture folder holding the given files: a file with a size becomes
// a picture of that size, one without a text file.
struct PictureFolder {
    QString path;
    // A valid size writes an image filled with the colour the layout test later finds at the
    // picture's centre; an invalid size, such as {}, writes plain text even under a .png name, so
    // the name alone never makes a picture.
    explicit PictureFolder(const QList<std::pair<QString, QSize>>& files)
    {
        path = Fixture::tempPath(QStringLiteral("Splash-%1").arg(++g_folderSerial));
        QDir().mkpath(path);
        for (const auto& [name, size] : files) {
            const QString file = path + QLatin1Char('/') + name;
            if (size.isValid()) {
                QImage image(size, QImage::Format_RGB32);
                image.fill(QColor(40, 90, 160));
                QVERIFY(image.save(file));
            } else {
                QFile text(file);
                QVERIFY(text.open(QIODevice::WriteOnly));
                text.write("not a picture\n");
            }
        }
    }
};

// Points the splash at the folder through a callback that captures the path by value, so it stays
// valid after the caller's string goes, and shortens the hold so each test waits only briefly.
SplashWindow& splashOn(const QString& folder, double holdSeconds = 0.05)
{
    SplashWindow& splash = Windows::splashWindow();
    splash.setPictureFolder([folder] { return folder; });
    splash.setHoldSeconds(holdSeconds);
    return splash;
}

// What the window looked like during its hold.
struct Seen {
    bool visible = false;
    QSize size;
    QSize picture;
    QRect checkBox;
    QImage image;
};

// The zero-delay timer fires from the event loop that runs while SplashShow holds the window, so
// the snapshot is taken with the splash up; a splash that never shows leaves visible at its false
// default.
Seen showAndWatch(SplashWindow& splash)
{
    Seen seen;
    QTimer::singleShot(0, &splash, [&] {
        seen.visible = splash.isVisible();
        seen.size = splash.size();
        seen.picture = ctl<QLabel>(splash, "Image1")->pixmap().size();
        seen.checkBox = ctl<QCheckBox>(splash, "Check1")->geometry();
        // grab renders the window into a pixmap for the pixel checks, and the screenshot keeps a
        // copy for inspection.
        seen.image = splash.grab().toImage();
        Fixture::screenshot(&splash, QStringLiteral("splash"));
    });
    splash.SplashShow();
    return seen;
}

} // namespace

class SplashTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Fixture::reset(); }

    void storedChoiceDecidesBeforeTheFolderIsRead_data()
    {
        // Any nonzero integer suppresses the splash, including "-1"; "yes" and an empty string
        // show it, as an absent key does.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("shown");
        QTest::newRow("absent") << QString() << true;
        QTest::newRow("0") << QStringLiteral("0") << true;
        QTest::newRow("1") << QStringLiteral("1") << false;
        QTest::newRow("2") << QStringLiteral("2") << false;
        QTest::newRow("-1") << QStringLiteral("-1") << false;
        QTest::newRow("not a number") << QStringLiteral("yes") << true;
        QTest::newRow("empty") << QStringLiteral("") << true;
    }
    void storedChoiceDecidesBeforeTheFolderIsRead()
    {
        QFETCH(QString, stored);
        QFETCH(bool, shown);
        // The null row leaves the key unwritten, which is what separates "absent" from the "empty"
        // row that stores an empty string.
        if (!stored.isNull())
            SettingsStore::write(QStringLiteral("ShowAgain"), stored);
        PictureFolder folder({{QStringLiteral("a.png"), QSize(60, 40)}});
        int looked = 0;
        SplashWindow& splash = Windows::splashWindow();
        // Counting the calls shows the folder is read once when the splash shows and not at all
        // when the stored choice suppresses it.
        splash.setPictureFolder([&] {
            ++looked;
            return folder.path;
        });
        splash.setHoldSeconds(0.05);
        const Seen seen = showAndWatch(splash);
        QCOMPARE(seen.visible, shown);
        QCOMPARE(looked, shown ? 1 : 0);
        QVERIFY(!splash.isVisible());
    }

    void onlyTheFirstFileByNameIsShown()
    {
        // A.png, 70 by 30, is expected over b.png and c.png; "A" sorts before "b" whether or not
        // case is folded.
        PictureFolder folder({{QStringLiteral("b.png"), QSize(90, 50)},
                              {QStringLiteral("A.png"), QSize(70, 30)},
                              {QStringLiteral("c.png"), QSize(110, 60)}});
        const Seen seen = showAndWatch(splashOn(folder.path));
        QVERIFY(seen.visible);
        QCOMPARE(seen.picture, QSize(70, 30));
    }

    void noPictureNoSplash_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("missing folder") << Fixture::tempPath(QStringLiteral("no-such-splash"));
        // An existing folder with no files at all.
        QTest::newRow("empty folder") << PictureFolder({}).path;
        // The first file decides; a picture behind it does not stand in.
        QTest::newRow("first is no picture")
            << PictureFolder({{QStringLiteral("0-readme.png"), {}}, {QStringLiteral("1.png"), QSize(50, 50)}}).path;
    }
    void noPictureNoSplash()
    {
        QFETCH(QString, folder);
        const Seen seen = showAndWatch(splashOn(folder));
        QVERIFY(!seen.visible);
        // A missing picture ends the splash silently, with no message box.
        QVERIFY(Fixture::messages().shown.isEmpty());
    }

    void windowIsThePictureWithABandAndAFrame()
    {
        PictureFolder folder({{QStringLiteral("shop.png"), QSize(240, 120)}});
        SplashWindow& splash = splashOn(folder.path);
        const Seen seen = showAndWatch(splash);
        // With a 240 by 120 picture the window is 240 wide and 120 plus this band tall: the band
        // sits below the picture and the width is the picture's.
        const int band = twips(300);
        QCOMPARE(seen.size, QSize(240, 120 + band));
        QCOMPARE(splash.windowTitle(), QStringLiteral("Tabloom"));

        // The check box ends 20 twips above the bottom edge.
        QCOMPARE(seen.checkBox.bottom() + 1, 120 + band - twips(20));

        // A dark line on each edge, the picture inside, white below it.
        const QImage& img = seen.image;
        // A pixel counts as dark when its grey level is under 60; the four probes lie midway along
        // each edge, where the frame line is drawn over the picture.
        const auto dark = [&img](int x, int y) { return qGray(img.pixel(x, y)) < 60; };
        QVERIFY(dark(0, 60));
        QVERIFY(dark(120, 0));
        QVERIFY(dark(img.width() - 1, 60));
        QVERIFY(dark(120, img.height() - 1));
        QCOMPARE(QColor(img.pixel(120, 60)), QColor(40, 90, 160));
        // Five pixels in from the right and two rows below the picture's last row, inside the
        // white band.
        QCOMPARE(QColor(img.pixel(img.width() - 5, 120 + 2)), QColor(Qt::white));
        // The check box reaches into the picture, and its white covers it there.
        QVERIFY(seen.checkBox.top() + 1 < 120);
        // At the check box's top row, which lies inside the picture, the pixel is white rather
        // than the picture's blue, so the box paints its own white over the picture.
        QCOMPARE(QColor(img.pixel(img.width() - 5, seen.checkBox.top() + 1)), QColor(Qt::white));
    }

    void tickingDuringTheHoldStoresAtOnceAndKeepsTheSplash()
    {
        PictureFolder folder({{QStringLiteral("a.png"), QSize(300, 100)}});
        // A 0.3-second hold leaves time for all three clicks inside the timer while the window is
        // still up.
        SplashWindow& splash = splashOn(folder.path, 0.3);
        QString afterTick, afterClear;
        bool stillShown = false;
        QTimer::singleShot(0, &splash, [&] {
            // Six pixels in from the box's left edge at half its height, where the click lands on
            // the indicator and toggles it.
            const QPoint box(6, ctl<QCheckBox>(splash, "Check1")->height() / 2);
            QTest::mouseClick(ctl<QCheckBox>(splash, "Check1"), Qt::LeftButton, {}, box);
            afterTick = SettingsStore::read(QStringLiteral("ShowAgain"));
            QTest::mouseClick(ctl<QCheckBox>(splash, "Check1"), Qt::LeftButton, {}, box);
            afterClear = SettingsStore::read(QStringLiteral("ShowAgain"));
            QTest::mouseClick(ctl<QCheckBox>(splash, "Check1"), Qt::LeftButton, {}, box);
            stillShown = splash.isVisible();
        });
        splash.SplashShow();
        QCOMPARE(afterTick, QStringLiteral("1"));
        QCOMPARE(afterClear, QStringLiteral("0"));
        QVERIFY(stillShown);
        QVERIFY(!splash.isVisible());
        // Three clicks leave it ticked, and the store already holds "1" when the hold ends, as it
        // held each value right after its click.
        QCOMPARE(SettingsStore::read(QStringLiteral("ShowAgain")), QStringLiteral("1"));

        // The next start respects it.
        Fixture::reset();
        // After the reset the stored choice has to be written again; with "1" the next show does
        // not happen.
        SettingsStore::write(QStringLiteral("ShowAgain"), QStringLiteral("1"));
        QVERIFY(!showAndWatch(splashOn(folder.path)).visible);
    }

    void holdEndsAfterItsTimeAndHidesTheWindow()
    {
        PictureFolder folder({{QStringLiteral("a.png"), QSize(80, 40)}});
        SplashWindow& splash = splashOn(folder.path, 0.5);
        bool shownDuringHold = false;
        // The window must be visible during the 0.5-second hold and hidden once SplashShow
        // returns.
        QTimer::singleShot(0, &splash, [&] { shownDuringHold = splash.isVisible(); });
        splash.SplashShow();
        QVERIFY(shownDuringHold);
        QVERIFY(!splash.isVisible());
    }
};

TABLOOM_TEST_MAIN(SplashTest)
#include "tst_splash.moc"
