#pragma once
// Small window helpers shared by every window.

#include "ProgramFolder.h"

#include <QColor>
#include <QIcon>
#include <QString>
#include <QUrl>

class QWidget;
class WindowPointer;

inline const QUrl kMakerSite = QUrl(QStringLiteral("https://www.quenmark.org/tabloom"));


// Twips (1/1440 inch) as pixels at the screen's resolution.
int twips(double value);

void CenterForm(QWidget* window);
// What the chooser and the grid editor do when they first show: colours,
// icon, centred, the hand cursor, the program's title.
void LoadMainWindow(QWidget* window, WindowPointer& pointer);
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
