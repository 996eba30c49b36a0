/*
 * Joins profile and session into one id, with an empty session part once the conversation is gone.
 */
#include "model/BotTask.h"

#include "conversation/Conversation.h"

QString BotTask::id() const
{
    return profile.id + QChar(u'\0') + (conversation ? conversation->id() : QString());
}
