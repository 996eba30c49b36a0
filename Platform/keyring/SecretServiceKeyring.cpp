/*
 * Keeps one secret per service and account as an item of a SecretItems store. The two names form
 * the attributes that every lookup, write and removal starts from. A write adds a type mark, and a
 * read decides by that mark whether to decode base64.
 */
#include "SecretServiceKeyring.h"

#include "errors/KeychainError.h"

using namespace Qt::StringLiterals;

namespace {

const QString typeAttribute = u"type"_s;
const QString base64Type = u"base64"_s;

// What names the item of a service and an account.
SecretAttributes accountItem(const QString &service, const QString &account)
{
    return {{u"server"_s, service}, {u"user"_s, account}};
}

} // namespace

SecretServiceKeyring::SecretServiceKeyring(std::shared_ptr<SecretItems> items)
    : m_items(std::move(items))
{ }

QCoro::Task<QByteArray> SecretServiceKeyring::read(QString service, QString account, CancellationToken token)
{
    // The coroutine holds its own share of the store, so the store outlives the wait even if this
    // object goes meanwhile.
    const auto items = m_items;
    const QList<SecretItem> found = co_await items->search(accountItem(service, account), token);
    if (found.isEmpty())
        throw KeychainError(KeychainError::itemNotFound);
    const SecretItem &item = found.first();
    // QtKeychain kept text it was given as text ("plaintext"), bytes in base64.
    if (item.attributes.value(typeAttribute) != base64Type)
        co_return item.secret;
    co_return QByteArray::fromBase64(item.secret);
}

QCoro::Task<void> SecretServiceKeyring::write(
    QString service, QString account, QByteArray secret, CancellationToken token)
{
    const auto items = m_items;
    SecretAttributes attributes = accountItem(service, account);
    // read() and remove() do not ask for the type, so it does not keep them from an item stored as
    // text.
    attributes.insert(typeAttribute, base64Type);
    attributes.insert(u"xdg:schema"_s, u"org.qt.keychain"_s);
    co_await items->create(service, attributes, secret.toBase64(), true, token);
}

QCoro::Task<void> SecretServiceKeyring::remove(QString service, QString account, CancellationToken token)
{
    const auto items = m_items;
    try {
        co_await items->remove(accountItem(service, account), token);
    } catch (const KeychainError &error) {
        // An account without an item counts as removed; other failures reach the caller.
        if (error.status() != KeychainError::itemNotFound)
            throw;
    }
}
