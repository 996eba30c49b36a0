/*
 * Feeds a conversation's rows to QML as plain maps and lists. A rowsChanged signal runs
 * readConversation(), which compares the new rows with the held ones in setRows() and then
 * refreshes the running turn's id; turn and busy changes refresh that id alone. The maps are built
 * anew on each data() call, so a change to the bot list or to the chat bot's name or id needs no
 * stored data updated: refreshHandoffs() just announces the hand-off role again.
 */
#include "chat/ChatRowListModel.h"

#include "chat/HandoffEnds.h"
#include "chat/MessageAppearance.h"
#include "chat/ToolStatus.h"
#include "conversation/Conversation.h"
#include "model/ProfileListModel.h"
#include "support/ModelConnections.h"
#include "support/TextChunks.h"
#include "text/FileNameText.h"

using namespace Qt::StringLiterals;

namespace {

QVariantMap messageData(const ChatMessage &message)
{
    QVariantList attachments;
    for (const MessageAttachment &attachment : message.attachments) {
        attachments.append(QVariantMap{{u"id"_s, attachment.id}, {u"name"_s, visibleFileName(attachment.name)},
            {u"mimeType"_s, attachment.mimeType}, {u"isImage"_s, attachment.isImage()}});
    }
    const MessageAppearance appearance = messageAppearance(
        message.handoff().has_value(), message.role, !message.content.isEmpty(), !message.attachments.isEmpty());
    QVariantMap map{{u"id"_s, message.id}, {u"role"_s, message.role}, {u"content"_s, message.content},
        {u"attachments"_s, attachments}, {u"appearance"_s, messageAppearanceName(appearance)},
        {u"chunks"_s, TextChunks::split(message.content)}};
    // Left out when unset, so QML reads undefined and can tell it from an empty text.
    if (message.displayKind)
        map.insert(u"displayKind"_s, *message.displayKind);
    return map;
}

QVariantMap toolData(const ToolActivity &tool)
{
    QVariantMap map{{u"kind"_s, u"tool"_s}, {u"id"_s, tool.id}, {u"name"_s, tool.name}, {u"preview"_s, tool.preview},
        {u"finished"_s, tool.finished}, {u"failed"_s, tool.failed}};
    // A tool without a result has no such key, unlike one whose result is empty.
    if (tool.result)
        map.insert(u"result"_s, *tool.result);
    return map;
}

QVariantList activityData(const QList<ChatTurn::Activity> &entries)
{
    QVariantList list;
    list.reserve(entries.size());
    for (const ChatTurn::Activity &entry : entries) {
        if (const ChatTurn::Reasoning *reasoning = entry.reasoning())
            list.append(
                QVariantMap{{u"kind"_s, u"reasoning"_s}, {u"id"_s, reasoning->id}, {u"text"_s, reasoning->text}});
        else if (const ToolActivity *tool = entry.tool())
            list.append(toolData(*tool));
    }
    return list;
}

} // namespace

ChatRowListModel::ChatRowListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

Conversation *ChatRowListModel::conversation() const
{
    return m_conversation;
}

ProfileListModel *ChatRowListModel::profiles() const
{
    return m_profiles;
}

void ChatRowListModel::setConversation(Conversation *conversation)
{
    if (m_conversation == conversation)
        return;
    // The old conversation may live on, and its signals would otherwise keep triggering reads
    // here.
    disconnectAll(m_conversationConnections);
    m_conversation = conversation;
    if (conversation) {
        m_conversationConnections = {
            connect(conversation, &Conversation::rowsChanged, this, &ChatRowListModel::readConversation),
            connect(conversation, &Conversation::turnsChanged, this, &ChatRowListModel::refreshRunningTurn),
            connect(conversation, &Conversation::isBusyChanged, this, &ChatRowListModel::refreshRunningTurn),
        };
    }
    // Rows and running turn are already those of the new conversation when conversationChanged is
    // emitted; a null conversation empties both.
    readConversation();
    Q_EMIT conversationChanged();
}

void ChatRowListModel::setProfiles(ProfileListModel *profiles)
{
    if (m_profiles == profiles)
        return;
    disconnectAll(m_profileConnections);
    m_profiles = profiles;
    if (profiles)
        m_profileConnections = connectToChanges(profiles, this, [this] { refreshHandoffs(); });
    refreshHandoffs();
    Q_EMIT profilesChanged();
}

void ChatRowListModel::setProfileName(const QString &name)
{
    if (m_profileName == name)
        return;
    m_profileName = name;
    refreshHandoffs();
    Q_EMIT profileNameChanged();
}

void ChatRowListModel::setProfileID(const QString &id)
{
    if (m_profileID == id)
        return;
    m_profileID = id;
    refreshHandoffs();
    Q_EMIT profileIDChanged();
}

void ChatRowListModel::readConversation()
{
    setRows(m_conversation ? m_conversation->rows().toList() : QList<ChatRow>());
    refreshRunningTurn();
}

// Matches rows by id from both ends, then updates the kept head, replaces the middle and updates
// the kept tail, in that order. With ids A B C D becoming A X D, prefix and suffix are both 1:
// rows 1 to 2 (B, C) are removed, X is inserted at row 1, and D is compared at row 2.
void ChatRowListModel::setRows(const QList<ChatRow> &rows)
{
    // The rows that kept their place at both ends are updated where they changed; the ones
    // between are replaced by removing the old and inserting the new.
    const qsizetype oldCount = m_rows.size();
    const qsizetype newCount = rows.size();
    qsizetype prefix = 0;
    while (prefix < oldCount && prefix < newCount && m_rows.at(prefix).id() == rows.at(prefix).id())
        ++prefix;
    qsizetype suffix = 0;
    // Limited to what the prefix left over, so no row is counted at both ends. For A A becoming A
    // the prefix is 1 and the suffix must stay 0, which removes one row.
    while (suffix < oldCount - prefix && suffix < newCount - prefix
        && m_rows.at(oldCount - 1 - suffix).id() == rows.at(newCount - 1 - suffix).id())
        ++suffix;

    const auto updateKept = [&](qsizetype from, qsizetype to, qsizetype offset) {
        for (qsizetype row = from; row < to; ++row) {
            // The id matched but the content may differ, as in a growing reply; only rows that
            // differ are overwritten and announced.
            if (m_rows.at(row) == rows.at(row + offset))
                continue;
            m_rows[row] = rows.at(row + offset);
            const QModelIndex changed = index(int(row));
            Q_EMIT dataChanged(changed, changed);
        }
    };
    updateKept(0, prefix, 0);

    const qsizetype removed = oldCount - prefix - suffix;
    if (removed > 0) {
        // Qt takes an inclusive last row and wants this call before the list changes. An empty
        // range would end before it starts, hence the check above.
        beginRemoveRows({}, int(prefix), int(prefix + removed - 1));
        m_rows.remove(prefix, removed);
        endRemoveRows();
    }
    const qsizetype inserted = newCount - prefix - suffix;
    if (inserted > 0) {
        beginInsertRows({}, int(prefix), int(prefix + inserted - 1));
        // Makes room in one step by filling the gap with copies of the first new row; the loop
        // then gives each place its own row.
        m_rows.insert(prefix, inserted, rows.at(prefix));
        for (qsizetype row = prefix; row < prefix + inserted; ++row)
            m_rows[row] = rows.at(row);
        endInsertRows();
    }
    // Only now is m_rows as long as the new list, so tail rows have the same index in both and the
    // offset is 0.
    updateKept(prefix + inserted, newCount, 0);
    // Replacing rows by the same number of others leaves the count alone and is not signalled.
    if (oldCount != newCount)
        Q_EMIT countChanged();
}

void ChatRowListModel::refreshRunningTurn()
{
    QString running;
    // A conversation can be busy with no turn yet, and constLast() needs an element.
    if (m_conversation && m_conversation->isBusy() && !m_conversation->turns().isEmpty())
        running = m_conversation->turns().constLast().id;
    if (running == m_runningTurnID)
        return;
    m_runningTurnID = running;
    Q_EMIT runningTurnIDChanged();
}

void ChatRowListModel::refreshHandoffs()
{
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        // Rows without a hand-off give an invalid value and are skipped. The others are announced
        // without checking whether their ends really changed.
        if (handoffData(m_rows.at(row)).isValid()) {
            const QModelIndex changed = index(int(row));
            Q_EMIT dataChanged(changed, changed, {HandoffRole});
        }
    }
}

// Two sorts of row can carry a hand-off: a message whose handoff() is set, and a hand-off tool
// call. Only the tool call adds a status. A message of this sort keeps the kind "message", so its
// hand-off shows only through this role.
QVariant ChatRowListModel::handoffData(const ChatRow &row) const
{
    std::optional<AgentHandoff> handoff;
    QVariantMap map;
    if (const ChatMessage *message = row.content.message()) {
        handoff = message->handoff();
        map.insert(u"id"_s, message->id);
    } else if (const ToolActivity *tool = row.content.handoff()) {
        handoff = AgentHandoff::tool(*tool);
        map.insert(u"id"_s, tool->id);
        map.insert(u"status"_s, ToolStatus::handoffWord(tool->failed, tool->finished));
    }
    if (!handoff)
        return {};
    const QList<AgentProfile> profiles = m_profiles ? m_profiles->values() : QList<AgentProfile>();
    // Merges the keys of both ends into the map, replacing equal ones; detail and isOutgoing are
    // set afterwards and so have the last word.
    map.insert(HandoffEnds::of(*handoff, m_profileName, m_profileID, profiles).toVariant());
    map.insert(u"detail"_s, handoff->detail());
    map.insert(u"isOutgoing"_s, handoff->isOutgoing());
    return map;
}

int ChatRowListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a row has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ChatRowListModel::data(const QModelIndex &index, int role) const
{
    // Also refuses an index past the last row, which keeps the at() below within bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChatRow &row = m_rows.at(index.row());
    switch (role) {
    case RowIDRole:
        return row.id();
    case TurnIDRole:
        return row.turnID;
    case KindRole:
        if (row.content.message())
            return u"message"_s;
        return row.content.activity() ? u"activity"_s : u"handoff"_s;
    case MessageRole:
        if (const ChatMessage *message = row.content.message())
            return messageData(*message);
        return {};
    case ActivityRole:
        if (const auto *entries = row.content.activity())
            return activityData(*entries);
        return {};
    case HandoffRole:
        return handoffData(row);
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatRowListModel::roleNames() const
{
    return {{RowIDRole, "rowID"}, {TurnIDRole, "turnID"}, {KindRole, "kind"}, {MessageRole, "message"},
        {ActivityRole, "activity"}, {HandoffRole, "handoff"}};
}
