#pragma once
// A count with its noun, "1 row", "2 rows", "1,234 rows": the number in the
// user's locale, the noun in the singular for one. Qt's "%n" forms choose
// the singular only through a loaded translation, and the program loads none.

#include <QLocale>
#include <QString>

inline QString Counted(qint64 n, const QString& one, const QString& many)
{
    return QLocale().toString(n) + QLatin1Char(' ') + (n == 1 || n == -1 ? one : many);
}
