#pragma once
// Takes back logged changes of any age, not only the last: on the server,
// in one transaction, newest first. Every row must still hold exactly what
// its step wrote (found by every value that can be compared, as an undo
// finds it); where one does not, nothing is written and the failure names
// the row, the column that changed since, and what changed it: a later step
// of this log, or someone else.

#include "ChangeLog.h"

class Connection;

// The steps (oldest first). Returns each step's reverse, in the order the
// steps are given, as it was written. Throws AppError when nothing was.
std::vector<ChangeStep> TakeBack(Connection& connection, const TableName& table, const ChangeLog& log,
                                 const std::vector<const LoggedStep*>& steps, int timeoutSeconds);
