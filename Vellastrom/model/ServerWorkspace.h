#pragma once

#include "api/DashboardServer.h"
#include "async/LifetimeGuard.h"
#include "async/SharedTask.h"
#include "companion/PushSubscription.h"
#include "defaults/UserDefaults.h"
#include "model/BotTask.h"
#include "model/ConversationRoute.h"
#include "model/CredentialStore.h"

#include <QHash>
#include <QObject>
#include <QQmlEngine>

#include <optional>

class AgentWorkspace;
class BotAppearanceStore;
class CompanionModel;
class JobListModel;
class KanbanWorkspace;
class ProfileListModel;

// One saved server connection: its REST client and the stores built on it (bot icons, kanban
// board, companion), the server's bots with one AgentWorkspace each, the selected bot, the
// navigation paths of the Bots and Chats tabs, and the scheduled jobs. Lives on the GUI thread;
// nothing is sent when it is created. Operations that run when it is destroyed end without
// touching it.
//
// The coroutines are the C++ interface; QML calls the void overloads of the same names, which
// start the operation and return at once. The token of a coroutine only stops its caller's wait.
class ServerWorkspace : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A server workspace belongs to the application model.")
    Q_MOC_INCLUDE("model/AgentWorkspace.h")
    Q_MOC_INCLUDE("bots/BotAppearanceStore.h")
    Q_MOC_INCLUDE("companion/CompanionModel.h")
    Q_MOC_INCLUDE("model/JobListModel.h")
    Q_MOC_INCLUDE("kanban/KanbanWorkspace.h")
    Q_MOC_INCLUDE("model/ProfileListModel.h")
    Q_PROPERTY(QString connectionID READ connectionIDText CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString serverURL READ serverURL CONSTANT)
    Q_PROPERTY(bool isPreview READ isPreview CONSTANT)
    Q_PROPERTY(BotAppearanceStore *appearances READ appearances CONSTANT)
    Q_PROPERTY(CompanionModel *companion READ companion CONSTANT)
    Q_PROPERTY(KanbanWorkspace *kanban READ kanban CONSTANT)
    Q_PROPERTY(ProfileListModel *profiles READ profileList CONSTANT)
    Q_PROPERTY(QVariant selectedProfileID READ selectedProfileIDValue WRITE setSelectedProfileIDValue NOTIFY
            selectedProfileIDChanged)
    Q_PROPERTY(AgentWorkspace *selectedWorkspace READ selectedWorkspace NOTIFY selectedWorkspaceChanged)
    Q_PROPERTY(QList<AgentWorkspace *> orderedWorkspaces READ orderedWorkspaces NOTIFY orderedWorkspacesChanged)
    Q_PROPERTY(QVariantList botChatPath READ botChatPathValue WRITE setBotChatPathValue NOTIFY botChatPathChanged)
    Q_PROPERTY(QVariantList chatPath READ chatPathValue WRITE setChatPathValue NOTIFY chatPathChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QVariant error READ errorValue WRITE setErrorValue NOTIFY errorChanged)
    Q_PROPERTY(JobListModel *jobs READ jobList CONSTANT)
    Q_PROPERTY(QVariant jobsError READ jobsErrorValue WRITE setJobsErrorValue NOTIFY jobsErrorChanged)
    Q_PROPERTY(bool isLoadingJobs READ isLoadingJobs NOTIFY isLoadingJobsChanged)
    // Maps with "profileID", "profileName", "profileSymbol", "conversation" and "id".
    Q_PROPERTY(QVariantList botTasks READ botTasksValue NOTIFY botTasksChanged)

public:
    // Built from a connection and its credentials.
    ServerWorkspace(ServerConnection connection, ServerCredentials credentials, std::shared_ptr<UserDefaults> defaults,
        QObject *parent = nullptr);
    // Built at start-up from a saved connection and its credentials as read from the store. When
    // the keyring could not be read, signing in says why, and a sign-in the user asks for again
    // reads the store again.
    ServerWorkspace(ServerConnection connection, StoredCredentials credentials, CredentialStore store,
        std::shared_ptr<UserDefaults> defaults, QObject *parent = nullptr);
    // Built around a client that has just signed in and the bots it listed.
    ServerWorkspace(ServerConnection connection, std::shared_ptr<DashboardServer> client, QList<AgentProfile> profiles,
        std::shared_ptr<UserDefaults> defaults, QObject *parent = nullptr);
    // The sample server of preview mode: three sample bots, their chats and two jobs; it never
    // contacts a server and stores nothing.
    static ServerWorkspace *preview(
        ServerConnection connection, std::shared_ptr<UserDefaults> defaults, QObject *parent = nullptr);

    // Where the bot last selected on a connection is stored: "profile." and the connection id.
    static QString selectionKey(const QUuid &connectionID);

    const ServerConnection &connection() const { return m_connection; }
    const std::shared_ptr<DashboardServer> &client() const { return m_client; }
    BotAppearanceStore *appearances() const { return m_appearances; }
    CompanionModel *companion() const { return m_companion; }
    KanbanWorkspace *kanban() const { return m_kanban; }
    bool isPreview() const { return m_isPreview; }

    const QList<AgentProfile> &profiles() const;
    void setProfiles(QList<AgentProfile> profiles);
    ProfileListModel *profileList() const { return m_profiles; }
    const std::optional<QString> &selectedProfileID() const { return m_selectedProfileID; }
    void setSelectedProfileID(std::optional<QString> profileID);
    const QList<ConversationRoute> &botChatPath() const { return m_botChatPath; }
    void setBotChatPath(QList<ConversationRoute> path);
    const QList<ConversationRoute> &chatPath() const { return m_chatPath; }
    void setChatPath(QList<ConversationRoute> path);
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }
    void setError(std::optional<QString> error);
    const QList<VoderiJob> &jobs() const;
    void setJobs(QList<VoderiJob> jobs);
    JobListModel *jobList() const { return m_jobs; }
    const std::optional<QString> &jobsError() const { return m_jobsError; }
    void setJobsError(std::optional<QString> error);
    bool isLoadingJobs() const { return m_isLoadingJobs; }
    const QHash<QString, AgentWorkspace *> &workspaces() const { return m_workspaces; }
    // The running profile refresh; invalid when none runs.
    const SharedTask<void> &profileRefresh() const { return m_profileRefresh; }

    Q_INVOKABLE AgentWorkspace *workspace(const QString &profileID) const;
    AgentWorkspace *selectedWorkspace() const;
    // The bots' workspaces in the server's bot order.
    QList<AgentWorkspace *> orderedWorkspaces() const;
    // Each bot's running conversations, bot after bot in the server's order.
    QList<BotTask> botTasks() const;
    // The chats whose pushes this device asks for: each bot's listed chats, running
    // conversations and bot chat, each once.
    QList<PushSubscription> pushSubscriptions() const;

    // Selects a listed bot and remembers the choice (outside preview mode).
    Q_INVOKABLE void selectProfile(const QString &profileID);
    // Reads the server's bots. Callers that arrive while a refresh runs wait for it; only one
    // request is in flight. quiet: a failure leaves `error` as it was. While the keyring has not
    // given the credentials, nothing is sent: the error says why, and every refresh that is not
    // quiet but the first reads the keyring again.
    QCoro::Task<void> refreshProfiles(bool quiet, CancellationToken token);
    Q_INVOKABLE void refreshProfiles(bool quiet);
    // Makes the list the server's bots: workspaces for new bots, vanished bots' workspaces
    // removed (their conversations' work cancelled), paths and selection kept valid.
    void applyProfiles(QList<AgentProfile> profiles);
    // Creates a bot (the name, already trimmed and lowercased, is its id) and returns it as the
    // server lists it; in preview mode it is added locally. Throws the creation's failure.
    QCoro::Task<AgentProfile> createBot(QString name, QString description, std::optional<QString> cloneFrom);
    // Reads the jobs; a call while a load runs returns at once.
    QCoro::Task<void> refreshJobs(CancellationToken token);
    Q_INVOKABLE void refreshJobs();
    // Refreshes every bot's bot-chat preview at once and returns when all are done.
    QCoro::Task<void> refreshBotChatPreviews(CancellationToken token);
    Q_INVOKABLE void refreshBotChatPreviews();
    // Closes the client for good: its gateways and its sign-in go.
    void close();

Q_SIGNALS:
    void profilesChanged();
    void selectedProfileIDChanged();
    void selectedWorkspaceChanged();
    void orderedWorkspacesChanged();
    void workspacesChanged();
    void botChatPathChanged();
    void chatPathChanged();
    void isLoadingChanged();
    void errorChanged();
    void jobsErrorChanged();
    void isLoadingJobsChanged();
    void botTasksChanged();

private:
    ServerWorkspace(ServerConnection connection, std::shared_ptr<DashboardServer> client,
        std::shared_ptr<UserDefaults> defaults, bool isPreview, QObject *parent);

    QCoro::Task<void> loadProfiles(bool quiet, CancellationToken refreshToken);
    // Why the credentials are still not to be had from the keyring; none once they are.
    QCoro::Task<std::optional<QString>> credentialsUnreadable(bool quiet);
    void insertWorkspace(const QString &profileID, AgentWorkspace *workspace);
    void retireRoutes(const QString &profileID, const QString &sessionID);
    void setIsLoading(bool loading);
    void setIsLoadingJobs(bool loading);

    QString connectionIDText() const;
    QString name() const { return m_connection.name; }
    QString serverURL() const { return m_connection.serverURL; }
    QVariant selectedProfileIDValue() const;
    void setSelectedProfileIDValue(const QVariant &value);
    QVariantList botChatPathValue() const;
    void setBotChatPathValue(const QVariantList &value);
    QVariantList chatPathValue() const;
    void setChatPathValue(const QVariantList &value);
    QVariant errorValue() const;
    void setErrorValue(const QVariant &value);
    QVariant jobsErrorValue() const;
    void setJobsErrorValue(const QVariant &value);
    QVariantList botTasksValue() const;

    ServerConnection m_connection;
    std::shared_ptr<DashboardServer> m_client;
    BotAppearanceStore *m_appearances = nullptr;
    CompanionModel *m_companion = nullptr;
    KanbanWorkspace *m_kanban = nullptr;
    ProfileListModel *m_profiles;
    std::optional<QString> m_selectedProfileID;
    QList<ConversationRoute> m_botChatPath;
    QList<ConversationRoute> m_chatPath;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    JobListModel *m_jobs;
    std::optional<QString> m_jobsError;
    bool m_isLoadingJobs = false;
    QHash<QString, AgentWorkspace *> m_workspaces;
    std::shared_ptr<UserDefaults> m_defaults;
    std::optional<CredentialStore> m_credentialStore;
    std::optional<QString> m_credentialsUnreadable;
    // The keyring was read when the workspace was built: the first sign-in reports that read.
    bool m_readCredentialsAgain = false;
    SharedTask<void> m_profileRefresh;
    bool m_isPreview;
    LifetimeGuard m_lifetime;
};
