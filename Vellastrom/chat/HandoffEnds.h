#pragma once

#include "model/AgentProfile.h"
#include "transcript/AgentHandoff.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The two sides of a hand-off card: who hands work to whom, with the avatar of each side. The
// chat's own bot is the source of an outgoing hand-off and the target of an incoming one; the
// other side's name comes from the server's bots when it can be found there.
struct HandoffEnds
{
    std::optional<QString> sourceAvatarID;
    QString sourceName;
    std::optional<QString> targetAvatarID;
    QString targetName;

    static HandoffEnds of(const AgentHandoff &handoff, const QString &profileName, const QString &profileID,
        const QList<AgentProfile> &profiles);

    // The name of the bot an outgoing hand-off addresses: the bot whose id is the recipient id
    // without its surrounding at signs ("voderi" names the bot "default"), else the recipient's
    // own name, else "Agent".
    static QString recipientName(const AgentHandoff &handoff, const QList<AgentProfile> &profiles);
    // The bot whose icon stands for an id: "default" for exactly "voderi", else the id without
    // its surrounding at signs.
    static QString avatarKey(const QString &profileID);

    // {sourceAvatarID, sourceName, targetAvatarID, targetName}; an absent avatar id is left out.
    QVariantMap toVariant() const;

    friend bool operator==(const HandoffEnds &, const HandoffEnds &) = default;
};
