#include "PdfTableWriter.h"
#include "ExportProgress.h"
#include "Failure.h"
#include "GridAccess.h"
#include "PlainNumber.h"

#include <QFontMetricsF>
#include <QList>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr int kDotsPerInch = 300;
constexpr qreal kMarginMillimetres = 12;
constexpr qreal kFontPoints = 8;
// Column widths are measured on this many rows; the rest are elided to fit.
constexpr qint64 kRowsMeasured = 2000;
// Half a portrait page, the widest a column gets, shows far fewer characters.
constexpr qsizetype kCellCharacters = 1000;

QFont tableFont(bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(kFontPoints);
    font.setBold(bold);
    return font;
}

// Where the columns go on a page, in device pixels.
struct TableLayout {
    QList<qreal> widths;
    qreal padding = 0;
    qreal rowHeight = 0;
    QPen gridPen;
    int rowsPerPage = 1;
};

// Measuring the first rows and painting every row are the steps of the
// progress, so that a Cancel is heard while the widths are measured too.
class Steps {
public:
    Steps(ExportProgress* progress, qint64 total) : progress_(progress), total_(total) {}
    void step()
    {
        ++done_;
        if (progress_)
            progress_->advance(done_, total_);
    }

private:
    ExportProgress* progress_;
    qint64 total_;
    qint64 done_ = 0;
};

bool breaksLine(char16_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == 0x85 || c == 0x2028
        || c == 0x2029;
}

QStringList headerOf(const GridAccess& grid)
{
    QStringList captions;
    for (int column = 0; column < grid.columnCount(); ++column)
        captions << PdfCellText(grid.columnCaption(column));
    return captions;
}

void readRow(GridAccess& grid, qint64 row, QStringList& fields)
{
    grid.setCurrentRow(row);
    fields.clear();
    for (int column = 0; column < grid.columnCount(); ++column)
        fields << PdfCellText(grid.columnText(column));
}

qreal usableWidth(QPageLayout::Orientation orientation)
{
    QPageLayout page(QPageSize(QPageSize::A4), orientation,
                     QMarginsF(kMarginMillimetres, kMarginMillimetres, kMarginMillimetres, kMarginMillimetres),
                     QPageLayout::Millimeter);
    return page.paintRect(QPageLayout::Inch).width() * kDotsPerInch;
}

// Narrows the widest columns until the table fits the width: a column no
// wider than an equal share of what is left keeps its width, so a short
// number column stays readable next to long texts.
void shareWidth(QList<qreal>& widths, qreal available)
{
    QList<qsizetype> order(widths.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return widths[a] < widths[b]; });
    qsizetype left = order.size();
    for (qsizetype column : order) {
        const qreal share = available / qreal(left--);
        widths[column] = std::min(widths[column], share);
        available -= widths[column];
    }
}

// The natural width of every column (header and the first rows), each at
// most half a portrait page so that one long text does not take the page;
// landscape when they do not fit portrait; the widest narrowed when they do
// not fit landscape either.
QList<qreal> columnWidths(GridAccess& grid, const QStringList& header, QPdfWriter& writer, qreal padding,
                          QPageLayout::Orientation& orientation, Steps& steps)
{
    const QFontMetricsF headerMetrics(tableFont(true), &writer);
    const QFontMetricsF cellMetrics(tableFont(false), &writer);
    QList<qreal> widths;
    for (const QString& caption : header)
        widths << headerMetrics.horizontalAdvance(caption);
    QStringList fields;
    const qint64 measured = std::min(kRowsMeasured, grid.rowCount());
    for (qint64 row = 0; row < measured; ++row) {
        readRow(grid, row, fields);
        for (qsizetype column = 0; column < std::min(fields.size(), widths.size()); ++column)
            widths[column] = std::max(widths[column], cellMetrics.horizontalAdvance(fields[column]));
        steps.step();
    }

    const qreal portrait = usableWidth(QPageLayout::Portrait);
    qreal total = 0;
    for (qreal& width : widths) {
        // A pixel to spare, or a text that just fits could be elided by rounding.
        width = std::min(std::ceil(width) + 1 + 2 * padding, portrait / 2);
        total += width;
    }
    orientation = total <= portrait ? QPageLayout::Portrait : QPageLayout::Landscape;
    if (total > usableWidth(orientation))
        shareWidth(widths, usableWidth(orientation));
    return widths;
}

void paintRow(QPainter& painter, const TableLayout& layout, qreal top, const QStringList& fields, bool header)
{
    const QFontMetricsF metrics(painter.font(), painter.device());
    painter.setPen(Qt::black);
    qreal left = 0;
    for (qsizetype column = 0; column < layout.widths.size(); ++column) {
        const qreal width = layout.widths[column];
        const QRectF cell(left, top, width, layout.rowHeight);
        if (column < fields.size() && !fields[column].isEmpty()) {
            const QString& text = fields[column];
            const bool number = !header && PlainNumberValue(text).has_value();
            const QRectF inside = cell.adjusted(layout.padding, 0, -layout.padding, 0);
            painter.drawText(inside, Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft),
                             metrics.elidedText(text, Qt::ElideRight, inside.width()));
        }
        left += width;
    }
    painter.setPen(layout.gridPen);
    painter.drawLine(QPointF(0, top + layout.rowHeight), QPointF(left, top + layout.rowHeight));
}

void paintPageFrame(QPainter& painter, const TableLayout& layout, qreal bottom)
{
    painter.setPen(layout.gridPen);
    qreal left = 0;
    painter.drawLine(QPointF(0, 0), QPointF(0, bottom));
    for (qreal width : layout.widths) {
        left += width;
        painter.drawLine(QPointF(left, 0), QPointF(left, bottom));
    }
    painter.drawLine(QPointF(0, 0), QPointF(left, 0));
}

} // namespace

QString PdfCellText(const QString& text)
{
    qsizetype length = std::min(text.size(), kCellCharacters);
    if (length < text.size() && text[length - 1].isHighSurrogate())
        --length;
    QString line;
    line.reserve(length + 1);
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' && i + 1 < length && text[i + 1] == u'\n')
            continue; // CR LF is one line break, one space
        line += breaksLine(c) ? QChar(u' ') : text[i];
    }
    if (length < text.size())
        line += QChar(0x2026);
    return line;
}

void WriteTablePdf(GridAccess& grid, QIODevice& device, const QString& title, ExportProgress* progress)
{
    QPdfWriter writer(&device);
    writer.setResolution(kDotsPerInch);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Tabloom"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(kMarginMillimetres, kMarginMillimetres, kMarginMillimetres, kMarginMillimetres),
                          QPageLayout::Millimeter);

    TableLayout layout;
    const QFontMetricsF metrics(tableFont(false), &writer);
    layout.padding = metrics.averageCharWidth() * 0.6;
    layout.rowHeight = std::ceil(metrics.height() * 1.4);
    const qint64 rows = grid.rowCount();
    Steps steps(progress, std::min(kRowsMeasured, rows) + rows);
    const QStringList header = headerOf(grid);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    layout.widths = columnWidths(grid, header, writer, layout.padding, orientation, steps);
    writer.setPageOrientation(orientation);

    QPainter painter;
    if (!painter.begin(&writer))
        throw AppError(QStringLiteral("Cannot write the PDF file."));
    const qreal pageHeight = writer.height();
    const qreal pageWidth = writer.width();
    // The header row at the top, the page number in the last row's place.
    layout.rowsPerPage = std::max(1, int(pageHeight / layout.rowHeight) - 2);
    const qint64 pages = std::max<qint64>(1, (rows + layout.rowsPerPage - 1) / layout.rowsPerPage);

    layout.gridPen = QPen(QColor(0x99, 0x99, 0x99));
    layout.gridPen.setWidthF(kDotsPerInch / 144.0); // half a point
    const qreal tableWidth = std::accumulate(layout.widths.begin(), layout.widths.end(), 0.0);
    QStringList fields;
    qint64 row = 0;
    for (qint64 page = 1; page <= pages; ++page) {
        if (page > 1)
            writer.newPage();
        painter.fillRect(QRectF(0, 0, tableWidth, layout.rowHeight), QColor(0xE6, 0xE6, 0xE6));
        painter.setFont(tableFont(true));
        paintRow(painter, layout, 0, header, true);
        painter.setFont(tableFont(false));
        qreal top = layout.rowHeight;
        for (int onPage = 0; onPage < layout.rowsPerPage && row < rows; ++onPage, ++row) {
            readRow(grid, row, fields);
            paintRow(painter, layout, top, fields, false);
            top += layout.rowHeight;
            steps.step();
        }
        paintPageFrame(painter, layout, top);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, pageHeight - layout.rowHeight, pageWidth, layout.rowHeight),
                         Qt::AlignRight | Qt::AlignBottom, QStringLiteral("Page %1 of %2").arg(page).arg(pages));
    }
    if (!painter.end())
        throw AppError(QStringLiteral("Cannot write the PDF file."));
}
