/*
 * Runs a D-Bus daemon with a GNOME keyring on it, both kept in a folder of their own, so that
 * tests do not touch the user's session. start() comes first: it writes the bus configuration,
 * reads the address the daemon prints, starts the keyring with that address and waits for its bus
 * name. The other methods depend on the folders and the address it leaves behind. Locking and
 * unlocking each open a named connection and drop it before they return.
 */
#include "PrivateSessionBus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int startTime = 10000;
const QString keyringPassword = u"vellastrom-test"_s;
const QString secretsName = u"org.freedesktop.secrets"_s;
const QString secretsPath = u"/org/freedesktop/secrets"_s;
const QString secretService = u"org.freedesktop.Secret.Service"_s;

QDBusMessage callKeyring(
    QDBusConnection &connection, const QString &interface, const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(secretsName, secretsPath, interface, method);
    call.setArguments(arguments);
    // Blocks until the reply. A failure comes back as an error message instead of an exception, so
    // callers check the type.
    return connection.call(call);
}

// The keyring's default collection, or an empty path.
QDBusObjectPath defaultCollection(QDBusConnection &connection)
{
    const QDBusMessage alias = callKeyring(connection, secretService, u"ReadAlias"_s, {u"default"_s});
    // An error reply gives the empty path, which lockKeyring() and unlockKeyring() both report as
    // failure.
    return alias.type() == QDBusMessage::ReplyMessage ? qdbus_cast<QDBusObjectPath>(alias.arguments().value(0))
                                                      : QDBusObjectPath();
}

bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

void stop(QProcess &process)
{
    // Makes a second stop harmless: after stopKeyring() the destructor finds nothing left to end.
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // The process gets five seconds to end by itself before it is killed, so one stop can take
    // about ten seconds at worst.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

PrivateSessionBus::~PrivateSessionBus()
{
    // The keyring is a client of the bus, so it ends first.
    stop(m_keyring);
    stop(m_bus);
}

void PrivateSessionBus::stopKeyring()
{
    stop(m_keyring);
}

bool PrivateSessionBus::lockKeyring() const
{
    QDBusConnection connection = connect(u"private-bus-lock"_s);
    const QDBusObjectPath collection = defaultCollection(connection);
    const QDBusMessage locked
        = callKeyring(connection, secretService, u"Lock"_s, {QVariant::fromValue(QList<QDBusObjectPath>{collection})});
    // The name has to be released: connectToBus() returns the existing connection when a name is
    // already in use.
    QDBusConnection::disconnectFromBus(u"private-bus-lock"_s);
    return !collection.path().isEmpty() && locked.type() == QDBusMessage::ReplyMessage;
}

bool PrivateSessionBus::unlockKeyring() const
{
    // gnome-keyring's own interface for what its login module does: the password, sent in a
    // session of the connection that sends it.
    QDBusConnection connection = connect(u"private-bus-unlock"_s);
    const QDBusObjectPath collection = defaultCollection(connection);
    // The input argument has the D-Bus type variant, hence the QDBusVariant; a bare string would
    // be sent as a string and not fit the signature. The reply holds the output and then the
    // session's path, which is why argument 1 is read below.
    const QDBusMessage session = callKeyring(
        connection, secretService, u"OpenSession"_s, {u"plain"_s, QVariant::fromValue(QDBusVariant(QString()))});
    bool unlocked = false;
    if (!collection.path().isEmpty() && session.type() == QDBusMessage::ReplyMessage) {
        // The secret is a structure with the signature (oayays): session path, parameters, value
        // and content type. The order of writing makes the signature, and the parameters are empty
        // in a plain session.
        QDBusArgument secret;
        secret.beginStructure();
        secret << qdbus_cast<QDBusObjectPath>(session.arguments().value(1)) << QByteArray() << keyringPassword.toUtf8()
               << u"text/plain"_s;
        secret.endStructure();
        const QDBusMessage reply
            = callKeyring(connection, u"org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"_s,
                u"UnlockWithMasterPassword"_s, {QVariant::fromValue(collection), QVariant::fromValue(secret)});
        unlocked = reply.type() == QDBusMessage::ReplyMessage;
        if (!unlocked)
            qWarning("The keyring did not unlock: %s", qPrintable(reply.errorMessage()));
    }
    QDBusConnection::disconnectFromBus(u"private-bus-unlock"_s);
    return unlocked;
}

QString PrivateSessionBus::serviceFolder() const
{
    return m_folder.filePath(u"services"_s);
}

bool PrivateSessionBus::start(const QString &keyringFile)
{
    const QDir root(m_folder.path());
    // A runtime directory must be open to its owner alone, so the other permissions are removed.
    if (!m_folder.isValid() || !root.mkpath(u"services"_s) || !root.mkpath(u"home"_s) || !root.mkpath(u"runtime"_s)
        || !QFile::setPermissions(root.filePath(u"runtime"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    // The file has to be in place before the keyring starts, under the folder that XDG_DATA_HOME
    // names below. QFile::copy() does not overwrite, so an existing login.keyring makes this fail.
    if (!keyringFile.isEmpty()
        && (!root.mkpath(u"home/.local/share/keyrings"_s)
            || !QFile::copy(keyringFile, root.filePath(u"home/.local/share/keyrings/login.keyring"_s))))
        return false;
    const QByteArray config = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig>\n"
                              "  <type>session</type>\n"
                              "  <listen>unix:dir="
        + m_folder.path().toUtf8()
        + "</listen>\n"
          "  <auth>EXTERNAL</auth>\n"
          "  <servicedir>"
        + serviceFolder().toUtf8()
        + "</servicedir>\n"
          "  <policy context=\"default\">\n"
          "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
          "    <allow eavesdrop=\"true\"/>\n"
          "    <allow own=\"*\"/>\n"
          "  </policy>\n"
          "</busconfig>\n";
    const QString configPath = root.filePath(u"bus.conf"_s);
    if (!writeFile(configPath, config))
        return false;

    // --nofork keeps the daemon as this process's child, so it can be watched and stopped;
    // --print-address=1 writes the address to standard output.
    m_bus.start(u"dbus-daemon"_s, {u"--config-file="_s + configPath, u"--nofork"_s, u"--print-address=1"_s});
    // One deadline covers both processes: if the bus takes 3 of the 10 seconds, the keyring has 7
    // left.
    QDeadlineTimer deadline(startTime);
    // Waits for a whole line, so that half an address is never read, and gives up early if the
    // daemon exits.
    while (!m_bus.canReadLine() && m_bus.state() != QProcess::NotRunning && !deadline.hasExpired())
        m_bus.waitForReadyRead(100);
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    if (m_address.isEmpty()) {
        qWarning("The private session bus did not start: %s", m_bus.readAllStandardError().constData());
        return false;
    }

    // The home and XDG folders are replaced as well as the address, or the keyring would open the
    // user's own files.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_address);
    environment.insert(u"HOME"_s, root.filePath(u"home"_s));
    environment.insert(u"XDG_DATA_HOME"_s, root.filePath(u"home/.local/share"_s));
    environment.insert(u"XDG_CONFIG_HOME"_s, root.filePath(u"home/.config"_s));
    environment.insert(u"XDG_RUNTIME_DIR"_s, root.filePath(u"runtime"_s));
    m_keyring.setProcessEnvironment(environment);
    m_keyring.start(u"gnome-keyring-daemon"_s, {u"--foreground"_s, u"--unlock"_s, u"--components=secrets"_s});
    m_keyring.write(keyringPassword.toUtf8());
    // With --unlock the daemon reads the password up to the end of its input, so the channel must
    // be closed.
    m_keyring.closeWriteChannel();

    QDBusConnection check = connect(u"private-bus-check"_s);
    bool keyring = false;
    while (!keyring && !deadline.hasExpired() && m_keyring.state() != QProcess::NotRunning) {
        keyring = check.interface()->isServiceRegistered(u"org.freedesktop.secrets"_s);
        // qWait() runs the event loop, which also lets the process state update if the keyring
        // exits.
        if (!keyring)
            QTest::qWait(50);
    }
    QDBusConnection::disconnectFromBus(u"private-bus-check"_s);
    if (!keyring) {
        qWarning("The keyring did not start on the private bus: %s", m_keyring.readAllStandardError().constData());
        return false;
    }
    // Set last, so a failed start leaves this process's environment unchanged. Qt connects to the
    // session bus on first use, so start() must run before anything in the process uses that bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    return true;
}

QDBusConnection PrivateSessionBus::connect(const QString &name) const
{
    return QDBusConnection::connectToBus(m_address, name);
}

bool PrivateSessionBus::addActivatableService(const QString &busName, const QString &executable) const
{
    // The bus runs Exec when a message is sent to a name that nobody owns. start() creates the
    // folder, so before it this write fails.
    const QByteArray contents = "[D-BUS Service]\nName=" + busName.toUtf8() + "\nExec=" + executable.toUtf8() + "\n";
    return writeFile(QDir(serviceFolder()).filePath(busName + u".service"_s), contents);
}
