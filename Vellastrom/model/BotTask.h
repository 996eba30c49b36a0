#pragma once

#include "model/AgentProfile.h"

#include <QPointer>

class Conversation;

// A bot with one of its conversations whose reply is running.
struct BotTask
{
    AgentProfile profile;
    QPointer<Conversation> conversation;

    // The profile id, a NUL character and the conversation's session id.
    QString id() const;
};
