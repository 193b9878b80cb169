#pragma once
// Reads a workbook back from disk and tells whether every XML part of it is
// whole. libxlsxwriter builds each part in a scratch file and does not notice
// when a write to one fails (a full disk, a file size limit): the part goes
// into the workbook cut short, and the workbook is reported as written. So a
// workbook is only handed on after this check.

#include <QString>

// Empty when every part of the .xlsx at path is complete, well-formed XML;
// otherwise what is wrong, for the error message (a part cut short asks
// whether the disk is full).
QString WorkbookDefect(const QString& path);
