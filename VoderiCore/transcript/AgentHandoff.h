#pragma once

#include <QString>

#include <optional>

struct ToolActivity;

// A hand-off between agents as the transcript shows it: a message another agent sent to this
// one, or a message_agent / delegate_task call this chat's agent made.
class AgentHandoff
{
public:
    // The most UTF-8 bytes of an outgoing hand-off's pretty-printed arguments that the detail
    // shows; longer text is cut there and ends with "…". Indenting makes deeply nested arguments
    // grow with the square of their depth.
    static constexpr qsizetype maxShownArgumentsBytes = 64 * 1024;

    // The incoming hand-off a message is: background agents reporting back (display kind
    // "async_delegation_complete"), or a text that opens with a sender line. Nothing otherwise.
    static std::optional<AgentHandoff> message(const QString &text, const std::optional<QString> &displayKind);
    // The outgoing hand-off of a message_agent or delegate_task call; nothing for other tools.
    static std::optional<AgentHandoff> tool(const ToolActivity &activity);

    const std::optional<QString> &senderName() const { return m_senderName; }
    const std::optional<QString> &senderID() const { return m_senderID; }
    const std::optional<QString> &recipient() const { return m_recipient; }
    const std::optional<QString> &recipientID() const { return m_recipientID; }
    const QString &detail() const { return m_detail; }
    bool isOutgoing() const { return m_isOutgoing; }

    friend bool operator==(const AgentHandoff &, const AgentHandoff &) = default;

private:
    AgentHandoff(std::optional<QString> senderName, std::optional<QString> senderID, std::optional<QString> recipient,
        std::optional<QString> recipientID, QString detail, bool isOutgoing);

    std::optional<QString> m_senderName;
    std::optional<QString> m_senderID;
    std::optional<QString> m_recipient;
    std::optional<QString> m_recipientID;
    QString m_detail;
    bool m_isOutgoing = false;
};
