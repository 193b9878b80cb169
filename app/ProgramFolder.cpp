#include "ProgramFolder.h"

#include <QCoreApplication>

QString ProgramFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString ProgramFile(const QString& nameAsWritten)
{
    QString name = nameAsWritten;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!name.startsWith(QLatin1Char('/')))
        name.prepend(QLatin1Char('/'));
    return ProgramFolder() + name;
}
