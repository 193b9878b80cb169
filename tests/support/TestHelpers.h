#pragma once
// Small helpers that many tests share: files in the test's work folder, the
// error boxes shown so far, and acting on a modal dialog once it is open.

#include "TestFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <functional>

// An empty folder of this name in the test's work folder.
inline QString freshFolder(const QString& name)
{
    const QString folder = Fixture::tempPath(name);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The texts of the error boxes ("Application Error") shown since reset().
inline QStringList errorBoxes()
{
    QStringList boxes;
    for (const MessageRequest& m : Fixture::messages().shown)
        if (m.title == QLatin1String("Application Error"))
            boxes << m.text;
    return boxes;
}

// Once the next modal dialog is open, runs actions on it, then closes it if
// they left it open, so that a test never hangs in exec().
inline void whenModalOpens(std::function<void(QDialog*)> actions)
{
    QTimer::singleShot(0, [actions] {
        QPointer<QDialog> dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        actions(dialog);
        if (dialog && QApplication::activeModalWidget() == dialog)
            dialog->reject();
    });
}

// Types the login of a database into the login window as its user would:
// SQLite's local form (server and file, "Local Connection" ticked), or the
// server's remote form with its port, user and password.
inline void typeLogin(QWidget& login, const QString& database)
{
    const ConnectionFields fields = Fixture::fieldsFor(database);
    const auto typeInto = [&login](const char* name, const QString& text) {
        QLineEdit* box = ctl<QLineEdit>(login, name);
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
    };
    typeInto("Text1", fields.server);
    if (fields.local != 1) {
        typeInto("Text9", fields.port);
        typeInto("Text2", fields.user);
        typeInto("Text3", fields.password);
    }
    typeInto("Text4", fields.database);
    if (fields.local == 1) {
        QCheckBox* local = ctl<QCheckBox>(login, "Check6");
        QTest::mouseClick(local, Qt::LeftButton, {}, QPoint(5, local->height() / 2));
    }
}
