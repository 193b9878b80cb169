#pragma once
// "Connection Properties": how the login protects itself on the wire
// (encryption, the server's certificate). Every change is stored at once,
// like the login window's fields.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class ConnectionPropertiesDialog : public QDialog {
    Q_OBJECT
public:
    ConnectionPropertiesDialog();

    // Fills the controls from the settings and shows the window modally.
    void ShowModal();

private:
    void store();
    void enableControls();
    void chooseCaFile();

    QComboBox* encryptionBox;
    QCheckBox* checkBox;
    QRadioButton* systemButton;
    QRadioButton* fileButton;
    QLineEdit* caFileEdit;
    QPushButton* browseButton;
    QLineEdit* hostEdit;
    bool filling_ = false;
};
