#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

class AgentWorkspace;
class Conversation;
class ServerWorkspace;

// What the Chats tab shows beside the list: the conversation of the selected bot's selected
// chat, titled from the bot's loaded chats ("New chat" while they do not hold it), with a key
// that differs for every server, bot and chat so that each chat gets a fresh chat screen. The
// open chat feeds the list back: new messages become its row's preview, and the end of every
// send reloads the bot's first page quietly.
class SelectedConversation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("model/AgentWorkspace.h")
    Q_MOC_INCLUDE("conversation/Conversation.h")
    Q_MOC_INCLUDE("model/ServerWorkspace.h")
    Q_PROPERTY(ServerWorkspace *server READ server WRITE setServer NOTIFY serverChanged)
    // Null while no chat is selected or the bot keeps no conversation for it.
    Q_PROPERTY(Conversation *conversation READ conversation NOTIFY conversationChanged)
    Q_PROPERTY(AgentWorkspace *workspace READ workspace NOTIFY conversationChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    // The connection's id, "-", the profile id, "-" and the session id; empty without a conversation.
    Q_PROPERTY(QString identity READ identity NOTIFY conversationChanged)

public:
    explicit SelectedConversation(QObject *parent = nullptr);
    ~SelectedConversation() override;

    ServerWorkspace *server() const { return m_server; }
    void setServer(ServerWorkspace *server);
    Conversation *conversation() const;
    AgentWorkspace *workspace() const;
    const QString &title() const { return m_title; }
    QString identity() const;

Q_SIGNALS:
    void serverChanged();
    void conversationChanged();
    void titleChanged();

private:
    void watchWorkspace();
    void watchConversation();
    void updateTitle();
    void conversationMessagesChanged();
    void conversationSendingChanged();

    QPointer<ServerWorkspace> m_server;
    QPointer<AgentWorkspace> m_workspace;
    QPointer<Conversation> m_conversation;
    // The bot whose conversation is shown.
    QPointer<AgentWorkspace> m_shownWorkspace;
    QString m_title;
    QMetaObject::Connection m_serverConnection;
    QList<QMetaObject::Connection> m_workspaceConnections;
    QList<QMetaObject::Connection> m_conversationConnections;
};
