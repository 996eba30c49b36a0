/*
 * Answers keyring calls from a list of items matched by their attributes. A call refuses a
 * cancelled token, logs itself, yields to the event loop, takes a queued failure of its kind, and
 * then works on the list. A search of the held service also waits for release() after it is
 * logged, so a test can see it in calls while it is pending.
 */
#include "ScriptedSecretItems.h"

#include "errors/KeychainError.h"

#include <QCoro/QCoroTimer>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<void> answerLater()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

// The item may carry attributes that the query lacks, and an empty query matches every item.
bool matches(const SecretAttributes &item, const SecretAttributes &query)
{
    for (auto it = query.cbegin(); it != query.cend(); ++it) {
        if (item.value(it.key()) != it.value())
            return false;
    }
    return true;
}

} // namespace

void ScriptedSecretItems::release()
{
    m_heldService.clear();
    m_released.resolve();
    // A fresh completion lets a later holdSearches() hold again; the resolved one would no longer
    // make a search wait.
    m_released = Completion<void>();
}

std::optional<int> ScriptedSecretItems::takeFailure(const QString &kind)
{
    for (qsizetype i = 0; i < m_failures.size(); ++i) {
        if (m_failures.at(i).first == kind)
            return m_failures.takeAt(i).second;
    }
    return std::nullopt;
}

void ScriptedSecretItems::record(const QString &kind, const SecretAttributes &attributes)
{
    const QString account = attributes.value(u"account"_s);
    calls.append(account.isEmpty() ? kind : kind + u' ' + account);
}

QCoro::Task<QList<SecretItem>> ScriptedSecretItems::search(SecretAttributes attributes, CancellationToken token)
{
    token.throwIfCancelled();
    record(u"search"_s, attributes);
    if (!m_heldService.isEmpty() && attributes.value(u"service"_s) == m_heldService) {
        // A local copy, because release() replaces the member while this search is suspended on
        // it.
        const Completion<void> released = m_released;
        co_await released.wait(token);
    }
    co_await answerLater();
    if (const auto status = takeFailure(u"search"_s))
        throw KeychainError(*status);
    QList<SecretItem> found;
    for (const SecretItem &item : std::as_const(items)) {
        if (matches(item.attributes, attributes))
            found.append(item);
    }
    co_return found;
}

QCoro::Task<void> ScriptedSecretItems::create(
    QString label, SecretAttributes attributes, QByteArray secret, bool replace, CancellationToken token)
{
    Q_UNUSED(label);
    token.throwIfCancelled();
    record(u"create"_s, attributes);
    co_await answerLater();
    if (const auto status = takeFailure(u"create"_s))
        throw KeychainError(*status);
    for (SecretItem &item : items) {
        // The whole attribute set must be equal here, unlike in search and remove: an item with
        // one extra attribute is a different item, so both are kept.
        if (item.attributes != attributes)
            continue;
        if (!replace)
            throw KeychainError(KeychainError::duplicateItem);
        item.secret = secret;
        co_return;
    }
    items.append({attributes, secret});
}

QCoro::Task<void> ScriptedSecretItems::remove(SecretAttributes attributes, CancellationToken token)
{
    token.throwIfCancelled();
    record(u"remove"_s, attributes);
    co_await answerLater();
    if (const auto status = takeFailure(u"remove"_s))
        throw KeychainError(*status);
    // Every match is removed, so a query of a service alone removes all the items of that service.
    const qsizetype removed
        = items.removeIf([&attributes](const SecretItem &item) { return matches(item.attributes, attributes); });
    if (removed == 0)
        throw KeychainError(KeychainError::itemNotFound);
}
