#include "ScriptedKeyring.h"

#include "errors/KeychainError.h"

namespace {

QString itemKey(const QString &service, const QString &account)
{
    return service + u'/' + account;
}

} // namespace

QCoro::Task<QByteArray> ScriptedKeyring::read(QString service, QString account, CancellationToken token)
{
    token.throwIfCancelled();
    record("read", account);
    if (const auto status = takeFailure(Operation::read))
        throw KeychainError(*status);
    const auto found = items.constFind(itemKey(service, account));
    if (found == items.constEnd())
        throw KeychainError(KeychainError::itemNotFound);
    const QByteArray secret = *found;
    co_return secret;
}

QCoro::Task<void> ScriptedKeyring::write(QString service, QString account, QByteArray secret, CancellationToken token)
{
    token.throwIfCancelled();
    record("write", account);
    if (const auto status = takeFailure(Operation::write))
        throw KeychainError(*status);
    items.insert(itemKey(service, account), secret);
    co_return;
}

QCoro::Task<void> ScriptedKeyring::remove(QString service, QString account, CancellationToken token)
{
    token.throwIfCancelled();
    record("remove", account);
    if (const auto status = takeFailure(Operation::remove))
        throw KeychainError(*status);
    items.remove(itemKey(service, account));
    co_return;
}

void ScriptedKeyring::failNext(Operation operation, int status)
{
    m_failures.append({operation, status});
}

std::optional<int> ScriptedKeyring::takeFailure(Operation operation)
{
    for (qsizetype i = 0; i < m_failures.size(); ++i) {
        if (m_failures[i].first == operation)
            return m_failures.takeAt(i).second;
    }
    return std::nullopt;
}

void ScriptedKeyring::record(const char *operation, const QString &account)
{
    calls.append(QString::fromLatin1(operation) + u' ' + account);
}
