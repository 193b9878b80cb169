#include "SplashWindow.h"
#include "WindowLayout.h"

#include "MainHelpers.h"
#include "Services.h"
#include "SettingsStore.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QThread>

namespace {

QWidget* frameLine(QWidget* parent, const QString& name)
{
    auto* line = new QWidget(parent);
    line->setObjectName(name);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Qt::black);
    line->setPalette(palette);
    line->setAutoFillBackground(true);
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    return line;
}

} // namespace

bool SplashWanted()
{
    bool isNumber = false;
    const double value = SettingsStore::read(QStringLiteral("ShowAgain"), QStringLiteral("0")).trimmed().toDouble(&isNumber);
    return !isNumber || value == 0;
}

QString FirstFileIn(const QString& folder)
{
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    return files.isEmpty() ? QString() : files.first();
}

SplashWindow::SplashWindow()
    : pictureFolder_([] { return ProgramFile(QStringLiteral("\\Splash")); })
{
    setObjectName(QStringLiteral("Splash"));
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    // White whatever the desktop's palette, and so dark text on it: a dark
    // palette's light text would vanish on the band below the picture.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);

    pictureLabel = new QLabel(this);
    pictureLabel->setObjectName(QStringLiteral("Image1"));
    pictureLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    hideNextTimeBox = new QCheckBox(QStringLiteral("Hide this at next startup"), this);
    hideNextTimeBox->setObjectName(QStringLiteral("Check1"));
    hideNextTimeBox->setFont(ArialFont(9, true));
    // The box has a white background of its own. It is taller than the band
    // and so covers the bottom edge of the picture where it stands.
    hideNextTimeBox->setPalette(palette);
    hideNextTimeBox->setBackgroundRole(QPalette::Window); // a button's own would be the button face
    hideNextTimeBox->setAutoFillBackground(true);
    hideNextTimeBox->setGeometry(twips(120), 0, twips(4215), twips(375));
    // The setting changes at once, not when the splash goes away, so that a
    // tick counts even if the program is ended during the hold.
    connect(hideNextTimeBox, &QCheckBox::toggled, this, [](bool ticked) {
        SettingsStore::write(QStringLiteral("ShowAgain"), ticked ? QStringLiteral("1") : QStringLiteral("0"));
    });

    leftEdge = frameLine(this, QStringLiteral("Line1"));
    topEdge = frameLine(this, QStringLiteral("Line2"));
    rightEdge = frameLine(this, QStringLiteral("Line3"));
    bottomEdge = frameLine(this, QStringLiteral("Line4"));
}

double SplashWindow::holdSeconds() const
{
    if (holdSeconds_ >= 0)
        return holdSeconds_;
    return IsDevelopmentRun() ? 0.4 : 4.0;
}

void SplashWindow::SplashShow()
{
    if (!SplashWanted())
        return;
    const QString folder = pictureFolder_();
    const QString name = FirstFileIn(folder);
    if (name.isEmpty())
        return;
    const QString path = folder + QLatin1Char('/') + name;
    if (!FileExists(path))
        return;
    QPixmap picture;
    if (!picture.load(path) || picture.isNull())
        return;

    setWindowTitle(kAppTitle);
    setWindowIcon(ProgramIcon());
    layOut(picture);
    show();
    CenterForm(this);
    WaitSeconds(holdSeconds());
    hide();
}

void SplashWindow::layOut(const QPixmap& picture)
{
    pictureLabel->setPixmap(picture);
    // The picture's own size plus a band below it for the check box.
    pictureLabel->setGeometry(0, 0, picture.width(), picture.height() + twips(300));
    const int w = pictureLabel->width();
    const int h = pictureLabel->height();
    setFixedSize(w, h);
    hideNextTimeBox->move(hideNextTimeBox->x(), h - hideNextTimeBox->height() - twips(20));
    hideNextTimeBox->raise();

    // Each line is as thin as a twips-drawn line can be: one pixel.
    const int inset = twips(10);
    leftEdge->setGeometry(0, 0, 1, h);
    topEdge->setGeometry(0, 0, w, 1);
    rightEdge->setGeometry(w - qMax(inset, 1), 0, 1, h);
    bottomEdge->setGeometry(0, h - qMax(inset, 1), w, 1);
    for (QWidget* line : {leftEdge, topEdge, rightEdge, bottomEdge})
        line->raise();
}

void SplashWindow::WaitSeconds(double seconds)
{
    QElapsedTimer clock;
    clock.start();
    const qint64 limit = qint64(seconds * 1000.0);
    while (clock.elapsed() < limit) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Without the nap the wait would keep a core busy for nothing.
        QThread::msleep(5);
    }
}
