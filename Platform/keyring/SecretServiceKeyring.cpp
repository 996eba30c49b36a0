#include "SecretServiceKeyring.h"

#include "async/Completion.h"
#include "errors/KeychainError.h"

#include <qt6keychain/keychain.h>

#include <memory>

namespace {

std::optional<int> statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return std::nullopt;
    case QKeychain::EntryNotFound:
        return KeychainError::itemNotFound;
    case QKeychain::AccessDeniedByUser:
        return KeychainError::userCanceled;
    case QKeychain::AccessDenied:
        return KeychainError::authFailed;
    case QKeychain::NotImplemented:
        return KeychainError::unimplemented;
    case QKeychain::CouldNotDeleteEntry:
        return KeychainError::ioError;
    case QKeychain::NoBackendAvailable:
    case QKeychain::OtherError:
        // QtKeychain reports a missing or unreachable Secret Service as OtherError.
        break;
    }
    return KeychainError::notAvailable;
}

// A job outlives a caller that stops waiting: it then deletes itself when it finishes.
struct JobDeleter
{
    void operator()(QKeychain::Job *job) const
    {
        if (finished)
            job->deleteLater();
        else
            job->setAutoDelete(true);
    }
    bool finished = false;
};
using JobHandle = std::unique_ptr<QKeychain::Job, JobDeleter>;

template <typename Job> std::pair<Job *, JobHandle> newJob(const QString &service, const QString &account)
{
    auto *job = new Job(service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(account);
    return {job, JobHandle(job)};
}

// Starts the job and ends when it has finished; throws KeychainError when it failed.
QCoro::Task<void> run(JobHandle &handle, CancellationToken token)
{
    token.throwIfCancelled();
    QKeychain::Job *job = handle.get();
    const Completion<void> done;
    // Armed before start(): a job may finish before anyone awaits it.
    QObject::connect(job, &QKeychain::Job::finished, job, [done] { done.resolve(); });
    job->start();
    co_await done.wait(token);
    handle.get_deleter().finished = true;
    if (const auto status = statusOf(job->error()))
        throw KeychainError(*status, job->errorString());
}

} // namespace

QCoro::Task<QByteArray> SecretServiceKeyring::read(QString service, QString account, CancellationToken token)
{
    auto [job, handle] = newJob<QKeychain::ReadPasswordJob>(service, account);
    co_await run(handle, token);
    const QByteArray secret = job->binaryData();
    co_return secret;
}

QCoro::Task<void> SecretServiceKeyring::write(
    QString service, QString account, QByteArray secret, CancellationToken token)
{
    auto [job, handle] = newJob<QKeychain::WritePasswordJob>(service, account);
    job->setBinaryData(secret);
    co_await run(handle, token);
}

QCoro::Task<void> SecretServiceKeyring::remove(QString service, QString account, CancellationToken token)
{
    auto [job, handle] = newJob<QKeychain::DeletePasswordJob>(service, account);
    try {
        co_await run(handle, token);
    } catch (const KeychainError &error) {
        if (error.status() != KeychainError::itemNotFound)
            throw;
    }
}
