#include "GridModel.h"

#include "Failure.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>

namespace {

// A cell shows at most this much of a long text; editing gets all of it.
constexpr qsizetype kDisplayedCharacters = 1000;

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

} // namespace

QVariant GridModel::presentCell(const CellValue& v, int role, const CellState& state)
{
    switch (role) {
    case Qt::DisplayRole:
        if (v.isNull())
            return QStringLiteral("NULL");
        return v.text().size() > kDisplayedCharacters ? v.text().left(kDisplayedCharacters) + QChar(0x2026) : v.text();
    case Qt::EditRole:
        return v.text();
    case IsNullRole:
        return v.isNull();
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
            return QStringLiteral("Not saved: ") + state.failure;
        return {};
    default:
        return {};
    }
}

std::vector<bool> GridModel::writableColumns() const
{
    std::vector<bool> writable;
    for (int c = 0; c < columnCount(); ++c)
        writable.push_back(isColumnEditable(c));
    return writable;
}

void GridModel::requireNoPendingRow() const
{
    if (hasPendingRow())
        throw AppError(QStringLiteral("The row being edited must be saved or its changes undone first."));
}
