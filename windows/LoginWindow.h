#pragma once
// The login window: the connection fields, the connection test, help, and the
// way on to the table chooser, which it hands the fields as they stand.

#include "ConnectionString.h"
#include "ErrorReport.h"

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

class LoginWindow : public QWidget {
    Q_OBJECT
public:
    LoginWindow();

    // The start-up of the program, in its order; ends with the automatic
    // advance to the table chooser when a stored server answers.
    void load();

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
    void say(const QString& status);

    QGroupBox* loginFrame;
    QLabel* serverLabel;
    QLabel* portLabel;
    QLabel* userLabel;
    QLabel* passwordLabel;
    QLabel* databaseLabel;
    QLineEdit* serverEdit;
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
    std::function<void()> afterPassword_;

    WindowPointer* pointer_;
    QLineEdit* selectOnRelease_ = nullptr;
    bool filling_ = false;
};

// The help text of the login window, with its CR line breaks.
QString LoginHelpText();
