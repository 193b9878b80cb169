/*
 * Reads and writes a login's encryption and certificate settings, checks whether names can be
 * carried by freetds.conf, and writes the private freetds.conf whose section names the connection
 * string uses as Servername. Each FreeTdsServer gets a section named by a hash of where it is and
 * how it is protected, so equal servers share a name and any change of property gives a new one.
 * After a failed login, TlsFailureMessage turns the driver's text and FreeTDS's logged error lines
 * into a message in the program's words. After a successful one, ConnectionSuccessText describes
 * the result.
 */
#include "ConnectionSecurity.h"

#include "SettingsStore.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

namespace {

const QString kEncryptionKey = QStringLiteral("Encryption");
const QString kCheckKey = QStringLiteral("Certificate Check");
const QString kCaFileKey = QStringLiteral("CA File");
const QString kHostKey = QStringLiteral("Certificate Host");

// Order matches CertificateCheck (Off, SystemCertificates, CaFile), since the stored text is
// turned into the enum by its index here and back by the enum's value.
const QStringList kCheckNames = {QStringLiteral("Off"), QStringLiteral("System"), QStringLiteral("File")};

void writeIfChanged(const QString& key, const QString& value, const QString& absentValue)
{
    // Reading with absentValue means a setting that is absent and still at its default is not
    // written, so an untouched login leaves the store as it was.
    if (SettingsStore::read(key, absentValue) != value)
        SettingsStore::write(key, value);
}

// A value FreeTDS reads back as written: it ends a value at '#' or ';',
// folds runs of blanks, and reads lines of at most 255 bytes.
bool confValueKeeps(const QString& value, qsizetype mostBytes)
{
    // simplified() catches blanks at either end and any run of blanks, both of which FreeTDS would
    // alter; the byte count is taken in the local 8-bit encoding, which is how the value is
    // written into the file.
    return !value.contains(QLatin1Char('#')) && !value.contains(QLatin1Char(';')) && value == value.simplified()
        && QFile::encodeName(value).size() <= mostBytes;
}

} // namespace

ConnectionSecurity ReadConnectionSecurity()
{
    ConnectionSecurity s;
    if (SettingsStore::read(kEncryptionKey) == QLatin1String("Required"))
        s.encryption = Encryption::Required;
    // An absent key reads as "Off"; text that is not one of the names gives -1, which the next
    // line clamps to 0, so unknown text means no check.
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
    // Stores the check by name, found by the enum's value; this relies on the enum and kCheckNames
    // keeping the same order.
    writeIfChanged(kCheckKey, kCheckNames.at(int(s.check)), kCheckNames.first());
    writeIfChanged(kCaFileKey, s.caFile, QString());
    writeIfChanged(kHostKey, s.certificateHost, QString());
}

QString CaFileNameProblem(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("No CA file is chosen.");
    if (path.contains(QLatin1Char('#')) || path.contains(QLatin1Char(';')))
        return QStringLiteral("FreeTDS cannot be given a CA file whose name holds '#' or ';'.");
    if (path != path.simplified())
        return QStringLiteral("FreeTDS cannot be given a CA file whose name has two blanks in a row, or blanks at its ends.");
    // The limit of 240 leaves room for the "\tca file = " prefix (11 bytes) and the newline within
    // FreeTDS's 255-byte line: 11 + 240 + 1 = 252.
    if (QFile::encodeName(path).size() > 240)
        return QStringLiteral("FreeTDS cannot be given a CA file whose name is longer than 240 bytes.");
    return QString();
}

QByteArray FreeTdsServer::sectionName() const
{
    // Each part is ended by a '\0' byte, so ("ab","c") and ("a","bc") hash differently. The name
    // is "tabloom-" plus the first 8 bytes of the hash as 16 hex digits. certificateHost is not
    // hashed, and encryption enters only as requiresEncryption(), so Optional or Required together
    // with a check give the same section.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& part : {host, port, instance, QString::number(int(security.requiresEncryption())),
                                QString::number(int(security.check)), security.caFile})
        hash.addData(part.toUtf8() + '\0');
    return "tabloom-" + hash.result().left(8).toHex();
}

QString FreeTdsServerProblem(const FreeTdsServer& server)
{
    // Encryption and the check reach FreeTDS through freetds.conf, which
    // cannot hold every name a Server value can.
    if (!confValueKeeps(server.host, 200) || server.host.contains(QLatin1Char(' ')))
        return QStringLiteral("FreeTDS cannot be given a server name that holds '#', ';' or blanks when the login asks "
                              "for encryption or a certificate check.");
    if (!confValueKeeps(server.instance, 200))
        return QStringLiteral("FreeTDS cannot be given an instance name that holds '#', ';' or two blanks in a row when "
                              "the login asks for encryption or a certificate check.");
    return QString();
}

QByteArray PrivateFreeTdsConfig(const QList<FreeTdsServer>& servers)
{
    // The empty [global] means no global setting applies to these sections.
    QByteArray text = "# Written by Tabloom for its own logins; it goes when the program ends.\n[global]\n\n";
    for (const FreeTdsServer& server : servers) {
        const ConnectionSecurity& s = server.security;
        text += '[' + server.sectionName() + "]\n";
        text += "\thost = " + QFile::encodeName(server.host) + '\n';
        if (!server.port.isEmpty())
            text += "\tport = " + server.port.toLatin1() + '\n';
        if (!server.instance.isEmpty())
            text += "\tinstance = " + QFile::encodeName(server.instance) + '\n';
        // Never FreeTDS's guess: when TDS 7.4 fails it tries TDS 5.0, whose
        // "encryption" is Sybase's password encryption with no certificate.
        text += "\ttds version = 7.4\n";
        // "request" lets an unencrypted connection go ahead when no check is asked for.
        text += s.requiresEncryption() ? "\tencryption = require\n" : "\tencryption = request\n";
        if (s.check != CertificateCheck::Off) {
            // SystemCertificates is written as the word "system"; CaFile writes the chosen path,
            // which CaFileNameProblem has already vetted.
            const QString ca = s.check == CertificateCheck::SystemCertificates ? QStringLiteral("system") : s.caFile;
            text += "\tca file = " + QFile::encodeName(ca) + '\n';
            text += "\tcheck certificate hostname = yes\n";
        }
        text += '\n';
    }
    return text;
}

QString TlsFailureMessage(const QString& driverText, const QString& tdsErrors, const ConnectionSecurity& security,
                          const QString& host)
{
    // Empty means "not a TLS matter", and the caller then rethrows the driver's own error.
    if (security.isDefault() && tdsErrors.isEmpty())
        return QString();
    const QString why = QStringLiteral(" (The driver said: ") + driverText.trimmed() + QLatin1Char(')');
    static const QRegularExpression status(QStringLiteral("Certificate status: (\\d+)"));
    // A certificate status number takes precedence over every other line FreeTDS logged.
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
    // Takes the first logged "<step> failed: <reason>" line, e.g. "gnutls_handshake failed: X"
    // gives "(gnutls_handshake: X)".
    static const QRegularExpression tlsStep(QStringLiteral("(\\S[^\\n]*) failed: ([^\\n]*)"));
    if (const auto found = tlsStep.match(tdsErrors); found.hasMatch())
        return QStringLiteral("The encrypted connection could not be set up (%1: %2).").arg(found.captured(1), found.captured(2))
            + why;
    // FreeTDS logs nothing when the server offers no encryption; it only
    // gives up on the login.
    if (!driverText.contains(QLatin1String("Adaptive Server connection failed")))
        return QString();
    // With a check asked for, the failure cannot be told apart from a refused certificate, so both
    // are named.
    if (security.check != CertificateCheck::Off)
        return QStringLiteral("The encrypted connection failed: the server offers no encryption, or its certificate was refused.")
            + why;
    if (security.encryption == Encryption::Required)
        return QStringLiteral("The server does not offer encryption, and this login requires it.") + why;
    return QString();
}

// A check counts as "checked" only in the text; whether it passed is known from the login having
// succeeded.
QString ConnectionSuccessText(const ConnectionSecurity& s, std::optional<bool> encrypted)
{
    const QString checked = s.check == CertificateCheck::Off ? QStringLiteral("certificate not checked")
                                                             : QStringLiteral("certificate checked");
    // A login that required encryption and succeeded was encrypted (FreeTDS
    // gives up otherwise), its certificate checked when a check was asked
    // for; a server may still have chosen to encrypt the login alone.
    if (s.requiresEncryption())
        return encrypted == false ? QStringLiteral("Connection successful (only the login was encrypted, %1).").arg(checked)
                                  : QStringLiteral("Connection successful (encrypted, %1).").arg(checked);
    // Here !encrypted tests for no answer (nullopt), not for false; on the branch above, a nullopt
    // compares unequal to false and so reads as encrypted.
    if (!encrypted)
        return QStringLiteral("Connection successful.");
    return *encrypted ? QStringLiteral("Connection successful (encrypted, certificate not checked).")
                      : QStringLiteral("Connection successful (not encrypted).");
}
