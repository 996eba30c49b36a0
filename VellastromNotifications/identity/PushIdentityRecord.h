#pragma once

#include "companion/PushDecryptionIdentity.h"
#include "model/JSONValue.h"

#include <QUuid>

// One stored push identity: the connection it belongs to, the companion account it was made for
// and the identity itself. Stored as JSON with the keys "connectionID" (upper-case UUID text),
// "accountID" and "identity"; other keys are ignored when read.
struct PushIdentityRecord
{
    QUuid connectionID;
    QString accountID;
    PushDecryptionIdentity identity;

    // Throws JsonError for a missing key or a value of the wrong kind.
    static PushIdentityRecord fromJson(const JSONValue &json);
    JSONValue toJson() const;
};
