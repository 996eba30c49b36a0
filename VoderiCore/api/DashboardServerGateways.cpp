// The gateway half of DashboardServer: opening and caching chat gateways, draft bookkeeping,
// session-edit entries and closing.
#include "DashboardGateway.h"
#include "DashboardServer.h"
#include "SessionMutations.h"
#include "async/Detach.h"
#include "errors/NetworkError.h"
#include "errors/WebSocketError.h"
#include "model/VoderiError.h"
#include "net/WebSocketChannel.h"
#include "text/UuidText.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>

using namespace Qt::StringLiterals;

namespace {

// Opens WebSocket gateways for chats, caches them by profile and session, and tracks which
// sessions are still unsubmitted drafts. A request for a gateway returns an open cached one, joins
// an opening already running under the same key, or starts a new one, which fetches a ticket and
// then connects with it under a deadline. Replacing a gateway by registration, or discarding a
// session, closes the old connection. Session edits run through the mutations object, and a
// deletion also clears the session's draft and gateway.
[[noreturn]] void disconnected()
{
    throw VoderiError(VoderiError::Kind::disconnected);
}

// The "Cookie" header of a request to the URL: what the session's cookie jar holds for it.
QByteArray cookieHeader(QNetworkCookieJar &jar, const QUrl &url)
{
    QByteArrayList pairs;
    // The jar picks the cookies that match the URL. Only name and value are written, since
    // attributes such as path and expiry belong in "Set-Cookie". With no match the result is
    // empty, and the caller then sets no header.
    for (const QNetworkCookie &cookie : jar.cookiesForUrl(url))
        pairs.append(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
    return pairs.join("; ");
}

// Runs detached, so it takes everything by value and may outlive the frame that started it. The
// stop token goes to the sleep, so the timer can be ended once it is no longer needed.
QCoro::Task<void> cancelAfter(
    std::shared_ptr<Clock> clock, Clock::Duration after, CancellationSource source, CancellationToken stop)
{
    co_await clock->sleep(after, std::move(stop));
    source.cancel();
}

} // namespace

// The null character keeps the two parts apart: without it, profile "ab" with session "c" and
// profile "a" with session "bc" would share a key.
QString DashboardServer::gatewayKey(const QString &profile, const QString &sessionID)
{
    return profile + QChar(u'\0') + sessionID;
}

QCoro::Task<std::shared_ptr<DashboardGateway>> DashboardServer::gateway(
    QString profile, std::optional<QString> sessionID, CancellationToken token)
{
    auto self = shared_from_this();
    token.throwIfCancelled();
    if (m_closed)
        disconnected();
    // Without a session id a fresh UUID stands in, so the call opens a connection of its own
    // instead of joining another.
    const QString key = gatewayKey(profile, sessionID.value_or(newUuidText()));
    if (const auto cached = m_gateways.value(key)) {
        if (cached->isOpen())
            co_return cached;
        // A draft counts only while its gateway is open. The mark goes before reconnecting, or the
        // new gateway under this key would make the lost draft look alive again.
        m_unsubmittedDrafts.remove(key);
    }

    // Waits ignore the caller's token: an opening always runs to its end so that its gateway is
    // cached or closed, never left open and unowned.
    if (const auto running = m_gatewayOpenings.value(key); running.isValid()) {
        const auto opened = co_await running.wait();
        // The server may have closed during the wait. The caller that started the opening closes
        // the gateway, so this one only reports the disconnection.
        if (m_closed)
            disconnected();
        co_return opened;
    }
    const auto opening = SharedTask<std::shared_ptr<DashboardGateway>>::start(
        [self](CancellationToken openingToken) { return self->openGateway(openingToken); });
    // Entered before the wait, so calls that arrive meanwhile join this opening instead of
    // starting a second connection for the same session.
    m_gatewayOpenings.insert(key, opening);
    // Removes the entry only if it is still this opening, so a later one under the same key is
    // left alone. It runs on failure too, which lets the next call try afresh.
    const auto forgetOpening = [&] {
        if (const auto entry = m_gatewayOpenings.constFind(key); entry != m_gatewayOpenings.cend() && *entry == opening)
            m_gatewayOpenings.erase(entry);
    };
    std::shared_ptr<DashboardGateway> opened;
    try {
        opened = co_await opening.wait();
    } catch (...) {
        forgetOpening();
        throw;
    }
    forgetOpening();
    // The gateway is not in the cache yet, so nothing but this call can close it here.
    if (m_closed) {
        opened->close();
        disconnected();
    }
    // A gateway opened without a session id is not cached: its key is unknown to the caller, who
    // has to pass it to registerGateway once the session has an id.
    if (sessionID)
        m_gateways.insert(key, opened);
    co_return opened;
}

QUrl DashboardServer::gatewayURL(const ServerConnection &connection)
{
    QUrl url = connection.endpoint(QStringLiteral("api/ws"));
    // Compared without regard to case: a ticket must never travel over plain ws from an https
    // server.
    url.setScheme(
        url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? QStringLiteral("wss") : QStringLiteral("ws"));
    return url;
}

QCoro::Task<std::shared_ptr<DashboardGateway>> DashboardServer::openGateway(CancellationToken token)
{
    auto self = shared_from_this();
    const QUrl ticketURL = m_connection.endpoint(u"api/auth/ws-ticket"_s);
    const JSONValue reply = co_await send(ticketURL, u"POST"_s, JSONValue(JSONObject()), defaultTimeout, token);
    // The caller's token may have been cancelled while the ticket was fetched; stopping here
    // avoids opening a socket for nothing.
    token.throwIfCancelled();
    const auto ticket = reply[u"ticket"].string();
    if (!ticket)
        throw VoderiError(VoderiError::Kind::invalidResponse);
    const QString ticketProtocol = u"voderi-gateway-ticket."_s + *ticket;
    // Qt would drop such a sub-protocol from the upgrade and print it, ticket and all.
    if (!WebSocketChannel::isValidSubprotocol(ticketProtocol))
        throw WebSocketError(u"the server’s sign-in ticket holds characters that a WebSocket upgrade cannot carry"_s);
    const QStringList protocols{u"voderi-gateway-v1"_s, ticketProtocol};
    auto channel = std::make_shared<WebSocketChannel>(gatewayURL(m_connection), protocols, maxGatewayMessageSize);
    // The session carries every request of the server, its upgrades included.
    if (const QByteArray cookies = cookieHeader(*m_network->cookieJar(), m_connection.endpoint(u"api/ws"_s));
        !cookies.isEmpty())
        channel->setRawHeader("Cookie", cookies);
    // The list holds weak pointers and so keeps no channel alive. Dropping the expired ones at
    // each opening stops it from growing without end.
    m_channels.removeIf([](const std::weak_ptr<WebSocketChannel> &known) { return known.expired(); });
    m_channels.append(channel);
    auto opened = DashboardGateway::create(channel, m_options.clock, m_options.gatewayRequestTimeout);
    opened->start();

    // An upgrade left unanswered fails after the request time-out; a gateway is handed out, and
    // cached, only once its upgrade has been answered.
    const CancellationSource deadline = CancellationSource::linkedTo({token});
    // Cancelled once the upgrade has succeeded or failed, to end the timer early.
    const CancellationSource answered;
    detach(cancelAfter(m_options.clock, m_options.gatewayRequestTimeout, deadline, answered.token()), {});
    // The exception is kept rather than handled at once, so the timer is stopped on both paths
    // before the outcome is looked at.
    std::exception_ptr failure;
    try {
        co_await channel->connected(deadline.token());
    } catch (...) {
        failure = std::current_exception();
    }
    answered.cancel();
    if (failure) {
        opened->close();
        // The deadline is linked to the caller's token, so its being cancelled alone proves
        // nothing. Only when that token is not cancelled was it the timer, and the error becomes a
        // time-out; otherwise the original one goes on.
        if (deadline.isCancelled() && !token.isCancelled())
            throw NetworkError(NetworkError::Code::timedOut);
        std::rethrow_exception(failure);
    }
    co_return opened;
}

std::shared_ptr<DashboardGateway> DashboardServer::cachedGateway(const QString &profile, const QString &sessionID) const
{
    return m_gateways.value(gatewayKey(profile, sessionID));
}

void DashboardServer::registerGateway(
    std::shared_ptr<DashboardGateway> gateway, const QString &profile, const QString &sessionID, bool isDraft)
{
    const QString key = gatewayKey(profile, sessionID);
    const auto replaced = m_gateways.value(key);
    m_gateways.insert(key, gateway);
    // The replaced connection would otherwise stay open with nobody to close it.
    if (replaced && replaced != gateway)
        replaced->close();
    if (isDraft)
        m_unsubmittedDrafts.insert(key);
}

void DashboardServer::discardDraft(const QString &profile, const QString &sessionID)
{
    const QString key = gatewayKey(profile, sessionID);
    m_unsubmittedDrafts.remove(key);
    // The profile's bot draft goes only if it is this very session; a draft with another id stays.
    if (const auto draft = m_botDrafts.constFind(profile); draft != m_botDrafts.cend() && draft->id == sessionID)
        m_botDrafts.remove(profile);
    if (const auto cached = m_gateways.take(key))
        cached->close();
}

void DashboardServer::markSubmitted(const QString &profile, const QString &sessionID)
{
    m_unsubmittedDrafts.remove(gatewayKey(profile, sessionID));
}

// The mark alone is not enough: once the gateway is gone or closed, the session no longer counts
// as a draft, even if its key is still in the set.
bool DashboardServer::isUnsubmittedDraft(const QString &profile, const QString &sessionID) const
{
    const QString key = gatewayKey(profile, sessionID);
    const auto cached = m_gateways.value(key);
    return m_unsubmittedDrafts.contains(key) && cached && cached->isOpen();
}

std::optional<VoderiSession> DashboardServer::botDraft(const QString &profile) const
{
    const auto draft = m_botDrafts.constFind(profile);
    if (draft == m_botDrafts.cend() || !isUnsubmittedDraft(profile, draft->id))
        return std::nullopt;
    return *draft;
}

// Stores the session only. botDraft returns it once its gateway is registered as a draft, and no
// longer after it is submitted or its connection closes.
void DashboardServer::setBotDraft(const QString &profile, VoderiSession session)
{
    m_botDrafts.insert(profile, std::move(session));
}

QCoro::Task<void> DashboardServer::performSessionMutation(
    QString profile, QString sessionID, std::optional<QString> title, CancellationToken token)
{
    auto self = shared_from_this();
    // No title means deletion. An empty title is still a title, and so a rename.
    const bool deletion = !title;
    bool missing = false;
    // Aggregates stay out of co_await expressions: g++ 12 destroys such a temporary twice.
    const SessionMutations::Intent intent{profile, sessionID, title, std::nullopt};
    try {
        co_await m_mutations->run(intent, self, token);
    } catch (const VoderiError &error) {
        // Held back for now: a session already missing on the server must still lose its local
        // draft and gateway when deleted. The error is raised again after that.
        missing = error.is(VoderiError::Kind::sessionMissing);
        if (!missing)
            throw;
    }
    if (deletion)
        discardDraft(profile, sessionID);
    if (missing)
        throw VoderiError(VoderiError::Kind::sessionMissing);
}

QCoro::Task<void> DashboardServer::performSessionMutation(
    QString profile, QString sessionID, bool archived, CancellationToken token)
{
    auto self = shared_from_this();
    const SessionMutations::Intent intent{profile, sessionID, std::nullopt, archived};
    co_await m_mutations->run(intent, self, token);
}
