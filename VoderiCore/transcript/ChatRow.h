#pragma once

#include "ChatTurn.h"

#include <QList>
#include <QString>

#include <memory>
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
        const ChatMessage *message() const { return std::get_if<ChatMessage>(m_value.get()); }
        const QList<ChatTurn::Activity> *activity() const
        {
            return std::get_if<QList<ChatTurn::Activity>>(m_value.get());
        }
        const ToolActivity *handoff() const { return std::get_if<ToolActivity>(m_value.get()); }

        friend bool operator==(const Content &a, const Content &b)
        {
            return a.m_value == b.m_value || *a.m_value == *b.m_value;
        }

    private:
        using Value = std::variant<ChatMessage, QList<ChatTurn::Activity>, ToolActivity>;
        explicit Content(Value value)
            : m_value(std::make_shared<const Value>(std::move(value)))
        { }

        // Shared and never changed, so that copies of rows, and of lists of them, are cheap.
        std::shared_ptr<const Value> m_value;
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
