/*
 * Turns property changes into keys for two keyed loads. Every setter stores its value, emits and
 * asks for a pass queued on the event loop; that pass hands over both keys, and the loads read the
 * server and workspace held when they run. Both objects are held weakly, so they are checked
 * before use.
 */
#include "shell/RootTasks.h"

#include "model/AgentWorkspace.h"
#include "model/ServerWorkspace.h"
#include "text/UuidText.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace {

// Both loads keep their failure in the workspace they load; anything else escaping is a fault.
void reportFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        qWarning("Vellastrom: a load of the main window failed: %s", error.what());
    }
}

} // namespace

RootTasks::RootTasks(QObject *parent)
    : QObject(parent)
    , m_profileTask([this](QString key, CancellationToken token) { return refreshProfiles(key, token); }, reportFailure)
    , m_chatTask([this](QString key, CancellationToken token) { return refreshChats(key, token); }, reportFailure)
{
    // Applies the initial keys even when no property is ever set.
    scheduleKeys();
}

RootTasks::~RootTasks() = default;

void RootTasks::setConnectionKey(const QString &key)
{
    if (key == m_connectionKey)
        return;
    m_connectionKey = key;
    Q_EMIT connectionKeyChanged();
    scheduleKeys();
}

void RootTasks::setServer(ServerWorkspace *server)
{
    if (server == m_server)
        return;
    m_server = server;
    Q_EMIT serverChanged();
    scheduleKeys();
}

void RootTasks::setWorkspace(AgentWorkspace *workspace)
{
    if (workspace == m_workspace)
        return;
    m_workspace = workspace;
    Q_EMIT workspaceChanged();
    scheduleKeys();
}

std::optional<QString> RootTasks::workspaceKey() const
{
    if (!m_server || !m_workspace)
        return std::nullopt;
    // Connection id a1 and profile id p2 give "a1-p2".
    return uuidText(m_server->connection().id) + u"-"_s + m_workspace->profileID();
}

void RootTasks::scheduleKeys()
{
    if (m_keysScheduled)
        return;
    // Three setters called in a row queue a single pass: the first sets the flag, the others
    // return above.
    m_keysScheduled = true;
    QMetaObject::invokeMethod(this, &RootTasks::applyKeys, Qt::QueuedConnection);
}

void RootTasks::applyKeys()
{
    // Cleared before the keys are set, so that a change made meanwhile queues another pass.
    m_keysScheduled = false;
    m_profileTask.setKey(m_connectionKey);
    m_chatTask.setKey(workspaceKey());
}

// The key only tells runs apart; the load itself goes to the current server.
QCoro::Task<void> RootTasks::refreshProfiles(QString, CancellationToken token)
{
    if (m_server)
        co_await m_server->refreshProfiles(false, std::move(token));
}

QCoro::Task<void> RootTasks::refreshChats(QString, CancellationToken token)
{
    if (m_workspace)
        co_await m_workspace->refresh(false, false, false, std::move(token));
}
