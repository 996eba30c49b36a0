#pragma once

#include "async/CancellationToken.h"
#include "async/LifetimeGuard.h"
#include "lists/OwnedChat.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AgentWorkspace;
class Conversation;

// One archived chat, read-only, for the archived conversation reader: each time the reader comes
// on screen its messages are read into a conversation of the reader's own (never the workspace's,
// never observed or refreshed), whose rows the native chat rows draw and which fetches the rows'
// attachments. Restoring moves the chat back to the bot's chats. In preview mode the messages are
// those of the workspace's sample conversation for the chat, and nothing is sent.
class ArchivedConversationReader : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("conversation/Conversation.h")
    Q_MOC_INCLUDE("model/AgentWorkspace.h")
    // The chat as the archived chats list gives it (an OwnedChat).
    Q_PROPERTY(QVariant chat READ chatValue WRITE setChatValue NOTIFY chatChanged)
    // The bot whose chat it is.
    Q_PROPERTY(QString profileID READ profileID NOTIFY chatChanged)
    Q_PROPERTY(AgentWorkspace *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_PROPERTY(bool isPreview READ isPreview WRITE setPreview NOTIFY isPreviewChanged)
    Q_PROPERTY(QString title READ title NOTIFY chatChanged)
    // "Archived · " and the bot's name.
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY workspaceChanged)
    Q_PROPERTY(Conversation *conversation READ conversation NOTIFY conversationChanged)
    // "rows", "loading" or "nothing" (see contentState()).
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    Q_PROPERTY(QVariant error READ errorValue WRITE setErrorValue NOTIFY errorChanged)
    Q_PROPERTY(bool isRestoring READ isRestoring NOTIFY isRestoringChanged)

public:
    enum class ContentState { rows, loading, nothing };
    // The reader shows the conversation's rows once one was read, that it is loading while a read
    // runs, and otherwise (a failed read left none) nothing: its alert told why.
    static ContentState contentState(bool hasConversation, bool isLoading);

    explicit ArchivedConversationReader(QObject *parent = nullptr);
    ~ArchivedConversationReader() override;

    const std::optional<OwnedChat> &chat() const { return m_chat; }
    void setChat(std::optional<OwnedChat> chat);
    AgentWorkspace *workspace() const;
    void setWorkspace(AgentWorkspace *workspace);
    bool isPreview() const { return m_isPreview; }
    void setPreview(bool preview);
    QString profileID() const { return m_chat ? m_chat->profileID : QString(); }
    QString title() const;
    QString subtitle() const;
    Conversation *conversation() const;
    QString state() const;
    const std::optional<QString> &error() const { return m_error; }
    bool isRestoring() const { return m_isRestoring; }

    // Reads the chat's messages into a new conversation; the view calls it each time it comes on
    // screen, and the read ends when the view goes (stopLoading) or the reader does.
    QCoro::Task<void> load(CancellationToken token);
    Q_INVOKABLE void startLoading();
    Q_INVOKABLE void stopLoading();
    // Back among the bot's chats; restored() follows when it worked, the workspace's failure
    // otherwise.
    QCoro::Task<void> restore();
    Q_INVOKABLE void startRestoring();

Q_SIGNALS:
    void chatChanged();
    void workspaceChanged();
    void isPreviewChanged();
    void conversationChanged();
    void stateChanged();
    void errorChanged();
    void isRestoringChanged();
    // The chat is no longer archived: the reader closes.
    void restored();

private:
    QVariant chatValue() const;
    void setChatValue(const QVariant &value);
    QVariant errorValue() const;
    void setErrorValue(const QVariant &value);
    void setError(std::optional<QString> error);
    // Takes the conversation as its own child.
    void setConversation(Conversation *conversation);
    void setLoading(bool loading);

    std::optional<OwnedChat> m_chat;
    QPointer<AgentWorkspace> m_workspace;
    bool m_isPreview = false;
    QPointer<Conversation> m_conversation;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    bool m_isRestoring = false;
    std::optional<CancellationSource> m_loading;
    // Last, so that it is destroyed first.
    LifetimeGuard m_lifetime;
};
