#include "TranscriptProjection.h"

namespace {

void addPosition(QHash<QString, QList<qsizetype>> &index, const QString &key, qsizetype position)
{
    QList<qsizetype> &positions = index[key];
    if (positions.isEmpty() || positions.constLast() != position)
        positions.append(position);
}

template <typename T> void truncate(QList<T> &list, qsizetype size)
{
    if (size < list.size())
        list.remove(size, list.size() - size);
}

void removePosition(QHash<QString, QList<qsizetype>> &index, const QString &key, qsizetype position)
{
    const auto found = index.find(key);
    if (found == index.end())
        return;
    if (!found->isEmpty() && found->constLast() == position)
        found->removeLast();
    if (found->isEmpty())
        index.erase(found);
}

} // namespace

TranscriptProjection::Changes TranscriptProjection::update(
    const QList<ChatMessage> &messages, qsizetype unchanged, const ChatTurn::LiveTools &liveTools)
{
    Changes changes;
    const qsizetype oldCount = m_calls.size();
    unchanged = std::clamp(unchanged, qsizetype(0), std::min(oldCount, messages.size()));
    const QSet<QString> changedCalls = indexCalls(messages, unchanged);

    // The first turn to regroup: the last whose opening message lies before the first changed
    // one. The turns before it keep their messages.
    const qsizetype first = std::max(qsizetype(0),
        qsizetype(std::lower_bound(m_openedAt.cbegin(), m_openedAt.cend(), unchanged) - m_openedAt.cbegin()) - 1);
    const qsizetype restart = first == 0 ? 0 : m_openedAt[first];

    // Settled turns change only where a tool result reads a call whose arguments may now come
    // from another message, or where the live tool activity of the turn's id changed.
    QSet<qsizetype> stale;
    for (const QString &callID : changedCalls) {
        for (const qsizetype position : m_resultsByID.value(callID)) {
            if (position >= restart)
                break;
            const qsizetype turn
                = qsizetype(std::upper_bound(m_openedAt.cbegin(), m_openedAt.cend(), position) - m_openedAt.cbegin())
                - 1;
            if (turn >= 0)
                stale.insert(turn);
        }
    }
    QSet<QString> changedLiveTools;
    for (auto it = liveTools.cbegin(); it != liveTools.cend(); ++it) {
        if (m_liveTools.value(it.key()) != it.value())
            changedLiveTools.insert(it.key());
    }
    for (auto it = m_liveTools.cbegin(); it != m_liveTools.cend(); ++it) {
        if (!liveTools.contains(it.key()))
            changedLiveTools.insert(it.key());
    }
    m_liveTools = liveTools;
    if (unchanged == messages.size() && unchanged == oldCount && changedLiveTools.isEmpty())
        return changes;
    if (!changedLiveTools.isEmpty()) {
        for (qsizetype turn = 0; turn < first; ++turn) {
            if (changedLiveTools.contains(m_turns[turn].id))
                stale.insert(turn);
        }
    }
    QList<qsizetype> staleTurns(stale.cbegin(), stale.cend());
    std::sort(staleTurns.begin(), staleTurns.end());
    for (const qsizetype turn : std::as_const(staleTurns))
        refresh(turn, messages, changes);

    if (restart < messages.size() || first < m_turns.size()) {
        QList<qsizetype> openedAt;
        QList<ChatTurn> grouped = ChatTurn::groupRange(
            messages, restart, messages.size(), [this](const QString &callID) { return arguments(callID); }, openedAt);
        replaceTail(first, std::move(grouped), std::move(openedAt), changes);
    }
    return changes;
}

QSet<QString> TranscriptProjection::indexCalls(const QList<ChatMessage> &messages, qsizetype unchanged)
{
    QSet<QString> changed;
    for (qsizetype position = m_calls.size() - 1; position >= unchanged; --position) {
        for (const auto &call : std::as_const(m_calls[position])) {
            changed.insert(call.first);
            removePosition(m_callsByID, call.first, position);
        }
        if (const std::optional<QString> &resultID = m_resultIDs[position])
            removePosition(m_resultsByID, *resultID, position);
    }
    m_calls.resize(unchanged);
    m_resultIDs.resize(unchanged);
    for (qsizetype position = unchanged; position < messages.size(); ++position) {
        const ChatMessage &message = messages[position];
        QList<std::pair<QString, JSONValue>> calls = ChatTurn::toolCallArguments(message);
        for (const auto &call : std::as_const(calls)) {
            changed.insert(call.first);
            addPosition(m_callsByID, call.first, position);
        }
        if (message.toolCallID)
            addPosition(m_resultsByID, *message.toolCallID, position);
        m_calls.append(std::move(calls));
        m_resultIDs.append(message.toolCallID);
    }
    return changed;
}

const JSONValue *TranscriptProjection::arguments(const QString &callID) const
{
    const auto positions = m_callsByID.constFind(callID);
    if (positions == m_callsByID.cend())
        return nullptr;
    // The last call with the id wins, as in the whole chat's table of arguments.
    const QList<std::pair<QString, JSONValue>> &calls = m_calls[positions->constLast()];
    for (auto call = calls.crbegin(); call != calls.crend(); ++call) {
        if (call->first == callID)
            return &call->second;
    }
    return nullptr;
}

ChatTurn TranscriptProjection::withLiveTools(ChatTurn turn) const
{
    turn.mergeLiveTools(m_liveTools.value(turn.id));
    return turn;
}

qsizetype TranscriptProjection::rowsEnd(qsizetype turn) const
{
    return turn + 1 < m_firstRow.size() ? m_firstRow[turn + 1] : m_rows.size();
}

void TranscriptProjection::refresh(qsizetype turn, const QList<ChatMessage> &messages, Changes &changes)
{
    const qsizetype begin = turn == 0 ? 0 : m_openedAt[turn];
    QList<qsizetype> openedAt;
    const QList<ChatTurn> grouped = ChatTurn::groupRange(
        messages, begin, m_openedAt[turn + 1], [this](const QString &callID) { return arguments(callID); }, openedAt);
    Q_ASSERT(grouped.size() == 1);
    ChatTurn merged = withLiveTools(grouped.constFirst());
    if (merged == m_turns[turn])
        return;
    m_turns[turn] = std::move(merged);
    changes.turns = true;

    const QList<ChatRow> rows = ChatRow::project({m_turns[turn]});
    const qsizetype from = m_firstRow[turn];
    const qsizetype oldCount = rowsEnd(turn) - from;
    if (rows.size() == oldCount && std::equal(rows.cbegin(), rows.cend(), m_rows.cbegin() + from))
        return;
    changes.rows = true;
    m_rows.remove(from, oldCount);
    for (qsizetype i = 0; i < rows.size(); ++i)
        m_rows.insert(from + i, rows[i]);
    for (qsizetype later = turn + 1; later < m_firstRow.size(); ++later)
        m_firstRow[later] += rows.size() - oldCount;
}

void TranscriptProjection::replaceTail(
    qsizetype first, const QList<ChatTurn> &grouped, QList<qsizetype> openedAt, Changes &changes)
{
    truncate(m_openedAt, first);
    m_openedAt.append(std::move(openedAt));
    // The regrouped turns equal to the ones they follow keep their rows.
    qsizetype kept = first;
    auto next = grouped.cbegin();
    for (; next != grouped.cend() && kept < m_turns.size(); ++next, ++kept) {
        ChatTurn merged = withLiveTools(*next);
        if (!(merged == m_turns[kept])) {
            m_turns[kept] = std::move(merged);
            break;
        }
    }
    if (next == grouped.cend() && kept == m_turns.size())
        return;
    changes.turns = true;

    const qsizetype rowsKept = kept < m_firstRow.size() ? m_firstRow[kept] : m_rows.size();
    QList<ChatRow> rows;
    truncate(m_firstRow, kept);
    truncate(m_turns, kept + (next == grouped.cend() ? 0 : 1));
    for (qsizetype turn = kept; next != grouped.cend(); ++next, ++turn) {
        if (turn == m_turns.size())
            m_turns.append(withLiveTools(*next));
        m_firstRow.append(rowsKept + rows.size());
        rows.append(ChatRow::project({m_turns[turn]}));
    }
    if (rows.size() == m_rows.size() - rowsKept && std::equal(rows.cbegin(), rows.cend(), m_rows.cbegin() + rowsKept))
        return;
    changes.rows = true;
    truncate(m_rows, rowsKept);
    m_rows.append(std::move(rows));
}
