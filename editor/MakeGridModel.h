#pragma once
// The grid's model for a table as its Recordset was opened: held whole, or
// in windows read from the server (Recordset::isHeldAsWindows).

#include "GridModel.h"

#include <memory>

GridModel* MakeGridModel(std::unique_ptr<Recordset> recordset, QObject* parent);
