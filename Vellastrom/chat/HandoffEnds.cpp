/*
 * Works out the name and avatar id of both sides of a hand-off. The direction decides which side
 * is the chat's own bot; the other side is read from the hand-off, and only an outgoing recipient
 * is looked up among the profiles.
 */
#include "chat/HandoffEnds.h"

using namespace Qt::StringLiterals;

namespace {

QString withoutAtSigns(const QString &id)
{
    qsizetype start = 0;
    // The two ends move inward until they meet: "@@ab@" becomes "ab", at signs inside stay, and a
    // text of nothing but at signs becomes empty.
    qsizetype end = id.size();
    while (start < end && id.at(start) == u'@')
        ++start;
    while (end > start && id.at(end - 1) == u'@')
        --end;
    return id.mid(start, end - start);
}

} // namespace

HandoffEnds HandoffEnds::of(const AgentHandoff &handoff, const QString &profileName, const QString &profileID,
    const QList<AgentProfile> &profiles)
{
    if (handoff.isOutgoing())
        return {profileID, profileName, handoff.recipientID(), recipientName(handoff, profiles)};
    return {handoff.senderID(), handoff.senderName().value_or(u"Agent"_s), profileID, profileName};
}

QString HandoffEnds::recipientName(const AgentHandoff &handoff, const QList<AgentProfile> &profiles)
{
    if (const auto &recipientID = handoff.recipientID()) {
        const QString key = withoutAtSigns(*recipientID);
        for (const AgentProfile &profile : profiles) {
            if (profile.id == key || (key == u"voderi" && profile.id == u"default"))
                return profile.name;
        }
    }
    return handoff.recipient().value_or(u"Agent"_s);
}

QString HandoffEnds::avatarKey(const QString &profileID)
{
    // The comparison uses the id before trimming, so an id with at signs around that word is only
    // trimmed.
    return profileID == u"voderi" ? u"default"_s : withoutAtSigns(profileID);
}

QVariantMap HandoffEnds::toVariant() const
{
    QVariantMap map{{u"sourceName"_s, sourceName}, {u"targetName"_s, targetName}};
    if (sourceAvatarID)
        map.insert(u"sourceAvatarID"_s, *sourceAvatarID);
    if (targetAvatarID)
        map.insert(u"targetAvatarID"_s, *targetAvatarID);
    return map;
}
