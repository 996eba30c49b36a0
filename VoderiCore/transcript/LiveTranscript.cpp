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

void LiveTranscript::update(const QList<ChatMessage> &history)
{
    m_history = history;
    m_baseline.reset();
    m_positionsByID.clear();
    // Turns begun on the same history share their baseline, and so their newer positions.
    QHash<const Baseline *, QList<qsizetype>> newerByBaseline;
    for (Turn &turn : m_turns) {
        if (turn.removed)
            continue;
        auto newer = newerByBaseline.constFind(turn.baseline.get());
        if (newer == newerByBaseline.cend()) {
            QList<qsizetype> positions;
            for (qsizetype position = 0; position < m_history.size(); ++position) {
                if (!turn.baseline->contains(m_history[position].id))
                    positions.append(position);
            }
            newer = newerByBaseline.insert(turn.baseline.get(), positions);
        }
        turn.newer = *newer;
        turn.stale = true;
    }
    m_touchedAll = true;
    rebuild(true);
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

void LiveTranscript::remapped(const QString &serverID, qsizetype &firstRemapped)
{
    if (m_positionsByID.isEmpty()) {
        m_positionsByID.reserve(m_history.size());
        for (qsizetype position = 0; position < m_history.size(); ++position)
            m_positionsByID[m_history[position].id].append(position);
    }
    const auto found = m_positionsByID.constFind(serverID);
    if (found != m_positionsByID.cend())
        firstRemapped = std::min(firstRemapped, found->constFirst());
}

void LiveTranscript::giveReasoning(const QString &serverID, const QString &reasoning, qsizetype &firstRemapped)
{
    const auto fallback = m_reasoningFallbacks.constFind(serverID);
    if (fallback != m_reasoningFallbacks.cend() && *fallback == reasoning)
        return;
    m_reasoningFallbacks.insert(serverID, reasoning);
    remapped(serverID, firstRemapped);
}

std::shared_ptr<const LiveTranscript::Contribution> LiveTranscript::contribute(
    const Turn &turn, qsizetype &firstRemapped)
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
            remapped(server.id, firstRemapped);
        }
        if (!live.reasoning.isEmpty()) {
            giveReasoning(server.id, live.reasoning, firstRemapped);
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

ChatMessage LiveTranscript::shownAt(qsizetype position, const QMap<qsizetype, const ChatMessage *> &replacements) const
{
    const auto replaced = replacements.constFind(position);
    ChatMessage message = replaced != replacements.cend() ? **replaced : m_history[position];
    const QString serverID = message.id;
    const auto shownAs = m_displayIDs.constFind(serverID);
    if (shownAs != m_displayIDs.cend())
        message.id = *shownAs;
    if (message.reasoning.isEmpty())
        message.reasoning = m_reasoningFallbacks.value(serverID);
    return message;
}

void LiveTranscript::rebuild(bool historyChanged)
{
    const qsizetype historySize = m_history.size();
    const qsizetype none = historySize + 1;
    // The first history position whose shown message or preceding live messages may differ.
    qsizetype from = historyChanged ? 0 : none;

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
                std::shared_ptr<const Contribution> fresh = contribute(turn, from);
                if (!turn.contribution || !(*turn.contribution == *fresh))
                    turn.contribution = std::move(fresh);
                turn.stale = false;
            } else {
                for (const auto &[serverID, reasoning] : turn.contribution->reasoningFallbacks)
                    giveReasoning(serverID, reasoning, from);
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
        if (change.was)
            from = std::min(from, firstPosition(*change.was, none));
        if (change.is)
            from = std::min(from, firstPosition(*change.is, none));
    }

    if (from != none) {
        QMap<qsizetype, qsizetype> insertedBefore;
        if (historyChanged) {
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
        // some there. From that turn on, the live messages at `from` are written again.
        qsizetype start = 0;
        qsizetype firstWritten = 0;
        if (!historyChanged) {
            start = from;
            for (auto it = m_insertedBefore.cbegin(); it != m_insertedBefore.cend() && it.key() < from; ++it)
                start += it.value();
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

        m_messages.resize(start);
        if (from == historySize) {
            // Only live messages after the history: nothing but the changed turns' ones to write.
            for (qsizetype i = firstWritten; i < m_turns.size(); ++i) {
                if (m_turns[i].removed)
                    continue;
                const auto found = m_turns[i].contribution->insertions.constFind(from);
                if (found != m_turns[i].contribution->insertions.cend())
                    m_messages.append(*found);
            }
        } else {
            QMap<qsizetype, QList<const QList<ChatMessage> *>> insertions;
            QMap<qsizetype, const ChatMessage *> replacements;
            for (qsizetype i = 0; i < m_turns.size(); ++i) {
                if (m_turns[i].removed)
                    continue;
                const Contribution &contribution = *m_turns[i].contribution;
                for (auto it = contribution.insertions.lowerBound(i < firstWritten ? from + 1 : from);
                     it != contribution.insertions.cend(); ++it)
                    insertions[it.key()].append(&*it);
                for (auto it = contribution.replacements.lowerBound(from); it != contribution.replacements.cend(); ++it)
                    replacements.insert(it.key(), &*it);
            }
            auto block = insertions.cbegin();
            for (qsizetype position = from; position <= historySize; ++position) {
                if (block != insertions.cend() && block.key() == position) {
                    for (const QList<ChatMessage> *list : *block)
                        m_messages.append(*list);
                    ++block;
                }
                if (position == historySize)
                    break;
                m_messages.append(shownAt(position, replacements));
            }
        }
        m_changedFrom = std::min(m_changedFrom, start);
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
