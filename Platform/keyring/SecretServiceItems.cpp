#include "SecretServiceItems.h"

#include "SecretSession.h"
#include "async/Completion.h"
#include "dbus/DBusCall.h"
#include "errors/CryptoError.h"
#include "errors/DBusError.h"
#include "errors/KeychainError.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

using namespace Qt::StringLiterals;

namespace {

// The Secret Service's transfer form of a secret: (oayays).
struct TransferredSecret
{
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

} // namespace

Q_DECLARE_METATYPE(TransferredSecret)

// Waits for a prompt's Completed signal, connected before the prompt is shown.
class SecretServicePromptCompletion : public QObject
{
    Q_OBJECT

public:
    explicit SecretServicePromptCompletion(Completion<QDBusVariant> completed)
        : m_completed(std::move(completed))
    { }

public Q_SLOTS:
    void completed(bool dismissed, const QDBusVariant &result)
    {
        if (dismissed)
            m_completed.reject(KeychainError(KeychainError::userCanceled));
        else
            m_completed.resolve(result);
    }

private:
    Completion<QDBusVariant> m_completed;
};

namespace {

QDBusArgument &operator<<(QDBusArgument &argument, const TransferredSecret &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, TransferredSecret &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<TransferredSecret>();
        qDBusRegisterMetaType<SecretAttributes>();
        return true;
    }();
    Q_UNUSED(registered);
}

const QString servicePath = u"/org/freedesktop/secrets"_s;
const QString serviceInterface = u"org.freedesktop.Secret.Service"_s;
const QString itemInterface = u"org.freedesktop.Secret.Item"_s;
const QString promptInterface = u"org.freedesktop.Secret.Prompt"_s;
const QString noObject = u"/"_s;

// The keyring layer's status for a failed call: the service is missing, locked, or the item gone.
KeychainError keychainError(const DBusError &error)
{
    const QString &name = error.name();
    if (name == u"org.freedesktop.Secret.Error.IsLocked"_s || name == u"org.freedesktop.DBus.Error.AccessDenied"_s)
        return KeychainError(KeychainError::authFailed, error.message());
    if (name == u"org.freedesktop.Secret.Error.NoSuchObject"_s || name == u"org.freedesktop.DBus.Error.UnknownObject"_s)
        return KeychainError(KeychainError::itemNotFound, error.message());
    return KeychainError(KeychainError::notAvailable, error.message());
}

class Client
{
public:
    Client(QDBusConnection connection, QString service, CancellationToken token)
        : m_connection(std::move(connection))
        , m_service(std::move(service))
        , m_token(std::move(token))
    { }

    QDBusMessage method(const QString &path, const QString &interface, const QString &name) const
    {
        return QDBusMessage::createMethodCall(m_service, path, interface, name);
    }

    QCoro::Task<QDBusMessage> call(QDBusMessage message)
    {
        try {
            co_return co_await callDBus(m_connection, std::move(message), m_token);
        } catch (const DBusError &error) {
            throw keychainError(error);
        }
    }

    // Shows the prompt, when there is one, and ends with its result.
    QCoro::Task<QDBusVariant> prompt(QDBusObjectPath prompt)
    {
        const Completion<QDBusVariant> completed;
        SecretServicePromptCompletion watcher(completed);
        if (!m_connection.connect(m_service, prompt.path(), promptInterface, u"Completed"_s, &watcher,
                SLOT(completed(bool, QDBusVariant))))
            throw KeychainError(KeychainError::notAvailable, u"The keyring's prompt cannot be followed."_s);
        QDBusMessage show = method(prompt.path(), promptInterface, u"Prompt"_s);
        show << QString();
        co_await call(show);
        const QDBusVariant result = co_await completed.wait(m_token);
        m_connection.disconnect(
            m_service, prompt.path(), promptInterface, u"Completed"_s, &watcher, SLOT(completed(bool, QDBusVariant)));
        co_return result;
    }

    // Unlocked and locked items with these attributes.
    QCoro::Task<QList<QDBusObjectPath>> searchPaths(SecretAttributes attributes, bool unlock)
    {
        QDBusMessage search = method(servicePath, serviceInterface, u"SearchItems"_s);
        search << QVariant::fromValue(attributes);
        const QDBusMessage found = co_await call(search);
        QList<QDBusObjectPath> paths = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().value(0));
        const auto locked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().value(1));
        if (locked.isEmpty())
            co_return paths;
        if (!unlock) {
            paths.append(locked);
            co_return paths;
        }
        QDBusMessage unlocking = method(servicePath, serviceInterface, u"Unlock"_s);
        unlocking << QVariant::fromValue(locked);
        const QDBusMessage unlocked = co_await call(unlocking);
        const auto promptPath = qdbus_cast<QDBusObjectPath>(unlocked.arguments().value(1));
        QList<QDBusObjectPath> opened = qdbus_cast<QList<QDBusObjectPath>>(unlocked.arguments().value(0));
        if (promptPath.path() != noObject) {
            const QDBusVariant result = co_await prompt(promptPath);
            opened = qdbus_cast<QList<QDBusObjectPath>>(result.variant());
        }
        if (opened.size() != locked.size())
            throw KeychainError(KeychainError::authFailed, u"The keyring stayed locked."_s);
        paths.append(opened);
        co_return paths;
    }

    QCoro::Task<QDBusObjectPath> openSession(SecretSession &session)
    {
        QDBusMessage open = method(servicePath, serviceInterface, u"OpenSession"_s);
        open << QString::fromLatin1(SecretSession::algorithm)
             << QVariant::fromValue(QDBusVariant(session.publicValue()));
        const QDBusMessage opened = co_await call(open);
        const QByteArray answer = qdbus_cast<QDBusVariant>(opened.arguments().value(0)).variant().toByteArray();
        const auto path = qdbus_cast<QDBusObjectPath>(opened.arguments().value(1));
        try {
            session.agree(answer);
        } catch (const CryptoError &) {
            throw KeychainError(KeychainError::notAvailable, u"The keyring offered no usable encrypted session."_s);
        }
        co_return path;
    }

    void closeSession(const QDBusObjectPath &path)
    {
        m_connection.call(method(path.path(), u"org.freedesktop.Secret.Session"_s, u"Close"_s), QDBus::NoBlock);
    }

    QCoro::Task<SecretAttributes> attributes(QDBusObjectPath item)
    {
        QDBusMessage get = method(item.path(), u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
        get << itemInterface << u"Attributes"_s;
        const QDBusMessage reply = co_await call(get);
        const QDBusVariant value = qdbus_cast<QDBusVariant>(reply.arguments().value(0));
        co_return qdbus_cast<SecretAttributes>(value.variant());
    }

    QCoro::Task<QDBusObjectPath> defaultCollection()
    {
        QDBusMessage read = method(servicePath, serviceInterface, u"ReadAlias"_s);
        read << u"default"_s;
        const QDBusMessage reply = co_await call(read);
        const auto path = qdbus_cast<QDBusObjectPath>(reply.arguments().value(0));
        if (path.path() == noObject)
            throw KeychainError(KeychainError::notAvailable, u"There is no default keyring."_s);
        co_return path;
    }

private:
    QDBusConnection m_connection;
    QString m_service;
    CancellationToken m_token;
};

// The secrets of the items in a reply of GetSecrets: a{o(oayays)}.
QHash<QString, TransferredSecret> secretsOf(const QDBusMessage &reply)
{
    QHash<QString, TransferredSecret> secrets;
    const auto argument = reply.arguments().value(0).value<QDBusArgument>();
    argument.beginMap();
    while (!argument.atEnd()) {
        QDBusObjectPath path;
        TransferredSecret secret;
        argument.beginMapEntry();
        argument >> path >> secret;
        argument.endMapEntry();
        secrets.insert(path.path(), secret);
    }
    argument.endMap();
    return secrets;
}

} // namespace

SecretServiceItems::SecretServiceItems(QDBusConnection connection, QString service)
    : m_connection(std::move(connection))
    , m_service(std::move(service))
{
    registerTypes();
}

QCoro::Task<QList<SecretItem>> SecretServiceItems::search(SecretAttributes attributes, CancellationToken token)
{
    Client client(m_connection, m_service, token);
    const QList<QDBusObjectPath> paths = co_await client.searchPaths(std::move(attributes), true);
    QList<SecretItem> items;
    if (paths.isEmpty())
        co_return items;
    SecretSession session;
    const QDBusObjectPath sessionPath = co_await client.openSession(session);
    QDBusMessage get = client.method(servicePath, serviceInterface, u"GetSecrets"_s);
    get << QVariant::fromValue(paths) << QVariant::fromValue(sessionPath);
    QDBusMessage reply;
    try {
        reply = co_await client.call(get);
    } catch (...) {
        client.closeSession(sessionPath);
        throw;
    }
    client.closeSession(sessionPath);
    const QHash<QString, TransferredSecret> secrets = secretsOf(reply);
    for (const QDBusObjectPath &path : paths) {
        const auto secret = secrets.constFind(path.path());
        // An item deleted since the search is no longer there.
        if (secret == secrets.cend())
            continue;
        SecretItem item;
        item.attributes = co_await client.attributes(path);
        try {
            item.secret = session.open({secret->parameters, secret->value}).view().toByteArray();
        } catch (const CryptoError &) {
            throw KeychainError(KeychainError::ioError, u"The keyring sent a secret that does not decrypt."_s);
        }
        items.append(std::move(item));
    }
    co_return items;
}

QCoro::Task<void> SecretServiceItems::create(
    QString label, SecretAttributes attributes, QByteArray secret, bool replace, CancellationToken token)
{
    Client client(m_connection, m_service, token);
    if (!replace && !(co_await client.searchPaths(attributes, false)).isEmpty())
        throw KeychainError(KeychainError::duplicateItem);
    const QDBusObjectPath collection = co_await client.defaultCollection();
    SecretSession session;
    const QDBusObjectPath sessionPath = co_await client.openSession(session);
    const SecretSession::Sealed sealed = session.seal(secret);
    const TransferredSecret transferred{sessionPath, sealed.parameters, sealed.value, u"application/octet-stream"_s};
    const QVariantMap properties{{u"org.freedesktop.Secret.Item.Label"_s, label},
        {u"org.freedesktop.Secret.Item.Attributes"_s, QVariant::fromValue(attributes)}};
    QDBusMessage createItem = client.method(collection.path(), u"org.freedesktop.Secret.Collection"_s, u"CreateItem"_s);
    createItem << properties << QVariant::fromValue(transferred) << replace;
    QDBusMessage created;
    try {
        created = co_await client.call(createItem);
    } catch (...) {
        client.closeSession(sessionPath);
        throw;
    }
    const auto promptPath = qdbus_cast<QDBusObjectPath>(created.arguments().value(1));
    if (promptPath.path() != noObject) {
        try {
            co_await client.prompt(promptPath);
        } catch (...) {
            client.closeSession(sessionPath);
            throw;
        }
    }
    client.closeSession(sessionPath);
}

QCoro::Task<void> SecretServiceItems::remove(SecretAttributes attributes, CancellationToken token)
{
    Client client(m_connection, m_service, token);
    const QList<QDBusObjectPath> paths = co_await client.searchPaths(std::move(attributes), false);
    if (paths.isEmpty())
        throw KeychainError(KeychainError::itemNotFound);
    for (const QDBusObjectPath &path : paths) {
        const QDBusMessage deleted = co_await client.call(client.method(path.path(), itemInterface, u"Delete"_s));
        const auto promptPath = qdbus_cast<QDBusObjectPath>(deleted.arguments().value(0));
        if (promptPath.path() != noObject)
            co_await client.prompt(promptPath);
    }
}

#include "SecretServiceItems.moc"
