// The companion plugin's endpoints on DashboardServer, and the dashboard's plugin installer.
#include "DashboardServer.h"
#include "companion/AvatarCollection.h"
#include "companion/AvatarMutation.h"
#include "companion/CompanionCapabilities.h"
#include "companion/CompanionUpdateReceipt.h"
#include "companion/ManagedRelayError.h"
#include "companion/PushProtocolSettings.h"
#include "companion/PushSubscription.h"
#include "companion/RecordFields.h"
#include "model/VoderiError.h"
#include "text/UuidText.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Talks to the companion plugin about its capabilities, avatars, push registrations, desktop
// activity and updates, and asks the dashboard to install it. Most methods build a JSON body, pass
// it to the request helper and compare the reply with what was asked before they return, so a
// mismatch ends in an exception. Saving an avatar bypasses the helper, because its path has to be
// built from separate segments. Registration comes in two forms, by device token or by relay
// grant, which share one endpoint and one body builder.
constexpr qint64 largestExactSequence = 9007199254740991;
// An activity reply has to state exactly this lease; a shorter or longer one is refused.
constexpr qint64 activityLeaseSeconds = 45;
constexpr DashboardServer::Timeout activityTimeout = 10s;
// Covers only the request that starts an update. Asking for its status uses the default time-out.
constexpr DashboardServer::Timeout updateTimeout = 150s;

// Ends in a slash, so callers append the bare rest. It is joined as plain text, which suits the
// fixed words and UUIDs appended here but not free text such as a profile id.
const QString pluginPath = u"api/plugins/vellastrom/"_s;

// The server comes in as a shared pointer by value, so this coroutine's frame keeps it alive until
// the reply is in. That is why callers that touch no member after the wait need no reference of
// their own. The other parameters are values for the same reason: a reference could dangle across
// the suspension.
QCoro::Task<JSONValue> request(std::shared_ptr<DashboardServer> server, QString path, QString method,
    std::optional<JSONValue> body, DashboardServer::Timeout timeout, CancellationToken token)
{
    co_return co_await server->json(
        std::move(path), std::move(method), std::move(body), QueryItems(), timeout, std::move(token));
}

// The caller's object already holds the fields that say how to deliver, either a device token with
// its environment or a relay grant. This adds what both forms share. With no sessions, "sessions"
// is still sent, as an empty array.
JSONValue registrationBody(
    const QList<PushSubscription> &sessions, const QByteArray &encryptionKey, bool includePlatform, JSONObject delivery)
{
    JSONArray subscriptions;
    for (const PushSubscription &subscription : sessions)
        subscriptions.append(subscription.toJson());
    delivery.insert(u"sessions"_s, subscriptions);
    // JSON has no byte type, so the key travels as base64 text.
    delivery.insert(u"encryption"_s, JSONObject{{u"version"_s, 2}, {u"public_key"_s, base64String(encryptionKey)}});
    if (includePlatform)
        delivery.insert(u"platform"_s, QString::fromLatin1(PushProtocolSettings::devicePlatform));
    return delivery;
}

} // namespace

QCoro::Task<CompanionCapabilities> DashboardServer::companionCapabilities(CancellationToken token)
{
    const JSONValue reply = co_await request(
        shared_from_this(), pluginPath + u"capabilities"_s, u"GET"_s, std::nullopt, defaultTimeout, token);
    const auto capabilities = CompanionCapabilities::fromJson(reply);
    // A reply that parses but is not acceptable gets its own error kind, so callers can tell an
    // unsupported server from a malformed answer.
    if (!capabilities.isAcceptable())
        throw VoderiError(VoderiError::Kind::unsupportedServer);
    co_return capabilities;
}

QCoro::Task<QMap<QString, RemoteAvatar>> DashboardServer::companionAvatars(CancellationToken token)
{
    const JSONValue reply = co_await request(
        shared_from_this(), pluginPath + u"avatars"_s, u"GET"_s, std::nullopt, defaultTimeout, token);
    const auto collection = AvatarCollection::fromJson(reply);
    if (collection.protocol != 1)
        throwInvalidResponse();
    // Revisions count from 1. A single avatar below that refuses the whole collection, while an
    // empty collection passes.
    for (const RemoteAvatar &avatar : collection.avatars) {
        if (avatar.revision < 1)
            throwInvalidResponse();
    }
    co_return collection.avatars;
}

QCoro::Task<RemoteAvatar> DashboardServer::saveCompanionAvatar(
    QString profileID, AvatarMutation mutation, CancellationToken token)
{
    // This method calls send directly, so it has to keep the server alive itself.
    auto self = shared_from_this();
    // The profile id is one segment, whatever it holds.
    const QUrl url
        = m_connection.endpoint(QStringList{u"api"_s, u"plugins"_s, u"vellastrom"_s, u"avatars"_s, profileID});
    // The expected revision is the one this change builds on. If it is 3, only a reply with
    // revision 4 and an equal appearance is accepted below.
    const JSONValue body = JSONObject{{u"expected_revision"_s, mutation.expectedRevision()},
        {u"request_id"_s, uuidText(mutation.id())}, {u"appearance"_s, mutation.appearance().toJson()}};
    const JSONValue reply = co_await send(url, u"PUT"_s, body, defaultTimeout, token);
    const auto saved = RemoteAvatar::fromJson(reply);
    // The server accepted the write, but an answer that is not this change at the next revision
    // cannot be trusted as its confirmation.
    if (saved.revision != mutation.expectedRevision() + 1 || saved.appearance != mutation.appearance())
        throwInvalidResponse();
    co_return saved;
}

// Registers for delivery by device token. Path and HTTP method are the same as in the grant
// overload, so only the body's keys tell the two apart.
QCoro::Task<void> DashboardServer::registerCompanionDevice(QUuid id, QString deviceToken, QString environment,
    QList<PushSubscription> sessions, QByteArray encryptionKey, bool includePlatform, CancellationToken token)
{
    const JSONValue body = registrationBody(sessions, encryptionKey, includePlatform,
        JSONObject{{u"device_token"_s, deviceToken}, {u"environment"_s, environment}});
    const JSONValue reply = co_await request(
        shared_from_this(), pluginPath + u"devices/"_s + uuidText(id), u"PUT"_s, body, defaultTimeout, token);
    if (!reply[u"registered"].boolValue())
        throwInvalidResponse();
}

QCoro::Task<void> DashboardServer::registerCompanionDevice(QUuid id, QUuid grantID, QList<PushSubscription> sessions,
    QByteArray encryptionKey, bool includePlatform, CancellationToken token)
{
    // The relay names its grants in lower case.
    const QString grant = grantID.toString(QUuid::WithoutBraces).toLower();
    const JSONValue body
        = registrationBody(sessions, encryptionKey, includePlatform, JSONObject{{u"relay_grant_id"_s, grant}});
    const JSONValue reply = co_await request(
        shared_from_this(), pluginPath + u"devices/"_s + uuidText(id), u"PUT"_s, body, defaultTimeout, token);
    // A grant needs both confirmations: a device that is registered but has no delivery configured
    // counts as a failure. The relay's own error type separates this from a failed device token
    // registration.
    if (!reply[u"registered"].boolValue() || !reply[u"delivery_configured"].boolValue())
        throw ManagedRelayError(ManagedRelayError::Kind::invalidResponse);
}

// The reply is not inspected, so the removal counts as done unless the request throws.
QCoro::Task<void> DashboardServer::removeCompanionDevice(QUuid id, CancellationToken token)
{
    co_await request(shared_from_this(), pluginPath + u"devices/"_s + uuidText(id), u"DELETE"_s, std::nullopt,
        defaultTimeout, token);
}

QCoro::Task<void> DashboardServer::setCompanionDesktopActivity(
    QUuid clientID, qint64 sequence, bool active, CancellationToken token)
{
    // Beyond 2^53 the sequence would not survive as a JSON number.
    if (sequence < 1 || sequence > largestExactSequence)
        throwInvalidResponse();
    const JSONValue body = JSONObject{{u"sequence"_s, sequence}, {u"active"_s, active}};
    const JSONValue reply = co_await request(
        shared_from_this(), pluginPath + u"activity/"_s + uuidText(clientID), u"PUT"_s, body, activityTimeout, token);
    const JSONValue &echoedActive = reply[u"active"];
    // The type test comes before the value, so a reply without a real boolean cannot pass for "not
    // active". A missing number is an empty optional, which compares unequal and is refused too.
    if (reply[u"sequence"].number() != double(sequence) || !echoedActive.isBool() || echoedActive.boolValue() != active
        || reply[u"lease_seconds"].number() != double(activityLeaseSeconds))
        throwInvalidResponse();
}

QCoro::Task<void> DashboardServer::installCompanion(
    QString repository, QString revision, bool update, CancellationToken token)
{
    // The plugin is enabled in either case; "force" is set only when an existing installation is
    // to be updated.
    const JSONValue body
        = JSONObject{{u"identifier"_s, repository}, {u"ref"_s, revision}, {u"enable"_s, true}, {u"force"_s, update}};
    const JSONValue reply = co_await request(
        shared_from_this(), u"api/dashboard/agent-plugins/install"_s, u"POST"_s, body, defaultTimeout, token);
    if (reply[u"ok"].boolValue())
        co_return;
    // Takes "error" first, then "message", then the fixed text: {"ok": false, "message": "busy"}
    // yields "busy". The error is raised as a 409 so that it carries this text to the caller.
    const QString message = reply[u"error"].string().value_or(
        reply[u"message"].string().value_or(u"Voderi could not install the plugin. Review it in the dashboard."_s));
    throw VoderiError::server(409, message);
}

QCoro::Task<CompanionUpdateReceipt> DashboardServer::updateCompanionProfile(
    QString profile, QString revision, QUuid id, CancellationToken token)
{
    // The caller's id goes out as the request id, and companionUpdateStatus puts the same id in
    // its path. A caller that wants to follow the update has to keep it.
    const JSONValue body = JSONObject{{u"profile_id"_s, profile}, {u"revision"_s, revision},
        {u"request_id"_s, uuidText(id)}, {u"approve_python_dependencies"_s, true}};
    const JSONValue reply
        = co_await request(shared_from_this(), pluginPath + u"updates"_s, u"POST"_s, body, updateTimeout, token);
    const auto receipt = CompanionUpdateReceipt::fromJson(reply);
    receipt.validate(id, profile, revision);
    co_return receipt;
}

// Profile and revision are not sent. They serve to check that the receipt found under the id
// belongs to the update the caller means.
QCoro::Task<CompanionUpdateReceipt> DashboardServer::companionUpdateStatus(
    QUuid id, QString profile, QString revision, CancellationToken token)
{
    const JSONValue reply = co_await request(
        shared_from_this(), pluginPath + u"updates/"_s + uuidText(id), u"GET"_s, std::nullopt, defaultTimeout, token);
    const auto receipt = CompanionUpdateReceipt::fromJson(reply);
    receipt.validate(id, profile, revision);
    co_return receipt;
}

QCoro::Task<QStringList> DashboardServer::enableCompanionProfiles(
    QStringList profiles, QString revision, bool update, CancellationToken token)
{
    JSONArray profileIDs;
    // The const view keeps the range loop from detaching the list, which would copy it if it is
    // shared.
    for (const QString &profile : std::as_const(profiles))
        profileIDs.append(profile);
    const JSONValue body = JSONObject{{u"profile_ids"_s, profileIDs}, {u"revision"_s, revision}, {u"update"_s, update},
        {u"approve_python_dependencies"_s, true}};
    const JSONValue reply = co_await request(
        shared_from_this(), pluginPath + u"profiles/enable"_s, u"POST"_s, body, defaultTimeout, token);
    QStringList notEnabled;
    // Collects the refusals: with a enabled and b not, the result is [b]. Entries without a text
    // id are passed over, as there is no name to report.
    for (const JSONValue &entry : reply[u"profiles"].array()) {
        const auto profile = entry[u"profile_id"].string();
        if (profile && !entry[u"enabled"].boolValue())
            notEnabled.append(*profile);
    }
    co_return notEnabled;
}
