#include "ServerCopyIndex.h"

#include "ServerCopy.h"

namespace {

ServerCopyIndex::Key keyOf(const ChatMessage &message, QStringView text)
{
    const qsizetype images = std::count_if(message.attachments.cbegin(), message.attachments.cend(),
        [](const MessageAttachment &attachment) { return attachment.mimeType.startsWith(u"image/"); });
    return {message.role, text.toString(), message.attachments.size(), images};
}

// The first candidate in the ascending list at or after `from`; `none` when there is none.
qsizetype firstFrom(const QList<qsizetype> *candidates, qsizetype from, qsizetype none)
{
    if (!candidates)
        return none;
    const auto found = std::lower_bound(candidates->cbegin(), candidates->cend(), from);
    return found == candidates->cend() ? none : *found;
}

template <typename Map, typename Key> const QList<qsizetype> *listOf(const Map &map, const Key &key)
{
    const auto found = map.constFind(key);
    return found == map.cend() ? nullptr : &*found;
}

} // namespace

size_t qHash(const ServerCopyIndex::Key &key, size_t seed)
{
    return qHashMulti(seed, key.role, key.text, key.attachments, key.images);
}

ServerCopyIndex::ServerCopyIndex(
    ChunkedList<ChatMessage> history, QList<qsizetype> positions, const QHash<QString, QString> &displayIDs)
    : m_history(std::move(history))
    , m_positions(std::move(positions))
{
    for (qsizetype candidate = 0; candidate < m_positions.size(); ++candidate) {
        const ChatMessage &server = m_history[m_positions[candidate]];
        const QStringView text = QStringView(server.content).trimmed();
        m_byText[keyOf(server, text)].append(candidate);
        if (text.isEmpty() && !server.reasoning.isEmpty())
            m_byReasoningWithoutText[keyOf(server, server.reasoning)].append(candidate);
        if (const auto shownAs = displayIDs.constFind(server.id); shownAs != displayIDs.cend())
            m_byDisplayID[*shownAs].append(candidate);
    }
}

qsizetype ServerCopyIndex::find(const ChatMessage &live, bool streaming, qsizetype from) const
{
    const qsizetype none = size();
    const qsizetype matchedBefore = firstFrom(listOf(m_byDisplayID, live.id), from, none);
    if (streaming) {
        // Prefixes count while streaming; a turn streams one message at a time, so this walk runs
        // once per turn.
        for (qsizetype candidate = from; candidate < matchedBefore; ++candidate) {
            if (isServerCopy(m_history[m_positions[candidate]], live, true))
                return candidate;
        }
        return matchedBefore;
    }
    // Settled, a copy has the same role, the same counts of attachments and of images, and the
    // same trimmed text; without text it holds the user's attachments, or it is the fixed text of a
    // prompt of images alone, or it has the same reasoning.
    const QStringView text = QStringView(live.content).trimmed();
    const Key key = keyOf(live, text);
    const qsizetype sameText = firstFrom(listOf(m_byText, key), from, none);
    if (!text.isEmpty())
        return std::min(matchedBefore, sameText);
    if (live.role == u"user" && key.attachments > 0) {
        qsizetype first = std::min(matchedBefore, sameText);
        if (key.images == key.attachments) {
            const Key prompt{key.role, imageOnlyPromptText(), key.attachments, key.images};
            first = std::min(first, firstFrom(listOf(m_byText, prompt), from, none));
        }
        return first;
    }
    if (live.reasoning.isEmpty())
        return matchedBefore;
    return std::min(
        matchedBefore, firstFrom(listOf(m_byReasoningWithoutText, keyOf(live, live.reasoning)), from, none));
}
