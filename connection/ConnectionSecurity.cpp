#include "ConnectionSecurity.h"

#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

const QString kEncryptionKey = QStringLiteral("Encryption");
const QString kCheckKey = QStringLiteral("Certificate Check");
const QString kCaFileKey = QStringLiteral("CA File");
const QString kHostKey = QStringLiteral("Certificate Host");

const QStringList kCheckNames = {QStringLiteral("Off"), QStringLiteral("System"), QStringLiteral("File")};

void writeIfChanged(const QString& key, const QString& value, const QString& absentValue)
{
    if (SettingsStore::read(key, absentValue) != value)
        SettingsStore::write(key, value);
}

// One section of a freetds.conf: its name as FreeTDS compares it, and its
// lines as written.
struct ConfSection {
    QString name;
    QByteArrayList lines;
};

QString sectionName(const QByteArray& line)
{
    const QByteArray trimmed = line.trimmed();
    if (!trimmed.startsWith('['))
        return QString();
    const qsizetype close = trimmed.indexOf(']');
    QByteArray name = trimmed.mid(1, close < 0 ? -1 : close - 1);
    return QString::fromLocal8Bit(name).simplified().toLower();
}

// Lines before the first section are never read by FreeTDS, and go.
QList<ConfSection> parseConf(const QByteArray& content)
{
    QList<ConfSection> sections;
    for (const QByteArray& line : content.split('\n')) {
        const QString name = sectionName(line);
        if (!name.isEmpty())
            sections.append({name, {}});
        else if (!sections.isEmpty() && !line.trimmed().isEmpty())
            sections.last().lines.append(line);
    }
    return sections;
}

QByteArrayList ourEntries(const ConnectionSecurity& s)
{
    QByteArrayList lines;
    if (s.isDefault())
        return lines;
    lines.append("\t# added by Tabloom for this login");
    if (s.encryption == Encryption::Required)
        lines.append("\tencryption = require");
    if (s.check != CertificateCheck::Off) {
        const QString ca = s.check == CertificateCheck::SystemCertificates ? QStringLiteral("system") : s.caFile;
        lines.append("\tca file = " + QFile::encodeName(ca));
        lines.append("\tcheck certificate hostname = yes");
    }
    return lines;
}

} // namespace

ConnectionSecurity ReadConnectionSecurity()
{
    ConnectionSecurity s;
    if (SettingsStore::read(kEncryptionKey) == QLatin1String("Required"))
        s.encryption = Encryption::Required;
    const qsizetype check = kCheckNames.indexOf(SettingsStore::read(kCheckKey, kCheckNames.first()));
    s.check = static_cast<CertificateCheck>(std::max<qsizetype>(check, 0));
    s.caFile = SettingsStore::read(kCaFileKey);
    s.certificateHost = SettingsStore::read(kHostKey);
    return s;
}

void WriteConnectionSecurity(const ConnectionSecurity& s)
{
    const QString optional = QStringLiteral("Optional");
    writeIfChanged(kEncryptionKey, s.encryption == Encryption::Required ? QStringLiteral("Required") : optional, optional);
    writeIfChanged(kCheckKey, kCheckNames.at(int(s.check)), kCheckNames.first());
    writeIfChanged(kCaFileKey, s.caFile, QString());
    writeIfChanged(kHostKey, s.certificateHost, QString());
}

QStringList UserFreeTdsConfigFiles()
{
    QStringList files;
    if (const QString named = qEnvironmentVariable("FREETDSCONF"); !named.isEmpty())
        files.append(named);
    if (const QString root = qEnvironmentVariable("FREETDS"); !root.isEmpty())
        files.append(root + QStringLiteral("/etc/freetds.conf"));
    files.append(QDir::homePath() + QStringLiteral("/.freetds.conf"));
    files.append(QStringLiteral("/etc/freetds/freetds.conf"));
    return files;
}

QString CaFileNameProblem(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("No CA file is chosen.");
    if (path.contains(QLatin1Char('#')) || path.contains(QLatin1Char(';')))
        return QStringLiteral("FreeTDS cannot be given a CA file whose name holds '#' or ';'.");
    if (path != path.simplified())
        return QStringLiteral("FreeTDS cannot be given a CA file whose name has two blanks in a row, or blanks at its ends.");
    if (QFile::encodeName(path).size() > 240)
        return QStringLiteral("FreeTDS cannot be given a CA file whose name is longer than 240 bytes.");
    return QString();
}

QByteArray PrivateFreeTdsConfig(const QByteArrayList& userFiles, const ConnectionSecurity& security)
{
    ConfSection global{QStringLiteral("global"), {}};
    QList<ConfSection> servers;
    for (const QByteArray& file : userFiles) {
        for (const ConfSection& section : parseConf(file)) {
            if (section.name == global.name) {
                global.lines += section.lines;
                continue;
            }
            const bool known = std::any_of(servers.begin(), servers.end(),
                                           [&](const ConfSection& s) { return s.name == section.name; });
            if (!known)
                servers.append(section);
        }
    }
    const QByteArrayList ours = ourEntries(security);
    QByteArray text;
    for (const ConfSection& section : QList<ConfSection>{global} + servers) {
        text += '[' + section.name.toLocal8Bit() + "]\n";
        for (const QByteArray& line : section.lines + ours)
            text += line + '\n';
        text += '\n';
    }
    return text;
}

QString TlsFailureMessage(const QString& driverText, const QString& tdsErrors, const ConnectionSecurity& security,
                          const QString& host)
{
    if (security.isDefault() && tdsErrors.isEmpty())
        return QString();
    const QString why = QStringLiteral(" (The driver said: ") + driverText.trimmed() + QLatin1Char(')');
    static const QRegularExpression status(QStringLiteral("Certificate status: (\\d+)"));
    if (const auto found = status.match(tdsErrors); found.hasMatch()) {
        const uint bits = found.captured(1).toUInt();
        // GnuTLS's verification bits: 1 << 10 expired, 1 << 9 not yet valid.
        if (bits & (1u << 10))
            return QStringLiteral("The server's certificate has expired.") + why;
        if (bits & (1u << 9))
            return QStringLiteral("The server's certificate is not valid yet.") + why;
        return QStringLiteral("The server's certificate is not trusted: it is not signed by ")
            + (security.check == CertificateCheck::CaFile ? QStringLiteral("the chosen CA file.")
                                                          : QStringLiteral("a certificate authority this system trusts."))
            + why;
    }
    if (tdsErrors.contains(QLatin1String("Certificate hostname does not match")))
        return QStringLiteral("The server's certificate does not name \"%1\".").arg(host) + why;
    if (tdsErrors.contains(QLatin1String("Error verifying certificate")))
        return QStringLiteral("The server's certificate is not trusted: it could not be verified.") + why;
    static const QRegularExpression tlsStep(QStringLiteral("(\\S[^\\n]*) failed: ([^\\n]*)"));
    if (const auto found = tlsStep.match(tdsErrors); found.hasMatch())
        return QStringLiteral("The encrypted connection could not be set up (%1: %2).").arg(found.captured(1), found.captured(2))
            + why;
    // FreeTDS logs nothing when the server offers no encryption; it only
    // gives up on the login.
    if (!driverText.contains(QLatin1String("Adaptive Server connection failed")))
        return QString();
    if (security.check != CertificateCheck::Off)
        return QStringLiteral("The encrypted connection failed: the server offers no encryption, or its certificate was refused.")
            + why;
    if (security.encryption == Encryption::Required)
        return QStringLiteral("The server does not offer encryption, and this login requires it.") + why;
    return QString();
}

QString ConnectionSuccessText(const ConnectionSecurity& s)
{
    if (s.isDefault())
        return QStringLiteral("Connection successful.");
    // A login that required encryption and succeeded was encrypted, and its
    // certificate was checked when a check was asked for; an optional one may
    // have gone without.
    if (s.encryption == Encryption::Required)
        return s.check == CertificateCheck::Off ? QStringLiteral("Connection successful (encrypted, certificate not checked).")
                                                : QStringLiteral("Connection successful (encrypted, certificate checked).");
    return QStringLiteral("Connection successful (encrypted only if the server offers it; the certificate is checked "
                          "when it does).");
}
