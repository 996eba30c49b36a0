/*
 * Describes the push relay a server announces and compares it with the one in the protocol
 * settings.
 */
#include "ManagedRelayCapability.h"

#include "RecordFields.h"
#include "companion/PushProtocolSettings.h"

const QUrl &ManagedRelayCapability::serviceURL()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QUrl url(QString::fromLatin1(PushProtocolSettings::relayServiceURL), QUrl::StrictMode);
    return url;
}

bool ManagedRelayCapability::isSupported() const
{
    // The address is compared as text, so an added trailing slash is enough to refuse it.
    return protocol == 2 && url == serviceURL().toString();
}

ManagedRelayCapability ManagedRelayCapability::fromJson(const JSONValue &json)
{
    const StoredRecord record(json, u"push relay");
    return {requiredInteger(record, u"protocol"), record.requiredString(u"url")};
}

JSONValue ManagedRelayCapability::toJson() const
{
    return JSONObject{{QStringLiteral("protocol"), protocol}, {QStringLiteral("url"), url}};
}
