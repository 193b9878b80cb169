/*
 * Shared helpers for fonts, placement in twips and where a dialog appears.
 */
#include "WindowLayout.h"

#include "MainHelpers.h"

#include <QApplication>
#include <QWidget>

QFont ArialFont(double points, bool bold)
{
    QFont font;
    // Faces are tried in order; the first one installed is used.
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("Nimbus Sans L"), QStringLiteral("Helvetica")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

void place(QWidget* widget, int left, int top, int width, int height)
{
    widget->setGeometry(twips(left), twips(top), twips(width), twips(height));
}

void PlaceOverActiveWindow(QWidget* dialog)
{
    const QWidget* opener = QApplication::activeWindow();
    // No active window, or the dialog itself active, leaves it where it is.
    if (!opener || opener == dialog)
        return;
    QRect frame = dialog->frameGeometry();
    // For example, a 400 by 300 frame over a window centred at (600, 400) moves to (400, 250).
    frame.moveCenter(opener->frameGeometry().center());
    dialog->move(frame.topLeft());
}
