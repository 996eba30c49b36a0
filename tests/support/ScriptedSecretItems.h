#pragma once

#include "async/Completion.h"
#include "keyring/SecretItems.h"

#include <QList>
#include <QStringList>

#include <optional>

// Keyring items in memory, answering from the event loop as a real keyring does. Records every
// call as "search", "create" or "remove" with the attributes' account; searches can be held until
// a test releases them, and the next call of a kind can fail with a chosen status.
class ScriptedSecretItems : public SecretItems
{
public:
    QCoro::Task<QList<SecretItem>> search(SecretAttributes attributes, CancellationToken token = {}) override;
    QCoro::Task<void> create(QString label, SecretAttributes attributes, QByteArray secret, bool replace,
        CancellationToken token = {}) override;
    QCoro::Task<void> remove(SecretAttributes attributes, CancellationToken token = {}) override;

    // Searches of the service wait until release().
    void holdSearches(const QString &service) { m_heldService = service; }
    void release();
    // The next call of the kind ("search", "create", "remove") fails with the status.
    void failNext(const QString &kind, int status) { m_failures.append({kind, status}); }

    QList<SecretItem> items;
    QStringList calls;

private:
    std::optional<int> takeFailure(const QString &kind);
    void record(const QString &kind, const SecretAttributes &attributes);

    QString m_heldService;
    Completion<void> m_released;
    QList<std::pair<QString, int>> m_failures;
};
