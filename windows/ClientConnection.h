#pragma once
// How the chooser and the grid editor open a connection of their own, in
// the numbered steps their error boxes quote: line 108 asks for client-side
// cursors, 110 tests "Local Connection", 112 opens the local form of the
// connection string, 114 the remote form.

#include <functional>
#include <memory>

class Connection;
class Handler;
struct ConnectionFields;

// Makes a handler's connection object. A window keeps one, so that a test can
// put in one that fails as an allocation can.
using ConnectionFactory = std::function<std::shared_ptr<Connection>()>;
std::shared_ptr<Connection> NewConnection();

// The connection a step works on. When the object could not be made, the step
// fails with a description like any other failing step, so that the handler
// reports it at its own line and carries on.
Connection& UsableConnection(const std::shared_ptr<Connection>& connection);

void OpenClientConnection(Handler& h, const std::shared_ptr<Connection>& connection, const ConnectionFields& fields);
