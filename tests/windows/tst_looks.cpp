// Every window at the scale this program runs at (CTest runs it at 1x, 1.5x
// and 2x through QT_SCALE_FACTOR), under the light palette and under Fusion
// with a dark one: captions fit their controls, the grid's rows are tall
// enough for their text, every text stands out from what is behind it, and
// a NULL and a refused row stay marked.

#include "../editor/GridDriver.h"
#include "TestHelpers.h"

#include "AddColumnDialog.h"
#include "ConnectionPropertiesDialog.h"
#include "ImportRowsDialog.h"
#include "LoginWindow.h"
#include "MainHelpers.h"
#include "NewTableDialog.h"
#include "SplashWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QTreeWidget>
#include <cmath>

using namespace GridDriver;

namespace {

// Body text needs 4.5:1 against its background; a NULL is a hint drawn in
// grey, and 3:1 is what large or secondary text needs.
constexpr double kTextContrast = 4.5;
// Only the NULL cell in gridEditor is held to this lower ratio; every other text is held to
// kTextContrast.
constexpr double kHintContrast = 3.0;

// Relative luminance in the sRGB sense: each channel from 0 to 1 is first made linear, with a
// straight division below 0.03928 and a 2.4 power above it, then weighted heavily toward green.
// White gives 1, black gives 0, and a mid grey of 0.5 per channel gives about 0.214.
double luminance(const QColor& colour)
{
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// Lighter luminance over darker, each plus 0.05, so the order of the arguments does not matter and
// the result runs from 1 (same colour) to 21 (white against black, 1.05 / 0.05).
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How far apart two colours are, channel by channel.
int distance(const QColor& a, const QColor& b)
{
    // Sum of the three channel gaps, from 0 to 765; for example (127,127,127) against white gives
    // 128 * 3 = 384.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The dark palette people give Fusion.
QPalette darkPalette()
{
    // The constructor seeds the derived roles from the button and window colour; the explicit
    // calls below then set each role the checks read.
    QPalette p(QColor(53, 53, 53), QColor(53, 53, 53));
    p.setColor(QPalette::Window, QColor(53, 53, 53));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(35, 35, 35));
    p.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
    p.setColor(QPalette::ToolTipBase, QColor(25, 25, 25));
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, QColor(53, 53, 53));
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Link, QColor(42, 130, 218));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, QColor(35, 35, 35));
    p.setColor(QPalette::PlaceholderText, QColor(160, 160, 160));
    // Only disabled text roles are changed, to a mid grey; the other disabled roles keep what the
    // constructor gave them.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(127, 127, 127));
    return p;
}

// A dark palette with light buttons, as some desktops have.
QPalette twoTonePalette()
{
    // Same as the dark palette except the buttons, which become black text on light grey, so
    // button text and window text no longer share a colour.
    QPalette p = darkPalette();
    p.setColor(QPalette::Button, QColor(200, 200, 200));
    p.setColor(QPalette::ButtonText, Qt::black);
    return p;
}

// Every '&' is dropped so the measured width matches the drawn caption, where a mnemonic marker
// takes no room.
QString withoutMnemonic(QString caption)
{
    return caption.remove(QLatin1Char('&'));
}

// Builds a failure message of the form window.widget "text"; for example a window named login and
// a box Text1 holding sa gives login.Text1 "sa".
QString named(const QWidget* widget, const QString& what)
{
    return widget->window()->objectName() + QLatin1Char('.') + widget->objectName() + QStringLiteral(" \"") + what
        + QLatin1Char('"');
}

// Compares font metrics with each control's actual geometry after layout, so the window must
// already be shown. A failed QVERIFY2 returns from this helper only, and the caller goes on.
void checkCaptionsFit(const QWidget* window)
{
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->text().isEmpty() || !label->isVisible())
            continue;
        const QFontMetrics fm = label->fontMetrics();
        // Labels are measured against their contents rect, which excludes the frame and margins.
        QVERIFY2(fm.horizontalAdvance(withoutMnemonic(label->text())) <= label->contentsRect().width(), qPrintable(named(label, label->text())));
        QVERIFY2(fm.height() <= label->contentsRect().height(), qPrintable(named(label, label->text())));
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->text().isEmpty() || !button->isVisible())
            continue;
        // A button's size hint includes the style's padding around the caption, so a button
        // narrower than its hint would clip or crowd the text.
        QVERIFY2(button->sizeHint().width() <= button->width(), qPrintable(named(button, button->text())));
        QVERIFY2(button->fontMetrics().height() <= button->height(), qPrintable(named(button, button->text())));
    }
    // Four pixels beyond the font height leave room for the edit's frame.
    for (QLineEdit* box : window->findChildren<QLineEdit*>())
        if (box->isVisible())
            QVERIFY2(box->fontMetrics().height() + 4 <= box->height(), qPrintable(named(box, box->text())));
    for (QComboBox* box : window->findChildren<QComboBox*>())
        if (box->isVisible())
            QVERIFY2(box->fontMetrics().height() + 4 <= box->height(), qPrintable(named(box, box->currentText())));
    // A group box title must be strictly narrower than the box itself.
    for (QGroupBox* frame : window->findChildren<QGroupBox*>())
        QVERIFY2(frame->fontMetrics().horizontalAdvance(frame->title()) < frame->width(), qPrintable(named(frame, frame->title())));
    // Column headings and rows of lists and grids.
    for (QHeaderView* header : window->findChildren<QHeaderView*>()) {
        // Only column headings are checked; vertical headers are skipped.
        if (!header->isVisible() || header->orientation() != Qt::Horizontal)
            continue;
        const QFontMetrics fm(header->font());
        QVERIFY2(fm.height() <= header->height(), qPrintable(named(header, QStringLiteral("heading"))));
        // The header margin applies on both sides of a heading, hence twice the metric.
        const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int section = 0; section < header->count(); ++section) {
            // The heading is the text the model reports for the section, which is what the header
            // draws.
            const QString heading = header->model()->headerData(section, Qt::Horizontal).toString();
            QVERIFY2(fm.horizontalAdvance(heading) + margin <= header->sectionSize(section), qPrintable(named(header, heading)));
        }
    }
}

// The contrast a text is shown with, read from the window's picture: the
// commonest colour of the text's area is what is behind it, the colour that
// stands out most from it (seen on a few pixels at least) the text's own.
double shownContrast(const QImage& shot, const QWidget* widget, const QRect& area)
{
    // The grab carries the screen's device pixel ratio, so logical coordinates are scaled. At 1.5x
    // an area at (10,4) of size 40x20 reads pixels from (15,6) over 60x30.
    const qreal ratio = shot.devicePixelRatio();
    // The picture is of the whole window, so the area is moved into window coordinates first.
    const QPoint corner = widget->mapTo(widget->window(), area.topLeft());
    // Clipping to the picture means an area partly outside the window only reads the part that was
    // drawn.
    const QRect pixels = QRect(qRound(corner.x() * ratio), qRound(corner.y() * ratio), qRound(area.width() * ratio),
                               qRound(area.height() * ratio))
                             .intersected(shot.rect());
    // A histogram of exact colours in the area; antialiased edges add many rare colours.
    QHash<QRgb, int> counts;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            ++counts[shot.pixel(x, y)];
    // The colour with the highest count is taken as the background; on a tie whichever the hash
    // yields first wins.
    QRgb behind = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(behind))
            behind = it.key();
    // Starting at 1, the ratio of a colour with itself, means an empty or single-colour area
    // reports 1 and fails the 4.5 check. Colours seen fewer than three times are ignored so stray
    // edge pixels do not count as text.
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() >= 3)
            best = std::max(best, contrast(QColor(it.key()), QColor(behind)));
    return best;
}

void checkTextsReadable(QWidget* window)
{
    // One grab serves every check, so all texts are judged from the same rendering.
    const QImage shot = window->grab().toImage();
    // The lambda reports the widget, its text and the measured ratio on failure.
    auto check = [&](const QWidget* widget, const QString& text, const QRect& area) {
        const double ratio = shownContrast(shot, widget, area);
        QVERIFY2(ratio >= kTextContrast, qPrintable(named(widget, text) + QStringLiteral(" contrast %1").arg(ratio)));
    };
    // findChildren is recursive, so nested widgets and item-view viewports are visited too.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        // A label with empty text fails this test and falls through the later branches, none of
        // which match a QLabel, so it is skipped.
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty()) {
            check(label, label->text(), label->contentsRect());
        } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            // Indicator width plus label spacing is where the check box's text starts.
            const int indicator = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box)
                + box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
            const int height = box->fontMetrics().height();
            // The line's middle only: a box may reach over a picture.
            check(box, box->text(), QRect(indicator, (box->height() - height) / 2 + 2, box->fontMetrics().horizontalAdvance(box->text()), height - 4));
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            // A four-pixel inset keeps the button's frame out of the colour count.
            check(button, button->text(), button->rect().adjusted(4, 4, -4, -4));
        } else if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
            // The title sits in a strip at the top of the group box, one line of the font high.
            check(frame, frame->title(), QRect(0, 0, frame->width(), frame->fontMetrics().height()));
        } else if (auto* line = qobject_cast<QLineEdit*>(widget); line && !line->text().isEmpty()
                   && line->echoMode() == QLineEdit::Normal) {
            // Password boxes are skipped because what they show is not their text.
            check(line, line->text(), line->rect().adjusted(3, 3, -3, -3));
        } else if (auto* choice = qobject_cast<QComboBox*>(widget)) {
            // The right edge is pulled in by the box's height to leave out the drop-down arrow.
            check(choice, choice->currentText(), choice->rect().adjusted(4, 4, -choice->height(), -4));
        } else if (auto* header = qobject_cast<QHeaderView*>(widget)) {
            // Each section is checked in its own rectangle inset by 2 pixels, reported by its
            // number.
            for (int section = 0; section < header->count(); ++section)
                if (header->sectionViewportPosition(section) + header->sectionSize(section) <= header->width())
                    check(header, QString::number(section),
                          header->orientation() == Qt::Horizontal
                              ? QRect(header->sectionViewportPosition(section) + 2, 2, header->sectionSize(section) - 4, header->height() - 4)
                              : QRect(2, header->sectionViewportPosition(section) + 2, header->width() - 4, header->sectionSize(section) - 4));
        } else if (auto* items = qobject_cast<QAbstractItemView*>(widget); items && items->model()) {
            // Every cell with text in sight; a NULL is a hint, checked apart,
            // and the selection is drawn in the style's own colours.
            const QAbstractItemModel* model = items->model();
            // Every cell of the model is visited, and visualRect decides whether it shows.
            for (int row = 0; row < model->rowCount(); ++row)
                for (int column = 0; column < model->columnCount(); ++column) {
                    const QModelIndex index = model->index(row, column);
                    const QRect cell = items->visualRect(index);
                    // Selected cells are skipped because the style paints them, and NULLs because
                    // gridEditor checks them against the lower hint ratio.
                    if (cell.isEmpty() || index.data().toString().isEmpty() || index.data(TableModel::IsNullRole).toBool()
                        || items->selectionModel()->isSelected(index))
                        continue;
                    // visualRect is in viewport coordinates, so the viewport is the widget mapped
                    // into the picture.
                    check(items->viewport(), index.data().toString(), cell.adjusted(1, 1, -1, -1));
                }
        }
    }
}

} // namespace

// Each test slot runs once per row from themes(): it switches the palette, builds its window
// afresh, then checks and photographs it; cleanup puts the light look back between rows.
class LooksTest : public QObject {
    Q_OBJECT

    QString scale_ = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
    // The style the application started with, restored for the light theme.
    QString styleName_;
    // The palette the application started with, restored for the light theme.
    QPalette lightPalette_;

    // Any theme other than "light" uses Fusion, with the dark palette for "dark" and the two-tone
    // one otherwise.
    void usePalette(const QString& theme)
    {
        if (theme != QLatin1String("light")) {
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
            QApplication::setPalette(theme == QLatin1String("dark") ? darkPalette() : twoTonePalette());
        } else {
            QApplication::setStyle(QStyleFactory::create(styleName_));
            QApplication::setPalette(lightPalette_);
        }
        Fixture::reset(); // the windows are made afresh under it
    }

    // The file name joins window, theme and scale, for example login-dark-1.5x.
    void picture(QWidget* window, const QString& name)
    {
        Fixture::screenshot(window, QStringLiteral("%1-%2-%3x").arg(name, QString::fromLatin1(QTest::currentDataTag()), scale_));
    }

    // Captions fit, texts readable, and a picture to look at.
    void lookAt(QWidget* window, const QString& name)
    {
        // All three steps run even after a failed check, because a failing QVERIFY2 leaves only
        // the helper it is in, so a picture is still taken.
        checkCaptionsFit(window);
        checkTextsReadable(window);
        picture(window, name);
    }

    // The row tags double as the theme names that usePalette reads back through currentDataTag.
    void themes()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << QStringLiteral("light");
        QTest::newRow("dark") << QStringLiteral("dark");
        QTest::newRow("two-tone") << QStringLiteral("two-tone");
    }

private slots:
    // Runs before any slot changes the look, so the values recorded are the start-up ones.
    void initTestCase()
    {
        styleName_ = QApplication::style()->name();
        lightPalette_ = QApplication::palette();
    }
    // Restores the start-up look after every row, whether the row passed or failed.
    void cleanup() { usePalette(QStringLiteral("light")); }

    // Each *_data slot defines the same three theme rows.
    void loginWindow_data() { themes(); }
    void loginWindow()
    {
        // The data tag is the theme name.
        usePalette(QString::fromLatin1(QTest::currentDataTag()));
        LoginWindow& form = Windows::loginWindow();
        form.show();
        // The texts include a backslash, capitals and descenders so line height and width are
        // tested on tall and low glyphs.
        ctl<QLineEdit>(form, "Text1")->setText(QStringLiteral("localhost\\SQLEXPRESS"));
        ctl<QLineEdit>(form, "Text2")->setText(QStringLiteral("sa"));
        ctl<QLineEdit>(form, "Text3")->setText(QStringLiteral("secret"));
        ctl<QLineEdit>(form, "Text4")->setText(QStringLiteral("Shop (Qjgpy)"));
        // Grabbing before the window is exposed could yield an unpainted picture.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        lookAt(&form, QStringLiteral("login"));
    }

    // With the certificate checked, Encryption shows Required.
    void connectionProperties_data() { themes(); }
    void connectionProperties()
    {
        usePalette(QString::fromLatin1(QTest::currentDataTag()));
        ConnectionPropertiesDialog& dialog = Windows::connectionPropertiesDialog();
        // ShowModal blocks, so the checks are queued to run inside the dialog's own event loop.
        QTimer::singleShot(0, &dialog, [&] {
            // The first check box and the last radio button are the ones whose combination the
            // comment above ties to Required.
            dialog.findChild<QCheckBox*>()->setChecked(true);
            dialog.findChildren<QRadioButton*>().last()->setChecked(true);
            dialog.findChild<QLineEdit*>()->setText(QStringLiteral("/etc/ssl/private-ca/company-root.pem"));
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            // Confirms the window is in the state the picture is meant to show before it is
            // checked.
            QCOMPARE(dialog.findChild<QComboBox*>()->currentText(), QStringLiteral("Required"));
            lookAt(&dialog, QStringLiteral("connection-properties"));
            // Optional takes the check away rather than pairing with it.
            dialog.findChild<QComboBox*>()->setCurrentIndex(0);
            QVERIFY(!dialog.findChild<QCheckBox*>()->isChecked());
            // Accepting ends the modal loop so ShowModal returns and the test can finish.
            dialog.accept();
        });
        dialog.ShowModal();
    }

    void tableChooser_data() { themes(); }
    void tableChooser()
    {
        usePalette(QString::fromLatin1(QTest::currentDataTag()));
        TableChooser& chooser = Windows::tableChooser();
        // Row 1 is made current so the picture shows a selection; checkTextsReadable leaves
        // selected cells to the style.
        ctl<QListWidget>(chooser, "List1")->addItems({QStringLiteral("Customers"), QStringLiteral("Order Details"), QStringLiteral("Stock Counts")});
        ctl<QListWidget>(chooser, "List1")->setCurrentRow(1);
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        lookAt(&chooser, QStringLiteral("chooser"));
    }

    // The grid with a NULL, a column the server fills, and a row the
    // database refused, kept on screen until the user acts.
    void gridEditor_data() { themes(); }
    void gridEditor()
    {
        usePalette(QString::fromLatin1(QTest::currentDataTag()));
        // A fresh database per row, so each theme starts from the same three rows.
        const QString db = Fixture::newDatabase();
        // (Binary columns are edited now: a computed one is the server's.)
        Fixture::exec(db, QStringLiteral("CREATE TABLE Stock (id INTEGER PRIMARY KEY, product varchar(40), shelf varchar(10), "
                                         "code varchar(12) GENERATED ALWAYS AS ('S-' || id));\n"
                                         "INSERT INTO Stock (id, product, shelf) VALUES (1, 'Yerba mate', NULL);\n"
                                         "INSERT INTO Stock (id, product, shelf) VALUES (2, 'Quinoa (gjpqy)', 'B2');\n"
                                         "INSERT INTO Stock (id, product, shelf) VALUES (3, 'Rooibos', 'C3')"));
        GridEditor& editor = openTable(db, QStringLiteral("Stock"));
        // Row 3 is changed outside the editor after it loaded; the edit typed next is expected to
        // be refused, as checked two lines on.
        Fixture::exec(db, QStringLiteral("UPDATE Stock SET product = 'theirs' WHERE id = 3"));
        // Row index 2 is id 3, and column 1 is product.
        typeInto(2, 1, QStringLiteral("Rooibos tea"));
        // Moving off the row makes the editor try to write it.
        key(Qt::Key_Up);
        QVERIFY2(!model()->pendingFailure().isEmpty(), "the row was not refused");
        // Moving the selection to another cell keeps the refused row out of the selection, which
        // the contrast checks skip.
        clickCell(0, 0);
        // Lets the view repaint with the refused row's marking before the window is grabbed.
        QCoreApplication::processEvents();

        checkCaptionsFit(&editor);
        checkTextsReadable(&editor);
        const QPalette palette = view()->palette();
        const QColor base = palette.color(QPalette::Base), text = palette.color(QPalette::Text);
        // Without a foreground from the model the cell is drawn in the palette's text colour, so
        // that is the fallback.
        auto fore = [&](int row, int column) {
            const QVariant brush = model()->index(row, column).data(Qt::ForegroundRole);
            return brush.isValid() ? brush.value<QBrush>().color() : text;
        };
        auto back = [&](int row, int column) {
            const QVariant brush = model()->index(row, column).data(Qt::BackgroundRole);
            return brush.isValid() ? brush.value<QBrush>().color() : base;
        };
        // Rows hold their text, upright and italic (the NULL) alike.
        for (int column : {1, 2}) {
            QFont font = view()->font();
            // resolve keeps what the model's font sets (such as italic) and takes the rest from
            // the view's font.
            font = model()->index(0, column).data(Qt::FontRole).value<QFont>().resolve(font);
            // Two pixels beyond the font height leave room for the grid line.
            QVERIFY2(QFontMetrics(font).height() + 2 <= view()->rowHeight(0), qPrintable(QString::number(column)));
        }
        // Every cell readable; the NULL readable as a hint and unlike a value.
        QVERIFY(model()->index(0, 2).data(TableModel::IsNullRole).toBool());
        QVERIFY(contrast(fore(0, 2), back(0, 2)) >= kHintContrast);
        // At least 120 apart from an ordinary value's colour in the same row, so the NULL does not
        // read as text.
        QVERIFY(distance(fore(0, 2), fore(0, 1)) >= 120);
        // Column 2 is left out; its only NULL is the one checked just above.
        for (int row = 0; row < 3; ++row)
            for (int column : {0, 1, 3})
                if (!model()->index(row, column).data(TableModel::IsNullRole).toBool())
                    QVERIFY2(contrast(fore(row, column), back(row, column)) >= kTextContrast, qPrintable(QStringLiteral("%1,%2").arg(row).arg(column)));
        // The refused row and the server's column stand apart from plain cells
        // and from each other.
        QVERIFY(distance(back(2, 1), base) >= 60);
        QVERIFY(distance(back(1, 3), base) >= 20);
        QVERIFY(distance(back(2, 1), back(1, 3)) >= 60);
        picture(&editor, QStringLiteral("grid"));

        // The add-column window, opened from the grid.
        bool seen = false;
        // The callback runs when the next modal dialog opens; seen proves that it did.
        whenModalOpens([&](QDialog* dialog) {
            seen = true;
            lookAt(dialog, QStringLiteral("add-column"));
        });
        QTest::mouseClick(ctl<QPushButton>(editor, "chkNewColumn"), Qt::LeftButton);
        QVERIFY(seen);

        // The zoom window, opened on a cell.
        seen = false;
        // Returns focus to the editor after the add-column dialog closed, so the next keys reach
        // the grid.
        activate(editor);
        clickCell(1, 1);
        whenModalOpens([&](QDialog* dialog) {
            seen = true;
            lookAt(dialog, QStringLiteral("zoom"));
        });
        // Shift+F2 on the current cell opens the zoom window.
        key(Qt::Key_F2, Qt::ShiftModifier);
        QVERIFY(seen);
    }

    // The filter row over the grid's columns, one box with text in it.
    void gridFilterRow_data() { themes(); }
    void gridFilterRow()
    {
        usePalette(QString::fromLatin1(QTest::currentDataTag()));
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE Stock (id INTEGER PRIMARY KEY, product varchar(40), shelf varchar(10));\n"
                                                                "INSERT INTO Stock VALUES (1, 'Yerba mate', 'A1');\n"
                                                                "INSERT INTO Stock VALUES (2, 'Quinoa (gjpqy)', 'B2');\n"
                                                                "INSERT INTO Stock VALUES (3, 'Rooibos', 'C3')"));
        GridEditor& editor = openTable(db, QStringLiteral("Stock"));
        // Ctrl+Shift+L brings up the filter row.
        key(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::mouseClick(ctl<QLineEdit>(editor, "filter1"), Qt::LeftButton);
        // Of the products, Quinoa (gjpqy) and Rooibos contain an o and Yerba mate does not, hence
        // 2 rows.
        type(QStringLiteral("o"));
        key(Qt::Key_Return);
        // Filtering finishes asynchronously, so the check is retried until it is done.
        QTRY_VERIFY(model()->isFiltered() && !model()->isOrdering());
        QCOMPARE(model()->visibleRowCount(), 2);
        // Lets the window lay out the row count text before it is measured.
        QCoreApplication::processEvents(); // the strip makes room for "2 of 3 rows"
        lookAt(&editor, QStringLiteral("grid-filter"));
    }

    void newTable_data() { themes(); }
    void newTable()
    {
        usePalette(QString::fromLatin1(QTest::currentDataTag()));
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE t (x int)"));
        // The new-table dialog works against this database.
        Fixture::useDatabase(db);
        bool seen = false;
        whenModalOpens([&](QDialog* dialog) {
            seen = true;
            auto* window = qobject_cast<NewTableDialog*>(dialog);
            ctl<QLineEdit>(window, "txtName")->setText(QStringLiteral("People"));
            // Each row gives name, type, length and extra, with empty strings for parts left
            // blank.
            window->appendFieldRow({QStringLiteral("id"), QStringLiteral("INT"), QString(), QStringLiteral("IDENTITY(1,1)")});
            window->appendFieldRow({QStringLiteral("name"), QStringLiteral("NVARCHAR"), QStringLiteral("50"), QString()});
            QCoreApplication::processEvents();
            lookAt(dialog, QStringLiteral("new-table"));
        });
        // The dialog is built, filled and checked inside the callback above while this call
        // blocks.
        Windows::newTableDialog().ShowModal(Fixture::fields());
        QVERIFY(seen);
    }

    // A file's rows as they will go in, one of them refused.
    void importRows_data() { themes(); }
    void importRows()
    {
        usePalette(QString::fromLatin1(QTest::currentDataTag()));
        const QString db = Fixture::databaseWith(QStringLiteral("CREATE TABLE Stock (id INTEGER PRIMARY KEY, product varchar(12), shelf int)"));
        openTable(db, QStringLiteral("Stock"));
        const QString path = Fixture::tempPath(QStringLiteral("stock.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Semicolon-separated with CRLF line ends; the second data row puts B2 into the int column
        // shelf, and Quinoa (gjpqy) is 14 characters against varchar(12).
        file.write("Product;Shelf;Note\r\nYerba mate;2;\r\nQuinoa (gjpqy);B2;new\r\nRooibos;;\r\n");
        file.close();
        // The next file dialog answers with this path instead of asking.
        Fixture::fileDialogs().answers.push_back(path);
        bool seen = false;
        QTimer::singleShot(0, [&] {
            ImportRowsDialog& dialog = Windows::importRowsDialog();
            seen = dialog.isVisible();
            lookAt(&dialog, QStringLiteral("import"));
            // Rejecting ends the dialog so the key press below returns.
            dialog.reject();
        });
        QTest::keyClick(view(), Qt::Key_I, Qt::ControlModifier);
        QVERIFY(seen);
    }

    void splash_data() { themes(); }
    void splash()
    {
        usePalette(QString::fromLatin1(QTest::currentDataTag()));
        SplashWindow& splash = Windows::splashWindow();
        // The picture folder is given as a callable, so it is resolved when the splash needs it.
        splash.setPictureFolder([] { return ProgramFile(QStringLiteral("\\Splash")); });
        // A very short hold keeps SplashShow from holding the test up.
        splash.setHoldSeconds(0.05);
        bool seen = false;
        // Queued so it runs while SplashShow is showing the window.
        QTimer::singleShot(0, &splash, [&] {
            seen = splash.isVisible();
            lookAt(&splash, QStringLiteral("splash"));
        });
        splash.SplashShow();
        QVERIFY(seen);
    }
};

TABLOOM_TEST_MAIN(LooksTest)
#include "tst_looks.moc"
