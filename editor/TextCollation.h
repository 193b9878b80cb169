#pragma once
// How two texts of the user's locale compare without regard to case, read
// straight from their UTF-8 bytes: by ICU's collator for the locale (at the
// strength that tells accents apart but not case), in the C locale by ICU's
// root collator, which favours no language; should ICU have no collator, by
// their case-folded UTF-16 code units, as QString::compare does. Besides the
// comparison it makes sort keys: byte strings that order as the texts do,
// so that a million rows sort by memcmp instead of by a million collations.

#include <QByteArrayView>
#include <QLocale>
#include <string>

struct UCollator;

class TextCollation {
public:
    explicit TextCollation(const QLocale& locale = QLocale());
    ~TextCollation();
    // The collator keeps state while it compares: each thread works with a copy.
    TextCollation(const TextCollation& other);
    TextCollation& operator=(const TextCollation& other);

    // <0, 0, >0 as a sorts before, with or after b.
    int compare(QByteArrayView a, QByteArrayView b) const;
    // Appends the key of a text: keys compare bytewise (a key that is the
    // start of another first) exactly as compare() compares their texts.
    void appendKey(QByteArrayView utf8, std::string& out) const;

private:
    UCollator* collator_ = nullptr; // none when ICU could not open one
};
