#pragma once

#include "ChunkedList.h"
#include "JSONValue.h"
#include "MessageAttachment.h"
#include "transcript/AgentHandoff.h"

#include <QList>
#include <QString>

#include <optional>

// One message of a chat: what the user wrote, an agent's answer, a tool result or a notice.
struct ChatMessage
{
    QString id;
    QString role;
    QString content;
    QString reasoning;
    std::optional<QString> toolName;
    std::optional<QString> toolCallID;
    bool toolFailed = false;
    QList<MessageAttachment> attachments;
    std::optional<QString> displayKind;
    // The message's tool calls exactly as received.
    JSONArray toolCalls;

    ChatMessage() = default;
    ChatMessage(QString id, QString role, QString content, QString reasoning, std::optional<QString> toolName,
        std::optional<QString> toolCallID, bool toolFailed, QList<MessageAttachment> attachments,
        std::optional<QString> displayKind, JSONArray toolCalls);

    // Reads one server message record of any of its shapes; never fails. Members of an
    // unexpected type fall back to defaults, and fallbackID stands in for a missing id.
    static ChatMessage fromJson(const JSONValue &json, const QString &fallbackID);

    // The incoming agent hand-off this message is, computed from content and display kind.
    std::optional<AgentHandoff> handoff() const;

    // The preview text of a chat: its newest assistant reply or, without one, its newest user
    // message that is no hand-off; trimmed and cut to 280 characters, or the attachment names
    // when the text is empty. Empty when there is no such message.
    static QString latestPreview(const ChunkedList<ChatMessage> &messages);

    friend bool operator==(const ChatMessage &, const ChatMessage &) = default;
};
