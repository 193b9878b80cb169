#pragma once
// Small window helpers shared by every window.

#include <QColor>
#include <QIcon>
#include <QString>
#include <QUrl>

class QWidget;

inline const QUrl kMakerSite = QUrl(QStringLiteral("https://www.quenmark.org/tabloom"));

// The folder of the running program's files (cursor, pictures, skin), without
// a trailing separator: beside the executable in a build tree,
// <prefix>/share/tabloom once installed.
QString ProgramFolder();
// The same choice for an executable that lies in executableFolder.
QString ProgramFolderFor(const QString& executableFolder);
// A name written the Windows way ("\HAND-M.CUR", "\x\o.cjs") inside the program's folder.
QString ProgramFile(const QString& nameAsWritten);

// Twips (1/1440 inch) as pixels at the screen's resolution.
int twips(double value);

void CenterForm(QWidget* window);
bool FileExists(const QString& path);
QColor ButtonFaceColor();
void ApplyFormColors(QWidget* window);
// The login window's skin: "\x\o.cjs" in the program's folder, a Qt style
// sheet. Only when the file is there does the window take the button-face
// colours as well.
void ApplySkin(QWidget* window);
void ApplySkin(QWidget* window, const QString& skinPath);
// One start in a hundred opens the maker's web site.
void OpenMakerSiteByChance();
// True in a debug build, where the splash is held only briefly.
bool IsDevelopmentRun();
void DeleteFileQuietly(const QString& path);

// The icon every window shows.
QIcon ProgramIcon();
