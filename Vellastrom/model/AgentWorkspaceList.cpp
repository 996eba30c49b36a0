// The chat list: one load at a time, paging, stale pages dropped, and preview texts read in
// small batches.
#include "model/AgentWorkspace.h"

#include "async/AsyncQueue.h"
#include "conversation/Conversation.h"
#include "model/SessionListModel.h"
#include "support/Attempt.h"
#include "support/DetachedTask.h"
#include "support/FailureMessage.h"

#include <QSet>

#include <algorithm>

namespace {

// Loads the chat list page by page and then the preview texts of chats whose cached text is stale.
// refresh keeps one load at a time in m_listRefresh; loadSessions reads the pages, merges them
// into the list and starts detached preview reads in batches, which send a PreviewRead back
// through a queue, without text if the read failed. Pages and previews are dropped when
// m_listGeneration changed since the load began, because a chat was deleted or archived meanwhile.
struct PreviewRead
{
    VoderiSession session;
    std::optional<QString> text;
};

// Never fails: a failed read yields no text.
QCoro::Task<void> readPreview(
    VoderiClient client, VoderiSession session, CancellationToken token, AsyncQueue<PreviewRead> results)
{
    PreviewRead read{session, std::nullopt};
    try {
        read.text = co_await client.latestPreview(session.id, token);
    } catch (...) { }
    // Pushed after a failure too: loadSessions waits for as many results as it started reads and
    // would wait on without this one.
    results.push(std::move(read));
}

} // namespace

// A call that finds a load running waits for it; without rerun that is enough, with rerun it goes
// round again to start a load of its own. A load's exceptions are not passed on.
QCoro::Task<void> AgentWorkspace::refresh(bool loadMore, bool quiet, bool rerun, CancellationToken token)
{
    if (m_isPreview || token.isCancelled())
        co_return;
    const CancellationToken alive = m_lifetime.token();
    for (;;) {
        if (!m_listRefresh.isValid()) {
            const SharedTask<void> load = SharedTask<void>::start([this, loadMore, quiet](CancellationToken loadToken) {
                return loadSessions(loadMore, quiet, loadToken);
            });
            m_listRefresh = load;
            // The token of the call that started the load cancels it for those who joined as well;
            // a joined call's token just keeps it from starting another.
            const auto cancelLoad = token.onCancel([load] { load.cancel(); });
            try {
                co_await load.wait();
            } catch (...) { }
            // A waiter with rerun may have resumed first, cleared the member and started the next
            // load, which must stay registered.
            if (!alive.isCancelled() && m_listRefresh == load)
                m_listRefresh = {};
            co_return;
        }
        const SharedTask<void> running = m_listRefresh;
        try {
            co_await running.wait();
        } catch (...) { }
        if (alive.isCancelled() || !rerun || token.isCancelled())
            co_return;
        if (m_listRefresh == running)
            m_listRefresh = {};
    }
}

QCoro::Task<void> AgentWorkspace::loadSessions(bool loadMore, bool quiet, CancellationToken loadToken)
{
    const CancellationToken alive = m_lifetime.token();
    const auto stop = CancellationSource::linkedTo({loadToken, alive});
    const CancellationToken token = stop.token();
    const quint64 generation = m_listGeneration;
    const VoderiClient client = m_client;
    setIsLoading(!quiet);
    if (!quiet)
        setError(std::nullopt);

    if (!m_capabilities) {
        Attempt<ServerCapabilities> read = co_await attempt(client.capabilities(token));
        if (alive.isCancelled())
            co_return;
        if (read.failure) {
            failLoading(read.failure, token);
            co_return;
        }
        setCapabilities(*read.value);
    }
    const qint64 offset = loadMore ? m_nextOffset : 0;
    Attempt<VoderiClient::SessionPage> read
        = co_await attempt(client.sessions(offset, SessionArchiveScope::exclude, token));
    if (alive.isCancelled())
        co_return;
    if (read.failure) {
        failLoading(read.failure, token);
        co_return;
    }
    if (token.isCancelled() || generation != m_listGeneration) {
        setIsLoading(false);
        co_return;
    }

    const VoderiClient::SessionPage &page = *read.value;
    QList<VoderiSession> stale;
    const Clock::Duration checkedAt = now();
    for (const VoderiSession &session : std::as_const(page.sessions)) {
        const auto cached = m_previews.constFind(session.id);
        if (cached == m_previews.constEnd() || !cached->isFreshFor(session, checkedAt))
            stale.append(session);
    }

    // The first page must hold a chat here, since applyReloadedPages takes the last one read as
    // its boundary.
    if (!loadMore && quiet && m_nextOffset > pageSize && page.hasMore && !page.sessions.isEmpty()) {
        // A quiet reload of the first page (the chat list's timer, the end of a turn) keeps the
        // pages the user loaded after it, read again one after another so that chats deleted or
        // archived elsewhere leave them and titles and previews follow.
        QList<QList<VoderiSession>> laterPages;
        bool hasMore = true;
        qint64 readEnd = pageSize;
        // Limits the reread to maxRereadPages after the first. If pageSize were 50 and the limit
        // 4, an m_nextOffset of 400 would give min(400, 250): the pages at 50, 100, 150 and 200
        // are read again, the rest not.
        const qint64 rereadEnd = std::min(m_nextOffset, pageSize * (1 + maxRereadPages));
        while (readEnd < rereadEnd && hasMore) {
            Attempt<VoderiClient::SessionPage> again
                = co_await attempt(client.sessions(readEnd, SessionArchiveScope::exclude, token));
            if (alive.isCancelled())
                co_return;
            if (token.isCancelled() || generation != m_listGeneration) {
                setIsLoading(false);
                co_return;
            }
            // The next reload tries again; until then the pages not read keep what they showed.
            if (again.failure)
                break;
            laterPages.append(again.value->sessions);
            hasMore = again.value->hasMore;
            readEnd += pageSize;
        }
        // True if the server ran out or the reread reached all that had been loaded. With 50 a
        // page and m_nextOffset at 150, a server ending with the page at 50 gives readEnd 100, and
        // m_nextOffset falls to 100. Otherwise it stays, so loadMore continues where it would
        // have.
        const bool complete = !hasMore || readEnd >= m_nextOffset;
        applyReloadedPages(page.sessions, laterPages, complete);
        if (complete) {
            m_nextOffset = readEnd;
            setHasMore(hasMore);
        }
        // Chats of later pages are read only when they changed: unchanged, their preview holds.
        for (const QList<VoderiSession> &later : std::as_const(laterPages)) {
            for (const VoderiSession &session : later) {
                const auto cached = m_previews.constFind(session.id);
                if (cached == m_previews.constEnd() || !cached->describes(session))
                    stale.append(session);
            }
        }
    } else {
        applyPage(page.sessions, loadMore);
        // Advances by a full page even if fewer chats came: the offset counts requested places,
        // not rows.
        m_nextOffset = offset + pageSize;
        setHasMore(page.hasMore);
    }
    dropCachesOfUnlistedChats();

    // With ten stale chats and a batch size of four, batches of 4, 4 and 2 run; mid() cuts the
    // last one short. A batch starts after the previous one has delivered its results.
    for (qsizetype start = 0; start < stale.size(); start += previewBatchSize) {
        if (token.isCancelled()) {
            setIsLoading(false);
            co_return;
        }
        const QList<VoderiSession> batch = stale.mid(start, previewBatchSize);
        const AsyncQueue<PreviewRead> results;
        for (const VoderiSession &session : batch)
            runDetached(readPreview(client, session, token, results));
        for (qsizetype received = 0; received < batch.size(); ++received) {
            const std::optional<PreviewRead> read = co_await results.next();
            if (alive.isCancelled())
                co_return;
            // After a cancellation or a change of generation the batch is still received to its
            // end, but its texts are not applied.
            if (read && read->text && !token.isCancelled() && generation == m_listGeneration)
                applyPreview(read->session, *read->text);
        }
    }
    setIsLoading(false);
}

// A cancellation may show in the token or as the exception itself; neither is reported as an
// error. Quiet loads report other failures too.
void AgentWorkspace::failLoading(const std::exception_ptr &failure, const CancellationToken &token)
{
    if (!token.isCancelled() && !isCancellation(failure))
        setError(failureMessage(failure));
    setIsLoading(false);
}

// Overwrites the preview that came with the page; a chat without a cache entry shows none until
// applyPreview runs for it.
QList<VoderiSession> AgentWorkspace::withCachedPreviews(const QList<VoderiSession> &page) const
{
    QList<VoderiSession> shown;
    shown.reserve(page.size());
    for (VoderiSession session : page) {
        const auto cached = m_previews.constFind(session.id);
        session.preview = cached == m_previews.constEnd() ? QString() : cached->text;
        shown.append(std::move(session));
    }
    return shown;
}

// The first page replaces the list, a later one adds to it. Listed chats are skipped because
// places shift between reads: with 50 a page, one new chat at the top moves the chat at 49 to 50,
// and the second page brings it again.
void AgentWorkspace::applyPage(const QList<VoderiSession> &page, bool loadMore)
{
    QList<VoderiSession> shown = withCachedPreviews(page);
    if (!loadMore) {
        keepBotChat(shown);
        setSessions(std::move(shown));
        return;
    }
    QSet<QString> listed;
    for (const VoderiSession &session : sessions())
        listed.insert(session.id);
    for (VoderiSession &session : shown) {
        if (!listed.contains(session.id))
            m_sessions->append(std::move(session));
    }
}

void AgentWorkspace::applyReloadedPages(
    const QList<VoderiSession> &firstPage, const QList<QList<VoderiSession>> &laterPages, bool complete)
{
    // Merged as the pages were first loaded: a later page adds only the chats not listed yet.
    QList<VoderiSession> read = firstPage;
    for (const QList<VoderiSession> &later : laterPages) {
        QSet<QString> listed;
        for (const VoderiSession &session : std::as_const(read))
            listed.insert(session.id);
        for (const VoderiSession &session : later) {
            if (!listed.contains(session.id))
                read.append(session);
        }
    }
    QList<VoderiSession> shown = withCachedPreviews(read);
    if (!complete) {
        // Pages beyond those read keep their chats: the server lists the newest first, so a listed
        // chat missing from what was read but newer than its last chat is gone from the server,
        // an older one lies further down.
        QSet<QString> wasRead;
        for (const VoderiSession &session : std::as_const(read))
            wasRead.insert(session.id);
        // With a boundary of 10:00, a listed but unread chat of 11:00 is dropped and one of 09:00
        // kept. One of exactly 10:00 is kept too, since it may lie on either side.
        const QDateTime boundary = read.last().updatedAt;
        for (const VoderiSession &session : sessions()) {
            if (!wasRead.contains(session.id) && session.updatedAt <= boundary)
                shown.append(session);
        }
    }
    keepBotChat(shown);
    setSessions(std::move(shown));
}

// Puts the bot chat at the top if the pages lack it. Must run before setSessions, as it prefers
// the row in the old list: renameSession changes that row and not m_botChat.
void AgentWorkspace::keepBotChat(QList<VoderiSession> &shown) const
{
    if (!m_botChat
        || std::any_of(shown.cbegin(), shown.cend(), [&](const VoderiSession &s) { return s.id == m_botChat->id; }))
        return;
    const qsizetype listed = sessionIndex(m_botChat->id);
    shown.insert(0, listed >= 0 ? sessions().at(listed) : *m_botChat);
}

// The text is cached with the time and message count of the chat as the page gave it, even if the
// chat has left the list since.
void AgentWorkspace::applyPreview(const VoderiSession &session, const QString &text)
{
    m_previews.insert(session.id, SessionPreview{text, session.updatedAt, session.messageCount, now()});
    if (const qsizetype row = sessionIndex(session.id); row >= 0) {
        VoderiSession listed = sessions().at(row);
        listed.preview = text;
        m_sessions->replace(row, std::move(listed));
    }
}

void AgentWorkspace::dropCachesOfUnlistedChats()
{
    QSet<QString> kept;
    for (const QList<VoderiSession> *list : {&sessions(), &archivedSessions()}) {
        for (const VoderiSession &session : *list)
            kept.insert(session.id);
    }
    // Done before the bot chat and the selection join the set: those two protect a conversation
    // but not a cached preview.
    m_previews.removeIf([&](const auto &entry) { return !kept.contains(entry.key()); });

    // Conversations of chats that left the list go too, unless something still uses them.
    if (m_botChat)
        kept.insert(m_botChat->id);
    if (m_selectedSessionID)
        kept.insert(*m_selectedSessionID);
    // Collected first, because removing from m_conversations inside the loop would invalidate its
    // iterator.
    QList<Conversation *> unused;
    for (auto entry = m_conversations.cbegin(); entry != m_conversations.cend(); ++entry) {
        const Conversation *conversation = entry.value();
        if (!kept.contains(entry.key()) && !conversation->isBusy() && !conversation->hasTask()
            && conversation->draft().isEmpty() && conversation->attachments().isEmpty()
            && conversation->secureInputs().isEmpty())
            unused.append(entry.value());
    }
    if (unused.isEmpty())
        return;
    for (Conversation *conversation : std::as_const(unused)) {
        m_conversations.remove(conversation->id());
        discardConversation(conversation);
    }
    Q_EMIT conversationsChanged();
}
