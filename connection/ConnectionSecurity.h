#pragma once
// How a login protects itself on the wire: whether encryption is required,
// and whether (and against what) the server's certificate is checked. Kept
// in the settings beside the login fields, and handed to FreeTDS through a
// section of a private freetds.conf that the connection string names
// (Servername=), since FreeTDS 1.3 takes no CA file in the connection string
// and reads no freetds.conf at all for a connection named by Server=: such a
// login is dialled through a section of its own that says where the server is.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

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
    // A certificate is only checked on an encrypted connection, so a check
    // requires encryption whatever the box says: a server that answers that
    // it cannot encrypt must not be sent the login.
    bool requiresEncryption() const { return encryption == Encryption::Required || check != CertificateCheck::Off; }
    bool operator==(const ConnectionSecurity&) const = default;
};

ConnectionSecurity ReadConnectionSecurity();
// Writes every property whose stored text differs (each change at once).
void WriteConnectionSecurity(const ConnectionSecurity& security);

// Why a CA file's name cannot be written into freetds.conf (FreeTDS ends a
// value at '#' or ';', folds runs of blanks, and reads lines of at most 255
// bytes), or empty when it can.
QString CaFileNameProblem(const QString& path);

// One server as the private freetds.conf describes it to FreeTDS: where to
// dial, and how the login protects itself there.
struct FreeTdsServer {
    QString host;
    QString port;     // empty: FreeTDS's own default
    QString instance; // found through the browser service
    ConnectionSecurity security;

    // The section's name, which the connection string gives as Servername:
    // the same for the same server and properties, different otherwise.
    QByteArray sectionName() const;
    bool operator==(const FreeTdsServer&) const = default;
};

// Why a server's host or instance cannot be written into freetds.conf, or
// empty when it can.
QString FreeTdsServerProblem(const FreeTdsServer& server);

// The private freetds.conf: an empty [global] and one section for each
// server. FreeTDS reads no other file once it finds the section in this one,
// so nothing in the user's own files (their [global] included) can loosen
// what a login asks for; and the login is otherwise as one named by Server=,
// for which FreeTDS reads no file at all.
QByteArray PrivateFreeTdsConfig(const QList<FreeTdsServer>& servers);

// The driver's failure to connect in the program's words when it is a
// matter of encryption or the certificate, else empty. tdsErrors are the
// error lines FreeTDS logged during the attempt (its only account of why a
// handshake failed); host is the name the certificate had to hold.
QString TlsFailureMessage(const QString& driverText, const QString& tdsErrors, const ConnectionSecurity& security,
                          const QString& host);

// What Test Connection says of a login that succeeded with these properties;
// encrypted is what the server said of the connection, when it said.
QString ConnectionSuccessText(const ConnectionSecurity& security, std::optional<bool> encrypted);
