#pragma once
// The login window's server box: typed into as a text box, and dropping down
// the recent logins (Alt+Down, F4, or its arrow). A login chosen there is
// handed to the window, which fills every field itself: the combo's own way
// of putting an entry's text into the box, field by field, would let the
// password follow a login that is half the old one, half the new.
// So the entries never become the box's text: choosing in the list is taken
// before the combo sees it, stepping with Up and Down or the wheel is off,
// and nothing typed is ever added to the list.

#include "RecentLogins.h"

#include <QComboBox>

class RecentLoginBox : public QComboBox {
    Q_OBJECT
public:
    explicit RecentLoginBox(QWidget* parent);

    // Lists the logins; what is typed in the box stays as it is.
    void setLogins(const QList<RecentLogin>& logins);
    const QList<RecentLogin>& logins() const { return logins_; }
    void showPopup() override;

signals:
    void loginChosen(const RecentLogin& login);
    // Delete on an entry of the open list.
    void forgetWanted(const RecentLogin& login);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void choose(int row);

    QList<RecentLogin> logins_;
    bool pressedInList_ = false;
};
