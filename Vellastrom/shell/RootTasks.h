#pragma once

#include "async/KeyedTask.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class AgentWorkspace;
class ServerWorkspace;

// The work the main window's root view starts: the current server's bots, loaded whenever the
// selected connection changes (the application's first request), and the selected bot's first
// page of chats, loaded whenever the workspace is shown for another server or bot. A new key
// cancels the run of the old one; a key set to what it was starts nothing. Keys are applied once
// the view's bindings have settled, so the work always sees the server and bot of its key.
class RootTasks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString connectionKey READ connectionKey WRITE setConnectionKey NOTIFY connectionKeyChanged)
    Q_PROPERTY(ServerWorkspace *server READ server WRITE setServer NOTIFY serverChanged)
    Q_PROPERTY(AgentWorkspace *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_MOC_INCLUDE("model/AgentWorkspace.h")
    Q_MOC_INCLUDE("model/ServerWorkspace.h")

public:
    explicit RootTasks(QObject *parent = nullptr);
    ~RootTasks() override;

    // The selected connection's id; empty without one.
    const QString &connectionKey() const { return m_connectionKey; }
    void setConnectionKey(const QString &key);
    // The current server, if any.
    ServerWorkspace *server() const { return m_server; }
    void setServer(ServerWorkspace *server);
    // The selected bot's workspace while the workspace is shown; none otherwise.
    AgentWorkspace *workspace() const { return m_workspace; }
    void setWorkspace(AgentWorkspace *workspace);

    // The key of the chat-list load: the server's connection id, "-" and the bot's profile id.
    std::optional<QString> workspaceKey() const;

Q_SIGNALS:
    void connectionKeyChanged();
    void serverChanged();
    void workspaceChanged();

private:
    void scheduleKeys();
    void applyKeys();
    QCoro::Task<void> refreshProfiles(QString key, CancellationToken token);
    QCoro::Task<void> refreshChats(QString key, CancellationToken token);

    QString m_connectionKey;
    QPointer<ServerWorkspace> m_server;
    QPointer<AgentWorkspace> m_workspace;
    bool m_keysScheduled = false;
    KeyedTask<QString> m_profileTask;
    KeyedTask<QString> m_chatTask;
};
