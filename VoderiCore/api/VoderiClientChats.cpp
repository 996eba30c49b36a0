// Creating chats, the bot's default chat, and the chat edits.
#include "DashboardGateway.h"
#include "VoderiClient.h"
#include "model/VoderiError.h"
#include "text/UuidText.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {

// This title is how the bot's chat is recognised: findBotChat looks for exactly this text and
// openBotChat creates with it. Changing it makes chats created under the old title unfindable, and
// openBotChat then creates another.
const QString botChatTitle = QStringLiteral("Bot Chat");

// The two ids of one new chat. The stored id becomes the session's id in the client, while the
// runtime id is only handed to the gateway.
struct CreatedSession
{
    QString storedID;
    QString runtimeID;
};

// Takes both ids from a "session.create" reply. A reply that is no object, or lacks either id as a
// string, throws here, before any session is built or registered.
CreatedSession createdSession(const JSONValue &reply)
{
    const auto stored = reply[u"stored_session_id"].string();
    const auto runtime = reply[u"session_id"].string();
    if (!reply.isObject() || !stored || !runtime)
        throwInvalidResponse();
    return {*stored, *runtime};
}

double secondsSinceEpoch()
{
    // Dividing as a double keeps the milliseconds: 1500 ms gives 1.5, where an integer division
    // would give 1.
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// A chat made now is dated now, so that the lists show it as the newest.
VoderiSession madeNow(const QString &sessionID, const std::optional<QString> &title)
{
    // The session goes through fromJson like the ones the server lists, so both kinds are read by
    // the same rules.
    JSONObject session{{u"id"_s, sessionID}, {u"started_at"_s, secondsSinceEpoch()}};
    if (title)
        session.insert(u"title"_s, *title);
    return VoderiSession::fromJson(session);
}

// The parameters are taken by value because the coroutine suspends: its frame must own them, as
// references could dangle by the time it resumes.
QCoro::Task<VoderiSession> createChat(
    AgentProfile profile, std::shared_ptr<DashboardServer> server, CancellationToken token)
{
    const auto gateway = co_await server->gateway(profile.id, std::nullopt, token);
    try {
        // The idempotency key is made anew on each call, so two calls send two different keys.
        const JSONObject params{{QStringLiteral("profile"), profile.id},
            {QStringLiteral("source"), QStringLiteral("desktop")}, {QStringLiteral("idempotency_key"), newUuidText()}};
        const CreatedSession created
            = createdSession(co_await gateway->request(QStringLiteral("session.create"), params, token));
        // The session is built before the gateway is registered, so a failure in reading it still
        // ends in the handler with a gateway that nobody else holds. The runtime id is set first
        // so that a registered gateway already has it.
        const VoderiSession session = madeNow(created.storedID, std::nullopt);
        gateway->setRuntime(created.runtimeID);
        server->registerGateway(gateway, profile.id, created.storedID, true);
        co_return session;
    } catch (...) {
        // The connection belongs to nobody unless the chat was filed with it.
        gateway->close();
        throw;
    }
}

// Looks for the bot's chat over a gateway the caller owns: it is left open on every path, and the
// caller closes it. Finding none gives nullopt, while a reply without a "sessions" array throws.
QCoro::Task<std::optional<VoderiSession>> findBotChat(
    AgentProfile profile, std::shared_ptr<DashboardGateway> gateway, CancellationToken token)
{
    // Hidden chats are asked for because openBotChat creates the bot's chat with "hidden" set.
    const JSONObject params{{QStringLiteral("profile"), profile.id}, {QStringLiteral("title"), botChatTitle},
        {QStringLiteral("include_hidden"), true}, {QStringLiteral("limit"), 200}};
    const JSONValue reply = co_await gateway->request(QStringLiteral("session.list"), params, token);
    if (!reply[u"sessions"].isArray())
        throwInvalidResponse();
    for (const JSONValue &element : reply[u"sessions"].array()) {
        // The title is compared again here, so a looser match by the server does no harm. The
        // first exact match in the server's order wins, and odd elements are skipped without
        // failing the search.
        if (!element.isObject() || element[u"title"].string() != botChatTitle)
            continue;
        JSONObject session = element.object();
        // A non-empty "resolved_id" replaces the id before parsing: an entry with id "a" and
        // resolved id "b" becomes session "b", and later calls use "b".
        if (const auto resolved = element[u"resolved_id"].string(); resolved && !resolved->isEmpty())
            session.insert(QStringLiteral("id"), *resolved);
        co_return VoderiSession::fromJson(session);
    }
    co_return std::nullopt;
}

// Tries three sources in order: the draft kept from an earlier call, a chat the server lists, and
// last a new chat.
QCoro::Task<VoderiSession> openBotChat(
    AgentProfile profile, std::shared_ptr<DashboardServer> server, CancellationToken token)
{
    if (auto draft = server->botDraft(profile.id))
        co_return std::move(*draft);
    const auto gateway = co_await server->gateway(profile.id, std::nullopt, token);
    try {
        if (const auto found = co_await findBotChat(profile, gateway, token)) {
            // This connection only served the search. The chat found is not registered with it, so
            // it is closed here.
            gateway->close();
            co_return *found;
        }
        const JSONObject params{{QStringLiteral("profile"), profile.id},
            {QStringLiteral("source"), QStringLiteral("desktop")}, {QStringLiteral("title"), botChatTitle},
            {QStringLiteral("hidden"), true}, {QStringLiteral("follow_profile_config"), true},
            {QStringLiteral("idempotency_key"), newUuidText()}};
        const CreatedSession created
            = createdSession(co_await gateway->request(QStringLiteral("session.create"), params, token));
        const VoderiSession session = madeNow(created.storedID, botChatTitle);
        gateway->setRuntime(created.runtimeID);
        server->registerGateway(gateway, profile.id, created.storedID, true);
        // Keeping the draft lets the next call return this same session at the top while the
        // server still holds it, with no second search or creation.
        server->setBotDraft(profile.id, session);
        co_return session;
    } catch (...) {
        gateway->close();
        throw;
    }
}

// As a segment of a URL path, an empty id, "." or ".." would name a directory and not a chat. The
// check runs inside the coroutines, so its error reaches the caller when the task is awaited.
void checkEditableID(const QString &sessionID)
{
    if (sessionID.isEmpty() || sessionID == u"." || sessionID == u"..")
        throwInvalidResponse();
}

QCoro::Task<void> removeChat(
    AgentProfile profile, std::shared_ptr<DashboardServer> server, QString sessionID, CancellationToken token)
{
    checkEditableID(sessionID);
    // The type of the third argument selects the edit: an empty optional string deletes, an
    // optional holding a title renames, and a bool archives or restores. The empty optional is
    // therefore spelled out.
    co_await server->performSessionMutation(profile.id, sessionID, std::optional<QString>(), token);
}

QCoro::Task<void> renameChat(AgentProfile profile, std::shared_ptr<DashboardServer> server, QString sessionID,
    QString title, CancellationToken token)
{
    VoderiClient::validSessionID(sessionID);
    co_await server->performSessionMutation(profile.id, sessionID, std::optional<QString>(title), token);
}

QCoro::Task<void> archiveChat(AgentProfile profile, std::shared_ptr<DashboardServer> server, QString sessionID,
    bool archived, CancellationToken token)
{
    checkEditableID(sessionID);
    co_await server->performSessionMutation(profile.id, sessionID, archived, token);
}

} // namespace

QCoro::Task<VoderiSession> VoderiClient::createSession(CancellationToken token) const
{
    // The work is done by a free coroutine holding its own copies of the profile and the server
    // pointer, so the task does not depend on this client staying alive. The other methods below
    // do the same.
    return createChat(m_profile, m_server, std::move(token));
}

QCoro::Task<VoderiSession> VoderiClient::defaultSession(CancellationToken token) const
{
    return openBotChat(m_profile, m_server, std::move(token));
}

QCoro::Task<std::optional<VoderiSession>> VoderiClient::findDefaultSession(
    std::shared_ptr<DashboardGateway> gateway, CancellationToken token) const
{
    return findBotChat(m_profile, std::move(gateway), std::move(token));
}

QCoro::Task<void> VoderiClient::deleteSession(QString sessionID, CancellationToken token) const
{
    return removeChat(m_profile, m_server, std::move(sessionID), std::move(token));
}

QCoro::Task<void> VoderiClient::renameSession(QString sessionID, QString title, CancellationToken token) const
{
    return renameChat(m_profile, m_server, std::move(sessionID), std::move(title), std::move(token));
}

QCoro::Task<void> VoderiClient::setSessionArchived(QString sessionID, bool archived, CancellationToken token) const
{
    return archiveChat(m_profile, m_server, std::move(sessionID), archived, std::move(token));
}
