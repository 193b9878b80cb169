#pragma once
// Where the program keeps its own files (the hand cursor, the splash
// pictures, the help picture, the skin).

#include <QString>

// The folder of the running program, without a trailing separator.
QString ProgramFolder();
// A name written the Windows way ("\\HAND-M.CUR", "\\x\\o.cjs") inside the program's folder.
QString ProgramFile(const QString& nameAsWritten);
