/*
 * Carries out one edit as a chain of shared tasks. run joins an equal edit in flight or starts
 * perform, which takes or starts the prepare task for that intent, sends a PATCH or DELETE with
 * what it yields, and sorts out a failure. An entry in m_inFlight lasts as long as its write,
 * while one in m_prepared can outlive a failed write, so that a retry sends the same request id.
 * Success, or a session found gone, drops the prepared entries of that session; a definitive
 * rejection drops the one that was used.
 */
#include "SessionMutations.h"

#include "DashboardServer.h"
#include "model/VoderiError.h"
#include "text/UuidText.h"

#include <QHashFunctions>

#include <cmath>

namespace {

// Above this a double no longer tells neighbouring whole numbers apart: 2^53 and 2^53 + 1 read as
// the same value, so a fence could silently be wrong.
constexpr double largestFence = 9007199254740991.0;
const auto writeTimeout = DashboardServer::defaultTimeout;

QStringList sessionPath(const SessionMutations::Intent &intent)
{
    return {QStringLiteral("api"), QStringLiteral("sessions"), intent.sessionID};
}

QStringList snapshotPath(const SessionMutations::Intent &intent)
{
    return sessionPath(intent) << QStringLiteral("mutation-snapshot");
}

QueryItems profileQuery(const SessionMutations::Intent &intent)
{
    return {{QStringLiteral("profile"), intent.profile}};
}

} // namespace

size_t qHash(const SessionMutations::Intent &intent, size_t seed)
{
    // The has_value flags tell a deletion from an unarchive: value_or gives false for both, but
    // only the unarchive holds a value.
    return qHashMulti(seed, intent.profile, intent.sessionID, intent.title.value_or(QString()),
        intent.title.has_value(), intent.archived.value_or(false), intent.archived.has_value());
}

qint64 SessionMutations::fenceValue(const JSONValue &value)
{
    const auto number = value.number();
    // The null test must come first, as the others dereference. 3.5 fails because trunc gives 3.
    // What passes fits qint64, so the cast below is exact.
    if (!number || !std::isfinite(*number) || std::trunc(*number) != *number || *number < 0 || *number > largestFence)
        throwInvalidResponse();
    return qint64(*number);
}

SessionMutations::Identity SessionMutations::Identity::fromSnapshot(const JSONValue &snapshot)
{
    Identity identity;
    identity.revision = fenceValue(snapshot[u"runtime_revision"]);
    identity.generation = fenceValue(snapshot[u"runtime_generation"]);
    // Made once per snapshot, not per send, so repeated writes with this identity carry the same
    // id.
    identity.requestID = newUuidText();
    return identity;
}

JSONObject SessionMutations::Identity::body() const
{
    return {{QStringLiteral("request_id"), requestID}, {QStringLiteral("expected_revision"), revision},
        {QStringLiteral("expected_generation"), generation}};
}

// The same values as body(), but as text in the URL, because the DELETE is sent without a body.
QueryItems SessionMutations::Identity::queryItems() const
{
    return {{QStringLiteral("request_id"), requestID}, {QStringLiteral("expected_revision"), QString::number(revision)},
        {QStringLiteral("expected_generation"), QString::number(generation)}};
}

SessionMutations::Preparation SessionMutations::readSnapshot(const JSONValue &snapshot, const QString &sessionID)
{
    // The id is checked before "exists" is acted on, so a reply about another chat can't pass as
    // proof that this one is gone. A missing "exists" is invalid, not Absent.
    if (!snapshot.isObject() || snapshot[u"session_id"].string() != sessionID || !snapshot[u"exists"].isBool())
        throwInvalidResponse();
    if (!snapshot[u"exists"].boolValue())
        return Absent();
    return Identity::fromSnapshot(snapshot);
}

bool SessionMutations::discardsPreparation(const QString &message)
{
    static const char *const definitive[] = {
        "revision_conflict",
        "stale_generation",
        "permission_denied",
        "profile_mismatch",
        "invalid_params",
        "admission_conflict",
        "session_busy",
        "retained_receipts",
        "runtime_coordination_required",
        "unknown_execution",
        "not_found",
        "mutation_identity_required",
        "client_upgrade_required",
    };
    for (const char *code : definitive) {
        // A code counts anywhere in the message but in this exact case: "409: session_busy"
        // matches, "Session_Busy" does not.
        if (message.contains(QLatin1String(code)))
            return true;
    }
    return false;
}

QCoro::Task<void> SessionMutations::run(Intent intent, std::shared_ptr<DashboardServer> server, CancellationToken token)
{
    token.throwIfCancelled();
    if (const auto running = m_inFlight.constFind(intent); running != m_inFlight.cend()) {
        // A copy, because m_inFlight can change while this coroutine is suspended and that would
        // invalidate the iterator.
        const SharedTask<void> joined = *running;
        co_await joined.wait();
        co_return;
    }
    // The lambda holds a plain this pointer, so this object must outlive the write. The write gets
    // the shared task's token instead of the caller's, since other callers may have joined it.
    const SharedTask<void> write = SharedTask<void>::start(
        [this, intent, server](CancellationToken writeToken) { return perform(intent, server, writeToken); });
    m_inFlight.insert(intent, write);
    std::exception_ptr failure;
    try {
        co_await write.wait();
    } catch (...) {
        failure = std::current_exception();
    }
    // During the wait cancelAll can clear the table and an equal edit can start anew. Comparing
    // the tasks keeps that newer entry in place.
    if (const auto entry = m_inFlight.constFind(intent); entry != m_inFlight.cend() && *entry == write)
        m_inFlight.erase(entry);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<SessionMutations::Preparation> SessionMutations::prepare(
    Intent intent, std::shared_ptr<DashboardServer> server, CancellationToken token)
{
    const QUrl url = server->connection().endpoint(snapshotPath(intent), profileQuery(intent));
    JSONValue snapshot;
    bool legacy = false;
    try {
        snapshot = co_await server->send(url, QStringLiteral("GET"), std::nullopt, writeTimeout, token);
    } catch (const VoderiError &error) {
        // An archive or deletion has no unfenced form, so its 404 passes on. An intent with both a
        // title and an archive flag does become Legacy here, and perform then refuses it for want
        // of an identity.
        legacy = intent.title && error.isServer(404)
            && error.serverMessage().toLower().contains(QLatin1String("no such api endpoint"));
        if (!legacy)
            throw;
    }
    if (legacy)
        co_return Legacy();
    co_return readSnapshot(snapshot, intent.sessionID);
}

QCoro::Task<void> SessionMutations::perform(
    Intent intent, std::shared_ptr<DashboardServer> server, CancellationToken token)
{
    // A preparation left by an earlier uncertain attempt is picked up here, so its request id and
    // fences go out again unchanged.
    SharedTask<Preparation> preparation = m_prepared.value(intent);
    if (!preparation.isValid()) {
        preparation = SharedTask<Preparation>::start(
            [intent, server](CancellationToken prepareToken) { return prepare(intent, server, prepareToken); });
        m_prepared.insert(intent, preparation);
    }
    Preparation prepared;
    try {
        prepared = co_await preparation.wait();
    } catch (...) {
        // A failed read is not kept, or a repeat would wait on the same failed task instead of
        // asking the server again.
        forgetPreparation(intent, preparation);
        throw;
    }
    // A cancel that came during the preparation takes effect here, before anything is written.
    token.throwIfCancelled();
    if (std::holds_alternative<Absent>(prepared)) {
        forgetPreparation(intent, preparation);
        invalidate(intent);
        throw VoderiError(VoderiError::Kind::sessionMissing);
    }
    // Null means Legacy, as Absent has already thrown. The pointer refers into prepared, which
    // must stay unchanged while it is in use.
    const Identity *identity = std::get_if<Identity>(&prepared);

    std::exception_ptr failure;
    try {
        if (intent.title || intent.archived) {
            JSONObject body = identity ? identity->body() : JSONObject();
            if (intent.title)
                body.insert(QStringLiteral("title"), *intent.title);
            if (intent.archived) {
                if (!identity)
                    throwInvalidResponse();
                body.insert(QStringLiteral("archived"), *intent.archived);
                // Archiving unpins in the same request; unarchiving sends no "pinned" at all.
                if (*intent.archived)
                    body.insert(QStringLiteral("pinned"), false);
            }
            body.insert(QStringLiteral("profile"), intent.profile);
            const QUrl url = server->connection().endpoint(sessionPath(intent), profileQuery(intent));
            co_await server->send(url, QStringLiteral("PATCH"), JSONValue(std::move(body)), writeTimeout, token);
        } else {
            if (!identity)
                throwInvalidResponse();
            const QUrl url
                = server->connection().endpoint(sessionPath(intent), profileQuery(intent) + identity->queryItems());
            co_await server->send(url, QStringLiteral("DELETE"), std::nullopt, writeTimeout, token);
        }
    } catch (...) {
        // co_await is not allowed inside a catch handler, so the failure is kept and the reread
        // further down runs outside it.
        failure = std::current_exception();
    }
    if (!failure) {
        invalidate(intent);
        co_return;
    }

    std::optional<VoderiError> rejection;
    try {
        std::rethrow_exception(failure);
    } catch (const VoderiError &error) {
        // Other failures, such as a lost connection, leave rejection empty and the preparation in
        // place, because the write may have gone through.
        if (error.kind() == VoderiError::Kind::server)
            rejection = error;
    } catch (...) { }
    if (rejection && discardsPreparation(rejection->serverMessage()))
        forgetPreparation(intent, preparation);
    // Here the message must equal "not_found", whereas discardsPreparation accepts it as part of a
    // longer text. An unfenced rename has no snapshot to reread, so its failure passes on.
    if (!(rejection && rejection->isServer(404) && rejection->serverMessage() == u"not_found" && identity))
        std::rethrow_exception(failure);

    // The write found nothing: tell a session that is gone from one whose runtime refused the edit.
    std::optional<Preparation> reread;
    // If the reread fails too, reread stays empty and the write's own failure is thrown at the
    // end.
    try {
        const QUrl url = server->connection().endpoint(snapshotPath(intent), profileQuery(intent));
        reread = readSnapshot(
            co_await server->send(url, QStringLiteral("GET"), std::nullopt, writeTimeout, token), intent.sessionID);
    } catch (...) { }
    if (reread && std::holds_alternative<Absent>(*reread)) {
        invalidate(intent);
        throw VoderiError(VoderiError::Kind::sessionMissing);
    }
    if (reread)
        throw VoderiError(VoderiError::Kind::sessionEditUnavailable);
    std::rethrow_exception(failure);
}

void SessionMutations::forgetPreparation(const Intent &intent, const SharedTask<Preparation> &task)
{
    // Another task may have taken this key during a wait; erasing that one would lose the identity
    // a newer write depends on.
    if (const auto entry = m_prepared.constFind(intent); entry != m_prepared.cend() && *entry == task)
        m_prepared.erase(entry);
}

void SessionMutations::invalidate(const Intent &intent)
{
    // Title and archive flag are ignored on purpose of matching: once a rename succeeds, a
    // snapshot kept for archiving the same chat goes too, as its revision may be outdated.
    m_prepared.removeIf([&](const auto &entry) {
        return entry.key().profile == intent.profile && entry.key().sessionID == intent.sessionID;
    });
}

void SessionMutations::cancelAll()
{
    for (const auto &write : std::as_const(m_inFlight))
        write.cancel();
    for (const auto &preparation : std::as_const(m_prepared))
        preparation.cancel();
    // With the tables empty, a later equal edit starts afresh instead of joining a cancelled one.
    m_inFlight.clear();
    m_prepared.clear();
}
