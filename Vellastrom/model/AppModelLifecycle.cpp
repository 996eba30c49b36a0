// Saving, replacing and removing connections, and retiring their workspaces.
#include "model/AppModel.h"

#include "companion/CompanionModel.h"
#include "errors/CancelledError.h"
#include "kanban/KanbanWorkspace.h"
#include "model/AgentWorkspace.h"
#include "model/CredentialStoreError.h"
#include "model/ServerWorkspace.h"
#include "support/Attempt.h"
#include "support/DetachedTask.h"
#include "support/FailureMessage.h"
#include "text/UuidText.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcConnectionRemovals, "vellastrom.connections")

// Whether the new credentials sign in as another account than the stored ones.
bool isOtherAccount(const ServerCredentials &stored, const ServerCredentials &fresh)
{
    if (stored.method != fresh.method)
        return true;
    if (fresh.method == ServerCredentials::Method::token)
        return stored.token != fresh.token;
    return stored.username != fresh.username;
}

QString companionKey(const QUuid &connectionID, const QString &suffix)
{
    return u"companion."_s + uuidText(connectionID) + suffix;
}

// What the keyring said when it refused; empty when it said nothing.
QString keyringReason(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CredentialStoreError &error) {
        return error.reason();
    } catch (...) {
        return failureMessage(failure);
    }
}

QString keptCredentialsMessage(const QString &reason)
{
    const QString because = reason.isEmpty() ? QString() : u" ("_s + reason + u')';
    return u"The server was removed, but its credentials could not be deleted from the keyring"_s + because
        + u". Vellastrom will try again the next time it starts."_s;
}

} // namespace

QCoro::Task<void> AppModel::saveConnection(ServerConnection connection, ServerCredentials credentials,
    std::shared_ptr<DashboardServer> client, QList<AgentProfile> profiles)
{
    const CancellationToken alive = m_lifetime.token();
    const CredentialStore store = m_credentials;
    co_await loaded();
    if (alive.isCancelled())
        throw CancelledError();
    // An unusable address fails here, before anything is stored.
    (void)connection.endpoint(u"api/status"_s);

    bool accountChanges = false;
    QPointer<CompanionModel> oldCompanion;
    ServerConnection existingConnection;
    std::optional<ServerCredentials> oldCredentials;
    if (const ServerWorkspace *existing = m_servers.value(connection.id)) {
        oldCompanion = existing->companion();
        existingConnection = existing->connection();
        const bool otherServer = existing->connection().serverURL != connection.serverURL;
        const StoredCredentials stored = co_await store.load(connection.id);
        if (alive.isCancelled())
            throw CancelledError();
        if (stored.state == StoredCredentials::State::stored)
            oldCredentials = stored.credentials;
        // An unreadable keyring tells nothing about the account.
        accountChanges = otherServer || (!stored.isUnreadable() && isOtherAccount(stored.credentials, credentials));
    }
    SharedTask<void> farewell;
    if (accountChanges && oldCompanion) {
        // A companion that cannot be reached does not hold up the edit: the report goes in
        // passing, notifications are off here at once, and the old account's device and grants
        // are removed by the queue, signed in as that account.
        farewell = inactiveReport(oldCompanion);
        co_await queueDeviceRemoval(oldCompanion, existingConnection, oldCredentials);
        if (alive.isCancelled())
            throw CancelledError();
    }
    co_await store.save(credentials, connection.id);
    if (alive.isCancelled())
        throw CancelledError();
    if (accountChanges) {
        m_defaults->remove(companionKey(connection.id, u".deviceID"_s));
        m_defaults->remove(companionKey(connection.id, u".serverID"_s));
    }
    // Preview mode may be entered again while the saved connections load: the save leaves it
    // each time, so that the sample connection is never stored in place of the saved ones.
    while (m_isPreview) {
        exitPreview();
        co_await loaded();
        if (alive.isCancelled())
            throw CancelledError();
    }
    if (ServerWorkspace *replaced = m_servers.value(connection.id))
        retireServer(replaced, farewell);

    QList<ServerConnection> saved = connections();
    const auto listed = std::find_if(
        saved.begin(), saved.end(), [&](const ServerConnection &entry) { return entry.id == connection.id; });
    if (listed != saved.end())
        *listed = connection;
    else
        saved.append(connection);
    setConnections(saved);
    insertServer(new ServerWorkspace(connection, std::move(client), std::move(profiles), m_defaults, this));
    selectConnection(connection.id);
    persistConnections();
}

QCoro::Task<void> AppModel::deleteConnection(QUuid connectionID, CancellationToken token)
{
    SharedTask<void> running = m_deletions.value(connectionID);
    if (!running.isValid()) {
        running
            = SharedTask<void>::start([this, connectionID](CancellationToken) { return runDeletion(connectionID); });
        if (!running.isFinished())
            m_deletions.insert(connectionID, running);
    }
    co_await running.wait(token);
}

void AppModel::deleteConnection(const QString &connectionID)
{
    const auto id = parseUuidText(connectionID);
    if (!id)
        return;
    const QPointer<AppModel> self(this);
    runDetached([](QPointer<AppModel> model, QUuid id) -> QCoro::Task<void> {
        const Attempt<void> removal = co_await attempt(model->deleteConnection(id, CancellationToken()));
        if (model && removal.failure && !isCancellation(removal.failure))
            model->setStorageError(failureMessage(removal.failure));
    }(self, *id));
}

QCoro::Task<void> AppModel::runDeletion(QUuid connectionID)
{
    const CancellationToken alive = m_lifetime.token();
    const CredentialStore store = m_credentials;
    std::exception_ptr failure;
    std::optional<QString> keptCredentials;
    SharedTask<void> farewell;
    try {
        co_await loaded();
        if (alive.isCancelled())
            throw CancelledError();
        // A companion that cannot be reached does not hold up the removal: the report goes in
        // passing, and the device's removal from the companion and the relay is queued.
        if (const ServerWorkspace *server = m_servers.value(connectionID)) {
            const QPointer<CompanionModel> companion = server->companion();
            const ServerConnection connection = server->connection();
            farewell = inactiveReport(companion);
            const StoredCredentials stored = co_await store.load(connectionID);
            if (alive.isCancelled())
                throw CancelledError();
            std::optional<ServerCredentials> signIn;
            if (stored.state == StoredCredentials::State::stored)
                signIn = stored.credentials;
            if (companion)
                co_await queueDeviceRemoval(companion, connection, signIn);
            if (alive.isCancelled())
                throw CancelledError();
        }
        // A keyring that cannot delete the item does not keep the connection: the deletion is
        // tried again at the next start.
        if (!m_isPreview) {
            const Attempt<void> removal = co_await attempt(store.remove(connectionID));
            if (alive.isCancelled())
                throw CancelledError();
            if (removal.failure)
                keptCredentials = keyringReason(removal.failure);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.isCancelled())
        throw CancelledError();
    m_deletions.remove(connectionID);
    if (failure)
        std::rethrow_exception(failure);

    if (ServerWorkspace *server = m_servers.value(connectionID))
        retireServer(server, farewell);
    dropServer(connectionID);
    QList<ServerConnection> remaining = connections();
    remaining.removeIf([&](const ServerConnection &connection) { return connection.id == connectionID; });
    setConnections(remaining);
    if (m_selectedConnectionID == connectionID)
        setSelectedConnectionID(remaining.isEmpty() ? std::nullopt : std::optional(remaining.first().id));
    if (!m_isPreview)
        persistConnections();
    if (keptCredentials) {
        m_credentialDeletions.add(connectionID);
        setStorageError(keptCredentialsMessage(*keptCredentials));
    }
}

QCoro::Task<void> AppModel::queueDeviceRemoval(
    QPointer<CompanionModel> companion, ServerConnection connection, std::optional<ServerCredentials> credentials)
{
    const CancellationToken alive = m_lifetime.token();
    const Attempt<std::optional<DeviceRemoval>> released = co_await attempt(companion->releaseDevice());
    if (alive.isCancelled() || released.failure || !*released.value)
        co_return;
    DeviceRemoval removal = **released.value;
    removal.id = QUuid::createUuid();
    removal.serverURL = connection.serverURL;
    // Without credentials nothing could sign in to remove the device; the grants need none.
    if (!credentials)
        removal.removeDevice = false;
    if (removal.isDone())
        co_return;
    const ServerCredentials signIn = credentials.value_or(ServerCredentials());
    const Attempt<void> queued = co_await attempt(m_deviceRemovals->add(removal, signIn));
    if (queued.failure && !isCancellation(queued.failure))
        qCWarning(lcConnectionRemovals) << "The device's removal from a server could not be queued:"
                                        << failureMessage(queued.failure);
}

void AppModel::retireServer(ServerWorkspace *server, SharedTask<void> farewell)
{
    server->profileRefresh().cancel();
    server->kanban()->discovery().cancel();
    server->kanban()->cancelBoardRead();
    for (AgentWorkspace *workspace : server->workspaces())
        workspace->cancelConversationTasks();
    if (!farewell.isValid() || farewell.isFinished()) {
        server->close();
        return;
    }
    // Closing the client would cancel the report; the client outlives the workspace until then.
    runDetached([](SharedTask<void> report, std::shared_ptr<DashboardServer> client) -> QCoro::Task<void> {
        try {
            co_await report.wait(CancellationToken());
        } catch (...) {
            // A report that failed was the last thing the client had to do all the same.
        }
        client->close();
    }(farewell, server->client()));
}

SharedTask<void> AppModel::inactiveReport(QPointer<CompanionModel> companion)
{
    return SharedTask<void>::start([companion](CancellationToken) { return companion->reportDesktopActivity(false); });
}
