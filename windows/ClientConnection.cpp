/*
 * Makes a connection object and opens it through the handler's numbered steps: client-side cursors
 * first, then the open, numbered 112 or 114 as the local flag decides. A missing object throws
 * AppError inside its step, so the handler reports it there.
 */
#include "ClientConnection.h"

#include "Connection.h"
#include "ConnectionString.h"
#include "ErrorReport.h"
#include "Failure.h"

std::shared_ptr<Connection> NewConnection()
{
    return std::make_shared<Connection>();
}

Connection& UsableConnection(const std::shared_ptr<Connection>& connection)
{
    if (!connection)
        throw AppError(QStringLiteral("There is no connection object: it could not be made."));
    return *connection;
}

void OpenClientConnection(Handler& h, const std::shared_ptr<Connection>& connection, const ConnectionFields& fields)
{
    h.line(108, [&] { UsableConnection(connection).setCursorLocation(CursorLocation::Client); });
    if (h.test(110, [&] { return fields.local == 1; }))
        h.line(112, [&] { OpenWithFields(UsableConnection(connection), fields); });
    else
        h.line(114, [&] { OpenWithFields(UsableConnection(connection), fields); });
}
