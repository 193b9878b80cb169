#pragma once
// How a login protects itself on the wire: whether encryption is required,
// and whether (and against what) the server's certificate is checked. Kept
// in the settings beside the login fields, and handed to FreeTDS through a
// private freetds.conf, since FreeTDS 1.3 takes no CA file in the
// connection string.

#include <QByteArrayList>
#include <QString>
#include <QStringList>

enum class Encryption { Optional, Required };
enum class CertificateCheck { Off, SystemCertificates, CaFile };

struct ConnectionSecurity {
    Encryption encryption = Encryption::Optional;
    CertificateCheck check = CertificateCheck::Off;
    QString caFile;
    // The name the certificate must hold; empty means the server's own.
    QString certificateHost;

    // Today's behaviour: nothing is asked of FreeTDS beyond its defaults.
    bool isDefault() const { return encryption == Encryption::Optional && check == CertificateCheck::Off; }
    bool operator==(const ConnectionSecurity&) const = default;
};

ConnectionSecurity ReadConnectionSecurity();
// Writes every property whose stored text differs (each change at once).
void WriteConnectionSecurity(const ConnectionSecurity& security);

// The files FreeTDS would read for a server, in the order it looks at them,
// as the process environment named them at start.
QStringList UserFreeTdsConfigFiles();

// Why a CA file's name cannot be written into freetds.conf (FreeTDS ends a
// value at '#' or ';', folds runs of blanks, and reads lines of at most 255
// bytes), or empty when it can.
QString CaFileNameProblem(const QString& path);

// The private freetds.conf: the user's files merged as FreeTDS reads them
// (each [global] in turn, the first file naming a server wins for that
// server), their lines kept as written, and our entries added at the end of
// [global] and of every server's section so that they hold for any server.
QByteArray PrivateFreeTdsConfig(const QByteArrayList& userFiles, const ConnectionSecurity& security);

// The driver's failure to connect in the program's words when it is a
// matter of encryption or the certificate, else empty. tdsErrors are the
// error lines FreeTDS logged during the attempt (its only account of why a
// handshake failed); host is the name the certificate had to hold.
QString TlsFailureMessage(const QString& driverText, const QString& tdsErrors, const ConnectionSecurity& security,
                          const QString& host);

// What Test Connection says of a login that succeeded with these properties.
QString ConnectionSuccessText(const ConnectionSecurity& security);
