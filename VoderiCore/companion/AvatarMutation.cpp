/*
 * Builds a queued icon change and converts it to and from its stored record. The id is stored with
 * the change, so a change read back later can still be matched with the answer to its upload.
 */
#include "AvatarMutation.h"

#include "RecordFields.h"

#include "text/UuidText.h"

using namespace Qt::StringLiterals;

AvatarMutation::AvatarMutation(QUuid id, qint64 expectedRevision, BotAppearance appearance)
    : m_id(id)
    , m_expectedRevision(expectedRevision)
    , m_appearance(std::move(appearance))
{ }

AvatarMutation AvatarMutation::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"avatar change");
    return AvatarMutation(requiredUuid(record, u"id"), requiredInteger(record, u"expectedRevision"),
        BotAppearance::fromJson(record.required(u"appearance")));
}

JSONValue AvatarMutation::toJson() const
{
    return JSONObject{{u"id"_s, uuidText(m_id)}, {u"expectedRevision"_s, m_expectedRevision},
        {u"appearance"_s, m_appearance.toJson()}};
}
