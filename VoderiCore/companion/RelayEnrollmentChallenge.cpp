/*
 * Reads and writes the enrollment challenge and the proof inside it as JSON, asking a StoredRecord
 * for each field by its key. The keys that toJson writes are the ones fromJson requires, so the
 * two have to change together.
 */
#include "RelayEnrollmentChallenge.h"

#include "RecordFields.h"

#include "text/UuidText.h"

RelayEnrollmentChallenge::Proof RelayEnrollmentChallenge::Proof::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"enrollment proof");
    return {record.requiredString(u"proof"), requiredInteger(record, u"expires_at")};
}

JSONValue RelayEnrollmentChallenge::Proof::toJson() const
{
    return JSONObject{{QStringLiteral("proof"), proof}, {QStringLiteral("expires_at"), expiresAt}};
}

RelayEnrollmentChallenge RelayEnrollmentChallenge::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"enrollment challenge");
    // The braces fill the struct by position, so this order must match the member declarations.
    // Swapping two of the four byte strings would still compile and silently mix up key, salt,
    // nonce and ciphertext.
    return {requiredInteger(record, u"version"), requiredUuid(record, u"challenge_id"),
        record.requiredString(u"owner_id"), requiredBytes(record, u"ephemeral_key"), requiredBytes(record, u"salt"),
        requiredBytes(record, u"nonce"), requiredBytes(record, u"ciphertext")};
}

JSONValue RelayEnrollmentChallenge::toJson() const
{
    return JSONObject{{QStringLiteral("version"), version}, {QStringLiteral("challenge_id"), uuidText(challengeID)},
        {QStringLiteral("owner_id"), ownerID}, {QStringLiteral("ephemeral_key"), base64String(ephemeralKey)},
        {QStringLiteral("salt"), base64String(salt)}, {QStringLiteral("nonce"), base64String(nonce)},
        {QStringLiteral("ciphertext"), base64String(ciphertext)}};
}
