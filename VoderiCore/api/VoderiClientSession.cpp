// Operations on one open chat: models, usage, answers to the agent, attachment bytes and stop.
#include "ClientCalls.h"
#include "DashboardGateway.h"
#include "VoderiClient.h"
#include "model/AttachmentError.h"
#include "model/VoderiError.h"

namespace {

// Resolves two layers of identity before asking: the gateway belongs to the profile and chat, and
// ClientCalls::runtimeSession then yields the runtime ID that the request sends as "session_id".
// The chat's own ID is not sent in that field. Parameters are taken by value because the coroutine
// still needs them after each suspension.
QCoro::Task<ModelCatalog> fetchModelOptions(
    AgentProfile profile, std::shared_ptr<DashboardServer> server, QString sessionID, CancellationToken token)
{
    VoderiClient::validSessionID(sessionID);
    const auto gateway = co_await server->gateway(profile.id, sessionID, token);
    const QString runtime = co_await ClientCalls::runtimeSession(gateway, sessionID, profile.id, token);
    const JSONObject params{{QStringLiteral("session_id"), runtime}, {QStringLiteral("profile"), profile.id},
        {QStringLiteral("explicit_only"), true}};
    co_return ModelCatalog::fromJson(co_await gateway->request(QStringLiteral("model.options"), params, token));
}

// Sorts the reply into three outcomes: confirmation needed, applied, or an invalid response.
// Confirmation is tested first because such a reply need not carry the "key" and "value" that the
// later check demands. With only "confirm_required" set to true, the result holds the fallback
// message.
ModelChangeResult readModelChange(const JSONValue &reply, const ModelSelection &requested)
{
    if (!reply.isObject())
        throwInvalidResponse();
    if (reply[u"confirm_required"].boolValue()) {
        const QString message = reply[u"confirm_message"].string().value_or(
            QStringLiteral("Voderi requires confirmation before changing this model."));
        return ModelChangeResult{ModelChangeResult::ConfirmationRequired{message}};
    }
    const auto value = reply[u"value"].string();
    // The reply has to name "model" and give a non-empty value. A "global" scope is refused
    // because the request asked for a change to this session alone; a missing scope is accepted.
    if (reply[u"key"].string() != u"model" || reply[u"scope"].string() == u"global" || !value || value->isEmpty())
        throwInvalidResponse();
    // The provider comes from the request and the model from the reply, so the result shows the
    // model name the server settled on, even where it differs from the one asked for.
    return ModelChangeResult{ModelChangeResult::Applied{
        ModelSelection{requested.provider, *value}, reply[u"warning"].string(), reply[u"deferred"].boolValue()}};
}

QCoro::Task<ModelChangeResult> applyModel(AgentProfile profile, std::shared_ptr<DashboardServer> server,
    QString sessionID, ModelSelection selection, bool confirmed, CancellationToken token)
{
    // Runs before any connection is asked for. Both strings are later joined into one option text,
    // so their validity has to be settled here.
    if (!ModelSelection::isValid(selection.provider, selection.model))
        throwInvalidResponse();
    VoderiClient::validSessionID(sessionID);
    const auto gateway = co_await server->gateway(profile.id, sessionID, token);
    const QString runtime = co_await ClientCalls::runtimeSession(gateway, sessionID, profile.id, token);
    // Model "m1" with provider "p1" becomes the value "m1 --provider p1 --session". The session
    // scope is stated twice, in "scope" and in the value. A false confirmed can lead to
    // ConfirmationRequired; the caller then repeats the call with true.
    const JSONObject params{{QStringLiteral("session_id"), runtime}, {QStringLiteral("profile"), profile.id},
        {QStringLiteral("key"), QStringLiteral("model")}, {QStringLiteral("scope"), QStringLiteral("session")},
        {QStringLiteral("value"),
            selection.model + QStringLiteral(" --provider ") + selection.provider + QStringLiteral(" --session")},
        {QStringLiteral("confirm_expensive_model"), confirmed}};
    co_return readModelChange(co_await gateway->request(QStringLiteral("config.set"), params, token), selection);
}

// Follows the same steps as fetchModelOptions but hands back the raw reply, so its shape is for
// the caller to check.
QCoro::Task<JSONValue> fetchUsage(
    AgentProfile profile, std::shared_ptr<DashboardServer> server, QString sessionID, CancellationToken token)
{
    VoderiClient::validSessionID(sessionID);
    const auto gateway = co_await server->gateway(profile.id, sessionID, token);
    const QString runtime = co_await ClientCalls::runtimeSession(gateway, sessionID, profile.id, token);
    const JSONObject params{{QStringLiteral("session_id"), runtime}, {QStringLiteral("profile"), profile.id}};
    co_return co_await gateway->request(QStringLiteral("session.stats"), params, token);
}

QCoro::Task<void> sendSecureInput(AgentProfile profile, std::shared_ptr<DashboardServer> server,
    SecureInputRequest request, QString sessionID, QString value, CancellationToken token)
{
    // Takes the gateway from the cache and does not fall back on server->gateway. A null result
    // therefore ends in secureInputUnavailable, and the value is not sent.
    const auto gateway = server->cachedGateway(profile.id, sessionID);
    if (!gateway)
        throw VoderiError(VoderiError::Kind::secureInputUnavailable);
    co_await gateway->answerSecureInput(std::move(request), std::move(value), std::move(token));
}

QCoro::Task<void> sendApproval(AgentProfile profile, std::shared_ptr<DashboardServer> server, QString sessionID,
    QString choice, std::optional<QString> requestID, CancellationToken token)
{
    // The answer is matched to its question by the request ID, so a missing one fails before a
    // gateway is requested.
    if (!requestID)
        throwInvalidResponse();
    const auto gateway = co_await server->gateway(profile.id, sessionID, token);
    co_await gateway->answerApproval(*requestID, std::move(choice), std::move(token));
}

QCoro::Task<QByteArray> fetchAttachment(AgentProfile profile, std::shared_ptr<DashboardServer> server,
    MessageAttachment attachment, QString sessionID, CancellationToken token)
{
    // Bytes already held are returned first, so such an attachment needs neither a path nor a
    // valid session ID.
    if (attachment.data)
        co_return *attachment.data;
    const QString path = attachment.path.value_or(QString());
    if (path.isEmpty() || path.contains(QLatin1String("://")))
        throw AttachmentError(AttachmentError::Kind::unavailablePreview);
    const QueryItems query{{QStringLiteral("profile"), profile.id}, {QStringLiteral("path"), path},
        {QStringLiteral("session_id"), VoderiClient::validSessionID(sessionID)}};
    const JSONValue reply = co_await ClientCalls::get(server, QStringLiteral("api/fs/read-data-url"), query, token);
    const auto dataURL = reply[u"dataUrl"].string();
    if (!dataURL)
        throw AttachmentError(AttachmentError::Kind::unavailablePreview);
    // Only decoding is inside the try, so a malformed data URL becomes unavailablePreview while
    // errors from the request above reach the caller unchanged.
    try {
        co_return MessageAttachment::decodeDataURL(*dataURL);
    } catch (const std::exception &) {
        throw AttachmentError(AttachmentError::Kind::unavailablePreview);
    }
}

QCoro::Task<void> interrupt(
    AgentProfile profile, std::shared_ptr<DashboardServer> server, QString sessionID, CancellationToken token)
{
    const auto gateway = co_await server->gateway(profile.id, sessionID, token);
    // Uses the runtime ID the gateway already holds instead of resolving one through
    // ClientCalls::runtimeSession. Without an ID there is nothing to address, and the call fails
    // as disconnected.
    const auto runtime = gateway->runtimeID();
    if (!runtime)
        throw VoderiError(VoderiError::Kind::disconnected);
    const JSONObject params{{QStringLiteral("session_id"), *runtime}};
    co_await gateway->request(QStringLiteral("session.interrupt"), params, token);
}

} // namespace

// Not a coroutine itself: it returns the helper's task, whose by-value parameters hold copies of
// the profile and the shared server pointer. The running task therefore does not depend on this
// client object staying alive. The members below follow the same pattern.
QCoro::Task<ModelCatalog> VoderiClient::modelOptions(QString sessionID, CancellationToken token) const
{
    return fetchModelOptions(m_profile, m_server, std::move(sessionID), std::move(token));
}

// A needed confirmation arrives as a normal result, not as an exception, so callers have to
// inspect which alternative they got.
QCoro::Task<ModelChangeResult> VoderiClient::changeModel(
    QString sessionID, ModelSelection selection, bool confirmed, CancellationToken token) const
{
    return applyModel(m_profile, m_server, std::move(sessionID), std::move(selection), confirmed, std::move(token));
}

QCoro::Task<JSONValue> VoderiClient::usage(QString sessionID, CancellationToken token) const
{
    return fetchUsage(m_profile, m_server, std::move(sessionID), std::move(token));
}

QCoro::Task<void> VoderiClient::answerSecureInput(
    SecureInputRequest request, QString sessionID, QString value, CancellationToken token) const
{
    return sendSecureInput(
        m_profile, m_server, std::move(request), std::move(sessionID), std::move(value), std::move(token));
}

QCoro::Task<void> VoderiClient::approve(
    QString sessionID, QString choice, std::optional<QString> requestID, CancellationToken token) const
{
    return sendApproval(
        m_profile, m_server, std::move(sessionID), std::move(choice), std::move(requestID), std::move(token));
}

QCoro::Task<QByteArray> VoderiClient::attachmentData(
    MessageAttachment attachment, QString sessionID, CancellationToken token) const
{
    return fetchAttachment(m_profile, m_server, std::move(attachment), std::move(sessionID), std::move(token));
}

// The task finishes with the reply to the interrupt request; it does not read the chat's event
// stream.
QCoro::Task<void> VoderiClient::stop(QString sessionID, CancellationToken token) const
{
    return interrupt(m_profile, m_server, std::move(sessionID), std::move(token));
}
