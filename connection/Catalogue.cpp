#include "Catalogue.h"
#include "Connection.h"
#include "ConnectionString.h"
#include "Recordset.h"

bool CanConnect(const ConnectionFields& fields)
{
    try {
        OpenConnection(fields, false);
        return true;
    } catch (...) {
        return false;
    }
}

QStringList userTables(Connection& connection)
{
    std::unique_ptr<Recordset> tables = connection.openSchemaTables();
    QStringList names;
    while (!tables->eof()) {
        if (tables->field(QStringLiteral("TABLE_TYPE")).text() == QLatin1String("TABLE")) {
            const QString name = tables->field(QStringLiteral("TABLE_NAME")).text();
            if (!name.toUpper().contains(QLatin1String("SYS")))
                names << name;
        }
        tables->moveNext();
    }
    tables->close();
    return names;
}
