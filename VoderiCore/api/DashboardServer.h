#pragma once

#include "async/CancellationToken.h"
#include "async/Clock.h"
#include "async/KeyedMutex.h"
#include "async/SharedTask.h"
#include "model/AgentProfile.h"
#include "model/JSONValue.h"
#include "model/ServerConnection.h"
#include "model/ServerCredentials.h"
#include "model/VoderiJob.h"
#include "model/VoderiSession.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMap>
#include <QSet>

#include <chrono>
#include <memory>

class AvatarMutation;
class DashboardGateway;
struct KanbanDirectory;
struct KanbanSnapshot;
struct KanbanTask;
struct KanbanTaskDetail;
struct KanbanTaskDraft;
struct KanbanWorkflow;
class QNetworkAccessManager;
class SessionMutations;
class WebSocketChannel;
enum class BotCapabilityKind;
struct BotCapability;
struct CompanionCapabilities;
struct CompanionUpdateReceipt;
struct DashboardRestartPlan;
struct PushSubscription;
struct RemoteAvatar;

// The client of one Voderi server's dashboard REST API for one connection and its credentials.
// Every dashboard request goes through it: one shared sign-in for all callers, one request
// primitive that maps replies to errors, and redirects followed only within the same origin.
// It lives in a shared_ptr; a running operation keeps it alive.
class DashboardServer : public std::enable_shared_from_this<DashboardServer>
{
public:
    using Timeout = std::chrono::milliseconds;
    static constexpr Timeout defaultTimeout = std::chrono::seconds(60);

    // A hostile server must not make the client buffer without bound.
    static constexpr qint64 maxGatewayMessageSize = 32 * 1024 * 1024;

    struct Options
    {
        // The clock of gateway time-outs and polls.
        std::shared_ptr<Clock> clock = Clock::system();
        Clock::Duration gatewayRequestTimeout = std::chrono::seconds(60);
    };

    // A bot profile id, one NUL character and a chat session id: the key of a chat's gateway and
    // of its draft mark.
    static QString gatewayKey(const QString &profile, const QString &sessionID);
    // The gateway WebSocket of a server: api/ws under its URL, wss for https and ws otherwise.
    static QUrl gatewayURL(const ServerConnection &connection);

    static std::shared_ptr<DashboardServer> create(
        ServerConnection connection, ServerCredentials credentials, Options options);
    static std::shared_ptr<DashboardServer> create(ServerConnection connection, ServerCredentials credentials);
    ~DashboardServer();
    DashboardServer(const DashboardServer &) = delete;
    DashboardServer &operator=(const DashboardServer &) = delete;

    const ServerConnection &connection() const { return m_connection; }
    const std::shared_ptr<Clock> &clock() const { return m_options.clock; }
    // Credentials that could not be read when the client was made, read since: they take the
    // place of the empty ones, and the next request signs in with them.
    void setCredentials(ServerCredentials credentials);

    // The server's bots, in the server's order.
    QCoro::Task<QList<AgentProfile>> profiles(CancellationToken token = {});
    // The scheduled jobs of all bots, in the server's order, each job once.
    QCoro::Task<QList<VoderiJob>> jobs(CancellationToken token = {});
    // A request to a path under the server URL: URL, sign-in, request and the sign-in reset.
    QCoro::Task<JSONValue> json(QString path, QString method, std::optional<JSONValue> body, QueryItems query,
        Timeout timeout, CancellationToken token = {});

    // Makes sure this object is signed in; one sign-in serves every concurrent caller. Stopping
    // to wait (the token) does not stop the shared sign-in.
    QCoro::Task<void> signIn(CancellationToken token = {});
    // One request to an absolute URL built by ServerConnection::endpoint, without signing in.
    // Maps the reply: HTML or 3xx → webLogin; other non-2xx → server(status, "detail" or "error"
    // or "Request failed"); empty 2xx → null; otherwise the body as JSON (a JsonError when it
    // is not). Transport failures are NetworkError; cancellation is CancelledError.
    QCoro::Task<JSONValue> perform(
        QUrl url, QString method, std::optional<JSONValue> body, Timeout timeout, CancellationToken token = {});
    // signIn(), perform(), and the sign-in reset after a 401 or web-login failure of the request.
    QCoro::Task<JSONValue> send(
        QUrl url, QString method, std::optional<JSONValue> body, Timeout timeout, CancellationToken token = {});
    // Forgets the sign-in after the request failed with a 401 or a web login; rethrows the
    // failure unchanged.
    [[noreturn]] void resetSignInAndRethrow(std::exception_ptr failure);

    // The chat's gateway: the cached one while it is open, else one opening shared by every
    // concurrent caller, after a ticket from api/auth/ws-ticket and an upgrade answered within the
    // gateway request time-out (NetworkError timedOut otherwise; a ticket that no upgrade can
    // carry is a WebSocketError). Without a session id a new connection is opened that is not
    // cached and belongs to the caller.
    QCoro::Task<std::shared_ptr<DashboardGateway>> gateway(
        QString profile, std::optional<QString> sessionID, CancellationToken token = {});
    // The gateway cached for the chat, open or not, without opening one.
    std::shared_ptr<DashboardGateway> cachedGateway(const QString &profile, const QString &sessionID) const;
    // Caches the gateway for the chat (closing the one it replaces); marks the chat as an
    // unsubmitted draft when isDraft.
    void registerGateway(
        std::shared_ptr<DashboardGateway> gateway, const QString &profile, const QString &sessionID, bool isDraft);
    // Forgets every trace of the chat here: its draft mark, its bot-draft entry and its cached
    // gateway, which is closed.
    void discardDraft(const QString &profile, const QString &sessionID);
    // The chat's first prompt is being submitted: it is no longer a draft.
    void markSubmitted(const QString &profile, const QString &sessionID);
    // A draft created here whose gateway is still open.
    bool isUnsubmittedDraft(const QString &profile, const QString &sessionID) const;
    // The bot's unsent default chat, as it was made, while it is still an unsubmitted draft.
    std::optional<VoderiSession> botDraft(const QString &profile) const;
    void setBotDraft(const QString &profile, VoderiSession session);

    // Renames the session (a title) or deletes it (no title), fenced; a deletion, or an edit of a
    // session the server no longer has, discards the chat's draft and gateway.
    QCoro::Task<void> performSessionMutation(
        QString profile, QString sessionID, std::optional<QString> title, CancellationToken token = {});
    // Archives or restores the session, fenced.
    QCoro::Task<void> performSessionMutation(
        QString profile, QString sessionID, bool archived, CancellationToken token = {});

    // The bot's plugins, MCP servers or skills, sorted by name as a file browser sorts names.
    // A reply of another shape, or any unreadable item, is invalidResponse.
    QCoro::Task<QList<BotCapability>> botCapabilities(
        BotCapabilityKind kind, QString profileID, CancellationToken token = {});
    // Switches one item on or off for the bot; success means the server confirmed it. A plugin
    // switch rewrites the bot's plugin lists from the configuration it reads, so the switches of
    // one bot run one at a time, in the order asked, and none is lost.
    QCoro::Task<void> setBotCapability(
        BotCapabilityKind kind, QString name, bool enabled, QString profileID, CancellationToken token = {});
    // Creates a bot, copying the template profile when one is given; returns it under the name the
    // server stored it as.
    QCoro::Task<AgentProfile> createProfile(
        QString name, QString description, std::optional<QString> cloneFrom, CancellationToken token = {});
    // One list of plugin names ("enabled" or "disabled") of the "plugins" section of a bot's
    // configuration: empty when the section or the list is absent or null. Throws invalidResponse
    // for a list that is not an array of texts.
    static QStringList pluginNames(const JSONValue &plugins, QStringView list);

    // The companion plugin (api/plugins/vellastrom/…) and the dashboard's plugin installer. Each
    // call is one request of the common kind (sign-in, request, sign-in reset after a 401 or web
    // login) whose reply is checked: a reply that does not decode fails with the JsonError, one
    // that fails its check with invalidResponse unless noted. None retries.

    // The capabilities document; unsupportedServer when it fails the acceptance rule.
    QCoro::Task<CompanionCapabilities> companionCapabilities(CancellationToken token = {});
    // Every stored bot icon by profile id; protocol 1 and revisions of 1 or more.
    QCoro::Task<QMap<QString, RemoteAvatar>> companionAvatars(CancellationToken token = {});
    // Uploads the change under the profile id (one path segment). The answer must be the change's
    // appearance at the next revision; a conflict is the server's 409.
    QCoro::Task<RemoteAvatar> saveCompanionAvatar(
        QString profileID, AvatarMutation mutation, CancellationToken token = {});
    // Registers this device for pushes by its push service token.
    QCoro::Task<void> registerCompanionDevice(QUuid id, QString deviceToken, QString environment,
        QList<PushSubscription> sessions, QByteArray encryptionKey, bool includePlatform, CancellationToken token = {});
    // Registers this device for pushes through a managed relay grant; the reply must confirm the
    // delivery too, else ManagedRelayError invalidResponse.
    QCoro::Task<void> registerCompanionDevice(QUuid id, QUuid grantID, QList<PushSubscription> sessions,
        QByteArray encryptionKey, bool includePlatform, CancellationToken token = {});
    QCoro::Task<void> removeCompanionDevice(QUuid id, CancellationToken token = {});
    // Reports whether the desktop is in use. The sequence must lie in 1 … 2^53 − 1, else
    // invalidResponse before anything is sent; the reply must echo it and the 45-second lease.
    QCoro::Task<void> setCompanionDesktopActivity(
        QUuid clientID, qint64 sequence, bool active, CancellationToken token = {});
    // Installs (or, with update, reinstalls) the plugin from the repository at the revision
    // through the dashboard's installer. A refusal is server 409 with the installer's "error" or
    // "message", or a fixed text.
    QCoro::Task<void> installCompanion(QString repository, QString revision, bool update, CancellationToken token = {});
    // Starts the plugin's update of one profile to the revision; the receipt must be about it.
    QCoro::Task<CompanionUpdateReceipt> updateCompanionProfile(
        QString profile, QString revision, QUuid id, CancellationToken token = {});
    QCoro::Task<CompanionUpdateReceipt> companionUpdateStatus(
        QUuid id, QString profile, QString revision, CancellationToken token = {});
    // Enables the plugin for the profiles; returns, in reply order, those the reply names as not
    // enabled. An unreadable reply names none.
    QCoro::Task<QStringList> enableCompanionProfiles(
        QStringList profiles, QString revision, bool update, CancellationToken token = {});

    // Whether the companion can restart the dashboard now, and which instance runs.
    QCoro::Task<DashboardRestartPlan> companionRestartPlan(CancellationToken token = {});
    // Asks the companion to restart the dashboard instance the plan named. Anything but an
    // acknowledgement of this request is server 409.
    QCoro::Task<void> requestCompanionDashboardRestart(QString instanceID, QUuid id, CancellationToken token = {});
    // Restarts the messaging gateway of the profile and returns once the gateway runs again:
    // after the restart request, the restart action is polled once a second on the clock, at most
    // 60 times, and api/status confirms the gateway. Fails with server 409 when the restart changes
    // hands, fails or is not confirmed in time. Cancelling ends it at once, also during a wait.
    QCoro::Task<void> restartCompanionGateway(QString profile, CancellationToken token = {});

    // The kanban plugin. Every operation that names a board refuses an empty slug, and a task id
    // travels as one path segment; refused arguments fail with invalidResponse before anything is
    // sent. A server without the plugin answers 404, which fails as server(404, …).
    QCoro::Task<KanbanDirectory> kanbanBoards(CancellationToken token = {});
    QCoro::Task<KanbanWorkflow> kanbanWorkflow(CancellationToken token = {});
    QCoro::Task<KanbanSnapshot> kanbanBoard(QString board, CancellationToken token = {});
    QCoro::Task<KanbanTaskDetail> kanbanTask(QString taskID, QString board, CancellationToken token = {});
    // Files a new task in triage. The idempotency key lets the server recognise a repeated
    // creation of the same draft.
    QCoro::Task<KanbanTask> createKanbanTask(
        KanbanTaskDraft draft, QString board, QUuid idempotencyKey, CancellationToken token = {});
    QCoro::Task<KanbanTask> editKanbanTask(
        QString taskID, QString board, KanbanTaskDraft draft, CancellationToken token = {});
    // Moves to triage, todo, ready, blocked, done or archived; the note goes along as the block
    // reason of "blocked" and the summary and result of "done", and nowhere else.
    QCoro::Task<KanbanTask> moveKanbanTask(
        QString taskID, QString board, QString status, QString note, CancellationToken token = {});
    // Any reply the request accepts, an empty one included, completes the comment.
    QCoro::Task<void> commentOnKanbanTask(QString taskID, QString board, QString body, CancellationToken token = {});

    SessionMutations &mutations() { return *m_mutations; }
    bool isClosed() const { return m_closed; }
    // Ends everything: openings, the sign-in, session edits, cached gateways, every request and
    // every WebSocket this object opened. Nothing is sent afterwards.
    void close();

private:
    DashboardServer(ServerConnection connection, ServerCredentials credentials, Options options);

    QCoro::Task<std::shared_ptr<DashboardGateway>> openGateway(CancellationToken token);
    QCoro::Task<void> runLogIn(quint64 generation, CancellationToken token);
    QCoro::Task<void> logIn(CancellationToken token);
    void resetSignIn();

    ServerConnection m_connection;
    ServerCredentials m_credentials;
    Options m_options;
    std::unique_ptr<QNetworkAccessManager> m_network;
    CancellationSource m_session;
    SharedTask<void> m_login;
    // Tells a finishing sign-in whether m_login still holds it (a reset or a newer flow may
    // have replaced it).
    quint64 m_loginGeneration = 0;
    bool m_authenticated = false;
    bool m_closed = false;
    std::unique_ptr<SessionMutations> m_mutations;
    QHash<QString, std::shared_ptr<DashboardGateway>> m_gateways;
    QHash<QString, SharedTask<std::shared_ptr<DashboardGateway>>> m_gatewayOpenings;
    QSet<QString> m_unsubmittedDrafts;
    QHash<QString, VoderiSession> m_botDrafts;
    // Capability switches, by profile id.
    KeyedMutex m_capabilitySwitches;
    // Every WebSocket opened here, cached or not: close() ends them all.
    QList<std::weak_ptr<WebSocketChannel>> m_channels;
};
