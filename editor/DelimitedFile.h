#pragma once
// Rows of a delimited text file (CSV, tab- or semicolon-separated) as
// spreadsheets and this program's own exports write them. What the file is
// (its encoding, its delimiter, whether its first row holds captions) is
// guessed from its first bytes; its records are then read as a stream, so a
// file of any size needs little memory.

#include "Failure.h"

#include <QByteArray>
#include <QFile>
#include <QDateTime>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <memory>
#include <stop_token>

enum class TextEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE, Windows1252 };
QString EncodingName(TextEncoding encoding);

struct FileFormat {
    TextEncoding encoding = TextEncoding::Utf8;
    QChar delimiter = u',';
    bool captions = true;
    // Every line ends in a tab, as the program's text export writes: that
    // last empty field is no cell, and a quote there is text like any other.
    bool trailingDelimiter = false;
};

// A file that cannot be read as rows: said in words for the user.
class ImportFileError : public AppError {
public:
    using AppError::AppError;
};

// The format of a file whose first bytes are head; tableCaptions help tell
// a row of captions from a row of values. Throws ImportFileError for an
// empty file or one that is not text.
FileFormat GuessFormat(const QByteArray& head, const QStringList& tableCaptions = {}, bool cut = false);
// The same for a file; also throws when it cannot be opened.
FileFormat GuessFileFormat(const QString& path, const QStringList& tableCaptions = {});

// A decoder that tells whether its input ended inside a character.
class TextDecoder : public QStringDecoder {
public:
    using QStringDecoder::QStringDecoder;
    bool endsInsideCharacter() const { return state.remainingChars != 0; }
};

class DelimitedReader {
public:
    // Reads the file at path; throws ImportFileError when it cannot be opened.
    DelimitedReader(const QString& path, const FileFormat& format);
    // Reads bytes already in memory (the guess, the fuzz target); a quote
    // still open at their end ends the rows instead of failing when partial.
    DelimitedReader(const QByteArray& bytes, const FileFormat& format, bool partial = false);

    // The next record's fields; false after the last. Blank lines are
    // skipped. Throws ImportFileError for a quote never closed (naming the
    // line it opened on), a record longer than 128 Mi characters (naming its
    // line), a record with more cells than the first, a NUL
    // character, text that is not in the file's encoding, or a file that
    // vanished or changed while it was read.
    bool next(QStringList& fields);
    // The line (from 1) on which the record last read began.
    qint64 line() const { return recordLine_; }
    // How far through the file the reading is, in bytes.
    qint64 bytesRead() const { return bytesRead_; }
    qint64 size() const { return size_; }
    // Starts again from the first record (the file opened again).
    void rewind();
    // A reading on another thread: once stop is requested, next() throws
    // ImportFileError at the next chunk it would read.
    void setStop(std::stop_token stop) { stop_ = std::move(stop); }

private:
    void open();
    bool refill();
    void checkUnchanged();
    enum class Scan { Done, NeedMore, End };
    Scan scanRecord(QStringList& fields);
    void hold(qsizetype characters);
    [[noreturn]] void fail(const QString& what) const;

    QString path_;
    QByteArray bytes_; // in memory instead of a file
    bool partial_ = false;
    FileFormat format_;
    std::unique_ptr<QFile> file_;
    TextDecoder decoder_;
    qint64 size_ = 0;
    QDateTime modified_;
    qint64 bytesRead_ = 0;
    bool atEnd_ = false;
    QString text_;
    qsizetype position_ = 0;
    qint64 line_ = 1;
    qint64 recordLine_ = 0;
    qsizetype width_ = -1; // cells of the first record
    // The record being scanned, carried over when it runs past the text read.
    bool inRecord_ = false;
    QStringList fields_;
    QString field_;
    bool fieldBegun_ = false;
    bool inQuotes_ = false;
    qsizetype quotedFrom_ = 0; // where field_'s quoted text began
    qint64 breaks_ = 0;        // line breaks inside its quoted fields
    qsizetype held_ = 0;       // its characters
    qsizetype limit_ = 0;
    std::stop_token stop_;
    bool bomSkipped_ = false;
};
