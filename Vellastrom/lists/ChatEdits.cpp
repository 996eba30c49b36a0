/*
 * Forwards renaming and deleting a chat to the workspace the current server has for the given
 * profile id, which does the actual work.
 */
#include "lists/ChatEdits.h"

#include "model/AgentWorkspace.h"
#include "model/ServerWorkspace.h"

void ChatEdits::setServer(ServerWorkspace *server)
{
    if (server == m_server)
        return;
    m_server = server;
    Q_EMIT serverChanged();
}

bool ChatEdits::canSave(const QString &title)
{
    return !title.trimmed().isEmpty();
}

void ChatEdits::rename(const QString &profileID, const QString &sessionID, const QString &title)
{
    // The QPointer reads as null once the server is destroyed, so a late call ends here.
    if (AgentWorkspace *workspace = m_server ? m_server->workspace(profileID) : nullptr)
        workspace->renameSession(sessionID, title.trimmed());
}

void ChatEdits::remove(const QString &profileID, const QString &sessionID)
{
    if (AgentWorkspace *workspace = m_server ? m_server->workspace(profileID) : nullptr)
        workspace->deleteSession(sessionID);
}
