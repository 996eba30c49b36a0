/*
 * Starts the toolbar's reload as a detached coroutine that holds its own weak pointer to the
 * server, so it does not depend on this object.
 */
#include "shell/WorkspaceActions.h"

#include "model/ServerWorkspace.h"
#include "support/DetachedTask.h"

void WorkspaceActions::setServer(ServerWorkspace *server)
{
    if (server == m_server)
        return;
    m_server = server;
    Q_EMIT serverChanged();
}

QCoro::Task<void> WorkspaceActions::refreshBotsAndPreviews(QPointer<ServerWorkspace> server)
{
    if (!server)
        co_return;
    co_await server->refreshProfiles(false, CancellationToken());
    // The server may have been destroyed during the wait above.
    if (server)
        co_await server->refreshBotChatPreviews(CancellationToken());
}

void WorkspaceActions::refresh()
{
    runDetached(refreshBotsAndPreviews(m_server));
}
