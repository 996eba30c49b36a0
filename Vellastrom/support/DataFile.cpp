/*
 * Gives each path one shared state, found through a process-wide registry, and writes it from a
 * background worker. write() records the contents and starts a worker only if none is running; the
 * worker takes waiting contents until there are none. read() prefers contents that have not landed
 * over the file. The locks cover only the bookkeeping, never the encoding or the disk work.
 */
#include "support/DataFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

Q_LOGGING_CATEGORY(lcDataFile, "vellastrom.data")

using namespace Qt::StringLiterals;

struct DataFile::Shared
{
    QString path;
    QMutex mutex;
    // Guarded by mutex: the contents of the latest write until it has landed (or failed), the
    // write still waiting for the worker, and the worker's run while it has work.
    DataFile::Contents latest;
    DataFile::Contents waiting;
    QFuture<void> worker;
    bool working = false;
};

namespace {

QMutex registryMutex;

// Success needs the folder, a full-length write and the commit; a QSaveFile destroyed without a
// commit leaves the old file in place.
bool writeAtomically(const QString &path, const QByteArray &contents)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qCWarning(lcDataFile) << "Cannot make the folder of" << path;
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit()) {
        qCWarning(lcDataFile) << "Cannot write" << path << ":" << file.errorString();
        return false;
    }
    return true;
}

} // namespace

// One registry for the process, so that every DataFile of a path sees the writes of the others.
// Guarded by registryMutex.
QHash<QString, std::weak_ptr<DataFile::Shared>> &DataFile::registry()
{
    static QHash<QString, std::weak_ptr<Shared>> files;
    return files;
}

std::shared_ptr<DataFile::Shared> DataFile::sharedFor(const QString &path)
{
    const QMutexLocker lock(&registryMutex);
    // A relative and an absolute spelling of one path give the same key; symbolic links are not
    // resolved.
    const QString key = QFileInfo(path).absoluteFilePath();
    if (auto existing = registry().value(key).lock())
        return existing;
    // The registry holds weak pointers, so states no longer in use are swept out whenever a new
    // one is added.
    registry().removeIf([](const auto &entry) { return entry.value().expired(); });
    auto shared = std::make_shared<Shared>();
    shared->path = key;
    registry().insert(key, shared);
    return shared;
}

DataFile::DataFile(const QString &path)
    : m_shared(sharedFor(path))
{ }

QString DataFile::standardFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Vellastrom"_s;
}

const QString &DataFile::path() const
{
    return m_shared->path;
}

std::optional<QByteArray> DataFile::read() const
{
    Contents latest;
    {
        const QMutexLocker lock(&m_shared->mutex);
        latest = m_shared->latest;
    }
    // Called on the copy after the lock is released, so a slow encoding holds up no writer; the
    // worker may be running the same function at that moment.
    if (latest)
        return latest();
    QFile file(m_shared->path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray contents = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return contents;
}

void DataFile::write(Contents contents)
{
    const QMutexLocker lock(&m_shared->mutex);
    m_shared->latest = contents;
    // With A being written, a write of B and then of C leaves only C waiting: the file gets A,
    // then C.
    m_shared->waiting = std::move(contents);
    if (m_shared->working)
        return;
    m_shared->working = true;
    // The worker holds the shared state, not this object, so the write finishes even if every
    // DataFile of the path is gone.
    m_shared->worker = QtConcurrent::run([shared = m_shared] {
        for (;;) {
            Contents next;
            {
                const QMutexLocker lock(&shared->mutex);
                // Checked and cleared under the lock write() takes, so a new write is either seen
                // here or starts a new worker. Only now does latest go, so that until then read()
                // does not fall back to an outdated file.
                if (!shared->waiting) {
                    shared->working = false;
                    shared->latest = nullptr;
                    return;
                }
                next = std::exchange(shared->waiting, nullptr);
            }
            writeAtomically(shared->path, next());
        }
    });
}

void DataFile::waitForWrites() const
{
    waitForWrites(*m_shared);
}

void DataFile::waitForWrites(Shared &shared)
{
    for (;;) {
        QFuture<void> worker;
        {
            const QMutexLocker lock(&shared.mutex);
            if (!shared.working)
                return;
            worker = shared.worker;
        }
        // Waits without the lock, which the worker needs to finish, then looks again, since a
        // later write may have started another run.
        worker.waitForFinished();
    }
}

void DataFile::waitForAllWrites()
{
    // Strong pointers are gathered first and waited on after the registry lock is released, so
    // that other threads can still open files meanwhile.
    QList<std::shared_ptr<Shared>> files;
    {
        const QMutexLocker lock(&registryMutex);
        for (const std::weak_ptr<Shared> &entry : std::as_const(registry()))
            if (auto file = entry.lock())
                files.append(std::move(file));
    }
    for (const std::shared_ptr<Shared> &file : std::as_const(files))
        waitForWrites(*file);
}
