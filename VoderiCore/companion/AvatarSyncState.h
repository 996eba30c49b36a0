#pragma once

#include "AvatarMutation.h"
#include "RemoteAvatar.h"

#include <QMap>
#include <QSet>

// How the bot icons of one server connection relate to the companion's copies: the icon shown
// for each bot, the latest companion revision known, the changes still to upload, the conflicts
// waiting for the user and the icons saved before synchronisation existed. A plain value; every
// operation applies as a whole and none fails. Maps are keyed by profile id.
//
// Kept by every operation: each pending bot has a value, each conflicted bot a pending change,
// and a legacy bot a value but no pending change or conflict.
class AvatarSyncState
{
public:
    AvatarSyncState() = default;
    // Icons saved before synchronisation: they are matched with the companion's on the next
    // reconcile.
    explicit AvatarSyncState(QMap<QString, BotAppearance> legacy);

    const QMap<QString, BotAppearance> &values() const { return m_values; }
    const QMap<QString, qint64> &revisions() const { return m_revisions; }
    const QMap<QString, AvatarMutation> &pending() const { return m_pending; }
    const QMap<QString, RemoteAvatar> &conflicts() const { return m_conflicts; }

    // Ties the state to one companion account. The first bind keeps everything; binding to
    // another server or account discards every icon, revision, change and conflict.
    void bind(QUuid serverID, const QString &accountID);
    // Shows the appearance and queues it for upload, based on `basedOn`, else the known
    // revision, else 0. A conflict of the bot stays until it is resolved.
    void save(const BotAppearance &appearance, const QString &profileID, std::optional<qint64> basedOn);
    // Merges the companion's whole avatar collection: its copies win over legacy icons and bots
    // without changes, changes that it already holds are dropped, and changes based on a
    // revision that moved on (or vanished) become conflicts. Local icons are never removed.
    void reconcile(const QMap<QString, RemoteAvatar> &remote);
    // Applies the companion's answer to an upload of `sent`. A newer change queued meanwhile on
    // the same base is re-based onto the revision the upload created.
    void acknowledge(const RemoteAvatar &answer, const QString &profileID, const AvatarMutation &sent);
    // Holds the bot's queued change back as a conflict with the companion's copy: for a change
    // that the companion keeps refusing although its copy is still the one the change is based
    // on. Nothing happens to a bot without a queued change.
    void recordConflict(const QString &profileID, const RemoteAvatar &copy);
    // Resolves the bot's conflict with the companion's copy.
    void useServer(const QString &profileID);
    // Resolves the bot's conflict with the local icon, queued to replace the companion's copy.
    void keepLocal(const QString &profileID);

    // Stored record: "values", "revisions", "pending", "conflicts" (objects by profile id) and
    // "legacy" (array of profile ids), all required; "scope" (text) when there is one. Throws
    // JsonError.
    static AvatarSyncState fromJson(const JSONValue &json);
    // `held` is the record as read before, if any: an icon, change or conflict that it holds
    // unchanged is written in the form it has there, not expanded to every member.
    JSONValue toJson(const JSONValue &held = {}) const;

    friend bool operator==(const AvatarSyncState &, const AvatarSyncState &) = default;

private:
    void takeServerCopy(const QString &profileID, const RemoteAvatar &copy);
    void queue(const QString &profileID, qint64 revision, const BotAppearance &appearance);

    QMap<QString, BotAppearance> m_values;
    QMap<QString, qint64> m_revisions;
    QMap<QString, AvatarMutation> m_pending;
    QMap<QString, RemoteAvatar> m_conflicts;
    QSet<QString> m_legacy;
    // The companion account: server id and account id joined by ":".
    std::optional<QString> m_scope;
};
