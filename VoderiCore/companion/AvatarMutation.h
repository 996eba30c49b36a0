#pragma once

#include "BotAppearance.h"

#include <QUuid>

// One queued local change of a bot's icon, waiting to be uploaded. Never changes once made.
class AvatarMutation
{
public:
    // No change: a null id, for containers that need a default value.
    AvatarMutation() = default;
    // expectedRevision: the companion revision the change is based on; 0 for none.
    AvatarMutation(QUuid id, qint64 expectedRevision, BotAppearance appearance);

    // Fresh for every change; the upload's request id.
    QUuid id() const { return m_id; }
    qint64 expectedRevision() const { return m_expectedRevision; }
    const BotAppearance &appearance() const { return m_appearance; }

    // Stored record: "id" (upper-case UUID text), "expectedRevision" (integer) and "appearance",
    // all required. Throws JsonError.
    static AvatarMutation fromJson(const JSONValue &json);
    JSONValue toJson() const;

    friend bool operator==(const AvatarMutation &, const AvatarMutation &) = default;

private:
    QUuid m_id;
    qint64 m_expectedRevision = 0;
    BotAppearance m_appearance;
};
