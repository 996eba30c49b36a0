/*
 * Builds a chat session from server JSON, where only the id is required and the other members have
 * fallbacks.
 */
#include "VoderiSession.h"

#include "JSONNumbers.h"
#include "VoderiError.h"

VoderiSession VoderiSession::fromJson(const JSONValue &json)
{
    const auto id = json[u"id"].string();
    if (!json.isObject() || !id || id->isEmpty())
        throw VoderiError(VoderiError::Kind::invalidResponse);
    VoderiSession session;
    session.id = *id;
    const auto title = json[u"title"].string();
    session.title = title && !title->isEmpty() ? *title : QStringLiteral("New chat");
    session.preview = json[u"preview"].string().value_or(QString());
    // The test is for a number, not for a non-zero one, so a last_active of 0 still wins over
    // started_at. With neither, the date is made from 0 seconds.
    const auto seconds = json[u"last_active"].number() ? json[u"last_active"].number() : json[u"started_at"].number();
    session.updatedAt = dateFromSeconds(seconds.value_or(0));
    session.messageCount = truncatedInteger(json[u"message_count"].number().value_or(0)).value_or(0);
    session.model = json[u"model"].string();
    session.archived = json[u"archived"].boolValue();
    session.pinned = json[u"pinned"].boolValue();
    return session;
}
