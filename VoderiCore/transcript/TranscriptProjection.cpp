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

// Puts the replacement in place of list[from, to), moving what follows.
template <typename T> void replaceRange(QList<T> &list, qsizetype from, qsizetype to, QList<T> replacement)
{
    QList<T> rest;
    rest.reserve(list.size() - to);
    for (qsizetype i = to; i < list.size(); ++i)
        rest.append(std::move(list[i]));
    // No reserve(): it would make the list exactly as long, and the next append copy it whole.
    truncate(list, from);
    for (T &item : replacement)
        list.append(std::move(item));
    for (T &item : rest)
        list.append(std::move(item));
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

TranscriptProjection::Changes TranscriptProjection::update(const QList<ChatMessage> &messages, qsizetype unchanged,
    const ChatTurn::LiveTools &liveTools, qsizetype unchangedAtEnd)
{
    Changes changes;
    const qsizetype oldCount = m_calls.size();
    unchanged = std::clamp(unchanged, qsizetype(0), std::min(oldCount, messages.size()));
    unchangedAtEnd = std::clamp(unchangedAtEnd, qsizetype(0), std::min(oldCount, messages.size()) - unchanged);
    const qsizetype shift = messages.size() - oldCount;
    const QSet<QString> changedCalls = indexCalls(messages, unchanged, unchangedAtEnd);

    // The first turn to regroup: the last whose opening message lies before the first changed
    // one. The turns before it keep their messages.
    const qsizetype first = std::max(qsizetype(0),
        qsizetype(std::lower_bound(m_openedAt.cbegin(), m_openedAt.cend(), unchanged) - m_openedAt.cbegin()) - 1);
    const qsizetype restart = first == 0 ? 0 : m_openedAt[first];
    // The first turn kept at the end: a later one opened among the unchanged messages at the end.
    // Every turn but the first is opened by a user message, which opens a turn wherever it
    // stands, so it holds the same messages as before.
    const qsizetype keptFrom = std::max(first + 1,
        qsizetype(
            std::lower_bound(m_openedAt.cbegin(), m_openedAt.cend(), oldCount - unchangedAtEnd) - m_openedAt.cbegin()));
    const qsizetype kept = std::min(keptFrom, m_openedAt.size());
    const qsizetype regroupEnd = kept < m_openedAt.size() ? m_openedAt[kept] + shift : messages.size();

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

    qsizetype middleEnd = first;
    if (restart < regroupEnd || first < kept) {
        QList<qsizetype> openedAt;
        QList<ChatTurn> grouped = ChatTurn::groupRange(
            messages, restart, regroupEnd, [this](const QString &callID) { return arguments(callID); }, openedAt);
        middleEnd = first + grouped.size();
        replaceMiddle(first, kept, std::move(grouped), std::move(openedAt), shift, changes);
    }

    // The turns kept on either side change only where a tool result reads a call whose arguments
    // may now come from another message, or where the live tool activity of the turn's id changed.
    QSet<qsizetype> stale;
    for (const QString &callID : changedCalls) {
        for (const qsizetype position : m_resultsByID.value(callID)) {
            if (position >= restart && position < regroupEnd)
                continue;
            const qsizetype turn
                = qsizetype(std::upper_bound(m_openedAt.cbegin(), m_openedAt.cend(), position) - m_openedAt.cbegin())
                - 1;
            if (turn >= 0)
                stale.insert(turn);
        }
    }
    if (!changedLiveTools.isEmpty()) {
        const auto markLiveToolTurns = [&](qsizetype from, qsizetype to) {
            for (qsizetype turn = from; turn < to; ++turn) {
                if (changedLiveTools.contains(m_turns[turn].id))
                    stale.insert(turn);
            }
        };
        markLiveToolTurns(0, first);
        markLiveToolTurns(middleEnd, m_turns.size());
    }
    QList<qsizetype> staleTurns(stale.cbegin(), stale.cend());
    std::sort(staleTurns.begin(), staleTurns.end());
    for (const qsizetype turn : std::as_const(staleTurns))
        refresh(turn, messages, changes);
    return changes;
}

QSet<QString> TranscriptProjection::indexCalls(
    const QList<ChatMessage> &messages, qsizetype unchanged, qsizetype unchangedAtEnd)
{
    // Every position from `unchanged` on leaves the indexes; the calls of the messages between
    // the unchanged ones are the changed ones, those of the messages at the end are kept as read.
    QSet<QString> changed;
    const qsizetype oldEnd = m_calls.size() - unchangedAtEnd;
    for (qsizetype position = m_calls.size() - 1; position >= unchanged; --position) {
        for (const auto &call : std::as_const(m_calls[position])) {
            if (position < oldEnd)
                changed.insert(call.first);
            removePosition(m_callsByID, call.first, position);
        }
        if (const std::optional<QString> &resultID = m_resultIDs[position])
            removePosition(m_resultsByID, *resultID, position);
    }
    const QList<QList<std::pair<QString, JSONValue>>> keptCalls = m_calls.sliced(oldEnd);
    const QList<std::optional<QString>> keptResultIDs = m_resultIDs.sliced(oldEnd);
    m_calls.resize(unchanged);
    m_resultIDs.resize(unchanged);
    const qsizetype newEnd = messages.size() - unchangedAtEnd;
    for (qsizetype position = unchanged; position < messages.size(); ++position) {
        const bool kept = position >= newEnd;
        QList<std::pair<QString, JSONValue>> calls
            = kept ? keptCalls[position - newEnd] : ChatTurn::toolCallArguments(messages[position]);
        for (const auto &call : std::as_const(calls)) {
            if (!kept)
                changed.insert(call.first);
            addPosition(m_callsByID, call.first, position);
        }
        const std::optional<QString> &resultID
            = kept ? keptResultIDs[position - newEnd] : messages[position].toolCallID;
        if (resultID)
            addPosition(m_resultsByID, *resultID, position);
        m_calls.append(std::move(calls));
        m_resultIDs.append(resultID);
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
    const qsizetype end = turn + 1 < m_openedAt.size() ? m_openedAt[turn + 1] : messages.size();
    const QList<ChatTurn> grouped = ChatTurn::groupRange(
        messages, begin, end, [this](const QString &callID) { return arguments(callID); }, openedAt);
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

void TranscriptProjection::replaceMiddle(qsizetype first, qsizetype kept, QList<ChatTurn> middle,
    QList<qsizetype> openedAt, qsizetype shift, Changes &changes)
{
    QList<qsizetype> keptOpenedAt = m_openedAt.sliced(kept);
    for (qsizetype &position : keptOpenedAt)
        position += shift;
    replaceRange(m_openedAt, first, m_openedAt.size(), std::move(openedAt) + keptOpenedAt);

    // The regrouped turns equal to the ones they follow keep their rows.
    for (ChatTurn &turn : middle)
        turn.mergeLiveTools(m_liveTools.value(turn.id));
    const qsizetype oldMiddle = kept - first;
    qsizetype same = 0;
    while (same < middle.size() && same < oldMiddle && middle[same] == m_turns[first + same])
        ++same;
    if (same == middle.size() && same == oldMiddle)
        return;
    changes.turns = true;

    const qsizetype rowsFrom = first + same < m_firstRow.size() ? m_firstRow[first + same] : m_rows.size();
    const qsizetype rowsTo = kept < m_firstRow.size() ? m_firstRow[kept] : m_rows.size();
    QList<ChatRow> rows;
    QList<qsizetype> firstRows;
    for (qsizetype turn = same; turn < middle.size(); ++turn) {
        firstRows.append(rowsFrom + rows.size());
        rows.append(ChatRow::project({middle[turn]}));
    }
    const qsizetype rowShift = rows.size() - (rowsTo - rowsFrom);
    QList<qsizetype> keptFirstRows = m_firstRow.sliced(kept);
    for (qsizetype &row : keptFirstRows)
        row += rowShift;
    replaceRange(m_firstRow, first + same, m_firstRow.size(), std::move(firstRows) + keptFirstRows);
    middle.remove(0, same);
    replaceRange(m_turns, first + same, kept, std::move(middle));
    if (rows.size() == rowsTo - rowsFrom && std::equal(rows.cbegin(), rows.cend(), m_rows.cbegin() + rowsFrom))
        return;
    changes.rows = true;
    replaceRange(m_rows, rowsFrom, rowsTo, std::move(rows));
}
