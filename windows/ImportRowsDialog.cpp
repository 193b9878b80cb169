/*
 * Lets the user map a delimited text file onto the open table's columns, preview the result and
 * write every row into the grid's model. load guesses the file's format from the file and the
 * table's column names, fills the controls while filling_ holds back their change signals, then
 * reads the preview once. formatChanged reads the first records again, fillMapping makes one
 * target combo per file column, and showPreview converts the first rows with the current settings,
 * marking each refused row and its reason. A file over the size limit is previewed on a jthread
 * whose answer is posted back and used only if no newer reading has started. import streams the
 * whole file into the model with a progress dialog and reports the count, the refused rows or the
 * reason for failure.
 */
#include "ImportRowsDialog.h"
#include "Counted.h"
#include "BulkProgressDialog.h"
#include "ChangesWindow.h"

#include "ColumnRules.h"
#include "GridModel.h"
#include "Recordset.h"
#include "Services.h"
#include "WindowLayout.h"
#include "Windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// At most 20 converted rows are previewed.
constexpr int kPreviewRows = 20;
// A file up to this size is previewed at once; a larger one may hold records
// of any length, read off the window's thread.
constexpr qint64 kPreviewAtOnceBytes = qint64(1) << 20;

// The first records of the file: the captions' row, if any, and kPreviewRows more.
std::vector<std::pair<int, QStringList>> FirstRecords(const QString& path, const FileFormat& format,
                                                      std::stop_token stop = {})
{
    // The stop token lets a superseded reading end early; the default token never asks to stop.
    DelimitedReader reader(path, format);
    reader.setStop(std::move(stop));
    std::vector<std::pair<int, QStringList>> records;
    QStringList fields;
    // With a captions row this is 21 records, else 20.
    const int wanted = kPreviewRows + (format.captions ? 1 : 0);
    while (int(records.size()) < wanted && reader.next(fields))
        records.emplace_back(int(reader.line()), fields);
    return records;
}
// The skip entry carries -1 as its data, the same value settings stores for an unmapped file
// column.
const QString kSkip = QStringLiteral("(skip)");

// The delimiter box's entries follow this list's order, so a box index selects a delimiter here.
const QList<QPair<QString, QChar>> kDelimiters = {
    {QStringLiteral("Comma"), u','}, {QStringLiteral("Semicolon"), u';'}, {QStringLiteral("Tab"), u'\t'}};
const QList<TextEncoding> kEncodings = {TextEncoding::Utf8, TextEncoding::Utf8Bom, TextEncoding::Utf16LE,
                                        TextEncoding::Utf16BE, TextEncoding::Windows1252};

QColor mixed(const QColor& from, const QColor& to, double share)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * share),
                            float(from.greenF() + (to.greenF() - from.greenF()) * share),
                            float(from.blueF() + (to.blueF() - from.blueF()) * share));
}

// Softer than a value, yet readable on the palette's base, light or dark.
QTableWidgetItem* greyItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    const QPalette palette = QApplication::palette();
    // The text colour is moved 30 percent toward the base colour.
    item->setForeground(mixed(palette.color(QPalette::Text), palette.color(QPalette::Base), 0.3));
    QFont font = item->font();
    font.setItalic(true);
    item->setFont(font);
    return item;
}

// A reason for refusing every row overrides the counts. Example: 20 rows with 3 refused gives "The
// first 20 rows of the file; 3 of them would be refused (marked)."; 0 refused gives "none of them"
// with no mark, and 20 refused gives "all of them".
QString previewSummary(int rows, int refused, const QString& everyRowRefused)
{
    if (!everyRowRefused.isEmpty())
        return QStringLiteral("Every row would be refused: %1.").arg(everyRowRefused);
    const QString marked = refused ? QStringLiteral(" (marked)") : QString();
    if (rows == 1)
        return refused ? QStringLiteral("The file's first row; it would be refused%1.").arg(marked)
                       : QStringLiteral("The file's first row; it would not be refused.");
    return QStringLiteral("The first %1 rows of the file; %2 would be refused%3.")
        .arg(QLocale().toString(rows), refused == 0 ? QStringLiteral("none of them")
                                           : refused == rows ? QStringLiteral("all of them")
                                                             : QLocale().toString(refused) + QStringLiteral(" of them"),
             marked);
}

} // namespace

ImportRowsDialog::ImportRowsDialog()
{
    setObjectName(QStringLiteral("ImportRows"));
    setWindowTitle(QStringLiteral("Import Rows"));
    buildControls();
}

ImportRowsDialog::~ImportRowsDialog()
{
    // The reading stops at its next chunk; its answer, posted to this
    // window, goes with it.
    reader_.request_stop();
    // Joining waits for the thread, so it never outlives the window it posts to.
    if (reader_.joinable())
        reader_.join();
}

void ImportRowsDialog::buildControls()
{
    auto* layout = new QVBoxLayout(this);
    fileLabel = new QLabel(this);
    fileLabel->setObjectName(QStringLiteral("fileLabel"));
    layout->addWidget(fileLabel);
    auto* form = new QFormLayout;
    delimiterBox = new QComboBox(this);
    delimiterBox->setObjectName(QStringLiteral("delimiterBox"));
    for (const auto& d : kDelimiters)
        delimiterBox->addItem(d.first);
    form->addRow(QStringLiteral("&Delimiter:"), delimiterBox);
    encodingBox = new QComboBox(this);
    encodingBox->setObjectName(QStringLiteral("encodingBox"));
    for (TextEncoding e : kEncodings)
        encodingBox->addItem(EncodingName(e));
    encodingNote = new QLabel(this);
    encodingNote->setObjectName(QStringLiteral("encodingNote"));
    auto* encodingRow = new QHBoxLayout;
    encodingRow->addWidget(encodingBox);
    encodingRow->addWidget(encodingNote, 1);
    auto* encodingLabel = new QLabel(QStringLiteral("&Encoding:"), this);
    encodingLabel->setBuddy(encodingBox);
    form->addRow(encodingLabel, encodingRow);
    layout->addLayout(form);
    captionsBox = new QCheckBox(QStringLiteral("First row holds &captions"), this);
    captionsBox->setObjectName(QStringLiteral("captionsBox"));
    emptyNullBox = new QCheckBox(QStringLiteral("Empty field is &NULL"), this);
    emptyNullBox->setObjectName(QStringLiteral("emptyNullBox"));
    // Empty fields are read as NULL unless the user clears this box.
    emptyNullBox->setChecked(true);
    skipRefusedBox = new QCheckBox(QStringLiteral("&Skip refused rows (saved beside the file)"), this);
    skipRefusedBox->setObjectName(QStringLiteral("skipRefusedBox"));
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(captionsBox);
    boxes->addWidget(emptyNullBox);
    boxes->addWidget(skipRefusedBox);
    boxes->addStretch();
    layout->addLayout(boxes);
    mappingTable = new QTableWidget(0, 2, this);
    mappingTable->setObjectName(QStringLiteral("mappingTable"));
    mappingTable->setHorizontalHeaderLabels({QStringLiteral("File column"), QStringLiteral("Goes to table column")});
    mappingTable->horizontalHeader()->setStretchLastSection(true);
    mappingTable->verticalHeader()->hide();
    mappingTable->setMaximumHeight(150);
    layout->addWidget(new QLabel(QStringLiteral("Columns (table columns not given take their default):"), this));
    layout->addWidget(mappingTable);
    previewTable = new QTableWidget(this);
    previewTable->setObjectName(QStringLiteral("previewTable"));
    previewTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(new QLabel(QStringLiteral("The first rows as they will be sent:"), this));
    layout->addWidget(previewTable, 1);
    summaryLabel = new QLabel(this);
    summaryLabel->setObjectName(QStringLiteral("summaryLabel"));
    summaryLabel->setWordWrap(true);
    layout->addWidget(summaryLabel);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    importButton = buttons->addButton(QStringLiteral("&Import"), QDialogButtonBox::AcceptRole);
    importButton->setObjectName(QStringLiteral("importButton"));
    importButton->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(importButton, &QPushButton::clicked, this, &ImportRowsDialog::import);
    // A change of format reads the records again; the empty-is-NULL box only changes conversion,
    // so it redraws the preview from the records already read.
    connect(delimiterBox, &QComboBox::currentIndexChanged, this, &ImportRowsDialog::formatChanged);
    connect(encodingBox, &QComboBox::currentIndexChanged, this, &ImportRowsDialog::formatChanged);
    connect(captionsBox, &QCheckBox::toggled, this, &ImportRowsDialog::formatChanged);
    connect(emptyNullBox, &QCheckBox::toggled, this, &ImportRowsDialog::showPreview);
    resize(760, 560);
}

// The table's columns are copied from the recordset; their names help the guess find a captions
// row and are offered as targets.
void ImportRowsDialog::load(GridModel& model, const QString& path)
{
    model_ = &model;
    path_ = path;
    columns_.clear();
    QStringList captions;
    for (int c = 0; c < model.recordset().columnCount(); ++c) {
        columns_.push_back(model.recordset().column(c));
        captions << columns_.back().name;
    }
    found_ = GuessFileFormat(path, captions);
    fileLabel->setText(QStringLiteral("File: ") + QFileInfo(path).fileName());
    // filling_ stops formatChanged and showPreview while the guessed values are set, so the file
    // is read once, by the formatChanged call at the end.
    filling_ = true;
    for (int d = 0; d < kDelimiters.size(); ++d)
        if (kDelimiters[d].second == found_.delimiter)
            delimiterBox->setCurrentIndex(d);
    // indexOf gives -1 for an encoding not in the list; settings then uses the first entry.
    encodingBox->setCurrentIndex(int(kEncodings.indexOf(found_.encoding)));
    encodingNote->setText(found_.encoding == TextEncoding::Windows1252
                              ? QStringLiteral("Not UTF-8 or UTF-16: read as Windows-1252.")
                              : QStringLiteral("Found in the file."));
    captionsBox->setChecked(found_.captions);
    filling_ = false;
    formatChanged();
}

// A failure while loading unloads the window at once and reports the failure over the active
// window.
bool ImportRowsDialog::ShowModal(GridModel& model, const QString& path)
{
    try {
        load(model, path);
    } catch (const AppError& e) {
        Windows::unloadImportRowsDialog();
        MsgBox(QApplication::activeWindow(), e.description(), MsgButtons::Ok, MsgIcon::Exclamation);
        return false;
    }
    PlaceOverActiveWindow(this);
    exec();
    // imported_ is copied before the unload deletes the window.
    const bool imported = imported_;
    // Unloading deletes this window: nothing of it may be touched after.
    Windows::unloadImportRowsDialog();
    return imported;
}

ImportSettings ImportRowsDialog::settings() const
{
    ImportSettings s;
    s.format = found_;
    // The max(0, …) turns an index of -1, meaning no selection, into the first entry.
    s.format.delimiter = kDelimiters[std::max(0, delimiterBox->currentIndex())].second;
    s.format.encoding = kEncodings[std::max(0, encodingBox->currentIndex())];
    s.format.captions = captionsBox->isChecked();
    // The guessed trailing delimiter holds only while the guessed delimiter is still chosen.
    s.format.trailingDelimiter = found_.trailingDelimiter && s.format.delimiter == found_.delimiter;
    // One entry per file column: the table column's index in columns_, or -1 to skip it.
    for (int f = 0; f < mappingTable->rowCount(); ++f) {
        const auto* box = qobject_cast<QComboBox*>(mappingTable->cellWidget(f, 1));
        s.target.push_back(box ? box->currentData().toInt() : -1);
    }
    s.emptyIsNull = emptyNullBox->isChecked();
    s.skipRefused = skipRefusedBox->isChecked();
    return s;
}

// A new delimiter, encoding or captions row: the file's columns are read again.
void ImportRowsDialog::formatChanged()
{
    if (filling_ || !model_)
        return;
    readPreview();
}

void ImportRowsDialog::readPreview()
{
    // Each reading gets a new number; an answer whose number is no longer the latest is dropped.
    const quint64 reading = ++readings_;
    // The previous reading is stopped and joined first, so at most one reader thread runs.
    reader_.request_stop();
    if (reader_.joinable())
        reader_.join();
    const FileFormat format = settings().format;
    const auto show = [this](PreviewRecords read) {
        reading_ = false;
        preview_ = std::move(read);
        fillMapping(preview_.records.empty() ? QStringList() : preview_.records.front().second);
        showPreview();
    };
    // A file up to the limit is read on the window's thread and shown at once.
    if (QFileInfo(path_).size() <= kPreviewAtOnceBytes) {
        PreviewRecords read;
        try {
            read.records = FirstRecords(path_, format);
        } catch (const AppError& e) {
            read.failure = e.description();
        }
        show(std::move(read));
        return;
    }
    // While reading_ is set, showPreview shows a waiting note and disables Import.
    reading_ = true;
    preview_ = {};
    showPreview();
    // The thread gets its own copies of the path and format, so a later change to the controls
    // does not reach it.
    reader_ = std::jthread([this, show, reading, path = path_, format](std::stop_token stop) {
        PreviewRecords read;
        try {
            read.records = FirstRecords(path, format, stop);
        } catch (const AppError& e) {
            read.failure = e.description();
        }
        // A stopped reading posts nothing.
        if (stop.stop_requested())
            return;
        // The answer is queued to run on the dialog's thread, where the widgets may be touched.
        QMetaObject::invokeMethod(
            this,
            [this, show, reading, read = std::move(read)]() mutable {
                if (reading == readings_)
                    show(std::move(read));
            },
            Qt::QueuedConnection);
    });
}

// The first record sets the number of file columns; with captions its fields name them, otherwise
// a name is made from the position and up to 20 characters of the field. Example: without
// captions, field 3 "Smith" becomes "Column 3 (Smith)".
void ImportRowsDialog::fillMapping(const QStringList& firstRow)
{
    const bool captions = captionsBox->isChecked();
    const std::vector<int> matched = MatchColumns(firstRow, captions, columns_);
    mappingTable->setRowCount(int(firstRow.size()));
    for (int f = 0; f < firstRow.size(); ++f) {
        const QString name = captions ? firstRow[f] : QStringLiteral("Column %1 (%2)").arg(f + 1).arg(firstRow[f].left(20));
        auto* item = new QTableWidgetItem(name);
        item->setFlags(Qt::ItemIsEnabled);
        mappingTable->setItem(f, 0, item);
        auto* box = new QComboBox(mappingTable);
        // The box sits in a table's cell, with no label of its own.
        box->setAccessibleName(name);
        box->setAccessibleDescription(QStringLiteral("The table column the file column %1 goes to").arg(name));
        box->addItem(kSkip, -1);
        // Only editable columns are offered; each entry's data is the column's index in columns_,
        // not its place in the box.
        for (int c = 0; c < int(columns_.size()); ++c)
            if (IsEditable(columns_[size_t(c)]))
                box->addItem(columns_[size_t(c)].name, c);
        // findData gives -1 for a match that is not offered, such as a column that cannot be
        // edited; max(0, …) then selects skip.
        box->setCurrentIndex(std::max(0, box->findData(matched[size_t(f)])));
        connect(box, &QComboBox::currentIndexChanged, this, &ImportRowsDialog::showPreview);
        mappingTable->setCellWidget(f, 1, box);
    }
}

void ImportRowsDialog::showPreview()
{
    if (filling_ || !model_)
        return;
    previewTable->clear();
    previewTable->setRowCount(0);
    // One preview column per table column, plus one for the refusal reason.
    previewTable->setColumnCount(int(columns_.size()) + 1);
    QStringList headers;
    for (int c = 0; c < int(columns_.size()); ++c)
        headers << model_->headerData(c, Qt::Horizontal).toString();
    previewTable->setHorizontalHeaderLabels(headers << QStringLiteral("Refused because"));
    if (reading_) {
        summaryLabel->setText(QStringLiteral("Reading the first rows of the file\u2026"));
        importButton->setEnabled(false);
        return;
    }
    int refused = 0;
    QString everyRowRefused;
    try {
        // A failed reading is thrown so it takes the same red-message path as a conversion error.
        if (!preview_.failure.isEmpty())
            throw AppError(preview_.failure);
        const ImportSettings s = settings();
        const ImportConverter converter(columns_, s);
        std::vector<std::pair<int, ImportRow>> rows;
        // A captions record is not a row; at most 20 rows are converted.
        for (size_t r = s.format.captions ? 1 : 0; r < preview_.records.size() && int(rows.size()) < kPreviewRows; ++r)
            rows.emplace_back(preview_.records[r].first, converter.convert(preview_.records[r].second));
        // A required column with no file column refuses every row; its reason is given to each row
        // not already refused for another reason.
        everyRowRefused = unmappedRequiredColumn(s);
        markMissingKeys(rows);
        for (auto& [line, row] : rows) {
            if (!everyRowRefused.isEmpty() && row.refusal.isEmpty())
                row.refusal = everyRowRefused;
            refused += row.refusal.isEmpty() ? 0 : 1;
            addPreviewRow(line, row);
        }
    } catch (const AppError& e) {
        summaryLabel->setText(QStringLiteral("<font color=\"#b00000\">%1</font>").arg(e.description().toHtmlEscaped()));
        importButton->setEnabled(false);
        return;
    }
    // Import is enabled only when some row was previewed and no reason refuses them all; single
    // refused rows do not block it.
    importButton->setEnabled(previewTable->rowCount() > 0 && everyRowRefused.isEmpty());
    previewTable->resizeColumnsToContents();
    summaryLabel->setText(previewTable->rowCount() == 0 ? QStringLiteral("The file holds no rows to import.")
                                                        : previewSummary(previewTable->rowCount(), refused, everyRowRefused));
}

// A column needs a file column when it takes no NULL, has no default and can be edited; the first
// such column found names the reason.
QString ImportRowsDialog::unmappedRequiredColumn(const ImportSettings& s) const
{
    for (int c = 0; c < int(columns_.size()); ++c) {
        const ColumnInfo& column = columns_[size_t(c)];
        if (column.nullable || !column.defaultText.isEmpty() || !IsEditable(column)
            || std::find(s.target.begin(), s.target.end(), c) != s.target.end())
            continue;
        return QStringLiteral("%1 takes no NULL and has no default; choose a file column for it").arg(column.name);
    }
    return QString();
}

// Only rows not yet refused are checked; previewed maps the check's row index back. Example: rows
// 0 and 2 pass and row 1 is refused, so writes holds rows 0 and 2, and a missing row 1 marks
// rows[2].
void ImportRowsDialog::markMissingKeys(std::vector<std::pair<int, ImportRow>>& rows) const
{
    std::vector<RowWrite> writes;
    std::vector<size_t> previewed;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].second.refusal.isEmpty()) {
            writes.push_back(rows[i].second.write);
            previewed.push_back(i);
        }
    for (const RefusedBeforeSending& missing : model_->checkRows(writes))
        rows[previewed[missing.row]].second.refusal = missing.reason;
}

void ImportRowsDialog::addPreviewRow(int line, const ImportRow& row)
{
    const int r = previewTable->rowCount();
    previewTable->insertRow(r);
    // The row header shows the record's line in the file.
    previewTable->setVerticalHeaderItem(r, new QTableWidgetItem(QString::number(line)));
    for (int c = 0; c < int(columns_.size()); ++c) {
        const CellValue& value = row.write.values[size_t(c)];
        // A column not given shows "(default)" and a NULL shows "NULL", both grey and italic, so
        // they differ from the same words typed as values.
        QTableWidgetItem* item = !row.write.given[size_t(c)] ? greyItem(QStringLiteral("(default)"))
            : value.isNull()                                 ? greyItem(QStringLiteral("NULL"))
                                                             : new QTableWidgetItem(value.text());
        previewTable->setItem(r, c, item);
    }
    previewTable->setItem(r, int(columns_.size()), new QTableWidgetItem(row.refusal));
    // A refused row is tinted 20 percent toward red over the base colour in every cell, the reason
    // included.
    if (!row.refusal.isEmpty())
        for (int c = 0; c <= int(columns_.size()); ++c)
            previewTable->item(r, c)->setBackground(
                mixed(QApplication::palette().color(QPalette::Base), QColor(255, 0, 0), 0.2));
}

void ImportRowsDialog::import()
{
    std::optional<ImportRowStream> stream;
    try {
        // If the stream cannot be opened, the message is shown and the dialog stays open.
        stream.emplace(path_, columns_, settings());
    } catch (const AppError& e) {
        MsgBox(this, e.description(), MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    // Progress counts kilobytes, with at least 1 so an empty file still has a range; for example,
    // 3000 bytes gives 2.
    const qint64 kilobytes = std::max<qint64>(1, stream->reader().size() / 1024);
    BulkProgressDialog shown(QStringLiteral("Import Rows"), QStringLiteral("Importing rows..."), int(kilobytes), this);
    const BulkProgress progress = shown.progress([&](QProgressDialog& dialog, qint64 rows, qint64) {
        dialog.setLabelText(QStringLiteral("Importing rows... %1 so far").arg(QLocale().toString(rows)));
        // Clamped so the bar never passes its maximum.
        dialog.setValue(int(std::min(kilobytes, stream->reader().bytesRead() / 1024)));
    });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // Within the Changes list's budget its rows are kept there.
        const qint64 written = model_->writeNewRows(*stream, progress, ChangesWindow::logOf(*model_).budget());
        // The cursor is restored and the progress closed before the message box appears.
        QApplication::restoreOverrideCursor();
        shown.dialog().reset();
        QString said = Counted(written, QStringLiteral("row was imported."), QStringLiteral("rows were imported."));
        // '\r' separates the lines of the message.
        if (stream->refusedCount() > 0)
            said += QLatin1Char('\r')
                + Counted(stream->refusedCount(), QStringLiteral("refused row was saved, with its reason, to %1."),
                          QStringLiteral("refused rows were saved, each with its reason, to %1."))
                      .arg(stream->refusedPath());
        imported_ = true;
        MsgBox(this, said, MsgButtons::Ok, MsgIcon::Information);
        accept();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        shown.dialog().reset();
        MsgBox(this, reportOf(std::current_exception(), *stream), MsgButtons::Ok, MsgIcon::Exclamation);
    }
}

QString ImportRowsDialog::reportOf(const std::exception_ptr& failure, const ImportRowStream& stream) const
{
    const QChar cr = QLatin1Char('\r');
    try {
        // The catches are tried in order, so the two bulk-write kinds get their own wording before
        // the general AppError.
        std::rethrow_exception(failure);
    } catch (const BulkWriteCancelled&) {
        return QStringLiteral("The import was cancelled. Nothing was written.");
    } catch (const BulkWriteError& e) {
        // The failing row is mapped back to its line in the file; a line of 0 or less shows as
        // "?".
        const qint64 line = stream.lineOfSentRow(e.row());
        const QString column = e.column() >= 0
            ? QStringLiteral(", column ") + model_->headerData(e.column(), Qt::Horizontal).toString()
            : QString();
        return (e.byServer() ? QStringLiteral("Nothing was imported: the server refused line %1 of the file%2:")
                             : QStringLiteral("Nothing was imported: Tabloom refused line %1 of the file%2 before "
                                              "sending it:"))
                   .arg(line > 0 ? QLocale().toString(line) : QStringLiteral("?"), column)
            + cr + cr + e.reason();
    } catch (const AppError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    }
}
