#pragma once
// What every window shares in its look: Arial (or a face of Arial's widths),
// placing a control in twips, and where a dialog appears.

#include <QFont>

class QWidget;

// Arial where it is installed; elsewhere a face made to Arial's widths, so
// that captions fit their controls as they were measured (the font
// configuration's own stand-in for Arial is often a much wider face).
QFont ArialFont(double points, bool bold = false);

// A control at a position and size given in twips.
void place(QWidget* widget, int left, int top, int width, int height);

// A dialog without a parent window goes over the window the user is working
// in rather than wherever the window manager chooses.
void PlaceOverActiveWindow(QWidget* dialog);
