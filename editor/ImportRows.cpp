/*
 * Turns the rows of a delimited file into row writes for the open table and hands them out in
 * slices. ImportConverter checks once how file columns map to table columns, then converts each
 * row's fields and keeps the first refusal. ImportRowStream reads through DelimitedReader and
 * converts each row. A refused row either throws or goes, with its reason, to a new CSV beside the
 * file. Only rewind reads the caption row, finish flushes the refused file to disk, and the
 * destructor removes that file unless committed() was called.
 */
#include "ImportRows.h"

#include "Counted.h"
#include "ColumnRules.h"
#include "GridClipboard.h"
#include "ValueForms.h"

#include <QFile>
#include <QLocale>
#include <cerrno>
#include <fcntl.h>
#include <sqlext.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Rows handed to the writer at once: enough for its parameter arrays,
// few enough that memory does not grow with the file.
constexpr size_t kSliceRows = 4096;

// True for the character types with a declared size from 1 to 8000; only these columns get the
// length check in takeField.
bool isBoundedText(const ColumnInfo& column)
{
    const SQLSMALLINT t = column.sqlType;
    return (t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_WCHAR || t == SQL_WVARCHAR) && column.columnSize > 0
        && column.columnSize <= 8000;
}

} // namespace

// Every table column is tried for each file column, so when two editable columns match, the later
// one wins. Example: captions " Name ", "x" against columns id (not editable) and name give {1,
// -1}.
std::vector<int> MatchColumns(const QStringList& firstRow, bool captions, const std::vector<ColumnInfo>& columns)
{
    std::vector<int> target(size_t(firstRow.size()), -1);
    for (int f = 0; f < firstRow.size(); ++f) {
        for (int c = 0; c < int(columns.size()); ++c) {
            const bool same = captions ? firstRow[f].trimmed().compare(columns[size_t(c)].name, Qt::CaseInsensitive) == 0
                                       : f == c;
            if (same && IsEditable(columns[size_t(c)]))
                target[size_t(f)] = c;
        }
    }
    return target;
}

namespace {

// The value a file's field gives the column, and why it would be refused.
TakenValue takeField(const ColumnInfo& column, const CellValue& field)
{
    // TakeValue supplies both the converted value and any refusal; the lines below only clear or
    // add a refusal.
    TakenValue taken = TakeValue(column, field);
    // Every row imported is a new one: an empty field there is the default.
    if (taken.value.isNull() && TakesItsDefaultWhenEmpty(column))
        taken.refusal.clear();
    // Checked only when nothing was refused before, and counted in QString units. Example: 12
    // characters for a column of size 10 gives a refusal naming the column, the limit of 10 and
    // the length 12.
    if (taken.refusal.isEmpty() && isBoundedText(column) && taken.value.text().size() > qsizetype(column.columnSize))
        taken.refusal = QStringLiteral("%1 holds at most %2, not %3")
                            .arg(column.name,
                                 Counted(qint64(column.columnSize), QStringLiteral("character"), QStringLiteral("characters")))
                            .arg(taken.value.text().size());
    return taken;
}

} // namespace

// Uses the same rules as an import, so an empty value in a column that takes its default is not
// refused.
QString RefusalOf(const ColumnInfo& column, const CellValue& value)
{
    return takeField(column, value).refusal;
}

ImportConverter::ImportConverter(std::vector<ColumnInfo> columns, ImportSettings settings)
    : columns_(std::move(columns)), settings_(std::move(settings))
{
    // Marks the table columns already chosen, so that a second file column aimed at the same one
    // is caught.
    std::vector<bool> taken(columns_.size(), false);
    for (int c : settings_.target) {
        if (c < 0)
            continue;
        // A target past the last column has no name, so the message shows its one-based number and
        // an empty reason.
        if (c >= int(columns_.size()) || !IsEditable(columns_[size_t(c)]))
            throw AppError(QStringLiteral("The column %1 cannot be given values: %2")
                               .arg(c < int(columns_.size()) ? columns_[size_t(c)].name : QString::number(c + 1),
                                    c < int(columns_.size()) ? NotEditableReason(columns_[size_t(c)]) : QString()));
        if (taken[size_t(c)])
            throw AppError(QStringLiteral("Two file columns are set to the column %1; set one of them to another "
                                          "column or to skip.")
                               .arg(columns_[size_t(c)].name));
        taken[size_t(c)] = true;
    }
    // Every target being -1, or an empty target list, leaves nothing to import.
    if (std::none_of(taken.begin(), taken.end(), [](bool t) { return t; }))
        throw AppError(QStringLiteral("No file column is set to a column of the table, so there is nothing to import."));
}

ImportRow ImportConverter::convert(const QStringList& fields) const
{
    ImportRow row;
    // Columns that no file column targets stay NULL and not given.
    row.write.values.assign(columns_.size(), CellValue());
    row.write.given.assign(columns_.size(), false);
    for (size_t f = 0; f < settings_.target.size(); ++f) {
        const int c = settings_.target[f];
        if (c < 0)
            continue;
        // A row shorter than the mapping reads its missing fields as empty text, which becomes
        // NULL when emptyIsNull is set.
        const QString text = qsizetype(f) < fields.size() ? fields[qsizetype(f)] : QString();
        TakenValue taken = takeField(columns_[size_t(c)],
                                     text.isEmpty() && settings_.emptyIsNull ? CellValue::Null() : CellValue(text));
        // Only the first refusal in file-column order is kept, though every targeted field is
        // still converted.
        if (row.refusal.isEmpty())
            row.refusal = taken.refusal;
        // Matches takeField's cleared refusal: a NULL that falls to the default is marked not
        // given.
        row.write.given[size_t(c)] = !(taken.value.isNull() && TakesItsDefaultWhenEmpty(columns_[size_t(c)]));
        row.write.values[size_t(c)] = std::move(taken.value);
    }
    return row;
}

// reader_ can take its format from converter_.settings() only because converter_ is declared
// before reader_ and is therefore built first.
ImportRowStream::ImportRowStream(const QString& path, std::vector<ColumnInfo> columns, ImportSettings settings)
    : path_(path), converter_(std::move(columns), std::move(settings)), reader_(path, converter_.settings().format)
{
}

ImportRowStream::~ImportRowStream()
{
    // Refused rows of an import that did not go in would mislead.
    if (!committed_)
        dropRefusedFile();
}

void ImportRowStream::createRefusedFile()
{
    // Made new, never opened through a link nor over a file already there:
    // the name beside the file may be anyone's. Readable by no more people
    // than the file the rows came from.
    mode_t mode = S_IRUSR | S_IWUSR;
    // A failed stat leaves the mode at owner read and write. Otherwise the source's bits narrow
    // it, so a 0640 source gives 0600, and the process umask still applies.
    struct stat source {};
    if (::stat(QFile::encodeName(path_).constData(), &source) == 0)
        mode &= source.st_mode;
    const QString first = path_ + QStringLiteral(".refused.csv");
    for (int n = 1; n <= 1000; ++n) {
        const QString name = n == 1 ? first : path_ + QStringLiteral(".refused-%1.csv").arg(n);
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              mode);
        // errno is saved at once, before any other call can change it.
        const int error = errno;
        if (fd < 0 && error == EEXIST)
            continue;
        if (fd < 0)
            throw AppError(QStringLiteral("The refused rows cannot be saved to %1: %2. Nothing was imported.")
                               .arg(name, qt_error_string(error)));
        refusedPath_ = name;
        refusedFile_ = std::make_unique<QFile>();
        // The QFile takes over the descriptor and closes it when reset.
        refusedFile_->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
        return;
    }
    throw AppError(QStringLiteral("The refused rows cannot be saved beside the file: %1 and the next thousand names "
                                  "are taken. Nothing was imported.")
                       .arg(first));
}

void ImportRowStream::dropRefusedFile()
{
    if (refusedPath_.isEmpty())
        return;
    // Closing comes before removing the file.
    refusedFile_.reset();
    QFile::remove(refusedPath_);
    refusedPath_.clear();
}

void ImportRowStream::rewind()
{
    reader_.rewind();
    // The rows are read again from the first: so are the refused ones,
    // into the same file.
    if (!refusedFile_ || !refusedFile_->resize(0) || !refusedFile_->seek(0))
        dropRefusedFile();
    refused_ = 0;
    sent_ = 0;
    captions_.clear();
    // When the caption row cannot be read, no captions are kept and refused rows get numbered
    // headers.
    if (converter_.settings().format.captions && !reader_.next(captions_))
        captions_.clear();
}

void ImportRowStream::refuse(const QStringList& fields, const QString& reason)
{
    // Without skipRefused, the first refused row stops the whole import. The message gives the
    // reader's current line, and a '\r' separates its two parts.
    if (!converter_.settings().skipRefused)
        throw ImportRefused(QStringLiteral("Line %1 of the file would be refused by Tabloom: %2.").arg(reader_.line()).arg(reason)
                            + QLatin1Char('\r') + QStringLiteral("Nothing was imported. Correct the file, or tick ")
                            + QStringLiteral("\"Skip refused rows\" to import the others."));
    if (!refusedFile_)
        createRefusedFile();
    // The header goes in before the first refused row only. It holds the captions, or "Column 1"
    // and onwards for each field, plus a "Reason" column. Every line ends in CRLF and is written
    // as UTF-8.
    if (refused_ == 0) {
        QStringList header = captions_;
        if (header.isEmpty())
            for (int f = 0; f < fields.size(); ++f)
                header << QStringLiteral("Column %1").arg(f + 1);
        refusedFile_->write((CommaSeparatedText({header << QStringLiteral("Reason")}) + QStringLiteral("\r\n")).toUtf8());
    }
    refusedFile_->write((CommaSeparatedText({QStringList(fields) << reason}) + QStringLiteral("\r\n")).toUtf8());
    ++refused_;
}

bool ImportRowStream::next(std::vector<RowWrite>& slice)
{
    slice.clear();
    slice.reserve(kSliceRows);
    sliceLines_.clear();
    sliceFields_.clear();
    QStringList fields;
    // Refused rows do not count toward the 4096, so one slice may read more lines than it holds.
    while (slice.size() < kSliceRows && reader_.next(fields)) {
        ImportRow row = converter_.convert(fields);
        if (!row.refusal.isEmpty()) {
            refuse(fields, row.refusal);
            continue;
        }
        slice.push_back(std::move(row.write));
        sliceLines_.push_back(reader_.line());
        if (setsAsideRefused())
            sliceFields_.push_back(fields);
    }
    sent_ += qint64(slice.size());
    // An empty slice means the file is used up.
    return !slice.empty();
}

void ImportRowStream::setAside(size_t row, const QString& reason)
{
    // The row index belongs to the last slice. It is ignored when fields were not kept
    // (skipRefused off) or when it is out of range.
    if (row < sliceFields_.size())
        refuse(sliceFields_[row], reason);
}

qint64 ImportRowStream::lineOfSentRow(qint64 row) const
{
    // Example: with sent_ at 8192 and a slice of 4096, row 5000 is slice entry 904. Row 100 comes
    // out negative and gives -1.
    const qint64 inSlice = row - (sent_ - qint64(sliceLines_.size()));
    return inSlice >= 0 && inSlice < qint64(sliceLines_.size()) ? sliceLines_[size_t(inSlice)] : -1;
}

void ImportRowStream::finish()
{
    if (!refusedFile_)
        return;
    // Read again without a refusal this time: no file at all.
    if (refused_ == 0) {
        dropRefusedFile();
        return;
    }
    // A full disk shows here, while the rows can still be taken back.
    QString problem;
    // A write error can show in the device's state or only at flush. fsync then catches what the
    // disk itself refuses.
    if (refusedFile_->error() != QFileDevice::NoError || !refusedFile_->flush())
        problem = refusedFile_->errorString();
    else if (::fsync(refusedFile_->handle()) != 0)
        problem = qt_error_string(errno);
    if (!problem.isEmpty())
        throw AppError(QStringLiteral("The refused rows cannot be saved to %1: %2. Nothing was imported.")
                           .arg(refusedPath_, problem));
    refusedFile_->close();
    refusedFile_.reset();
}
