#include "WorkbookText.h"
#include "WorkbookWriter.h"

#include <QString>

namespace {

const QString kEscapedUnderscore = QStringLiteral("_x005F_");

// The characters libxlsxwriter writes as _xHHHH_ itself.
bool escapedByLibrary(QChar c)
{
    return c.unicode() < 0x20 && c != u'\t' && c != u'\n';
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// Whether a reader would take the underscore at `at` as the start of an
// escape: "_x", four hex digits, then an underscore of the text or one that
// starts the library's own escape of a control character.
bool startsEscape(QStringView text, qsizetype at)
{
    if (at + 6 >= text.size() || text[at] != u'_' || text[at + 1] != u'x')
        return false;
    for (qsizetype i = at + 2; i < at + 6; ++i)
        if (!isHexDigit(text[i]))
            return false;
    return text[at + 6] == u'_' || escapedByLibrary(text[at + 6]);
}

} // namespace

WorkbookText WorkbookTextFor(QStringView text)
{
    QString out;
    qsizetype units = 0;      // as a spreadsheet counts the cell's length
    qsizetype characters = 0; // as libxlsxwriter counts what it is given
    WorkbookText result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const bool escape = !pair && startsEscape(text, i);
        const qsizetype width = pair ? 2 : 1;
        const qsizetype cost = escape ? kEscapedUnderscore.size() : 1;
        if (units + width > kWorkbookMaxCellText || characters + cost > kWorkbookMaxCellText) {
            result.cut = true;
            break;
        }
        const char16_t c = text[i].unicode();
        if (pair)
            out.append(text.mid(i++, 2));
        else if (escape)
            out += kEscapedUnderscore;
        else if (c == 0 || c == 0xFFFE || c == 0xFFFF || QChar::isSurrogate(c))
            out += QChar(QChar::ReplacementCharacter);
        else
            out += text[i];
        units += width;
        characters += cost;
    }
    result.utf8 = out.toUtf8();
    return result;
}
