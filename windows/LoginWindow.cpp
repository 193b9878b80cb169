#include "LoginWindow.h"

#include "Catalogue.h"
#include "Connection.h"
#include "ErrorReport.h"
#include "MainHelpers.h"
#include "WindowLayout.h"
#include "PasswordKeeper.h"
#include "Pointer.h"
#include "RecentLoginBox.h"
#include "Services.h"
#include "SettingsStore.h"
#include "Windows.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QFocusEvent>
#include <QPointer>
#include <utility>

namespace {

const QString kEmsDownloadPage = QStringLiteral("https://www.sqlmanager.net/products/mssql/manager/download");

} // namespace

QString LoginHelpText()
{
    const QChar cr = QLatin1Char('\r');
    return QStringLiteral("If you cannot establish connection to your MS SQL Server database with this program, please go to: ")
        + cr + cr + kEmsDownloadPage + cr + cr
        + QStringLiteral("Download and install the EMS SQL Manager 2005 Lite for SQL Server. Try to connect to ")
        + QStringLiteral("the same database (with the same login information you are using here). This will determine if ")
        + QStringLiteral("the login you are using is correct.") + cr + cr
        + QStringLiteral("If you are using Microsoft SQL Server Express Edition and connecting locally, you may need to use")
        + cr + cr + QStringLiteral("localhost\\SQLEXPRESS") + cr + cr + QStringLiteral("for example, for Server.");
}

LoginWindow::LoginWindow() : pointer_(new WindowPointer(this)), passwords_(new PasswordKeeper(this))
{
    setObjectName(QStringLiteral("Form1"));
    setFont(ArialFont(9));
    buildControls();
    pointer_->watchChildren();
}

void LoginWindow::buildControls()
{
    setFixedSize(twips(8040), twips(3990));

    loginFrame = new QGroupBox(QStringLiteral("MS SQL Server Login"), this);
    loginFrame->setObjectName(QStringLiteral("Frame1"));
    place(loginFrame, 120, 120, 7800, 3195);

    auto label = [this](const QString& name, const QString& caption, int l, int t, int w, int h) {
        auto* lbl = new QLabel(caption, loginFrame);
        lbl->setObjectName(name);
        place(lbl, l, t, w, h);
        return lbl;
    };
    auto box = [this](const QString& name, int l, int t, int w, int h) {
        auto* edit = new QLineEdit(loginFrame);
        edit->setObjectName(name);
        place(edit, l, t, w, h);
        edit->installEventFilter(this);
        return edit;
    };

    serverLabel = label(QStringLiteral("Label2"), QStringLiteral("&Server:"), 240, 405, 1095, 255);
    // The server box drops down the recent logins. Its text box keeps the
    // name "Text1" and is what the other boxes are; the combo around it takes
    // the focus, as a combo must for a screen reader to hear its list, and
    // hands focus and keys on to it.
    serverBox = new RecentLoginBox(loginFrame);
    serverBox->setObjectName(QStringLiteral("ServerCombo"));
    place(serverBox, 1320, 360, 4575, 345);
    serverBox->setLogins(RecentLogins::stored().logins());
    serverEdit = serverBox->lineEdit();
    serverEdit->setObjectName(QStringLiteral("Text1"));
    serverEdit->setAccessibleName(QString(serverLabel->text()).remove(QLatin1Char('&')));
    // The combo is handed focus events and passes them to its text box
    // directly, past that box's filters: both are watched.
    serverEdit->installEventFilter(this);
    serverBox->installEventFilter(this);
    portLabel = label(QStringLiteral("Label9"), QStringLiteral("P&ort:"), 6120, 405, 495, 255);
    portEdit = box(QStringLiteral("Text9"), 6600, 360, 975, 345);
    userLabel = label(QStringLiteral("Label1"), QStringLiteral("&Username:"), 240, 885, 1095, 255);
    userEdit = box(QStringLiteral("Text2"), 1320, 840, 6255, 345);
    passwordLabel = label(QStringLiteral("Label4"), QStringLiteral("Pass&word:"), 240, 1365, 1095, 255);
    passwordEdit = box(QStringLiteral("Text3"), 1320, 1320, 6255, 345);
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }")); // '*'

    databaseLabel = label(QStringLiteral("Label3"), QStringLiteral("&Database:"), 240, 1845, 975, 255);
    databaseEdit = box(QStringLiteral("Text4"), 1320, 1800, 6255, 345);
    serverLabel->setBuddy(serverBox);
    portLabel->setBuddy(portEdit);
    userLabel->setBuddy(userEdit);
    passwordLabel->setBuddy(passwordEdit);
    databaseLabel->setBuddy(databaseEdit);

    localConnectionBox = new QCheckBox(QStringLiteral("&Local Connection"), loginFrame);
    localConnectionBox->setObjectName(QStringLiteral("Check6"));
    place(localConnectionBox, 1320, 2250, 1950, 255);

    testConnectionButton = new QPushButton(QStringLiteral("&Test Connection"), loginFrame);
    testConnectionButton->setObjectName(QStringLiteral("PushButton5"));
    place(testConnectionButton, 240, 2610, 3600, 405);
    helpButton = new QPushButton(QStringLiteral("&Help"), loginFrame);
    helpButton->setObjectName(QStringLiteral("PushButton2"));
    place(helpButton, 3960, 2610, 3600, 405);
    // Beside "Local Connection", where the frame had room to spare.
    optionsButton = new QPushButton(QStringLiteral("O&ptions…"), loginFrame);
    optionsButton->setObjectName(QStringLiteral("OptionsButton"));
    place(optionsButton, 5760, 2205, 1815, 345);
    // Reached by its key (Alt+P) or the mouse: Tab keeps to the login's own round.
    optionsButton->setFocusPolicy(Qt::ClickFocus);
    statusLabel = new QLabel(loginFrame);
    statusLabel->setObjectName(QStringLiteral("StatusLabel"));
    statusLabel->setFont(ArialFont(7));
    place(statusLabel, 240, 3030, 7320, 150);
    nextButton = new QPushButton(QStringLiteral("&Next >"), this);
    nextButton->setObjectName(QStringLiteral("PushButton3"));
    place(nextButton, 120, 3450, 7800, 405);
    // The boxes are named by their labels; these by their captions.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(localConnectionBox), static_cast<QAbstractButton*>(testConnectionButton),
                                    static_cast<QAbstractButton*>(optionsButton),
                                    static_cast<QAbstractButton*>(helpButton), static_cast<QAbstractButton*>(nextButton)})
        button->setAccessibleName(QString(button->text()).remove(QLatin1Char('&')));
    loginFrame->setAccessibleName(loginFrame->title());

    setTabOrder(serverBox, portEdit);
    setTabOrder(portEdit, userEdit);
    setTabOrder(userEdit, passwordEdit);
    setTabOrder(passwordEdit, databaseEdit);
    setTabOrder(databaseEdit, testConnectionButton);
    setTabOrder(testConnectionButton, helpButton);
    setTabOrder(helpButton, localConnectionBox);
    setTabOrder(localConnectionBox, nextButton);
    connectControls();
}

// Every keystroke and click is stored at once, so that the next start
// finds the fields as they were left.
void LoginWindow::connectControls()
{
    const auto store = [](QLineEdit* edit, const QString& key) {
        connect(edit, &QLineEdit::textChanged, edit, [key](const QString& text) { SettingsStore::write(key, text); });
    };
    store(serverEdit, QStringLiteral("MSServer"));
    store(userEdit, QStringLiteral("MSUser"));
    connect(passwordEdit, &QLineEdit::textChanged, this, [this] {
        if (!fillingPassword_)
            awaitingPassword_ = false; // typed: the keyring's late answer is not wanted
        storePassword();
    });
    store(databaseEdit, QStringLiteral("MSDatabase"));
    store(portEdit, QStringLiteral("Port"));
    connect(localConnectionBox, &QCheckBox::toggled, this, [](bool ticked) {
        SettingsStore::write(QStringLiteral("Local Connection"), ticked ? QStringLiteral("1") : QStringLiteral("0"));
    });

    // In the keyring the password belongs to its login: it follows the
    // other fields there.
    for (QLineEdit* edit : {serverEdit, userEdit, databaseEdit, portEdit})
        connect(edit, &QLineEdit::textChanged, this, [this] {
            // Before the keyring has answered the box is not the password yet.
            // Boxes that come to name a recent login (typed on their way to
            // another) leave that login's own password where it is.
            if (passwords_->place() == PasswordKeeper::Place::Keyring && !awaitingPassword_
                && !RecentLogins::stored().find(passwordAccount()).has_value())
                storePassword();
        });
    connect(passwords_, &PasswordKeeper::loaded, this, &LoginWindow::fillPassword);
    connect(passwords_, &PasswordKeeper::refused, this, &LoginWindow::say);
    connect(serverBox, &RecentLoginBox::loginChosen, this, &LoginWindow::showLogin);
    connect(serverBox, &RecentLoginBox::forgetWanted, this, &LoginWindow::forgetLogin);
    serverBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(serverBox, &QWidget::customContextMenuRequested, this, &LoginWindow::showServerMenu);
    connect(optionsButton, &QPushButton::clicked, this, &LoginWindow::propertiesWanted);
    connect(testConnectionButton, &QPushButton::clicked, this, &LoginWindow::testConnection);
    connect(helpButton, &QPushButton::clicked, this, &LoginWindow::showHelp);
    connect(nextButton, &QPushButton::clicked, this, &LoginWindow::next);
}

ConnectionFields LoginWindow::fields() const
{
    ConnectionFields f;
    f.server = serverEdit->text();
    f.user = userEdit->text();
    f.password = passwordEdit->text();
    f.database = databaseEdit->text();
    f.port = portEdit->text();
    f.local = localConnectionBox->isChecked() ? 1 : 0;
    f.security = ReadConnectionSecurity();
    return f;
}

QString LoginWindow::passwordAccount() const
{
    return PasswordAccount(serverEdit->text(), portEdit->text(), databaseEdit->text(), userEdit->text());
}

void LoginWindow::storePassword()
{
    if (!fillingPassword_)
        passwords_->store(passwordAccount(), passwordEdit->text());
}

void LoginWindow::say(const QString& status)
{
    statusLabel->setText(status);
    statusLabel->setToolTip(status);
}

void LoginWindow::fillFieldsFromSettings()
{
    // Filling a box is a change like typing: a value that differs from what
    // the box holds is written straight back, so an absent port is stored
    // as "1433" on the first start. Not so to the keyring: a login half
    // filled in is nobody's.
    fillingPassword_ = passwords_->place() == PasswordKeeper::Place::Keyring;
    serverEdit->setText(SettingsStore::read(QStringLiteral("MSServer")));
    userEdit->setText(SettingsStore::read(QStringLiteral("MSUser")));
    databaseEdit->setText(SettingsStore::read(QStringLiteral("MSDatabase")));
    portEdit->setText(SettingsStore::read(QStringLiteral("Port"), QStringLiteral("1433")));
    fillingPassword_ = false;
    // The password box is filled after the boxes that name its login: from
    // the file at once, from the keyring when it answers.
    awaitingPassword_ = true;
    recalledAccount_.clear();
    passwords_->load(passwordAccount());
    localConnectionBox->setChecked(SettingsStore::read(QStringLiteral("Local Connection"), QStringLiteral("0")) != QLatin1String("0"));
}

void LoginWindow::fillPassword(const QString& account, const QString& password, const QString& status)
{
    if (!awaitingPassword_)
        return;
    // A login chosen while the keyring still answered for the one before:
    // only the answer for the chosen one counts.
    if (!recalledAccount_.isEmpty()) {
        if (account != recalledAccount_)
            return;
        recalledAccount_.clear();
    }
    awaitingPassword_ = false;
    fillingPassword_ = passwords_->place() == PasswordKeeper::Place::Keyring;
    passwordEdit->setText(password);
    fillingPassword_ = false;
    say(status);
    // The login was changed while the keyring answered: its password follows.
    if (account != passwordAccount() && !password.isEmpty())
        storePassword();
    if (afterPassword_)
        std::exchange(afterPassword_, nullptr)();
}

void LoginWindow::load(const StartRequest& request)
{
    ApplySkin(this);
    CenterForm(this);
    setWindowTitle(kAppTitle);
    setWindowIcon(ProgramIcon());
    OpenMakerSiteByChance();
    emit splashWanted();
    pointer_->LoadHandCursor();
    fillFieldsFromSettings();
    // The keyring may answer only after asking the user to unlock it; the
    // start goes on with the password in its box. The stored login's
    // password is in first (it may still have to move from the file into
    // the keyring), then the asked-for login's.
    whenPasswordIsIn([this, request] {
        if (request.isEmpty()) {
            advanceOrShow();
            return;
        }
        if (request.namesALogin())
            showLogin(askedLogin(request));
        whenPasswordIsIn([this, request] { advanceAsAsked(request); });
    });
}

void LoginWindow::whenPasswordIsIn(std::function<void()> then)
{
    afterPassword_ = std::move(then);
    if (!awaitingPassword_)
        std::exchange(afterPassword_, nullptr)();
}

RecentLogin LoginWindow::askedLogin(const StartRequest& request) const
{
    RecentLogin login = RecentLogin::of(fields());
    login.server = request.server.value_or(login.server);
    login.port = request.port.value_or(login.port);
    login.user = request.user.value_or(login.user);
    login.database = request.database.value_or(login.database);
    // A login used before comes back with its Local Connection and its
    // connection properties.
    if (const auto known = RecentLogins::stored().find(login.label())) {
        login.local = known->local;
        login.security = known->security;
    }
    login.local = login.local || request.local;
    return login;
}

void LoginWindow::advanceAsAsked(const StartRequest& request)
{
    // Asked for on the command line, the login goes on even without a
    // server (SQLite's file), but never without the password it needs.
    if (passwordEdit->text().isEmpty() && !localConnectionBox->isChecked()) {
        show();
        passwordEdit->setFocus(Qt::OtherFocusReason);
        if (statusLabel->text().isEmpty())
            say(QStringLiteral("The keyring holds no password for %1: type it and press Next >.").arg(passwordAccount()));
        return;
    }
    next();
    if (!Windows::tableChooserShown()) {
        // Next > itself says nothing of a login that does not connect; a
        // start that was asked for one says why it stopped.
        show();
        say(QStringLiteral("The login did not connect: Test Connection says more."));
        return;
    }
    if (!request.table.isEmpty())
        emit tableWanted(request.table);
}

void LoginWindow::showLogin(const RecentLogin& login)
{
    const bool sameLogin = login.label() == passwordAccount();
    // Not to the keyring while the boxes change one by one: a login half
    // filled in is nobody's.
    const bool keyring = passwords_->place() == PasswordKeeper::Place::Keyring;
    fillingPassword_ = keyring;
    serverEdit->setText(login.server);
    portEdit->setText(login.port);
    userEdit->setText(login.user);
    databaseEdit->setText(login.database);
    localConnectionBox->setChecked(login.local);
    WriteConnectionSecurity(login.security);
    if (!sameLogin) {
        // The password in the box was the other login's.
        passwordEdit->clear();
        fillingPassword_ = false;
        awaitingPassword_ = true;
        recalledAccount_ = login.label();
        passwords_->recall(recalledAccount_);
    }
    fillingPassword_ = false;
}

void LoginWindow::rememberLogin(const ConnectionFields& typed)
{
    RecentLogins recent = RecentLogins::stored();
    recent.remember(RecentLogin::of(typed));
    serverBox->setLogins(recent.logins());
}

void LoginWindow::forgetLogin(const RecentLogin& login)
{
    const QString question = QStringLiteral("Forget the login %1 and its saved password?").arg(login.label());
    if (MsgBox(this, question, MsgButtons::YesNo, MsgIcon::Question) != MsgAnswer::Yes)
        return;
    RecentLogins recent = RecentLogins::stored();
    recent.forget(login.label());
    serverBox->setLogins(recent.logins());
    passwords_->forget(login.label());
    if (login.label() == passwordAccount()) {
        // Typed again, it would be saved again; in the file, clearing the
        // box is what takes it out.
        fillingPassword_ = passwords_->place() == PasswordKeeper::Place::Keyring;
        passwordEdit->clear();
        fillingPassword_ = false;
    }
}

// The text box's own commands, and forgetting the login the boxes show.
void LoginWindow::showServerMenu(const QPoint& at)
{
    QMenu* menu = serverEdit->createStandardContextMenu();
    menu->setObjectName(QStringLiteral("ServerMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    QAction* forget = menu->addAction(QStringLiteral("&Forget This Login"));
    const auto shown = RecentLogins::stored().find(passwordAccount());
    forget->setEnabled(shown.has_value());
    if (shown)
        connect(forget, &QAction::triggered, this, [this, login = *shown] { forgetLogin(login); });
    menu->popup(serverBox->mapToGlobal(at));
}

void LoginWindow::advanceOrShow()
{
    if (!serverEdit->text().isEmpty() && CanConnect(fields()))
        next();
    // The start-up window appears once its load is done, unless the load
    // already moved on to the chooser: then the chooser is the one in use.
    const bool advanced = Windows::tableChooserShown();
    if (!advanced)
        show();
}

void LoginWindow::testConnection()
{
    Handler h(this, Location::LoginTestConnection);
    std::shared_ptr<Connection> connection;
    h.line(100, [&] { connection = std::make_shared<Connection>(); });
    // From here on a failure ends in the handler's own message, not the box.
    bool failed = false;
    try {
        pointer_->set(PointerKind::Busy);
        if (!connection)
            throw AppError(QStringLiteral("No connection object."));
        const ConnectionFields typed = fields();
        if (const QString problem = LoginProblem(typed); !problem.isEmpty()) {
            pointer_->set(PointerKind::Default);
            MsgBox(this, problem, MsgButtons::Ok, MsgIcon::Exclamation);
            return;
        }
        OpenWithFields(*connection, typed);
        MsgBox(this, ConnectionSuccessText(typed.security, ConnectionEncrypted(*connection)));
        pointer_->set(PointerKind::Default);
    } catch (const SecurityRefusal&) {
        // Refused over encryption or the certificate: the error box says why.
        const std::exception_ptr refusal = std::current_exception();
        pointer_->set(PointerKind::Default);
        h.line(102, [&] { std::rethrow_exception(refusal); });
        return;
    } catch (...) {
        failed = true;
    }
    if (failed) {
        MsgBox(this, QStringLiteral("Could not connect. Please check with your administrator."));
        pointer_->set(PointerKind::Default);
    }
}

void LoginWindow::showHelp()
{
    Handler h(this, Location::LoginHelp);
    // Lines 100 to 114 put the text together and cannot fail.
    h.line(116, [&] { MsgBox(this, LoginHelpText()); });
    const bool wantsPicture = h.test(118, [&] {
        return MsgBox(this, QStringLiteral("Would you like to see an image of how I connect locally?"),
                      MsgButtons::YesNo)
            == MsgAnswer::Yes;
    });
    if (wantsPicture) {
        h.line(118, [&] {
            services().launcher->open(QUrl::fromLocalFile(ProgramFile(QStringLiteral("\\local-connection-example.jpg"))));
        });
    }
}

void LoginWindow::next()
{
    // The fill below lets events run, so a second press could start a second
    // fill into the same list and leave every table in it twice.
    if (filling_)
        return;
    Handler h(this, Location::LoginNext);
    const ConnectionFields typed = fields();
    if (const QString problem = LoginProblem(typed); !problem.isEmpty()) {
        MsgBox(this, problem, MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    if (!h.test(100, [&] { return CanConnect(typed); }))
        return;
    const QPointer<LoginWindow> self(this);
    filling_ = true;
    emit tablesWanted(h, typed); // lines 102 to 106
    // Closing this window while the list filled has ended the program.
    if (!self || !Windows::loginWindowLoaded())
        return;
    filling_ = false;
    if (Windows::tableChooserShown())
        rememberLogin(typed);
    h.line(108, [&] { hide(); });
}

bool LoginWindow::eventFilter(QObject* watched, QEvent* event)
{
    auto* edit = watched == serverBox ? serverEdit : qobject_cast<QLineEdit*>(watched);
    if (!edit)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn: {
        // Coming back to the window, or out of a menu, is not entering the
        // box: the caret stays where the user left it.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            break;
        edit->selectAll();
        // The press that brought focus goes on to place the caret, which
        // clears the selection; select again when the button comes up.
        selectOnRelease_ = reason == Qt::MouseFocusReason ? edit : nullptr;
        break;
    }
    case QEvent::MouseButtonRelease:
        if (selectOnRelease_ == edit) {
            selectOnRelease_ = nullptr;
            if (!edit->hasSelectedText()) // a drag chose its own part
                edit->selectAll();
        }
        break;
    case QEvent::FocusOut:
        if (selectOnRelease_ == edit)
            selectOnRelease_ = nullptr;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void LoginWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    Windows::EndProgram();
}
