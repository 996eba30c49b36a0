/*
 * Keeps secrets in a hash and lets a test script the failures of calls on it. A call refuses a
 * cancelled token, logs itself in calls, yields to the event loop, takes a queued failure of its
 * own operation if there is one, and only then touches items. A call failed by script is therefore
 * logged but leaves items as they were.
 */
#include "ScriptedKeyring.h"

#include "errors/KeychainError.h"

#include <QCoro/QCoroTimer>

#include <chrono>

namespace {

// Like a real keyring, every call answers from the event loop, never at once.
QCoro::Task<void> answerLater()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

QString itemKey(const QString &service, const QString &account)
{
    return service + u'/' + account;
}

} // namespace

QCoro::Task<QByteArray> ScriptedKeyring::read(QString service, QString account, CancellationToken token)
{
    token.throwIfCancelled();
    record("read", account);
    co_await answerLater();
    // Looked up after the wait, so a failure queued while this call is pending still hits it.
    if (const auto failure = takeFailure(Operation::read))
        throw KeychainError(failure->status, failure->detail);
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
    co_await answerLater();
    if (const auto failure = takeFailure(Operation::write))
        throw KeychainError(failure->status, failure->detail);
    items.insert(itemKey(service, account), secret);
}

QCoro::Task<void> ScriptedKeyring::remove(QString service, QString account, CancellationToken token)
{
    token.throwIfCancelled();
    record("remove", account);
    co_await answerLater();
    if (const auto failure = takeFailure(Operation::remove))
        throw KeychainError(failure->status, failure->detail);
    // Removing an absent key is no error here, whereas read() throws itemNotFound for one.
    items.remove(itemKey(service, account));
}

void ScriptedKeyring::failNext(Operation operation, int status, QString detail)
{
    m_failures.append({operation, status, std::move(detail)});
}

std::optional<ScriptedKeyring::Failure> ScriptedKeyring::takeFailure(Operation operation)
{
    // The oldest failure of this operation is taken and the others stay queued: with write, read,
    // read queued, a read takes index 1 and the write remains first.
    for (qsizetype i = 0; i < m_failures.size(); ++i) {
        if (m_failures[i].operation == operation)
            return m_failures.takeAt(i);
    }
    return std::nullopt;
}

void ScriptedKeyring::record(const char *operation, const QString &account)
{
    calls.append(QString::fromLatin1(operation) + u' ' + account);
}
