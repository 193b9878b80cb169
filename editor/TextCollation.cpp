#include "TextCollation.h"

#include <QString>
#include <unicode/ucol.h>
#include <unicode/ustring.h>
#include <algorithm>
#include <array>

namespace {

bool isAscii(QByteArrayView utf8)
{
    unsigned char any = 0;
    for (const char c : utf8)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

int compareAsciiIgnoringCase(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char x = lowerAscii(a[i]);
        const char y = lowerAscii(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// A number up to 0x10FFFF in the bytes UTF-8 would give it: bytewise order
// is numeric order, and ASCII stays one byte.
void appendOrderedBytes(char32_t value, std::string& out)
{
    if (value < 0x80) {
        out.push_back(char(value));
    } else if (value < 0x800) {
        out.push_back(char(0xC0 | (value >> 6)));
        out.push_back(char(0x80 | (value & 0x3F)));
    } else if (value < 0x10000) {
        out.push_back(char(0xE0 | (value >> 12)));
        out.push_back(char(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(char(0x80 | (value & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (value >> 18)));
        out.push_back(char(0x80 | ((value >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(char(0x80 | (value & 0x3F)));
    }
}

// QString::compare without regard to case compares, code unit by code unit,
// each unit case-folded, a low surrogate as the folded character of its
// pair. The key is that sequence of numbers.
void appendFoldedKey(QByteArrayView utf8, std::string& out)
{
    const QString text = QString::fromUtf8(utf8);
    char16_t last = 0;
    for (const QChar unit : text) {
        const char16_t u = unit.unicode();
        const char32_t character =
            QChar::isLowSurrogate(u) && QChar::isHighSurrogate(last) ? QChar::surrogateToUcs4(last, u) : char32_t(u);
        appendOrderedBytes(QChar::toCaseFolded(character), out);
        last = u;
    }
}

} // namespace

TextCollation::TextCollation(const QLocale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    // The C locale says nothing of any language (a bare session, a server):
    // ICU's root order, which no language tailors, puts an accented letter
    // beside its plain one rather than after z.
    const QByteArray name = locale.language() == QLocale::C
        ? QByteArray("root")
        : locale.bcp47Name().replace(QLatin1Char('-'), QLatin1Char('_')).toLatin1();
    collator_ = ucol_open(name.constData(), &status);
    if (U_FAILURE(status)) {
        ucol_close(collator_);
        collator_ = nullptr; // compares as in the C locale rather than not at all
        return;
    }
    ucol_setAttribute(collator_, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(collator_, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    ucol_setAttribute(collator_, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(collator_, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
}

TextCollation::~TextCollation()
{
    ucol_close(collator_);
}

TextCollation::TextCollation(const TextCollation& other)
{
    UErrorCode status = U_ZERO_ERROR;
    collator_ = other.collator_ ? ucol_clone(other.collator_, &status) : nullptr;
}

TextCollation& TextCollation::operator=(const TextCollation& other)
{
    if (this != &other) {
        TextCollation copy(other);
        std::swap(collator_, copy.collator_);
    }
    return *this;
}

int TextCollation::compare(QByteArrayView a, QByteArrayView b) const
{
    if (collator_) {
        UErrorCode status = U_ZERO_ERROR;
        return int(ucol_strcollUTF8(collator_, a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), &status));
    }
    if (isAscii(a) && isAscii(b))
        return compareAsciiIgnoringCase(a, b);
    return QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive);
}

void TextCollation::appendKey(QByteArrayView utf8, std::string& out) const
{
    if (!collator_) {
        if (!isAscii(utf8))
            return appendFoldedKey(utf8, out);
        const size_t at = out.size();
        out.resize(at + size_t(utf8.size()));
        std::transform(utf8.begin(), utf8.end(), out.begin() + qsizetype(at), lowerAscii);
        return;
    }
    // ICU makes keys from UTF-16; short texts go through a buffer on the stack.
    std::array<UChar, 256> buffer;
    std::u16string longer;
    UChar* text = buffer.data();
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(text, int32_t(buffer.size()), &length, utf8.data(), int32_t(utf8.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        longer.resize(size_t(length));
        text = longer.data();
        status = U_ZERO_ERROR;
        u_strFromUTF8(text, length, &length, utf8.data(), int32_t(utf8.size()), &status);
    }
    const size_t at = out.size();
    size_t room = 32 + size_t(length) * 2;
    for (;;) {
        out.resize(at + room);
        const int32_t size =
            ucol_getSortKey(collator_, text, length, reinterpret_cast<uint8_t*>(out.data() + at), int32_t(room));
        if (size_t(size) <= room) {
            out.resize(at + size_t(std::max(size, 1) - 1)); // without its closing zero byte
            return;
        }
        room = size_t(size);
    }
}
