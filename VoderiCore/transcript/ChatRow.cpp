/*
 * Flattens grouped turns into one list of transcript rows and derives each row's id from its
 * payload when asked. Hand-offs are split from the other activity, so one made between two tool
 * calls shows below both.
 */
#include "ChatRow.h"

ChatRow::ChatRow(QString turnID, Content content)
    : turnID(std::move(turnID))
    , content(std::move(content))
{ }

QString ChatRow::id() const
{
    if (const ChatMessage *message = content.message())
        return QStringLiteral("message:") + message->id;
    if (const ToolActivity *tool = content.handoff())
        return QStringLiteral("handoff:") + turnID + u':' + tool->id;
    // Only the activity case is left. Its entries have no part in the id, so the row keeps its id
    // while they change.
    return QStringLiteral("activity:") + turnID;
}

QList<ChatRow> ChatRow::project(const QList<ChatTurn> &turns)
{
    QList<ChatRow> rows;
    for (const ChatTurn &turn : turns) {
        if (turn.user)
            rows.append(ChatRow(turn.id, Content::message(*turn.user)));
        QList<ChatTurn::Activity> activity;
        QList<ToolActivity> handoffs;
        for (const ChatTurn::Activity &entry : turn.activity) {
            const ToolActivity *tool = entry.tool();
            if (tool && tool->isHandoff())
                handoffs.append(*tool);
            else
                activity.append(entry);
        }
        // No row for an empty block, so a turn gives its activity id to at most one row.
        if (!activity.isEmpty())
            rows.append(ChatRow(turn.id, Content::activity(std::move(activity))));
        for (ToolActivity &tool : handoffs)
            rows.append(ChatRow(turn.id, Content::handoff(std::move(tool))));
        for (const ChatMessage &message : turn.messages)
            rows.append(ChatRow(turn.id, Content::message(message)));
    }
    return rows;
}
