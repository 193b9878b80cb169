#pragma once
// The splash window: the first picture of the "Splash" folder in the
// program's folder, framed, with a "Hide this at next startup" box in a band
// below it, held on screen for a few seconds at start-up. The user turns it
// off with that box ("ShowAgain" in the settings).

#include <QString>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;

class SplashWindow : public QWidget {
    Q_OBJECT
public:
    SplashWindow();

    // Shows the splash and returns once it has been held and hidden again;
    // returns at once when the user turned it off or there is no picture.
    void SplashShow();

    // Waits the given seconds on a monotonic clock, keeping every window
    // responsive meanwhile.
    static void WaitSeconds(double seconds);

    // Where the pictures are looked for; asked only when the splash is wanted.
    void setPictureFolder(std::function<QString()> folder) { pictureFolder_ = std::move(folder); }
    // The hold; 4 s, or 0.4 s in a development run, unless set.
    void setHoldSeconds(double seconds) { holdSeconds_ = seconds; }
    double holdSeconds() const;

private:
    void layOut(const QPixmap& picture);

    QLabel* pictureLabel;
    QCheckBox* hideNextTimeBox;
    // The frame drawn around the picture.
    QWidget* leftEdge;
    QWidget* topEdge;
    QWidget* rightEdge;
    QWidget* bottomEdge;

    std::function<QString()> pictureFolder_;
    double holdSeconds_ = -1;
};

// "ShowAgain" as stored: a number; a text that is not one counts as 0.
bool SplashWanted();

// The first ordinary file of a folder by name (case ignored, so the choice
// is the same on every file system); empty when there is none.
QString FirstFileIn(const QString& folder);
