#include "LiveTranscript.h"

#include <QMap>

namespace {

const QString imagePrompt = QStringLiteral("Please look at the attached image.");

bool isImage(const MessageAttachment &attachment)
{
    return attachment.mimeType.startsWith(u"image/");
}

qsizetype imageCount(const ChatMessage &message)
{
    return std::count_if(message.attachments.cbegin(), message.attachments.cend(), isImage);
}

bool eitherStartsWith(const QString &a, const QString &b)
{
    return a.startsWith(b) || b.startsWith(a);
}

// Whether the server message is the server's copy of the live one.
bool matches(const ChatMessage &server, const ChatMessage &live, bool streaming)
{
    if (server.role != live.role)
        return false;
    const QStringView serverText = QStringView(server.content).trimmed();
    const QStringView liveText = QStringView(live.content).trimmed();
    const bool assistant = live.role == u"assistant";
    const bool user = live.role == u"user";
    const bool bothReasoning = !server.reasoning.isEmpty() && !live.reasoning.isEmpty();

    // Streamed reasoning while no text has come, or equal texts, lead to the attachment test; two
    // empty texts need a user's attachments or equal reasoning.
    bool candidate = false;
    if ((streaming && assistant && liveText.isEmpty() && bothReasoning
            && eitherStartsWith(server.reasoning, live.reasoning))
        || (!liveText.isEmpty() && serverText == liveText)) {
        candidate = true;
    } else if (serverText.isEmpty() && liveText.isEmpty()) {
        candidate = (user && !live.attachments.isEmpty())
            || (bothReasoning
                && (server.reasoning == live.reasoning
                    || (streaming && eitherStartsWith(server.reasoning, live.reasoning))));
    } else if (user && liveText.isEmpty() && !live.attachments.isEmpty()
        && std::all_of(live.attachments.cbegin(), live.attachments.cend(), isImage) && serverText == imagePrompt) {
        // A prompt of images alone reaches the server with a fixed text in place of the empty one.
        return server.attachments.size() == live.attachments.size()
            && std::all_of(server.attachments.cbegin(), server.attachments.cend(), isImage);
    } else {
        candidate = streaming && assistant && !serverText.isEmpty() && !liveText.isEmpty()
            && (serverText.startsWith(liveText) || liveText.startsWith(serverText));
    }
    if (!candidate)
        return false;
    if (live.attachments.isEmpty())
        return server.attachments.isEmpty();
    return server.attachments.size() == live.attachments.size() && imageCount(server) == imageCount(live);
}

} // namespace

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

bool LiveTranscript::isMatchedTo(const QString &serverID, const QString &liveID) const
{
    const auto shownAs = m_displayIDs.constFind(serverID);
    return shownAs != m_displayIDs.cend() && *shownAs == liveID;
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
            qsizetype found = cursor;
            while (found < candidates.size()) {
                const ChatMessage &server = m_history[candidates[found]];
                if (matches(server, live, streaming) || isMatchedTo(server.id, live.id))
                    break;
                ++found;
            }
            if (found == candidates.size()) {
                pending.append(live);
                unconfirmed = true;
                continue;
            }
            const qsizetype position = candidates[found];
            const ChatMessage &server = m_history[position];
            if (index == 0)
                userMatched = true;
            if (turn.finalReply && live.id == turn.finalReply->id && userMatched && matches(server, live, false))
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
