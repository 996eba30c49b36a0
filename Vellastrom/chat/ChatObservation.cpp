/*
 * Registers this object as an observer of its conversation and withdraws it again. The setters
 * store their value and call restartIfChanged(), which builds a key from the current values and
 * compares it with the last applied one in m_running.
 */
#include "chat/ChatObservation.h"

#include "conversation/Conversation.h"

ChatObservation::~ChatObservation()
{
    if (m_conversation && m_running)
        m_conversation->stopObservingSession(this);
}

Conversation *ChatObservation::conversation() const
{
    return m_conversation;
}

void ChatObservation::setConversation(Conversation *conversation)
{
    if (m_conversation == conversation)
        return;
    if (m_conversation && m_running)
        m_conversation->stopObservingSession(this);
    // Without this, a new conversation whose key equals the old one's would never be started.
    m_running.reset();
    m_conversation = conversation;
    restartIfChanged();
}

void ChatObservation::setActive(bool active)
{
    m_isActive = active;
    restartIfChanged();
}

void ChatObservation::setProfileID(const QString &profileID)
{
    m_profileID = profileID;
    restartIfChanged();
}

void ChatObservation::setRevision(int revision)
{
    m_revision = revision;
    restartIfChanged();
}

void ChatObservation::componentComplete()
{
    m_isComplete = true;
    restartIfChanged();
}

ChatObservation::Key ChatObservation::key() const
{
    Key key{m_isActive, {}, m_profileID, {}, m_revision};
    if (m_conversation) {
        key.sessionID = m_conversation->id();
        if (const auto &server = m_conversation->client().server())
            key.connectionID = server->connection().id;
    }
    return key;
}

void ChatObservation::restartIfChanged()
{
    const Key current = key();
    // An unset m_running equals no key, so the first pass after completion always goes on.
    if (!m_isComplete || m_running == current || !m_conversation)
        return;
    m_conversation->stopObservingSession(this);
    // Recorded for an inactive key too, so repeated setter calls with the same values do nothing.
    m_running = current;
    // An inactive window observes nothing until it is active again.
    if (current.isActive)
        m_conversation->startObservingSession(this);
    Q_EMIT keyChanged();
}
