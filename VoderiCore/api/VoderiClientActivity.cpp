// Observing a chat's running state, the idle check, steering and stopping.
#include "DashboardGateway.h"
#include "VoderiClient.h"
#include "errors/CancelledError.h"
#include "model/VoderiError.h"

using namespace std::chrono_literals;

namespace {

using Kind = VoderiError::Kind;

// Polls until a cancel or an exception ends the loop. The client is taken by value, so it lives in
// the coroutine's frame across suspensions.
QCoro::Task<void> observe(
    VoderiClient client, QString sessionID, VoderiClient::ActivityHandler onChange, CancellationToken token)
{
    const auto server = client.server();
    const QString profile = client.profile().id;
    // The chat's id goes out as a gateway parameter of the resume.
    VoderiClient::validSessionID(sessionID);
    const auto gateway = co_await server->gateway(profile, std::nullopt, token);
    // Steering or a stop sent on this connection keeps it open until its answer has arrived.
    const auto closeOnCancel = token.onCancel([gateway] { gateway->closeWhenUnused(); });
    // Held back so that the connection is released on a failure too, before the caller sees it.
    std::exception_ptr failure;
    try {
        // This runtime id, not the chat's id, is what the entries of the active list are matched
        // against.
        const QString runtime = co_await gateway->resumeRuntime(sessionID, profile, true, token);
        for (;;) {
            // A cancel noticed here ends the call without an error; one noticed during a request
            // or the sleep leaves as an exception.
            if (token.isCancelled())
                break;
            const JSONObject params{
                {QStringLiteral("profile"), profile}, {QStringLiteral("current_session_id"), runtime}};
            const JSONValue reply = co_await gateway->request(QStringLiteral("session.active_list"), params, token);
            // Without this, a cancel that arrived along with the reply would still be followed by
            // a call of onChange.
            token.throwIfCancelled();
            // A runtime session absent from the list ends the observation; it is not taken for
            // idle.
            const auto state = SessionActivity::stateInActiveList(reply, runtime);
            if (!state)
                throw VoderiError(Kind::activityUnavailable);
            // Aggregates stay out of co_await expressions: g++ 12 destroys such a temporary twice.
            const SessionActivity snapshot{*state, runtime, sessionID, profile, gateway, server};
            // The handler is awaited before the pause, so snapshots never overlap: a handler that
            // takes 3 s puts the polls at least 4 s apart.
            co_await onChange(snapshot);
            co_await server->clock()->sleep(1s, token);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Not close(), because sendSteering or interruptObserved may still be waiting for an answer on
    // this gateway.
    gateway->closeWhenUnused();
    if (failure)
        std::rethrow_exception(failure);
}

// Takes the same steps as one round of observe, but leaves the connection open on success and
// passes it to the caller inside the snapshot.
QCoro::Task<SessionActivity> snapshotOnOwnConnection(VoderiClient client, QString sessionID, CancellationToken token)
{
    const auto server = client.server();
    const QString profile = client.profile().id;
    VoderiClient::validSessionID(sessionID);
    const auto gateway = co_await server->gateway(profile, std::nullopt, token);
    std::optional<SessionActivity> snapshot;
    std::exception_ptr failure;
    try {
        const QString runtime = co_await gateway->resumeRuntime(sessionID, profile, true, token);
        const JSONObject params{{QStringLiteral("profile"), profile}, {QStringLiteral("current_session_id"), runtime}};
        const JSONValue reply = co_await gateway->request(QStringLiteral("session.active_list"), params, token);
        const auto state = SessionActivity::stateInActiveList(reply, runtime);
        if (!state)
            throw VoderiError(Kind::activityUnavailable);
        snapshot = SessionActivity{*state, runtime, sessionID, profile, gateway, server};
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The caller never receives this gateway, so it must be closed here. No snapshot has gone
        // out, so no steering can be waiting on it.
        gateway->close();
        std::rethrow_exception(failure);
    }
    // The snapshot is filled on this path, since a missing state has thrown above.
    const SessionActivity opened = *snapshot;
    co_return opened;
}

// Asks the server again on the snapshot's connection, because activity.state may be out of date.
// The result holds for the moment of the reply, not for later.
QCoro::Task<void> checkIdle(VoderiClient client, SessionActivity activity, QString sessionID, CancellationToken token)
{
    client.verifyActivity(activity, sessionID);
    const JSONObject params{
        {QStringLiteral("profile"), client.profile().id}, {QStringLiteral("current_session_id"), activity.runtimeID}};
    const JSONValue reply = co_await activity.gateway->request(QStringLiteral("session.active_list"), params, token);
    const auto state = SessionActivity::stateInActiveList(reply, activity.runtimeID);
    if (!state)
        throw VoderiError(Kind::activityUnavailable);
    // "starting" and "waiting" count as busy just as "working" does.
    if (*state != SessionActivity::State::idle)
        throw VoderiError(Kind::sessionBusy);
}

// A steering failure: refusals pass, "not supported" is unavailable, anything the server may
// have acted on is uncertain.
std::exception_ptr steeringFailure(std::exception_ptr failure, const CancellationToken &token)
{
    try {
        std::rethrow_exception(failure);
    } catch (const VoderiError &error) {
        const qint64 code = error.code();
        // Must come before the range test below: 4010 lies between 4000 and 4999 and would
        // otherwise pass on as an ordinary refusal.
        if (error.kind() == Kind::server && (code == 4010 || code == -32601))
            return std::make_exception_ptr(VoderiError(Kind::steeringUnavailable));
        // A server error with code 4009 passes on unchanged, while 5000 falls through to
        // uncertain.
        if (error.kind() == Kind::server
            && ((code >= 4000 && code <= 4999) || code == -32700 || code == -32602 || code == -32600))
            return failure;
        return std::make_exception_ptr(VoderiError(Kind::steeringUncertain));
    } catch (...) {
        // Applies to failures other than VoderiError; a VoderiError keeps the mapping above even
        // when the token is cancelled.
        if (token.isCancelled())
            return std::make_exception_ptr(CancelledError());
        return std::make_exception_ptr(VoderiError(Kind::steeringUncertain));
    }
}

QCoro::Task<void> sendSteering(
    VoderiClient client, QString text, QString sessionID, SessionActivity activity, CancellationToken token)
{
    // Blank text is refused before anything is sent. Other text goes out with its outer spaces, as
    // trimmed() returns a new string.
    if (text.trimmed().isEmpty())
        throw VoderiError(Kind::invalidResponse);
    client.verifyActivity(activity, sessionID);
    // Decided from the snapshot alone, without a request, so the state is as old as the snapshot.
    if (activity.state == SessionActivity::State::idle)
        throw VoderiError(Kind::steeringRejected);
    const JSONObject params{{QStringLiteral("profile"), client.profile().id},
        {QStringLiteral("session_id"), activity.runtimeID}, {QStringLiteral("text"), text}};
    // Held until the function ends. The observation may call closeWhenUnused during the request,
    // and without this hold the answer could be lost.
    const auto keepOpen = activity.gateway->keepOpen();
    JSONValue reply;
    std::exception_ptr failure;
    try {
        reply = co_await activity.gateway->request(QStringLiteral("session.steer"), params, token);
    } catch (...) {
        failure = steeringFailure(std::current_exception(), token);
    }
    if (failure)
        std::rethrow_exception(failure);
    const auto status = reply[u"status"].string();
    if (status == u"rejected")
        throw VoderiError(Kind::steeringRejected);
    // A missing or unknown status lands here as well: the server has answered, but whether it took
    // the text is not known.
    if (status != u"queued")
        throw VoderiError(Kind::steeringUncertain);
}

// Unlike sendSteering, this sends even for an idle snapshot, lets request failures pass unmapped
// and does not look at the reply.
QCoro::Task<void> interruptObserved(
    VoderiClient client, SessionActivity activity, QString sessionID, CancellationToken token)
{
    client.verifyActivity(activity, sessionID);
    const JSONObject params{
        {QStringLiteral("profile"), client.profile().id}, {QStringLiteral("session_id"), activity.runtimeID}};
    const auto keepOpen = activity.gateway->keepOpen();
    co_await activity.gateway->request(QStringLiteral("session.interrupt"), params, token);
}

} // namespace

void VoderiClient::verifyActivity(const SessionActivity &activity, const QString &sessionID) const
{
    // The gateway is tested for null before it is called, so the order counts. Servers are
    // compared as pointers: a second DashboardServer for the same address does not match. The last
    // test catches a connection that has moved on to another runtime session.
    const bool usable = activity.server == m_server && activity.profileID == m_profile.id
        && activity.sessionID == sessionID && activity.gateway && activity.gateway->isOpen()
        && activity.gateway->runtimeID() == activity.runtimeID;
    if (!usable)
        throw VoderiError(Kind::activityUnavailable);
}

QCoro::Task<void> VoderiClient::observeActivity(
    QString sessionID, ActivityHandler onChange, CancellationToken token) const
{
    // Copying *this into the coroutine's frame lets the client go away during the observation; a
    // member coroutine would hold just a this pointer. The methods below do the same.
    return observe(*this, std::move(sessionID), std::move(onChange), std::move(token));
}

QCoro::Task<SessionActivity> VoderiClient::openActivity(QString sessionID, CancellationToken token) const
{
    return snapshotOnOwnConnection(*this, std::move(sessionID), std::move(token));
}

QCoro::Task<void> VoderiClient::requireIdle(SessionActivity activity, QString sessionID, CancellationToken token) const
{
    return checkIdle(*this, std::move(activity), std::move(sessionID), std::move(token));
}

QCoro::Task<void> VoderiClient::steer(
    QString text, QString sessionID, SessionActivity activity, CancellationToken token) const
{
    return sendSteering(*this, std::move(text), std::move(sessionID), std::move(activity), std::move(token));
}

QCoro::Task<void> VoderiClient::stop(SessionActivity activity, QString sessionID, CancellationToken token) const
{
    return interruptObserved(*this, std::move(activity), std::move(sessionID), std::move(token));
}
