#include "Pointer.h"
#include "MainHelpers.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QRadioButton>
#include <QWidget>
#include <QtEndian>

WindowPointer::WindowPointer(QWidget* window) : QObject(window), window_(window)
{
    window_->installEventFilter(this);
}

void WindowPointer::set(PointerKind kind)
{
    kind_ = kind;
    apply();
    // No event processing here to hurry the hourglass onto the screen: that
    // would run timers and queued clicks in the middle of the caller's work.
}

void WindowPointer::apply()
{
    // The pointer belongs to the whole window: the hourglass and the hand
    // show over text boxes too, which otherwise keep their own I-beam.
    std::optional<QCursor> shown;
    if (kind_ == PointerKind::Busy)
        shown = QCursor(Qt::WaitCursor);
    else if (kind_ == PointerKind::Hand)
        shown = hand_; // no image: the system's pointer, as with 0
    if (shown) {
        window_->setCursor(*shown);
        for (const auto& [widget, own] : ownCursors_)
            if (widget)
                widget->setCursor(*shown);
    } else {
        window_->unsetCursor();
        for (const auto& [widget, own] : ownCursors_)
            if (widget)
                widget->setCursor(own);
    }
}

void WindowPointer::LoadHandCursor()
{
    const QString path = ProgramFile(QStringLiteral("\\HAND-M.CUR"));
    hand_ = FileExists(path) ? loadCursorFile(path) : std::nullopt;
}

void WindowPointer::SetHandPointer()
{
    if (kind_ != PointerKind::Busy)
        set(PointerKind::Hand);
}

void WindowPointer::SetDefaultPointer()
{
    if (kind_ != PointerKind::Busy)
        set(PointerKind::Default);
}

void WindowPointer::watchChildren()
{
    // Without tracking, a move from a button back onto the frame around it
    // would reach nobody, and the hand would stay over the frame.
    window_->setMouseTracking(true);
    for (QWidget* child : window_->findChildren<QWidget*>()) {
        child->installEventFilter(this);
        child->setMouseTracking(true);
        if (child->testAttribute(Qt::WA_SetCursor))
            ownCursors_.append({QPointer<QWidget>(child), child->cursor()});
    }
}

namespace {

bool isPushButton(const QWidget* widget)
{
    auto* button = qobject_cast<const QAbstractButton*>(widget);
    return button && !qobject_cast<const QCheckBox*>(button) && !qobject_cast<const QRadioButton*>(button);
}

} // namespace

QWidget* WindowPointer::widgetUnder(const QPoint& globalPosition) const
{
    QWidget* under = window_->childAt(window_->mapFromGlobal(globalPosition));
    return under ? under : window_;
}

bool WindowPointer::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* under = nullptr;
    if (event->type() == QEvent::Enter)
        under = qobject_cast<QWidget*>(watched);
    else if (event->type() == QEvent::MouseMove)
        // A move that a button does not want travels on to the frame behind
        // it; what counts is the widget under the mouse, not who hears it.
        under = widgetUnder(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    if (under) {
        if (isPushButton(under))
            SetHandPointer();
        else
            SetDefaultPointer();
    }
    return false;
}

std::optional<QCursor> loadCursorFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    // ICONDIR (6 bytes), then the first ICONDIRENTRY: width, height, colours,
    // reserved, hot spot x, hot spot y (where an icon keeps planes and bits).
    if (data.size() < 22)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const quint16 type = qFromLittleEndian<quint16>(bytes + 2);
    int hotX = 0, hotY = 0;
    if (type == 2) {
        hotX = qFromLittleEndian<quint16>(bytes + 10);
        hotY = qFromLittleEndian<quint16>(bytes + 12);
    }
    // Qt's icon reader takes the file as an icon once the type says so.
    QByteArray asIcon = data;
    asIcon[2] = 1;
    QImage image;
    if (!image.loadFromData(asIcon, "ICO"))
        return std::nullopt;
    return QCursor(QPixmap::fromImage(image), hotX, hotY);
}
