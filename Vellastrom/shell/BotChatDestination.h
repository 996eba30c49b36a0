#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

class AgentWorkspace;
class Conversation;
class ServerWorkspace;

// What the Bots tab shows for the bot chat its server's path names: the already opened
// conversation of that bot and chat, or none ("Conversation unavailable"); nothing is created or
// loaded here. While shown, the chat feeds the bot's card: new messages become its preview at
// once, and the end of every send reads the preview from the server again.
class BotChatDestination : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("model/AgentWorkspace.h")
    Q_MOC_INCLUDE("conversation/Conversation.h")
    Q_MOC_INCLUDE("model/ServerWorkspace.h")
    Q_PROPERTY(ServerWorkspace *server READ server WRITE setServer NOTIFY serverChanged)
    // Whether the path names a chat at all.
    Q_PROPERTY(bool hasRoute READ hasRoute NOTIFY conversationChanged)
    // Null while the path is empty or names a bot or chat without a conversation.
    Q_PROPERTY(Conversation *conversation READ conversation NOTIFY conversationChanged)
    Q_PROPERTY(AgentWorkspace *workspace READ workspace NOTIFY conversationChanged)
    // The connection's id, "-", the profile id, "-" and the session id; empty without a conversation.
    Q_PROPERTY(QString identity READ identity NOTIFY conversationChanged)

public:
    explicit BotChatDestination(QObject *parent = nullptr);
    ~BotChatDestination() override;

    ServerWorkspace *server() const { return m_server; }
    void setServer(ServerWorkspace *server);
    bool hasRoute() const { return m_hasRoute; }
    Conversation *conversation() const { return m_conversation; }
    AgentWorkspace *workspace() const;
    QString identity() const;

Q_SIGNALS:
    void serverChanged();
    void conversationChanged();

private:
    void follow();
    void messagesChanged();
    void sendingChanged();

    QPointer<ServerWorkspace> m_server;
    QList<QMetaObject::Connection> m_serverConnections;
    QList<QMetaObject::Connection> m_conversationConnections;
    bool m_hasRoute = false;
    QPointer<AgentWorkspace> m_workspace;
    QPointer<Conversation> m_conversation;
    QString m_sessionID;
};
