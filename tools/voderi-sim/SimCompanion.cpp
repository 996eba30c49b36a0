/*
 * Plays the server side of the companion plugin and its installer, keeping all state in memory.
 * The constructor takes starting values from the server's seed and registers one route handler,
 * which separates the installer from the plugin's own paths and passes each request to a method
 * that checks the body before it changes anything. Device registrations feed the push half: an
 * event is sealed to the registered key, signed, and posted through the relay or straight to an
 * endpoint. The signing key links the two halves, since the capabilities document announces its
 * public part and both pushes and relay requests are signed with it.
 */
#include "SimCompanion.h"

#include "SimJson.h"
#include "SimRelay.h"
#include "SimServer.h"
#include "companion/EncryptedPushEnvelope.h"
#include "companion/ManagedRelayCapability.h"
#include "companion/PushDecryptionIdentity.h"
#include "companion/RecordFields.h"
#include "crypto/Hpke.h"
#include "crypto/SecureRandom.h"
#include "crypto/Sha256.h"
#include "text/UuidText.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>

using namespace Qt::StringLiterals;

namespace {

// Used both in the capabilities document and in the activity reply, so that the two agree.
constexpr qint64 leaseSeconds = 45;

// 32 random bytes make the 64 hexadecimal digits of an instance id.
QString newInstanceID()
{
    return QString::fromLatin1(SecureRandom::bytes(32).toHex());
}

// Takes the signing key because the document must announce the public half of the very key that
// signs pushes; a receiver could not verify them against another.
JSONValue currentCapabilities(const Ed25519PrivateKey &signingKey)
{
    return JSONObject{{u"protocol"_s, 1}, {u"version"_s, u"0.6.0"_s},
        {u"server_id"_s, u"5D1B7C2E-9A43-4F0B-8C6D-2E7F1A3B4C5D"_s}, {u"account_id"_s, u"sim-account"_s},
        {u"avatar_sync"_s, true}, {u"avatar_revision"_s, 0}, {u"push_relay_configured"_s, true},
        {u"push_encryption"_s, QString(PushDecryptionIdentity::algorithm)},
        {u"push_signing_key"_s, base64String(signingKey.publicKey())},
        {u"push_relay"_s, JSONObject{{u"protocol"_s, 2}, {u"url"_s, ManagedRelayCapability::serviceURL().toString()}}},
        {u"channel"_s,
            JSONObject{{u"platform"_s, u"vellastrom"_s}, {u"default_target"_s, u"bot"_s},
                {u"delivery"_s, u"bot_chat"_s}, {u"new_chat_target"_s, u"new"_s}}},
        {u"updater"_s,
            JSONObject{{u"protocol"_s, 1}, {u"python_dependencies"_s, JSONArray{u"cryptography>=50,<51"_s}}}},
        {u"lifecycle"_s, JSONObject{{u"protocol"_s, 1}}}, {u"push_preview"_s, 1},
        {u"mac_activity"_s, JSONObject{{u"protocol"_s, 1}, {u"lease_seconds"_s, leaseSeconds}}}};
}

// A body member that must be there with the given kind.
bool has(const JSONValue &body, QStringView key, JSONValue::Kind kind)
{
    // An absent member reads as null, so it fails for any kind other than null.
    return body[key].kind() == kind;
}

HttpResponse badRequest(const QString &detail)
{
    return detailReply(400, detail);
}

} // namespace

// Members are initialised in the order the class declares them, so the signing key has to stay
// declared before the capabilities, which are built from it.
SimCompanion::SimCompanion(SimServer &server)
    : m_server(server)
    , m_signingKey(Ed25519PrivateKey::generate())
    , m_capabilities(currentCapabilities(m_signingKey))
    , m_instanceID(newInstanceID())
{
    const JSONValue &seed = server.data().companion;
    for (const auto &avatar : seed[u"avatars"].object())
        m_avatars.insert(avatar.key, avatar.value);
    // Without a boolean here the default stands and the plugin counts as installed.
    if (seed[u"installed"].isBool())
        m_installed = seed[u"installed"].boolValue();
    // Members are replaced whole, not merged: a seed with {"channel": {"platform": "x"}} leaves
    // "channel" with that one member. The object is a copy, so it has to be written back after the
    // loop.
    JSONObject capabilities = m_capabilities.object();
    for (const auto &member : seed[u"capabilities"].object()) {
        if (member.value.isNull())
            capabilities.remove(member.key);
        else
            capabilities.insert(member.key, member.value);
    }
    m_capabilities = capabilities;
    // The handler captures this object, which must therefore outlive the server's use of its
    // routes.
    server.addRoute(
        [this](const HttpRequest &request, const QStringList &segments) { return route(request, segments); });
}

void SimCompanion::setRestartAvailable(bool available, std::optional<QString> reason)
{
    m_restartAvailable = available;
    m_restartReason = std::move(reason);
}

std::optional<HttpResponse> SimCompanion::route(const HttpRequest &request, const QStringList &segments)
{
    // Checked before the installed state, since the installer has to answer while the plugin is
    // still missing.
    if (segments == QStringList{u"api"_s, u"dashboard"_s, u"agent-plugins"_s, u"install"_s} && request.method == "POST")
        return install(request);
    // An empty result means the path is not one of the companion's, as opposed to a 404 that it
    // answers itself.
    if (segments.mid(0, 3) != QStringList{u"api"_s, u"plugins"_s, u"vellastrom"_s})
        return std::nullopt;
    if (!m_installed)
        return detailReply(404, u"Not Found"_s);
    return pluginRoute(request, segments.mid(3));
}

std::optional<HttpResponse> SimCompanion::pluginRoute(const HttpRequest &request, const QStringList &path)
{
    // The path arrives without its "api/plugins/vellastrom" prefix, so "avatars/abc" has size 2
    // and "abc" is the profile id. A known path with another method matches nothing and gives no
    // response.
    const QByteArray &method = request.method;
    const QString first = path.value(0);
    if (path.size() == 1 && first == u"capabilities" && method == "GET")
        return jsonReply(m_capabilities);
    if (path.size() == 1 && first == u"avatars" && method == "GET")
        return listAvatars();
    if (path.size() == 2 && first == u"avatars" && method == "PUT")
        return saveAvatar(request, path[1]);
    if (path.size() == 2 && first == u"devices" && method == "PUT")
        return registerDevice(request, path[1]);
    if (path.size() == 2 && first == u"devices" && method == "DELETE") {
        // Removing an unknown device is not an error; the reply says {"removed": false}.
        const bool removed = m_devices.remove(path[1]) > 0;
        return jsonReply(JSONObject{{u"removed"_s, removed}});
    }
    if (path.size() == 2 && first == u"activity" && method == "PUT")
        return reportActivity(request, path[1]);
    if (path.size() == 1 && first == u"updates" && method == "POST")
        return startUpdate(request);
    if (path.size() == 2 && first == u"updates" && method == "GET")
        return updateStatus(path[1]);
    if (path == QStringList{u"profiles"_s, u"enable"_s} && method == "POST")
        return enableProfiles(request);
    if (path.size() == 1 && first == u"lifecycle" && method == "GET")
        return lifecycle();
    if (path == QStringList{u"lifecycle"_s, u"dashboard"_s, u"restart"_s} && method == "POST")
        return restartDashboard(request);
    return std::nullopt;
}

HttpResponse SimCompanion::install(const HttpRequest &request)
{
    const JSONValue body = requestJson(request);
    if (!has(body, u"identifier", JSONValue::Kind::String) || !has(body, u"ref", JSONValue::Kind::String))
        return badRequest(u"identifier and ref are required"_s);
    // A scripted reply comes after the body check, so a malformed request still gets 400, and it
    // leaves the installed state and revision as they were.
    if (m_installReply)
        return jsonReply(*m_installReply);
    // Installing over an existing plugin needs "force"; the refusal is carried by "ok" in the
    // body.
    if (m_installed && !body[u"force"].boolValue())
        return jsonReply(JSONObject{{u"ok"_s, false}, {u"error"_s, u"The plugin is already installed."_s}});
    m_installed = true;
    m_installedRevision = *body[u"ref"].string();
    return jsonReply(JSONObject{{u"ok"_s, true}, {u"name"_s, u"vellastrom"_s}});
}

HttpResponse SimCompanion::listAvatars() const
{
    JSONObject avatars;
    for (auto it = m_avatars.cbegin(); it != m_avatars.cend(); ++it)
        avatars.insert(it.key(), it.value());
    return jsonReply(JSONObject{{u"protocol"_s, 1}, {u"avatars"_s, avatars}});
}

// Saves with optimistic locking: the client names the revision it last saw, and the save goes
// through if that is still the current one. For a profile without an avatar, expected 0 stores
// revision 1; a second client that also expects 0 then gets 409.
HttpResponse SimCompanion::saveAvatar(const HttpRequest &request, const QString &profileID)
{
    const JSONValue body = requestJson(request);
    const auto requestID = body[u"request_id"].string();
    const auto expected = body[u"expected_revision"].number();
    if (!requestID || !expected || !body[u"appearance"].isObject())
        return badRequest(u"expected_revision, request_id and appearance are required"_s);
    // A repeated request gets the answer it got the first time.
    if (const auto replay = m_savedAvatars.constFind(*requestID); replay != m_savedAvatars.cend())
        return jsonReply(*replay);
    const double current = m_avatars.value(profileID)[u"revision"].number().value_or(0);
    if (*expected != current)
        return detailReply(409, u"avatar_revision_conflict"_s);
    const JSONValue saved = JSONObject{{u"revision"_s, current + 1}, {u"appearance"_s, body[u"appearance"]}};
    m_avatars.insert(profileID, saved);
    m_savedAvatars.insert(*requestID, saved);
    // A counter over all profiles, separate from each avatar's own revision: one save each for two
    // new profiles leaves both at 1 and raises this by 2. Clients can thus see from the
    // capabilities that some avatar changed.
    const double storeRevision = m_capabilities[u"avatar_revision"].number().value_or(0) + 1;
    JSONObject capabilities = m_capabilities.object();
    capabilities.insert(u"avatar_revision"_s, storeRevision);
    m_capabilities = capabilities;
    return jsonReply(saved);
}

HttpResponse SimCompanion::registerDevice(const HttpRequest &request, const QString &deviceID)
{
    const JSONValue body = requestJson(request);
    const JSONValue &encryption = body[u"encryption"];
    // A registration takes one of two forms, a device token with its environment or a relay grant.
    // Comparing the two flags refuses a body that has both as well as one that has neither.
    const bool byToken
        = has(body, u"device_token", JSONValue::Kind::String) && has(body, u"environment", JSONValue::Kind::String);
    const bool byGrant = has(body, u"relay_grant_id", JSONValue::Kind::String);
    if (!parseUuidText(deviceID) || byToken == byGrant || !has(body, u"sessions", JSONValue::Kind::Array)
        || encryption[u"version"].number() != 2.0 || !encryption[u"public_key"].isString())
        return badRequest(u"invalid device registration"_s);
    // The whole body is kept because sending a push later reads the key and the token or grant
    // from it. Registering again replaces it. The id is kept as spelled in the path, and lookups
    // need the same spelling.
    m_devices.insert(deviceID, body);
    JSONObject reply{{u"registered"_s, true}};
    if (byGrant)
        reply.insert(u"delivery_configured"_s, m_relayDelivery);
    return jsonReply(reply);
}

HttpResponse SimCompanion::reportActivity(const HttpRequest &request, const QString &clientID)
{
    const JSONValue body = requestJson(request);
    const auto sequence = body[u"sequence"].number();
    if (!sequence || !body[u"active"].isBool())
        return badRequest(u"sequence and active are required"_s);
    // Reports must rise, so that a late one cannot undo a newer one.
    if (const auto last = m_activity.value(clientID)[u"sequence"].number(); last && *sequence <= *last)
        return detailReply(409, u"stale_sequence"_s);
    m_activity.insert(clientID, JSONObject{{u"sequence"_s, *sequence}, {u"active"_s, body[u"active"]}});
    return jsonReply(
        JSONObject{{u"sequence"_s, *sequence}, {u"active"_s, body[u"active"]}, {u"lease_seconds"_s, leaseSeconds}});
}

HttpResponse SimCompanion::startUpdate(const HttpRequest &request)
{
    const JSONValue body = requestJson(request);
    const auto requestID = body[u"request_id"].string();
    if (!requestID || !parseUuidText(*requestID) || !body[u"profile_id"].isString() || !body[u"revision"].isString())
        return badRequest(u"profile_id, revision and request_id are required"_s);
    if (!body[u"approve_python_dependencies"].boolValue())
        return detailReply(409, u"python_dependencies_not_approved"_s);
    // The receipt shows the id in lower case while the maps use upper case, so a status read finds
    // the update whichever case the client sends.
    const JSONObject receipt{{u"request_id"_s, requestID->toLower()}, {u"profile_id"_s, body[u"profile_id"]},
        {u"revision"_s, body[u"revision"]}, {u"state"_s, u"running"_s}};
    m_updates.insert(requestID->toUpper(), receipt);
    // The count is copied when the update starts, so changing the setting later affects new
    // updates and not this one.
    m_updateReadsLeft.insert(requestID->toUpper(), m_updateRunningReads);
    return jsonReply(receipt);
}

// Reading the status is what moves an update forward; no timer is involved. With 2 reads left, the
// first two reads answer "running" and the third ends the update.
HttpResponse SimCompanion::updateStatus(const QString &requestID)
{
    const auto update = m_updates.find(requestID.toUpper());
    if (update == m_updates.end())
        return detailReply(404, u"unknown_update"_s);
    int &readsLeft = m_updateReadsLeft[requestID.toUpper()];
    if (readsLeft != 0) {
        // A negative count is never lowered, so it cannot reach zero and the update keeps running.
        if (readsLeft > 0)
            --readsLeft;
        return jsonReply(*update);
    }
    // The outcome is chosen at the time of the read, so a failure set while the update was running
    // still applies. The change is made in the stored receipt.
    update->insert(u"state"_s, m_updateFailure ? u"failed"_s : u"complete"_s);
    if (m_updateFailure)
        update->insert(u"error"_s, *m_updateFailure);
    return jsonReply(*update);
}

HttpResponse SimCompanion::enableProfiles(const HttpRequest &request)
{
    const JSONValue body = requestJson(request);
    if (!body[u"profile_ids"].isArray() || !body[u"revision"].isString())
        return badRequest(u"profile_ids and revision are required"_s);
    JSONArray profiles;
    for (const JSONValue &entry : body[u"profile_ids"].array()) {
        const QString profile = entry.string().value_or(QString());
        // Each profile succeeds or fails on its own, and the reply lists them in the order asked.
        // A failure does not take a profile out of the enabled set if it was enabled earlier.
        const bool enabled = !m_failingProfiles.contains(profile);
        if (enabled)
            m_enabledProfiles.insert(profile);
        JSONObject result{{u"profile_id"_s, profile}, {u"enabled"_s, enabled}};
        if (!enabled)
            result.insert(u"error"_s, u"The plugin could not be enabled for this profile."_s);
        profiles.append(result);
    }
    return jsonReply(JSONObject{{u"profiles"_s, profiles}});
}

HttpResponse SimCompanion::lifecycle() const
{
    // A client sends this "instance_id" back as "expected_instance" when it asks for a restart.
    JSONObject plan{{u"protocol"_s, 1}, {u"restart_available"_s, m_restartAvailable}, {u"instance_id"_s, m_instanceID}};
    if (m_restartReason)
        plan.insert(u"reason"_s, *m_restartReason);
    return jsonReply(plan);
}

HttpResponse SimCompanion::restartDashboard(const HttpRequest &request)
{
    const JSONValue body = requestJson(request);
    const auto requestID = body[u"request_id"].string();
    if (!requestID || !body[u"expected_instance"].isString())
        return badRequest(u"request_id and expected_instance are required"_s);
    // The plugin writes UUIDs in lower case.
    JSONObject reply{{u"request_id"_s, requestID->toLower()}};
    // Availability is tested before the instance, so an outdated instance id is still answered
    // "unavailable" while restarts are off. These outcomes are told by "state"; 400 is kept for
    // malformed bodies.
    if (!m_restartAvailable) {
        reply.insert(u"state"_s, u"unavailable"_s);
        reply.insert(u"error"_s, m_restartReason.value_or(u"The dashboard cannot be restarted now."_s));
    } else if (body[u"expected_instance"].string() != m_instanceID) {
        reply.insert(u"state"_s, u"rejected"_s);
        reply.insert(u"error"_s, u"The dashboard instance has changed."_s);
    } else {
        reply.insert(u"state"_s, u"requested"_s);
        ++m_dashboardRestarts;
        // With a new id, repeating the same request is "rejected" because its expected instance is
        // gone. If the old instance stays, the repeat is accepted and counted again.
        if (m_restartStartsInstance)
            m_instanceID = newInstanceID();
    }
    return jsonReply(reply);
}

QByteArray SimCompanion::sealPush(const QString &deviceID, const SimPushEvent &event) const
{
    // An unknown device yields null and so an empty key, which the length check below turns away.
    // Registration checks that the key is a string but not its length, so a key of the wrong size
    // also ends here.
    const QByteArray recipient = QByteArray::fromBase64(
        m_devices.value(deviceID)[u"encryption"][u"public_key"].string().value_or(QString()).toLatin1());
    if (recipient.size() != 32)
        return {};
    const QString eventID
        = event.eventID.isEmpty() ? QString::fromLatin1(SecureRandom::bytes(32).toHex()) : event.eventID;
    EncryptedPushEnvelope::Payload payload;
    // The document can be edited from outside, but its "server_id" must remain a UUID for a push
    // to be sealed. The device id was checked when it was registered.
    payload.destination.serverID = *parseUuidText(m_capabilities[u"server_id"].string().value_or(QString()));
    payload.destination.deviceID = *parseUuidText(deviceID);
    payload.destination.profileID = event.profileID;
    payload.destination.sessionID = event.sessionID;
    payload.destination.eventID = eventID;
    payload.destination.kind = event.kind;
    payload.notification = event.preview;
    // Seconds since the epoch with a fraction for the milliseconds; the push is valid for 600
    // seconds, ten minutes.
    payload.issuedAt = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    payload.expiresAt = payload.issuedAt + 600;
    // Serialised once, so that the bytes signed are exactly the bytes placed in the signed
    // payload.
    const QByteArray payloadText = payload.toJson().toJson();
    const QString keyID = Sha256::hexDigest(recipient);
    // The context ties the signature and the sealing to this key id and event id. Both ids also
    // travel in the clear in the envelope, from which a receiver can rebuild the same context.
    const QByteArray context = PushDecryptionIdentity::context(keyID, eventID);
    const EncryptedPushEnvelope::SignedPayload signedPayload{
        payloadText, m_signingKey.signature(context + payloadText)};
    // Signed first and sealed afterwards, so the signature is hidden inside the ciphertext and can
    // be checked once the push has been opened.
    const Hpke::Sealed sealed = Hpke::sealBase(recipient, context, {}, signedPayload.toJson().toJson());
    // The encapsulated key goes in front of the ciphertext, and a receiver has to split them in
    // that order. Version 2 is the one registration insists on.
    const EncryptedPushEnvelope envelope{2, keyID, eventID, sealed.enc + sealed.ciphertext};
    return JSONValue(JSONObject{{u"vellastrom_encrypted"_s, envelope.toJson()}}).toJson();
}

QNetworkReply *SimCompanion::sendPush(const QString &deviceID, const SimPushEvent &event)
{
    const JSONValue &device = m_devices.value(deviceID);
    const QByteArray push = sealPush(deviceID, event);
    if (push.isEmpty())
        return nullptr;
    // A grant leads to the relay; registration does not allow a token beside it.
    if (const auto grantID = device[u"relay_grant_id"].string())
        return sendThroughRelay(*grantID, JSONValue::parse(push));
    // A plain token has no http or https scheme, so it gives no request and a null result, which
    // callers must expect.
    const QUrl endpoint(device[u"device_token"].string().value_or(QString()));
    if (!endpoint.isValid() || (endpoint.scheme() != u"http"_s && endpoint.scheme() != u"https"_s))
        return nullptr;
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/octet-stream"_s);
    request.setTransferTimeout(10000);
    return m_network.post(request, push);
}

QNetworkReply *SimCompanion::sendThroughRelay(const QString &grantID, const JSONValue &userInfo)
{
    // This path is what gets signed, without any base path of the relay's URL. For a relay at
    // "/sim" the request goes to "/sim/v2/grants/…/pushes" while the signature covers
    // "/v2/grants/…/pushes".
    const QString path = u"/v2/grants/"_s + grantID + u"/pushes"_s;
    // The key id is repeated outside the user info, and the body is serialised once because the
    // signed bytes and the posted bytes must be the same.
    const QByteArray body = JSONValue(
        JSONObject{{u"recipient_key_id"_s, userInfo[u"vellastrom_encrypted"][u"key_id"]},
            {u"user_info"_s,
                userInfo}}).toJson();
    QUrl url = m_server.relayUrl();
    url.setPath(url.path() + path);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    for (const auto &[name, value] : SimRelay::signedHeaders(m_signingKey, "POST", path, body))
        request.setRawHeader(name, value);
    request.setTransferTimeout(10000);
    return m_network.post(request, body);
}
