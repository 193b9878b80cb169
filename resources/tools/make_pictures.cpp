// Draws the pictures of the program's folder: the icon, the splash picture
// and the picture of a filled-in local login that the login window's Help
// offers; and for the desktop, the icon at the usual sizes and a screenshot
// of the grid editor on the sample shop. Run it with the resources folder as
// its argument and commit what it writes; the build only copies the results.
// The sample shop has a product named in Japanese: draw the screenshot with a
// CJK font installed (fonts-wqy-microhei), or that name shows as boxes.

#include "GridEditor.h"
#include "LoginWindow.h"
#include "TableChooser.h"
#include "Windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

namespace {

const QColor kDeepBlue(24, 62, 122);
const QColor kTeal(22, 128, 120);
const QColor kCell(245, 248, 252);
const QColor kHighlight(255, 196, 64);

// A small grid with a header row and one highlighted cell: the program's mark.
void drawGrid(QPainter& p, const QRectF& area, int columns, int rows, double line)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kCell);
    p.drawRect(area);
    const double cw = area.width() / columns;
    const double rh = area.height() / rows;
    p.setBrush(QColor(200, 214, 232));
    p.drawRect(QRectF(area.left(), area.top(), area.width(), rh));
    p.setBrush(kHighlight);
    p.drawRect(QRectF(area.left() + cw, area.top() + 2 * rh, cw, rh));
    p.setPen(QPen(kDeepBlue, line));
    p.setBrush(Qt::NoBrush);
    for (int c = 0; c <= columns; ++c)
        p.drawLine(QPointF(area.left() + c * cw, area.top()), QPointF(area.left() + c * cw, area.bottom()));
    for (int r = 0; r <= rows; ++r)
        p.drawLine(QPointF(area.left(), area.top() + r * rh), QPointF(area.right(), area.top() + r * rh));
}

QImage icon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, size, size);
    background.setColorAt(0, kTeal);
    background.setColorAt(1, kDeepBlue);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, size, size), size * 0.18, size * 0.18);
    p.fillPath(tile, background);
    const double m = size * 0.17;
    drawGrid(p, QRectF(m, m, size - 2 * m, size - 2 * m), 3, 4, size / 40.0);
    return image;
}

QImage splashPicture()
{
    const QSize size(480, 240);
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient background(0, 0, size.width(), size.height());
    background.setColorAt(0, kDeepBlue);
    background.setColorAt(1, kTeal);
    p.fillRect(image.rect(), background);

    p.save();
    p.translate(300, 40);
    p.rotate(-6);
    drawGrid(p, QRectF(0, 0, 150, 160), 3, 8, 1.5);
    p.restore();

    p.setPen(Qt::white);
    QFont title(QStringLiteral("Arial"));
    title.setPixelSize(52);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(32, 60, 280, 70), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tabloom"));
    QFont line(QStringLiteral("Arial"));
    line.setPixelSize(16);
    p.setFont(line);
    p.drawText(QRect(34, 130, 260, 60), Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("One table of your SQL Server database, edited in a grid."));
    return image;
}

QImage localLoginExample()
{
    LoginWindow& login = Windows::loginWindow();
    login.setWindowTitle(QStringLiteral("Tabloom"));
    login.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QStringLiteral("localhost\\SQLEXPRESS"));
    login.findChild<QLineEdit*>(QStringLiteral("Text9"))->setText(QStringLiteral("1433"));
    login.findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(QStringLiteral("sa"));
    login.findChild<QLineEdit*>(QStringLiteral("Text3"))->setText(QStringLiteral("secret"));
    login.findChild<QLineEdit*>(QStringLiteral("Text4"))->setText(QStringLiteral("Shop"));
    login.findChild<QCheckBox*>(QStringLiteral("Check6"))->setChecked(true);
    login.show();
    const QImage client = login.grab().toImage();

    // A plain title bar above the client area, so that it reads as a window.
    const int bar = 26;
    QImage image(client.width() + 2, client.height() + bar + 1, QImage::Format_RGB32);
    image.fill(QColor(90, 90, 90));
    QPainter p(&image);
    p.fillRect(QRect(1, 1, client.width(), bar - 1), kDeepBlue);
    p.setPen(Qt::white);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    p.drawImage(QRect(6, 5, 16, 16), icon(64));
    p.drawText(QRect(28, 1, client.width() - 30, bar - 1), Qt::AlignVCenter, QStringLiteral("Tabloom"));
    p.drawImage(1, bar, client);
    return image;
}

// The icon as SVG: the same tile and grid as icon() draws, for the themes'
// scalable size.
QByteArray iconSvg()
{
    const double size = 128;
    const double m = size * 0.17;
    const double cw = (size - 2 * m) / 3;
    const double rh = (size - 2 * m) / 4;
    auto n = [](double v) { return QByteArray::number(v, 'g', 6); };
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\" viewBox=\"0 0 128 128\">\n"
                     "  <defs><linearGradient id=\"tile\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"128\" y2=\"128\">"
                     "<stop offset=\"0\" stop-color=\""
        + kTeal.name().toLatin1() + "\"/><stop offset=\"1\" stop-color=\"" + kDeepBlue.name().toLatin1()
        + "\"/></linearGradient></defs>\n";
    svg += "  <rect width=\"128\" height=\"128\" rx=\"" + n(size * 0.18) + "\" fill=\"url(#tile)\"/>\n";
    auto rect = [&](double x, double y, double w, double h, const QColor& c) {
        svg += "  <rect x=\"" + n(x) + "\" y=\"" + n(y) + "\" width=\"" + n(w) + "\" height=\"" + n(h) + "\" fill=\""
            + c.name().toLatin1() + "\"/>\n";
    };
    rect(m, m, size - 2 * m, size - 2 * m, kCell);
    rect(m, m, size - 2 * m, rh, QColor(200, 214, 232));
    rect(m + cw, m + 2 * rh, cw, rh, kHighlight);
    svg += "  <path fill=\"none\" stroke=\"" + kDeepBlue.name().toLatin1() + "\" stroke-width=\"" + n(size / 40)
        + "\" stroke-linecap=\"square\" d=\"";
    for (int c = 0; c <= 3; ++c)
        svg += "M" + n(m + c * cw) + " " + n(m) + "V" + n(size - m);
    for (int r = 0; r <= 4; ++r)
        svg += "M" + n(m) + " " + n(m + r * rh) + "H" + n(size - m);
    svg += "\"/>\n</svg>\n";
    return svg;
}

// The icon theme's sizes, each drawn at its own size rather than scaled.
bool saveThemeIcons(const QString& out)
{
    bool ok = true;
    const QString scalable = out + QStringLiteral("/icons/hicolor/scalable/apps");
    QDir().mkpath(scalable);
    QFile svg(scalable + QStringLiteral("/org.quenmark.Tabloom.svg"));
    ok = svg.open(QIODevice::WriteOnly) && svg.write(iconSvg()) > 0 && ok;
    svg.close();
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = out + QStringLiteral("/icons/hicolor/%1x%1/apps").arg(size);
        QDir().mkpath(folder);
        ok = icon(size).save(folder + QStringLiteral("/org.quenmark.Tabloom.png")) && ok;
    }
    return ok;
}

// SQLite's ODBC driver answers to "SQL Server" for this process, as in the
// sample run; call before the first connection.
bool useSqliteAsSqlServer(const QString& work)
{
    QString driver;
    QStringList folders{QStringLiteral("/usr/lib/odbc")};
    for (const QString& arch : QDir(QStringLiteral("/usr/lib")).entryList({QStringLiteral("*-linux-gnu")}, QDir::Dirs))
        folders.prepend(QStringLiteral("/usr/lib/%1/odbc").arg(arch));
    for (const QString& folder : folders)
        if (driver.isEmpty() && QFile::exists(folder + QStringLiteral("/libsqlite3odbc.so")))
            driver = folder + QStringLiteral("/libsqlite3odbc.so");
    QFile ini(work + QStringLiteral("/odbcinst.ini"));
    if (driver.isEmpty() || !ini.open(QIODevice::WriteOnly))
        return false;
    ini.write("[SQL Server]\nDriver=" + driver.toLocal8Bit() + "\n");
    ini.close();
    QFile(work + QStringLiteral("/odbc.ini")).open(QIODevice::WriteOnly);
    qputenv("ODBCSYSINI", work.toLocal8Bit());
    return true;
}

// The grid editor as a person sees it after logging in to the sample shop
// and choosing Products: the way through the login window and the chooser.
QImage gridEditorScreenshot(const QString& resources, const QString& work)
{
    const QString db = work + QStringLiteral("/shop.db");
    QProcess sqlite;
    sqlite.setStandardInputFile(resources + QStringLiteral("/sample-shop.sql"));
    sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), db});
    if (!sqlite.waitForFinished() || sqlite.exitCode() != 0)
        return {};

    LoginWindow& login = Windows::loginWindow();
    for (const char* name : {"Text1", "Text2", "Text3"})
        login.findChild<QLineEdit*>(QLatin1StringView(name))->clear();
    login.findChild<QLineEdit*>(QStringLiteral("Text4"))->setText(db);
    login.findChild<QCheckBox*>(QStringLiteral("Check6"))->setChecked(true);
    login.next();
    TableChooser& chooser = Windows::tableChooser();
    auto* list = chooser.findChild<QListWidget*>(QStringLiteral("List1"));
    const auto products = list->findItems(QStringLiteral("Products"), Qt::MatchExactly);
    if (products.isEmpty())
        return {};
    list->setCurrentItem(products.first());
    chooser.next();
    GridEditor& editor = Windows::gridEditor();
    QCoreApplication::processEvents();
    return editor.grab().toImage();
}

} // namespace

int main(int argc, char* argv[])
{
    // The login window writes its fields to the settings; keep the user's apart.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    QApplication app(argc, argv);
    if (argc < 2) {
        qWarning("usage: make_pictures <resources folder>");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out + QStringLiteral("/Splash"));
    bool ok = icon(128).save(out + QStringLiteral("/tabloom.png"));
    ok = splashPicture().save(out + QStringLiteral("/Splash/tabloom-splash.png")) && ok;
    ok = localLoginExample().save(out + QStringLiteral("/local-connection-example.jpg"), "JPEG", 88) && ok;
    ok = saveThemeIcons(out) && ok;
    QDir().mkpath(out + QStringLiteral("/screenshots"));
    ok = useSqliteAsSqlServer(settings.path())
        && gridEditorScreenshot(out, settings.path()).save(out + QStringLiteral("/screenshots/grid-editor.png")) && ok;
    Windows::unloadAll();
    return ok ? 0 : 1;
}
