#pragma once

#include "lists/OwnedChat.h"

// One row of the Chats tab's list: the chat and the name of the bot that owns it (its profile id
// when the server no longer lists that bot).
struct ConversationRow
{
    OwnedChat chat;
    QString profileName;

    friend bool operator==(const ConversationRow &, const ConversationRow &) = default;
};
