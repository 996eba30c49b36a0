#pragma once

#include "api/VoderiClient.h"
#include "async/LifetimeGuard.h"
#include "async/SharedTask.h"
#include "model/ServerCapabilities.h"
#include "model/SessionPreview.h"

#include <QHash>
#include <QObject>
#include <QQmlEngine>

#include <functional>
#include <optional>

class Conversation;
class SessionListModel;

// One bot of one server: its chat list loaded page by page with cached preview texts, its open
// conversations by session id, its own "Bot Chat", and the chat edits (new, delete, archive,
// restore, rename). Lives on the GUI thread; every operation only awaits the network and never
// throws to its caller: failures land in `error` (or `botChatPreviewError`). An operation that
// is running when the workspace is destroyed ends without touching it.
//
// The coroutines are the C++ interface; QML calls the void overloads of the same names, which
// start the operation and return at once.
class AgentWorkspace : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("An agent workspace belongs to its server workspace.")
    Q_MOC_INCLUDE("conversation/Conversation.h")
    Q_MOC_INCLUDE("model/SessionListModel.h")
    Q_PROPERTY(QString profileID READ profileID NOTIFY profileChanged)
    Q_PROPERTY(QString profileName READ profileName NOTIFY profileChanged)
    Q_PROPERTY(QString profileModel READ profileModel NOTIFY profileChanged)
    Q_PROPERTY(QString profileSymbol READ profileSymbol NOTIFY profileChanged)
    Q_PROPERTY(bool isPreview READ isPreview CONSTANT)
    Q_PROPERTY(SessionListModel *sessions READ sessionList CONSTANT)
    Q_PROPERTY(SessionListModel *archivedSessions READ archivedSessionList CONSTANT)
    Q_PROPERTY(int archiveRevision READ archiveRevision NOTIFY archiveRevisionChanged)
    Q_PROPERTY(QVariant botChat READ botChatValue NOTIFY botChatChanged)
    Q_PROPERTY(QVariant botChatPreviewError READ botChatPreviewErrorValue NOTIFY botChatPreviewErrorChanged)
    Q_PROPERTY(QVariant selectedSessionID READ selectedSessionIDValue WRITE setSelectedSessionIDValue NOTIFY
            selectedSessionIDChanged)
    Q_PROPERTY(Conversation *selectedConversation READ selectedConversation NOTIFY selectedConversationChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isCreating READ isCreating NOTIFY isCreatingChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY hasMoreChanged)
    Q_PROPERTY(QVariant error READ errorValue WRITE setErrorValue NOTIFY errorChanged)
    Q_PROPERTY(bool hasRunningConversations READ hasRunningConversations NOTIFY runningConversationsChanged)

public:
    static constexpr qint64 pageSize = 50;
    static constexpr int previewBatchSize = 4;
    // How many pages after the first a quiet first-page reload reads again, one after another.
    static constexpr qint64 maxRereadPages = 10;

    AgentWorkspace(AgentProfile profile, std::shared_ptr<DashboardServer> server, QObject *parent = nullptr);
    // A sample workspace of preview mode: three sample chats with their conversations and the
    // first one as the bot chat. It never contacts a server.
    static AgentWorkspace *preview(AgentProfile profile, QObject *parent = nullptr);

    const AgentProfile &profile() const { return m_profile; }
    // Observers hear of it only when a field differs. The client keeps the profile it was made with.
    void setProfile(AgentProfile profile);
    QString profileID() const { return m_profile.id; }
    QString profileName() const { return m_profile.name; }
    QString profileModel() const { return m_profile.model.value_or(QString()); }
    QString profileSymbol() const { return m_profile.symbol; }
    bool isPreview() const { return m_isPreview; }
    const VoderiClient &client() const { return m_client; }

    const QList<VoderiSession> &sessions() const;
    void setSessions(QList<VoderiSession> sessions);
    const QList<VoderiSession> &archivedSessions() const;
    void setArchivedSessions(QList<VoderiSession> sessions);
    SessionListModel *sessionList() const { return m_sessions; }
    SessionListModel *archivedSessionList() const { return m_archivedSessions; }
    int archiveRevision() const { return m_archiveRevision; }

    const std::optional<VoderiSession> &botChat() const { return m_botChat; }
    void setBotChat(std::optional<VoderiSession> botChat);
    const std::optional<QString> &botChatPreviewError() const { return m_botChatPreviewError; }
    void setBotChatPreviewError(std::optional<QString> error);
    const std::optional<QString> &selectedSessionID() const { return m_selectedSessionID; }
    void setSelectedSessionID(std::optional<QString> sessionID);
    const std::optional<ServerCapabilities> &capabilities() const { return m_capabilities; }
    void setCapabilities(std::optional<ServerCapabilities> capabilities);
    bool isLoading() const { return m_isLoading; }
    bool isCreating() const { return m_isCreating; }
    bool hasMore() const { return m_hasMore; }
    const std::optional<QString> &error() const { return m_error; }
    void setError(std::optional<QString> error);

    // Bookkeeping of the list loads.
    qint64 nextOffset() const { return m_nextOffset; }
    quint64 listGeneration() const { return m_listGeneration; }
    bool isListLoadRunning() const { return m_listRefresh.isValid(); }
    const QHash<QString, SessionPreview> &previews() const { return m_previews; }

    // Called with a chat's session id when its conversation is retired or the chat archived.
    void setDidRetireConversation(std::function<void(const QString &sessionID)> handler);

    // Conversations.
    const QHash<QString, Conversation *> &conversations() const { return m_conversations; }
    // The busy ones, by ascending session id (code-point order).
    QList<Conversation *> runningConversations() const;
    bool hasRunningConversations() const { return !runningConversations().isEmpty(); }
    // For a bot that is no longer listed: every conversation loses its secure-input requests and
    // its running turn; the conversations stay.
    void cancelConversationTasks();

    // The chat list. loadMore: the next page, appended; else the first page, replacing the list
    // (a quiet one keeps the pages loaded after the first and reads them again: up to
    // maxRereadPages of them, one at a time, their changed chats' previews too; pages past those
    // keep their older chats). quiet: no loading state and an old
    // error kept. rerun: when a load is running, wait for it and then load again (else its
    // outcome stands for this call). Cancelling the token cancels a load this call started; a
    // load it only waits for runs on.
    QCoro::Task<void> refresh(bool loadMore, bool quiet, bool rerun, CancellationToken token);
    Q_INVOKABLE void refresh(bool loadMore, bool quiet, bool rerun);

    // Selects the chat and makes sure it has a conversation; none clears the selection.
    void conversation(const std::optional<QString> &sessionID);
    Q_INVOKABLE Conversation *existingConversation(const QString &sessionID) const;
    Conversation *selectedConversation() const;
    // The bot's own chat, listed and given a conversation; none while a chat is being created
    // or loaded, or after a failure.
    QCoro::Task<std::optional<VoderiSession>> loadBotChat();
    // A new chat at the top of the list with a conversation marked new; its id, or none while a
    // chat is being created or loaded, or after a failure.
    QCoro::Task<std::optional<QString>> createSession(bool select);
    // Carries the conversation's newest message into the chat list and the bot chat.
    Q_INVOKABLE void updatePreview(Conversation *conversation);
    QCoro::Task<void> refreshBotChatPreview(CancellationToken token);
    Q_INVOKABLE void refreshBotChatPreview();

    // The chat edits. QML names the chat by its session id (a listed, archived or bot chat).
    QCoro::Task<void> deleteSession(VoderiSession session);
    Q_INVOKABLE void deleteSession(const QString &sessionID);
    // Returns whether the chat was archived (or restored).
    QCoro::Task<bool> setArchived(VoderiSession session, bool archived);
    Q_INVOKABLE void setArchived(const QString &sessionID, bool archived);
    QCoro::Task<void> renameSession(VoderiSession session, QString title);
    Q_INVOKABLE void renameSession(const QString &sessionID, const QString &title);
    // Drops the chat's live state: its conversation, preview, archive entry and selection.
    void retireConversation(const QString &sessionID);

Q_SIGNALS:
    void profileChanged();
    void archiveRevisionChanged();
    void botChatChanged();
    void botChatPreviewErrorChanged();
    void selectedSessionIDChanged();
    void selectedConversationChanged();
    void capabilitiesChanged();
    void isLoadingChanged();
    void isCreatingChanged();
    void hasMoreChanged();
    void errorChanged();
    void conversationsChanged();
    // A conversation started or stopped being busy, or a busy one came or went.
    void runningConversationsChanged();

private:
    AgentWorkspace(AgentProfile profile, std::shared_ptr<DashboardServer> server, bool isPreview, QObject *parent);

    QCoro::Task<void> loadSessions(bool loadMore, bool quiet, CancellationToken loadToken);
    void failLoading(const std::exception_ptr &failure, const CancellationToken &token);
    QList<VoderiSession> withCachedPreviews(const QList<VoderiSession> &page) const;
    // The server leaves the bot's own chat out of its list; it stays a row of the list.
    void keepBotChat(QList<VoderiSession> &shown) const;
    void applyPage(const QList<VoderiSession> &page, bool loadMore);
    void applyReloadedPages(
        const QList<VoderiSession> &firstPage, const QList<QList<VoderiSession>> &laterPages, bool complete);
    void applyPreview(const VoderiSession &session, const QString &text);
    void dropCachesOfUnlistedChats();
    QCoro::Task<void> reloadQuietly();

    void failCreating(const std::exception_ptr &failure);
    Conversation *createConversation(const QString &sessionID, std::optional<QString> modelName, bool isNewChat);
    void discardConversation(Conversation *conversation);
    std::optional<QString> modelName(const VoderiSession &session) const;
    std::optional<VoderiSession> findSession(const QString &sessionID) const;
    qsizetype sessionIndex(const QString &sessionID) const;
    void setIsLoading(bool loading);
    void setIsCreating(bool creating);
    void setHasMore(bool hasMore);
    void raiseArchiveRevision();
    Clock::Duration now() const;

    QVariant botChatValue() const;
    QVariant botChatPreviewErrorValue() const;
    QVariant selectedSessionIDValue() const;
    void setSelectedSessionIDValue(const QVariant &value);
    QVariant errorValue() const;
    void setErrorValue(const QVariant &value);

    AgentProfile m_profile;
    bool m_isPreview;
    SessionListModel *m_sessions;
    SessionListModel *m_archivedSessions;
    int m_archiveRevision = 0;
    std::optional<VoderiSession> m_botChat;
    std::optional<QString> m_botChatPreviewError;
    std::optional<QString> m_selectedSessionID;
    std::optional<ServerCapabilities> m_capabilities;
    bool m_isLoading = false;
    bool m_isCreating = false;
    bool m_hasMore = false;
    std::optional<QString> m_error;
    qint64 m_nextOffset = 0;
    SharedTask<void> m_listRefresh;
    quint64 m_listGeneration = 0;
    bool m_refreshingBotChat = false;
    std::function<void(const QString &)> m_didRetireConversation;
    QHash<QString, SessionPreview> m_previews;
    QHash<QString, Conversation *> m_conversations;
    VoderiClient m_client;
    LifetimeGuard m_lifetime;
};
