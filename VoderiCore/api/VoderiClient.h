#pragma once

#include "DashboardServer.h"
#include "SessionActivity.h"
#include "async/CancellationToken.h"
#include "model/AgentProfile.h"
#include "model/ChatAttachment.h"
#include "model/ChatMessage.h"
#include "model/ChunkedList.h"
#include "model/MessageAttachment.h"
#include "model/ModelCatalog.h"
#include "model/ModelChangeResult.h"
#include "model/SecureInputRequest.h"
#include "model/ServerCapabilities.h"
#include "model/ServerEvent.h"
#include "model/SessionArchiveScope.h"
#include "model/SlashCommand.h"
#include "model/SlashCommandCatalog.h"
#include "model/SlashCommandResult.h"
#include "model/VoderiJob.h"
#include "model/VoderiSession.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class DashboardGateway;

// The chat client of one bot on one server: a small value pairing the bot's profile with the
// server's DashboardServer. Copies are interchangeable. Every operation copies what it needs
// before it first suspends, so a client value may go away while its operations run.
class VoderiClient
{
public:
    struct SessionPage
    {
        QList<VoderiSession> sessions;
        bool hasMore = false;
    };
    using PageHandler = std::function<QCoro::Task<void>(ChunkedList<ChatMessage>)>;
    using EventHandler = std::function<QCoro::Task<void>(ServerEvent)>;
    using ActivityHandler = std::function<QCoro::Task<void>(SessionActivity)>;

    // Pages read at most by one history or preview read: far beyond any real chat, it only
    // stops a server that never stops sending full pages.
    static constexpr int maxPages = 1000;

    VoderiClient(AgentProfile profile, std::shared_ptr<DashboardServer> server);

    const AgentProfile &profile() const { return m_profile; }
    const std::shared_ptr<DashboardServer> &server() const { return m_server; }

    // Returns the id when it is non-empty, not "." or "..", and only ASCII letters, digits,
    // "_", "-" and "."; otherwise throws VoderiError invalidResponse.
    static QString validSessionID(const QString &sessionID);

    // Chats.
    QCoro::Task<ServerCapabilities> capabilities(CancellationToken token = {}) const;
    // One page of 50 chats from the offset.
    QCoro::Task<SessionPage> sessions(qint64 offset, SessionArchiveScope archived, CancellationToken token = {}) const;
    // A new chat; it stays an unsubmitted draft with its creating connection until its first
    // prompt.
    QCoro::Task<VoderiSession> createSession(CancellationToken token = {}) const;
    // The bot's hidden "Bot Chat", created when it has none.
    QCoro::Task<VoderiSession> defaultSession(CancellationToken token = {}) const;
    QCoro::Task<std::optional<VoderiSession>> findDefaultSession(
        std::shared_ptr<DashboardGateway> gateway, CancellationToken token = {}) const;
    QCoro::Task<void> deleteSession(QString sessionID, CancellationToken token = {}) const;
    QCoro::Task<void> renameSession(QString sessionID, QString title, CancellationToken token = {}) const;
    QCoro::Task<void> setSessionArchived(QString sessionID, bool archived, CancellationToken token = {}) const;
    // The bot's scheduled jobs, each once.
    QCoro::Task<QList<VoderiJob>> jobs(CancellationToken token = {}) const;

    // History.
    // One page counted from the end of the chat.
    QCoro::Task<QList<ChatMessage>> recentMessages(
        QString sessionID, int limit, qint64 offset, CancellationToken token = {}) const;
    // The whole chat, oldest first.
    QCoro::Task<QList<ChatMessage>> messages(QString sessionID, CancellationToken token = {}) const;
    // The newest 200 messages first, then after each page that adds messages the whole list so
    // far (oldest first); returns that list. Each list shares the chunks of the one before.
    QCoro::Task<ChunkedList<ChatMessage>> messageHistory(
        QString sessionID, PageHandler onPage, CancellationToken token = {}) const;
    // The list to show instead of `current`: its older part kept (its chunks shared), the newest
    // 200 from the server.
    QCoro::Task<ChunkedList<ChatMessage>> refreshMessages(
        QString sessionID, ChunkedList<ChatMessage> current, CancellationToken token = {}) const;
    // The preview of the chat's newest assistant reply, however far back it lies.
    QCoro::Task<QString> latestPreview(QString sessionID, CancellationToken token = {}) const;
    // The bot's default chat with its preview, without creating it.
    QCoro::Task<std::optional<VoderiSession>> defaultSessionPreview(CancellationToken token = {}) const;

    // One open chat.
    QCoro::Task<ModelCatalog> modelOptions(QString sessionID, CancellationToken token = {}) const;
    QCoro::Task<ModelChangeResult> changeModel(
        QString sessionID, ModelSelection selection, bool confirmed, CancellationToken token = {}) const;
    QCoro::Task<JSONValue> usage(QString sessionID, CancellationToken token = {}) const;
    // Answers on the connection that asked; never opens one. The value is kept nowhere.
    QCoro::Task<void> answerSecureInput(
        SecureInputRequest request, QString sessionID, QString value, CancellationToken token = {}) const;
    QCoro::Task<void> approve(
        QString sessionID, QString choice, std::optional<QString> requestID, CancellationToken token = {}) const;
    QCoro::Task<QByteArray> attachmentData(
        MessageAttachment attachment, QString sessionID, CancellationToken token = {}) const;
    // Interrupts the reply running on the chat's connection.
    QCoro::Task<void> stop(QString sessionID, CancellationToken token = {}) const;

    // Sends one message and delivers the reply's events in order until it completes (or the
    // server queues the prompt). Refusals of the prompt pass on; an outcome the client cannot
    // know is VoderiError submissionUncertain.
    QCoro::Task<void> stream(QString sessionID, QString input, QList<ChatAttachment> attachments,
        std::optional<SessionActivity> idleActivity, EventHandler onEvent, CancellationToken token = {}) const;

    // Session activity.
    // Polls the bot's active sessions every second on a connection of its own and reports each
    // snapshot, until the token is cancelled or a failure. The connection closes then, or once
    // steering or a stop sent on it has its answer.
    QCoro::Task<void> observeActivity(QString sessionID, ActivityHandler onChange, CancellationToken token = {}) const;
    // A snapshot of the chat's state on a new connection of the caller's own (the runtime session
    // resumed lazily, the state read once), for work that must not depend on an observation's
    // connection. The caller closes the snapshot's gateway when done.
    QCoro::Task<SessionActivity> openActivity(QString sessionID, CancellationToken token = {}) const;
    // Fails with activityUnavailable or sessionBusy unless the server reports the session idle.
    QCoro::Task<void> requireIdle(SessionActivity activity, QString sessionID, CancellationToken token = {}) const;
    // Steering and stopping keep the snapshot's connection open until their answer has arrived.
    QCoro::Task<void> steer(
        QString text, QString sessionID, SessionActivity activity, CancellationToken token = {}) const;
    QCoro::Task<void> stop(SessionActivity activity, QString sessionID, CancellationToken token = {}) const;
    // Throws activityUnavailable unless the snapshot belongs to this client's server, bot and
    // chat and its connection is still open on the same runtime session.
    void verifyActivity(const SessionActivity &activity, const QString &sessionID) const;

    // Slash commands, sent on the connection of the chat's activity snapshot.
    // The chat's command catalog.
    QCoro::Task<SlashCommandCatalog> commandCatalog(
        QString sessionID, SessionActivity activity, CancellationToken token = {}) const;
    // Runs one parsed command, resolved against a freshly fetched catalog: in the client, or on
    // the server following its aliases. `confirmed` only right after the user agreed to this very
    // command. Fails with VoderiError activityUnavailable, sessionBusy, commandUnavailable,
    // commandUncertain (the server may have run it), commandAliasLoop or a server refusal.
    QCoro::Task<SlashCommandResult> executeCommand(SlashCommand command, QString sessionID, SessionActivity activity,
        bool confirmed, CancellationToken token = {}) const;

private:
    AgentProfile m_profile;
    std::shared_ptr<DashboardServer> m_server;
};
