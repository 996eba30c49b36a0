/*
 * Reads an update receipt and checks it against the update it should answer.
 */
#include "CompanionUpdateReceipt.h"

#include "RecordFields.h"

#include "model/VoderiError.h"

// Needed after fromJson, which accepts any text as the state and knows nothing of the update that
// was asked for.
void CompanionUpdateReceipt::validate(QUuid id, const QString &profile, const QString &expectedRevision) const
{
    const bool knownState = state == u"running" || state == u"complete" || state == u"failed";
    if (requestID != id || profileID != profile || revision != expectedRevision || !knownState)
        throw VoderiError(VoderiError::Kind::invalidResponse);
}

CompanionUpdateReceipt CompanionUpdateReceipt::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"update receipt");
    return {requiredUuid(record, u"request_id"), record.requiredString(u"profile_id"),
        record.requiredString(u"revision"), record.requiredString(u"state"), optionalText(record, u"error")};
}
