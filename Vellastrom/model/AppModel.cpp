// The saved connections, their workspaces and the selection.
#include "model/AppModel.h"

#include "companion/PushNotifications.h"
#include "conversation/Conversation.h"
#include "errors/JsonError.h"
#include "model/AgentWorkspace.h"
#include "model/ConnectionListModel.h"
#include "model/ServerWorkspace.h"
#include "support/DetachedTask.h"
#include "support/OptionalText.h"
#include "text/UuidText.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Reads the saved connections from the user defaults, pairs each with its keyring credentials to
// build a workspace, and keeps the selection and shell flags that views observe. Construction ends
// in load(): the list is read or migrated at once, while the workspaces follow from a coroutine
// after the keyring has answered. Assigning and storing are separate steps: persistConnections()
// and selectConnection() write to the defaults, setConnections() and setSelectedConnectionID() do
// not. The methods here that change the workspace table or the selection finish with
// updateCurrentServer(), which tells views only when the shown workspace differs.
const QString connectionsKey = u"connections"_s;
const QString unreadableConnectionsKey = u"connections.unreadable"_s;
const QString legacyConnectionsKey = u"profiles"_s;
const QString selectedConnectionKey = u"selectedConnection"_s;

// A JSON array of connection records; throws JsonError for anything else.
QList<ServerConnection> connectionsFrom(const QByteArray &data)
{
    const JSONValue json = JSONValue::parse(data);
    if (!json.isArray())
        throw JsonError(u"The saved connections are not a list."_s);
    QList<ServerConnection> connections;
    // The list is returned only after the last record was converted, so an exception from one
    // record discards those before it and callers never see half a list.
    for (const JSONValue &record : json.array())
        connections.append(ServerConnection::fromJson(record));
    return connections;
}

// The Connection alert's notice of removals that the queue gave up; server addresses without the
// user names or passwords they may carry.
QString removalsGivenUpMessage(const QList<DeviceRemoval> &removals)
{
    QStringList addresses;
    for (const DeviceRemoval &removal : removals) {
        const QString address = QUrl(removal.serverURL).adjusted(QUrl::RemoveUserInfo).toString();
        // Compared after the user information is gone, so two accounts on one server name it once.
        if (!addresses.contains(address))
            addresses.append(address);
    }
    return u"Vellastrom stopped trying to remove this computer from the notifications of "_s + addresses.join(u", "_s)
        + u": it could not be done in 30 days."_s;
}

} // namespace

// Members are initialised in the order the header declares them, so the deletions and the removal
// queue can use m_defaults, m_credentials and m_clock after the parameters were moved from. The
// relay is looked up through a lambda because setPushServices() comes later; until then it is
// null.
AppModel::AppModel(
    std::shared_ptr<UserDefaults> defaults, CredentialStore credentials, std::shared_ptr<Clock> clock, QObject *parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
    , m_credentials(std::move(credentials))
    , m_credentialDeletions(m_defaults)
    , m_clock(std::move(clock))
    , m_connections(new ConnectionListModel(this))
    , m_settingsPane(u"servers"_s)
    , m_navigationRequest(QUuid::createUuid())
    , m_deviceRemovals(std::make_unique<DeviceRemovalQueue>(DataFile(DeviceRemovalQueue::standardFilePath()),
          m_credentials.forService(DeviceRemovalQueue::credentialService), m_clock,
          [this] { return m_pushServices ? m_pushServices().relay : nullptr; }))
{
    // Installed before load(), which ends in a retry of the queue, so that a removal given up then
    // still reaches storageError.
    m_deviceRemovals->setGaveUp(
        [this](const QList<DeviceRemoval> &removals) { setStorageError(removalsGivenUpMessage(removals)); });
    load();
    // The push component outlives nobody's interest in the model: its hooks hold it weakly.
    const QPointer<AppModel> self(this);
    PushNotifications &notifications = PushNotifications::instance();
    notifications.setOpen([self](PushDestination destination) -> QCoro::Task<void> {
        if (self)
            co_await self->openPushDestination(std::move(destination), CancellationToken());
    });
    notifications.setIsOpen(
        [self](const PushDestination &destination) { return self && self->isShowingDestination(destination); });
}

const QList<ServerConnection> &AppModel::connections() const
{
    return m_connections->values();
}

// Changes the list alone: workspaces, selection and the stored copy stay as they are, and the
// caller brings them in line.
void AppModel::setConnections(QList<ServerConnection> connections)
{
    m_connections->assign(std::move(connections));
}

void AppModel::setSelectedConnectionID(std::optional<QUuid> connectionID)
{
    if (connectionID == m_selectedConnectionID)
        return;
    m_selectedConnectionID = connectionID;
    // m_shownServer still holds the previous workspace while this signal is handled; the call
    // below catches up.
    Q_EMIT selectedConnectionIDChanged();
    updateCurrentServer();
}

std::optional<ServerConnection> AppModel::selectedConnection() const
{
    // Searches the saved list, not the workspaces, so a connection is found even while its
    // workspace is still loading.
    if (!m_selectedConnectionID)
        return std::nullopt;
    for (const ServerConnection &connection : connections()) {
        if (connection.id == *m_selectedConnectionID)
            return connection;
    }
    return std::nullopt;
}

ServerWorkspace *AppModel::currentServer() const
{
    return m_selectedConnectionID ? m_servers.value(*m_selectedConnectionID) : nullptr;
}

std::optional<AgentProfile> AppModel::selectedProfile() const
{
    const ServerWorkspace *server = currentServer();
    if (!server || !server->selectedProfileID())
        return std::nullopt;
    // A selected bot that is missing from the server's list gives nullopt, not a stale profile.
    for (const AgentProfile &profile : server->profiles()) {
        if (profile.id == *server->selectedProfileID())
            return profile;
    }
    return std::nullopt;
}

QCoro::Task<void> AppModel::loaded()
{
    // The copy keeps the wait on the load that was running at the call, even if load() replaces
    // m_load meanwhile.
    const SharedTask<void> load = m_load;
    if (load.isValid())
        co_await load.wait();
}

void AppModel::selectConnection(const QUuid &connectionID)
{
    // Must precede the assignment, after which both ids would be equal and the navigation token
    // would never change.
    if (m_selectedConnectionID != connectionID)
        renewNavigationRequest();
    setSelectedConnectionID(connectionID);
    if (!m_isPreview)
        m_defaults->setValue(selectedConnectionKey, uuidText(connectionID));
}

void AppModel::selectConnection(const QString &connectionID)
{
    if (const auto id = parseUuidText(connectionID))
        selectConnection(*id);
}

void AppModel::selectProfile(const QString &profileID)
{
    ServerWorkspace *server = currentServer();
    // Without a current server the token is renewed as well, although nothing gets selected.
    if (!server || server->selectedProfileID() != profileID)
        renewNavigationRequest();
    if (server)
        server->selectProfile(profileID);
}

void AppModel::persistConnections()
{
    JSONArray records;
    for (const ServerConnection &connection : connections())
        records.append(connection.toJson());
    QByteArray data;
    // Conversion comes before any write, so a failure leaves the stored list as it was.
    try {
        data = JSONValue(records).toJson();
    } catch (const Error &error) {
        setStorageError(error.message());
        return;
    }
    // Unreadable data is kept aside rather than lost under the new list.
    if (m_unreadableConnections) {
        // Has to be written before the new list overwrites the key these bytes came from. The
        // reset keeps later saves from writing the copy again.
        m_defaults->setValue(unreadableConnectionsKey, *m_unreadableConnections);
        m_unreadableConnections.reset();
    }
    m_defaults->setValue(connectionsKey, data);
}

void AppModel::load()
{
    // Numbers this load. If load 2 starts while load 1 waits for the keyring, load 1 later finds 1
    // != 2 and drops its results.
    const quint64 generation = ++m_loadGeneration;
    setLoadingConnections(true);
    // Runs before the coroutine starts, since loadWorkspaces() copies connections() first thing.
    readConnections();
    m_load = SharedTask<void>::start([this, generation](CancellationToken) { return loadWorkspaces(generation); });
}

void AppModel::readConnections()
{
    const QVariant stored = m_defaults->value(connectionsKey);
    // Only a missing key leads to migration. A stored empty list is a valid value, so removing the
    // last connection does not bring the older list back.
    if (!stored.isValid()) {
        migrateLegacyConnections();
        return;
    }
    try {
        setConnections(connectionsFrom(stored.toByteArray()));
    } catch (const JsonError &) {
        // Only remembered here: the stored bytes stay under their key until persistConnections()
        // sets them aside.
        m_unreadableConnections = stored.toByteArray();
        setStorageError(u"Saved connections could not be read. Your keyring credentials are still available."_s);
    }
}

void AppModel::migrateLegacyConnections()
{
    const QVariant stored = m_defaults->value(legacyConnectionsKey);
    if (!stored.isValid())
        return;
    QList<ServerConnection> legacy;
    try {
        // The older records have the same three keys as today's connections.
        legacy = connectionsFrom(stored.toByteArray());
    } catch (const JsonError &) {
        return;
    }
    if (legacy.isEmpty())
        return;
    QSet<QString> addresses;
    QList<ServerConnection> kept;
    for (const ServerConnection &connection : std::as_const(legacy)) {
        // Addresses that differ only in outer spaces count as one server. The first record wins
        // and keeps its id and its address as written.
        const QString address = connection.serverURL.trimmed();
        if (addresses.contains(address))
            continue;
        addresses.insert(address);
        kept.append(connection);
    }
    setConnections(kept);
    // Writing the new key is what stops the migration from running at the next start; the older
    // list itself is left in place.
    persistConnections();
    setStorageError(u"Your saved server addresses were kept. Sign in to each dashboard in Connections to discover "
                    u"its agent profiles."_s);
}

QCoro::Task<void> AppModel::loadWorkspaces(quint64 generation)
{
    // Token, list and store are copied into the coroutine, so they remain usable if the model is
    // destroyed during a wait.
    const CancellationToken alive = m_lifetime.token();
    const QList<ServerConnection> saved = connections();
    const CredentialStore store = m_credentials;
    std::vector<QCoro::Task<StoredCredentials>> reads;
    // QCoro tasks start when created, so the keyring reads overlap. Awaiting them in list order
    // keeps credentials[i] the answer for saved[i].
    for (const ServerConnection &connection : saved)
        reads.push_back(store.load(connection.id));
    QList<StoredCredentials> credentials;
    for (QCoro::Task<StoredCredentials> &read : reads)
        credentials.append(co_await read);
    // The lifetime is tested first because m_loadGeneration may only be read while the model
    // exists. An overtaken load also leaves the loading flag to its successor.
    if (alive.isCancelled() || generation != m_loadGeneration)
        co_return;

    for (qsizetype i = 0; i < saved.size(); ++i)
        insertServer(new ServerWorkspace(saved[i], credentials[i], store, m_defaults, this));
    const std::optional<QUuid> first = saved.isEmpty() ? std::nullopt : std::optional(saved.first().id);
    const std::optional<QUuid> stored = parseUuidText(m_defaults->value(selectedConnectionKey).toString());
    // With A and B saved and C remembered, C is set first, selectedConnection() finds nothing, and
    // A is chosen. The plain setter leaves the remembered id in the defaults untouched.
    setSelectedConnectionID(stored ? stored : first);
    if (!selectedConnection())
        setSelectedConnectionID(first);
    // Cleared last, so views that react to it find workspaces and selection in place.
    setLoadingConnections(false);

    QList<QUuid> savedIDs;
    for (const ServerConnection &connection : saved)
        savedIDs.append(connection.id);
    // Detached, so loaded() does not wait for these deletions.
    runDetached(m_credentialDeletions.retry(store, savedIDs));
    m_deviceRemovals->retry();
}

void AppModel::setServers(QHash<QUuid, ServerWorkspace *> servers)
{
    for (ServerWorkspace *dropped : std::as_const(m_servers)) {
        // Views may still hold it until they see the change.
        if (!servers.values().contains(dropped))
            dropped->deleteLater();
    }
    m_servers = std::move(servers);
    Q_EMIT serversChanged();
    updateCurrentServer();
}

void AppModel::setPushServices(PushServicesSource source)
{
    m_pushServices = std::move(source);
    for (ServerWorkspace *server : std::as_const(m_servers)) {
        // An empty source skips this and leaves companions with the services they have.
        if (m_pushServices && !server->isPreview())
            server->companion()->setPushServices(m_pushServices());
    }
    // The grants the queue kept for want of a relay can go now.
    m_deviceRemovals->retry();
}

void AppModel::insertServer(ServerWorkspace *server)
{
    // Done before the insertion, so views told of the new workspace find its push services set.
    if (m_pushServices && !server->isPreview())
        server->companion()->setPushServices(m_pushServices());
    if (ServerWorkspace *replaced = m_servers.value(server->connection().id))
        replaced->deleteLater();
    m_servers.insert(server->connection().id, server);
    Q_EMIT serversChanged();
    updateCurrentServer();
}

void AppModel::dropServer(const QUuid &connectionID)
{
    if (ServerWorkspace *dropped = m_servers.take(connectionID)) {
        // Views may still hold it until they see the change.
        dropped->deleteLater();
        Q_EMIT serversChanged();
        updateCurrentServer();
    }
}

void AppModel::updateCurrentServer()
{
    ServerWorkspace *current = currentServer();
    // While a first load inserts three workspaces with nothing selected, each call returns here;
    // selecting one then announces a single change.
    if (current == m_shownServer)
        return;
    // The previous workspace can outlive this switch until its deferred deletion, and its signals
    // must no longer pass as the current server's.
    for (const QMetaObject::Connection &watch : std::as_const(m_shownServerWatch))
        disconnect(watch);
    m_shownServerWatch.clear();
    m_shownServer = current;
    if (current) {
        // The selected profile depends on both the chosen id and the list it is looked up in.
        m_shownServerWatch = {
            connect(current, &ServerWorkspace::selectedProfileIDChanged, this, &AppModel::selectedProfileChanged),
            connect(current, &ServerWorkspace::profilesChanged, this, &AppModel::selectedProfileChanged),
        };
    }
    Q_EMIT currentServerChanged();
    Q_EMIT selectedProfileChanged();
}

void AppModel::setLoadingConnections(bool loading)
{
    if (loading == m_isLoadingConnections)
        return;
    m_isLoadingConnections = loading;
    Q_EMIT isLoadingConnectionsChanged();
}

void AppModel::renewNavigationRequest()
{
    m_navigationRequest = QUuid::createUuid();
}

void AppModel::setTab(AppTab tab)
{
    // An unchanged value emits nothing, which keeps two-way QML bindings from looping; the setters
    // below do the same.
    if (tab == m_tab)
        return;
    m_tab = tab;
    Q_EMIT tabChanged();
}

void AppModel::setComposingChat(bool composing)
{
    if (composing == m_isComposingChat)
        return;
    m_isComposingChat = composing;
    Q_EMIT isComposingChatChanged();
}

void AppModel::setShowingSettings(bool showing)
{
    if (showing == m_showingSettings)
        return;
    m_showingSettings = showing;
    Q_EMIT showingSettingsChanged();
}

void AppModel::setSettingsPane(const QString &pane)
{
    if (pane == m_settingsPane)
        return;
    m_settingsPane = pane;
    Q_EMIT settingsPaneChanged();
}

void AppModel::setPreview(bool preview)
{
    if (preview == m_isPreview)
        return;
    m_isPreview = preview;
    Q_EMIT isPreviewChanged();
}

void AppModel::setStorageError(std::optional<QString> error)
{
    if (error == m_storageError)
        return;
    m_storageError = std::move(error);
    Q_EMIT storageErrorChanged();
}

QVariant AppModel::selectedConnectionIDValue() const
{
    // A null pointer variant reaches QML as null, whereas an invalid QVariant would be undefined.
    return m_selectedConnectionID ? QVariant(uuidText(*m_selectedConnectionID)) : QVariant::fromValue(nullptr);
}

void AppModel::setSelectedConnectionIDValue(const QVariant &value)
{
    // Text that is no id clears the selection here, while selectConnection() ignores it.
    setSelectedConnectionID(parseUuidText(value.toString()));
}

QVariant AppModel::selectedProfileValue() const
{
    const auto profile = selectedProfile();
    if (!profile)
        return QVariant::fromValue(nullptr);
    return QVariantMap{{u"profileID"_s, profile->id}, {u"name"_s, profile->name},
        {u"model"_s, profile->model.value_or(QString())}, {u"symbol"_s, profile->symbol}};
}

void AppModel::setTabText(const QString &text)
{
    if (const auto tab = appTabFromText(text))
        setTab(*tab);
}

QVariant AppModel::storageErrorValue() const
{
    return optionalTextVariant(m_storageError);
}

void AppModel::setStorageErrorValue(const QVariant &value)
{
    setStorageError(optionalTextFrom(value));
}
