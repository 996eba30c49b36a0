/*
 * Fetches a bot's capabilities, a page of its chats and its jobs, and checks session ids. The
 * public fetching methods hand copies of the profile and the server pointer to free coroutines,
 * which therefore hold no reference to the client. Those await a GET through ClientCalls and turn
 * the JSON reply into model values.
 */
#include "VoderiClient.h"

#include "ClientCalls.h"
#include "model/VoderiError.h"

namespace {

// The feature flags are fixed here, not read from the server; the model alone varies, with
// "Voderi" used when the profile has none.
ServerCapabilities capabilitiesOf(const AgentProfile &profile)
{
    JSONObject features;
    for (const char *feature : {"session_resources", "session_chat_streaming", "run_stop", "run_approval_response"})
        features.insert(QString::fromLatin1(feature), true);
    JSONObject capabilities;
    capabilities.insert(QStringLiteral("model"), profile.model.value_or(QStringLiteral("Voderi")));
    capabilities.insert(QStringLiteral("features"), features);
    return ServerCapabilities::fromJson(capabilities);
}

QCoro::Task<ServerCapabilities> fetchCapabilities(
    AgentProfile profile, std::shared_ptr<DashboardServer> server, CancellationToken token)
{
    // The reply is not used. The request matters because an exception from it ends the call before
    // any capabilities are returned.
    co_await ClientCalls::get(server, QStringLiteral("api/auth/me"), {}, token);
    co_return capabilitiesOf(profile);
}

QCoro::Task<VoderiClient::SessionPage> fetchSessions(AgentProfile profile, std::shared_ptr<DashboardServer> server,
    qint64 offset, SessionArchiveScope archived, CancellationToken token)
{
    // Braced lists stay out of co_await expressions: g++ 12 miscompiles them there.
    const QueryItems query{{QStringLiteral("profile"), profile.id}, {QStringLiteral("limit"), QStringLiteral("50")},
        {QStringLiteral("offset"), QString::number(offset)}, {QStringLiteral("order"), QStringLiteral("recent")},
        {QStringLiteral("min_messages"), QStringLiteral("0")},
        {QStringLiteral("archived"), sessionArchiveScopeText(archived)}};
    const JSONValue reply = co_await ClientCalls::get(server, QStringLiteral("api/sessions"), query, token);
    VoderiClient::SessionPage page;
    for (const JSONValue &element : reply[u"sessions"].array())
        page.sessions.append(VoderiSession::fromJson(element));
    const auto total = reply[u"total"].number();
    // Either sign is enough. With offset 50, 50 chats received and a total of 120, 120 > 100 means
    // more; a total of 100 does not. Without a total, "has_more" decides alone.
    page.hasMore = reply[u"has_more"].boolValue() || (total && *total > double(offset) + double(page.sessions.size()));
    co_return page;
}

QCoro::Task<QList<VoderiJob>> fetchJobs(
    AgentProfile profile, std::shared_ptr<DashboardServer> server, CancellationToken token)
{
    const QueryItems query{{QStringLiteral("profile"), profile.id}};
    const JSONValue reply = co_await ClientCalls::get(server, QStringLiteral("api/cron/jobs"), query, token);
    // The list is the reply itself, not a field of it as in fetchSessions, so an object is
    // refused.
    if (!reply.isArray())
        throw VoderiError(VoderiError::Kind::invalidResponse);
    QList<VoderiJob> jobs;
    for (const JSONValue &element : reply.array())
        jobs.append(VoderiJob::fromJson(element, profile.id));
    co_return withoutRepeatedJobs(jobs);
}

} // namespace

VoderiClient::VoderiClient(AgentProfile profile, std::shared_ptr<DashboardServer> server)
    : m_profile(std::move(profile))
    , m_server(std::move(server))
{ }

QString VoderiClient::validSessionID(const QString &sessionID)
{
    // Both consist of allowed characters, but in a URL path they are dot segments and would lead
    // to another resource.
    const bool dots = sessionID == u"." || sessionID == u"..";
    // all_of is true for an empty id, hence the separate isEmpty test. Comparing code units keeps
    // out letters such as "é", which QChar::isLetter would accept.
    const bool allowed = std::all_of(sessionID.cbegin(), sessionID.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-'
            || u == '.';
    });
    if (sessionID.isEmpty() || dots || !allowed)
        throw VoderiError(VoderiError::Kind::invalidResponse);
    return sessionID;
}

QCoro::Task<ServerCapabilities> VoderiClient::capabilities(CancellationToken token) const
{
    return fetchCapabilities(m_profile, m_server, std::move(token));
}

QCoro::Task<VoderiClient::SessionPage> VoderiClient::sessions(
    qint64 offset, SessionArchiveScope archived, CancellationToken token) const
{
    return fetchSessions(m_profile, m_server, offset, archived, std::move(token));
}

QCoro::Task<QList<VoderiJob>> VoderiClient::jobs(CancellationToken token) const
{
    return fetchJobs(m_profile, m_server, std::move(token));
}
