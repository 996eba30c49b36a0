#pragma once

#include "model/ChatMessage.h"

#include <optional>

// Collects a streamed reply into assistant messages: the one being streamed and the one closed
// last. It decides when a message is complete, whether a final text replaces the streamed one, and
// when a completion only confirms a message already shown, so that each message is shown once.
class AssistantReplyStream
{
public:
    // The assistant message being streamed; absent between messages.
    const std::optional<ChatMessage> &current() const { return m_current; }

    // Empty pieces are ignored; the first piece opens a new message.
    void appendText(const QString &piece);
    void appendReasoning(const QString &piece);

    // Closes the message being streamed (or a new one), its content replaced by the text when one
    // is given. Returns it unless it is blank (no visible content and no reasoning). With
    // alreadyStreamed and nothing streamed since, a text equal to the last closed message's is a
    // repeat and closes nothing.
    std::optional<ChatMessage> seal(const std::optional<QString> &text, bool alreadyStreamed);
    // Ends the reply: the reused or previewed message again (same id), or the streamed message
    // closed with the final text and reasoning.
    std::optional<ChatMessage> complete(
        const QString &text, const QString &reasoning, bool responsePreviewed, bool responseReused);

private:
    ChatMessage &currentMessage();

    std::optional<ChatMessage> m_current;
    std::optional<ChatMessage> m_lastSealed;
};
