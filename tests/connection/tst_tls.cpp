// Logins to a server that encrypts, with certificates made here by openssl:
// the certificate check takes the right one and refuses each wrong one in
// its own words, before the login (and its password) goes out; a server
// that does not encrypt gets no login that requires encryption.
//
// Needs a T-SQL server whose certificate the test can swap:
//   TABLOOM_TEST_SQLSERVER_TLS       "host,port;user;password" of that server
//   TABLOOM_TEST_SQLSERVER_TLS_CERT  a shell command that, given the paths of
//                                    a certificate and its key (PEM), makes the
//                                    server serve them (restarting it)
// and, as the server that does not encrypt, the one TABLOOM_TEST_SQLSERVER
// names. Without them the program says so and counts as skipped.
//
// Every login goes through a relay on a loopback port that reads what the
// client sends: TDS packets of the pre-login (which also carry the TLS
// handshake) and, once the handshake is done or when there is none, the login.

#include "Connection.h"
#include "ConnectionSecurity.h"
#include "ConnectionString.h"
#include "LoginWindow.h"
#include "TestFixture.h"
#include "Windows.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Where one server is reached: parsed from an environment variable by loginFrom and used both for
// typing into the login window and for opening connections directly.
struct Login {
    QString host;
    int port = 0;
    QString user;
    QString password;
};

// Splits "host,port;user;password" on semicolons and needs at least three parts with a non-empty
// first one, else returns nothing. The password is every part after the user joined back with ';',
// so "db,14330;sa;a;b" gives host "db", port 14330, user "sa" and password "a;b".
std::optional<Login> loginFrom(const char* variable)
{
    const QStringList parts = qEnvironmentVariable(variable).split(QLatin1Char(';'));
    if (parts.size() < 3 || parts[0].isEmpty())
        return std::nullopt;
    const QString server = parts[0];
    // The port follows the last comma; with no comma the whole first part is the host and the port
    // is 1433.
    const qsizetype comma = server.lastIndexOf(QLatin1Char(','));
    return Login{comma < 0 ? server : server.left(comma), comma < 0 ? 1433 : server.mid(comma + 1).toInt(), parts[1],
                 parts.mid(2).join(QLatin1Char(';'))};
}

// Passes bytes between one client at a time and the server on 127.0.0.1's
// port, and keeps what the clients sent.
class Relay {
public:
    // The address is value-initialised, so its port is zero and the system picks a free loopback
    // port; getsockname then reads back the port it picked. Any failure to bind, listen or read
    // the port ends the program.
    explicit Relay(int serverPort) : serverPort_(serverPort)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 8) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            qFatal("The relay could not listen");
        port_ = ntohs(address.sin_port);
        // The thread starts only after the listener and port_ are set, so run() never sees a
        // listener that is not ready.
        thread_ = std::thread([this] { run(); });
    }
    // Setting stop_ makes run() and pass() leave within one 100 ms poll timeout; the join comes
    // before closing the listener so the thread never polls a closed descriptor.
    ~Relay()
    {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }

    int port() const { return port_; }

    // Whether a client sent anything but pre-login packets: a LOGIN7 packet
    // in the clear, or TLS records after the handshake, which carry it.
    bool loginSent() const
    {
        // Reads each client's bytes as a chain of TDS packets: byte 0 is the packet type and bytes
        // 2–3 a big-endian length that includes the 8-byte header. A stream of one pre-login
        // packet of length 48 moves at to 48 and, if the stream ends there, counts as no login. A
        // trailing piece shorter than a header is not counted.
        const std::lock_guard lock(mutex_);
        for (const QByteArray& stream : sent_) {
            qsizetype at = 0;
            while (at + 8 <= stream.size()) {
                if (quint8(stream[at]) != 0x12) // pre-login
                    return true;
                const int length = (quint8(stream[at + 2]) << 8) | quint8(stream[at + 3]);
                // A length under 8 could not move past its own header (zero would loop for ever),
                // so it is taken as something other than pre-login.
                if (length < 8)
                    return true;
                at += length;
            }
        }
        return false;
    }
    // Counts accepted clients, including one whose connection to the server failed, since its
    // entry is added before the connect.
    int clients() const
    {
        const std::lock_guard lock(mutex_);
        return int(sent_.size());
    }

private:
    // Serves one client at a time: the next accept waits until pass() returns for the current one.
    // The poll timeout lets stop_ be checked even when no client comes.
    void run()
    {
        while (!stop_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 100) <= 0)
                continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                continue;
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(quint16(serverPort_));
            {
                const std::lock_guard lock(mutex_);
                // The entry is added before the connect so that pass() can append to sent_.last()
                // as this client's stream.
                sent_.append(QByteArray());
            }
            if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                pass(client, server);
            ::close(server);
            ::close(client);
        }
    }

    // Copies bytes both ways until either side closes or fails, a write comes up short, or stop_
    // is set. Only what the client sends is kept; the server's answers pass through unrecorded.
    void pass(int client, int server)
    {
        char buffer[16384];
        while (!stop_) {
            pollfd both[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(both, 2, 100) <= 0)
                continue;
            for (int side = 0; side < 2; ++side) {
                if (!(both[side].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t got = ::read(both[side].fd, buffer, sizeof buffer);
                // A hang-up or error also lands here, since read then returns zero or less, ending
                // this client.
                if (got <= 0)
                    return;
                if (side == 0) {
                    const std::lock_guard lock(mutex_);
                    sent_.last().append(buffer, got);
                }
                if (::write(both[1 - side].fd, buffer, size_t(got)) != got)
                    return;
            }
        }
    }

    int serverPort_;
    int listener_ = -1;
    int port_ = 0;
    // Set by the destructor on the test's thread and read by the relay thread, hence atomic.
    std::atomic<bool> stop_ = false;
    // Guards sent_ between the relay thread and the test's queries; mutable so the const queries
    // can lock it.
    mutable std::mutex mutex_;
    QList<QByteArray> sent_;
    std::thread thread_;
};

// A single temporary folder for the whole run, made on first use and removed when the program
// ends.
QTemporaryDir& certificates()
{
    static QTemporaryDir dir;
    return dir;
}

QString certificate(const QString& name)
{
    return certificates().filePath(name);
}

// Runs in the certificate folder, so the bare file names in the arguments are read and written
// there. Waits up to a minute; a timeout, a failure to start or a non-zero exit logs the command
// line with openssl's error output and returns false.
bool openssl(const QStringList& arguments)
{
    QProcess run;
    run.setWorkingDirectory(certificates().path());
    run.start(QStringLiteral("openssl"), arguments);
    if (!run.waitForFinished(60000) || run.exitCode() != 0) {
        qWarning("openssl %s: %s", qPrintable(arguments.join(QLatin1Char(' '))), run.readAllStandardError().constData());
        return false;
    }
    return true;
}

// A certificate for the given names, signed by the CA (or by itself), with
// its key: name.crt and name.key.
bool makeCertificate(const QString& name, const QString& subjectNames, const QString& signer, int days = 365)
{
    // The subject names go into name.ext for the signing step, whose -extfile reads them.
    const QString key = name + QStringLiteral(".key");
    const QString extensions = name + QStringLiteral(".ext");
    QFile ext(certificate(extensions));
    if (!ext.open(QIODevice::WriteOnly) || ext.write("subjectAltName=" + subjectNames.toLatin1() + '\n') < 0)
        return false;
    ext.close();
    // With no signer the certificate signs itself in one step and takes its names through -addext,
    // so the .ext file is not read on this path.
    if (signer.isEmpty())
        return openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                        QStringLiteral("-nodes"), QStringLiteral("-days"), QString::number(days), QStringLiteral("-subj"),
                        QStringLiteral("/CN=") + name, QStringLiteral("-addext"), QStringLiteral("subjectAltName=") + subjectNames,
                        QStringLiteral("-keyout"), key, QStringLiteral("-out"), name + QStringLiteral(".crt")});
    // Otherwise a request is made, then signed with signer.crt and signer.key. The && skips the
    // signing when the request fails, and -CAcreateserial lets a CA sign without a serial file
    // made beforehand.
    return openssl({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                    QStringLiteral("-subj"), QStringLiteral("/CN=") + name, QStringLiteral("-keyout"), key, QStringLiteral("-out"),
                    name + QStringLiteral(".csr")})
        && openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), name + QStringLiteral(".csr"),
                    QStringLiteral("-CA"), signer + QStringLiteral(".crt"), QStringLiteral("-CAkey"), signer + QStringLiteral(".key"),
                    QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QString::number(days), QStringLiteral("-extfile"),
                    extensions, QStringLiteral("-out"), name + QStringLiteral(".crt")});
}

// Both names the "right" certificate carries; the expired, other-CA and self-signed certificates
// carry them too, so each of those rows is refused for one reason alone.
const QString kRightNames = QStringLiteral("DNS:localhost,IP:127.0.0.1");

} // namespace

class TlsTest : public QObject {
    Q_OBJECT
private:
    // Filled by initTestCase from the two environment variables.
    Login tls_;
    Login plain_;
    // The certificate last made served, or empty when that is not known.
    QString served_;

    // Makes the TLS server serve name.crt, unless it already does.
    bool serve(const QString& name)
    {
        // Skips the restart when the certificate is already served. served_ is cleared before
        // trying, so a failed swap makes the next call try again.
        if (served_ == name)
            return true;
        served_.clear();
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        // Under sh -c the two paths become $0 and $1, so they reach the command quoted rather than
        // spliced into its text. The command may take up to five minutes, and its output goes to
        // the test's own output.
        run.start(QStringLiteral("sh"), {QStringLiteral("-c"), qEnvironmentVariable("TABLOOM_TEST_SQLSERVER_TLS_CERT")
                                                                  + QStringLiteral(" \"$0\" \"$1\""),
                                         certificate(name + QStringLiteral(".crt")), certificate(name + QStringLiteral(".key"))});
        if (!run.waitForFinished(300000) || run.exitCode() != 0)
            return false;
        served_ = name;
        return true;
    }

    void typeLogin(LoginWindow& form, const Login& login, int port)
    {
        ctl<QLineEdit>(form, "Text1")->setText(login.host);
        // The port typed is the relay's, so the login window's traffic passes through the relay.
        ctl<QLineEdit>(form, "Text9")->setText(QString::number(port));
        ctl<QLineEdit>(form, "Text2")->setText(login.user);
        ctl<QLineEdit>(form, "Text3")->setText(login.password);
        ctl<QLineEdit>(form, "Text4")->setText(QStringLiteral("master"));
    }

    // The same login as fields for opening a connection in code, with the server's own port, not a
    // relay.
    ConnectionFields fieldsOf(const Login& login, const ConnectionSecurity& security)
    {
        ConnectionFields f;
        f.server = login.host;
        f.port = QString::number(login.port);
        f.user = login.user;
        f.password = login.password;
        f.database = QStringLiteral("master");
        f.security = security;
        return f;
    }

private slots:
    void initTestCase()
    {
        // Dereferenced without a check: main runs the tests only when both variables parse.
        tls_ = *loginFrom("TABLOOM_TEST_SQLSERVER_TLS");
        plain_ = *loginFrom("TABLOOM_TEST_SQLSERVER");
        QVERIFY(certificates().isValid());
        // Two self-signed CAs: the one the tests trust as their CA file, and another whose
        // certificates must be refused.
        QVERIFY(openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                         QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("365"), QStringLiteral("-subj"),
                         QStringLiteral("/CN=Tabloom Test CA"), QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                         QStringLiteral("-out"), QStringLiteral("ca.crt")}));
        QVERIFY(openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                         QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("365"), QStringLiteral("-subj"),
                         QStringLiteral("/CN=Other CA"), QStringLiteral("-keyout"), QStringLiteral("other.key"),
                         QStringLiteral("-out"), QStringLiteral("other.crt")}));
        // Five server certificates, each wrong in one way or none: right, another name, expired
        // (valid for -1 days), signed by the other CA, and self-signed.
        QVERIFY(makeCertificate(QStringLiteral("right"), kRightNames, QStringLiteral("ca")));
        QVERIFY(makeCertificate(QStringLiteral("elsewhere"), QStringLiteral("DNS:db.example"), QStringLiteral("ca")));
        QVERIFY(makeCertificate(QStringLiteral("expired"), kRightNames, QStringLiteral("ca"), -1));
        QVERIFY(makeCertificate(QStringLiteral("otherca"), kRightNames, QStringLiteral("other")));
        QVERIFY(makeCertificate(QStringLiteral("selfsigned"), kRightNames, QString()));
    }

    // Resets the fixture before every test function, clearing messages such as Test Connection's.
    void init() { Fixture::reset(); }

    void theCheckDecides_data()
    {
        QTest::addColumn<QString>("served"); // empty: the server that does not encrypt
        QTest::addColumn<int>("encryption");
        QTest::addColumn<int>("check");
        QTest::addColumn<QString>("said"); // Test Connection's message, or the start of the refusal
        QTest::addColumn<bool>("loginSent");
        // The enums go into int columns and are turned back into enums when the row runs.
        const int optional = int(Encryption::Optional), required = int(Encryption::Required);
        const int off = int(CertificateCheck::Off), system = int(CertificateCheck::SystemCertificates),
                  file = int(CertificateCheck::CaFile);
        const QString notTrusted = QStringLiteral("The server's certificate is not trusted: it is not signed by ");
        // Rows that serve the same certificate follow each other: each swap restarts the server.
        QTest::newRow("right CA and name") << QStringLiteral("right") << required << file
                                           << QStringLiteral("Connection successful (encrypted, certificate checked).") << true;
        QTest::newRow("right, box left optional") << QStringLiteral("right") << optional << file
                                                  << QStringLiteral("Connection successful (encrypted, certificate checked).") << true;
        QTest::newRow("a private CA the system does not know") << QStringLiteral("right") << required << system
                                                               << notTrusted + QStringLiteral("a certificate authority") << false;
        QTest::newRow("another host name") << QStringLiteral("elsewhere") << required << file
                                           << QStringLiteral("The server's certificate does not name \"127.0.0.1\".") << false;
        QTest::newRow("another host name, unchecked") << QStringLiteral("elsewhere") << required << off
                                                      << QStringLiteral("Connection successful (encrypted, certificate not checked).") << true;
        QTest::newRow("expired") << QStringLiteral("expired") << required << file
                                 << QStringLiteral("The server's certificate has expired.") << false;
        QTest::newRow("signed by another CA") << QStringLiteral("otherca") << required << file
                                              << notTrusted + QStringLiteral("the chosen CA file.") << false;
        QTest::newRow("self-signed") << QStringLiteral("selfsigned") << optional << file
                                     << notTrusted + QStringLiteral("the chosen CA file.") << false;
        QTest::newRow("self-signed, unchecked") << QStringLiteral("selfsigned") << required << off
                                                << QStringLiteral("Connection successful (encrypted, certificate not checked).") << true;
        // Rows with an empty served value use the server that does not encrypt and swap no
        // certificate.
        QTest::newRow("no encryption, required") << QString() << required << off
                                                 << QStringLiteral("The server does not offer encryption, and this login requires it.") << false;
        QTest::newRow("no encryption, checked") << QString() << optional << file
                                                << QStringLiteral("The encrypted connection failed: the server offers no encryption") << false;
        QTest::newRow("no encryption, optional") << QString() << optional << off
                                                 << QStringLiteral("Connection successful (not encrypted).") << true;
    }
    // Every row writes ca.crt as the CA file, though only rows with the CA-file check read it.
    void theCheckDecides()
    {
        QFETCH(QString, served);
        QFETCH(int, encryption);
        QFETCH(int, check);
        QFETCH(QString, said);
        QFETCH(bool, loginSent);
        if (!served.isEmpty())
            QVERIFY2(serve(served), "the TLS server did not take the certificate");
        const Login& server = served.isEmpty() ? plain_ : tls_;
        // A fresh relay for each row; it is destroyed, and its thread joined, when the row ends.
        Relay relay(server.port);
        WriteConnectionSecurity({Encryption(encryption), CertificateCheck(check), certificate(QStringLiteral("ca.crt")), {}});
        LoginWindow& form = Windows::loginWindow();
        typeLogin(form, server, relay.port());
        QTest::mouseClick(ctl<QPushButton>(form, "PushButton5"), Qt::LeftButton);
        const QStringList texts = Fixture::messages().texts();
        // Exactly one message is expected. Successes must match in full; a refusal only has to
        // contain its start, since it goes on with details.
        QCOMPARE(texts.size(), 1);
        if (said.startsWith(QLatin1String("Connection successful")))
            QCOMPARE(texts.first(), said);
        else
            QVERIFY2(texts.first().contains(said), qPrintable(texts.first()));
        // At least one client proves the login went through the relay, so the loginSent comparison
        // has something to judge.
        QVERIFY(relay.clients() > 0);
        QCOMPARE(relay.loginSent(), loginSent);
    }

    // A connection opened with the check keeps it: opening its sibling, and
    // opening again after the server went away, are refused once the server
    // shows a certificate the check does not take.
    void everyConnectionOfALoginIsChecked()
    {
        // With the right certificate served, the connection and its sibling must open encrypted;
        // any AppError there fails the test with its description.
        QVERIFY(serve(QStringLiteral("right")));
        const ConnectionFields fields = fieldsOf(
            tls_, {Encryption::Required, CertificateCheck::CaFile, certificate(QStringLiteral("ca.crt")), {}});
        std::shared_ptr<Connection> connection;
        try {
            connection = OpenConnection(fields, true);
            QCOMPARE(ConnectionEncrypted(*connection), std::optional<bool>(true));
            QVERIFY(connection->openAnother()->isOpen());
        } catch (const AppError& e) {
            QFAIL(qPrintable(e.description()));
        }
        // Swapping restarts the TLS server, so the open connection's server goes away, and it then
        // shows a certificate from the other CA.
        QVERIFY(serve(QStringLiteral("otherca")));
        for (const bool sibling : {true, false}) {
            try {
                if (sibling)
                    connection->openAnother();
                else
                    connection->reconnect();
                // Reached only if neither call throws. An exception other than SecurityRefusal
                // escapes the catch and fails the test too.
                QFAIL("a connection was opened to a server whose certificate the check refuses");
            } catch (const SecurityRefusal& e) {
                QVERIFY2(e.description().startsWith(QStringLiteral("The server's certificate is not trusted")),
                         qPrintable(e.description()));
            }
        }
    }
};

int main(int argc, char** argv)
{
    // All three variables must be set for the tests to run, and both logins must parse.
    if (!loginFrom("TABLOOM_TEST_SQLSERVER_TLS") || qEnvironmentVariable("TABLOOM_TEST_SQLSERVER_TLS_CERT").isEmpty()
        || !loginFrom("TABLOOM_TEST_SQLSERVER")) {
        std::printf("SKIP: TABLOOM_TEST_SQLSERVER_TLS, TABLOOM_TEST_SQLSERVER_TLS_CERT and TABLOOM_TEST_SQLSERVER name "
                    "no servers to dial with TLS, so these tests are skipped\n");
        // Where a server was promised (CI starts them), their absence fails.
        return qEnvironmentVariableIsSet("TABLOOM_TEST_SQLSERVER_REQUIRED") ? 1 : Fixture::kSkippedExitCode;
    }
    // Set before the fixture reads its environment.
    qputenv("TABLOOM_TEST_KIND", "sqlserver");
    if (!Fixture::initEnvironment())
        return Fixture::kSkippedExitCode;
    QApplication app(argc, argv);
    // Stops the application from quitting when its last window closes.
    app.setQuitOnLastWindowClosed(false);
    int result = 0;
    {
        // The test object lives in its own scope, so it is destroyed before Fixture::finish runs.
        TlsTest test;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&test, argc, argv);
    }
    Fixture::finish();
    return result;
}

#include "tst_tls.moc"
