#include "TranscriptProjection.h"

namespace {

// Index entries are kept ascending; a message holds each id once however many calls carry it.
void addPosition(QHash<QString, QList<qsizetype>> &index, const QString &key, qsizetype position)
{
    QList<qsizetype> &positions = index[key];
    const auto at = std::lower_bound(positions.begin(), positions.end(), position);
    if (at == positions.end() || *at != position)
        positions.insert(at, position);
}

void removePosition(QHash<QString, QList<qsizetype>> &index, const QString &key, qsizetype position)
{
    const auto found = index.find(key);
    if (found == index.end())
        return;
    const auto at = std::lower_bound(found->begin(), found->end(), position);
    if (at != found->end() && *at == position)
        found->erase(at);
    if (found->isEmpty())
        index.erase(found);
}

// Moves an entry; the entries of one side of a change all move alike, the farthest first, so the
// entries stay ascending.
void movePosition(QHash<QString, QList<qsizetype>> &index, const QString &key, qsizetype position, qsizetype shift)
{
    const auto found = index.find(key);
    if (found == index.end())
        return;
    const auto at = std::lower_bound(found->begin(), found->end(), position);
    if (at != found->end() && *at == position)
        *at += shift;
}

// Puts the replacement in place of list[from, to), moving what follows.
void replaceRange(QList<qsizetype> &list, qsizetype from, qsizetype to, const QList<qsizetype> &replacement)
{
    list = list.first(from) + replacement + list.sliced(to);
}

} // namespace

TranscriptProjection::Changes TranscriptProjection::update(const ChunkedList<ChatMessage> &messages,
    qsizetype unchanged, const ChatTurn::LiveTools &liveTools, qsizetype unchangedAtEnd)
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
        for (const qsizetype entry : m_resultsByID.value(callID)) {
            const qsizetype position = entry + m_indexBase;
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
            auto turn = m_turns.iteratorAt(from);
            for (qsizetype index = from; index < to; ++index, ++turn) {
                if (changedLiveTools.contains(turn->id))
                    stale.insert(index);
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
    const ChunkedList<ChatMessage> &messages, qsizetype unchanged, qsizetype unchangedAtEnd)
{
    // The calls of the messages between the unchanged ones are the changed ones: those of the old
    // messages leave the indexes and those of the new ones join them. The unchanged messages on
    // the shorter side move by the difference: those at the end, or those at the start, with the
    // base moving the others.
    QSet<QString> changed;
    const qsizetype oldCount = m_calls.size();
    const qsizetype oldEnd = oldCount - unchangedAtEnd;
    const qsizetype newEnd = messages.size() - unchangedAtEnd;
    const qsizetype shift = newEnd - oldEnd;
    qsizetype position = unchanged;
    for (auto read = m_calls.iteratorAt(unchanged); position < oldEnd; ++read, ++position) {
        for (const auto &call : read->calls) {
            changed.insert(call.first);
            removePosition(m_callsByID, call.first, position - m_indexBase);
        }
        if (read->resultID)
            removePosition(m_resultsByID, *read->resultID, position - m_indexBase);
    }
    if (shift != 0) {
        if (unchangedAtEnd <= unchanged) {
            moveIndexed(oldEnd, oldCount, shift);
        } else {
            moveIndexed(0, unchanged, -shift);
            m_indexBase += shift;
        }
    }
    QList<MessageCalls> added;
    added.reserve(newEnd - unchanged);
    position = unchanged;
    for (auto message = messages.iteratorAt(unchanged); position < newEnd; ++message, ++position) {
        MessageCalls read{ChatTurn::toolCallArguments(*message), message->toolCallID};
        for (const auto &call : std::as_const(read.calls)) {
            changed.insert(call.first);
            addPosition(m_callsByID, call.first, position - m_indexBase);
        }
        if (read.resultID)
            addPosition(m_resultsByID, *read.resultID, position - m_indexBase);
        added.append(std::move(read));
    }
    m_calls.replace(unchanged, oldEnd, added);
    return changed;
}

void TranscriptProjection::moveIndexed(qsizetype from, qsizetype to, qsizetype shift)
{
    const auto move = [&](const MessageCalls &read, qsizetype position) {
        for (const auto &call : read.calls)
            movePosition(m_callsByID, call.first, position - m_indexBase, shift);
        if (read.resultID)
            movePosition(m_resultsByID, *read.resultID, position - m_indexBase, shift);
    };
    if (shift > 0) {
        auto read = m_calls.iteratorAt(to);
        for (qsizetype position = to - 1; position >= from; --position)
            move(*--read, position);
    } else {
        auto read = m_calls.iteratorAt(from);
        for (qsizetype position = from; position < to; ++position, ++read)
            move(*read, position);
    }
}

const JSONValue *TranscriptProjection::arguments(const QString &callID) const
{
    const auto positions = m_callsByID.constFind(callID);
    if (positions == m_callsByID.cend())
        return nullptr;
    // The last call with the id wins, as in the whole chat's table of arguments.
    const QList<std::pair<QString, JSONValue>> &calls = m_calls.at(positions->constLast() + m_indexBase).calls;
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

void TranscriptProjection::refresh(qsizetype turn, const ChunkedList<ChatMessage> &messages, Changes &changes)
{
    const qsizetype begin = turn == 0 ? 0 : m_openedAt[turn];
    QList<qsizetype> openedAt;
    const qsizetype end = turn + 1 < m_openedAt.size() ? m_openedAt[turn + 1] : messages.size();
    const QList<ChatTurn> grouped = ChatTurn::groupRange(
        messages, begin, end, [this](const QString &callID) { return arguments(callID); }, openedAt);
    Q_ASSERT(grouped.size() == 1);
    ChatTurn merged = withLiveTools(grouped.constFirst());
    if (merged == m_turns.at(turn))
        return;
    const QList<ChatRow> rows = ChatRow::project({merged});
    m_turns.replace(turn, turn + 1, QList<ChatTurn>{std::move(merged)});
    changes.turns = true;

    const qsizetype from = m_firstRow[turn];
    const qsizetype oldCount = rowsEnd(turn) - from;
    if (rows.size() == oldCount && std::equal(rows.cbegin(), rows.cend(), m_rows.iteratorAt(from)))
        return;
    changes.rows = true;
    m_rows.replace(from, from + oldCount, rows);
    for (qsizetype later = turn + 1; later < m_firstRow.size(); ++later)
        m_firstRow[later] += rows.size() - oldCount;
}

void TranscriptProjection::replaceMiddle(qsizetype first, qsizetype kept, QList<ChatTurn> middle,
    QList<qsizetype> openedAt, qsizetype shift, Changes &changes)
{
    QList<qsizetype> keptOpenedAt = m_openedAt.sliced(kept);
    for (qsizetype &position : keptOpenedAt)
        position += shift;
    replaceRange(m_openedAt, first, m_openedAt.size(), openedAt + keptOpenedAt);

    // The regrouped turns equal to the ones they follow keep their rows.
    for (ChatTurn &turn : middle)
        turn.mergeLiveTools(m_liveTools.value(turn.id));
    const qsizetype oldMiddle = kept - first;
    qsizetype same = 0;
    for (auto old = m_turns.iteratorAt(first); same < middle.size() && same < oldMiddle && middle[same] == *old; ++old)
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
    replaceRange(m_firstRow, first + same, m_firstRow.size(), firstRows + keptFirstRows);
    middle.remove(0, same);
    m_turns.replace(first + same, kept, middle);
    if (rows.size() == rowsTo - rowsFrom && std::equal(rows.cbegin(), rows.cend(), m_rows.iteratorAt(rowsFrom)))
        return;
    changes.rows = true;
    m_rows.replace(rowsFrom, rowsTo, rows);
}
