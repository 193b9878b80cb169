/*
 * Builds the connection-security dialog and keeps it in step with the stored settings. ShowModal
 * fills the controls from ReadConnectionSecurity with filling_ set, so the change signals that
 * filling raises write nothing. After that each control's change signal runs store(), which
 * refreshes the controls through enableControls and then writes the whole set with
 * WriteConnectionSecurity.
 */
#include "ConnectionPropertiesDialog.h"

#include "ConnectionSecurity.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

ConnectionPropertiesDialog::ConnectionPropertiesDialog()
{
    setObjectName(QStringLiteral("ConnectionProperties"));
    setWindowTitle(QStringLiteral("Connection Properties"));
    auto* form = new QFormLayout(this);
    encryptionBox = new QComboBox(this);
    encryptionBox->addItems({QStringLiteral("Optional"), QStringLiteral("Required")});
    form->addRow(QStringLiteral("&Encryption:"), encryptionBox);
    checkBox = new QCheckBox(QStringLiteral("&Check the server's certificate"), this);
    form->addRow(checkBox);
    systemButton = new QRadioButton(QStringLiteral("against the &system's certificate authorities"), this);
    fileButton = new QRadioButton(QStringLiteral("against this CA &file:"), this);
    form->addRow(systemButton);
    auto* fileRow = new QHBoxLayout;
    caFileEdit = new QLineEdit(this);
    caFileEdit->setAccessibleName(QStringLiteral("CA file"));
    browseButton = new QPushButton(QStringLiteral("&Browse…"), this);
    fileRow->addWidget(fileButton);
    fileRow->addWidget(caFileEdit, 1);
    fileRow->addWidget(browseButton);
    form->addRow(fileRow);
    hostEdit = new QLineEdit(this);
    hostEdit->setPlaceholderText(QStringLiteral("the server's name"));
    form->addRow(QStringLiteral("Certificate &host name:"), hostEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    form->addRow(buttons);

    // The only button is Close; whichever way the window closes, the changes are already stored.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
    // Optional and a certificate check cannot go together: choosing Optional
    // turns the check off (before the choice is stored).
    connect(encryptionBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // While filling, the stored check must survive the index being set before the check box.
        if (index == 0 && !filling_)
            checkBox->setChecked(false);
    });
    // Connected after the lambda, so it runs second: choosing Optional with the check on first
    // unchecks it, then store() finds no check and leaves index 0; run first, enableControls would
    // still see the check and put Required back.
    connect(encryptionBox, &QComboBox::currentIndexChanged, this, &ConnectionPropertiesDialog::store);
    // Switching radio buttons toggles both, so store() runs once for each.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(checkBox), static_cast<QAbstractButton*>(systemButton),
                               static_cast<QAbstractButton*>(fileButton)})
        connect(b, &QAbstractButton::toggled, this, &ConnectionPropertiesDialog::store);
    for (QLineEdit* e : {caFileEdit, hostEdit})
        connect(e, &QLineEdit::textChanged, this, &ConnectionPropertiesDialog::store);
    connect(browseButton, &QPushButton::clicked, this, &ConnectionPropertiesDialog::chooseCaFile);
}

void ConnectionPropertiesDialog::ShowModal()
{
    const ConnectionSecurity s = ReadConnectionSecurity();
    filling_ = true;
    encryptionBox->setCurrentIndex(s.encryption == Encryption::Required ? 1 : 0);
    // With the check off, the system button is still chosen, so one button is selected when the
    // check is turned on again.
    checkBox->setChecked(s.check != CertificateCheck::Off);
    (s.check == CertificateCheck::CaFile ? fileButton : systemButton)->setChecked(true);
    caFileEdit->setText(s.caFile);
    hostEdit->setText(s.certificateHost);
    filling_ = false;
    // Run after filling_ is cleared: settings holding a check with Optional are switched to
    // Required here, and that change is stored.
    enableControls();
    exec();
}

void ConnectionPropertiesDialog::store()
{
    enableControls();
    // enableControls runs even while filling, so the controls follow each value as it is set.
    if (filling_)
        return;
    ConnectionSecurity s;
    s.encryption = encryptionBox->currentIndex() == 1 ? Encryption::Required : Encryption::Optional;
    // Unchecked, s.check keeps ConnectionSecurity's default.
    if (checkBox->isChecked())
        s.check = fileButton->isChecked() ? CertificateCheck::CaFile : CertificateCheck::SystemCertificates;
    // The CA file and host are stored even while disabled, so they return when the check is turned
    // on again.
    s.caFile = caFileEdit->text();
    s.certificateHost = hostEdit->text();
    WriteConnectionSecurity(s);
}

void ConnectionPropertiesDialog::enableControls()
{
    // Setting index 1 below re-enters store() and this method through the index signal; the nested
    // call sees index 1 and changes nothing more.
    const bool checking = checkBox->isChecked();
    // A certificate is checked only on an encrypted connection: checking
    // requires encryption, and the box says so while it does.
    if (checking && encryptionBox->currentIndex() != 1)
        encryptionBox->setCurrentIndex(1); // stores the change in turn
    encryptionBox->setToolTip(checking ? QStringLiteral("Checking the server's certificate requires encryption: "
                                                        "Optional turns the check off.")
                                       : QString());
    systemButton->setEnabled(checking);
    fileButton->setEnabled(checking);
    // The CA file path and Browse need both the check and the file choice.
    caFileEdit->setEnabled(checking && fileButton->isChecked());
    browseButton->setEnabled(checking && fileButton->isChecked());
    hostEdit->setEnabled(checking);
}

void ConnectionPropertiesDialog::chooseCaFile()
{
    const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("CA File"), caFileEdit->text(),
                                                        QStringLiteral("Certificates (*.pem *.crt *.cer);;All files (*)"));
    // Empty when the file dialog is cancelled, leaving the path as it was; setText goes on to
    // store() through textChanged.
    if (!chosen.isEmpty())
        caFileEdit->setText(chosen);
}
