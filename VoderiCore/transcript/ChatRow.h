#pragma once

#include "ChatTurn.h"

#include <QList>
#include <QString>

#include <variant>

// One row of a transcript: a message, the block of a turn's reasoning and tool activity, or the
// card of one hand-off call. Rows are made only by project().
class ChatRow
{
public:
    class Content
    {
    public:
        static Content message(ChatMessage message) { return Content(std::move(message)); }
        static Content activity(QList<ChatTurn::Activity> entries) { return Content(std::move(entries)); }
        static Content handoff(ToolActivity tool) { return Content(std::move(tool)); }

        // The payload of the matching case, or null.
        const ChatMessage *message() const { return std::get_if<ChatMessage>(&m_value); }
        const QList<ChatTurn::Activity> *activity() const { return std::get_if<QList<ChatTurn::Activity>>(&m_value); }
        const ToolActivity *handoff() const { return std::get_if<ToolActivity>(&m_value); }

        friend bool operator==(const Content &, const Content &) = default;

    private:
        explicit Content(std::variant<ChatMessage, QList<ChatTurn::Activity>, ToolActivity> value)
            : m_value(std::move(value))
        { }

        std::variant<ChatMessage, QList<ChatTurn::Activity>, ToolActivity> m_value;
    };

    QString turnID;
    Content content;

    // "message:" + message id, "activity:" + turn id, or "handoff:" + turn id + ":" + tool id.
    QString id() const;

    // Each turn's rows: its user message, one row of its activity without hand-off calls, a row
    // per hand-off call, then its messages.
    static QList<ChatRow> project(const QList<ChatTurn> &turns);

    friend bool operator==(const ChatRow &, const ChatRow &) = default;

private:
    ChatRow(QString turnID, Content content);
};
