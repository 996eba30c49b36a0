#include "LiveTranscript.h"

#include "ServerCopy.h"
#include "ServerCopyIndex.h"

#include <QMap>

QUuid LiveTranscript::begin(const ChatMessage &user)
{
    Turn turn;
    turn.id = QUuid::createUuid();
    turn.baseline.reserve(m_history.size());
    for (const ChatMessage &message : std::as_const(m_history))
        turn.baseline.insert(message.id);
    turn.messages.append(user);
    m_turns.append(std::move(turn));
    rebuild();
    return m_turns.constLast().id;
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
    rebuild();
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

void LiveTranscript::rebuild()
{
    const qsizetype historySize = m_history.size();
    // Live messages to show just before the history message at a position (historySize: after
    // the last), and server copies to show in place of history messages.
    QMap<qsizetype, QList<ChatMessage>> insertions;
    QHash<qsizetype, ChatMessage> replacements;
    QList<Turn> staying;

    for (const Turn &turn : std::as_const(m_turns)) {
        QSet<QString> liveIDs;
        for (const ChatMessage &live : turn.messages)
            liveIDs.insert(live.id);
        // Newer server messages not already matched to another turn's live messages.
        QList<qsizetype> candidates;
        for (qsizetype position = 0; position < historySize; ++position) {
            const QString &id = m_history[position].id;
            if (turn.baseline.contains(id))
                continue;
            const auto shownAs = m_displayIDs.constFind(id);
            if (shownAs != m_displayIDs.cend() && !liveIDs.contains(*shownAs))
                continue;
            candidates.append(position);
        }

        const ServerCopyIndex copies(m_history, std::move(candidates), m_displayIDs);

        QMap<qsizetype, QList<ChatMessage>> turnInsertions;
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
            if (!m_displayIDs.contains(server.id))
                m_displayIDs.insert(server.id, live.id);
            if (!live.reasoning.isEmpty())
                m_reasoningFallbacks.insert(server.id, live.reasoning);

            ChatMessage shown = server;
            if (server.content != live.content && !server.content.startsWith(live.content)) {
                // The server copy lags behind the stream.
                shown.content = live.content;
                unconfirmed = true;
            }
            if (server.reasoning.isEmpty() || (streaming && live.reasoning.startsWith(server.reasoning)))
                shown.reasoning = live.reasoning;
            replacements.insert(position, shown);
            // Live messages the server does not have show before the copy of the one after them.
            turnInsertions[position] += pending;
            pending.clear();
            after = position + 1;
            cursor = found + 1;
        }

        if (finalConfirmed)
            continue;
        turnInsertions[after] += pending;
        for (auto it = turnInsertions.cbegin(); it != turnInsertions.cend(); ++it)
            insertions[it.key()] += it.value();
        if (!unconfirmed && turn.finished && !turn.finalReply)
            continue;
        staying.append(turn);
    }
    m_turns = std::move(staying);

    QList<ChatMessage> shown;
    shown.reserve(historySize + 4);
    for (qsizetype position = 0; position <= historySize; ++position) {
        const auto inserted = insertions.constFind(position);
        if (inserted != insertions.cend())
            shown += *inserted;
        if (position == historySize)
            break;
        const auto replaced = replacements.constFind(position);
        ChatMessage message = replaced != replacements.cend() ? *replaced : m_history[position];
        const QString serverID = message.id;
        const auto shownAs = m_displayIDs.constFind(serverID);
        if (shownAs != m_displayIDs.cend())
            message.id = *shownAs;
        if (message.reasoning.isEmpty())
            message.reasoning = m_reasoningFallbacks.value(serverID);
        shown.append(std::move(message));
    }
    m_messages = std::move(shown);
}
