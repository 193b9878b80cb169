#include "ClientConnection.h"

#include "Connection.h"
#include "ConnectionString.h"
#include "ErrorReport.h"

void OpenClientConnection(Handler& h, const std::shared_ptr<Connection>& connection, const ConnectionFields& fields)
{
    h.line(108, [&] { connection->setCursorLocation(kUseClient); });
    if (h.test(110, [&] { return fields.local == 1; }))
        h.line(112, [&] { connection->open(DriverConnectionString(fields)); });
    else
        h.line(114, [&] { connection->open(DriverConnectionString(fields)); });
}
