/*
 * Builds a fixed-size window of labelled fields for one column definition and uses the purpose and
 * session that setPurpose stored before it is shown. ShowModal runs load, which opens connection_,
 * then runs the dialog modally and unloads the window whether loading failed or the dialog closed.
 * The Add button validates the typed fields. It then either sends a statement built from
 * sqlDialect, the session's table and the column through runStatement, or keeps the column in
 * defined_ for ShowModal to return. A refused field or a blank name leaves the window open.
 */
#include "AddColumnDialog.h"

#include "Connection.h"
#include "ConnectionString.h"
#include "ErrorReport.h"
#include "MainHelpers.h"
#include "Pointer.h"
#include "Services.h"
#include "Windows.h"
#include "WindowLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <exception>

namespace {
const QString kCaption = QStringLiteral("Add a New Column");
} // namespace

// pointer_ is made before any child control, and watchChildren runs only after buildControls, once
// every control exists.
AddColumnDialog::AddColumnDialog() : pointer_(new WindowPointer(this))
{
    setObjectName(QStringLiteral("frmNewColumn"));
    setWindowTitle(kCaption);
    setFont(ArialFont(9, true));
    buildControls();
    pointer_->watchChildren();
}

AddColumnDialog::~AddColumnDialog() = default;

void AddColumnDialog::buildControls()
{
    // The size and every position handed to place below are in the same units, converted by twips.
    setFixedSize(twips(4680), twips(2475));

    // Each label is a child of the window with a fixed height of 255; box does the same for line
    // edits with a height of 315.
    auto label = [this](const QString& name, const QString& caption, int left, int top, int width) {
        auto* lbl = new QLabel(caption, this);
        lbl->setObjectName(name);
        place(lbl, left, top, width, 255);
        return lbl;
    };
    auto box = [this](const QString& name, int left, int top, int width) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        place(edit, left, top, width, 315);
        return edit;
    };

    nameLabel = label(QStringLiteral("Label1"), QStringLiteral("&Name:"), 120, 90, 900);
    nameEdit = box(QStringLiteral("txtName"), 1080, 60, 3470);

    typeLabel = label(QStringLiteral("Label2"), QStringLiteral("Data &Type:"), 120, 450, 950);
    typeBox = new QComboBox(this);
    typeBox->setObjectName(QStringLiteral("cboDataType"));
    typeBox->setEditable(false);
    typeBox->addItems(ColumnTypeNames());
    // As many rows as there are type names, so the whole list drops down without scrolling.
    typeBox->setMaxVisibleItems(ColumnTypeNames().size());
    place(typeBox, 1080, 420, 1920, 315);

    sizeLabel = label(QStringLiteral("Label3"), QStringLiteral("&M:"), 120, 810, 900);
    sizeEdit = box(QStringLiteral("txtM"), 1080, 780, 855);
    scaleLabel = label(QStringLiteral("Label4"), QStringLiteral("&D:"), 2250, 795, 900);
    scaleEdit = box(QStringLiteral("txtD"), 3240, 765, 855);

    defaultLabel = label(QStringLiteral("Label5"), QStringLiteral("De&fault:"), 105, 1155, 950);
    defaultEdit = box(QStringLiteral("txtDefault"), 1080, 1125, 3480);

    autoIncrementBox = new QCheckBox(QStringLiteral("A&uto Increment"), this);
    autoIncrementBox->setObjectName(QStringLiteral("chkAutoInc"));
    place(autoIncrementBox, 1080, 1485, 2400, 255);

    addButton = new QPushButton(QStringLiteral("&Add"), this);
    addButton->setObjectName(QStringLiteral("cmdAdd"));
    addButton->setFont(ArialFont(11.25, true));
    place(addButton, 105, 1920, 4455, 405);
    // Enter anywhere in the window adds, as the one button of the window.
    addButton->setDefault(true);

    // With a buddy, the & letter of each caption moves focus to the field beside it.
    nameLabel->setBuddy(nameEdit);
    typeLabel->setBuddy(typeBox);
    sizeLabel->setBuddy(sizeEdit);
    scaleLabel->setBuddy(scaleEdit);
    defaultLabel->setBuddy(defaultEdit);
    // The M and D captions hold only a letter, so screen readers are given a fuller name.
    sizeEdit->setAccessibleName(QStringLiteral("M (size or precision)"));
    scaleEdit->setAccessibleName(QStringLiteral("D (scale)"));

    // Tab moves through the fields top to bottom, left to right, ending on Add.
    setTabOrder(nameEdit, typeBox);
    setTabOrder(typeBox, sizeEdit);
    setTabOrder(sizeEdit, scaleEdit);
    setTabOrder(scaleEdit, defaultEdit);
    setTabOrder(defaultEdit, autoIncrementBox);
    setTabOrder(autoIncrementBox, addButton);

    connect(addButton, &QPushButton::clicked, this, &AddColumnDialog::add);
}

void AddColumnDialog::load()
{
    ApplyFormColors(this);
    setWindowIcon(ProgramIcon());
    pointer_->LoadHandCursor();
    // Each load starts on the first type, whatever was chosen at the last showing.
    typeBox->setCurrentIndex(0);
    nameEdit->setFocus();
    // busy lives to the end of load, so it covers the time OpenConnection takes.
    BusyPointer busy(*pointer_);
    // Opened in both modes, so that a server that is gone shows before the
    // user types a definition.
    connection_ = OpenConnection(session_.fields, true);
}

void AddColumnDialog::setPurpose(Purpose purpose, const Session& session)
{
    purpose_ = purpose;
    session_ = session;
}

// Without a connection, because load failed or never ran, there is no dialect, and this throws.
const SqlDialect& AddColumnDialog::sqlDialect() const
{
    if (!connection_)
        throw AppError(QStringLiteral("The connection of this window is not open."));
    return connection_->dialect();
}

std::optional<ColumnDefinition> AddColumnDialog::ShowModal()
{
    try {
        load();
    } catch (...) {
        // The failure is captured before unloading deletes the window, then rethrown so the opener
        // sees it.
        const std::exception_ptr failure = std::current_exception();
        // Unloading deletes this window: nothing of it may be touched after.
        Windows::unloadAddColumnDialog();
        std::rethrow_exception(failure);
    }
    PlaceOverActiveWindow(this);
    exec();
    // Copied to a local because defined_ is deleted with the window on the next line.
    const std::optional<ColumnDefinition> defined = defined_;
    // Unloading deletes this window: nothing of it may be touched after.
    Windows::unloadAddColumnDialog();
    return defined;
}

ColumnDefinition AddColumnDialog::typedColumn() const
{
    ColumnDefinition column;
    column.name = nameEdit->text();
    column.dataType = typeBox->currentText();
    column.m = sizeEdit->text();
    column.d = scaleEdit->text();
    column.defaultValue = defaultEdit->text();
    column.autoIncrement = autoIncrementBox->isChecked();
    return column;
}

void AddColumnDialog::add()
{
    Handler h(this, Location::AddColumnAdd);
    // A blank name stops here with the window still open and nothing sent.
    if (h.test(100, [&] { return IsBlank(nameEdit->text()); }))
        return;
    const ColumnDefinition column = typedColumn();
    // RefusedField is told whether the column goes straight to the server; a refused field ends
    // add with focus on that field.
    if (refuseField(RefusedField(column, purpose_ == Purpose::AddToTable)))
        return;
    // Only one branch runs: AddToTable sends the statement, and DefineField only stores the column
    // for ShowModal.
    if (h.test(102, [&] { return purpose_ == Purpose::AddToTable; }))
        addToTable(h, column);
    else if (h.test(132, [&] { return purpose_ == Purpose::DefineField; }))
        defined_ = column; // the create-table window lists it

    // accept ends exec in ShowModal, which then returns defined_, empty in the AddToTable case.
    h.line(150, [&] { accept(); });
}

bool AddColumnDialog::refuseField(TypedField field)
{
    // Only Size, Scale and Default map to an edit; any other value gives null, and nothing is
    // refused.
    QLineEdit* edit = field == TypedField::Size ? sizeEdit
        : field == TypedField::Scale            ? scaleEdit
        : field == TypedField::Default          ? defaultEdit
                                                : nullptr;
    if (!edit)
        return false;
    // Nothing is sent; the window stays open on the field to mend.
    MsgBox(this, RefusalMessage(field), MsgButtons::Ok, MsgIcon::Exclamation, kCaption);
    edit->setFocus();
    edit->selectAll();
    return true;
}

void AddColumnDialog::addToTable(Handler& h, const ColumnDefinition& column)
{
    QString statement;
    // Built before anything is sent; sqlDialect throws here when the connection is not open.
    h.line(104, [&] { statement = AddColumnStatement(sqlDialect(), session_.table, column); });
    // The busy pointer is set back to the default after the statement, whether or not it
    // succeeded.
    h.line(118, [&] { pointer_->set(PointerKind::Busy); });
    bool added = false;
    // The default comes in the same statement: one the server refuses adds
    // no column either.
    h.line(120, [&] {
        if (!connection_)
            throw AppError(QStringLiteral("The connection of this window is not open."));
        runStatement(*connection_, statement);
        // Set only once runStatement has returned, so a thrown failure shows no success message.
        added = true;
    });
    h.line(128, [&] { pointer_->set(PointerKind::Default); });
    if (added)
        h.line(130, [&] { MsgBox(this, QStringLiteral("Column added."), MsgButtons::Ok, MsgIcon::Information, kCaption); });
}
