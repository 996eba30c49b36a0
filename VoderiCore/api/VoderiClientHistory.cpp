// Reading a chat's messages and previews.
#include "ClientCalls.h"
#include "DashboardGateway.h"
#include "VoderiClient.h"
#include "model/VoderiError.h"
#include "transcript/ChatTurn.h"

#include <QSet>

namespace {

// The size is also the end test: a page with fewer messages is taken as the last one, so the
// request and the comparisons must use the same number.
constexpr int historyPageSize = 200;
constexpr int previewPageSize = 50;

// The id goes into the path as it stands, which is why fetchRecent and fetchAll both call
// validSessionID first.
QString messagesPath(const QString &sessionID)
{
    return QStringLiteral("api/sessions/") + sessionID + QStringLiteral("/messages");
}

// A message the server sent without an id of its own: its id is the fallback made for a
// "latest" page.
bool hasFallbackID(const QList<ChatMessage> &page, const QString &sessionID)
{
    // This text must match the prefix that fetchRecent hands to readPage; if only one changes,
    // such pages are no longer recognised.
    const QString mark = sessionID + QStringLiteral("-latest-");
    return std::any_of(
        page.cbegin(), page.cend(), [&](const ChatMessage &message) { return message.id.startsWith(mark); });
}

// A fallback id is the prefix plus the position in the whole listing: the third message of a page
// at offset 200 ends in 202. Counted from the latest end, positions shift when a message arrives,
// so those ids cannot be compared between reads. Counted from the oldest end, as in fetchAll, new
// messages leave them alone.
QList<ChatMessage> readPage(const JSONArray &elements, const QString &fallbackPrefix, qint64 offset)
{
    QList<ChatMessage> page;
    page.reserve(elements.size());
    for (qsizetype i = 0; i < elements.size(); ++i)
        page.append(ChatMessage::fromJson(elements[i], fallbackPrefix + QString::number(offset + i)));
    return page;
}

QCoro::Task<QList<ChatMessage>> fetchRecent(AgentProfile profile, std::shared_ptr<DashboardServer> server,
    QString sessionID, int limit, qint64 offset, CancellationToken token)
{
    VoderiClient::validSessionID(sessionID);
    // A chat that is still an unsubmitted draft is answered with an empty list, without a request.
    if (server->isUnsubmittedDraft(profile.id, sessionID))
        co_return QList<ChatMessage>();
    const QueryItems query{{QStringLiteral("profile"), profile.id}, {QStringLiteral("limit"), QString::number(limit)},
        {QStringLiteral("offset"), QString::number(offset)}, {QStringLiteral("order"), QStringLiteral("latest")},
        {QStringLiteral("inline_images"), QStringLiteral("false")}};
    const JSONValue reply = co_await ClientCalls::get(server, messagesPath(sessionID), query, token);
    if (!reply[u"messages"].isArray())
        throw VoderiError(VoderiError::Kind::invalidResponse);
    co_return readPage(reply[u"messages"].array(), sessionID + QStringLiteral("-latest-"), offset);
}

// The page's messages whose ids were not seen before, in page order; marks them seen. A page that
// brings nothing new means the server repeats itself, and the paging readers stop there.
QList<ChatMessage> unseen(const QList<ChatMessage> &page, QSet<QString> &seen)
{
    QList<ChatMessage> fresh;
    for (const auto &message : page) {
        if (!seen.contains(message.id)) {
            seen.insert(message.id);
            fresh.append(message);
        }
    }
    return fresh;
}

// Reads the chat from its oldest message on. The other readers fall back to this when their pages
// cannot be joined by id.
QCoro::Task<QList<ChatMessage>> fetchAll(
    AgentProfile profile, std::shared_ptr<DashboardServer> server, QString sessionID, CancellationToken token)
{
    VoderiClient::validSessionID(sessionID);
    if (server->isUnsubmittedDraft(profile.id, sessionID))
        co_return QList<ChatMessage>();
    QList<ChatMessage> all;
    QSet<QString> seen;
    qint64 offset = 0;
    for (int pages = 0; pages < VoderiClient::maxPages; ++pages) {
        const QueryItems query{{QStringLiteral("profile"), profile.id},
            {QStringLiteral("limit"), QString::number(historyPageSize)},
            {QStringLiteral("offset"), QString::number(offset)}, {QStringLiteral("order"), QStringLiteral("oldest")}};
        const JSONValue reply = co_await ClientCalls::get(server, messagesPath(sessionID), query, token);
        const QList<ChatMessage> page = readPage(reply[u"messages"].array(), sessionID + u'-', offset);
        // An empty page also ends the loop here. With 400 messages the third page is empty and
        // stops it; with 450 the third page holds 50 and the size test below does.
        if (unseen(page, seen).isEmpty())
            break;
        all += page;
        if (page.size() < historyPageSize)
            break;
        offset += page.size();
    }
    co_return all;
}

// Reads backwards from the newest page and hands the growing list to onPage, so the caller can
// show the end of a chat before the rest has arrived.
QCoro::Task<ChunkedList<ChatMessage>> fetchHistory(AgentProfile profile, std::shared_ptr<DashboardServer> server,
    QString sessionID, VoderiClient::PageHandler onPage, CancellationToken token)
{
    const QList<ChatMessage> newest = co_await fetchRecent(profile, server, sessionID, historyPageSize, 0, token);
    // Checked again after the await so that a cancelled read does not hand a page to the handler.
    token.throwIfCancelled();
    // Older pages go before the list so far as chunks of their own: the lists handed on share
    // what they hold in common.
    ChunkedList<ChatMessage> list = newest;
    // The handler is awaited, so the next page is requested only after it has finished. It is
    // called for an empty chat too.
    co_await onPage(list);
    if (newest.size() != historyPageSize)
        co_return list;
    // Without ids from the server, overlaps between pages cannot be detected, so the chat is read
    // again from the oldest end. That list is only returned, not passed to onPage.
    if (hasFallbackID(newest, sessionID))
        co_return co_await fetchAll(profile, server, sessionID, token);

    // Offsets count from the latest message. If one message arrives after the first page was read,
    // offset 200 points one place newer and the next page repeats a message already held; this set
    // lets unseen drop it.
    QSet<QString> seen;
    for (const auto &message : newest)
        seen.insert(message.id);
    qint64 offset = historyPageSize;
    token.throwIfCancelled();
    // Starts at one because the newest page already counts towards the limit.
    for (int pages = 1; pages < VoderiClient::maxPages; ++pages) {
        const QList<ChatMessage> page
            = co_await fetchRecent(profile, server, sessionID, historyPageSize, offset, token);
        token.throwIfCancelled();
        if (hasFallbackID(page, sessionID))
            co_return co_await fetchAll(profile, server, sessionID, token);
        const QList<ChatMessage> fresh = unseen(page, seen);
        list.prepend(fresh);
        if (!fresh.isEmpty())
            co_await onPage(list);
        // The size tested is that of the page as sent, not of what was new: a full page with one
        // repeat leaves 199 fresh messages, yet older ones may follow.
        if (page.size() < historyPageSize || fresh.isEmpty())
            break;
        offset += page.size();
        token.throwIfCancelled();
    }
    co_return list;
}

// Brings a list up to date with one page where possible: the newest page replaces the end of the
// list from the message where the two meet.
QCoro::Task<ChunkedList<ChatMessage>> fetchRefresh(AgentProfile profile, std::shared_ptr<DashboardServer> server,
    QString sessionID, ChunkedList<ChatMessage> current, CancellationToken token)
{
    if (current.isEmpty())
        co_return co_await fetchAll(profile, server, sessionID, token);
    const QList<ChatMessage> page = co_await fetchRecent(profile, server, sessionID, historyPageSize, 0, token);
    if (hasFallbackID(page, sessionID))
        co_return co_await fetchAll(profile, server, sessionID, token);
    // A short page is the whole chat, so nothing of the old list is kept.
    if (page.size() < historyPageSize)
        co_return page;
    // The page is full at this point, so it has a first message.
    const QString newestPageStart = page.first().id;
    const auto kept = std::find_if(
        current.cbegin(), current.cend(), [&](const ChatMessage &message) { return message.id == newestPageStart; });
    // The old list does not reach the start of the page, for instance when more than a page of
    // messages has arrived since. Joining them would leave a gap, so everything is read again.
    if (kept == current.cend())
        co_return co_await fetchAll(profile, server, sessionID, token);
    // With m1 to m500 held and ten new messages, the page is m311 to m510. Its start is found at
    // index 310, so the first 310 are kept and the result has 510, including any changes within
    // the page.
    co_return current.first(kept - current.cbegin()) + page;
}

// Walks back from the newest page until one holds an assistant message, and previews that. If none
// does, it returns the newest non-empty preview of other messages.
QCoro::Task<QString> fetchPreview(
    AgentProfile profile, std::shared_ptr<DashboardServer> server, QString sessionID, CancellationToken token)
{
    QString fallback;
    QSet<QString> seen;
    qint64 offset = 0;
    for (int pages = 0; pages < VoderiClient::maxPages; ++pages) {
        token.throwIfCancelled();
        const QList<ChatMessage> page
            = co_await fetchRecent(profile, server, sessionID, previewPageSize, offset, token);
        std::optional<ChatMessage> reply;
        for (const ChatTurn &turn : ChatTurn::group(page, {})) {
            for (const ChatMessage &message : turn.messages) {
                // There is no break, so later matches overwrite earlier ones and the last
                // assistant message of the page remains.
                if (message.role == u"assistant")
                    reply = message;
            }
        }
        if (reply) {
            const QList<ChatMessage> only{*reply};
            co_return ChatMessage::latestPreview(only);
        }
        // Filled only while empty, so text from an older page never replaces that of a newer one.
        if (fallback.isEmpty())
            fallback = ChatMessage::latestPreview(page);
        if (unseen(page, seen).isEmpty() || page.size() < previewPageSize)
            break;
        offset += page.size();
    }
    co_return fallback;
}

QCoro::Task<std::optional<VoderiSession>> fetchBotChatPreview(VoderiClient client, CancellationToken token)
{
    const auto server = client.server();
    const QString profile = client.profile().id;
    // A draft is returned as it is, without opening a connection.
    if (auto draft = server->botDraft(profile))
        co_return draft;
    const auto gateway = co_await server->gateway(profile, std::nullopt, token);
    std::optional<VoderiSession> found;
    // The failure is held back so that the gateway is closed on both paths before the error goes
    // on.
    std::exception_ptr failure;
    try {
        found = co_await client.findDefaultSession(gateway, token);
    } catch (...) {
        failure = std::current_exception();
    }
    gateway->close();
    if (failure)
        std::rethrow_exception(failure);
    if (!found)
        co_return std::nullopt;
    // The preview is read through the server and not the gateway, which is already closed. The id
    // may be the resolved one that findBotChat put in.
    found->preview = co_await fetchPreview(client.profile(), server, found->id, token);
    co_return found;
}

} // namespace

QCoro::Task<QList<ChatMessage>> VoderiClient::recentMessages(
    QString sessionID, int limit, qint64 offset, CancellationToken token) const
{
    return fetchRecent(m_profile, m_server, std::move(sessionID), limit, offset, std::move(token));
}

QCoro::Task<QList<ChatMessage>> VoderiClient::messages(QString sessionID, CancellationToken token) const
{
    return fetchAll(m_profile, m_server, std::move(sessionID), std::move(token));
}

QCoro::Task<ChunkedList<ChatMessage>> VoderiClient::messageHistory(
    QString sessionID, PageHandler onPage, CancellationToken token) const
{
    return fetchHistory(m_profile, m_server, std::move(sessionID), std::move(onPage), std::move(token));
}

QCoro::Task<ChunkedList<ChatMessage>> VoderiClient::refreshMessages(
    QString sessionID, ChunkedList<ChatMessage> current, CancellationToken token) const
{
    return fetchRefresh(m_profile, m_server, std::move(sessionID), std::move(current), std::move(token));
}

QCoro::Task<QString> VoderiClient::latestPreview(QString sessionID, CancellationToken token) const
{
    return fetchPreview(m_profile, m_server, std::move(sessionID), std::move(token));
}

QCoro::Task<std::optional<VoderiSession>> VoderiClient::defaultSessionPreview(CancellationToken token) const
{
    return fetchBotChatPreview(*this, std::move(token));
}
