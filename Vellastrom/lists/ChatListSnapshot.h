#pragma once

#include "lists/OwnedChat.h"
#include "model/AgentProfile.h"

#include <QList>

// What one bot's workspace holds of that bot's chat list: the bot, the chats loaded so far and
// whether the server has more.
struct ChatListSnapshot
{
    AgentProfile profile;
    QList<VoderiSession> sessions;
    bool hasMore = false;

    // Every chat of the snapshots whose title, preview or bot name contains the search text
    // (ignoring case; an empty text keeps all, and the text is taken as it is, untrimmed), in the
    // lists' order.
    static QList<OwnedChat> ownedChats(const QList<ChatListSnapshot> &snapshots, const QString &search);

    friend bool operator==(const ChatListSnapshot &, const ChatListSnapshot &) = default;
};
