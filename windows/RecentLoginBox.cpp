#include "RecentLoginBox.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <algorithm>
#include <utility>

RecentLoginBox::RecentLoginBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr); // completing from the labels would type a whole login into the server box
    setMaxVisibleItems(RecentLogins::kKept);
    // Installed after the popup's own filters, so this one hears first.
    view()->installEventFilter(this);
    view()->viewport()->installEventFilter(this);
}

void RecentLoginBox::setLogins(const QList<RecentLogin>& logins)
{
    logins_ = logins;
    // Filling the list makes its first entry current, and the combo writes
    // that into the box; the box's own signals stay quiet meanwhile, and the
    // text goes back.
    const QString typed = lineEdit()->text();
    const QSignalBlocker quiet(lineEdit());
    clear();
    for (const RecentLogin& login : logins)
        addItem(login.label());
    setCurrentIndex(-1);
    lineEdit()->setText(typed);
    // A login is read whole: the list is as wide as its longest entry, up to
    // the width of the screen.
    const int screenWidth = screen() ? screen()->availableGeometry().width() : 1024;
    view()->setMinimumWidth(std::min(view()->sizeHintForColumn(0) + 2 * view()->frameWidth(), screenWidth));
}

void RecentLoginBox::showPopup()
{
    pressedInList_ = false;
    QComboBox::showPopup();
}

void RecentLoginBox::choose(int row)
{
    hidePopup();
    if (row >= 0 && row < logins_.size())
        emit loginChosen(logins_.at(row));
}

bool RecentLoginBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view()->viewport() && event->type() == QEvent::MouseButtonPress) {
        pressedInList_ = true;
    } else if (watched == view()->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // The release of the press that opened the list chooses nothing.
        const QModelIndex under = view()->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (std::exchange(pressedInList_, false) && under.isValid()) {
            choose(under.row());
            return true;
        }
    } else if (watched == view() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int row = view()->currentIndex().row();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            choose(row);
            return true;
        }
        if (key == Qt::Key_Delete && row >= 0 && row < logins_.size()) {
            const RecentLogin login = logins_.at(row);
            hidePopup();
            emit forgetWanted(login);
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void RecentLoginBox::keyPressEvent(QKeyEvent* event)
{
    // Up and Down would put another entry's text into the box; only with
    // Alt (or F4) do they open the list.
    const bool steps = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down || event->key() == Qt::Key_PageUp
        || event->key() == Qt::Key_PageDown;
    if (steps && !(event->modifiers() & Qt::AltModifier)) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void RecentLoginBox::wheelEvent(QWheelEvent* event)
{
    event->ignore(); // the wheel would step through the entries as Up and Down do
}
