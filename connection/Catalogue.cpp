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

QList<TableName> userTableNames(Connection& connection)
{
    // Asked first: once the catalogue is open the connection is busy with it.
    const QString defaultSchema = connection.defaultSchema();
    std::unique_ptr<Recordset> tables = connection.openSchemaTables();
    QList<TableName> names;
    while (!tables->eof()) {
        if (tables->field(QStringLiteral("TABLE_TYPE")).text() == QLatin1String("TABLE")) {
            const QString name = tables->field(QStringLiteral("TABLE_NAME")).text();
            if (!name.toUpper().contains(QLatin1String("SYS"))) {
                // A server without schemas names none, or names its one
                // schema (SQLite's "main"), which is the default there.
                QString schema;
                if (!defaultSchema.isEmpty())
                    schema = tables->field(QStringLiteral("TABLE_SCHEM")).text();
                if (schema == defaultSchema)
                    schema.clear();
                names << TableName(schema, name);
            }
        }
        tables->moveNext();
    }
    tables->close();
    return names;
}

QStringList userTables(Connection& connection)
{
    QStringList shown;
    for (const TableName& table : userTableNames(connection))
        shown << table.shown();
    return shown;
}
