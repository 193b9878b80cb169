#include "GridClipboard.h"

namespace {

QString cellText(const QString& cell, QChar separator)
{
    const bool quoted = cell.contains(separator) || cell.contains(QLatin1Char('"')) || cell.contains(QLatin1Char('\n'))
        || cell.contains(QLatin1Char('\r'));
    if (!quoted)
        return cell;
    QString escaped = cell;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// The end of a cell's text read as it stands from `at`: the next tab or
// line break, or the end of the text.
qsizetype unquotedEnd(const QString& text, qsizetype at)
{
    while (at < text.size() && text[at] != QLatin1Char('\t') && !isLineBreak(text[at]))
        ++at;
    return at;
}

// What ends a cell, stepped over by pastCell.
enum class After {
    End,         // the text
    Tab,         // another cell follows
    TabAtTheEnd, // the text ends in a tab: one empty cell after it
    LineBreak,   // the row
};

// Steps `at`, where a cell's text ends, past what ends it; CR LF is one break.
After pastCell(const QString& text, qsizetype& at)
{
    if (at >= text.size())
        return After::End;
    if (text[at] == QLatin1Char('\t'))
        return ++at == text.size() ? After::TabAtTheEnd : After::Tab;
    at += text[at] == QLatin1Char('\r') && at + 1 < text.size() && text[at + 1] == QLatin1Char('\n') ? 2 : 1;
    return After::LineBreak;
}

// Reads a quoted cell from the quote at `at`; the index past its closing
// quote, or -1 when it is never closed.
qsizetype readQuoted(const QString& text, qsizetype at, QString& cell)
{
    cell.clear();
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('"')) {
            cell += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
            cell += QLatin1Char('"');
            ++i;
        } else {
            return i + 1;
        }
    }
    return -1;
}

} // namespace

QString SeparatedText(const QList<QStringList>& rows, QChar separator, const QString& lineEnd)
{
    QString text;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (r > 0)
            text += lineEnd;
        const QStringList& row = rows[r];
        if (r == rows.size() - 1 && row.size() == 1 && row.front().isEmpty()) {
            text += QStringLiteral("\"\"");
            continue;
        }
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c > 0)
                text += separator;
            text += cellText(row[c], separator);
        }
    }
    return text;
}

QString TabSeparatedText(const QList<QStringList>& rows)
{
    return SeparatedText(rows, QLatin1Char('\t'), QStringLiteral("\n"));
}

QString CommaSeparatedText(const QList<QStringList>& rows)
{
    return SeparatedText(rows, QLatin1Char(','), QStringLiteral("\r\n"));
}

namespace {

// The parse behind both forms: Rows is a list of rows of cells, each cell
// made from its text.
template <class Rows>
Rows splitTabSeparated(const QString& text)
{
    using Row = typename Rows::value_type;
    using Cell = typename Row::value_type;
    Rows rows;
    Row row;
    qsizetype i = 0;
    while (i < text.size()) {
        QString cell;
        qsizetype end = -1;
        if (text[i] == QLatin1Char('"'))
            end = readQuoted(text, i, cell);
        if (end < 0) { // unquoted, or a quote never closed: text up to the cell's end
            cell.clear();
            end = i;
        }
        const qsizetype stop = unquotedEnd(text, end);
        cell.append(text.constData() + end, stop - end);
        end = stop;
        row.push_back(Cell(std::move(cell)));
        i = end;
        const After after = pastCell(text, i);
        if (after == After::End)
            break;
        if (after == After::TabAtTheEnd)
            row.push_back(Cell(QString()));
        if (after != After::LineBreak)
            continue;
        const auto width = row.size();
        rows.push_back(std::move(row));
        row = Row();
        row.reserve(width); // the next row is most likely as wide
    }
    if (!row.empty())
        rows.push_back(std::move(row));
    return rows;
}

// The index past a quoted cell's closing quote, or -1 when it is never
// closed; as readQuoted, without the cell.
qsizetype skipQuoted(const QString& text, qsizetype at)
{
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('"'))
            continue;
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
            ++i;
        else
            return i + 1;
    }
    return -1;
}

} // namespace

TabSeparatedShape ShapeOfTabSeparated(const QString& text)
{
    // The steps of splitTabSeparated, counting.
    TabSeparatedShape shape;
    qsizetype width = 0;
    const auto endRow = [&] {
        ++shape.rows;
        shape.widest = std::max(shape.widest, width);
        shape.cells += width;
        width = 0;
    };
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype end = text[i] == QLatin1Char('"') ? skipQuoted(text, i) : -1;
        if (end < 0)
            end = i;
        end = unquotedEnd(text, end);
        ++width;
        i = end;
        const After after = pastCell(text, i);
        if (after == After::End)
            break;
        if (after == After::TabAtTheEnd)
            ++width;
        if (after != After::LineBreak)
            continue;
        endRow();
    }
    if (width > 0)
        endRow();
    return shape;
}

QList<QStringList> ParseTabSeparated(const QString& text)
{
    return splitTabSeparated<QList<QStringList>>(text);
}

std::vector<std::vector<CellValue>> ParseTabSeparatedCells(const QString& text)
{
    return splitTabSeparated<std::vector<std::vector<CellValue>>>(text);
}

QString MarkedCellsText(const std::vector<std::vector<CellValue>>& rows)
{
    QList<QStringList> marked;
    for (const std::vector<CellValue>& row : rows) {
        QStringList cells;
        for (const CellValue& cell : row)
            cells << (cell.isNull() ? QString() : QLatin1Char('=') + cell.text());
        marked << cells;
    }
    return TabSeparatedText(marked);
}

std::vector<std::vector<CellValue>> ParseMarkedCells(const QString& text)
{
    std::vector<std::vector<CellValue>> rows;
    for (const QStringList& marked : ParseTabSeparated(text)) {
        std::vector<CellValue> row;
        row.reserve(size_t(marked.size()));
        for (const QString& cell : marked)
            row.push_back(cell.isEmpty() ? CellValue::Null() : CellValue(cell.mid(1)));
        rows.push_back(std::move(row));
    }
    return rows;
}
