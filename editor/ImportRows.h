#pragma once
// A delimited file's rows brought into the open table: which file column
// goes to which table column, what each value becomes, the rows refused
// before anything is sent, and the rows handed to the row writer as a
// stream, so a file of any size needs little memory.

#include "DelimitedFile.h"
#include "RowWriter.h"
#include "Statement.h"

#include <QFile>
#include <memory>
#include <vector>

struct ImportSettings {
    FileFormat format;
    std::vector<int> target; // per file column: a table column, or -1 (skipped)
    bool emptyIsNull = true;
    bool skipRefused = false;
};

// The table column of each file column: the one of the same caption,
// letter case aside (by position when the file has no captions); -1 where
// there is none or the server fills it.
std::vector<int> MatchColumns(const QStringList& firstRow, bool captions, const std::vector<ColumnInfo>& columns);

// Why the server would refuse the value in the column (a number column
// given letters, text longer than the column); empty when it would not.
QString RefusalOf(const ColumnInfo& column, const CellValue& value);

// A file's row as it will be sent, and why it will be refused (empty: it will not).
struct ImportRow {
    RowWrite write;
    QString refusal;
};

class ImportConverter {
public:
    // Throws AppError for two file columns set to one table column, or
    // one set to a column the server fills.
    ImportConverter(std::vector<ColumnInfo> columns, ImportSettings settings);
    ImportRow convert(const QStringList& fields) const;
    const ImportSettings& settings() const { return settings_; }

private:
    std::vector<ColumnInfo> columns_;
    ImportSettings settings_;
};

// A row refused before anything was sent, when refused rows are not skipped.
class ImportRefused : public AppError {
public:
    using AppError::AppError;
};

class ImportRowStream : public RowStream {
public:
    ImportRowStream(const QString& path, std::vector<ColumnInfo> columns, ImportSettings settings);
    ~ImportRowStream() override;

    void rewind() override;
    bool next(std::vector<RowWrite>& slice) override;
    void finish() override;
    void committed() override { committed_ = true; }
    bool setsAsideRefused() const override { return converter_.settings().skipRefused; }
    void setAside(size_t row, const QString& reason) override;

    qint64 refusedCount() const { return refused_; }
    // Where the refused rows went: "<file>.refused.csv" beside the file, or
    // "<file>.refused-2.csv" (-3, ...) when that name is taken; empty
    // until a row is refused.
    QString refusedPath() const { return refusedPath_; }
    const DelimitedReader& reader() const { return reader_; }
    // The file's line of a row counted among those sent; known for the
    // last slice handed out.
    qint64 lineOfSentRow(qint64 row) const;

private:
    void refuse(const QStringList& fields, const QString& reason);
    void createRefusedFile();
    void dropRefusedFile();

    QString path_;
    ImportConverter converter_;
    DelimitedReader reader_;
    QStringList captions_;
    QString refusedPath_;
    std::unique_ptr<QFile> refusedFile_;
    qint64 refused_ = 0;
    qint64 sent_ = 0;
    std::vector<qint64> sliceLines_;
    std::vector<QStringList> sliceFields_; // kept only to set refused rows aside
    bool committed_ = false;
};
