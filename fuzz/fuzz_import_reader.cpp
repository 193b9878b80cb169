// Any bytes read as an imported file either fail with a message or give
// records that, written back as CSV in UTF-8, read back the same.

#include "DelimitedFile.h"
#include "GridClipboard.h"

#include <cstdlib>

namespace {

QList<QStringList> readAll(const QByteArray& bytes, const FileFormat& format)
{
    DelimitedReader reader(bytes, format);
    QList<QStringList> records;
    QStringList fields;
    while (reader.next(fields))
        records << fields;
    return records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    FileFormat format;
    QList<QStringList> records;
    try {
        format = GuessFormat(bytes);
        records = readAll(bytes, format);
    } catch (const ImportFileError&) {
        return 0;
    }
    for (const QStringList& record : records)
        if (record.size() > records.front().size())
            std::abort();
    // A first cell opening with U+FEFF would be taken for a byte-order mark;
    // a record of one empty cell (the text export's "\t" line) is a blank
    // line in CSV, which the reader skips.
    if (records.isEmpty() || records.front().front().startsWith(QChar(0xFEFF))
        || records.contains(QStringList{QString()}))
        return 0;
    // Text UTF-8 cannot carry (a lone UTF-16 surrogate) is not compared.
    for (const QStringList& record : records)
        for (const QString& cell : record)
            if (QString::fromUtf8(cell.toUtf8()) != cell)
                return 0;
    FileFormat csv;
    csv.captions = format.captions;
    const QByteArray written = (CommaSeparatedText(records) + QStringLiteral("\r\n")).toUtf8();
    try {
        if (readAll(written, csv) != records)
            std::abort();
    } catch (const ImportFileError&) {
        std::abort();
    }
    return 0;
}
