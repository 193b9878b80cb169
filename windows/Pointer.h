#pragma once
// The mouse pointer of one window: 0 the arrow, 11 the hourglass while the
// window is busy, 99 the window's own hand image. Hovering a push button
// shows the hand, hovering anything else the arrow, but neither rule ever
// replaces the hourglass.

#include <QCursor>
#include <QWidget>
#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>

class QWidget;

enum class PointerKind { Default = 0, Busy = 11, Hand = 99 };

class WindowPointer : public QObject {
public:
    explicit WindowPointer(QWidget* window);

    // The pointer's number: 0, 11 or 99.
    int value() const { return int(kind_); }
    void set(PointerKind kind);

    // LoadHandCursor: the window's custom image from HAND-M.CUR in the
    // program's folder, when that file exists.
    void LoadHandCursor();
    bool hasHandImage() const { return hand_.has_value(); }

    void SetHandPointer();
    void SetDefaultPointer();

    // Installs the hover rules on every push button and other child widget
    // the window holds now; call after the window has built its controls.
    void watchChildren();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();
    QWidget* widgetUnder(const QPoint& globalPosition) const;

    QWidget* window_;
    PointerKind kind_ = PointerKind::Default;
    std::optional<QCursor> hand_;
    // Children with a pointer of their own (text boxes), restored at 0.
    QList<std::pair<QPointer<QWidget>, QCursor>> ownCursors_;
};

// Reads a Windows .cur file (image and hot spot) as a Qt cursor.
std::optional<QCursor> loadCursorFile(const QString& path);

// Marks a window busy for the lifetime of the object: pointer 11, then 0.
class BusyPointer {
public:
    explicit BusyPointer(WindowPointer& pointer) : pointer_(pointer) { pointer_.set(PointerKind::Busy); }
    ~BusyPointer() { pointer_.set(PointerKind::Default); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    WindowPointer& pointer_;
};
