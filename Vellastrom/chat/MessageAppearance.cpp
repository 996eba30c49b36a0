/*
 * Classifies a message row and gives the result a name. The hand-off test comes before the role
 * tests, and a user message is shown even when empty, while an assistant message needs content or
 * an attachment.
 */
#include "chat/MessageAppearance.h"

using namespace Qt::StringLiterals;

MessageAppearance messageAppearance(bool isHandoff, const QString &role, bool hasContent, bool hasAttachments)
{
    if (isHandoff)
        return MessageAppearance::handoff;
    if (role == u"user")
        return MessageAppearance::user;
    if (role == u"assistant" && (hasContent || hasAttachments))
        return MessageAppearance::assistant;
    return MessageAppearance::hidden;
}

QString messageAppearanceName(MessageAppearance appearance)
{
    switch (appearance) {
    case MessageAppearance::handoff:
        return u"handoff"_s;
    case MessageAppearance::user:
        return u"user"_s;
    case MessageAppearance::assistant:
        return u"assistant"_s;
    case MessageAppearance::hidden:
        break;
    }
    return u"hidden"_s;
}
