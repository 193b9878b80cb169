#include "GridModel.h"

#include "ColumnRules.h"
#include "Failure.h"
#include "Recordset.h"

#include <QBrush>
#include <algorithm>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <QPalette>
#include <QRegularExpression>
#include <QTextDocument>

namespace {

// A cell shows at most this much of a long text; editing gets all of it.
constexpr qsizetype kDisplayedCharacters = 1000;
// The tooltip of a value of many lines shows its first ones.
constexpr qsizetype kToolTipLines = 12;
constexpr qsizetype kToolTipLineCharacters = 200;

const QColor kNullColor(128, 128, 128);
const QColor kPendingColor(255, 250, 205);
const QColor kFailedColor(255, 214, 214);
const QColor kServerFilledColor(240, 240, 240);

// How a cell is marked: a NULL's grey text, the tint of the row being
// changed, of a row the database refused, and of a column the server fills.
struct CellMarks {
    QColor nullText, pending, failed, serverFilled;
};

QColor mixed(const QColor& from, const QColor& to, double share)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * share),
                            float(from.greenF() + (to.greenF() - from.greenF()) * share),
                            float(from.blueF() + (to.blueF() - from.blueF()) * share));
}

// The tints above are pale, made for dark text on a light grid; under a dark
// palette the light text would vanish on them, so there they are mixed from
// the palette's own base and text instead, keeping the same hues.
CellMarks cellMarks()
{
    const QPalette palette = QGuiApplication::palette();
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    if (base.lightness() >= text.lightness())
        return {kNullColor, kPendingColor, kFailedColor, kServerFilledColor};
    return {mixed(base, text, 0.55), mixed(base, QColor(255, 230, 0), 0.25), mixed(base, QColor(255, 0, 0), 0.3),
            mixed(base, text, 0.1)};
}

bool isMultiLine(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// A cell is one line: a value of many shows its first, then "…".
QString shownText(const QString& text)
{
    // Every painted cell comes here: a plain walk, no pattern compiled each time.
    const auto end = std::find_if(text.cbegin(), text.cend(),
                                  [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); });
    const qsizetype lineEnd = end == text.cend() ? -1 : qsizetype(end - text.cbegin());
    const qsizetype cut = std::min(lineEnd < 0 ? text.size() : lineEnd, kDisplayedCharacters);
    return cut < text.size() ? text.left(cut) + QChar(0x2026) : text;
}

// Bytes: "0x" and the first of them, then how many there are in all.
QString shownBytes(const QString& hex)
{
    constexpr qsizetype kShownBytes = 16;
    if (hex.size() <= 2 + 2 * kShownBytes || !hex.startsWith(QLatin1String("0x")))
        return hex;
    return hex.left(2 + 2 * kShownBytes) + QChar(0x2026)
        + QStringLiteral(" (%1 bytes)").arg(QLocale().toString((hex.size() - 2) / 2));
}

QString firstLines(const QString& text)
{
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    QStringList shown;
    for (qsizetype i = 0; i < std::min(lines.size(), kToolTipLines); ++i)
        shown << (lines[i].size() > kToolTipLineCharacters ? lines[i].left(kToolTipLineCharacters) + QChar(0x2026)
                                                           : lines[i]);
    if (lines.size() > kToolTipLines)
        shown << QString(QChar(0x2026));
    return shown.join(QLatin1Char('\n'));
}

QVariant checkState(const CellValue& v)
{
    const std::optional<bool> flag = FlagOf(v);
    return flag ? (*flag ? Qt::Checked : Qt::Unchecked) : Qt::PartiallyChecked;
}

} // namespace

QString GridModel::plainToolTip(const QString& text)
{
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

QString GridModel::captionToolTip(const ColumnInfo& column, bool keyPart, bool tableReadOnly,
                                  const QString& referencedTable)
{
    const QString reason = tableReadOnly ? QString() : NotEditableReason(column);
    return plainToolTip(ColumnDescription(column, keyPart, referencedTable)
                        + (reason.isEmpty() ? QString() : QStringLiteral("\n") + reason));
}

QVariant GridModel::presentCell(const CellValue& v, int role, const CellState& state)
{
    const bool flag = state.form == ValueForm::Bit;
    switch (role) {
    case Qt::DisplayRole:
        // A flag is its check box alone.
        if (flag)
            return QString();
        if (v.isNull())
            return QStringLiteral("NULL");
        return state.form == ValueForm::Binary ? shownBytes(v.text()) : shownText(v.text());
    case Qt::EditRole:
        return v.text();
    case Qt::CheckStateRole:
        return flag ? checkState(v) : QVariant();
    case IsNullRole:
        return v.isNull();
    case FormRole:
        return int(state.form);
    case Qt::FontRole:
        if (v.isNull()) {
            QFont font;
            font.setItalic(true);
            font.setBold(false);
            return font;
        }
        return {};
    case Qt::ForegroundRole:
        return v.isNull() ? QVariant(QBrush(cellMarks().nullText)) : QVariant();
    case Qt::BackgroundRole:
        if (state.pending)
            return QBrush(state.failure.isEmpty() ? cellMarks().pending : cellMarks().failed);
        if (state.serverFilled)
            return QBrush(cellMarks().serverFilled);
        return {};
    case Qt::ToolTipRole:
        if (state.pending && !state.failure.isEmpty())
            return plainToolTip(QStringLiteral("Not saved: ") + state.failure);
        if (!v.isNull() && isMultiLine(v.text()))
            return plainToolTip(firstLines(v.text()));
        return {};
    default:
        return {};
    }
}

bool GridModel::isKeyPart(Recordset& recordset, int column)
{
    return recordset.keyColumnsKnown()
        && recordset.keyColumns().contains(recordset.column(column).name, Qt::CaseInsensitive);
}

void GridModel::setReferencedTables(std::vector<QString> tables)
{
    referencedTables_ = std::move(tables);
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void GridModel::learnForms(const std::vector<ColumnInfo>& columns)
{
    forms_.clear();
    for (const ColumnInfo& column : columns)
        forms_.push_back(FormOf(column));
}

void GridModel::requireNoPendingRow() const
{
    if (hasPendingRow())
        throw AppError(QStringLiteral("The row being edited must be saved or its changes undone first."));
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= columnCount())
            return {};
        if (role == Qt::DisplayRole)
            return columnInfo(section).name;
        if (role == Qt::ToolTipRole)
            return captionToolTip(columnInfo(section), isKeyColumn(section), isReadOnly(),
                                  size_t(section) < referencedTables_.size() ? referencedTables_[size_t(section)]
                                                                              : QString());
        return {};
    }
    const bool blank = section == newRowLine();
    const bool pendingHere = hasPendingRow() && pendingRow() == section;
    const QString failure = pendingHere ? pendingFailure() : QString();
    if (role == Qt::DisplayRole) {
        if (blank)
            return QStringLiteral("*");
        if (pendingHere)
            return failure.isEmpty() ? QStringLiteral("\u270E") : QStringLiteral("!");
        return QLocale().toString(firstLineRow() + section + 1);
    }
    if (role == Qt::ToolTipRole) {
        if (blank)
            return QStringLiteral("Type here to add a row");
        if (pendingHere)
            return failure.isEmpty() ? QStringLiteral("Changed; saved when you leave the row")
                                     : plainToolTip(QStringLiteral("Not saved: ") + failure);
    }
    return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // While a refused row waits to be corrected or reverted, only it can be
    // edited: typing elsewhere could not be kept.
    const bool refusedRowElsewhere = hasPendingRow() && !pendingFailure().isEmpty() && pendingRow() != index.row();
    if (isColumnEditable(index.column()) && !refusedRowElsewhere)
        f |= Qt::ItemIsEditable;
    // Checkable tells screen readers the check box's state; the grid's own
    // delegate toggles it, and only as an edit.
    if (formOf(index.column()) == ValueForm::Bit && index.row() != newRowLine())
        f |= Qt::ItemIsUserCheckable;
    return f;
}

GridModel::Outcome GridModel::replay(bool undoing)
{
    if (undoing ? !history_.canUndo() : !history_.canRedo())
        return {};
    ChangeStep& step = undoing ? history_.nextUndo() : history_.nextRedo();
    Outcome outcome;
    size_t applied = 0;
    for (; applied < step.size(); ++applied) {
        Change& change = step[undoing ? step.size() - 1 - applied : applied];
        const Outcome one = apply(change, undoing);
        outcome.identityLost = outcome.identityLost || one.identityLost;
        if (!one.failure.isEmpty()) {
            outcome.failure = one.failure;
            break;
        }
        outcome.row = one.row;
    }
    if (applied > 0) {
        // What reached the server, in the order it was written.
        ChangeStep written;
        for (size_t k = 0; k < applied; ++k) {
            const Change& change = step[undoing ? step.size() - 1 - k : k];
            written.push_back(undoing ? Reversed(change) : change);
        }
        ChangeStep asDone(undoing ? step.end() - qsizetype(applied) : step.begin(),
                          undoing ? step.end() : step.begin() + qsizetype(applied));
        history_.tell(std::move(written),
                      (undoing ? QStringLiteral("Undone: ") : QStringLiteral("Redone: ")) + ChangeHistory::describe(asDone),
                      qint64(applied));
    }
    if (outcome.failure.isEmpty())
        undoing ? history_.undone() : history_.redone();
    else
        undoing ? history_.partlyUndone(applied) : history_.partlyRedone(applied);
    return outcome;
}

void GridModel::adoptHistory(ChangeHistory history)
{
    history_ = std::move(history);
    history_.forgetRows();
    watchSteps();
}

qint64 GridModel::writeNewRows(RowStream& rows, const BulkProgress& progress, StepBudget kept)
{
    requireNoPendingRow();
    // The imported rows are not in the history, and an undo of what came
    // before them could clash with them: the history ends here, even when
    // the import stops part-way.
    history_.cutOff();
    ImportedRows written(kept);
    const qint64 count = writeRowStream(rows, progress, written);
    return history_.imported(count, written.takeStep());
}

void GridModel::watchSteps()
{
    history_.setListener([this](const SharedStep& step, const QString& what, qint64 rows) {
        emit stepWritten(step, what, rows);
    });
}

void GridModel::deleteRows(std::vector<int> rows)
{
    // From the last line up: a line deleted moves none of those still to go.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    ChangeHistory::StepScope oneStep(history_);
    for (const int row : rows)
        deleteRow(row);
}
