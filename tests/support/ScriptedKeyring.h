#pragma once

#include "keyring/Keyring.h"

#include <QHash>
#include <QList>

#include <optional>

// A keyring in memory whose next calls can be made to fail with a chosen status. Records every
// call as "read ACCOUNT", "write ACCOUNT" or "remove ACCOUNT".
class ScriptedKeyring : public Keyring
{
public:
    enum class Operation { read, write, remove };

    QCoro::Task<QByteArray> read(QString service, QString account, CancellationToken token = {}) override;
    QCoro::Task<void> write(QString service, QString account, QByteArray secret, CancellationToken token = {}) override;
    QCoro::Task<void> remove(QString service, QString account, CancellationToken token = {}) override;

    // The next call of the operation fails with the status, and the keyring's words, instead of
    // running.
    void failNext(Operation operation, int status, QString detail = {});

    QHash<QString, QByteArray> items; // by "service/account"
    QStringList calls;

private:
    struct Failure
    {
        Operation operation;
        int status;
        QString detail;
    };

    std::optional<Failure> takeFailure(Operation operation);
    void record(const char *operation, const QString &account);

    QList<Failure> m_failures;
};
