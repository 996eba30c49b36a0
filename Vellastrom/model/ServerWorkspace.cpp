/*
 * Keeps one server's bots, their workspaces, the selection, the navigation paths and the jobs in
 * step with each other. Bot lists, whether from a refresh, a sign-in or a new bot, go through
 * applyProfiles, which drops what has vanished, updates what stayed and repairs the selection;
 * preview() fills the same members directly. Setters signal only on a real change. The coroutines
 * copy what they need before suspending and check the lifetime token afterwards, because the
 * object may be destroyed while they wait.
 */
#include "model/ServerWorkspace.h"

#include "bots/BotAppearanceStore.h"
#include "companion/CompanionModel.h"
#include "conversation/Conversation.h"
#include "errors/CancelledError.h"
#include "errors/Error.h"
#include "kanban/KanbanWorkspace.h"
#include "model/AgentWorkspace.h"
#include "model/JobListModel.h"
#include "model/PreviewSamples.h"
#include "model/ProfileListModel.h"
#include "support/Attempt.h"
#include "support/DetachedTask.h"
#include "support/FailureMessage.h"
#include "support/OptionalText.h"
#include "text/UuidText.h"

#include <QCollator>
#include <QPointer>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// One route to an unlisted bot is enough; an empty path never leaves the list.
bool leavesList(const QList<ConversationRoute> &path, const QSet<QString> &profileIDs)
{
    return std::any_of(path.begin(), path.end(),
        [&](const ConversationRoute &route) { return !profileIDs.contains(route.profileID); });
}

QList<VoderiJob> sortedByName(QList<VoderiJob> jobs)
{
    // The C locale's collation compares code units and ignores the numeric mode; a file browser
    // still sorts digit runs by value there.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    // Digit runs compare by value, so "Job 2" comes before "job 10". The stable sort keeps jobs
    // whose names compare equal in the server's order.
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(jobs.begin(), jobs.end(),
        [&](const VoderiJob &a, const VoderiJob &b) { return collator.compare(a.name, b.name) < 0; });
    return jobs;
}

QVariantList routesValue(const QList<ConversationRoute> &path)
{
    QVariantList value;
    for (const ConversationRoute &route : path)
        value.append(QVariant::fromValue(route));
    return value;
}

QList<ConversationRoute> routesFrom(const QVariantList &value)
{
    QList<ConversationRoute> path;
    for (const QVariant &element : value) {
        // An element is either a ConversationRoute value or a map with the two ids, such as a
        // plain object written in QML. A key missing from the map gives an empty id.
        if (element.canConvert<ConversationRoute>()) {
            path.append(element.value<ConversationRoute>());
        } else {
            const QVariantMap map = element.toMap();
            path.append(ConversationRoute{map.value(u"profileID"_s).toString(), map.value(u"sessionID"_s).toString()});
        }
    }
    return path;
}

} // namespace

// The connection is copied rather than moved into the private constructor: the order in which
// arguments are evaluated is not fixed, and create() reads the same object.
ServerWorkspace::ServerWorkspace(
    ServerConnection connection, ServerCredentials credentials, std::shared_ptr<UserDefaults> defaults, QObject *parent)
    : ServerWorkspace(
        connection, DashboardServer::create(connection, std::move(credentials)), std::move(defaults), false, parent)
{ }

ServerWorkspace::ServerWorkspace(ServerConnection connection, StoredCredentials credentials, CredentialStore store,
    std::shared_ptr<UserDefaults> defaults, QObject *parent)
    : ServerWorkspace(
        connection, DashboardServer::create(connection, credentials.credentials), std::move(defaults), false, parent)
{
    // Only this constructor sets the store. In the others it stays empty, and
    // credentialsUnreadable() returns without reading anything.
    m_credentialStore = std::move(store);
    if (credentials.isUnreadable())
        m_credentialsUnreadable = credentials.unreadableReason;
}

ServerWorkspace::ServerWorkspace(ServerConnection connection, std::shared_ptr<DashboardServer> client,
    QList<AgentProfile> profiles, std::shared_ptr<UserDefaults> defaults, QObject *parent)
    : ServerWorkspace(std::move(connection), std::move(client), std::move(defaults), false, parent)
{
    // The private constructor has already restored the stored selection, so it is kept if the bot
    // is among these profiles and otherwise gives way to the first one.
    applyProfiles(std::move(profiles));
}

ServerWorkspace::ServerWorkspace(ServerConnection connection, std::shared_ptr<DashboardServer> client,
    std::shared_ptr<UserDefaults> defaults, bool isPreview, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_client(std::move(client))
    , m_profiles(new ProfileListModel(this))
    , m_jobs(new JobListModel(this))
    , m_defaults(std::move(defaults))
    , m_isPreview(isPreview)
{
    // These three are created in the body because members are initialized in the order of their
    // declaration, and m_defaults is declared after them: in the initializer list they would
    // receive it before it is set. The companion also takes m_appearances, so that one comes
    // first.
    m_appearances
        = new BotAppearanceStore(m_connection.id, BotAppearanceStore::standardFolder(), m_defaults, !isPreview, this);
    m_kanban = new KanbanWorkspace(m_client, m_defaults, isPreview, this);
    m_companion = new CompanionModel(m_connection.id, m_client, m_appearances, m_defaults, !isPreview, this);
    // The stored id is taken without a check, as the bots are not known yet. The first
    // applyProfiles() replaces it if that bot is gone.
    if (!isPreview) {
        const QVariant stored = m_defaults->value(selectionKey(m_connection.id));
        if (stored.isValid())
            m_selectedProfileID = stored.toString();
    }
}

ServerWorkspace *ServerWorkspace::preview(
    ServerConnection connection, std::shared_ptr<UserDefaults> defaults, QObject *parent)
{
    // The client is created first, since the next line moves the connection away.
    auto client = DashboardServer::create(connection, ServerCredentials());
    auto *server = new ServerWorkspace(std::move(connection), std::move(client), std::move(defaults), true, parent);
    const QList<AgentProfile> profiles = PreviewSamples::profiles();
    // The list goes in before the workspaces because orderedWorkspaces() follows it, and the
    // selection comes after them, so that its signal finds a workspace to show.
    server->setProfiles(profiles);
    for (const AgentProfile &profile : profiles)
        server->insertWorkspace(profile.id, AgentWorkspace::preview(profile, server));
    server->setSelectedProfileID(profiles.first().id);
    server->setJobs(PreviewSamples::jobs(profiles));
    return server;
}

QString ServerWorkspace::selectionKey(const QUuid &connectionID)
{
    return u"profile."_s + uuidText(connectionID);
}

const QList<AgentProfile> &ServerWorkspace::profiles() const
{
    return m_profiles->values();
}

void ServerWorkspace::setProfiles(QList<AgentProfile> profiles)
{
    // When assign() returns false, nothing is signalled. Otherwise the workspaces and tasks are
    // signalled too, because both are listed in the order of the profiles.
    if (!m_profiles->assign(std::move(profiles)))
        return;
    Q_EMIT profilesChanged();
    Q_EMIT orderedWorkspacesChanged();
    Q_EMIT botTasksChanged();
}

void ServerWorkspace::setSelectedProfileID(std::optional<QString> profileID)
{
    // Changes the selection in memory only; selectProfile() is what also stores it.
    if (profileID == m_selectedProfileID)
        return;
    m_selectedProfileID = std::move(profileID);
    Q_EMIT selectedProfileIDChanged();
    Q_EMIT selectedWorkspaceChanged();
}

void ServerWorkspace::setBotChatPath(QList<ConversationRoute> path)
{
    if (path == m_botChatPath)
        return;
    m_botChatPath = std::move(path);
    Q_EMIT botChatPathChanged();
}

void ServerWorkspace::setChatPath(QList<ConversationRoute> path)
{
    if (path == m_chatPath)
        return;
    m_chatPath = std::move(path);
    Q_EMIT chatPathChanged();
}

void ServerWorkspace::setIsLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void ServerWorkspace::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

const QList<VoderiJob> &ServerWorkspace::jobs() const
{
    return m_jobs->values();
}

void ServerWorkspace::setJobs(QList<VoderiJob> jobs)
{
    m_jobs->assign(std::move(jobs));
}

void ServerWorkspace::setJobsError(std::optional<QString> error)
{
    if (error == m_jobsError)
        return;
    m_jobsError = std::move(error);
    Q_EMIT jobsErrorChanged();
}

void ServerWorkspace::setIsLoadingJobs(bool loading)
{
    if (loading == m_isLoadingJobs)
        return;
    m_isLoadingJobs = loading;
    Q_EMIT isLoadingJobsChanged();
}

AgentWorkspace *ServerWorkspace::workspace(const QString &profileID) const
{
    return m_workspaces.value(profileID);
}

AgentWorkspace *ServerWorkspace::selectedWorkspace() const
{
    // Null when no bot is selected, and also when the selected one has no workspace yet, as with a
    // restored selection before the first refresh.
    return m_selectedProfileID ? m_workspaces.value(*m_selectedProfileID) : nullptr;
}

QList<AgentWorkspace *> ServerWorkspace::orderedWorkspaces() const
{
    QList<AgentWorkspace *> ordered;
    // The hash has no order of its own, so the profile list gives it. A listed bot without a
    // workspace is skipped, which happens while applyProfiles() is still adding new ones.
    for (const AgentProfile &profile : profiles()) {
        if (AgentWorkspace *workspace = m_workspaces.value(profile.id))
            ordered.append(workspace);
    }
    return ordered;
}

QList<BotTask> ServerWorkspace::botTasks() const
{
    QList<BotTask> tasks;
    for (const AgentWorkspace *workspace : orderedWorkspaces()) {
        for (Conversation *conversation : workspace->runningConversations())
            tasks.append(BotTask{workspace->profile(), conversation});
    }
    return tasks;
}

QList<PushSubscription> ServerWorkspace::pushSubscriptions() const
{
    QList<PushSubscription> subscriptions;
    for (const AgentWorkspace *workspace : orderedWorkspaces()) {
        // The set makes a running conversation that is also listed count once. It is made anew for
        // each bot, so the same session id under two bots gives two subscriptions. The order
        // within a bot is not fixed.
        QSet<QString> sessionIDs;
        for (const VoderiSession &session : workspace->sessions())
            sessionIDs.insert(session.id);
        for (const Conversation *conversation : workspace->runningConversations())
            sessionIDs.insert(conversation->id());
        if (workspace->botChat())
            sessionIDs.insert(workspace->botChat()->id);
        for (const QString &sessionID : std::as_const(sessionIDs))
            subscriptions.append(PushSubscription{workspace->profile().id, sessionID});
    }
    return subscriptions;
}

void ServerWorkspace::selectProfile(const QString &profileID)
{
    // An id that is not listed is ignored, so a vanished bot is neither selected nor stored.
    const QList<AgentProfile> &listed = profiles();
    if (std::none_of(
            listed.begin(), listed.end(), [&](const AgentProfile &profile) { return profile.id == profileID; }))
        return;
    setSelectedProfileID(profileID);
    if (!m_isPreview)
        m_defaults->setValue(selectionKey(m_connection.id), profileID);
}

QCoro::Task<void> ServerWorkspace::refreshProfiles(bool quiet, CancellationToken token)
{
    if (m_isPreview)
        co_return;
    // The copy keeps the task for this caller, since loadProfiles() clears the member when it
    // ends. A caller that joins a running refresh gets it with the quiet setting of the caller
    // that started it.
    SharedTask<void> running = m_profileRefresh;
    if (!running.isValid()) {
        setIsLoading(true);
        if (!quiet)
            setError(std::nullopt);
        // The refresh runs at once up to its first suspension and clears m_profileRefresh at its
        // end. Storing one that is already over would leave a finished task there, and later calls
        // would wait for it instead of sending a request.
        running = SharedTask<void>::start(
            [this, quiet](CancellationToken refreshToken) { return loadProfiles(quiet, refreshToken); });
        // A refresh that failed before it could suspend is over already.
        if (!running.isFinished())
            m_profileRefresh = running;
    }
    // Nothing is passed on to the caller: a failed read is reported through the error property,
    // and a cancelled token ends only this wait.
    try {
        co_await running.wait(token);
    } catch (...) { }
}

void ServerWorkspace::refreshProfiles(bool quiet)
{
    // The empty token means nothing cuts this wait short; the read itself still ends with the
    // workspace.
    runDetached(refreshProfiles(quiet, CancellationToken()));
}

QCoro::Task<std::optional<QString>> ServerWorkspace::credentialsUnreadable(bool quiet)
{
    // Copies: QCoro moves from what is co_returned. A quiet refresh never makes the keyring prompt.
    const std::optional<QString> known = m_credentialsUnreadable;
    // The order of the conditions matters, as the exchange runs only when all the others let it.
    // The first loud call finds false, sets the flag and returns the reason known from start-up;
    // the second finds true and goes on to read the store. Quiet calls leave the flag alone.
    if (!known || quiet || !m_credentialStore || !std::exchange(m_readCredentialsAgain, true))
        co_return known;
    const CancellationToken alive = m_lifetime.token();
    // Copied into the coroutine, because the member may be gone while load() is suspended.
    const CredentialStore store = *m_credentialStore;
    const StoredCredentials stored = co_await store.load(m_connection.id);
    // None does not mean readable here: loadProfiles() checks the lifetime itself before it uses
    // the answer.
    if (alive.isCancelled())
        co_return std::nullopt;
    if (stored.isUnreadable()) {
        m_credentialsUnreadable = stored.unreadableReason;
    } else {
        m_credentialsUnreadable.reset();
        // The credentials go into the existing client, because the agent workspaces, the kanban
        // board and the companion were all given this one.
        m_client->setCredentials(stored.credentials);
    }
    const std::optional<QString> now = m_credentialsUnreadable;
    co_return now;
}

QCoro::Task<void> ServerWorkspace::loadProfiles(bool quiet, CancellationToken refreshToken)
{
    // The token, the client and the linked source are held by the coroutine itself, so they stay
    // valid if the workspace is destroyed during a wait. Members may be touched again only after
    // alive has been checked.
    const CancellationToken alive = m_lifetime.token();
    const auto stop = CancellationSource::linkedTo({refreshToken, alive});
    const auto client = m_client;
    const std::optional<QString> unreadable = co_await credentialsUnreadable(quiet);
    if (alive.isCancelled())
        co_return;
    Attempt<QList<AgentProfile>> read;
    // The keyring's reason takes the same way as a failed request, so quiet treats both alike.
    if (unreadable)
        read.failure = std::make_exception_ptr(Error(*unreadable));
    else
        read = co_await attempt(client->profiles(stop.token()));
    if (alive.isCancelled())
        co_return;
    // A success clears the error even in a quiet refresh. A cancelled read changes neither the
    // list nor the error.
    if (!read.failure) {
        applyProfiles(std::move(*read.value));
        setError(std::nullopt);
    } else if (!quiet && !isCancellation(read.failure)) {
        setError(failureMessage(read.failure));
    }
    // Only one refresh runs at a time: this one.
    m_profileRefresh = {};
    // Signalled after the running task is cleared, so a listener that asks for a refresh at this
    // moment starts a new one instead of joining this one.
    setIsLoading(false);
}

void ServerWorkspace::applyProfiles(QList<AgentProfile> profiles)
{
    QSet<QString> ids;
    for (const AgentProfile &profile : profiles)
        ids.insert(profile.id);
    // A path with any route to a vanished bot is emptied whole, not shortened. This comes before
    // the workspaces are removed, so the paths no longer lead to them.
    if (leavesList(m_botChatPath, ids))
        setBotChatPath({});
    if (leavesList(m_chatPath, ids))
        setChatPath({});

    // A copy of the keys, since the loop takes entries out of the hash.
    const QStringList previousIDs = m_workspaces.keys();
    for (const QString &profileID : previousIDs) {
        if (ids.contains(profileID))
            continue;
        // Taken out before the signal, so listeners no longer find it. The disconnect comes before
        // the cancelling, so that nothing the workspace emits while it stops is passed on from
        // here.
        AgentWorkspace *removed = m_workspaces.take(profileID);
        disconnect(removed, nullptr, this, nullptr);
        Q_EMIT workspacesChanged();
        removed->cancelConversationTasks();
        // Views may still hold it until they see the change.
        removed->deleteLater();
    }
    // The loop only removes, so a different size means at least one bot has gone. The selected
    // workspace may be null until the selection is repaired below.
    if (previousIDs.size() != m_workspaces.size()) {
        Q_EMIT orderedWorkspacesChanged();
        Q_EMIT selectedWorkspaceChanged();
        Q_EMIT botTasksChanged();
    }

    // With workspaces for a and b and a new list of b and c, a has been removed above, b keeps its
    // workspace and its conversations and only gets the new profile, and c gets a new workspace.
    // The list is set first because the order of the workspaces comes from it.
    setProfiles(profiles);
    for (const AgentProfile &profile : std::as_const(profiles)) {
        if (AgentWorkspace *workspace = m_workspaces.value(profile.id))
            workspace->setProfile(profile);
        else
            insertWorkspace(profile.id,
                m_isPreview ? AgentWorkspace::preview(profile, this) : new AgentWorkspace(profile, m_client, this));
    }

    // Comes last, so that the first bot's workspace exists when the selection is signalled. This
    // fallback is not written to the defaults, so the stored choice stays as it was.
    if (profiles.isEmpty())
        setSelectedProfileID(std::nullopt);
    else if (!m_selectedProfileID || !ids.contains(*m_selectedProfileID))
        setSelectedProfileID(profiles.first().id);
}

void ServerWorkspace::insertWorkspace(const QString &profileID, AgentWorkspace *workspace)
{
    m_workspaces.insert(profileID, workspace);
    connect(workspace, &AgentWorkspace::runningConversationsChanged, this, &ServerWorkspace::botTasksChanged);
    // The workspace keeps the callback, so it holds a guarded pointer: a call after this object is
    // gone does nothing.
    const QPointer<ServerWorkspace> self(this);
    workspace->setDidRetireConversation([self, profileID](const QString &sessionID) {
        if (self)
            self->retireRoutes(profileID, sessionID);
    });
    Q_EMIT workspacesChanged();
    Q_EMIT orderedWorkspacesChanged();
    Q_EMIT botTasksChanged();
    // A restored selection can name this bot before its workspace exists. The id does not change
    // when the workspace arrives, so setSelectedProfileID() would stay silent and the signal has
    // to come from here.
    if (m_selectedProfileID == profileID)
        Q_EMIT selectedWorkspaceChanged();
}

void ServerWorkspace::retireRoutes(const QString &profileID, const QString &sessionID)
{
    // Both ids must match, because session ids can repeat between bots, as the sample chats' do.
    // The paths are edited as copies, so the setters can compare them with the old ones and signal
    // only if a route was removed.
    const auto isRetired
        = [&](const ConversationRoute &route) { return route.profileID == profileID && route.sessionID == sessionID; };
    QList<ConversationRoute> chatPath = m_chatPath;
    chatPath.removeIf(isRetired);
    setChatPath(std::move(chatPath));
    QList<ConversationRoute> botChatPath = m_botChatPath;
    botChatPath.removeIf(isRetired);
    setBotChatPath(std::move(botChatPath));
}

QCoro::Task<AgentProfile> ServerWorkspace::createBot(
    QString name, QString description, std::optional<QString> cloneFrom)
{
    QList<AgentProfile> listed;
    AgentProfile created;
    // In preview mode the name serves as the id, and the bot joins the list already held without
    // any request.
    if (m_isPreview) {
        created = AgentProfile(name, std::nullopt, std::nullopt, u"sparkles"_s);
        listed = profiles();
    } else {
        const CancellationToken alive = m_lifetime.token();
        const auto client = m_client;
        // If the creation fails, the exception leaves here before anything has changed. A failure
        // to read the list afterwards is caught by attempt().
        created = co_await client->createProfile(name, description, cloneFrom, alive);
        // The list the server gives now, or else the one held: the creation stands either way.
        Attempt<QList<AgentProfile>> read = co_await attempt(client->profiles(alive));
        // There is no bot list left to update and a profile must be returned, so the coroutine
        // ends by throwing.
        if (alive.isCancelled())
            throw CancelledError();
        listed = read.value.value_or(profiles());
    }
    const auto sameID = [&](const AgentProfile &profile) { return profile.id == created.id; };
    // The bot is added if the list lacks it, as the held list does when the read failed. The
    // search below therefore always finds an entry, and it is the server's own one when the server
    // listed the bot.
    if (std::none_of(listed.begin(), listed.end(), sameID))
        listed.append(created);
    applyProfiles(listed);
    const AgentProfile result = *std::find_if(listed.begin(), listed.end(), sameID);
    co_return result;
}

QCoro::Task<void> ServerWorkspace::refreshJobs(CancellationToken token)
{
    if (m_isPreview || m_isLoadingJobs)
        co_return;
    const CancellationToken alive = m_lifetime.token();
    const auto stop = CancellationSource::linkedTo({token, alive});
    const auto client = m_client;
    setIsLoadingJobs(true);
    setJobsError(std::nullopt);
    // The jobs shown so far stay during the read, and also after a failure or a cancellation.
    Attempt<QList<VoderiJob>> read = co_await attempt(client->jobs(stop.token()));
    if (alive.isCancelled())
        co_return;
    if (!read.failure)
        setJobs(sortedByName(std::move(*read.value)));
    else if (!isCancellation(read.failure))
        setJobsError(failureMessage(read.failure));
    // Reached after a failure or a cancellation too; if the flag stayed set, every later call
    // would return at the top.
    setIsLoadingJobs(false);
}

void ServerWorkspace::refreshJobs()
{
    runDetached(refreshJobs(CancellationToken()));
}

QCoro::Task<void> ServerWorkspace::refreshBotChatPreviews(CancellationToken token)
{
    // Every bot's refresh starts at once; then all of them are awaited.
    std::vector<QCoro::Task<void>> refreshes;
    // A QCoro task starts when it is created, so awaiting inside this loop would make the bots
    // wait for one another. The second loop uses only the vector held by the coroutine, not the
    // workspace.
    for (AgentWorkspace *workspace : orderedWorkspaces())
        refreshes.push_back(workspace->refreshBotChatPreview(token));
    for (QCoro::Task<void> &refresh : refreshes)
        co_await refresh;
}

void ServerWorkspace::refreshBotChatPreviews()
{
    runDetached(refreshBotChatPreviews(CancellationToken()));
}

void ServerWorkspace::close()
{
    m_client->close();
}

QString ServerWorkspace::connectionIDText() const
{
    return uuidText(m_connection.id);
}

QVariant ServerWorkspace::selectedProfileIDValue() const
{
    return optionalTextVariant(m_selectedProfileID);
}

void ServerWorkspace::setSelectedProfileIDValue(const QVariant &value)
{
    setSelectedProfileID(optionalTextFrom(value));
}

QVariantList ServerWorkspace::botChatPathValue() const
{
    return routesValue(m_botChatPath);
}

void ServerWorkspace::setBotChatPathValue(const QVariantList &value)
{
    // The whole path is replaced by what QML wrote; writing back an equal one signals nothing.
    setBotChatPath(routesFrom(value));
}

QVariantList ServerWorkspace::chatPathValue() const
{
    return routesValue(m_chatPath);
}

void ServerWorkspace::setChatPathValue(const QVariantList &value)
{
    setChatPath(routesFrom(value));
}

QVariant ServerWorkspace::errorValue() const
{
    return optionalTextVariant(m_error);
}

void ServerWorkspace::setErrorValue(const QVariant &value)
{
    setError(optionalTextFrom(value));
}

QVariant ServerWorkspace::jobsErrorValue() const
{
    return optionalTextVariant(m_jobsError);
}

void ServerWorkspace::setJobsErrorValue(const QVariant &value)
{
    setJobsError(optionalTextFrom(value));
}

QVariantList ServerWorkspace::botTasksValue() const
{
    QVariantList value;
    // The maps are built anew on each read and do not follow later changes; botTasksChanged tells
    // QML to read them again.
    for (const BotTask &task : botTasks()) {
        value.append(QVariantMap{{u"id"_s, task.id()}, {u"profileID"_s, task.profile.id},
            {u"profileName"_s, task.profile.name}, {u"profileSymbol"_s, task.profile.symbol},
            {u"conversation"_s, QVariant::fromValue(task.conversation.data())}});
    }
    return value;
}
