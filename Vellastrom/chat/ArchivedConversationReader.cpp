/*
 * Runs two detached coroutines for one archived chat, one that reads its messages and one that
 * unarchives it, and publishes their progress through change signals. startLoading() puts a fresh
 * cancellation source in place before it launches load(), so a newer read always replaces the one
 * before. Setting the chat, workspace or preview flag starts no read, so they must be set before
 * startLoading(). The state text is not stored: it follows from the conversation pointer and the
 * loading flag, and the setters of both compare it before and after to decide whether to signal.
 */
#include "chat/ArchivedConversationReader.h"

#include "conversation/Conversation.h"
#include "model/AgentWorkspace.h"
#include "support/Attempt.h"
#include "support/DetachedTask.h"
#include "support/FailureMessage.h"
#include "support/OptionalText.h"

#include <memory>

using namespace Qt::StringLiterals;

ArchivedConversationReader::ContentState ArchivedConversationReader::contentState(bool hasConversation, bool isLoading)
{
    // Rows win over a running read, so a reload keeps the earlier messages on screen: (true, true)
    // gives rows, (false, true) gives loading.
    if (hasConversation)
        return ContentState::rows;
    return isLoading ? ContentState::loading : ContentState::nothing;
}

ArchivedConversationReader::ArchivedConversationReader(QObject *parent)
    : QObject(parent)
{ }

ArchivedConversationReader::~ArchivedConversationReader()
{
    stopLoading();
}

void ArchivedConversationReader::setChat(std::optional<OwnedChat> chat)
{
    if (chat == m_chat)
        return;
    m_chat = std::move(chat);
    Q_EMIT chatChanged();
}

QVariant ArchivedConversationReader::chatValue() const
{
    return m_chat ? QVariant::fromValue(*m_chat) : QVariant();
}

void ArchivedConversationReader::setChatValue(const QVariant &value)
{
    // A value that is no OwnedChat, such as undefined from QML, clears the chat.
    setChat(value.canConvert<OwnedChat>() ? std::optional<OwnedChat>(value.value<OwnedChat>()) : std::nullopt);
}

AgentWorkspace *ArchivedConversationReader::workspace() const
{
    return m_workspace;
}

void ArchivedConversationReader::setWorkspace(AgentWorkspace *workspace)
{
    if (workspace == m_workspace)
        return;
    if (m_workspace)
        disconnect(m_workspace, nullptr, this, nullptr);
    m_workspace = workspace;
    // The subtitle reads the bot's name from the profile but notifies through workspaceChanged, so
    // a profile change is passed on as that signal.
    if (m_workspace)
        connect(m_workspace, &AgentWorkspace::profileChanged, this, &ArchivedConversationReader::workspaceChanged);
    Q_EMIT workspaceChanged();
}

void ArchivedConversationReader::setPreview(bool preview)
{
    if (preview == m_isPreview)
        return;
    m_isPreview = preview;
    Q_EMIT isPreviewChanged();
}

QString ArchivedConversationReader::title() const
{
    return m_chat ? m_chat->session.title : QString();
}

QString ArchivedConversationReader::subtitle() const
{
    return u"Archived \u00B7 "_s + (m_workspace ? m_workspace->profile().name : QString());
}

Conversation *ArchivedConversationReader::conversation() const
{
    return m_conversation;
}

QString ArchivedConversationReader::state() const
{
    switch (contentState(m_conversation != nullptr, m_isLoading)) {
    case ContentState::rows:
        return u"rows"_s;
    case ContentState::loading:
        return u"loading"_s;
    case ContentState::nothing:
        break;
    }
    return u"nothing"_s;
}

QCoro::Task<void> ArchivedConversationReader::load(CancellationToken token)
{
    if (!m_chat || !m_workspace)
        co_return;
    // Not the workspace's: nothing observes or refreshes it.
    auto *conversation = new Conversation(m_chat->session.id, m_workspace->client(), m_isPreview, std::nullopt, false);
    // This branch never suspends, so it needs neither the token nor a temporary owner. A chat
    // without a sample gets an empty list, which still counts as rows.
    if (m_isPreview) {
        const Conversation *sample = m_workspace->existingConversation(m_chat->session.id);
        conversation->setMessages(sample ? sample->messages() : QList<ChatMessage>());
        setConversation(conversation);
        co_return;
    }
    // Owns the conversation until it is published, so each early co_return below deletes it.
    std::unique_ptr<Conversation> pending(conversation);
    // Copied into the coroutine's frame because the reader may be gone when the read resumes; it
    // is tested there before any member is touched.
    const CancellationToken alive = m_lifetime.token();
    const VoderiClient client = m_workspace->client();
    setLoading(true);
    const Attempt<QList<ChatMessage>> messages = co_await attempt(client.messages(m_chat->session.id, token));
    // A cancelled read was replaced by a newer one or its view went: it changes nothing.
    if (alive.isCancelled() || token.isCancelled())
        co_return;
    setLoading(false);
    if (messages.failure) {
        // A failed reload leaves the earlier conversation in place, and a cancellation is ended
        // without an error.
        if (!isCancellation(messages.failure))
            setError(failureMessage(messages.failure));
        co_return;
    }
    pending->setMessages(*messages.value);
    setConversation(pending.release());
}

void ArchivedConversationReader::startLoading()
{
    stopLoading();
    m_loading.emplace();
    runDetached(load(m_loading->token()));
}

void ArchivedConversationReader::stopLoading()
{
    if (m_loading)
        m_loading->cancel();
    m_loading.reset();
}

QCoro::Task<void> ArchivedConversationReader::restore()
{
    if (!m_chat || !m_workspace || m_isRestoring)
        co_return;
    const CancellationToken alive = m_lifetime.token();
    // The workspace can be replaced or destroyed during the wait. The error is asked of the one
    // that ran the request, and is empty if that one is gone.
    const QPointer<AgentWorkspace> workspace = m_workspace;
    m_isRestoring = true;
    Q_EMIT isRestoringChanged();
    const bool restored = co_await workspace->setArchived(m_chat->session, false);
    if (alive.isCancelled())
        co_return;
    // Cleared before restored() is emitted, so handlers of that signal already see the restore as
    // ended.
    m_isRestoring = false;
    Q_EMIT isRestoringChanged();
    if (restored)
        Q_EMIT this->restored();
    else
        setError(workspace ? workspace->error() : std::nullopt);
}

void ArchivedConversationReader::startRestoring()
{
    runDetached(restore());
}

void ArchivedConversationReader::setConversation(Conversation *conversation)
{
    // Replacing one conversation by another leaves the state at "rows", so then only
    // conversationChanged is emitted.
    const QString before = state();
    conversation->setParent(this);
    // The earlier conversation goes once the views have let go of it.
    if (m_conversation)
        m_conversation->deleteLater();
    m_conversation = conversation;
    Q_EMIT conversationChanged();
    if (state() != before)
        Q_EMIT stateChanged();
}

void ArchivedConversationReader::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    const QString before = state();
    m_isLoading = loading;
    if (state() != before)
        Q_EMIT stateChanged();
}

QVariant ArchivedConversationReader::errorValue() const
{
    return optionalTextVariant(m_error);
}

void ArchivedConversationReader::setErrorValue(const QVariant &value)
{
    setError(optionalTextFrom(value));
}

void ArchivedConversationReader::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    // An equal error is not signalled again, so a repeated failure is announced only if the error
    // was cleared in between.
    m_error = std::move(error);
    Q_EMIT errorChanged();
}
