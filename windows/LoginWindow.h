#pragma once
// The login window: the connection fields, the connection test, help, and the
// way on to the table chooser, which it hands the fields as they stand.

#include "ConnectionString.h"
#include "ErrorReport.h"
#include "StartRequest.h"

#include <QWidget>
#include <functional>

class Handler;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class WindowPointer;
class PasswordKeeper;
class RecentLoginBox;
struct RecentLogin;

class LoginWindow : public QWidget {
    Q_OBJECT
public:
    LoginWindow();

    // The start-up of the program, in its order; ends with the automatic
    // advance to the table chooser when a stored server answers. A start
    // asked for on the command line fills in its login and goes on to its
    // table when the keyring holds the password (or the login needs none).
    void load(const StartRequest& request = {});

    ConnectionFields fields() const;
    // The six fields from the settings store, as the load does it; the
    // password from the keyring arrives when the keyring answers.
    void fillFieldsFromSettings();
    WindowPointer& pointer() { return *pointer_; }

    void testConnection();
    void showHelp();
    void next();

signals:
    // The start-up wants the splash shown now; returns once it has gone.
    void splashWanted();
    // Next >: the chooser lists the tables of the database these fields
    // reach and shows itself, as the numbered steps of the handler.
    void tablesWanted(Handler& handler, const ConnectionFields& fields);
    // Options…: the connection properties window.
    void propertiesWanted();
    // The start asked for this table, and the chooser is up: it opens it,
    // or says that the database has no such table.
    void tableWanted(const QString& table);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void connectControls();
    QString passwordAccount() const;
    void storePassword();
    void fillPassword(const QString& account, const QString& password, const QString& status);
    void advanceOrShow();
    void advanceAsAsked(const StartRequest& request);
    // Runs once the password of the login in the boxes is in its box.
    void whenPasswordIsIn(std::function<void()> then);
    // Every field from a login; its password from the keyring.
    void showLogin(const RecentLogin& login);
    RecentLogin askedLogin(const StartRequest& request) const;
    void rememberLogin(const ConnectionFields& typed);
    void forgetLogin(const RecentLogin& login);
    void showServerMenu(const QPoint& at);
    void say(const QString& status);

    QGroupBox* loginFrame;
    QLabel* serverLabel;
    QLabel* portLabel;
    QLabel* userLabel;
    QLabel* passwordLabel;
    QLabel* databaseLabel;
    RecentLoginBox* serverBox;
    QLineEdit* serverEdit; // the box's own text box, named as the server box always was
    QLineEdit* portEdit;
    QLineEdit* userEdit;
    QLineEdit* passwordEdit;
    QLineEdit* databaseEdit;
    QCheckBox* localConnectionBox;
    QPushButton* testConnectionButton;
    QPushButton* helpButton;
    QPushButton* nextButton;
    QPushButton* optionsButton;
    QLabel* statusLabel;
    PasswordKeeper* passwords_;
    bool fillingPassword_ = false;
    bool awaitingPassword_ = false;
    QString recalledAccount_; // the chosen login whose password the keyring is asked for
    std::function<void()> afterPassword_;

    WindowPointer* pointer_;
    QLineEdit* selectOnRelease_ = nullptr;
    bool filling_ = false;
};

// The help text of the login window, with its CR line breaks.
QString LoginHelpText();
