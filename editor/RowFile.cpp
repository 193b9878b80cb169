#include "RowFile.h"

#include "Failure.h"
#include "OdbcFolder.h"

#include <QDir>
#include <QStandardPaths>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A block: its length (8 bytes: 256 rows of long values pass 2 GB) and row
// count (4), then each cell as a 4-byte length (-1 for NULL) and its UTF-8 text.
constexpr qsizetype kHeaderBytes = 12;

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void putInt(QByteArray& bytes, qint32 value)
{
    const qint32 little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&little), sizeof little);
}

qint32 intAt(const char* at)
{
    return qFromLittleEndian<qint32>(at);
}

int openUnlinked(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
#ifdef O_TMPFILE
    // Never has a name: nothing to unlink, nothing left behind.
    const int fd = ::open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
#endif
    QByteArray name = path + "/tabloom-rows-XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink(name.constData());
    return named;
}

} // namespace

QString RowFile::folder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty()) {
        // The same rule as the private ODBC folder: a link, or a folder
        // another user made in its place, is never followed nor changed.
        const QString own = cache + QStringLiteral("/tabloom");
        if (QDir().mkpath(cache) && EnsurePrivateFolder(own))
            return own;
    }
    return QDir::tempPath();
}

RowFile::RowFile(int columns) : columns_(columns)
{
    // Qt gives no temp folder (an empty path) when the one named does not exist.
    for (const QString& place : {folder(), QDir::tempPath()})
        if (fd_ < 0 && !place.isEmpty())
            fd_ = openUnlinked(place);
    if (fd_ < 0)
        throw AppError(QStringLiteral("No file could be made to keep the table's rows in (%1).").arg(systemMessage(errno)));
}

RowFile::~RowFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void RowFile::writeAll(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::pwrite(fd_, bytes.constData() + done, size_t(bytes.size() - done), end_ + done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            const int error = wrote < 0 ? errno : ENOSPC;
            // What went in part-way is written over by nothing: the block is not counted.
            throw AppError(QStringLiteral("the disk refused the rows past these (%1)").arg(systemMessage(error)));
        }
        done += wrote;
    }
    end_ += bytes.size();
}

qint64 RowFile::append(const RowStore& rows, qsizetype first, qsizetype count)
{
    QByteArray bytes(kHeaderBytes, '\0');
    for (qsizetype r = first; r < first + count; ++r)
        for (int c = 0; c < columns_; ++c) {
            if (rows.isNull(r, c)) {
                putInt(bytes, -1);
                continue;
            }
            const QByteArrayView text = rows.utf8(r, c);
            putInt(bytes, qint32(text.size()));
            bytes.append(text.data(), text.size());
        }
    const qint64 length = qToLittleEndian(qint64(bytes.size()));
    const qint32 rowCount = qToLittleEndian(qint32(count));
    std::memcpy(bytes.data(), &length, 8);
    std::memcpy(bytes.data() + 8, &rowCount, 4);
    const qint64 place = end_;
    writeAll(bytes);
    return place;
}

RowStore RowFile::read(qint64 place) const
{
    const auto readAt = [this](char* into, qsizetype bytes, qint64 at) {
        qsizetype done = 0;
        while (done < bytes) {
            const ssize_t got = ::pread(fd_, into + done, size_t(bytes - done), at + done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                throw AppError(QStringLiteral("The rows kept on disk could not be read back (%1).")
                                   .arg(systemMessage(got < 0 ? errno : EIO)));
            done += got;
        }
    };
    char header[kHeaderBytes];
    readAt(header, kHeaderBytes, place);
    const qint64 length = qFromLittleEndian<qint64>(header);
    const qint32 count = intAt(header + 8);
    QByteArray bytes(length - kHeaderBytes, Qt::Uninitialized);
    readAt(bytes.data(), bytes.size(), place + kHeaderBytes);
    RowStore rows(columns_);
    std::vector<const char*> data(static_cast<size_t>(columns_));
    std::vector<int> lengths(static_cast<size_t>(columns_));
    const char* at = bytes.constData();
    for (qint32 r = 0; r < count; ++r) {
        for (size_t c = 0; c < size_t(columns_); ++c) {
            const qint32 cell = intAt(at);
            at += 4;
            data[c] = cell < 0 ? nullptr : at;
            lengths[c] = cell < 0 ? 0 : cell;
            at += std::max(cell, 0);
        }
        rows.appendUtf8Row(data, lengths);
    }
    return rows;
}
