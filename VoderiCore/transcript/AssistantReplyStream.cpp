/*
 * Streamed pieces gather in one open message until seal() closes it and keeps a copy as the last
 * sealed one. complete() ends the reply through seal(), or returns that copy when the final text
 * is already in it.
 */
#include "AssistantReplyStream.h"

#include "text/UuidText.h"

ChatMessage &AssistantReplyStream::currentMessage()
{
    if (!m_current)
        m_current = ChatMessage(newUuidText(), QStringLiteral("assistant"), {}, {}, std::nullopt, std::nullopt, false,
            {}, std::nullopt, {});
    return *m_current;
}

void AssistantReplyStream::appendText(const QString &piece)
{
    if (!piece.isEmpty())
        currentMessage().content += piece;
}

void AssistantReplyStream::appendReasoning(const QString &piece)
{
    if (!piece.isEmpty())
        currentMessage().reasoning += piece;
}

std::optional<ChatMessage> AssistantReplyStream::seal(const std::optional<QString> &text, bool alreadyStreamed)
{
    // A text that differs from the last sealed content falls through and is sealed as a new
    // message.
    if (alreadyStreamed && !m_current) {
        const std::optional<QString> sealedContent
            = m_lastSealed ? std::optional<QString>(m_lastSealed->content) : std::nullopt;
        if (text == sealedContent)
            return std::nullopt;
    }
    // Opens an empty message if none is streaming, so a text that was never streamed can still be
    // sealed.
    ChatMessage message = std::move(currentMessage());
    m_current.reset();
    if (text)
        message.content = *text;
    if (message.content.trimmed().isEmpty() && message.reasoning.isEmpty())
        return std::nullopt;
    m_lastSealed = message;
    return message;
}

std::optional<ChatMessage> AssistantReplyStream::complete(
    const QString &text, const QString &reasoning, bool responsePreviewed, bool responseReused)
{
    if (responseReused) {
        if (auto sealed = seal(std::nullopt, false))
            return sealed;
        return m_lastSealed;
    }
    // Anything streamed since is dropped, and only new reasoning is merged in.
    if (responsePreviewed && m_lastSealed && m_lastSealed->content == text) {
        m_current.reset();
        if (!reasoning.isEmpty())
            m_lastSealed->reasoning = reasoning;
        return m_lastSealed;
    }
    if (!reasoning.isEmpty())
        currentMessage().reasoning = reasoning;
    // An empty final text is passed as absent, so the streamed content is kept.
    return seal(text.isEmpty() ? std::nullopt : std::optional<QString>(text), false);
}
