#pragma once
// Rows kept on disk rather than in memory: a private file in the user's
// cache folder, readable by the user alone and unlinked as soon as it is
// made, so nothing of it is left when the program ends, killed or not.
// Rows go in as blocks, appended; a block is read back whole by the place
// append gave it. One thread may append while others read blocks already
// written.

#include "RowStore.h"

#include <QString>

class RowFile {
public:
    // Throws AppError when no such file can be made.
    explicit RowFile(int columns);
    ~RowFile();
    RowFile(const RowFile&) = delete;
    RowFile& operator=(const RowFile&) = delete;

    // The folder the file goes in: the user's cache folder, else the temp folder.
    static QString folder();

    // Appends rows first .. first + count - 1 of `rows` as one block and
    // returns its place. Throws AppError when the disk refuses them (full).
    qint64 append(const RowStore& rows, qsizetype first, qsizetype count);
    RowStore read(qint64 place) const;
    // Bytes written so far.
    qint64 size() const { return end_; }

private:
    void writeAll(const QByteArray& bytes);

    int columns_;
    int fd_ = -1;
    qint64 end_ = 0; // the appending thread's alone
};
