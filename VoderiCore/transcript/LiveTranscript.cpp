#include "LiveTranscript.h"

#include "ServerCopy.h"
#include "ServerCopyIndex.h"

namespace {

// The first history position a contribution touches; `none` when it touches nothing.
template <typename Contribution> qsizetype firstPosition(const Contribution &contribution, qsizetype none)
{
    qsizetype first = none;
    if (!contribution.insertions.isEmpty())
        first = std::min(first, contribution.insertions.firstKey());
    if (!contribution.replacements.isEmpty())
        first = std::min(first, contribution.replacements.firstKey());
    return first;
}

// The last history position a contribution touches; -1 when it touches nothing.
template <typename Contribution> qsizetype lastPosition(const Contribution &contribution)
{
    qsizetype last = -1;
    if (!contribution.insertions.isEmpty())
        last = std::max(last, contribution.insertions.lastKey());
    if (!contribution.replacements.isEmpty())
        last = std::max(last, contribution.replacements.lastKey());
    return last;
}

template <typename Contribution> qsizetype insertedAt(const Contribution &contribution, qsizetype position)
{
    const auto found = contribution.insertions.constFind(position);
    return found == contribution.insertions.cend() ? 0 : found->size();
}

} // namespace

bool LiveTranscript::Baseline::contains(const QString &id) const
{
    if (!m_ids) {
        m_ids.emplace();
        m_ids->reserve(m_history.size());
        for (const ChatMessage &message : m_history)
            m_ids->insert(message.id);
    }
    return m_ids->contains(id);
}

QUuid LiveTranscript::begin(const ChatMessage &user)
{
    if (!m_baseline)
        m_baseline = std::make_shared<const Baseline>(m_history);
    Turn turn;
    turn.id = QUuid::createUuid();
    turn.serial = m_nextSerial++;
    // Every position of the history holds an id of the baseline: nothing is newer yet.
    turn.baseline = m_baseline;
    turn.messages.append(user);
    const QUuid id = turn.id;
    m_serials.insert(id, turn.serial);
    touch(turn);
    m_turns.append(std::move(turn));
    rebuild();
    return id;
}

void LiveTranscript::stream(const ChatMessage &message, const QUuid &turn)
{
    Turn *live = findTurn(turn);
    if (!live)
        return;
    const auto same = std::find_if(
        live->messages.begin(), live->messages.end(), [&](const ChatMessage &shown) { return shown.id == message.id; });
    if (same != live->messages.end())
        *same = message;
    else
        live->messages.append(message);
    live->streamingID = message.id;
    live->stale = true;
    touch(*live);
    rebuild();
}

void LiveTranscript::append(const ChatMessage &message, const QUuid &turn)
{
    Turn *live = findTurn(turn);
    if (!live)
        return;
    if (live->streamingID && *live->streamingID != message.id) {
        const QString streamed = *live->streamingID;
        live->messages.removeIf([&](const ChatMessage &shown) { return shown.id == streamed; });
    }
    const auto same = std::find_if(
        live->messages.begin(), live->messages.end(), [&](const ChatMessage &shown) { return shown.id == message.id; });
    if (same != live->messages.end())
        *same = message;
    else
        live->messages.append(message);
    live->streamingID.reset();
    live->stale = true;
    touch(*live);
    rebuild();
}

void LiveTranscript::finish(const QUuid &turn, const std::optional<ChatMessage> &finalReply)
{
    Turn *live = findTurn(turn);
    if (!live)
        return;
    live->finalReply = finalReply;
    live->finished = true;
    live->streamingID.reset();
    live->stale = true;
    touch(*live);
    rebuild();
}

void LiveTranscript::reject(const QUuid &turn)
{
    Turn *live = findTurn(turn);
    if (live) {
        live->removed = true;
        m_serials.remove(live->id);
        touch(*live);
    }
    rebuild();
}

void LiveTranscript::update(const ChunkedList<ChatMessage> &history)
{
    // Only what lies between the chunks both histories share has changed.
    const qsizetype oldSize = m_history.size();
    const qsizetype kept = ChunkedList<ChatMessage>::sharedPrefix(m_history, history);
    const qsizetype keptAtEnd = std::min(
        ChunkedList<ChatMessage>::sharedSuffix(m_history, history), std::min(oldSize, history.size()) - kept);
    const HistoryChange change{kept, oldSize - keptAtEnd, history.size() - keptAtEnd};
    m_history = history;
    m_baseline.reset();
    m_positionsByID.clear();
    // What a contribution put at a position of the old history, at that position in the new one.
    const auto moved = [&](const std::shared_ptr<const Contribution> &contribution) {
        if (!contribution || (change.oldTo == change.newTo && change.from == change.oldTo))
            return contribution;
        auto result = std::make_shared<Contribution>();
        for (auto it = contribution->insertions.cbegin(); it != contribution->insertions.cend(); ++it)
            result->insertions[change.moved(it.key())] += *it;
        for (auto it = contribution->replacements.cbegin(); it != contribution->replacements.cend(); ++it)
            result->replacements.insert(change.moved(it.key()), *it);
        result->reasoningFallbacks = contribution->reasoningFallbacks;
        result->stays = contribution->stays;
        return std::shared_ptr<const Contribution>(std::move(result));
    };
    // Turns begun on the same history share their baseline, and so their newer positions.
    QHash<const Baseline *, QList<qsizetype>> newerByBaseline;
    for (Turn &turn : m_turns) {
        if (turn.removed)
            continue;
        auto newer = newerByBaseline.constFind(turn.baseline.get());
        if (newer == newerByBaseline.cend()) {
            QList<qsizetype> positions;
            qsizetype i = 0;
            for (; i < turn.newer.size() && turn.newer[i] < change.from; ++i)
                positions.append(turn.newer[i]);
            auto message = m_history.iteratorAt(change.from);
            for (qsizetype position = change.from; position < change.newTo; ++position, ++message) {
                if (!turn.baseline->contains(message->id))
                    positions.append(position);
            }
            for (; i < turn.newer.size(); ++i) {
                if (turn.newer[i] >= change.oldTo)
                    positions.append(change.moved(turn.newer[i]));
            }
            newer = newerByBaseline.insert(turn.baseline.get(), positions);
        }
        turn.newer = *newer;
        turn.stale = true;
        const bool shownNow = turn.contribution == turn.shown;
        turn.shown = moved(turn.shown);
        turn.contribution = shownNow ? turn.shown : moved(turn.contribution);
    }
    m_touchedAll = true;
    rebuild(change);
}

bool LiveTranscript::isLive(const QUuid &turn) const
{
    return m_serials.contains(turn);
}

bool LiveTranscript::isConfirmed(const QString &liveID) const
{
    return std::any_of(
        m_displayIDs.cbegin(), m_displayIDs.cend(), [&](const QString &shownAs) { return shownAs == liveID; });
}

LiveTranscript::Turn *LiveTranscript::findTurn(const QUuid &turn)
{
    const auto serial = m_serials.constFind(turn);
    return serial == m_serials.cend() ? nullptr : &m_turns[indexOf(*serial)];
}

qsizetype LiveTranscript::indexOf(quint64 serial) const
{
    const auto found = std::lower_bound(m_turns.cbegin(), m_turns.cend(), serial,
        [](const Turn &turn, quint64 wanted) { return turn.serial < wanted; });
    return found - m_turns.cbegin();
}

void LiveTranscript::touch(const Turn &turn)
{
    m_touched.append(turn.serial);
}

void LiveTranscript::remapped(const QString &serverID, Changed &remappedAt)
{
    if (m_positionsByID.isEmpty()) {
        m_positionsByID.reserve(m_history.size());
        qsizetype position = 0;
        for (const ChatMessage &message : m_history)
            m_positionsByID[message.id].append(position++);
    }
    const auto found = m_positionsByID.constFind(serverID);
    if (found != m_positionsByID.cend()) {
        remappedAt.add(found->constFirst());
        remappedAt.add(found->constLast());
    }
}

void LiveTranscript::giveReasoning(const QString &serverID, const QString &reasoning, Changed &remappedAt)
{
    const auto fallback = m_reasoningFallbacks.constFind(serverID);
    if (fallback != m_reasoningFallbacks.cend() && *fallback == reasoning)
        return;
    m_reasoningFallbacks.insert(serverID, reasoning);
    remapped(serverID, remappedAt);
}

std::shared_ptr<const LiveTranscript::Contribution> LiveTranscript::contribute(const Turn &turn, Changed &remappedAt)
{
    const qsizetype historySize = m_history.size();
    auto result = std::make_shared<Contribution>();
    if (turn.newer.isEmpty()) {
        // No server message can be a copy: the turn's messages show after the history.
        if (!turn.messages.isEmpty())
            result->insertions.insert(historySize, turn.messages);
        result->stays = !turn.messages.isEmpty() || !turn.finished || turn.finalReply;
        return result;
    }
    QSet<QString> liveIDs;
    for (const ChatMessage &live : turn.messages)
        liveIDs.insert(live.id);
    // Newer server messages not already matched to another turn's live messages.
    QList<qsizetype> candidates;
    for (const qsizetype position : turn.newer) {
        const auto shownAs = m_displayIDs.constFind(m_history[position].id);
        if (shownAs != m_displayIDs.cend() && !liveIDs.contains(*shownAs))
            continue;
        candidates.append(position);
    }

    const ServerCopyIndex copies(m_history, std::move(candidates), m_displayIDs);

    const auto insert = [&](qsizetype position, QList<ChatMessage> &pending) {
        if (!pending.isEmpty())
            result->insertions[position] += pending;
        pending.clear();
    };
    QList<ChatMessage> pending;
    qsizetype cursor = 0;
    qsizetype after = historySize;
    bool unconfirmed = false;
    bool userMatched = false;
    bool finalConfirmed = false;
    for (qsizetype index = 0; index < turn.messages.size(); ++index) {
        const ChatMessage &live = turn.messages[index];
        const bool streaming = turn.streamingID == live.id;
        const qsizetype found = copies.find(live, streaming, cursor);
        if (found == copies.size()) {
            pending.append(live);
            unconfirmed = true;
            continue;
        }
        const qsizetype position = copies.position(found);
        const ChatMessage &server = m_history[position];
        if (index == 0)
            userMatched = true;
        if (turn.finalReply && live.id == turn.finalReply->id && userMatched && isServerCopy(server, live, false))
            finalConfirmed = true;
        if (!m_displayIDs.contains(server.id)) {
            m_displayIDs.insert(server.id, live.id);
            remapped(server.id, remappedAt);
        }
        if (!live.reasoning.isEmpty()) {
            giveReasoning(server.id, live.reasoning, remappedAt);
            result->reasoningFallbacks.append({server.id, live.reasoning});
        }

        ChatMessage shown = server;
        if (server.content != live.content && !server.content.startsWith(live.content)) {
            // The server copy lags behind the stream.
            shown.content = live.content;
            unconfirmed = true;
        }
        if (server.reasoning.isEmpty() || (streaming && live.reasoning.startsWith(server.reasoning)))
            shown.reasoning = live.reasoning;
        result->replacements.insert(position, shown);
        // Live messages the server does not have show before the copy of the one after them.
        insert(position, pending);
        after = position + 1;
        cursor = found + 1;
    }

    if (finalConfirmed) {
        result->insertions.clear();
        result->stays = false;
        return result;
    }
    insert(after, pending);
    result->stays = unconfirmed || !turn.finished || turn.finalReply;
    return result;
}

ChatMessage LiveTranscript::shownAt(
    qsizetype position, const ChatMessage &server, const QMap<qsizetype, const ChatMessage *> &replacements) const
{
    const auto replaced = replacements.constFind(position);
    ChatMessage message = replaced != replacements.cend() ? **replaced : server;
    const QString serverID = message.id;
    const auto shownAs = m_displayIDs.constFind(serverID);
    if (shownAs != m_displayIDs.cend())
        message.id = *shownAs;
    if (message.reasoning.isEmpty())
        message.reasoning = m_reasoningFallbacks.value(serverID);
    return message;
}

qsizetype LiveTranscript::shownIndex(qsizetype position, const QMap<qsizetype, qsizetype> &insertedBefore)
{
    qsizetype index = position;
    for (auto it = insertedBefore.cbegin(); it != insertedBefore.cend() && it.key() < position; ++it)
        index += it.value();
    return index;
}

void LiveTranscript::rebuild(const std::optional<HistoryChange> &historyChange)
{
    const qsizetype historySize = m_history.size();
    const qsizetype none = historySize + 1;
    // The history positions whose shown message or preceding live messages may differ: those of
    // the changed history, of the contributions that changed, and of the messages remapped.
    Changed changed{none};
    if (historyChange && (historyChange->from != historyChange->oldTo || historyChange->from != historyChange->newTo))
        changed.add(historyChange->from);

    // A turn's contribution depends on the turn, the history and, when the history has newer
    // messages than the turn, on which of them have display ids. Those only ever gain ids, so a
    // turn is recomputed when it or the history changed, or when ids were given since it was
    // last computed; in order, since each may claim server messages before the next. The live
    // reasoning given to server messages is given again in turn order, as later turns may give
    // the same message another. Without ids given and reasoning given, only the touched turns
    // need a look.
    struct Change
    {
        qsizetype turn;
        const Contribution *was;
        const Contribution *is;
    };
    QList<Change> changes;
    const qsizetype displayIDsAtStart = m_displayIDs.size();
    const auto givesReasoning = [](const Turn &turn) {
        return (turn.contribution && !turn.contribution->reasoningFallbacks.isEmpty())
            || (turn.shown && !turn.shown->reasoningFallbacks.isEmpty());
    };
    const auto process = [&](Turn &turn, qsizetype index) {
        if (!turn.removed) {
            if (turn.stale || (!turn.newer.isEmpty() && turn.displayIDCount != m_displayIDs.size())) {
                turn.displayIDCount = m_displayIDs.size();
                std::shared_ptr<const Contribution> fresh = contribute(turn, changed);
                if (!turn.contribution || !(*turn.contribution == *fresh))
                    turn.contribution = std::move(fresh);
                turn.stale = false;
            } else {
                for (const auto &[serverID, reasoning] : turn.contribution->reasoningFallbacks)
                    giveReasoning(serverID, reasoning, changed);
            }
        }
        const Contribution *now = turn.removed ? nullptr : turn.contribution.get();
        if (now != turn.shown.get())
            changes.append({index, turn.shown.get(), now});
    };
    bool all = m_touchedAll;
    if (!all) {
        std::sort(m_touched.begin(), m_touched.end());
        for (const quint64 serial : std::as_const(m_touched)) {
            const qsizetype index = indexOf(serial);
            if (index == m_turns.size() || m_turns[index].serial != serial || !givesReasoning(m_turns[index]))
                continue;
            all = true;
        }
    }
    if (all) {
        for (qsizetype index = 0; index < m_turns.size(); ++index)
            process(m_turns[index], index);
    } else {
        qsizetype next = 0;
        for (qsizetype i = 0; i < m_touched.size(); ++i) {
            const qsizetype index = indexOf(m_touched[i]);
            if (index < next || index == m_turns.size() || m_turns[index].serial != m_touched[i])
                continue;
            process(m_turns[index], index);
            next = index + 1;
            if (m_displayIDs.size() != displayIDsAtStart) {
                // Newer turns after this one read the ids it gave.
                for (; next < m_turns.size(); ++next)
                    process(m_turns[next], next);
                break;
            }
        }
    }
    m_touched.clear();
    // Display ids given now are read by the newer turns before the giver at the next rebuild.
    m_touchedAll = m_displayIDs.size() != displayIDsAtStart;

    for (const Change &change : std::as_const(changes)) {
        for (const Contribution *contribution : {change.was, change.is}) {
            if (contribution && firstPosition(*contribution, none) != none) {
                changed.add(firstPosition(*contribution, none));
                changed.add(lastPosition(*contribution));
            }
        }
    }

    if (changed.first != none) {
        const qsizetype from = changed.first;
        QMap<qsizetype, qsizetype> insertedBefore;
        if (historyChange) {
            for (const Turn &turn : std::as_const(m_turns)) {
                if (turn.removed)
                    continue;
                for (auto it = turn.contribution->insertions.cbegin(); it != turn.contribution->insertions.cend(); ++it)
                    insertedBefore[it.key()] += it->size();
            }
        } else {
            insertedBefore = m_insertedBefore;
            for (const Change &change : std::as_const(changes)) {
                for (const auto &[contribution, sign] : {std::pair(change.was, -1), std::pair(change.is, 1)}) {
                    if (!contribution)
                        continue;
                    for (auto it = contribution->insertions.cbegin(); it != contribution->insertions.cend(); ++it) {
                        qsizetype &count = insertedBefore[it.key()];
                        count += sign * it->size();
                        if (count == 0)
                            insertedBefore.remove(it.key());
                    }
                }
            }
        }

        // Where the shown messages start to differ: after the live and history messages before
        // `from`, and the live messages at `from` of the turns before the first change that has
        // some there. From that turn on, the live messages at `from` are written again. After a
        // history change every live message at `from` is.
        qsizetype start = shownIndex(from, m_insertedBefore);
        qsizetype firstWritten = 0;
        if (!historyChange) {
            const auto stop = std::find_if(changes.cbegin(), changes.cend(), [&](const Change &change) {
                return (change.was && insertedAt(*change.was, from) > 0)
                    || (change.is && insertedAt(*change.is, from) > 0);
            });
            firstWritten = stop == changes.cend() ? m_turns.size() : stop->turn;
            qsizetype kept = m_insertedBefore.value(from);
            for (qsizetype i = m_turns.size() - 1; i >= firstWritten; --i) {
                if (m_turns[i].shown)
                    kept -= insertedAt(*m_turns[i].shown, from);
            }
            start += kept;
        }
        // Where they are the same again: after a history change, from the first position after
        // both the changed history and what changed around it, as the old messages were from
        // there; otherwise they are written to the end.
        qsizetype to = none;
        qsizetype tailIndex = m_messages.size();
        if (historyChange) {
            const qsizetype after = std::max(historyChange->newTo, changed.last + 1);
            if (after <= historySize) {
                to = after;
                tailIndex = shownIndex(after - historyChange->newTo + historyChange->oldTo, m_insertedBefore);
            }
        }

        QList<ChatMessage> written;
        if (from == historySize) {
            // Only live messages after the history: nothing but the changed turns' ones to write.
            for (qsizetype i = firstWritten; i < m_turns.size(); ++i) {
                if (m_turns[i].removed)
                    continue;
                const auto found = m_turns[i].contribution->insertions.constFind(from);
                if (found != m_turns[i].contribution->insertions.cend())
                    written.append(*found);
            }
        } else {
            QMap<qsizetype, QList<const QList<ChatMessage> *>> insertions;
            QMap<qsizetype, const ChatMessage *> replacements;
            for (qsizetype i = 0; i < m_turns.size(); ++i) {
                if (m_turns[i].removed)
                    continue;
                const Contribution &contribution = *m_turns[i].contribution;
                for (auto it = contribution.insertions.lowerBound(i < firstWritten ? from + 1 : from);
                     it != contribution.insertions.cend() && it.key() < to; ++it)
                    insertions[it.key()].append(&*it);
                for (auto it = contribution.replacements.lowerBound(from);
                     it != contribution.replacements.cend() && it.key() < to; ++it)
                    replacements.insert(it.key(), &*it);
            }
            auto block = insertions.cbegin();
            auto server = m_history.iteratorAt(from);
            for (qsizetype position = from; position <= historySize && position < to; ++position) {
                if (block != insertions.cend() && block.key() == position) {
                    for (const QList<ChatMessage> *list : *block)
                        written.append(*list);
                    ++block;
                }
                if (position == historySize)
                    break;
                written.append(shownAt(position, *server, replacements));
                ++server;
            }
        }
        const qsizetype oldCount = m_messages.size();
        m_messages.replace(start, tailIndex, written);
        m_changedFrom = std::min(m_changedFrom, start);
        m_unchangedAtEnd = std::min(m_unchangedAtEnd, oldCount - tailIndex);
        m_insertedBefore = std::move(insertedBefore);
    }

    // The shown messages now hold the new contributions. Removed turns leave; turns that retire
    // now still showed some of theirs, and leave with the next rebuild.
    bool leaving = false;
    QList<quint64> retiring;
    for (const Change &change : std::as_const(changes)) {
        Turn &turn = m_turns[change.turn];
        turn.shown = turn.removed ? nullptr : turn.contribution;
        leaving = leaving || turn.removed;
        if (change.is && !change.is->stays)
            retiring.append(turn.serial);
    }
    if (leaving)
        m_turns.removeIf([](const Turn &turn) { return turn.removed; });
    for (const quint64 serial : std::as_const(retiring)) {
        Turn &turn = m_turns[indexOf(serial)];
        turn.removed = true;
        // What it began on goes now, with the history it was read with, not with the next send.
        turn.baseline.reset();
        turn.newer.clear();
        m_serials.remove(turn.id);
        touch(turn);
    }
}
