#pragma once
// What the user chose on the way to the grid: the connection fields of the
// login window and the table picked in the chooser. It travels as a value
// from window to window.

#include "ConnectionString.h"
#include "SqlDialect.h"

#include <QString>

struct Session {
    ConnectionFields fields;
    // The table as the catalogue named it; the chooser shows table.shown().
    TableName table;
};
