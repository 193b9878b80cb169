#pragma once
// What the grid asks of the zoom window: one cell's whole value to read or
// edit. The answer is set when the user pressed OK on an editable cell.

#include "CellValue.h"

#include <QString>
#include <optional>

struct ZoomRequest {
    QString caption;
    CellValue value;
    qint64 maxCharacters = 0; // bytes, for a binary value; 0: no limit the grid knows of
    bool readOnly = false;
    bool binary = false; // the value is "0x" hex text of bytes
    std::optional<CellValue> answer;
};
