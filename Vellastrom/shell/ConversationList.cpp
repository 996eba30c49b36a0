/*
 * Merges the chats of all the server's bots into one searchable list and keeps it fresh while it
 * is on screen in an active scene. Workspace signals queue one comparison of snapshots, and rows
 * are rebuilt only when the snapshots differ. A timer loop reloads every bot quietly, and
 * loadMore() fetches further pages through the same refreshBot(). Failures stay in the workspaces;
 * this class picks the first one to show and remembers by profile id which texts the user
 * dismissed, so that the timer does not raise the same alert again and again.
 */
#include "shell/ConversationList.h"

#include "model/AgentWorkspace.h"
#include "model/AppModel.h"
#include "model/ProfileListModel.h"
#include "model/ServerWorkspace.h"
#include "model/SessionListModel.h"
#include "shell/ConversationRowListModel.h"
#include "support/DetachedTask.h"
#include "support/ModelConnections.h"

#include <vector>

using namespace Qt::StringLiterals;

// The loop does not run yet: updateRefreshLoop() gives it a key once the list is complete, the
// scene is active and a server is set.
ConversationList::ConversationList(QObject *parent)
    : QObject(parent)
    , m_rows(new ConversationRowListModel(this))
    , m_refreshLoop(
          [this](bool, CancellationToken token) { return keepChatsFresh(std::move(token)); }, logUnexpectedFailure)
{ }

ConversationList::~ConversationList() = default;

void ConversationList::setModel(AppModel *model)
{
    if (model == m_model)
        return;
    m_model = model;
    Q_EMIT modelChanged();
}

void ConversationList::setServer(ServerWorkspace *server)
{
    if (server == m_server)
        return;
    disconnectAll(m_serverConnections);
    m_server = server;
    // Both records are keyed by profile id, which means something only within one server. The
    // counts in m_quietRefreshes stay, because reloads still running for the old server take their
    // own count back when they end.
    m_dismissedErrors.clear();
    m_failedRefreshes.clear();
    if (m_server) {
        m_serverConnections = {
            connect(m_server, &ServerWorkspace::orderedWorkspacesChanged, this, &ConversationList::watchWorkspaces),
            connect(
                m_server, &ServerWorkspace::selectedWorkspaceChanged, this, &ConversationList::updateSelectedChatID),
            connect(m_server, &ServerWorkspace::profilesChanged, this, &ConversationList::updateNames),
        };
    }
    watchWorkspaces();
    Q_EMIT serverChanged();
    updateRefreshLoop();
}

void ConversationList::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    m_search = search;
    Q_EMIT searchChanged();
    // Before componentComplete() no rows are built, so properties set while the component is
    // created do not each cost a rebuild.
    if (m_onScreen)
        updateRows();
    updateShowsLoadMore();
}

void ConversationList::setSceneActive(bool active)
{
    if (active == m_sceneActive)
        return;
    m_sceneActive = active;
    Q_EMIT sceneActiveChanged();
    updateRefreshLoop();
}

void ConversationList::componentComplete()
{
    m_onScreen = true;
    // The snapshots are taken here directly because a check queued by setServer() may not have run
    // yet, and the first rows would then be built from an empty list. That later check finds
    // nothing changed and stops.
    m_snapshots = snapshots();
    updateRows();
    updateShowsLoadMore();
    updateRefreshLoop();
}

QList<ChatListSnapshot> ConversationList::snapshots() const
{
    QList<ChatListSnapshot> snapshots;
    if (!m_server)
        return snapshots;
    for (const AgentWorkspace *workspace : m_server->orderedWorkspaces())
        snapshots.append(ChatListSnapshot{workspace->profile(), workspace->sessions(), workspace->hasMore()});
    return snapshots;
}

void ConversationList::watchWorkspaces()
{
    // This runs again whenever the order or set of workspaces changes; without dropping the old
    // connections, a workspace that stays would report each change twice.
    disconnectAll(m_workspaceConnections);
    if (m_server) {
        const auto changed = [this] { scheduleSnapshotCheck(); };
        for (AgentWorkspace *workspace : m_server->orderedWorkspaces()) {
            m_workspaceConnections << connectToChanges(workspace->sessionList(), this, changed)
                                   << connect(workspace, &AgentWorkspace::hasMoreChanged, this, changed)
                                   << connect(workspace, &AgentWorkspace::profileChanged, this, changed)
                                   << connect(workspace, &AgentWorkspace::selectedSessionIDChanged, this,
                                          &ConversationList::updateSelectedChatID)
                                   << connect(workspace, &AgentWorkspace::isLoadingChanged, this,
                                          &ConversationList::updateLoading)
                                   << connect(workspace, &AgentWorkspace::errorChanged, this,
                                          [this, workspace] { workspaceErrorChanged(workspace); });
        }
    }
    scheduleSnapshotCheck();
    updateSelectedChatID();
    updateLoading();
    updateError();
}

// A reload changes many rows of a bot's list one by one: the snapshots are compared once after.
void ConversationList::scheduleSnapshotCheck()
{
    if (m_snapshotCheckScheduled)
        return;
    m_snapshotCheckScheduled = true;
    QMetaObject::invokeMethod(this, &ConversationList::checkSnapshots, Qt::QueuedConnection);
}

void ConversationList::checkSnapshots()
{
    // The flag is cleared before the snapshots are read, so a change arriving from now on queues a
    // new check instead of being lost.
    m_snapshotCheckScheduled = false;
    QList<ChatListSnapshot> current = snapshots();
    if (current == m_snapshots)
        return;
    // The snapshots are stored even when no rows are built, as updateShowsLoadMore() reads them
    // too.
    m_snapshots = std::move(current);
    if (m_onScreen)
        updateRows();
    updateShowsLoadMore();
}

void ConversationList::updateRows()
{
    const QList<OwnedChat> chats = ChatListSnapshot::ownedChats(m_snapshots, m_search);
    // Names are gathered in a hash once, so that each chat costs one lookup. A chat whose profile
    // is not listed shows the profile id as its name.
    QHash<QString, QString> names;
    if (m_server) {
        for (const AgentProfile &profile : m_server->profiles())
            names.insert(profile.id, profile.name);
    }
    QList<ConversationRow> rows;
    rows.reserve(chats.size());
    for (const OwnedChat &chat : chats)
        rows.append(ConversationRow{chat, names.value(chat.profileID, chat.profileID)});
    m_rows->update(std::move(rows));
}

// The bots' names are looked up as the rows are drawn: new names show without a new row rule.
void ConversationList::updateNames()
{
    if (!m_server)
        return;
    // Only the names in a copy of the present rows are replaced; which chats are listed and in
    // what order is not worked out again.
    QList<ConversationRow> rows = m_rows->values();
    for (ConversationRow &row : rows) {
        const auto &profiles = m_server->profiles();
        const auto profile = std::find_if(profiles.cbegin(), profiles.cend(),
            [&](const AgentProfile &candidate) { return candidate.id == row.chat.profileID; });
        row.profileName = profile == profiles.cend() ? row.chat.profileID : profile->name;
    }
    m_rows->update(std::move(rows));
}

void ConversationList::updateSelectedChatID()
{
    const AgentWorkspace *workspace = m_server ? m_server->selectedWorkspace() : nullptr;
    // The id combines profile and session, as the list mixes chats of several bots. It is empty
    // without a server, a selected bot or a selected chat.
    const QString chatID = workspace && workspace->selectedSessionID()
        ? OwnedChat::id(workspace->profileID(), *workspace->selectedSessionID())
        : QString();
    if (chatID == m_selectedChatID)
        return;
    m_selectedChatID = chatID;
    Q_EMIT selectedChatIDChanged();
}

void ConversationList::updateShowsLoadMore()
{
    // While a search text is set no further page is offered, even if a bot has one; otherwise a
    // single bot with more chats is enough.
    const bool shows = m_search.isEmpty()
        && std::any_of(m_snapshots.cbegin(), m_snapshots.cend(), [](const auto &snapshot) { return snapshot.hasMore; });
    if (shows == m_showsLoadMore)
        return;
    m_showsLoadMore = shows;
    Q_EMIT showsLoadMoreChanged();
}

void ConversationList::updateLoading()
{
    bool loading = false;
    if (m_server) {
        const QList<AgentWorkspace *> workspaces = m_server->orderedWorkspaces();
        loading = std::any_of(
            workspaces.cbegin(), workspaces.cend(), [](auto *workspace) { return workspace->isLoading(); });
    }
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

// Decides whether a bot's changed error is news. Say the user dismissed "offline": if a quiet
// reload fails with "offline" again, it is cleared silently; if it fails with another text, or
// "offline" comes outside a quiet reload, the dismissal is forgotten and the error is shown.
void ConversationList::workspaceErrorChanged(AgentWorkspace *workspace)
{
    const std::optional<QString> &error = workspace->error();
    const QString profileID = workspace->profileID();
    const bool duringRefresh = m_quietRefreshes.contains(profileID);
    // Noted before the early return below, because refreshBot() must learn of a failure even when
    // it is not shown; it would otherwise take the reload for a success and drop the dismissal.
    if (error && duringRefresh)
        m_failedRefreshes.insert(profileID);
    const auto dismissed = m_dismissedErrors.constFind(profileID);
    if (error && dismissed != m_dismissedErrors.cend()) {
        // The timer's reload failing as before: not shown, and not left in the workspace, where
        // other views would show it and the next failure would not be heard.
        if (duringRefresh && *dismissed == *error) {
            workspace->setError(std::nullopt);
            return;
        }
        m_dismissedErrors.erase(dismissed);
    }
    updateError();
}

AgentWorkspace *ConversationList::failedWorkspace() const
{
    if (!m_server)
        return nullptr;
    // The first bot in list order with an undismissed error wins, so one failure is shown at a
    // time. A dismissed text hides only that same text of that same bot.
    for (AgentWorkspace *workspace : m_server->orderedWorkspaces()) {
        const std::optional<QString> &error = workspace->error();
        const auto dismissed = m_dismissedErrors.constFind(workspace->profileID());
        if (error && (dismissed == m_dismissedErrors.cend() || *dismissed != *error))
            return workspace;
    }
    return nullptr;
}

void ConversationList::updateError()
{
    // Set while a dismissal is being handled; the queued call in setErrorValue() then makes up for
    // the updates skipped here.
    if (m_errorUpdateDeferred)
        return;
    const AgentWorkspace *workspace = failedWorkspace();
    const std::optional<QString> error = workspace ? workspace->error() : std::nullopt;
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

QVariant ConversationList::errorValue() const
{
    return m_error ? QVariant(*m_error) : QVariant::fromValue(nullptr);
}

void ConversationList::setErrorValue(const QVariant &value)
{
    // The view closes the alert by writing a value that is not a string, such as null. Writing a
    // text has no effect, as errors come from the workspaces alone.
    if (value.typeId() == QMetaType::QString)
        return;
    AgentWorkspace *workspace = failedWorkspace();
    if (!workspace)
        return;
    // The text is recorded first, since clearing the workspace's error below would lose it.
    m_dismissedErrors.insert(workspace->profileID(), *workspace->error());
    // The next bot's failure, even one that reads the same, is shown anew once the alert that
    // dismissed this one has closed.
    m_error.reset();
    Q_EMIT errorChanged();
    // Must be set before the workspace's error is cleared, as that can lead straight back to
    // updateError(). If bots A and B both failed with "offline", the error goes from "offline" to
    // none and, in a later turn of the event loop, to "offline" again, so B's failure counts as a
    // change.
    m_errorUpdateDeferred = true;
    workspace->setError(std::nullopt);
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_errorUpdateDeferred = false;
            updateError();
        },
        Qt::QueuedConnection);
}

void ConversationList::updateRefreshLoop()
{
    // The key carries no data: a value means the loop should run, and no value means it should
    // not.
    m_refreshLoop.setKey(m_onScreen && m_sceneActive && m_server ? std::optional<bool>(true) : std::nullopt);
}

QCoro::Task<void> ConversationList::keepChatsFresh(CancellationToken token)
{
    const std::shared_ptr<Clock> clock = m_model ? m_model->clock() : Clock::system();
    for (;;) {
        // The reload comes first and the wait after it, so the list is refreshed as soon as the
        // loop starts, and the interval counts from the end of one round to the start of the next.
        co_await refreshChats(false, token);
        if (token.isCancelled())
            co_return;
        co_await clock->sleep(refreshInterval, token);
    }
}

QCoro::Task<void> ConversationList::refreshChats(bool loadMore, CancellationToken token)
{
    if (!m_server)
        co_return;
    // Every bot's reload starts at once; then all of them are awaited.
    std::vector<QCoro::Task<void>> bots;
    // For a further page, bots that have none are skipped; a timer round reloads every bot.
    for (AgentWorkspace *workspace : m_server->orderedWorkspaces()) {
        if (!loadMore || workspace->hasMore())
            bots.push_back(refreshBot(workspace, loadMore, token));
    }
    for (QCoro::Task<void> &bot : bots)
        co_await bot;
}

// Reloads one bot and keeps the records that workspaceErrorChanged() relies on. The reload is
// marked as quiet before it starts, so that errors raised during it are recognised. Afterwards a
// mark in m_failedRefreshes is used up and the dismissal stays; with no mark, the dismissal is
// dropped.
QCoro::Task<void> ConversationList::refreshBot(
    QPointer<AgentWorkspace> workspace, bool loadMore, CancellationToken token)
{
    const CancellationToken alive = m_lifetime.token();
    // Copied before the wait, because the workspace may be gone when the reload ends while the
    // records must still be tidied.
    const QString profileID = workspace->profileID();
    if (!loadMore)
        ++m_quietRefreshes[profileID];
    // A further page asked for while the timer's reload of that bot runs is read after it, not lost.
    co_await workspace->refresh(loadMore, !loadMore, loadMore, std::move(token));
    if (alive.isCancelled())
        co_return;
    // A count and not a flag, since quiet reloads of one bot can overlap: with two running, the
    // first to end takes 2 to 1 and the bot still counts as refreshing quietly until the second
    // ends.
    if (!loadMore && --m_quietRefreshes[profileID] == 0)
        m_quietRefreshes.remove(profileID);
    // A reload that succeeded: a failure the user dismissed is news again when it returns.
    if (!m_failedRefreshes.remove(profileID))
        m_dismissedErrors.remove(profileID);
}

// Searches only the rows now listed, so a chat hidden by the search text is not found. The pointer
// leads into the row list: callers use it at once and do not keep it.
const OwnedChat *ConversationList::findChat(const QString &chatID) const
{
    for (const ConversationRow &row : m_rows->values()) {
        if (row.chat.id() == chatID)
            return &row.chat;
    }
    return nullptr;
}

void ConversationList::select(const QString &chatID)
{
    if (const OwnedChat *chat = findChat(chatID); chat && m_model)
        m_model->openConversation(chat->session.id, chat->profileID);
}

QVariant ConversationList::chat(const QString &chatID) const
{
    const OwnedChat *chat = findChat(chatID);
    return chat ? QVariant(chat->toVariant()) : QVariant::fromValue(nullptr);
}

QVariant ConversationList::selectedChat() const
{
    // Null when nothing is selected, and also when the selected chat is not among the present
    // rows, although its id stays in m_selectedChatID.
    return chat(m_selectedChatID);
}

void ConversationList::archive(const QString &chatID)
{
    const OwnedChat *chat = findChat(chatID);
    // The chat is archived in the workspace of the bot that owns it, which need not be the
    // selected one.
    AgentWorkspace *workspace = chat && m_server ? m_server->workspace(chat->profileID) : nullptr;
    if (workspace)
        workspace->setArchived(chat->session.id, true);
}

void ConversationList::loadMore()
{
    // The fresh token is independent of the refresh loop, so a page the user asked for is not
    // cancelled when the scene becomes inactive and the loop stops.
    runDetached(refreshChats(true, CancellationToken()));
}
