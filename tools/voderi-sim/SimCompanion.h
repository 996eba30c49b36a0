#pragma once

#include "companion/PushNotificationPreview.h"
#include "crypto/Ed25519PrivateKey.h"
#include "http/HttpResponse.h"
#include "model/JSONValue.h"

#include <QHash>
#include <QMap>
#include <QNetworkAccessManager>
#include <QSet>

#include <optional>

class QNetworkReply;
class SimServer;
struct HttpRequest;

// An event the companion tells a registered device about by push.
struct SimPushEvent
{
    QString profileID;
    QString sessionID;
    // "reply_ready", "session_failed" or "test".
    QString kind = QStringLiteral("reply_ready");
    std::optional<PushNotificationPreview> preview;
    // 64 lower-case hexadecimal digits; a random one when empty.
    QString eventID;
};

// The Vellastrom companion plugin under api/plugins/vellastrom/ and the dashboard's plugin
// installer (api/dashboard/agent-plugins/install) that installs it: the capabilities document,
// bot avatars with revisions and conflicts, device registrations in both forms, desktop-activity
// reports that must rise, per-profile updates and enabling, and the dashboard lifecycle with its
// restart. While the plugin is not installed its routes answer 404. The seed's "companion" object
// may say {"installed": false}, and its "capabilities" object replaces members of the current
// plugin's document (a null member removes it).
class SimCompanion
{
public:
    explicit SimCompanion(SimServer &server);

    bool isInstalled() const { return m_installed; }
    void setInstalled(bool installed) { m_installed = installed; }
    // The revision of the latest install; empty before one.
    const QString &installedRevision() const { return m_installedRevision; }
    // Answer the next installs with this reply (for example {"ok": false, "error": "…"}) instead of
    // installing; none installs again.
    void setInstallReply(std::optional<JSONValue> reply) { m_installReply = std::move(reply); }

    // The capabilities document served, a current plugin's; tests edit it freely.
    JSONValue &capabilities() { return m_capabilities; }

    // Stored avatars by profile id, each {"revision", "appearance"}.
    QMap<QString, JSONValue> &avatars() { return m_avatars; }

    // Registered devices by device id (upper-case UUID text): the body of their registration.
    const QMap<QString, JSONValue> &devices() const { return m_devices; }
    // The push a companion sends the device for the event, as its push service delivers it: the
    // user info {"vellastrom_encrypted": envelope}, sealed to the key the device registered and
    // signed with the key the capabilities announce. Empty for a device that is not registered.
    QByteArray sealPush(const QString &deviceID, const SimPushEvent &event) const;
    // Sends that push: through the relay with the grant the device registered (signed with the
    // companion's key), or else straight to the device token it registered, when that is an
    // http(s) URL (a push endpoint); none otherwise. The caller owns the reply.
    QNetworkReply *sendPush(const QString &deviceID, const SimPushEvent &event);
    // The key that signs pushes and the companion's relay requests.
    const Ed25519PrivateKey &signingKey() const { return m_signingKey; }
    // Relay-grant registrations report the delivery as configured (the default) or not.
    void setRelayDeliveryConfigured(bool configured) { m_relayDelivery = configured; }

    // The latest activity report per client id: {"sequence", "active"}.
    const QMap<QString, JSONValue> &activity() const { return m_activity; }

    // How updates end: "complete", or "failed" with this error.
    void setUpdateFailure(std::optional<QString> error) { m_updateFailure = std::move(error); }
    // Status reads of a new update that still report it "running" (0, the default: it ends with
    // the first read); negative: it never ends.
    void setUpdateRunningReads(int reads) { m_updateRunningReads = reads; }
    // Profiles whose enabling fails.
    QSet<QString> &failingProfiles() { return m_failingProfiles; }
    // Profiles the plugin is enabled for.
    const QSet<QString> &enabledProfiles() const { return m_enabledProfiles; }

    // The dashboard lifecycle: whether a restart is possible now, the running instance's id (64
    // hexadecimal digits; a restart starts a new one) and the reason given.
    void setRestartAvailable(bool available, std::optional<QString> reason = std::nullopt);
    QString &instanceID() { return m_instanceID; }
    // Whether an accepted restart brings up a new instance (the default) or the old one stays.
    void setRestartStartsInstance(bool starts) { m_restartStartsInstance = starts; }
    int dashboardRestarts() const { return m_dashboardRestarts; }

private:
    std::optional<HttpResponse> route(const HttpRequest &request, const QStringList &segments);
    std::optional<HttpResponse> pluginRoute(const HttpRequest &request, const QStringList &path);
    HttpResponse install(const HttpRequest &request);
    HttpResponse saveAvatar(const HttpRequest &request, const QString &profileID);
    HttpResponse listAvatars() const;
    HttpResponse registerDevice(const HttpRequest &request, const QString &deviceID);
    QNetworkReply *sendThroughRelay(const QString &grantID, const JSONValue &userInfo);
    HttpResponse reportActivity(const HttpRequest &request, const QString &clientID);
    HttpResponse startUpdate(const HttpRequest &request);
    HttpResponse updateStatus(const QString &requestID);
    HttpResponse enableProfiles(const HttpRequest &request);
    HttpResponse lifecycle() const;
    HttpResponse restartDashboard(const HttpRequest &request);

    SimServer &m_server;
    Ed25519PrivateKey m_signingKey;
    QNetworkAccessManager m_network;
    bool m_installed = true;
    QString m_installedRevision;
    std::optional<JSONValue> m_installReply;
    JSONValue m_capabilities;
    QMap<QString, JSONValue> m_avatars;
    // Replayed answers of avatar saves, by request id.
    QHash<QString, JSONValue> m_savedAvatars;
    QMap<QString, JSONValue> m_devices;
    bool m_relayDelivery = true;
    QMap<QString, JSONValue> m_activity;
    QHash<QString, JSONObject> m_updates;
    // Status reads left before an update ends, by request id.
    QHash<QString, int> m_updateReadsLeft;
    std::optional<QString> m_updateFailure;
    int m_updateRunningReads = 0;
    QSet<QString> m_failingProfiles;
    QSet<QString> m_enabledProfiles;
    bool m_restartAvailable = true;
    std::optional<QString> m_restartReason;
    QString m_instanceID;
    bool m_restartStartsInstance = true;
    int m_dashboardRestarts = 0;
};
