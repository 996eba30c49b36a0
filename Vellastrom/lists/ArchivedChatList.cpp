/*
 * Loads the archived chats of a server's bots into one flat list of rows, which sections() groups
 * by bot for the view. Completion of the component, a bot's archive revision, loadMore() and a
 * finished restore all go through load(), where m_isLoading lets one run at a time. load() fills
 * local copies and swaps them in at the end, so the view never sees a half-loaded list. Two tokens
 * are at work: the one passed in cancels the requests, and the one from m_lifetime tells a resumed
 * coroutine not to touch members any more.
 */
#include "lists/ArchivedChatList.h"

#include "model/AgentWorkspace.h"
#include "model/AppModel.h"
#include "model/ServerWorkspace.h"
#include "support/Attempt.h"
#include "support/DateTexts.h"
#include "support/DetachedTask.h"
#include "support/FailureMessage.h"
#include "support/ModelConnections.h"
#include "support/OptionalText.h"

using namespace Qt::StringLiterals;

ArchivedChatList::ArchivedChatList(QObject *parent)
    : QObject(parent)
{ }

ArchivedChatList::~ArchivedChatList()
{
    // Cancels the requests of the first load only; later loads carry a token nobody cancels and
    // stop at their next check of the lifetime token.
    if (m_firstLoad)
        m_firstLoad->cancel();
}

void ArchivedChatList::setModel(AppModel *model)
{
    if (model == m_model)
        return;
    m_model = model;
    Q_EMIT modelChanged();
}

void ArchivedChatList::setServer(ServerWorkspace *server)
{
    if (server == m_server)
        return;
    m_server = server;
    if (m_server)
        connect(m_server, &ServerWorkspace::orderedWorkspacesChanged, this, &ArchivedChatList::watchArchives);
    // Needed for a null server too, where it only drops the connections to the previous server's
    // bots.
    watchArchives();
    Q_EMIT serverChanged();
}

void ArchivedChatList::componentComplete()
{
    m_firstLoad.emplace();
    runDetached(load(std::nullopt, m_firstLoad->token()));
}

// A bot's archive changed (an archive, a restore, a deletion): the list loads again.
void ArchivedChatList::watchArchives()
{
    // This runs again whenever the set of bots changes. A bot that stayed would otherwise be
    // connected twice and ask for two loads per change.
    disconnectAll(m_archiveConnections);
    if (!m_server)
        return;
    for (AgentWorkspace *workspace : m_server->orderedWorkspaces())
        m_archiveConnections << connect(workspace, &AgentWorkspace::archiveRevisionChanged, this,
            [this] { runDetached(load(std::nullopt, CancellationToken())); });
}

QVariantList ArchivedChatList::sections() const
{
    QVariantList sections;
    if (!m_server)
        return sections;
    // A bot without archived chats still gets a section, with an empty chat list. A row whose bot
    // is not among the profiles shows in no section, though isEmpty() counts it.
    for (const AgentProfile &profile : m_server->profiles()) {
        QVariantList chats;
        for (const OwnedChat &chat : m_rows) {
            if (chat.profileID != profile.id)
                continue;
            chats.append(QVariantMap{{u"chatID"_s, chat.id()}, {u"profileID"_s, chat.profileID},
                {u"sessionID"_s, chat.session.id}, {u"title"_s, chat.session.title},
                {u"preview"_s, chat.session.preview}, {u"dateText"_s, DateTexts::monthDay(chat.session.updatedAt)}});
        }
        sections.append(QVariantMap{{u"profileID"_s, profile.id}, {u"name"_s, profile.name},
            {u"hasMore"_s, m_hasMore.value(profile.id)}, {u"chats"_s, chats}});
    }
    return sections;
}

QCoro::Task<void> ArchivedChatList::load(std::optional<QString> profileID, CancellationToken token)
{
    // No co_await lies between this check and setLoading(true), so a second call cannot slip in
    // between them.
    if (m_isLoading || !m_server)
        co_return;
    // Taken before the first wait, as it lives in the coroutine's frame and can be asked after
    // this object is gone.
    const CancellationToken alive = m_lifetime.token();
    const bool isPreview = m_model && m_model->isPreview();
    setLoading(true);
    setError(std::nullopt);
    // A load of one bot adds to the rows already held; a full load starts empty and so also drops
    // the further pages fetched before.
    QList<OwnedChat> rows = profileID ? m_rows : QList<OwnedChat>();
    QHash<QString, bool> hasMore = profileID ? m_hasMore : QHash<QString, bool>();

    // Bots can be deleted during the waits below, so the loop walks guarded pointers and skips
    // those that became null.
    QList<QPointer<AgentWorkspace>> workspaces;
    for (AgentWorkspace *workspace : m_server->orderedWorkspaces())
        workspaces.append(workspace);
    for (const QPointer<AgentWorkspace> &workspace : std::as_const(workspaces)) {
        if (!workspace)
            continue;
        const QString botID = workspace->profileID();
        if (profileID && botID != *profileID)
            continue;
        if (isPreview) {
            for (const VoderiSession &session : workspace->archivedSessions())
                rows.append(OwnedChat{botID, session});
            hasMore.insert(botID, false);
            continue;
        }
        // The rows already held for this bot are the offset: 0 in a full load, 50 after one full
        // page, so the next page starts behind them.
        const qint64 offset
            = std::count_if(rows.cbegin(), rows.cend(), [&](const auto &chat) { return chat.profileID == botID; });
        const VoderiClient client = workspace->client();
        const Attempt<VoderiClient::SessionPage> page
            = co_await attempt(client.sessions(offset, SessionArchiveScope::only, token));
        if (alive.isCancelled())
            co_return;
        // A failure at one bot ends the whole load and discards the rows gathered from the bots
        // before it; the list stays as it was. A cancellation ends it the same way but sets no
        // error.
        if (page.failure) {
            if (!token.isCancelled() && !isCancellation(page.failure))
                setError(failureMessage(page.failure));
            setLoading(false);
            co_return;
        }
        for (VoderiSession session : page.value->sessions) {
            // The previews are fetched one after another, and one that fails leaves its chat
            // listed with an empty preview.
            const Attempt<QString> preview = co_await attempt(client.latestPreview(session.id, token));
            if (alive.isCancelled())
                co_return;
            session.preview = preview.value.value_or(QString());
            rows.append(OwnedChat{botID, std::move(session)});
        }
        hasMore.insert(botID, page.value->hasMore);
    }
    if (!token.isCancelled()) {
        m_rows = std::move(rows);
        m_hasMore = std::move(hasMore);
        Q_EMIT sectionsChanged();
    }
    // Reached after a cancellation as well: the flag must fall, or every later load would return
    // at once.
    setLoading(false);
}

void ArchivedChatList::loadMore(const QString &profileID)
{
    runDetached(load(profileID, CancellationToken()));
}

QCoro::Task<void> ArchivedChatList::restore(OwnedChat chat)
{
    AgentWorkspace *workspace = m_server ? m_server->workspace(chat.profileID) : nullptr;
    if (!workspace)
        co_return;
    const CancellationToken alive = m_lifetime.token();
    // The bot can disappear while the request runs; its error is then out of reach and the list's
    // error is cleared instead.
    const QPointer<AgentWorkspace> bot = workspace;
    const bool restored = co_await workspace->setArchived(chat.session, false);
    if (alive.isCancelled())
        co_return;
    if (!restored) {
        setError(bot ? bot->error() : std::nullopt);
        co_return;
    }
    co_await load(std::nullopt, CancellationToken());
}

void ArchivedChatList::restore(const QString &chatID)
{
    for (const OwnedChat &chat : std::as_const(m_rows)) {
        if (chat.id() == chatID) {
            // The coroutine takes its own copy of the chat, since a load may replace m_rows while
            // it waits.
            runDetached(restore(chat));
            return;
        }
    }
}

QVariant ArchivedChatList::chat(const QString &chatID) const
{
    for (const OwnedChat &chat : m_rows) {
        if (chat.id() == chatID)
            return chat.toVariant();
    }
    // A null pointer in the variant reaches QML as null, where an empty QVariant would arrive as
    // undefined.
    return QVariant::fromValue(nullptr);
}

QVariant ArchivedChatList::ownedChat(const QString &chatID) const
{
    for (const OwnedChat &chat : m_rows) {
        if (chat.id() == chatID)
            return QVariant::fromValue(chat);
    }
    return QVariant::fromValue(nullptr);
}

void ArchivedChatList::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void ArchivedChatList::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

QVariant ArchivedChatList::errorValue() const
{
    return optionalTextVariant(m_error);
}

void ArchivedChatList::setErrorValue(const QVariant &value)
{
    setError(optionalTextFrom(value));
}
