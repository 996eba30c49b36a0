#pragma once

#include "ToolActivity.h"
#include "model/ChatMessage.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <variant>

// One turn of a chat: the user message that opened it and what the agent did in reply. Turns are
// made only by group().
class ChatTurn
{
public:
    // A block of reasoning text shown in a turn's activity.
    struct Reasoning
    {
        QString id;
        QString text;

        friend bool operator==(const Reasoning &, const Reasoning &) = default;
    };

    // One entry of a turn's activity: a reasoning block or a tool activity.
    class Activity
    {
    public:
        static Activity reasoning(Reasoning block) { return Activity(std::move(block)); }
        static Activity tool(ToolActivity activity) { return Activity(std::move(activity)); }

        // The payload of the matching case, or null.
        const Reasoning *reasoning() const { return std::get_if<Reasoning>(&m_value); }
        const ToolActivity *tool() const { return std::get_if<ToolActivity>(&m_value); }
        // "reasoning:" or "tool:" followed by the payload's id.
        QString id() const;

        friend bool operator==(const Activity &, const Activity &) = default;

    private:
        explicit Activity(std::variant<Reasoning, ToolActivity> value)
            : m_value(std::move(value))
        { }

        std::variant<Reasoning, ToolActivity> m_value;
    };

    // The remaining text and the think blocks taken from the start of a reply.
    struct InlineReasoning
    {
        QString text;
        QStringList blocks;

        friend bool operator==(const InlineReasoning &, const InlineReasoning &) = default;
    };

    // Live tool activity of turns in progress, by turn id.
    using LiveTools = QHash<QString, QList<ToolActivity>>;

    // The id of the message that opened the turn.
    QString id;
    std::optional<ChatMessage> user;
    // The agent's answers (cleaned) and messages from other agents, in history order.
    QList<ChatMessage> messages;
    QList<Activity> activity;

    // The reasoning blocks among the activity, in order.
    QList<Reasoning> reasoning() const;

    // Groups a chat's messages into turns and joins the live tool activity of each turn into it.
    static QList<ChatTurn> group(const ChunkedList<ChatMessage> &messages, const LiveTools &liveTools);

    // The arguments of each of a message's tool calls that has an id, in order: text arguments
    // read as JSON when they are JSON and kept as text otherwise; null when there are none.
    static QList<std::pair<QString, JSONValue>> toolCallArguments(const ChatMessage &message);
    // The arguments of a tool call of the chat by its id (the last call with the id); null when
    // the chat has no such call.
    using ArgumentsLookup = std::function<const JSONValue *(const QString &callID)>;
    // What group() does for messages[begin, end) without live tool activity: a part of a chat
    // that starts where a turn opens groups the same as in the whole chat. `openedAt` receives
    // the index of the message that opened each turn.
    static QList<ChatTurn> groupRange(const ChunkedList<ChatMessage> &messages, qsizetype begin, qsizetype end,
        const ArgumentsLookup &arguments, QList<qsizetype> &openedAt);

    // An assistant reply as its turn shows it, given its text without the inline reasoning: the
    // media its directives name join its attachments. None when nothing of it is left to show.
    static std::optional<ChatMessage> shownReply(const ChatMessage &message, const QString &text);
    // Appends a reasoning block of the trimmed text, unless it is empty or the turn already shows
    // the same text.
    void appendReasoning(const QString &text, const QString &id);
    // Takes the <think> / <thinking> blocks from the start of a text; a tag still arriving hides
    // the rest.
    static InlineReasoning splitInlineReasoning(const QString &text);
    // Merges live activities into the stored tool entries they continue and appends the others.
    void mergeLiveTools(const QList<ToolActivity> &live);

    friend bool operator==(const ChatTurn &, const ChatTurn &) = default;

private:
    ChatTurn(QString id, std::optional<ChatMessage> user);

    // appendReasoning() with the texts of the turn's reasoning blocks at hand; adds the new one.
    void appendReasoning(const QString &text, const QString &id, QSet<QString> &shownTexts);
};
