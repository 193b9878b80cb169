#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString ProgramFolder()
{
    return ProgramFolderFor(QCoreApplication::applicationDirPath());
}

QString ProgramFolderFor(const QString& executableFolder)
{
    // Installed, the files are kept apart from bin/, as the file system
    // layout wants; only an install makes share/tabloom beside bin/, and a
    // build tree has them beside the executable (each of them is optional,
    // so none of them can tell the two apart).
    const QString installed = QDir::cleanPath(executableFolder + QStringLiteral("/../share/tabloom"));
    return QFileInfo(installed).isDir() ? installed : executableFolder;
}

QString ProgramFile(const QString& nameAsWritten)
{
    QString name = nameAsWritten;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!name.startsWith(QLatin1Char('/')))
        name.prepend(QLatin1Char('/'));
    return ProgramFolder() + name;
}
