// The chats' conversations, the bot chat, new chats and the chat edits.
#include "model/AgentWorkspace.h"

#include "conversation/Conversation.h"
#include "model/SessionListModel.h"
#include "model/VoderiError.h"
#include "support/Attempt.h"
#include "support/FailureMessage.h"
#include "text/UuidText.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {

// Opens, creates, archives, renames and deletes chats while keeping the lists, the map of
// conversations, the selection and the bot chat in step. As a rule the server is asked first and
// the chats change after it agreed; preview mode skips the server. The coroutines take a lifetime
// token before suspending and return without touching a member once it is cancelled. Deleting and
// archiving raise m_listGeneration, so a list load already under way discards its page, and then
// they reload quietly.
const QString busyDeletingMessage = u"Stop this conversation’s response before deleting it."_s;
const QString busyArchivingMessage = u"Stop this conversation’s response before archiving it."_s;

// The type is found by rethrowing, so failure must not be null: std::rethrow_exception is
// undefined for a null pointer. Exceptions other than VoderiError count as not missing.
bool isSessionMissing(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const VoderiError &error) {
        return error.is(VoderiError::Kind::sessionMissing);
    } catch (...) {
        return false;
    }
}

} // namespace

void AgentWorkspace::conversation(const std::optional<QString> &sessionID)
{
    if (!sessionID) {
        setSelectedSessionID(std::nullopt);
        return;
    }
    if (!m_conversations.contains(*sessionID)) {
        const qsizetype row = sessionIndex(*sessionID);
        // A chat that is not listed gives row -1 and takes the profile's model.
        createConversation(*sessionID, row >= 0 ? modelName(sessions().at(row)) : m_profile.model, false);
    }
    setSelectedSessionID(sessionID);
}

QCoro::Task<std::optional<VoderiSession>> AgentWorkspace::loadBotChat()
{
    // The flag is shared with createSession, so the two never run side by side; the later call
    // gives up at once instead of waiting.
    if (m_isCreating)
        co_return std::nullopt;
    const CancellationToken alive = m_lifetime.token();
    setIsCreating(true);
    setError(std::nullopt);

    VoderiSession chat;
    if (m_isPreview) {
        const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        chat = sessions().isEmpty() ? VoderiSession::fromJson(
                   JSONObject{{u"id"_s, newUuidText()}, {u"title"_s, u"Bot Chat"_s}, {u"started_at"_s, now}})
                                    : sessions().first();
    } else {
        const VoderiClient client = m_client;
        Attempt<VoderiSession> found = co_await attempt(client.defaultSession(alive));
        // The local token is asked rather than a member, and m_isCreating is left as it is: after
        // the lifetime has ended this object may no longer exist.
        if (alive.isCancelled())
            co_return std::nullopt;
        if (found.failure) {
            failCreating(found.failure);
            co_return std::nullopt;
        }
        chat = std::move(*found.value);
    }

    if (sessionIndex(chat.id) < 0)
        m_sessions->insert(0, chat);
    if (!m_conversations.contains(chat.id))
        createConversation(chat.id, modelName(chat), false);
    VoderiSession stored = chat;
    // Loading the same bot chat again keeps the preview already held, but in the stored copy
    // alone; the returned chat has the one it came with.
    if (m_botChat && m_botChat->id == chat.id)
        stored.preview = m_botChat->preview;
    setBotChat(std::move(stored));
    setBotChatPreviewError(std::nullopt);
    setIsCreating(false);
    co_return chat;
}

QCoro::Task<std::optional<QString>> AgentWorkspace::createSession(bool select)
{
    if (m_isCreating)
        co_return std::nullopt;
    const CancellationToken alive = m_lifetime.token();
    setIsCreating(true);
    setError(std::nullopt);

    VoderiSession chat;
    if (m_isPreview) {
        const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        chat = VoderiSession::fromJson(
            JSONObject{{u"id"_s, newUuidText()}, {u"title"_s, u"New chat"_s}, {u"started_at"_s, now}});
    } else {
        const VoderiClient client = m_client;
        if (!m_capabilities) {
            Attempt<ServerCapabilities> read = co_await attempt(client.capabilities(alive));
            if (alive.isCancelled())
                co_return std::nullopt;
            if (read.failure) {
                failCreating(read.failure);
                co_return std::nullopt;
            }
            setCapabilities(*read.value);
        }
        Attempt<VoderiSession> created = co_await attempt(client.createSession(alive));
        if (alive.isCancelled())
            co_return std::nullopt;
        if (created.failure) {
            failCreating(created.failure);
            co_return std::nullopt;
        }
        chat = std::move(*created.value);
    }

    m_sessions->insert(0, chat);
    createConversation(chat.id, m_profile.model, true);
    if (select)
        conversation(chat.id);
    setIsCreating(false);
    const QString id = chat.id;
    co_return id;
}

// Releases m_isCreating along with showing the failure; while it stayed set, loadBotChat and
// createSession would return at once.
void AgentWorkspace::failCreating(const std::exception_ptr &failure)
{
    setError(failureMessage(failure));
    setIsCreating(false);
}

void AgentWorkspace::updatePreview(Conversation *conversation)
{
    if (!conversation)
        return;
    const QString text = ChatMessage::latestPreview(conversation->messages());
    // The bot chat is held apart from the list and may be missing there, so it is updated before
    // the row is looked up. It is edited in place, hence the explicit signal.
    if (m_botChat && m_botChat->id == conversation->id()) {
        m_botChat->preview = text;
        Q_EMIT botChatChanged();
    }
    const qsizetype row = sessionIndex(conversation->id());
    if (row < 0)
        return;
    VoderiSession listed = sessions().at(row);
    listed.preview = text;
    // The cache is filled too because withCachedPreviews replaces the preview of a loaded chat by
    // the cached text, or by an empty one: without this entry the next page would blank the row.
    m_previews.insert(listed.id, SessionPreview{text, listed.updatedAt, listed.messageCount, now()});
    m_sessions->replace(row, std::move(listed));
}

QCoro::Task<void> AgentWorkspace::refreshBotChatPreview(CancellationToken token)
{
    if (m_isPreview || m_refreshingBotChat || token.isCancelled())
        co_return;
    const CancellationToken alive = m_lifetime.token();
    const auto stop = CancellationSource::linkedTo({token, alive});
    m_refreshingBotChat = true;
    // If a chat is deleted or archived during the read, the generation moves from, say, 7 to 8 and
    // the answer is dropped, so a bot chat just removed is not put back.
    const quint64 generation = m_listGeneration;
    const VoderiClient client = m_client;

    Attempt<std::optional<VoderiSession>> read = co_await attempt(client.defaultSessionPreview(stop.token()));
    if (alive.isCancelled())
        co_return;
    // A caller's cancellation drops the result but still reaches the reset of m_refreshingBotChat,
    // without which later refreshes would return at once.
    if (!token.isCancelled()) {
        if (read.failure) {
            setBotChatPreviewError(failureMessage(read.failure));
        } else if (generation == m_listGeneration) {
            setBotChat(std::move(*read.value));
            setBotChatPreviewError(std::nullopt);
        }
    }
    m_refreshingBotChat = false;
}

// Reads from the first page without clearing the error. With rerun set, a load already under way
// is waited for and then followed by a new one, which starts after the caller's change.
QCoro::Task<void> AgentWorkspace::reloadQuietly()
{
    co_await refresh(false, true, true, CancellationToken());
}

// Takes the chat by value because it is used after suspensions, when the caller's copy may be
// gone.
QCoro::Task<void> AgentWorkspace::deleteSession(VoderiSession session)
{
    if (const Conversation *open = m_conversations.value(session.id); open && open->isBusy()) {
        setError(busyDeletingMessage);
        co_return;
    }
    if (!m_isPreview) {
        const CancellationToken alive = m_lifetime.token();
        const VoderiClient client = m_client;
        const std::exception_ptr failure = (co_await attempt(client.deleteSession(session.id, alive))).failure;
        if (alive.isCancelled())
            co_return;
        if (failure) {
            // A chat the server no longer has is retired here as well; its row is left to the
            // reload, since retireConversation does not touch m_sessions.
            if (isSessionMissing(failure))
                retireConversation(session.id);
            co_await reloadQuietly();
            if (alive.isCancelled())
                co_return;
            // Set after the reload, whose own failure would otherwise replace this message.
            setError(failureMessage(failure));
            co_return;
        }
    }
    retireConversation(session.id);
    m_sessions->removeIf([&](const VoderiSession &listed) { return listed.id == session.id; });
    // A list page read before the deletion was dropped; read the list again.
    if (!m_isPreview)
        co_await reloadQuietly();
}

// Returns true once the local lists have changed, whatever the reload at the end does, and false
// when the conversation is busy, the request fails or the lifetime ends during it.
QCoro::Task<bool> AgentWorkspace::setArchived(VoderiSession session, bool archived)
{
    if (const Conversation *open = m_conversations.value(session.id); open && open->isBusy()) {
        setError(busyArchivingMessage);
        co_return false;
    }
    if (!m_isPreview) {
        const CancellationToken alive = m_lifetime.token();
        const VoderiClient client = m_client;
        const std::exception_ptr failure
            = (co_await attempt(client.setSessionArchived(session.id, archived, alive))).failure;
        if (alive.isCancelled())
            co_return false;
        if (failure) {
            co_await reloadQuietly();
            if (!alive.isCancelled())
                setError(failureMessage(failure));
            co_return false;
        }
    }

    ++m_listGeneration;
    const auto sameChat = [&](const VoderiSession &listed) { return listed.id == session.id; };
    if (archived) {
        VoderiSession copy = session;
        copy.archived = true;
        copy.pinned = false;
        // Removing before appending keeps a chat that was already archived from being listed
        // twice.
        m_archivedSessions->removeIf(sameChat);
        m_archivedSessions->append(std::move(copy));
        // The conversation stays in the map, unlike after a deletion: dropCachesOfUnlistedChats
        // keeps those of archived chats.
        m_sessions->removeIf(sameChat);
        if (m_selectedSessionID == session.id)
            setSelectedSessionID(std::nullopt);
        if (m_botChat && m_botChat->id == session.id)
            setBotChat(std::nullopt);
        if (m_didRetireConversation)
            m_didRetireConversation(session.id);
    } else {
        m_archivedSessions->removeIf(sameChat);
        VoderiSession copy = session;
        copy.archived = false;
        if (sessionIndex(session.id) < 0)
            m_sessions->insert(0, std::move(copy));
    }
    setError(std::nullopt);
    raiseArchiveRevision();
    // A list page read before the change was dropped; read the list again.
    if (!m_isPreview)
        co_await reloadQuietly();
    co_return true;
}

QCoro::Task<void> AgentWorkspace::renameSession(VoderiSession session, QString title)
{
    if (!m_isPreview) {
        const CancellationToken alive = m_lifetime.token();
        const VoderiClient client = m_client;
        const std::exception_ptr failure = (co_await attempt(client.renameSession(session.id, title, alive))).failure;
        if (alive.isCancelled())
            co_return;
        if (failure) {
            setError(failureMessage(failure));
            co_return;
        }
    }
    // The row is looked up after the request because it may have moved or gone meanwhile. A failed
    // request has returned by now, leaving the old title.
    if (const qsizetype row = sessionIndex(session.id); row >= 0) {
        VoderiSession listed = sessions().at(row);
        listed.title = title;
        m_sessions->replace(row, std::move(listed));
    }
}

// Drops what is held for a chat except its row in m_sessions, which deleteSession removes.
// sessionID must not refer into the lists or the selection cleared here; deleteSession passes the
// ID of its own copy.
void AgentWorkspace::retireConversation(const QString &sessionID)
{
    ++m_listGeneration;
    raiseArchiveRevision();
    m_archivedSessions->removeIf([&](const VoderiSession &listed) { return listed.id == sessionID; });
    m_previews.remove(sessionID);
    if (m_botChat && m_botChat->id == sessionID)
        setBotChat(std::nullopt);
    if (Conversation *retired = m_conversations.take(sessionID)) {
        discardConversation(retired);
        Q_EMIT conversationsChanged();
        if (m_selectedSessionID == sessionID)
            Q_EMIT selectedConversationChanged();
    }
    if (m_selectedSessionID == sessionID)
        setSelectedSessionID(std::nullopt);
    if (m_didRetireConversation)
        m_didRetireConversation(sessionID);
}
