// The workspace's state, its setters and its conversation cache.
#include "model/AgentWorkspace.h"

#include "conversation/Conversation.h"
#include "model/SessionListModel.h"
#include "support/DetachedTask.h"
#include "support/OptionalText.h"

#include <algorithm>

AgentWorkspace::AgentWorkspace(AgentProfile profile, std::shared_ptr<DashboardServer> server, QObject *parent)
    : AgentWorkspace(std::move(profile), std::move(server), false, parent)
{ }

// Members are initialised in the order of their declaration, m_profile well before m_client. The
// profile is therefore copied first and moved only into the client.
AgentWorkspace::AgentWorkspace(
    AgentProfile profile, std::shared_ptr<DashboardServer> server, bool isPreview, QObject *parent)
    : QObject(parent)
    , m_profile(profile)
    , m_isPreview(isPreview)
    , m_sessions(new SessionListModel(this))
    , m_archivedSessions(new SessionListModel(this))
    , m_client(std::move(profile), std::move(server))
{ }

void AgentWorkspace::setProfile(AgentProfile profile)
{
    if (profile == m_profile)
        return;
    m_profile = std::move(profile);
    Q_EMIT profileChanged();
}

const QList<VoderiSession> &AgentWorkspace::sessions() const
{
    return m_sessions->values();
}

// Fills the existing model rather than replacing it, because QML reads the model pointer as a
// CONSTANT property.
void AgentWorkspace::setSessions(QList<VoderiSession> sessions)
{
    m_sessions->assign(std::move(sessions));
}

const QList<VoderiSession> &AgentWorkspace::archivedSessions() const
{
    return m_archivedSessions->values();
}

void AgentWorkspace::setArchivedSessions(QList<VoderiSession> sessions)
{
    m_archivedSessions->assign(std::move(sessions));
}

void AgentWorkspace::setBotChat(std::optional<VoderiSession> botChat)
{
    if (botChat == m_botChat)
        return;
    m_botChat = std::move(botChat);
    Q_EMIT botChatChanged();
}

void AgentWorkspace::setBotChatPreviewError(std::optional<QString> error)
{
    if (error == m_botChatPreviewError)
        return;
    m_botChatPreviewError = std::move(error);
    Q_EMIT botChatPreviewErrorChanged();
}

// The selected conversation is looked up by this id, so both signals belong together. The id may
// name a chat without a conversation, which reads as null.
void AgentWorkspace::setSelectedSessionID(std::optional<QString> sessionID)
{
    if (sessionID == m_selectedSessionID)
        return;
    m_selectedSessionID = std::move(sessionID);
    Q_EMIT selectedSessionIDChanged();
    Q_EMIT selectedConversationChanged();
}

void AgentWorkspace::setCapabilities(std::optional<ServerCapabilities> capabilities)
{
    if (capabilities == m_capabilities)
        return;
    m_capabilities = std::move(capabilities);
    Q_EMIT capabilitiesChanged();
}

void AgentWorkspace::setError(std::optional<QString> error)
{
    // A new failure with the same text as the one still held emits nothing; it is announced again
    // only if the error was cleared in between.
    if (error == m_error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

void AgentWorkspace::setIsLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void AgentWorkspace::setIsCreating(bool creating)
{
    if (creating == m_isCreating)
        return;
    m_isCreating = creating;
    Q_EMIT isCreatingChanged();
}

void AgentWorkspace::setHasMore(bool hasMore)
{
    if (hasMore == m_hasMore)
        return;
    m_hasMore = hasMore;
    Q_EMIT hasMoreChanged();
}

// A counter rather than a flag, so that every call is a change observers can see.
void AgentWorkspace::raiseArchiveRevision()
{
    ++m_archiveRevision;
    Q_EMIT archiveRevisionChanged();
}

Clock::Duration AgentWorkspace::now() const
{
    return m_client.server()->clock()->now();
}

// There is one handler; a later call replaces it.
void AgentWorkspace::setDidRetireConversation(std::function<void(const QString &)> handler)
{
    m_didRetireConversation = std::move(handler);
}

QList<Conversation *> AgentWorkspace::runningConversations() const
{
    QList<Conversation *> running;
    for (Conversation *conversation : m_conversations) {
        if (conversation->isBusy())
            running.append(conversation);
    }
    // The hash has no fixed order. Code points are compared because QString's own order goes by
    // UTF-16 units, which would put U+10000 before U+E000.
    std::sort(running.begin(), running.end(),
        [](const Conversation *a, const Conversation *b) { return a->id().toUcs4() < b->id().toUcs4(); });
    return running;
}

void AgentWorkspace::cancelConversationTasks()
{
    // The constant view keeps the loop from detaching the hash, which could copy it.
    for (Conversation *conversation : std::as_const(m_conversations)) {
        conversation->setSecureInputs({});
        conversation->cancelTask();
    }
}

Conversation *AgentWorkspace::existingConversation(const QString &sessionID) const
{
    return m_conversations.value(sessionID);
}

Conversation *AgentWorkspace::selectedConversation() const
{
    return m_selectedSessionID ? m_conversations.value(*m_selectedSessionID) : nullptr;
}

// Makes a conversation owned by this workspace and stores it under the session id, in place of an
// earlier one. The new one is inserted before the old one is discarded, so a lookup during the
// discard already finds the new one.
Conversation *AgentWorkspace::createConversation(
    const QString &sessionID, std::optional<QString> modelName, bool isNewChat)
{
    auto *conversation = new Conversation(sessionID, m_client, m_isPreview, std::move(modelName), isNewChat, this);
    connect(conversation, &Conversation::isBusyChanged, this, &AgentWorkspace::runningConversationsChanged);
    Conversation *replaced = m_conversations.value(sessionID);
    m_conversations.insert(sessionID, conversation);
    if (replaced)
        discardConversation(replaced);
    Q_EMIT conversationsChanged();
    // The selected id is the same, but the object behind it is new.
    if (m_selectedSessionID == sessionID)
        Q_EMIT selectedConversationChanged();
    return conversation;
}

// Ends a conversation that the caller has already taken out of m_conversations or replaced there;
// this method does not touch the hash.
void AgentWorkspace::discardConversation(Conversation *conversation)
{
    // Read first, since cancelling may end the busy state. Once disconnected, the conversation no
    // longer reports through this workspace, so the signal is emitted by hand below.
    const bool wasBusy = conversation->isBusy();
    conversation->setSecureInputs({});
    conversation->cancelTask();
    disconnect(conversation, nullptr, this, nullptr);
    // Views may still hold it until they see the change.
    conversation->deleteLater();
    if (wasBusy)
        Q_EMIT runningConversationsChanged();
}

// The chat's own model wins, then the profile's current one; with neither, the result is empty.
std::optional<QString> AgentWorkspace::modelName(const VoderiSession &session) const
{
    return session.model ? session.model : m_profile.model;
}

// Looks through the listed chats, then the archived ones, then the bot chat, and returns a copy
// that stays valid when the lists change.
std::optional<VoderiSession> AgentWorkspace::findSession(const QString &sessionID) const
{
    for (const QList<VoderiSession> *list : {&sessions(), &archivedSessions()}) {
        const auto found = std::find_if(
            list->begin(), list->end(), [&](const VoderiSession &session) { return session.id == sessionID; });
        if (found != list->end())
            return *found;
    }
    if (m_botChat && m_botChat->id == sessionID)
        return m_botChat;
    return std::nullopt;
}

// Covers only the listed chats; an archived one gives -1.
qsizetype AgentWorkspace::sessionIndex(const QString &sessionID) const
{
    const QList<VoderiSession> &list = sessions();
    const auto found
        = std::find_if(list.begin(), list.end(), [&](const VoderiSession &session) { return session.id == sessionID; });
    return found == list.end() ? -1 : found - list.begin();
}

QVariant AgentWorkspace::botChatValue() const
{
    // A variant holding nullptr reaches QML as null, where an empty QVariant would be undefined.
    return m_botChat ? QVariant(SessionListModel::toVariant(*m_botChat)) : QVariant::fromValue(nullptr);
}

QVariant AgentWorkspace::botChatPreviewErrorValue() const
{
    return optionalTextVariant(m_botChatPreviewError);
}

QVariant AgentWorkspace::selectedSessionIDValue() const
{
    return optionalTextVariant(m_selectedSessionID);
}

void AgentWorkspace::setSelectedSessionIDValue(const QVariant &value)
{
    // Goes through the ordinary setter, so writing the id already selected emits nothing.
    setSelectedSessionID(optionalTextFrom(value));
}

QVariant AgentWorkspace::errorValue() const
{
    return optionalTextVariant(m_error);
}

void AgentWorkspace::setErrorValue(const QVariant &value)
{
    setError(optionalTextFrom(value));
}

void AgentWorkspace::refresh(bool loadMore, bool quiet, bool rerun)
{
    // No handle to this token is kept, so a load started from QML cannot be cancelled through it.
    runDetached(refresh(loadMore, quiet, rerun, CancellationToken()));
}

void AgentWorkspace::refreshBotChatPreview()
{
    runDetached(refreshBotChatPreview(CancellationToken()));
}

void AgentWorkspace::deleteSession(const QString &sessionID)
{
    // An unknown id does nothing and sets no error. The coroutine gets its own copy of the chat.
    if (const auto session = findSession(sessionID))
        runDetached(deleteSession(*session));
}

void AgentWorkspace::setArchived(const QString &sessionID, bool archived)
{
    // The wrapper drops the bool to make a task without a result. The inner task is a parameter,
    // not a capture, because parameters live in the coroutine's frame, while the lambda is gone at
    // the end of this statement.
    if (const auto session = findSession(sessionID))
        runDetached(
            [](QCoro::Task<bool> task) -> QCoro::Task<void> { co_await task; }(setArchived(*session, archived)));
}

void AgentWorkspace::renameSession(const QString &sessionID, const QString &title)
{
    // The title goes on as given; ChatEdits::rename() has trimmed it before calling.
    if (const auto session = findSession(sessionID))
        runDetached(renameSession(*session, title));
}
