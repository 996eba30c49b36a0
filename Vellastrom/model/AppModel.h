#pragma once

#include "async/Clock.h"
#include "async/LifetimeGuard.h"
#include "async/SharedTask.h"
#include "companion/CompanionModel.h"
#include "companion/PushDestination.h"
#include "defaults/UserDefaults.h"
#include "model/AgentProfile.h"
#include "model/AppTab.h"
#include "model/CredentialDeletions.h"
#include "model/CredentialStore.h"
#include "model/DeviceRemovalQueue.h"
#include "model/ServerConnection.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <memory>
#include <optional>

class Conversation;
class ConnectionListModel;
class DashboardServer;
class ServerWorkspace;

// The application's root model, created once: the saved server connections with one
// ServerWorkspace each, which one is shown, the main tab and a few shell flags, preview mode,
// programmatic navigation, the connection lifecycle and the desktop-activity heartbeat.
//
// Saved connections live in the user defaults ("connections"; an older "profiles" list is
// migrated once), their credentials in the keyring. Reading the keyring is asynchronous, so the
// model starts loading: isLoadingConnections is true until the connections and their
// workspaces are there. Nothing is sent to any server until a view asks. Credentials that the
// keyring kept when their connection was removed are deleted once the connections have loaded.
//
// The coroutines are the C++ interface; QML calls the void overloads of the same names, which
// start the operation and return at once. The token of a coroutine stops its caller's wait and
// whatever of the operation has not happened yet.
class AppModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the one application model.")
    Q_MOC_INCLUDE("model/ConnectionListModel.h")
    Q_MOC_INCLUDE("conversation/Conversation.h")
    Q_MOC_INCLUDE("model/ServerWorkspace.h")
    Q_PROPERTY(ConnectionListModel *connections READ connectionList CONSTANT)
    Q_PROPERTY(QVariant selectedConnectionID READ selectedConnectionIDValue WRITE setSelectedConnectionIDValue NOTIFY
            selectedConnectionIDChanged)
    Q_PROPERTY(ServerWorkspace *currentServer READ currentServer NOTIFY currentServerChanged)
    Q_PROPERTY(QVariant selectedProfile READ selectedProfileValue NOTIFY selectedProfileChanged)
    Q_PROPERTY(QString tab READ tabText WRITE setTabText NOTIFY tabChanged)
    Q_PROPERTY(bool isComposingChat READ isComposingChat WRITE setComposingChat NOTIFY isComposingChatChanged)
    Q_PROPERTY(bool showingSettings READ showingSettings WRITE setShowingSettings NOTIFY showingSettingsChanged)
    Q_PROPERTY(QString settingsPane READ settingsPane WRITE setSettingsPane NOTIFY settingsPaneChanged)
    Q_PROPERTY(bool isPreview READ isPreview NOTIFY isPreviewChanged)
    Q_PROPERTY(QVariant storageError READ storageErrorValue WRITE setStorageErrorValue NOTIFY storageErrorChanged)
    Q_PROPERTY(bool isLoadingConnections READ isLoadingConnections NOTIFY isLoadingConnectionsChanged)
    Q_PROPERTY(bool desktopActive READ desktopActive WRITE setDesktopActive NOTIFY desktopActiveChanged)

public:
    static constexpr Clock::Duration activityInterval = std::chrono::seconds(15);

    // The clock paces the desktop-activity heartbeat (the boot-time clock in the application).
    AppModel(std::shared_ptr<UserDefaults> defaults, CredentialStore credentials, std::shared_ptr<Clock> clock,
        QObject *parent = nullptr);

    const CredentialStore &credentialStore() const { return m_credentials; }
    // The application's monotonic clock; the views' timers run on it too.
    const std::shared_ptr<Clock> &clock() const { return m_clock; }

    // Saved connections and selection.
    const QList<ServerConnection> &connections() const;
    void setConnections(QList<ServerConnection> connections);
    ConnectionListModel *connectionList() const { return m_connections; }
    const std::optional<QUuid> &selectedConnectionID() const { return m_selectedConnectionID; }
    // A plain assignment: nothing is stored and the navigation token stays.
    void setSelectedConnectionID(std::optional<QUuid> connectionID);
    const QHash<QUuid, ServerWorkspace *> &servers() const { return m_servers; }
    std::optional<ServerConnection> selectedConnection() const;
    ServerWorkspace *currentServer() const;
    std::optional<AgentProfile> selectedProfile() const;
    bool isLoadingConnections() const { return m_isLoadingConnections; }
    // Ends once the running load of the saved connections (if any) has ended.
    QCoro::Task<void> loaded();
    // Selects a connection and remembers it (outside preview mode).
    void selectConnection(const QUuid &connectionID);
    Q_INVOKABLE void selectConnection(const QString &connectionID);
    // Selects a bot of the current server and remembers it (outside preview mode).
    Q_INVOKABLE void selectProfile(const QString &profileID);
    // Stores the connection list under "connections".
    void persistConnections();

    // Shell state.
    AppTab tab() const { return m_tab; }
    void setTab(AppTab tab);
    bool isComposingChat() const { return m_isComposingChat; }
    void setComposingChat(bool composing);
    bool showingSettings() const { return m_showingSettings; }
    void setShowingSettings(bool showing);
    const QString &settingsPane() const { return m_settingsPane; }
    void setSettingsPane(const QString &pane);
    bool isPreview() const { return m_isPreview; }
    const std::optional<QString> &storageError() const { return m_storageError; }
    void setStorageError(std::optional<QString> error);
    const QUuid &navigationRequest() const { return m_navigationRequest; }

    // Desktop activity and the companions. The shell reports whether the application is in
    // active use; a change restarts the heartbeat, which tells every server's companion.
    bool desktopActive() const { return m_desktopActive; }
    void setDesktopActive(bool active);
    Q_INVOKABLE void restartActivityTask();
    // Refreshes the shown server's companion and those with notifications on, then restarts
    // the heartbeat while the desktop is active.
    QCoro::Task<void> refreshCompanions(CancellationToken token);
    Q_INVOKABLE void refreshCompanions();
    // What each saved server's companion registers this device with (the application's push
    // services, or a test's); given to the servers there are and to every one added later.
    // Without it a companion keeps its own (none: notifications stop before registering).
    using PushServicesSource = std::function<CompanionModel::PushServices()>;
    void setPushServices(PushServicesSource source);

    // The connection lifecycle. saveConnection takes the editor's signed-in client and the bots
    // it listed; both operations throw, with nothing changed, when they cannot be done. A removal
    // whose credentials the keyring keeps still removes the connection, says so in storageError
    // and leaves the credentials to be deleted at the next start. Neither waits for the server:
    // removing this computer from its companion and its relay grants is queued (deviceRemovals).
    QCoro::Task<void> saveConnection(ServerConnection connection, ServerCredentials credentials,
        std::shared_ptr<DashboardServer> client, QList<AgentProfile> profiles);
    QCoro::Task<void> deleteConnection(QUuid connectionID, CancellationToken token);
    // A failure goes to storageError.
    Q_INVOKABLE void deleteConnection(const QString &connectionID);
    // Removals of this computer from the companions and relay grants of connections that are
    // gone or changed account; tried at start, at once and then periodically until done.
    DeviceRemovalQueue &deviceRemovals() { return *m_deviceRemovals; }
    // Stops a workspace that is about to be dropped: its refreshes, board reads and running
    // turns, and its client — once `farewell` (the companion told the desktop is gone) has ended,
    // which nothing waits for.
    void retireServer(ServerWorkspace *server, SharedTask<void> farewell = {});

    // Navigation.
    Q_INVOKABLE void openConversation(const QString &sessionID, const QString &profileID);
    QCoro::Task<void> openBotChat(QString profileID, CancellationToken token);
    Q_INVOKABLE void openBotChat(const QString &profileID);
    QCoro::Task<void> startNewChat(CancellationToken token);
    Q_INVOKABLE void startNewChat();
    QCoro::Task<void> startNewChatFromConversation(Conversation *conversation, CancellationToken token);
    Q_INVOKABLE void startNewChatFromConversation(Conversation *conversation);
    // Moves a new, unsent chat to another bot of the same server, with its draft.
    QCoro::Task<void> switchBot(QString profileID, Conversation *conversation, CancellationToken token);
    Q_INVOKABLE void switchBot(const QString &profileID, Conversation *conversation);
    // Opens the chat a pushed notification names, on the server whose companion it came from.
    QCoro::Task<void> openPushDestination(PushDestination destination, CancellationToken token);
    // Whether the pushed chat is the one on screen now.
    bool isShowingDestination(const PushDestination &destination) const;

    // Preview mode: sample data in memory; nothing is stored and no server is contacted.
    Q_INVOKABLE void enterPreview();
    // Loads the saved connections again; await loaded() for them.
    Q_INVOKABLE void exitPreview();

Q_SIGNALS:
    void selectedConnectionIDChanged();
    void serversChanged();
    void currentServerChanged();
    void selectedProfileChanged();
    void tabChanged();
    void isComposingChatChanged();
    void showingSettingsChanged();
    void settingsPaneChanged();
    void isPreviewChanged();
    void storageErrorChanged();
    void isLoadingConnectionsChanged();
    void desktopActiveChanged();

private:
    void load();
    QCoro::Task<void> loadWorkspaces(quint64 generation);
    void readConnections();
    void migrateLegacyConnections();
    void setServers(QHash<QUuid, ServerWorkspace *> servers);
    void insertServer(ServerWorkspace *server);
    void dropServer(const QUuid &connectionID);
    void setPreview(bool preview);
    void setLoadingConnections(bool loading);
    void renewNavigationRequest();
    // Tells views when the current server, or the bot selected on it, changed.
    void updateCurrentServer();

    QCoro::Task<void> runDeletion(QUuid connectionID);
    // Turns the companion's notifications off here and queues what its server and the relay
    // still have to be told, signed in with these credentials (none: only the grants).
    // Tells the companion the desktop is gone, in passing.
    static SharedTask<void> inactiveReport(QPointer<CompanionModel> companion);
    QCoro::Task<void> queueDeviceRemoval(
        QPointer<CompanionModel> companion, ServerConnection connection, std::optional<ServerCredentials> credentials);
    QCoro::Task<void> heartbeat(CancellationToken token);
    QCoro::Task<void> reportInactive(QList<ServerWorkspace *> servers, CancellationToken token);

    QVariant selectedConnectionIDValue() const;
    void setSelectedConnectionIDValue(const QVariant &value);
    QVariant selectedProfileValue() const;
    QString tabText() const { return appTabText(m_tab); }
    void setTabText(const QString &text);
    QVariant storageErrorValue() const;
    void setStorageErrorValue(const QVariant &value);

    std::shared_ptr<UserDefaults> m_defaults;
    CredentialStore m_credentials;
    CredentialDeletions m_credentialDeletions;
    std::shared_ptr<Clock> m_clock;
    PushServicesSource m_pushServices;
    ConnectionListModel *m_connections;
    std::optional<QUuid> m_selectedConnectionID;
    AppTab m_tab = AppTab::bots;
    bool m_isComposingChat = false;
    bool m_showingSettings = false;
    QString m_settingsPane;
    bool m_isPreview = false;
    std::optional<QString> m_storageError;
    QHash<QUuid, ServerWorkspace *> m_servers;
    QUuid m_navigationRequest;
    std::optional<CancellationSource> m_activityTask;
    bool m_desktopActive = false;

    bool m_isLoadingConnections = false;
    // Each load of the saved connections; a load that was overtaken drops what it read.
    quint64 m_loadGeneration = 0;
    SharedTask<void> m_load;
    // The stored connection list that could not be read, kept aside before it is replaced.
    std::optional<QByteArray> m_unreadableConnections;
    // Removals that run, by connection id: a second confirmation joins the first.
    QHash<QUuid, SharedTask<void>> m_deletions;
    QPointer<ServerWorkspace> m_shownServer;
    QList<QMetaObject::Connection> m_shownServerWatch;
    std::unique_ptr<DeviceRemovalQueue> m_deviceRemovals;
    LifetimeGuard m_lifetime;
};
