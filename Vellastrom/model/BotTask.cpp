#include "BotTask.h"

#include "Conversation.h"

QString BotTask::id() const
{
    return profile.id + QChar(u'\0') + (conversation ? conversation->id() : QString());
}
