// Any name between brackets stays one name: it reads back unchanged and no
// lone ']' can end it early.

#include "FuzzInput.h"
#include "SqlDialect.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString name = fuzzTexts(data, size, 1)[0];
    const QString quoted = QuoteName(name);
    if (!quoted.startsWith(QLatin1Char('[')) || !quoted.endsWith(QLatin1Char(']')))
        std::abort();
    QString inner = quoted.mid(1, quoted.size() - 2);
    // Reading it as SQL Server does: "]]" is one ']', a lone ']' ends the name.
    QString read;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner[i] == QLatin1Char(']')) {
            if (i + 1 >= inner.size() || inner[i + 1] != QLatin1Char(']'))
                std::abort();
            ++i;
        }
        read += inner[i];
    }
    if (read != name)
        std::abort();
    return 0;
}
