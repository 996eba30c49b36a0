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

QUuid LiveTranscript::begin(const ChatMessage &user)
{
    if (!m_historyIDs) {
        auto ids = std::make_shared<QSet<QString>>();
        ids->reserve(m_history.size());
        for (const ChatMessage &message : std::as_const(m_history))
            ids->insert(message.id);
        m_historyIDs = std::move(ids);
    }
    Turn turn;
    turn.id = QUuid::createUuid();
    turn.serial = m_nextSerial++;
    // Every position of the history holds an id of the baseline: nothing is newer yet.
    turn.baseline = m_historyIDs;
    turn.messages.append(user);
    const QUuid id = turn.id;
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
    live->contribution.reset();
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
    live->contribution.reset();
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
    live->contribution.reset();
    rebuild();
}

void LiveTranscript::reject(const QUuid &turn)
{
    m_turns.removeIf([&](const Turn &live) { return live.id == turn; });
    rebuild();
}

void LiveTranscript::update(const QList<ChatMessage> &history)
{
    m_history = history;
    m_historyIDs.reset();
    m_positionsByID.clear();
    // Turns begun on the same history share their baseline, and so their newer positions.
    QHash<const QSet<QString> *, QList<qsizetype>> newerByBaseline;
    for (Turn &turn : m_turns) {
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
        turn.contribution.reset();
    }
    rebuild(true);
}

bool LiveTranscript::isLive(const QUuid &turn) const
{
    return std::any_of(m_turns.cbegin(), m_turns.cend(), [&](const Turn &live) { return live.id == turn; });
}

bool LiveTranscript::isConfirmed(const QString &liveID) const
{
    return std::any_of(
        m_displayIDs.cbegin(), m_displayIDs.cend(), [&](const QString &shownAs) { return shownAs == liveID; });
}

LiveTranscript::Turn *LiveTranscript::findTurn(const QUuid &turn)
{
    const auto it = std::find_if(m_turns.begin(), m_turns.end(), [&](const Turn &live) { return live.id == turn; });
    return it == m_turns.end() ? nullptr : &*it;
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

std::shared_ptr<const LiveTranscript::Contribution> LiveTranscript::contribute(
    const Turn &turn, qsizetype &firstRemapped)
{
    const qsizetype historySize = m_history.size();
    auto result = std::make_shared<Contribution>();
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
            const auto fallback = m_reasoningFallbacks.constFind(server.id);
            if (fallback == m_reasoningFallbacks.cend() || *fallback != live.reasoning) {
                m_reasoningFallbacks.insert(server.id, live.reasoning);
                remapped(server.id, firstRemapped);
            }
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

    // A turn without newer server messages depends only on itself, so its last contribution
    // holds until it changes; the others are recomputed, in order, since each may claim server
    // messages before the next.
    QList<Entry> entries;
    entries.reserve(m_turns.size());
    for (Turn &turn : m_turns) {
        if (!turn.contribution || !turn.newer.isEmpty()) {
            std::shared_ptr<const Contribution> fresh = contribute(turn, from);
            if (!turn.contribution || !(*turn.contribution == *fresh))
                turn.contribution = std::move(fresh);
        }
        entries.append({turn.serial, turn.contribution});
    }
    m_turns.removeIf([](const Turn &turn) { return !turn.contribution->stays; });

    // Both lists are in turn order; a contribution that differs from its last one, or that
    // appeared or went away, changes what shows from its first position on.
    const auto walk = [&](const auto &visit) {
        qsizetype i = 0;
        qsizetype j = 0;
        while (i < m_entries.size() || j < entries.size()) {
            if (j == entries.size() || (i < m_entries.size() && m_entries[i].serial < entries[j].serial)) {
                if (!visit(m_entries[i].contribution.get(), nullptr))
                    return;
                ++i;
            } else if (i == m_entries.size() || entries[j].serial < m_entries[i].serial) {
                if (!visit(nullptr, entries[j].contribution.get()))
                    return;
                ++j;
            } else {
                if (!visit(m_entries[i].contribution.get(), entries[j].contribution.get()))
                    return;
                ++i;
                ++j;
            }
        }
    };
    if (!historyChanged) {
        walk([&](const Contribution *before, const Contribution *now) {
            if (before != now) {
                if (before)
                    from = std::min(from, firstPosition(*before, none));
                if (now)
                    from = std::min(from, firstPosition(*now, none));
            }
            return true;
        });
    }
    if (from == none) {
        m_entries = std::move(entries);
        return;
    }

    // Where the shown messages start to differ: the live messages and history messages before
    // `from`, then the leading live messages at `from` of contributions that did not change.
    qsizetype start = from;
    qsizetype kept = 0;
    if (!historyChanged) {
        for (auto it = m_insertedBefore.cbegin(); it != m_insertedBefore.cend() && it.key() < from; ++it)
            start += it.value();
        walk([&](const Contribution *before, const Contribution *now) {
            if (before == now) {
                kept += insertedAt(*now, from);
                return true;
            }
            return (!before || insertedAt(*before, from) == 0) && (!now || insertedAt(*now, from) == 0);
        });
    }
    start += kept;

    QMap<qsizetype, QList<const QList<ChatMessage> *>> insertions;
    QMap<qsizetype, const ChatMessage *> replacements;
    QMap<qsizetype, qsizetype> insertedBefore;
    for (const Entry &entry : std::as_const(entries)) {
        for (auto it = entry.contribution->insertions.cbegin(); it != entry.contribution->insertions.cend(); ++it) {
            insertedBefore[it.key()] += it->size();
            if (it.key() >= from)
                insertions[it.key()].append(&*it);
        }
        for (auto it = entry.contribution->replacements.cbegin(); it != entry.contribution->replacements.cend(); ++it) {
            if (it.key() >= from)
                replacements.insert(it.key(), &*it);
        }
    }

    m_messages.resize(start);
    auto block = insertions.cbegin();
    for (qsizetype position = from; position <= historySize; ++position) {
        if (block != insertions.cend() && block.key() == position) {
            qsizetype skip = position == from ? kept : 0;
            for (const QList<ChatMessage> *list : *block) {
                const qsizetype skipped = std::min(skip, list->size());
                skip -= skipped;
                m_messages.append(list->sliced(skipped));
            }
            ++block;
        }
        if (position == historySize)
            break;
        m_messages.append(shownAt(position, replacements));
    }
    m_changedFrom = std::min(m_changedFrom, start);
    m_entries = std::move(entries);
    m_insertedBefore = std::move(insertedBefore);
}
