#pragma once

#include "BoundedHash.h"
#include "async/AsyncQueue.h"
#include "async/CancellationToken.h"
#include "async/Clock.h"
#include "async/Completion.h"
#include "async/SharedTask.h"
#include "model/JSONValue.h"
#include "model/SecureInputRequest.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

class WebSocketChannel;

// One gateway connection: JSON-RPC 2.0 over a WebSocket, one JSON text per line. Requests wait
// for their reply with a time-out; the server's "event" notifications and its "approval" and
// "secret" requests become elements of the event stream. Everything runs on the GUI thread.
//
// Owned through std::shared_ptr (create()). The reader and the time-out tasks hold it weakly, so
// a gateway that nobody holds goes away without closing its WebSocket; the reader then drops
// what it receives and ends with the connection.
class DashboardGateway : public std::enable_shared_from_this<DashboardGateway>
{
    struct Private
    {
        explicit Private() = default;
    };

public:
    static constexpr Clock::Duration defaultRequestTimeout = std::chrono::seconds(60);
    // How many approval requests, and how many settled secret requests, a gateway remembers; a
    // server that sends more makes it forget the oldest.
    static constexpr qsizetype maxRememberedRequests = 1024;

    // The socket must not have been started yet; start() starts it.
    static std::shared_ptr<DashboardGateway> create(std::shared_ptr<WebSocketChannel> socket,
        std::shared_ptr<Clock> clock = Clock::system(), Clock::Duration requestTimeout = defaultRequestTimeout);
    DashboardGateway(Private, std::shared_ptr<WebSocketChannel> socket, std::shared_ptr<Clock> clock,
        Clock::Duration requestTimeout);
    DashboardGateway(const DashboardGateway &) = delete;
    DashboardGateway &operator=(const DashboardGateway &) = delete;

    // False from the first failure of the connection or close() on; never true again.
    bool isOpen() const { return m_isOpen; }
    // The server's live runtime session for this connection's chat.
    const std::optional<QString> &runtimeID() const { return m_runtimeID; }

    // Starts the WebSocket and the reader. Later calls do nothing.
    void start();

    // Sends one request and returns its reply's result. Throws CancelledError (token),
    // VoderiError disconnected (closed gateway) or server (error reply), NetworkError timedOut
    // (no reply in time), the WebSocket's send error, or the error that failed the connection.
    QCoro::Task<JSONValue> request(QString method, JSONObject params = {}, CancellationToken token = {});

    // The stream of server events, replacing any earlier one (which then receives nothing more).
    // It ends only when the connection fails or closes, with VoderiError disconnected; on a
    // closed gateway at once.
    AsyncQueue<JSONValue> eventStream();

    // Whether the runtime takes uploaded images explicitly with a prompt; asked once per gateway.
    QCoro::Task<bool> usesExplicitImageAttachments(CancellationToken token = {});

    // Answers the server's "approval" request; throws VoderiError invalidResponse for an unknown id.
    QCoro::Task<void> answerApproval(QString approvalRequestID, QString choice, CancellationToken token = {});

    // Answers an awaiting "secret" request once; throws VoderiError secureInputUnavailable.
    QCoro::Task<void> answerSecureInput(SecureInputRequest request, QString value, CancellationToken token = {});

    // Cancels the reader and the WebSocket (close code 1000) and fails everything waiting with
    // CancelledError. Only the first call does anything.
    void close();

    // Keeps the connection open while the returned value lives: closeWhenUnused() meanwhile waits
    // for the last such value to go. An operation that shares another's connection holds one
    // until its answer has arrived.
    std::shared_ptr<void> keepOpen();
    // Closes now when nothing keeps the connection open, else once the last keeper goes.
    void closeWhenUnused();

    void setRuntime(QString runtimeID);
    // Forgets the runtime session, so that the next resume asks the server again.
    void clearRuntime() { m_runtimeID.reset(); }

    // The runtime session id for the chat: the stored one, or one "session.resume" shared by all
    // concurrent callers. lazy asks the server not to load the chat's messages.
    QCoro::Task<QString> resumeRuntime(QString sessionID, QString profile, bool lazy, CancellationToken token = {});

private:
    QCoro::Task<void> send(JSONValue message, CancellationToken token);
    QCoro::Task<void> handle(JSONValue message);
    void expire(const QString &id);
    void fail(const std::exception_ptr &error);

    // Removes a pending request and stops its timer; the caller ends the request.
    std::optional<Completion<JSONValue>> take(const QString &id);
    void settle(const QString &id, std::exception_ptr error);
    void handleReply(const QString &id, const JSONValue &message);
    void handleEvent(const JSONValue &params);
    void handleApproval(const JSONValue &id, const JSONValue &params);
    QCoro::Task<void> handleSecret(JSONValue id, JSONValue params);
    QCoro::Task<void> refuse(JSONValue id, qint64 code, QString message);
    QCoro::Task<QString> performResume(QString sessionID, QString profile, bool lazy);

    static QCoro::Task<void> readLoop(
        std::shared_ptr<WebSocketChannel> socket, std::weak_ptr<DashboardGateway> gateway, CancellationToken token);
    static QCoro::Task<void> expireLater(std::weak_ptr<DashboardGateway> gateway, std::shared_ptr<Clock> clock,
        Clock::Duration after, QString id, CancellationToken token);
    static QCoro::Task<void> sendRequest(
        std::shared_ptr<DashboardGateway> gateway, QString id, JSONValue message, CancellationToken token);
    static QCoro::Task<void> forgetResume(std::shared_ptr<DashboardGateway> gateway, SharedTask<QString> resume);

    std::shared_ptr<WebSocketChannel> m_socket;
    std::shared_ptr<Clock> m_clock;
    Clock::Duration m_requestTimeout;
    bool m_started = false;
    std::optional<CancellationSource> m_reader;
    QHash<QString, Completion<JSONValue>> m_pending;
    // Per pending request: cancels its time-out and a send still waiting for the connection.
    QHash<QString, CancellationSource> m_timers;
    std::optional<AsyncQueue<JSONValue>> m_events;
    BoundedHash<JSONValue> m_approvalIDs{maxRememberedRequests};
    QHash<QString, SecureInputRequest> m_secureInputs;
    BoundedHash<bool> m_settledSecureInputs{maxRememberedRequests};
    std::optional<bool> m_explicitImageAttachments;
    std::optional<SharedTask<QString>> m_resuming;
    bool m_isOpen = true;
    bool m_closed = false;
    int m_keepers = 0;
    bool m_closeWhenUnused = false;
    std::optional<QString> m_runtimeID;
};
