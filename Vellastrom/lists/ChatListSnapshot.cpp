/*
 * Merges the chat lists of several bots into one list, filtered by a search text and sorted.
 */
#include "lists/ChatListSnapshot.h"

#include <algorithm>

namespace {

// Case is ignored and canonically equivalent texts match; accents still count.
bool containsText(const QString &text, const QString &composedSearch)
{
    return text.normalized(QString::NormalizationForm_C).contains(composedSearch, Qt::CaseInsensitive);
}

} // namespace

QList<OwnedChat> ChatListSnapshot::ownedChats(const QList<ChatListSnapshot> &snapshots, const QString &search)
{
    // Composed once here, because containsText() composes only the text it searches in.
    const QString composedSearch = search.normalized(QString::NormalizationForm_C);
    QList<OwnedChat> chats;
    for (const ChatListSnapshot &snapshot : snapshots) {
        // A match on the bot's name keeps all its chats, whatever their titles say.
        const bool botMatches = search.isEmpty() || containsText(snapshot.profile.name, composedSearch);
        for (const VoderiSession &session : snapshot.sessions) {
            if (botMatches || containsText(session.title, composedSearch)
                || containsText(session.preview, composedSearch))
                chats.append(OwnedChat{snapshot.profile.id, session});
        }
    }
    // Chats that compare as equal keep the order of the snapshots.
    std::stable_sort(chats.begin(), chats.end(), OwnedChat::isOrderedBefore);
    return chats;
}
