/*
 * Serves a simulated gateway over HTTP from in-memory data, with faults that can be injected on
 * demand. A plain request enters at receive(), which logs it, lets a pending fault take it over
 * and otherwise answers with route(). Upgrade requests take a parallel path to the gateway, which
 * accepts them by the tickets route() hands out. Past the sign-in check, route() chooses a
 * built-in handler first and then the added routes. Session edits are guarded by a revision and a
 * generation read beforehand from the snapshot, and answers are kept by request id so that a
 * repeated edit is not applied twice.
 */
#include "SimServer.h"

#include "SimBotCapabilities.h"
#include "SimChatMethods.h"
#include "SimCommandMethods.h"
#include "SimCompanion.h"
#include "SimGatewayRestart.h"
#include "SimJson.h"
#include "SimKanban.h"
#include "SimRelay.h"
#include "errors/JsonError.h"
#include "text/UuidText.h"

#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Fills whole 32-bit words, so `bytes` must be a multiple of four: 16 bytes are 4 words and give
// 32 hex digits.
QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toHex());
}

// The page size of a list whose query names no limit.
constexpr qsizetype defaultPageSize = 50;

// A limit that is negative or not a number becomes 0, which gives an empty page; the default
// applies only when the query has no limit at all.
qsizetype pageLimit(const QUrlQuery &query)
{
    if (!query.hasQueryItem(QStringLiteral("limit")))
        return defaultPageSize;
    return qMax<qsizetype>(0, query.queryItemValue(QStringLiteral("limit")).toLongLong());
}

// Finds one cookie in a "a=1; b=2" header, or returns a null string when it is absent.
QString cookieValue(const QByteArray &header, QByteArrayView name)
{
    for (const QByteArray &part : header.split(';')) {
        const QByteArray trimmed = part.trimmed();
        // The '=' must follow the name directly, or a longer cookie name with the same beginning
        // would match. The size is compared first so that the index stays inside the text.
        if (trimmed.startsWith(name) && trimmed.size() > name.size() && trimmed[name.size()] == '=')
            return QString::fromLatin1(trimmed.mid(name.size() + 1));
    }
    return {};
}

// A body that does not parse becomes a default JSONValue, so a parse error does not escape into
// the request handling.
JSONValue bodyJson(const HttpRequest &request)
{
    try {
        return JSONValue::parse(request.body);
    } catch (const JsonError &) {
        return {};
    }
}

} // namespace

SimServer::SimServer(SimData data, QObject *parent)
    : QObject(parent)
    , m_data(std::move(data))
    , m_providers(JSONObject{{QStringLiteral("providers"),
          JSONArray{JSONObject{
              {QStringLiteral("name"), QStringLiteral("basic")}, {QStringLiteral("supports_password"), true}}}}})
{
    m_http.setHandler(
        [this](const HttpRequest &request, const HttpResponder &responder) { receive(request, responder); });
    m_http.setUpgradeHandler(
        [this](const HttpRequest &request, QTcpSocket *socket) { receiveUpgrade(request, socket); });
    // Removing the ticket is the check itself: remove() is true only while the ticket is still
    // there, so it opens one connection and is refused the second time.
    m_gateway.setTicketCheck([this](const QString &ticket) { return m_tickets.remove(ticket); });
    SimChatMethods::install(m_gateway, m_data);
    m_agent = std::make_unique<SimAgent>(m_gateway, m_data);
    m_commands = std::make_unique<SimCommandMethods>(m_gateway, m_data);
    m_gatewayRestart = std::make_unique<SimGatewayRestart>(*this);
    SimKanban::install(*this);
    m_companion = std::make_unique<SimCompanion>(*this);
    m_botCapabilities = std::make_unique<SimBotCapabilities>(*this);
    m_relay = std::make_unique<SimRelay>();
}

// Slashes at either end make no difference, since the path is split without empty parts wherever
// it is used: "/sim/" and "sim" act alike.
void SimServer::setBasePath(const QString &basePath)
{
    m_basePath = basePath;
}

// Strips the base path, or returns none for a request outside it. Whole segments are compared, so
// with base "sim" the path sim/api/sessions becomes api/sessions, while simple/api does not match.
// An empty base lets all paths through unchanged.
std::optional<QStringList> SimServer::routedSegments(const HttpRequest &request) const
{
    QStringList segments = request.pathSegments();
    const QStringList base = m_basePath.split(u'/', Qt::SkipEmptyParts);
    if (segments.mid(0, base.size()) != base)
        return std::nullopt;
    return segments.mid(base.size());
}

// Defined here because a unique_ptr needs the complete type of what it deletes, which the includes
// above provide.
SimServer::~SimServer() = default;

bool SimServer::listen(const QHostAddress &address, quint16 port)
{
    return m_http.listen(address, port);
}

QString SimServer::listenError() const
{
    return m_http.errorString();
}

// Leaves out the base path; relayUrl() adds it for the relay.
QUrl SimServer::baseUrl() const
{
    return m_http.baseUrl();
}

QUrl SimServer::relayUrl() const
{
    QUrl url = baseUrl();
    const QStringList base = m_basePath.split(u'/', Qt::SkipEmptyParts);
    // Replaces the whole path: base "sim" gives /sim/relay, an empty base gives /relay.
    url.setPath(u"/"_s + (base + QStringList{u"relay"_s}).join(u'/'));
    return url;
}

quint16 SimServer::port() const
{
    return m_http.port();
}

// Applies the fault to the next `count` matching requests. The prefix is written without a leading
// slash and without the base path, as in "api/sessions", which also matches
// api/sessions/x/messages. An empty prefix or method matches all.
void SimServer::injectFault(const SimFault &fault, int count, const QString &pathPrefix, const QByteArray &method)
{
    m_faults.append({fault, count, pathPrefix, method});
}

// Added routes are asked in the order they were added, after sign-in and after the built-in
// routes, so they cannot replace one of those. A route returns none to pass the request on.
void SimServer::addRoute(Route route)
{
    m_routes.append(std::move(route));
}

void SimServer::setProviders(JSONValue reply)
{
    m_providers = std::move(reply);
}

// An empty function brings back the default, a new UUID for each ticket.
void SimServer::setTicketMaker(std::function<QString()> maker)
{
    m_ticketMaker = std::move(maker);
}

// Chooses how listSessions() reports the end of the list: by "total", by "has_more", or by both
// for a value that is neither Paging::total nor Paging::hasMore.
void SimServer::setSessionPaging(Paging paging)
{
    m_paging = paging;
}

// In legacy mode snapshot() answers 404 and checkFence() lets edits through without a request id,
// revision or generation.
void SimServer::setLegacySessionEdits(bool legacy)
{
    m_legacyEdits = legacy;
}

// Affects one PATCH or DELETE of a session and is then used up; calling again before that replaces
// the pending failure.
void SimServer::failNextSessionWrite(int status, const QString &code)
{
    m_nextWriteFailure = std::make_pair(status, code);
}

int SimServer::requestCount(QByteArrayView method, QByteArrayView path) const
{
    return int(requestsTo(method, path).size());
}

// Compares the full request path, base path included, unlike the prefixes of injectFault().
// Requests that met a fault count too, since they are logged before the fault is looked up.
QList<HttpRequest> SimServer::requestsTo(QByteArrayView method, QByteArrayView path) const
{
    QList<HttpRequest> matching;
    for (const auto &request : m_requests) {
        if (request.method == method && request.path == path)
            matching.append(request);
    }
    return matching;
}

// Uses up one count of the first matching fault in the order of injection, so a later fault on the
// same path waits until the earlier one is spent.
std::optional<SimFault> SimServer::takeFault(const HttpRequest &request)
{
    // A request outside the base path is matched by its full path, so faults can hit it as well.
    const QString path = routedSegments(request).value_or(request.pathSegments()).join(u'/');
    const auto fault = std::find_if(m_faults.begin(), m_faults.end(), [&](const Fault &candidate) {
        return candidate.remaining > 0 && path.startsWith(candidate.pathPrefix)
            && (candidate.method.isEmpty() || candidate.method == request.method);
    });
    if (fault == m_faults.end())
        return std::nullopt;
    // Copied before the erase below, which invalidates the iterator.
    const SimFault injected = fault->fault;
    if (--fault->remaining == 0)
        m_faults.erase(fault);
    return injected;
}

void SimServer::receiveUpgrade(const HttpRequest &request, QTcpSocket *socket)
{
    m_requests.append(request);
    Q_EMIT requestReceived();
    const auto fault = takeFault(request);
    if (!fault) {
        m_gateway.handleUpgrade(request, socket);
        return;
    }
    // Owned here, so that it goes with the simulator at the latest.
    socket->setParent(this);
    // An upgrade has just two fault outcomes: `unanswered` leaves the socket open and silent, and
    // the other kinds cut the connection without an HTTP reply.
    if (fault->kind != SimFault::Kind::unanswered)
        socket->abort();
}

void SimServer::receive(const HttpRequest &request, const HttpResponder &responder)
{
    // Logged before the signal and the fault, so a listener already finds the request in the log
    // and faulted requests are counted.
    m_requests.append(request);
    Q_EMIT requestReceived();

    const auto fault = takeFault(request);
    if (!fault) {
        responder.respond(route(request));
        return;
    }
    const SimFault &injected = *fault;
    switch (injected.kind) {
    case SimFault::Kind::unauthorized:
        responder.respond(detailReply(401, QStringLiteral("Not authenticated")));
        return;
    case SimFault::Kind::htmlLogin:
        responder.respond(HttpResponse::text(
            200, "text/html; charset=utf-8", "<!doctype html><html><body><form>Sign in</form></body></html>"));
        return;
    case SimFault::Kind::redirect:
        responder.respond(HttpResponse::redirect(302, injected.location));
        return;
    case SimFault::Kind::drop:
        responder.drop();
        return;
    case SimFault::Kind::lostReply:
        // The request takes full effect and only its answer is lost. A client that repeats an edit
        // with the same request id then gets the stored answer from editSession().
        route(request);
        responder.drop();
        return;
    case SimFault::Kind::status:
        responder.respond(HttpResponse::json(injected.status, injected.body));
        return;
    case SimFault::Kind::delay: {
        // Routed now and answered later, so the state changes on arrival and the reply shows the
        // data as it was then. With `this` as context, the timer does not fire once the simulator
        // is gone.
        const HttpResponse answer = route(request);
        QTimer::singleShot(injected.delayMs, this, [responder, answer] { responder.respond(answer); });
        return;
    }
    case SimFault::Kind::unanswered:
        return;
    }
}

// Order matters here: sign-in, the provider list and the relay come before the authentication
// check, and what follows it needs a bearer token or session cookie.
HttpResponse SimServer::route(const HttpRequest &request)
{
    const auto routed = routedSegments(request);
    if (!routed)
        return detailReply(404, QStringLiteral("Not Found"));
    const QStringList &segments = *routed;
    const QByteArray &method = request.method;
    if (segments == QStringList{"auth", "password-login"} && method == "POST")
        return passwordLogin(request);
    if (segments == QStringList{"api", "auth", "providers"} && method == "GET")
        return jsonReply(m_providers);
    // The relay signs its own requests instead of signing in.
    if (!segments.isEmpty() && segments.first() == u"relay")
        return m_relay->route(request, segments.mid(1));
    if (!isAuthenticated(request))
        return detailReply(401, QStringLiteral("Not authenticated"));

    if (segments == QStringList{"api", "auth", "ws-ticket"} && method == "POST") {
        // The ticket stays valid until the gateway's ticket check removes it; no expiry is set
        // here.
        const QString ticket = m_ticketMaker ? m_ticketMaker() : newUuidText();
        m_tickets.insert(ticket);
        m_issuedSecrets.append(ticket);
        return jsonReply(JSONObject{{QStringLiteral("ticket"), ticket}});
    }
    if (segments == QStringList{"api", "auth", "me"} && method == "GET")
        return jsonReply(JSONObject{{QStringLiteral("authenticated"), true}});
    if (segments == QStringList{"api", "profiles"} && method == "GET") {
        JSONArray profiles;
        for (const auto &profile : std::as_const(m_data.profiles))
            profiles.append(profile.toJson());
        return jsonReply(JSONObject{{QStringLiteral("profiles"), profiles}});
    }
    if (segments == QStringList{"api", "cron", "jobs"} && method == "GET")
        return listJobs(request);
    if (segments == QStringList{"api", "sessions"} && method == "GET")
        return listSessions(request);
    if (segments == QStringList{"api", "fs", "read-data-url"} && method == "GET")
        return readDataURL(request);
    if (segments.size() == 4 && segments[0] == u"api" && segments[1] == u"sessions" && segments[3] == u"messages"
        && method == "GET")
        return listMessages(request, segments[2]);
    if (segments.size() == 4 && segments[0] == u"api" && segments[1] == u"sessions"
        && segments[3] == u"mutation-snapshot" && method == "GET")
        return snapshot(request, segments[2]);
    if (segments.size() == 3 && segments[0] == u"api" && segments[1] == u"sessions"
        && (method == "PATCH" || method == "DELETE"))
        return editSession(request, segments[2]);
    // The first route that returns an answer wins; when none does, the request ends in the 404
    // below.
    for (const Route &plugin : std::as_const(m_routes)) {
        if (auto answer = plugin(request, segments))
            return *answer;
    }
    return detailReply(404, QStringLiteral("Not Found"));
}

// Either proof is enough: a bearer token from the data, or a cookie issued by passwordLogin(). A
// wrong token does not refuse the request by itself, as the cookie is still tried.
bool SimServer::isAuthenticated(const HttpRequest &request) const
{
    const QByteArray authorization = request.header("Authorization");
    if (authorization.startsWith("Bearer ") && m_data.tokens.contains(QString::fromUtf8(authorization.mid(7))))
        return true;
    return m_cookies.contains(cookieValue(request.header("Cookie"), "voderi_session"));
}

// A missing provider answers 400, whereas an unknown provider, user or password share one 401.
// Success issues a random cookie that isAuthenticated() looks up on later requests.
HttpResponse SimServer::passwordLogin(const HttpRequest &request)
{
    const JSONValue body = bodyJson(request);
    const auto provider = body[u"provider"].string();
    if (!provider)
        return detailReply(400, QStringLiteral("Name a sign-in \"provider\": GET /api/auth/providers lists them"));
    bool knownProvider = false;
    // The provider must be in the current m_providers reply and support passwords, so
    // setProviders() also decides who can sign in here.
    for (const JSONValue &entry : m_providers[u"providers"].array())
        knownProvider
            = knownProvider || (entry[u"name"].string() == provider && entry[u"supports_password"].boolValue());
    const auto username = body[u"username"].string().value_or(QString());
    const auto password = body[u"password"].string();
    // contains() is needed because value() gives an empty string for an unknown user, which an
    // empty password would equal. A body without a password is an empty optional and equals no
    // stored password, not even an empty one.
    if (!knownProvider || !m_data.passwords.contains(username) || m_data.passwords.value(username) != password)
        return detailReply(401, QStringLiteral("Invalid username or password"));
    const QString cookie = randomHex(16);
    m_cookies.insert(cookie, username);
    m_issuedSecrets.append(cookie);
    return jsonReply(JSONObject{{QStringLiteral("ok"), true}})
        .withHeader("Set-Cookie", "voderi_session=" + cookie.toLatin1() + "; Path=/; HttpOnly");
}

// Filters by profile and archive state, sorts by latest activity and then cuts the page, so
// offsets count the filtered sessions and not the stored ones.
HttpResponse SimServer::listSessions(const HttpRequest &request)
{
    const QString profile = request.query.queryItemValue(QStringLiteral("profile"), QUrl::FullyDecoded);
    const qsizetype limit = pageLimit(request.query);
    const qsizetype offset = request.query.queryItemValue(QStringLiteral("offset")).toLongLong();
    const QString archived = request.query.queryItemValue(QStringLiteral("archived"));
    QList<const SimSession *> matching;
    for (const auto &session : std::as_const(m_data.sessions)) {
        if (session.profile != profile || session.hidden)
            continue;
        // Values other than "exclude" and "only", or none, list archived and active sessions
        // together.
        if ((archived == u"exclude" && session.archived) || (archived == u"only" && !session.archived))
            continue;
        matching.append(&session);
    }
    // The stable sort keeps sessions of equal activity in stored order, so they do not swap places
    // between two page requests.
    std::stable_sort(matching.begin(), matching.end(),
        [](const SimSession *a, const SimSession *b) { return a->lastActive > b->lastActive; });
    JSONArray page;
    for (qsizetype i = offset; i < matching.size() && i < offset + limit; ++i)
        page.append(matching[i]->toJson());
    JSONObject reply{{QStringLiteral("sessions"), page}};
    // Uses the real page size: with 120 matches, offset 100 and limit 50 the page holds 20, and
    // 100 + 20 < 120 is false, so nothing more follows.
    if (m_paging != Paging::total)
        reply.insert(QStringLiteral("has_more"), offset + page.size() < matching.size());
    if (m_paging != Paging::hasMore)
        reply.insert(QStringLiteral("total"), qint64(matching.size()));
    return jsonReply(reply);
}

// The profile "all" lists the jobs of all profiles. The reply is a bare array, not an object with
// a named list.
HttpResponse SimServer::listJobs(const HttpRequest &request)
{
    const QString profile = request.query.queryItemValue(QStringLiteral("profile"), QUrl::FullyDecoded);
    JSONArray jobs;
    for (const JSONValue &job : std::as_const(m_data.jobs)) {
        if (profile == u"all" || job[u"profile"].string() == profile)
            jobs.append(job);
    }
    return jsonReply(jobs);
}

HttpResponse SimServer::listMessages(const HttpRequest &request, const QString &sessionID)
{
    const SimSession *session = m_data.session(sessionID);
    // A session of another profile answers like one that does not exist.
    if (!session || session->profile != request.query.queryItemValue(QStringLiteral("profile"), QUrl::FullyDecoded))
        return detailReply(404, QStringLiteral("not_found"));
    const qsizetype total = session->messages.size();
    const qsizetype limit = pageLimit(request.query);
    const qsizetype offset = qMax<qsizetype>(0, request.query.queryItemValue(QStringLiteral("offset")).toLongLong());
    // "latest" counts the offset from the end of the chat; a page is still in chat order.
    const bool latest = request.query.queryItemValue(QStringLiteral("order")) == u"latest";
    // With 120 messages, offset 50 and limit 50, "latest" gives end 70 and start 20, so messages
    // 20 to 69. Otherwise they run from 50 to 99. The clamps turn an offset past either end into
    // an empty page.
    const qsizetype end = latest ? qMax<qsizetype>(0, total - offset) : qMin(total, offset + limit);
    const qsizetype start = latest ? qMax<qsizetype>(0, end - limit) : qMin(total, offset);
    return jsonReply(JSONObject{{QStringLiteral("session_id"), sessionID},
        {QStringLiteral("messages"), session->messages.mid(start, end - start)},
        {QStringLiteral("total"), qint64(total)}});
}

// The path is just a key into the data's files, so the disk is not read.
HttpResponse SimServer::readDataURL(const HttpRequest &request)
{
    const QString path = request.query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
    if (!m_data.files.contains(path))
        return detailReply(404, QStringLiteral("File not found"));
    const auto &file = m_data.files[path];
    return jsonReply(JSONObject{{QStringLiteral("dataUrl"),
        QStringLiteral("data:%1;base64,%2").arg(file.first, QString::fromLatin1(file.second.toBase64()))}});
}

// Gives a client the revision and generation that editSession() expects back. A missing session,
// or one of another profile, is a normal reply with "exists" false and without those two numbers.
HttpResponse SimServer::snapshot(const HttpRequest &request, const QString &sessionID)
{
    if (m_legacyEdits)
        return detailReply(404, QStringLiteral("No such API endpoint: GET %1").arg(QString::fromUtf8(request.path)));
    const SimSession *session = m_data.session(sessionID);
    const bool exists
        = session && session->profile == request.query.queryItemValue(QStringLiteral("profile"), QUrl::FullyDecoded);
    JSONObject reply{{QStringLiteral("session_id"), sessionID}, {QStringLiteral("exists"), exists}};
    if (exists) {
        reply.insert(QStringLiteral("runtime_revision"), session->revision);
        reply.insert(QStringLiteral("runtime_generation"), session->generation);
    }
    return jsonReply(reply);
}

// Returns the refusal, or none when the edit may go ahead. The generation is compared before the
// revision, so an edit stale in both is told stale_generation; a busy session is reported only to
// a caller whose numbers are current.
std::optional<HttpResponse> SimServer::checkFence(
    SimSession &session, const QString &requestID, const JSONValue &revision, const JSONValue &generation)
{
    if (m_legacyEdits)
        return std::nullopt;
    if (requestID.isEmpty() || !revision.number() || !generation.number())
        return detailReply(428, QStringLiteral("mutation_identity_required"));
    if (*generation.number() != double(session.generation))
        return detailReply(409, QStringLiteral("stale_generation"));
    if (*revision.number() != double(session.revision))
        return detailReply(409, QStringLiteral("revision_conflict"));
    if (session.busy)
        return detailReply(409, QStringLiteral("session_busy"));
    return std::nullopt;
}

// PATCH changes the fields its body names and DELETE removes the session. DELETE takes its request
// id and expected numbers from the query, PATCH from the body; both name the profile in the query.
HttpResponse SimServer::editSession(const HttpRequest &request, const QString &sessionID)
{
    if (m_nextWriteFailure) {
        // exchange() clears the failure as it reads it, so the next attempt goes through. Nothing
        // has been changed or stored yet, so a retry with the same request id is handled as new.
        const auto [status, code] = *std::exchange(m_nextWriteFailure, std::nullopt);
        return detailReply(status, code);
    }
    const bool isDelete = request.method == "DELETE";
    const JSONValue body = bodyJson(request);
    const QString requestID = isDelete ? request.query.queryItemValue(QStringLiteral("request_id"))
                                       : body[u"request_id"].string().value_or(QString());
    // Must come before the session lookup and the fence. A PATCH expecting revision 3 leaves the
    // session at 4, so its retry would be refused as a conflict, and a repeated DELETE would find
    // no session.
    if (!requestID.isEmpty() && m_appliedEdits.contains(requestID))
        return m_appliedEdits.value(requestID);

    SimSession *session = m_data.session(sessionID);
    if (!session)
        return detailReply(404, QStringLiteral("not_found"));
    if (session->profile != request.query.queryItemValue(QStringLiteral("profile"), QUrl::FullyDecoded))
        return detailReply(403, QStringLiteral("profile_mismatch"));

    // Brings both sources to a JSONValue for checkFence(); query text that is missing or not a
    // number becomes an empty value instead of 0, which could match a real revision.
    const auto number = [&](const QString &name) -> JSONValue {
        if (!isDelete)
            return body[name];
        bool ok = false;
        const double value = request.query.queryItemValue(name).toDouble(&ok);
        return ok ? JSONValue(value) : JSONValue();
    };
    if (auto refusal = checkFence(*session, requestID, number(QStringLiteral("expected_revision")),
            number(QStringLiteral("expected_generation"))))
        return *refusal;

    HttpResponse answer;
    if (isDelete) {
        // `session` points into this list and must not be used after the removal.
        m_data.sessions.removeIf([&](const SimSession &candidate) { return candidate.id == sessionID; });
        answer = jsonReply(JSONObject{{QStringLiteral("ok"), true}});
    } else {
        // A field that is absent or of the wrong type is left as it was, without an error.
        if (const auto title = body[u"title"].string())
            session->title = *title;
        if (body[u"archived"].isBool())
            session->archived = body[u"archived"].boolValue();
        if (body[u"pinned"].isBool())
            session->pinned = body[u"pinned"].boolValue();
        // Goes up once per accepted PATCH, even one that changes no field, so other clients
        // holding the old revision must read the snapshot again. The reply already carries the
        // session after this step.
        ++session->revision;
        answer = jsonReply(JSONObject{{QStringLiteral("ok"), true}, {QStringLiteral("session"), session->toJson()}});
    }
    // Only applied edits are stored; a refused one can be sent again under the same id. The id can
    // be empty here in legacy mode alone, since the fence refuses it otherwise.
    if (!requestID.isEmpty())
        m_appliedEdits.insert(requestID, answer);
    return answer;
}
