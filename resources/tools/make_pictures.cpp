// Draws the pictures of the program's folder: the icon, the splash picture
// and the picture of a filled-in local login that the login window's Help
// offers. Run it with the resources folder as its argument and commit what
// it writes; the build only copies the results.

#include "LoginWindow.h"
#include "Windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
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
    Windows::unloadAll();
    return ok ? 0 : 1;
}
