/*
 * Keeps built page rows by page id and returns a stored one while its chat row and running state
 * still match. The profile names apply to the cache as a whole, so a change in them empties it.
 */
#include "transcript/WebRowCache.h"

#include <QSet>

bool WebRowCache::hasPicture(const ChatRow &row)
{
    const ChatMessage *message = row.content.message();
    return message
        && std::any_of(message->attachments.cbegin(), message->attachments.cend(),
            [](const MessageAttachment &attachment) { return attachment.isImage(); });
}

WebTranscriptRow WebRowCache::row(
    TranscriptRowBuilder &builder, const ChatRow &row, const QString &pageID, const WebTranscriptDocument &document)
{
    if (document.profileName != m_profileName || document.profiles != m_profiles) {
        m_rows.clear();
        m_profileName = document.profileName;
        m_profiles = document.profiles;
    }
    const bool turnIsRunning = TranscriptRowBuilder::turnIsRunning(row, document);
    const auto found = m_rows.constFind(pageID);
    if (found != m_rows.cend() && found->turnIsRunning == turnIsRunning && found->source == row)
        return found->row;
    WebTranscriptRow built = builder.webRow(row, document);
    built.id = pageID;
    // An entry stored before the row gained a picture would only take up memory, so it goes.
    if (hasPicture(row))
        m_rows.remove(pageID);
    else
        m_rows.insert(pageID, {row, turnIsRunning, built});
    return built;
}

void WebRowCache::keepOnly(const ChunkedList<QString> &pageIDs)
{
    // Sweeping waits for a surplus, so that most calls cost one comparison: with 100 rows shown,
    // nothing is dropped below 264 entries.
    if (m_rows.size() < 2 * pageIDs.size() + 64)
        return;
    QSet<QString> shown;
    shown.reserve(pageIDs.size());
    for (const QString &id : pageIDs)
        shown.insert(id);
    m_rows.removeIf([&](const auto &entry) { return !shown.contains(entry.key()); });
}
