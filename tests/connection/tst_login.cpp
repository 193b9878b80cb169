// The login window driven as a person drives it: its controls and their
// order, selecting a box's text on the way in, Test Connection and Help.

#include "LoginWindow.h"
#include "MainHelpers.h"
#include "Pointer.h"
#include "TestHelpers.h"
#include "Windows.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>

namespace {

QString withoutMnemonic(QString caption)
{
    return caption.remove(QLatin1Char('&'));
}

// Returns the name the accessibility layer reports for a widget, which is what a screen reader
// would announce. A widget without an accessible interface gives an empty string, so a caption
// comparison then fails instead of dereferencing null.
QString accessibleName(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// Each test starts from this window, shown and activated. The wait matters because the focus, Tab
// and click checks below only behave as they do in an active window. If activation times out, only
// a warning is logged, and the test's own checks then report what went wrong.
LoginWindow& shownLogin()
{
    LoginWindow& form = Windows::loginWindow();
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form))
        qWarning("the login window did not become active");
    return form;
}

// Only the server box, the database box and the Local Connection check are set; port, user and
// password keep whatever they held. The check is ticked only when local is exactly 1, and any
// other value clears it.
void pointAt(LoginWindow& form, const QString& databasePath, int local)
{
    ctl<QLineEdit>(form, "Text1")->setText(QStringLiteral("localhost"));
    ctl<QLineEdit>(form, "Text4")->setText(databasePath);
    ctl<QCheckBox>(form, "Check6")->setChecked(local == 1);
}

} // namespace

class LoginTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before every test function, so each test begins from Fixture::reset
    // rather than from what the previous test left, such as recorded messages or end requests.
    void init() { Fixture::reset(); }

    // Captions are checked two ways. Buttons must show their caption as text, with ampersands
    // removed, and also report it as their accessible name. Line edits carry no caption of their
    // own, so only their accessible name is compared, which is what ties each box to its label for
    // assistive tools.
    void controlsCarryTheirCaptionsAndNames()
    {
        LoginWindow& form = shownLogin();
        QCOMPARE(ctl<QGroupBox>(form, "Frame1")->title(), QStringLiteral("MS SQL Server Login"));
        const QList<std::pair<QLineEdit*, QString>> boxes = {
            {ctl<QLineEdit>(form, "Text1"), QStringLiteral("Server:")},   {ctl<QLineEdit>(form, "Text9"), QStringLiteral("Port:")},
            {ctl<QLineEdit>(form, "Text2"), QStringLiteral("Username:")}, {ctl<QLineEdit>(form, "Text3"), QStringLiteral("Password:")},
            {ctl<QLineEdit>(form, "Text4"), QStringLiteral("Database:")},
        };
        for (const auto& [box, caption] : boxes) {
            QCOMPARE(accessibleName(box), caption);
            QVERIFY(box->isEnabled());
        }
        // The password box must hide its input, and the style must draw it with asterisks.
        // styleHint returns that character as an int, so it is compared with int('*').
        QCOMPARE(ctl<QLineEdit>(form, "Text3")->echoMode(), QLineEdit::Password);
        QCOMPARE(ctl<QLineEdit>(form, "Text3")->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, ctl<QLineEdit>(form, "Text3")), int('*'));
        const QList<std::pair<QAbstractButton*, QString>> buttons = {
            {ctl<QCheckBox>(form, "Check6"), QStringLiteral("Local Connection")},
            {ctl<QPushButton>(form, "PushButton5"), QStringLiteral("Test Connection")},
            {ctl<QPushButton>(form, "PushButton2"), QStringLiteral("Help")},
            {ctl<QPushButton>(form, "PushButton3"), QStringLiteral("Next >")},
        };
        for (const auto& [button, caption] : buttons) {
            QCOMPARE(withoutMnemonic(button->text()), caption);
            QCOMPARE(accessibleName(button), caption);
        }
        // Next > is on the window itself, below the frame, as wide as it.
        QCOMPARE(ctl<QPushButton>(form, "PushButton3")->parentWidget(), static_cast<QWidget*>(&form));
        // top() greater than the frame's bottom() means the button starts below the frame with no
        // overlap, and the equal widths keep it flush with the frame's edges.
        QVERIFY(ctl<QPushButton>(form, "PushButton3")->geometry().top() > ctl<QGroupBox>(form, "Frame1")->geometry().bottom());
        QCOMPARE(ctl<QPushButton>(form, "PushButton3")->width(), ctl<QGroupBox>(form, "Frame1")->width());
        // The port sits at the right end of the server row (the server box is
        // the drop-down around "Text1").
        QCOMPARE(ctl<QLineEdit>(form, "Text9")->geometry().top(), ctl<QComboBox>(form, "ServerCombo")->geometry().top());
        // Same top edge and a left edge past the combo's right edge put the port box on the server
        // row, after the combo.
        QVERIFY(ctl<QLineEdit>(form, "Text9")->geometry().left() > ctl<QComboBox>(form, "ServerCombo")->geometry().right());
        // The boxes are filled before the screenshot so the saved picture shows a completed form.
        // The password is typed only when the fixture is not on a server.
        ctl<QLineEdit>(form, "Text1")->setText(QStringLiteral("localhost\\SQLEXPRESS"));
        ctl<QLineEdit>(form, "Text9")->setText(QStringLiteral("1433"));
        ctl<QLineEdit>(form, "Text2")->setText(QStringLiteral("sa"));
        if (!Fixture::onServer())
            ctl<QLineEdit>(form, "Text3")->setText(QStringLiteral("secret"));
        ctl<QLineEdit>(form, "Text4")->setText(QStringLiteral("Shop (Qjgpy)"));
        Fixture::screenshot(&form, QStringLiteral("login"));
    }

    // Arial is often missing and replaced by another face: every caption must
    // still fit inside its control.
    void everyCaptionFitsItsControl()
    {
        // Each label must fit its caption, measured without the mnemonic ampersand, on a single
        // line. The failure message carries the label's text so the offending control is named.
        LoginWindow& form = shownLogin();
        for (QLabel* label : form.findChildren<QLabel*>()) {
            const int needed = label->fontMetrics().horizontalAdvance(withoutMnemonic(label->text()));
            QVERIFY2(needed <= label->width(), qPrintable(label->text()));
            QVERIFY2(label->fontMetrics().height() <= label->height(), qPrintable(label->text()));
        }
        for (QAbstractButton* button : form.findChildren<QAbstractButton*>()) {
            // For buttons the size hint is used rather than the bare text width, because it
            // includes the frame and padding the style adds around the caption.
            QVERIFY2(button->sizeHint().width() <= button->width(), qPrintable(button->text()));
            QVERIFY2(button->fontMetrics().height() <= button->height(), qPrintable(button->text()));
        }
        for (QLineEdit* box : form.findChildren<QLineEdit*>()) // a line of text inside the frame
            QVERIFY2(box->fontMetrics().height() + 4 <= box->height(), qPrintable(box->objectName()));
        const int titleWidth = ctl<QGroupBox>(form, "Frame1")->fontMetrics().horizontalAdvance(ctl<QGroupBox>(form, "Frame1")->title());
        // The frame title must take less than half the frame's width. For example, a frame 400
        // pixels wide allows a title of at most 199 pixels.
        QVERIFY(titleWidth < ctl<QGroupBox>(form, "Frame1")->width() / 2);
    }

    void tabWalksTheFieldsInOrderSelectingEachBox()
    {
        LoginWindow& form = shownLogin();
        // Every box gets known text so that each stop can compare its selection with its whole
        // content. On a server the password stays as it was, and an empty box still compares
        // equal.
        ctl<QLineEdit>(form, "Text1")->setText(QStringLiteral("db1"));
        ctl<QLineEdit>(form, "Text9")->setText(QStringLiteral("1433"));
        ctl<QLineEdit>(form, "Text2")->setText(QStringLiteral("sa"));
        if (!Fixture::onServer())
            ctl<QLineEdit>(form, "Text3")->setText(QStringLiteral("secret"));
        ctl<QLineEdit>(form, "Text4")->setText(QStringLiteral("Shop"));
        // From the last control, Tab goes round to the server box.
        ctl<QPushButton>(form, "PushButton3")->setFocus(Qt::OtherFocusReason);
        // Tab from Next >, the last stop, must wrap to the first control of the window.
        QTest::keyClick(ctl<QPushButton>(form, "PushButton3"), Qt::Key_Tab);
        // The server box's combo holds the focus and hands it to its text box.
        QVERIFY(ctl<QLineEdit>(form, "Text1")->hasFocus());
        // A selection of all of "db1" shows that arriving by Tab selects the box's text.
        QCOMPARE(ctl<QLineEdit>(form, "Text1")->selectedText(), QStringLiteral("db1"));

        // This is the expected order after the server box: port, user, password, database, Test
        // Connection, Help, the Local Connection check, then Next >. Tab therefore leaves the
        // Local Connection check until after Help, despite its place in the frame.
        const QList<QWidget*> expected = {ctl<QLineEdit>(form, "Text9"),       ctl<QLineEdit>(form, "Text2"),       ctl<QLineEdit>(form, "Text3"),  ctl<QLineEdit>(form, "Text4"),
                                          ctl<QPushButton>(form, "PushButton5"), ctl<QPushButton>(form, "PushButton2"), ctl<QCheckBox>(form, "Check6"), ctl<QPushButton>(form, "PushButton3")};
        for (QWidget* next : expected) {
            // Each Tab goes to whichever widget holds focus at that moment, as a key press would,
            // so one wrong step makes every later comparison fail.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
            // Only line edits are checked for selection. The buttons and the check box have no
            // text to select.
            if (auto* box = qobject_cast<QLineEdit*>(next))
                QCOMPARE(box->selectedText(), box->text());
        }
        // Shift+Tab comes back into the database box, selected as well.
        for (int step = 0; step < 4; ++step)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(form, "Text4"));
        QCOMPARE(ctl<QLineEdit>(form, "Text4")->selectedText(), QStringLiteral("Shop"));
        // Typing replaces the whole selected text.
        QTest::keyClicks(ctl<QLineEdit>(form, "Text4"), QStringLiteral("Sales"));
        // "Sales" replaces the selected "Shop" completely rather than being inserted into it.
        QCOMPARE(ctl<QLineEdit>(form, "Text4")->text(), QStringLiteral("Sales"));
    }

    void aClickIntoABoxSelectsItsText()
    {
        LoginWindow& form = shownLogin();
        ctl<QLineEdit>(form, "Text2")->setText(QStringLiteral("administrator"));
        // Focus is moved to another box first, so the click below is one that brings focus into
        // Text2, the case that must select all of its text.
        ctl<QLineEdit>(form, "Text1")->setFocus(Qt::OtherFocusReason);
        const QPoint middle = ctl<QLineEdit>(form, "Text2")->rect().center();
        QTest::mouseClick(ctl<QLineEdit>(form, "Text2"), Qt::LeftButton, {}, middle);
        QCOMPARE(QApplication::focusWidget(), ctl<QLineEdit>(form, "Text2"));
        QCOMPARE(ctl<QLineEdit>(form, "Text2")->selectedText(), QStringLiteral("administrator"));
        QTest::keyClicks(ctl<QLineEdit>(form, "Text2"), QStringLiteral("sa"));
        QCOMPARE(ctl<QLineEdit>(form, "Text2")->text(), QStringLiteral("sa"));
        // A second click in a box that has focus already places the caret.
        ctl<QLineEdit>(form, "Text2")->selectAll();
        QTest::mouseClick(ctl<QLineEdit>(form, "Text2"), Qt::LeftButton, {}, middle);
        QVERIFY(!ctl<QLineEdit>(form, "Text2")->hasSelectedText());
        // Coming back to the window leaves the caret where it was.
        QTest::mouseClick(ctl<QLineEdit>(form, "Text4"), Qt::LeftButton, {}, ctl<QLineEdit>(form, "Text4")->rect().center());
        ctl<QLineEdit>(form, "Text4")->setText(QStringLiteral("Shop"));
        ctl<QLineEdit>(form, "Text4")->setCursorPosition(2);
        QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        // A FocusIn sent with ActiveWindowFocusReason imitates the user switching back to the
        // window. Unlike focus gained by Tab or a click, it must leave the caret where it was and
        // select nothing.
        QApplication::sendEvent(ctl<QLineEdit>(form, "Text4"), &back);
        QVERIFY(!ctl<QLineEdit>(form, "Text4")->hasSelectedText());
    }

    void testConnectionThatSucceeds()
    {
        LoginWindow& form = shownLogin();
        typeLogin(form, Fixture::newDatabase());
        // The value -1 records that the hook never ran. It is overwritten with the pointer value
        // at the moment the fixture invokes the hook for the message.
        int pointerWhileBoxOpen = -1;
        Fixture::messages().whileOpen = [&](const MessageRequest&) { pointerWhileBoxOpen = form.pointer().value(); };
        QTest::mouseClick(ctl<QPushButton>(form, "PushButton5"), Qt::LeftButton);
        // A server is asked whether the connection is encrypted, and the
        // message says what it answered; SQLite has nothing to say.
        const QStringList expected = Fixture::onServer()
            ? QStringList{QStringLiteral("Connection successful (not encrypted)."),
                          QStringLiteral("Connection successful (encrypted, certificate not checked).")}
            : QStringList{QStringLiteral("Connection successful.")};
        QCOMPARE(Fixture::messages().texts().size(), 1);
        QVERIFY2(expected.contains(Fixture::messages().texts().first()), qPrintable(Fixture::messages().texts().first()));
        const MessageRequest& box = Fixture::messages().shown.first();
        QCOMPARE(box.title, QStringLiteral("Tabloom"));
        QCOMPARE(box.icon, MsgIcon::None);
        QCOMPARE(box.buttons, MsgButtons::Ok);
        // The pointer must be busy while the result message is up and must be back to the default
        // arrow afterwards. The form's own pointer value and the Qt cursor shape are both checked.
        QCOMPARE(pointerWhileBoxOpen, int(PointerKind::Busy));
        QCOMPARE(form.pointer().value(), int(PointerKind::Default));
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
    }

    void testConnectionThatFailsShowsOnlyTheFixedMessage()
    {
        LoginWindow& form = shownLogin();
        // A database in a folder that does not exist cannot be opened.
        pointAt(form, Fixture::tempPath(QStringLiteral("no/such/folder/x.db")), 1);
        QTest::mouseClick(ctl<QPushButton>(form, "PushButton5"), Qt::LeftButton);
        QCOMPARE(Fixture::messages().texts(),
                 QStringList{QStringLiteral("Could not connect. Please check with your administrator.")});
        const MessageRequest& box = Fixture::messages().shown.first();
        QCOMPARE(box.title, QStringLiteral("Tabloom"));
        QCOMPARE(box.icon, MsgIcon::None);
        QCOMPARE(form.pointer().value(), int(PointerKind::Default));

        // The remote form, pressed from the keyboard, fails the same way.
        Fixture::messages().clear();
        // The second attempt differs in three ways: Local Connection is cleared, focus arrives as
        // if by Tab, and Space activates the button. The user still sees only the same fixed
        // message, and the pointer is restored.
        ctl<QCheckBox>(form, "Check6")->setChecked(false);
        ctl<QPushButton>(form, "PushButton5")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(ctl<QPushButton>(form, "PushButton5"), Qt::Key_Space);
        QCOMPARE(Fixture::messages().texts(),
                 QStringList{QStringLiteral("Could not connect. Please check with your administrator.")});
        QCOMPARE(form.pointer().value(), int(PointerKind::Default));
    }

    // SQLite's driver makes the file its Database value names, and with
    // none it takes the whole connection string, password included, for the
    // file's name: an empty box is refused before anything is opened.
    void anEmptyDatabaseBoxNeverBecomesAFileName_data()
    {
        // Both rows run the same checks, one pressing Test Connection and the other pressing Next
        // >, since either could open the database.
        QTest::addColumn<QString>("button");
        QTest::newRow("Test Connection") << QStringLiteral("PushButton5");
        QTest::newRow("Next >") << QStringLiteral("PushButton3");
    }

    void anEmptyDatabaseBoxNeverBecomesAFileName()
    {
        QFETCH(QString, button);
        // Each row gets its own empty folder, named from its data tag, for example "current Next
        // >". Files left by one row therefore cannot mask the other.
        const QString here = Fixture::tempPath(QStringLiteral("current ") + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(here));
        const QString before = QDir::currentPath();
        // The working directory is moved into that folder, so any file opened by a relative name,
        // such as an empty Database value, would be created there and show up below.
        QVERIFY(QDir::setCurrent(here));
        // The scope guard puts the working directory back even when a failing QCOMPARE returns
        // from the test early, so later tests do not run inside the temporary folder.
        const auto back = qScopeGuard([&] { QDir::setCurrent(before); });

        LoginWindow& form = shownLogin();
        typeLogin(form, QString());
        if (!Fixture::onServer())
            ctl<QLineEdit>(form, "Text3")->setText(QStringLiteral("secret"));
        QCOMPARE(ctl<QLineEdit>(form, "Text4")->text(), QString());
        QTest::mouseClick(ctl<QPushButton>(form, qPrintable(button)), Qt::LeftButton);

        // The folder must stay completely empty. Hidden and system entries are listed too, so a
        // dot-file or other hidden file would also be caught.
        QCOMPARE(QDir(here).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System), QStringList());
        const QStringList said = Fixture::messages().texts();
        if (Fixture::onServer()) {
            // A server's login opens its default database.
            QVERIFY2(said.isEmpty() || said.first().startsWith(QStringLiteral("Connection successful")),
                     qPrintable(said.join(u'|')));
            return;
        }
        QCOMPARE(said, QStringList{QStringLiteral("Type the database file into the Database box: the driver registered "
                                                  "as \"SQL Server\" is SQLite's, which opens the file that box names.")});
        // On SQLite the refusal is an exclamation message. The window stays up, the table chooser
        // never opens, and the pointer is back to the default.
        QCOMPARE(Fixture::messages().shown.first().icon, MsgIcon::Exclamation);
        QVERIFY(form.isVisible());
        QVERIFY(!Windows::tableChooserShown());
        QCOMPARE(form.pointer().value(), int(PointerKind::Default));
    }

    void helpTextAndThePicture()
    {
        LoginWindow& form = shownLogin();
        const QString expected = QStringLiteral(
            "If you cannot establish connection to your MS SQL Server database with this program, please go to: \r\r"
            "https://www.sqlmanager.net/products/mssql/manager/download\r\r"
            "Download and install the EMS SQL Manager 2005 Lite for SQL Server. Try to connect to "
            "the same database (with the same login information you are using here). This will determine if "
            "the login you are using is correct.\r\r"
            "If you are using Microsoft SQL Server Express Edition and connecting locally, you may need to use\r\r"
            "localhost\\SQLEXPRESS\r\r"
            "for example, for Server.");

        // The queued answer No goes to the second message, the question about the picture, so
        // nothing should be opened.
        Fixture::messages().answers = {MsgAnswer::No};
        QTest::mouseClick(ctl<QPushButton>(form, "PushButton2"), Qt::LeftButton);
        const QList<MessageRequest>& shown = Fixture::messages().shown;
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].text, expected);
        // The help text separates its lines with carriage returns alone, so any line feed in it is
        // a failure.
        QVERIFY(!shown[0].text.contains(QLatin1Char('\n')));
        QCOMPARE(shown[0].buttons, MsgButtons::Ok);
        QCOMPARE(shown[0].icon, MsgIcon::None);
        QCOMPARE(shown[0].title, QStringLiteral("Tabloom"));
        QCOMPARE(shown[1].text, QStringLiteral("Would you like to see an image of how I connect locally?"));
        QCOMPARE(shown[1].buttons, MsgButtons::YesNo);
        QCOMPARE(shown[1].icon, MsgIcon::None);
        QVERIFY(Fixture::launcher().opened.isEmpty());

        Fixture::messages().clear();
        // Answering Yes must open exactly one local file, the example picture in the program's
        // folder, through the fixture's launcher.
        Fixture::messages().answers = {MsgAnswer::Yes};
        QTest::mouseClick(ctl<QPushButton>(form, "PushButton2"), Qt::LeftButton);
        QCOMPARE(Fixture::messages().shown.size(), 2);
        QCOMPARE(Fixture::launcher().opened.size(), 1);
        const QUrl picture = Fixture::launcher().opened.first();
        QVERIFY(picture.isLocalFile());
        QCOMPARE(picture.toLocalFile(), ProgramFolder() + QStringLiteral("/local-connection-example.jpg"));
    }

    void closingTheWindowEndsTheProgram()
    {
        LoginWindow& form = shownLogin();
        form.close();
        // Closing the login window must ask the program to end exactly once.
        QCOMPARE(Fixture::endRequests(), 1);
    }
};

TABLOOM_TEST_MAIN(LoginTest)
#include "tst_login.moc"
