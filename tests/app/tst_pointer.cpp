// The window pointer: the hand over push buttons, the arrow elsewhere, the
// hourglass over everything while the window is busy; and the cursor file.

#include "LoginWindow.h"
#include "Pointer.h"
#include "TestFixture.h"
#include "Windows.h"

#include <QBuffer>
#include <QCheckBox>
#include <QGroupBox>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtEndian>

namespace {

// Moves the mouse as the system would: onto a point of the window, with the
// enter and leave events that brings.
void hover(QWidget* widget, QPoint at = QPoint(-1, -1))
{
    if (at == QPoint(-1, -1))
        at = widget->rect().center();
    QWidget* window = widget->window();
    QTest::mouseMove(window->windowHandle(), widget->mapTo(window, at));
}

// A point of the frame that no control covers.
QPoint bareFramePoint(LoginWindow& form)
{
    return QPoint(ctl<QCheckBox>(form, "Check6")->geometry().right() + 20, ctl<QCheckBox>(form, "Check6")->geometry().center().y());
}

QByteArray cursorFile(int hotX, int hotY)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixelColor(hotX, hotY, Qt::black);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "ICO");
    if (!writer.write(image))
        return QByteArray();
    QByteArray data = buffer.data();
    // The same layout as an icon, with type 2 and a hot spot where the icon
    // keeps its planes and bit count.
    qToLittleEndian<quint16>(2, data.data() + 2);
    qToLittleEndian<quint16>(quint16(hotX), data.data() + 10);
    qToLittleEndian<quint16>(quint16(hotY), data.data() + 12);
    return data;
}

} // namespace

class PointerTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Fixture::reset(); }

    void handOverPushButtonsArrowElsewhere()
    {
        LoginWindow& form = Windows::loginWindow();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        WindowPointer& pointer = form.pointer();

        for (QPushButton* button : {ctl<QPushButton>(form, "PushButton5"), ctl<QPushButton>(form, "PushButton2"), ctl<QPushButton>(form, "PushButton3")}) {
            hover(ctl<QLineEdit>(form, "Text1"));
            QCOMPARE(pointer.value(), int(PointerKind::Default));
            hover(button);
            QCOMPARE(pointer.value(), int(PointerKind::Hand));
        }
        // Off a button onto the bare frame around it: the frame has to hear
        // the move, or the hand would stay.
        hover(ctl<QPushButton>(form, "PushButton5"));
        hover(ctl<QGroupBox>(form, "Frame1"), bareFramePoint(form));
        QCOMPARE(pointer.value(), int(PointerKind::Default));
        hover(ctl<QPushButton>(form, "PushButton3"));
        hover(&form, QPoint(form.width() / 2, form.height() - 2)); // the window's own margin
        QCOMPARE(pointer.value(), int(PointerKind::Default));
        hover(ctl<QPushButton>(form, "PushButton2"));
        hover(ctl<QLabel>(form, "Label1"));
        QCOMPARE(pointer.value(), int(PointerKind::Default));
        // The check box is not a push button.
        hover(ctl<QCheckBox>(form, "Check6"));
        QCOMPARE(pointer.value(), int(PointerKind::Default));
        // No HAND-M.CUR: the hand shows the system's pointer.
        hover(ctl<QPushButton>(form, "PushButton5"));
        QVERIFY(!pointer.hasHandImage());
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
    }

    void theHourglassCoversTheWindowAndOutlastsHovering()
    {
        LoginWindow& form = Windows::loginWindow();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        WindowPointer& pointer = form.pointer();
        const Qt::CursorShape textBoxPointer = ctl<QLineEdit>(form, "Text1")->cursor().shape();
        {
            BusyPointer busy(pointer);
            QCOMPARE(form.cursor().shape(), Qt::WaitCursor);
            QCOMPARE(ctl<QLineEdit>(form, "Text1")->cursor().shape(), Qt::WaitCursor); // not the text box's own I-beam
            hover(ctl<QPushButton>(form, "PushButton5"));
            QCOMPARE(pointer.value(), int(PointerKind::Busy));
            hover(ctl<QGroupBox>(form, "Frame1"), bareFramePoint(form));
            QCOMPARE(pointer.value(), int(PointerKind::Busy));
            pointer.SetHandPointer();
            pointer.SetDefaultPointer();
            QCOMPARE(pointer.value(), int(PointerKind::Busy));
        }
        QCOMPARE(pointer.value(), int(PointerKind::Default));
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(ctl<QLineEdit>(form, "Text1")->cursor().shape(), textBoxPointer);
        hover(ctl<QPushButton>(form, "PushButton5"));
        QCOMPARE(pointer.value(), int(PointerKind::Hand));
    }

    void aCursorFileKeepsItsHotSpot()
    {
        const QString path = Fixture::tempPath(QStringLiteral("hand.cur"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray data = cursorFile(9, 3);
        QVERIFY(!data.isEmpty());
        file.write(data);
        file.close();
        const std::optional<QCursor> cursor = loadCursorFile(path);
        QVERIFY(cursor.has_value());
        QCOMPARE(cursor->hotSpot(), QPoint(9, 3));
        QCOMPARE(cursor->pixmap().size(), QSize(32, 32));

        QVERIFY(!loadCursorFile(Fixture::tempPath(QStringLiteral("missing.cur"))).has_value());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a cursor at all, just some words");
        file.close();
        QVERIFY(!loadCursorFile(path).has_value());
    }
};

TABLOOM_TEST_MAIN(PointerTest)
#include "tst_pointer.moc"
