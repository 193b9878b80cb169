#pragma once
// Where the program keeps its own files (the hand cursor, the splash
// pictures, the help picture, the skin).

#include <QString>

// The folder of the running program's files, without a trailing separator:
// beside the executable in a build tree, <prefix>/share/tabloom once installed.
QString ProgramFolder();
// The same choice for an executable that lies in executableFolder.
QString ProgramFolderFor(const QString& executableFolder);
// A name written the Windows way ("\\HAND-M.CUR", "\\x\\o.cjs") inside the program's folder.
QString ProgramFile(const QString& nameAsWritten);
