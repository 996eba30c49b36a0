/*
 * Sends dashboard REST requests behind one shared sign-in. A call such as jobs() builds its URL
 * and goes to send(), which awaits signIn(), then perform(), and drops the sign-in when the
 * failure shows that the server no longer accepts it. The sign-in flow calls perform() directly,
 * since send() would wait for the very flow it is part of. Each coroutine holds a shared_ptr to
 * the object, so the members stay valid across suspensions. close() sets a flag that refuses new
 * requests and cancels the session token that perform() links into each running one.
 */
#include "DashboardServer.h"

#include "DashboardGateway.h"
#include "DashboardReply.h"
#include "SameOriginRedirect.h"
#include "SessionMutations.h"
#include "async/ReplyWait.h"
#include "errors/CancelledError.h"
#include "model/VoderiError.h"
#include "net/WebSocketChannel.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

// Enough for any sane chain of same-origin redirects; a longer one ends as a web login.
constexpr int maxRedirects = 16;

// Qt forbids deleting a reply directly in a slot connected to its finished signal, so the deletion
// is left to the event loop.
struct LaterDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

// Other 3xx codes, such as 304, are not followed; dashboardReplyValue() turns them into webLogin.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

DashboardServer::DashboardServer(ServerConnection connection, ServerCredentials credentials, Options options)
    : m_connection(std::move(connection))
    , m_credentials(std::move(credentials))
    , m_options(std::move(options))
    , m_network(std::make_unique<QNetworkAccessManager>())
    , m_mutations(std::make_unique<SessionMutations>())
{
    // Redirects are followed by hand, and only within the same origin.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

DashboardServer::~DashboardServer()
{
    m_session.cancel();
}

std::shared_ptr<DashboardServer> DashboardServer::create(
    ServerConnection connection, ServerCredentials credentials, Options options)
{
    // std::make_shared cannot reach the private constructor.
    return std::shared_ptr<DashboardServer>(
        new DashboardServer(std::move(connection), std::move(credentials), std::move(options)));
}

std::shared_ptr<DashboardServer> DashboardServer::create(ServerConnection connection, ServerCredentials credentials)
{
    return create(std::move(connection), std::move(credentials), Options());
}

QCoro::Task<QList<AgentProfile>> DashboardServer::profiles(CancellationToken token)
{
    auto self = shared_from_this();
    const QUrl url = m_connection.endpoint(QStringLiteral("api/profiles"));
    const JSONValue reply = co_await send(url, QStringLiteral("GET"), std::nullopt, defaultTimeout, token);
    QList<AgentProfile> profiles;
    for (const JSONValue &element : reply[u"profiles"].array())
        profiles.append(AgentProfile::fromJson(element));
    co_return profiles;
}

QCoro::Task<QList<VoderiJob>> DashboardServer::jobs(CancellationToken token)
{
    auto self = shared_from_this();
    const QUrl url
        = m_connection.endpoint(QStringLiteral("api/cron/jobs"), {{QStringLiteral("profile"), QStringLiteral("all")}});
    const JSONValue reply = co_await send(url, QStringLiteral("GET"), std::nullopt, defaultTimeout, token);
    if (!reply.isArray())
        throw VoderiError(VoderiError::Kind::invalidResponse);
    QList<VoderiJob> jobs;
    for (const JSONValue &element : reply.array()) {
        const JSONValue &profile = element[u"profile"];
        // "profile_name" counts only when "profile" is not a string: a job with "profile" "" and
        // "profile_name" "ops" is refused. One job without an owner fails the whole list, not just
        // that job.
        const auto owner = profile.isString() ? profile.string() : element[u"profile_name"].string();
        if (!element.isObject() || !owner || owner->isEmpty())
            throw VoderiError(VoderiError::Kind::invalidResponse);
        jobs.append(VoderiJob::fromJson(element, *owner));
    }
    co_return withoutRepeatedJobs(jobs);
}

QCoro::Task<JSONValue> DashboardServer::json(QString path, QString method, std::optional<JSONValue> body,
    QueryItems query, Timeout timeout, CancellationToken token)
{
    auto self = shared_from_this();
    const QUrl url = m_connection.endpoint(path, query);
    co_return co_await send(url, std::move(method), std::move(body), timeout, std::move(token));
}

QCoro::Task<void> DashboardServer::signIn(CancellationToken token)
{
    auto self = shared_from_this();
    token.throwIfCancelled();
    if (m_authenticated)
        co_return;
    if (!m_login.isValid()) {
        // The flow carries its own number, so that on ending it can tell whether m_login is still
        // its own.
        const quint64 generation = ++m_loginGeneration;
        m_login = SharedTask<void>::start(
            [self, generation](CancellationToken loginToken) { return self->runLogIn(generation, loginToken); });
    }
    // The copy keeps the task at hand during the wait, because runLogIn() or a reset may empty
    // m_login meanwhile.
    const SharedTask<void> login = m_login;
    co_await login.wait(token);
}

QCoro::Task<void> DashboardServer::runLogIn(quint64 generation, CancellationToken token)
{
    auto self = shared_from_this();
    try {
        co_await logIn(token);
    } catch (...) {
        // Clearing a failed flow lets the next signIn() start afresh instead of receiving the old
        // error. If flow 3 fails after a reset (4) and a new start (5), m_login belongs to flow 5
        // and must stay.
        if (generation == m_loginGeneration)
            m_login = {};
        throw;
    }
    // A flow that a reset left running still counts when it succeeds.
    m_authenticated = true;
    if (generation == m_loginGeneration)
        m_login = {};
}

QCoro::Task<void> DashboardServer::logIn(CancellationToken token)
{
    auto self = shared_from_this();
    // Only checks that the connection's URL is usable; nothing is sent there.
    (void)m_connection.endpoint(QStringLiteral("api/status"));
    if (m_credentials.method == ServerCredentials::Method::token) {
        if (m_credentials.token.isEmpty())
            throw VoderiError(VoderiError::Kind::missingKey);
        // A token needs no login step: perform() adds it as the bearer header, and this request
        // only tests whether the server accepts it.
        co_await perform(m_connection.endpoint(QStringLiteral("api/auth/me")), QStringLiteral("GET"), std::nullopt,
            defaultTimeout, token);
        co_return;
    }
    if (m_credentials.username.isEmpty() || m_credentials.password.isEmpty())
        throw VoderiError(VoderiError::Kind::missingKey);
    const JSONValue providers = co_await perform(m_connection.endpoint(QStringLiteral("api/auth/providers")),
        QStringLiteral("GET"), std::nullopt, defaultTimeout, token);
    std::optional<JSONValue> passwordProvider;
    // The first provider whose "supports_password" is the boolean true wins. If there is none, or
    // its name is not a text, the sign-in ends as unsupportedServer before the password is sent.
    for (const JSONValue &provider : providers[u"providers"].array()) {
        if (provider.isObject() && provider[u"supports_password"].isBool()
            && provider[u"supports_password"].boolValue()) {
            passwordProvider = provider;
            break;
        }
    }
    const auto providerName = passwordProvider ? (*passwordProvider)[u"name"].string() : std::nullopt;
    if (!providerName)
        throw VoderiError(VoderiError::Kind::unsupportedServer);
    const JSONValue login(
        JSONObject{{QStringLiteral("provider"), *providerName}, {QStringLiteral("username"), m_credentials.username},
            {QStringLiteral("password"), m_credentials.password}, {QStringLiteral("next"), QString()}});
    // The server answers with a session cookie, which the network manager keeps (in memory only)
    // and sends with every later request.
    co_await perform(m_connection.endpoint(QStringLiteral("auth/password-login")), QStringLiteral("POST"), login,
        defaultTimeout, token);
    // Asks again after the login, so that the sign-in counts only once the server accepts a
    // further request.
    co_await perform(m_connection.endpoint(QStringLiteral("api/auth/me")), QStringLiteral("GET"), std::nullopt,
        defaultTimeout, token);
}

QCoro::Task<JSONValue> DashboardServer::perform(
    QUrl url, QString method, std::optional<JSONValue> body, Timeout timeout, CancellationToken token)
{
    auto self = shared_from_this();
    token.throwIfCancelled();
    if (m_closed)
        throw CancelledError();
    QByteArray payload = body ? body->toJson() : QByteArray();
    QByteArray verb = method.toLatin1();
    // Either the caller's token or m_session, which close() cancels, ends the request.
    const auto cancellation = CancellationSource::linkedTo({token, m_session.token()});
    // Each redirect target is compared with this URL, not with the previous hop.
    const QUrl first = url;
    for (int hop = 0;; ++hop) {
        QNetworkRequest request(url);
        // Qt measures this time without transfer progress, and each hop gets it anew, so the whole
        // call may take longer than the timeout.
        request.setTransferTimeout(int(timeout.count()));
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("Content-Type", "application/json");
        if (m_credentials.method == ServerCredentials::Method::token)
            request.setRawHeader("Authorization", "Bearer " + m_credentials.token.toUtf8());
        // The reply belongs to one pass of the loop and is released on continue, on return and
        // when the wait throws.
        const std::unique_ptr<QNetworkReply, LaterDeleter> reply(m_network->sendCustomRequest(request, verb, payload));
        co_await waitForReply(reply.get(), cancellation.token());

        // Without an HTTP answer this is 0, which is no redirect, so dashboardReplyValue() below
        // reports the error.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        // Hops 0 to 15 may be followed, which makes at most 17 requests. A redirect in the 17th
        // reply, or one to another origin, falls through to dashboardReplyValue() and becomes
        // webLogin.
        if (isRedirect(status) && hop < maxRedirects && target.isValid()) {
            // The target may be relative, such as "/api/x", and is resolved against the URL of the
            // current hop.
            const QUrl next = url.resolved(target);
            if (isSameOriginRedirect(first, next)) {
                // As browsers do: 303, and 301/302 after a POST, continue as a GET without a body.
                if (status == 303 || ((status == 301 || status == 302) && verb == "POST")) {
                    verb = "GET";
                    payload.clear();
                }
                // Unless the branch above changed them, verb and payload are repeated as they
                // were, so a POST answered with 307 stays a POST with its body.
                url = next;
                continue;
            }
        }
        co_return dashboardReplyValue(*reply);
    }
}

QCoro::Task<JSONValue> DashboardServer::send(
    QUrl url, QString method, std::optional<JSONValue> body, Timeout timeout, CancellationToken token)
{
    auto self = shared_from_this();
    // Outside the try: a failed sign-in is cleared by runLogIn() itself and reaches the caller
    // without a reset here.
    co_await signIn(token);
    try {
        co_return co_await perform(std::move(url), std::move(method), std::move(body), timeout, std::move(token));
    } catch (...) {
        // The failed request is not repeated; after a reset, the next send() signs in anew.
        resetSignInAndRethrow(std::current_exception());
    }
}

void DashboardServer::resetSignInAndRethrow(std::exception_ptr failure)
{
    try {
        // Rethrown only to learn its type. Errors other than VoderiError, such as a time-out or a
        // cancellation, pass by the handler and leave the sign-in in place.
        std::rethrow_exception(failure);
    } catch (const VoderiError &error) {
        if (error.isServer(401) || error.is(VoderiError::Kind::webLogin))
            resetSignIn();
        throw;
    }
}

void DashboardServer::setCredentials(ServerCredentials credentials)
{
    m_credentials = std::move(credentials);
    resetSignIn();
}

void DashboardServer::resetSignIn()
{
    m_authenticated = false;
    m_login = {};
    // A flow still running keeps its old number, so when it ends it cannot clear the m_login of a
    // later one. Callers already waiting hold their own copy of the task.
    ++m_loginGeneration;
}

void DashboardServer::close()
{
    // Set before the cancellations, so that code they resume finds the object closed and perform()
    // sends nothing more.
    m_closed = true;
    for (const auto &opening : std::as_const(m_gatewayOpenings))
        opening.cancel();
    m_gatewayOpenings.clear();
    m_login.cancel();
    m_login = {};
    m_authenticated = false;
    m_mutations->cancelAll();
    for (const auto &cached : std::as_const(m_gateways))
        cached->close();
    m_gateways.clear();
    m_unsubmittedDrafts.clear();
    // Reaches each perform() in flight through its linked token. The source is not renewed, so the
    // object cannot be reopened.
    m_session.cancel();
    for (const auto &channel : std::as_const(m_channels)) {
        // The list holds weak pointers, so a WebSocket that is already gone is skipped. This also
        // ends connections that are not in m_gateways, such as those opened without a session id.
        if (const auto open = channel.lock())
            open->cancel(QWebSocketProtocol::CloseCodeNormal);
    }
    m_channels.clear();
}
