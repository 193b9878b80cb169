#pragma once
// A cell's text as a workbook can hold it and spreadsheets read it back.
// libxlsxwriter takes UTF-8 up to its first NUL, writes U+FFFE and U+FFFF
// as they are (XML cannot carry them), refuses a text of more than 32,767
// characters, and writes the control characters other than TAB and LF in the
// workbook's own escape, _xHHHH_; it leaves a literal "_xHHHH_" in the text
// as it is, which spreadsheets then read as that escape.

#include <QByteArray>
#include <QStringView>

struct WorkbookText {
    QByteArray utf8; // for libxlsxwriter
    bool cut = false; // the text was longer than a cell holds
};

// NUL, U+FFFE, U+FFFF and a lone surrogate become U+FFFD; the underscore
// that starts what would read as an escape is itself escaped (_x005F_); the
// text is cut where it would pass 32,767 UTF-16 units, or pass that many
// characters as libxlsxwriter counts them, never inside a surrogate pair.
WorkbookText WorkbookTextFor(QStringView text);
