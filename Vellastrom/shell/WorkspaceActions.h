#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

class ServerWorkspace;

// What the workspace toolbar's Refresh does: reload the server's bots, then every bot's chat
// preview at once. The work runs to its end whatever happens to the toolbar.
class WorkspaceActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("model/ServerWorkspace.h")
    Q_PROPERTY(ServerWorkspace *server READ server WRITE setServer NOTIFY serverChanged)

public:
    using QObject::QObject;

    ServerWorkspace *server() const { return m_server; }
    void setServer(ServerWorkspace *server);

    // The bots' previews load after the bot list, whether that reload worked or not.
    static QCoro::Task<void> refreshBotsAndPreviews(QPointer<ServerWorkspace> server);
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void serverChanged();

private:
    QPointer<ServerWorkspace> m_server;
};
