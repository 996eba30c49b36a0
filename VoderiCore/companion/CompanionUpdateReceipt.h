#pragma once

#include "model/JSONValue.h"

#include <QUuid>

// The companion's account of one plugin update of one profile.
struct CompanionUpdateReceipt
{
    QUuid requestID;
    QString profileID;
    QString revision;
    // "running", "complete" or "failed" once validated.
    QString state;
    std::optional<QString> error;

    // Throws VoderiError invalidResponse unless the receipt is about this update (same request
    // id as a UUID, same profile, exactly this revision) and its state is a known one. A failed
    // update passes: what it means is the caller's business.
    void validate(QUuid id, const QString &profile, const QString &expectedRevision) const;

    // "request_id" (UUID text), "profile_id", "revision" and "state" required, "error"
    // optional. Throws JsonError.
    static CompanionUpdateReceipt fromJson(const JSONValue &json);

    friend bool operator==(const CompanionUpdateReceipt &, const CompanionUpdateReceipt &) = default;
};
