#pragma once
// How the chooser and the grid editor open a connection of their own, in
// the numbered steps their error boxes quote: line 108 asks for client-side
// cursors, 110 tests "Local Connection", 112 opens the local form of the
// connection string, 114 the remote form.

#include <memory>

class Connection;
class Handler;
struct ConnectionFields;

void OpenClientConnection(Handler& h, const std::shared_ptr<Connection>& connection, const ConnectionFields& fields);
